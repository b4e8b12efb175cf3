// Every web form field that carries a folder or a rule's value, with names a form cannot show as they
// are or a folder list cannot hold as they are: sent back unchanged, each keeps its exact bytes; typed
// anew, each is what was typed.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "trovsrs/web/WebEditPages.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

using web_test::Answer;
using web_test::Fields;
using web_test::WebTestSite;

namespace {

// The names of the table: a backslash, a ';', a trailing blank, Latin-1, a real U+FFFD and ESC.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {
        "back\\slash", "semi;dir", "sp ", "caf\xE9", "rep\xEF\xBF\xBD", "esc\x1B[2J", "tab\there"};
    return names;
}

// A name holding U+FFFD cannot be typed anew into a field that shows U+FFFD for what it cannot show:
// such a field refuses it by name rather than guess which name it stands for.
bool TypedAnewIsRefused(const std::string& name) {
    return ZOT_FormHasStandIn(name);
}

class WebTypedTextsTest : public web_test::WebEditPages {
protected:
    std::string Folder(const std::string& name) {
        const std::filesystem::path path = std::filesystem::path(m_site.Dir().Path()) / "in" / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
    std::string Cid(uint32_t id) const { return std::to_string(id); }
    static std::vector<std::string> Excludes(const ZOT_SearchCommand* c) {
        std::vector<std::string> paths;
        for (ZOT_Field* f = c->GetExcludeDirs()->GetHead(); f; f = f->GetNext())
            paths.emplace_back(f->GetValue());
        return paths;
    }
    static std::string ActionValue(ZOT_SearchCommand* c) {
        ZOT_SearchAction* a = nullptr;
        return c->GetActionList()->GetAction(0, &a) ? a->GetActionValue() : "(no action)";
    }
    static std::string FirstRuleValue(ZOT_SearchCommand* c) {
        auto* item = c->GetSearchRules()->GetRuleList()->GetHead();
        auto* op = item ? dynamic_cast<ZOT_SearchRuleOp*>(item->GetData()) : nullptr;
        std::string text = "(no rule)";
        if (op) op->BuildValueText(&text);
        return text;
    }
};

// Search Directories of the command editor and Exclude Directories of its options.
TEST_F(WebTypedTextsTest, FolderListsKeepEveryByte) {
    const std::string other = Folder("other");
    for (const std::string& name : Names()) {
        SCOPED_TRACE(ZOT_EscapePlain(name));
        const std::string folder = Folder(name);
        const uint32_t id = AddStored("Cmd " + std::to_string(&name - Names().data()), {folder, other});
        WithStored(id, [&](ZOT_SearchCommand* c) { c->AddExcludeDir(folder.c_str()); });
        const std::string cid = Cid(id);
        Get("edit_command?mode=0&cid=" + cid);
        // Unchanged: the options page, then the editor's Save.
        const std::string excluded =
            WebTestSite::ShownValue(Get("edit_command_options?cid=" + cid).page, "exclude_dirs");
        ASSERT_FALSE(Post("edit_command_options?cid=" + cid, {{"exclude_dirs", excluded}}).redirect.empty());
        const std::string shown = WebTestSite::ShownValue(Get("edit_command?mode=1&cid=" + cid).page, "process_dirs");
        ASSERT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", shown}}).redirect, Home());
        WithStored(id, [&](ZOT_SearchCommand* c) {
            EXPECT_EQ(Inputs(c), (std::vector<std::string>{folder, other}));
            EXPECT_EQ(Excludes(c), std::vector<std::string>{folder});
        });
        // Changed: a folder typed beside the shown ones; the shown ones keep their bytes.
        std::string typed = Folder("typed " + name);
        const std::string list = shown + ";" + ZOT_JoinPathList({typed});
        const Answer changed = Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", list}});
        if (TypedAnewIsRefused(name)) {
            EXPECT_THAT(changed.page, testing::HasSubstr(ZOT_EscapeHtml(typed) + " holds")) << changed.page;
            typed.clear();
        } else {
            EXPECT_EQ(changed.redirect, Home()) << changed.page;
        }
        WithStored(id, [&](ZOT_SearchCommand* c) {
            std::vector<std::string> expected = {folder, other};
            if (!typed.empty()) expected.push_back(typed);
            EXPECT_EQ(Inputs(c), expected);
        });
    }
}

// The quick search's folder list, typed and then sent back as the page shows it.
TEST_F(WebTypedTextsTest, QuickSearchFoldersKeepEveryByte) {
    const std::string other = Folder("other");
    for (const std::string& name : Names()) {
        SCOPED_TRACE(ZOT_EscapePlain(name));
        const std::string folder = Folder(name);
        const Answer open = Get("search");
        const std::string marker = "action='search?sid=" + m_sid + "&amp;cid=";
        const size_t at = open.page.find(marker);
        ASSERT_NE(at, std::string::npos);
        const std::string key = std::to_string(std::stoul(open.page.substr(at + marker.size())));
        const auto inputs = [&] {
            std::vector<std::string> paths;
            m_web->GetQuickSearches()->With(m_sid, static_cast<uint32_t>(std::stoul(key)),
                                            [&](ZOT_SearchCommand* c) {
                                                paths = Inputs(c);
                                                return 1;
                                            });
            return paths;
        };
        const std::vector<std::string> expected = {folder, other};
        // Typed (where it can be), or left by an earlier page of the same search.
        if (TypedAnewIsRefused(name)) {
            m_web->GetQuickSearches()->With(m_sid, static_cast<uint32_t>(std::stoul(key)), [&](ZOT_SearchCommand* c) {
                for (const std::string& path : expected)
                    c->AddInputDir(path.c_str());
                return 1;
            });
        } else {
            Post("search?cid=" + key, {{"search_locations_mode", "1"},
                                        {"search_locations_value", ZOT_JoinPathList(expected)},
                                        {"submit_mode", "RESET"}});
        }
        EXPECT_EQ(inputs(), expected);
        const std::string shown = WebTestSite::ShownValue(Get("search?cid=" + key).page, "search_locations_value");
        Post("search?cid=" + key,
             {{"search_locations_mode", "1"}, {"search_locations_value", shown}, {"submit_mode", "RESET"}});
        EXPECT_EQ(inputs(), expected);
    }
}

// A report action's output folder and a file-name rule's value, typed and then sent back as shown.
TEST_F(WebTypedTextsTest, OutputFolderAndRuleValueKeepEveryByte) {
    for (const std::string& name : Names()) {
        SCOPED_TRACE(ZOT_EscapePlain(name));
        const uint32_t id = AddStored("Cmd " + std::to_string(&name - Names().data()), {Folder("other")});
        const std::string cid = Cid(id);
        Get("edit_command?mode=0&cid=" + cid);
        const std::string output = OutputFolder(name);
        const Fields action = {{"action_trigger", "5"}, {"action_type", "13"}};
        Fields typed = action;
        typed.push_back({"action_value", TypedAnewIsRefused(name) ? OutputFolder("plain") : output});
        ASSERT_FALSE(Post("add_command_action?cid=" + cid, typed).redirect.empty());
        if (TypedAnewIsRefused(name))
            WithCopy(id, [&](ZOT_SearchCommand* c) {
                ZOT_SearchAction* a = nullptr;
                ASSERT_EQ(c->GetActionList()->GetAction(0, &a), 1);
                a->SetActionValue(output.c_str());
            });
        const std::string shownOutput =
            WebTestSite::ShownValue(Get("edit_command_action?aid=0&cid=" + cid).page, "action_value");
        Fields unchanged = action;
        unchanged.push_back({"action_value", shownOutput});
        ASSERT_FALSE(Post("edit_command_action?aid=0&cid=" + cid, unchanged).redirect.empty());

        const Answer added = Get("add_command_rule?cid=" + cid + "&pid=0");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(added.page, match, std::regex("rid=([0-9.]+)'")));
        const std::string rule = "edit_command_rule?cid=" + cid + "&pid=0&rid=" + match[1].str();
        const std::string pattern = "*" + name + "*";
        ASSERT_FALSE(Post(rule, {{"rule_type", "1"},
                                 {"rule_operator", "20"},
                                 {"rule_value", TypedAnewIsRefused(name) ? "*plain*" : pattern}})
                         .redirect.empty());
        if (TypedAnewIsRefused(name))
            WithCopy(id, [&](ZOT_SearchCommand* c) {
                auto* op = dynamic_cast<ZOT_SearchRuleOp*>(c->GetSearchRules()->GetRuleList()->GetHead()->GetData());
                std::string why;
                ASSERT_EQ(op->SetValueText(pattern.c_str(), &why), 1) << why;
            });
        const std::string shownRule = WebTestSite::ShownValue(Get(rule).page, "rule_value");
        ASSERT_FALSE(
            Post(rule, {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", shownRule}}).redirect.empty());
        ASSERT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"rules_logic", "1"}}).redirect, Home());
        WithStored(id, [&](ZOT_SearchCommand* c) {
            EXPECT_EQ(ActionValue(c), output);
            EXPECT_EQ(FirstRuleValue(c), pattern);
        });
    }
}

} // namespace
