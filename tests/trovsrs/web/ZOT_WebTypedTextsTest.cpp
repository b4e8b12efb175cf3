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
        const std::string typed = Folder("typed " + name);
        const std::string list = shown + ";" + ZOT_JoinPathList({typed});
        ASSERT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", list}}).redirect, Home());
        WithStored(id, [&](ZOT_SearchCommand* c) {
            EXPECT_EQ(Inputs(c), (std::vector<std::string>{folder, other, typed}));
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
        Post("search?cid=" + key, {{"search_locations_mode", "1"},
                                    {"search_locations_value", ZOT_JoinPathList(expected)},
                                    {"submit_mode", "RESET"}});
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
        typed.push_back({"action_value", output});
        ASSERT_FALSE(Post("add_command_action?cid=" + cid, typed).redirect.empty());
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
        ASSERT_FALSE(
            Post(rule, {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", pattern}}).redirect.empty());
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

// Names that a form cannot show as they are read alike nowhere: each has its one spelling, and what is
// removed or kept is what was chosen, never what looks the same.
TEST_F(WebTypedTextsTest, LookAlikesAreActedOnAsChosen) {
    const std::vector<std::string> folders = {Folder("dir\xE9"), Folder("dir\xE8"), Folder("dir\xEF\xBF\xBD")};
    const uint32_t id = AddStored("M\xE9il", {folders[0], folders[1], folders[2]});
    AddStored("M\xE8il");
    const std::string cid = Cid(id);
    Get("edit_command?mode=0&cid=" + cid);
    const std::string shown = WebTestSite::ShownValue(Get("edit_command?mode=1&cid=" + cid).page, "process_dirs");
    const std::vector<std::string> pieces = ZOT_SplitPathList(shown);
    ASSERT_EQ(pieces.size(), 3u) << shown;
    EXPECT_NE(pieces[0], pieces[1]);
    EXPECT_NE(pieces[0], pieces[2]);
    EXPECT_NE(pieces[1], pieces[2]);
    // The first one removed: the other two stay, each with its bytes.
    ASSERT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", ZOT_JoinPathList({pieces[1], pieces[2]})}})
                  .redirect,
              Home());
    WithStored(id, [&](ZOT_SearchCommand* c) {
        EXPECT_EQ(Inputs(c), (std::vector<std::string>{folders[1], folders[2]}));
    });
    // The status page tells the two commands and the folders apart.
    const std::string status = Get("status").page;
    EXPECT_NE(status.find("M\\xe9il"), std::string::npos) << status;
    EXPECT_NE(status.find("M\\xe8il"), std::string::npos) << status;
    EXPECT_EQ(status.find("M\xEF\xBF\xBDil"), std::string::npos) << status;
    // A rename saved unchanged keeps the name it showed.
    const std::string name = WebTestSite::ShownValue(Get("rename_command?cid=" + cid).page, "command_name");
    ASSERT_EQ(Post("rename_command?cid=" + cid, {{"command_name", name}}).redirect, Home());
    WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(std::string(c->GetName()), "M\xE9il"); });
    // A report title the same way.
    Get("edit_command?mode=0&cid=" + cid);
    WithCopy(id, [](ZOT_SearchCommand* c) { c->SetReportTitle("Title \xE9\x1B[2J"); });
    const std::string title =
        WebTestSite::ShownValue(Get("edit_command_options?cid=" + cid).page, "report_title");
    ASSERT_FALSE(Post("edit_command_options?cid=" + cid, {{"report_title", title}}).redirect.empty());
    WithCopy(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(std::string(c->GetReportTitle()), "Title \xE9\x1B[2J"); });
}

} // namespace
