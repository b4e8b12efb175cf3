// ZOT_SummaryHtmlStyle: the style sheet of the HTML summary pages, one rule a line.
#pragma once

inline constexpr const char* ZOT_SUMMARY_HTML_STYLE[] = {
    "body { margin: 0; padding: 0; background-color: #FFFFFF; font-family: verdana, arial; font-size: 12px; "
    "}",
    "a { color: #305070; font-weight: bold;}",
    "div.caption { margin-top: 30px; margin-bottom: 20px; color: #305070; font-size: 16px; font-weight: "
    "bold; "
    "text-align: center;}",
    "table.summary { width: 400px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
    "margin-left: auto; margin-right: auto; }",
    "table.summary td { padding: 2px 20px; text-align: left; font-size: 14px; }",
    "table.hosts { width: 1200px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
    "margin-left: auto; margin-right: auto; }",
    "table.hosts th { padding: 12px; color: #204060; background: #d0e0f0; text-align: left; font-size: 14px; "
    "}",
    "table.hosts td { padding: 4px 12px; text-align: left; font-size: 14px; }",
    "table.reports { width: 1200px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
    "margin-left: auto; margin-right: auto; }",
    "table.reports th { padding: 12px; color: #204060; background: #d0e0f0; text-align: left; font-size: "
    "14px; }",
    "table.reports td { padding: 4px 12px; text-align: left; font-size: 14px; }",
    "table.results { width: 1200px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
    "margin-left: auto; margin-right: auto; }",
    "table.results th { padding: 12px; color: #204060; background: #d8e8f8; text-align: left; font-size: "
    "14px; }",
    "table.results td { padding: 4px 12px; color: #202020; text-align: left; font-size: 14px; }",
    "table.classes { width: 1200px; border: 1px solid #b0c0d0; background: #f4f4f4; margin-bottom: 10px; "
    "margin-left: auto; margin-right: auto; }",
    "table.classes th { padding: 12px; color: #204060; background: #d0e0f0; text-align: left; font-size: "
    "14px; }",
    "table.classes td { padding: 4px 12px; text-align: left; font-size: 14px; }",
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
