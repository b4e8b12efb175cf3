// ZOT_SummaryHtmlStyle: the style sheet of the HTML summary and consolidated report pages, one rule a
// line: the shared rules around one three-rule block per table class of the page.
#pragma once

#include <iterator>
#include <string>
#include <vector>

// The rules before the table blocks.
inline constexpr const char* ZOT_SUMMARY_HTML_STYLE_HEAD[] = {
    "body { margin: 0; padding: 0; background-color: #FFFFFF; font-family: verdana, arial; font-size: 12px; "
    "}",
    "a { color: #305070; font-weight: bold;}",
    "div.caption { margin-top: 30px; margin-bottom: 20px; color: #305070; font-size: 16px; font-weight: "
    "bold; "
    "text-align: center;}",
    "table.summary { width: 400px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
    "margin-left: auto; margin-right: auto; }",
    "table.summary td { padding: 2px 20px; text-align: left; font-size: 14px; }",
};

// The rules after the table blocks.
inline constexpr const char* ZOT_SUMMARY_HTML_STYLE_TAIL[] = {
    "tr.er td { background: #fbfbfb; }",
    "tr.fr td { padding-top: 12px; }",
    "tr.lr td { padding-bottom: 12px; }",
    "tr.selected { background: #ffffa0;}",
    "div.bar { width: 10px; height: 14px; border: 1px solid #80A0C0; background: #D0E0F0; }",
    "div.header { border-bottom: 1px solid #b0c0d0; background: #f4f4f4; padding: 14px; font-size: 14px; }",
    "div.message { width: 380px; margin-top: 20px; text-align: center; border: 1px solid #c0c0c0; "
    "background: "
    "#f0f0f0; padding: 10px; }",
};

// One table class: its header cells' background and the declarations its data cells start with.
struct tagZOT_SUMMARY_HTML_TABLE {
    const char* name;             // "hosts" styles table.hosts
    const char* headerBackground; // "#d0e0f0"
    const char* cellStyle;        // "padding: 4px 12px;"
};

// The whole style sheet with a block per table, in the order given.
template <size_t N>
std::vector<std::string> ZOT_SummaryHtmlStyle(const tagZOT_SUMMARY_HTML_TABLE (&tables)[N]) {
    std::vector<std::string> rules(std::begin(ZOT_SUMMARY_HTML_STYLE_HEAD),
                                   std::end(ZOT_SUMMARY_HTML_STYLE_HEAD));
    for (const tagZOT_SUMMARY_HTML_TABLE& table : tables) {
        std::string name = std::string("table.") + table.name;
        rules.push_back(
            name + " { width: 1200px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
                   "margin-left: auto; margin-right: auto; }");
        rules.push_back(name + " th { padding: 12px; color: #204060; background: " + table.headerBackground +
                        "; text-align: left; font-size: 14px; }");
        rules.push_back(name + " td { " + table.cellStyle + " text-align: left; font-size: 14px; }");
    }
    rules.insert(rules.end(), std::begin(ZOT_SUMMARY_HTML_STYLE_TAIL), std::end(ZOT_SUMMARY_HTML_STYLE_TAIL));
    return rules;
}
