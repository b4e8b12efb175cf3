/*
 * Drives the quick-search page through the web server's own request handling and checks what
 * reaches the command behind the page. A test opens a page, takes its key from the returned HTML,
 * posts form fields under that key and then reads the quick command, the user's stored commands or
 * the answer. Posts such as RESET and ADD-RULE change only the quick command, while SEARCH takes
 * it out, stores it and starts it. The shared state is the session id, the site's folder and the
 * user's command list, so a page must be opened before its form can be built from its rules. The
 * last tests run real tasks, and there the report manager is initialised before the task manager
 * starts.
 */
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "common/TestPaths.h"
#include "common/WaitFor.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "qel/SearchEngineTestUtil.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebEditPages.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using testing::HasSubstr;
using testing::Not;
using web_test::Answer;
using web_test::Fields;

namespace {

// Matched as a substring of the answer; the double-submit test also counts refused posts by it, so
// a change of the page's wording has to be made here too.
constexpr const char* kQuickExpired = "This search page has expired. Open Search again.";

// Fixture that looks at a page from two sides: Open and Form work with the HTML and its fields,
// WithQuick and RuleIds with the command the server holds. Both sides use m_sid, so a test that
// ends the session must put a new id there before it opens another page.
class WebQuickTest : public web_test::WebEditPages {
protected:
    // A new quick-search page; its key.
    uint32_t Open() {
        const Answer page = Get("search");
        // The marker holds "&amp;" because it is searched in escaped HTML, not in a URL. The key
        // is the number right after it; stoul stops at the first character that is no digit, so
        // the rest of the tag does no harm.
        const std::string marker = "action='search?sid=" + m_sid + "&amp;cid=";
        const size_t at = page.page.find(marker);
        EXPECT_NE(at, std::string::npos) << page.page;
        // EXPECT_NE does not end the function, and substr past the end would throw. The early
        // return gives a key that no page is expected to have.
        if (at == std::string::npos) return 0xFFFFFFFF;
        return static_cast<uint32_t>(std::stoul(page.page.substr(at + marker.size())));
    }
    // Holds the key but no session id, which is why the test with a foreign session writes its
    // address by hand.
    std::string Search(uint32_t key) const { return "search?cid=" + std::to_string(key); }
    // Calls read with the quick-search command of the session; false when it has none under key.
    bool WithQuick(uint32_t key, const std::function<void(ZOT_SearchCommand*)>& read) {
        // The callback returns 1, so a result of 1 from With shows that read has run. Callers copy
        // what they need out of the command inside read and do not keep the pointer.
        return m_web->GetQuickSearches()->With(m_sid, key, [&](ZOT_SearchCommand* c) {
            read(c);
            return 1;
        }) == 1;
    }
    std::vector<uint32_t> RuleIds(uint32_t key) {
        std::vector<uint32_t> ids;
        WithQuick(key, [&](ZOT_SearchCommand* c) {
            // Walks the linked rule list and copies the ids, so they can be used after the
            // callback. A key without a command gives an empty list, the same as a command without
            // rules.
            for (auto* item = c->GetSearchRules()->GetRuleList()->GetHead(); item; item = item->GetNext())
                ids.push_back(item->GetData()->GetRuleId());
        });
        return ids;
    }
    // The page's fields for one folder list and the rows as they stand (a file-name rule "*" each).
    Fields Form(uint32_t key, const std::string& mode, const std::string& locations,
                const std::string& submit) {
        // The rule fields come from the rules the command has at the moment of the call. For a
        // rule with id 5 they are rule_type_5, rule_operator_5 and rule_value_5. Right after a
        // RESET the command has no rules, so a form built before the next Get would carry the
        // three general fields only.
        Fields fields = {
            {"search_locations_mode", mode}, {"search_locations_value", locations}, {"submit_mode", submit}};
        for (uint32_t id : RuleIds(key)) {
            const std::string n = std::to_string(id);
            fields.push_back({"rule_type_" + n, "1"});
            fields.push_back({"rule_operator_" + n, "20"});
            fields.push_back({"rule_value_" + n, "*"});
        }
        return fields;
    }
    std::string Folder(const std::string& name) {
        const std::string path = m_site.Dir() / name;
        // Existing folders are accepted, so a test may call Folder twice with one name and gets
        // the same path.
        std::filesystem::create_directories(path);
        return path;
    }
};

// Checks two choices at once: the base name is singular for one folder and plural for several, and
// the number is the lowest one free. With "Search Directories" and "Search Directories 3" stored
// the result is number 2, not 4; with only number 2 stored the plain base name is still free.
TEST_F(WebQuickTest, NameIsTheFirstFreeOfTheBaseAndItsNumbers) {
    const std::string two = Folder("a") + ";" + Folder("b");
    struct Case {
        std::vector<std::string> stored;
        std::string locations;
        std::string expected;
    };
    const std::vector<Case> table = {
        {{}, two, "Search Directories"},
        {{}, Folder("a"), "Search Directory"},
        // One folder written twice, with a blank before it and a trailing slash, is one input.
        {{}, " " + Folder("a") + "; " + Folder("a") + "/;", "Search Directory"},
        {{"Search Directories"}, two, "Search Directories 2"},
        {{"Search Directories", "Search Directories 2", "Search Directories 3"}, two, "Search Directories 4"},
        {{"Search Directories", "Search Directories 3"}, two, "Search Directories 2"},
        {{"Search Directories 2"}, two, "Search Directories"},
    };
    for (const Case& c : table) {
        {
            // Each row needs a list with its own names only, as names left by the row before would
            // shift the expected number. The inner block frees the user's mutex before the page is
            // requested.
            ZOT_MutexLock owner(*User()->GetMutex());
            User()->GetCommandList()->ClearAll();
        }
        for (const std::string& name : c.stored)
            AddStored(name);
        const uint32_t key = Open();
        // RESET applies the page without starting anything.
        Post(Search(key), Form(key, "1", c.locations, "RESET"));
        // The name is copied into a string inside the callback. ASSERT_TRUE separates a lost page
        // from a wrong name.
        std::string name;
        ASSERT_TRUE(WithQuick(key, [&](ZOT_SearchCommand* cmd) { name = cmd->GetName(); }));
        EXPECT_EQ(name, c.expected) << c.stored.size();
    }
}

// Follows the rule count through 1, 2, 0 and 1: a new page has one rule, ADD-RULE adds the second,
// RESET removes both, and showing the page again puts a default one back. The check for an empty
// list must therefore stay before the Get.
TEST_F(WebQuickTest, ResetKeepsTheLocationsAndBringsBackOneRule) {
    const std::string dir = Folder("docs");
    const uint32_t key = Open();
    EXPECT_EQ(Post(Search(key), Form(key, "1", dir, "ADD-RULE")).redirect,
              "search?sid=" + m_sid + "&cid=" + std::to_string(key));
    EXPECT_EQ(RuleIds(key).size(), 2u);
    EXPECT_THAT(Get(Search(key)).page, HasSubstr("id='rules_logic'"));
    EXPECT_EQ(Post(Search(key), Form(key, "1", dir, "RESET")).redirect,
              "search?sid=" + m_sid + "&cid=" + std::to_string(key));
    EXPECT_TRUE(RuleIds(key).empty());
    const Answer page = Get(Search(key));
    EXPECT_EQ(RuleIds(key).size(), 1u);
    EXPECT_THAT(page.page, HasSubstr("value='" + ZOT_EscapeHtml(dir) + "'"));
    EXPECT_THAT(page.page, HasSubstr("<option value='1' selected>Directories and Network Shares"));
    // The page text alone could be right while the command is not, so the folder and the rule type
    // are read from the command as well.
    WithQuick(key, [&](ZOT_SearchCommand* c) {
        EXPECT_EQ(Inputs(c), std::vector<std::string>{dir});
        EXPECT_EQ(c->GetSearchRules()->GetRuleList()->GetHead()->GetData()->GetRuleType(), 1u);
    });
}

TEST_F(WebQuickTest, RefusedStartsStoreNothing) {
    const std::string there = Folder("there");
    const std::string missing = m_site.Dir() / "missing";
    struct Case {
        std::string mode, locations, message;
    };
    // The first row has one good folder beside the missing one: a single bad entry refuses the
    // whole start. The last row has a valid folder, so the refusal can only come from the mode.
    const std::vector<Case> table = {
        {"1", there + ";" + missing, "One or more of the specified directories does not exist."},
        {"1", "", "Enter at least one directory or network share to search in."},
        {"2", there, "invalid search locations mode - 2"},
    };
    for (const Case& c : table) {
        // A fresh page for each row keeps the input of one refused post out of the next.
        const uint32_t key = Open();
        EXPECT_THAT(Post(Search(key), Form(key, c.mode, c.locations, "SEARCH")).page, HasSubstr(c.message));
        EXPECT_TRUE(StoredNames().empty()) << c.message;
        // The page stays usable.
        EXPECT_TRUE(WithQuick(key, [](ZOT_SearchCommand*) {}));
    }
    // A rule without its value would fail at start: refused with the reason, nothing stored.
    const uint32_t key = Open();
    Fields fields = Form(key, "1", there, "SEARCH");
    // rfind with position 0 tests for a prefix. Form has set each value to "*", and clearing it
    // leaves type and operator in place, so the missing value is the only thing wrong with the
    // rule.
    for (auto& [name, value] : fields)
        if (name.rfind("rule_value_", 0) == 0) value.clear();
    Answer refused = Post(Search(key), fields);
    EXPECT_THAT(refused.page, HasSubstr("The search rules cannot be used, nothing was stored."));
    EXPECT_THAT(refused.page, HasSubstr("<div class='warning_message'"));
    EXPECT_THAT(refused.page,
                HasSubstr("href='search?sid=" + m_sid + "&amp;cid=" + std::to_string(key) + "'>Back"));
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_TRUE(WithQuick(key, [](ZOT_SearchCommand*) {}));
}

// "Equals" compares "*" and "?" as they are: such a value is refused with the reason and the way out,
// instead of a search that silently finds nothing; the same value under Wildcard searches.
TEST_F(WebQuickTest, WildcardCharactersUnderEqualsAreRefusedNamingWildcard) {
    const std::string there = Folder("there");
    const uint32_t key = Open();
    // Form gives operator 20, the wildcard comparison; the loop changes it to 0, which is Equals,
    // and the value to "*.txt".
    Fields fields = Form(key, "1", there, "SEARCH");
    for (auto& [name, value] : fields) {
        if (name.rfind("rule_operator_", 0) == 0) value = "0";
        if (name.rfind("rule_value_", 0) == 0) value = "*.txt";
    }
    Answer refused = Post(Search(key), fields);
    // The message quotes the value, and the quotes arrive escaped as &quot; because the answer is
    // HTML.
    EXPECT_THAT(refused.page, HasSubstr("File Name Equals &quot;*.txt&quot; holds wildcard characters"));
    EXPECT_THAT(refused.page, HasSubstr("Choose Wildcard to search by the pattern."));
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_TRUE(WithQuick(key, [](ZOT_SearchCommand*) {}));
    // Only the operator goes back to 20. The value and the key stay as they were, which shows both
    // that the refusal came from the operator and that the refused page can be sent again.
    for (auto& [name, value] : fields)
        if (name.rfind("rule_operator_", 0) == 0) value = "20";
    // Stored as a command (this test's task manager does not run it).
    EXPECT_THAT(Post(Search(key), fields).page, Not(HasSubstr("holds wildcard characters")));
    EXPECT_EQ(StoredNames().size(), 1u);
}

// Nine pages are opened in all: first, second and seven more. With room for eight, the oldest is
// dropped, so the second key is then at the front of the list.
TEST_F(WebQuickTest, TwoOpeningsGiveTwoKeysAndASessionKeepsEight) {
    const uint32_t first = Open();
    const uint32_t second = Open();
    EXPECT_EQ(second, first + 1);
    EXPECT_GE(first, ZOT_WebEditCommands::QUICK_KEY_FIRST);
    for (int i = 0; i < 7; ++i)
        Open();
    const std::deque<uint32_t> keys = m_web->GetQuickSearches()->GetKeys(m_sid);
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys.front(), second);
    // The key list and the command store are counted separately; a dropped key whose command
    // stayed behind would give 9 here.
    EXPECT_EQ(m_web->GetEditCommands()->Count(), 8u);
    // The dropped page is refused.
    EXPECT_THAT(Post(Search(first), Form(first, "1", Folder("x"), "SEARCH")).page, HasSubstr(kQuickExpired));
}

TEST_F(WebQuickTest, UnknownOrForeignKeysAreRefusedAndStoreNothing) {
    const std::string dir = Folder("docs");
    const uint32_t mine = Open();
    // Written by hand instead of with Form, since a key without a command has no rules to take
    // field names from.
    const Fields fields = {
        {"search_locations_mode", "1"}, {"search_locations_value", dir}, {"submit_mode", "SEARCH"}};
    // Another session's page, and a key never handed out.
    const std::string other = web_test::WebTestSite::Login(*m_web);
    ASSERT_EQ(other.size(), 32u);
    // The first address has a key that was not handed out, the second has no cid at all. Both must
    // end in the same message.
    for (const std::string& url : {Search(mine + 100), std::string("search")}) {
        EXPECT_THAT(Post(url, fields).page, HasSubstr(kQuickExpired)) << url;
    }
    Fields withToken = fields;
    // The token is built for the other session's id, so the post is a proper one of that session
    // and the refusal is about the key alone.
    tagZOT_HTTP_WEB_DATA data;
    snprintf(data.sessionId, sizeof(data.sessionId), "%s", other.c_str());
    char token[260] = "";
    ASSERT_EQ(m_web->BuildPostToken(&data, token, sizeof(token), nullptr), 1);
    withToken.insert(withToken.begin(), {"token", token});
    // Session id, cookie and token all belong to the other session; only the cid is from the page
    // of m_sid. The last check of the test shows that the owner's page survived the attempt.
    const Answer foreign =
        web_test::WebTestSite::Send(*m_web, "/search?sid=" + other + "&cid=" + std::to_string(mine),
                                    web_test::WebTestSite::Cookie(other), &withToken);
    EXPECT_THAT(foreign.page, HasSubstr(kQuickExpired));
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_TRUE(WithQuick(mine, [](ZOT_SearchCommand*) {}));
}

// Two pages are open when the session ends. After a new login and one more opening the count must
// be 1; with the old pages still held it would be 3.
TEST_F(WebQuickTest, QuickSearchesEndWithTheirSession) {
    Open();
    Open();
    ASSERT_EQ(m_web->GetEditCommands()->Count(), 2u);
    const std::string old = m_sid;
    ASSERT_TRUE(m_web->GetSessions()->EndSession(old.c_str()));
    // Open builds its marker from m_sid, so the new id has to be in place before the next page is
    // requested.
    m_sid = web_test::WebTestSite::Login(*m_web);
    Open();
    EXPECT_EQ(m_web->GetEditCommands()->Count(), 1u);
    EXPECT_TRUE(m_web->GetQuickSearches()->GetKeys(old).empty());
}

// The first post turns the page's rule into type 11 and answers with the picker. The mask helper
// relies on that: its dynamic_cast gives a ZOT_SearchRuleAttr only after the type has changed.
TEST_F(WebQuickTest, AttributesPickerOrsTheCheckedValues) {
    const uint32_t key = Open();
    const std::string rid = std::to_string(RuleIds(key).at(0));
    Fields fields = {{"search_locations_mode", "1"},       {"search_locations_value", Folder("a")},
                     {"submit_mode", "SELECT-ATTRIBUTES"}, {"rule_id", rid},
                     {"rule_type_" + rid, "11"},           {"rule_value_" + rid, ""}};
    const Answer picker = Post(Search(key), fields);
    EXPECT_THAT(picker.page, HasSubstr("id='attributes_form'"));
    EXPECT_THAT(picker.page, HasSubstr("attr_unused"));
    const std::string url = "search_select_attributes?cid=" + std::to_string(key) + "&rid=" + rid;
    auto mask = [&] {
        uint32_t value = 0xFFFFFFFF;
        WithQuick(key, [&](ZOT_SearchCommand* c) {
            value =
                dynamic_cast<ZOT_SearchRuleAttr*>(c->GetSearchRules()->GetRuleList()->GetHead()->GetData())
                    ->GetAttributes();
        });
        return value;
    };
    const uint32_t before = mask();
    // The rows run in order on the same rule. The first two choose nothing usable and must leave
    // the mask alone, so they have to come before the rows that change it. Then 2 and 4 give 6,
    // and 1024 replaces that mask; added to it, the result would be 1030.
    const std::vector<std::pair<Fields, uint32_t>> table = {
        {{}, before},
        {{{"attr", "0"}}, before},
        {{{"attr", "2"}, {"attr", "4"}}, 6u},
        {{{"attr", "1024"}}, 1024u},
    };
    for (const auto& [posted, expected] : table) {
        Post(url, posted);
        EXPECT_EQ(mask(), expected) << posted.size();
    }
    // Another empty post is refused and changes nothing, so the page read next still shows 1024
    // from the last row as checked.
    EXPECT_THAT(Post(url, {}).page, HasSubstr("Select at least one file attribute."));
    EXPECT_THAT(Get(url).page, HasSubstr("value='1024' checked"));
}

// The group is the first level below the plugin and the class the second. A post without a class
// is accepted for the group alone, but a post without a group, or with an unknown name, is
// refused.
TEST_F(WebQuickTest, CategoryPickerTakesTheDeepestChosenLevel) {
    const std::string plugin = "Default File Classification Plugin";
    const std::string group = "Images, Pictures and Graphic Files";
    {
        ZOT_MutexLock owner(*User()->GetMutex());
        // The list is emptied and filled from the source tree, so the categories do not depend on
        // what the user had loaded. The ASSERT ends the test early if no module was found there.
        User()->GetPluginList()->ClearAll();
        ASSERT_GT(User()->GetPluginList()->AddModulesFromDir(
                      (std::string(test_paths::kSourceDir) + "/dist/plugins").c_str()),
                  0u);
    }
    const uint32_t key = Open();
    const std::string rid = std::to_string(RuleIds(key).at(0));
    Fields fields = {{"search_locations_mode", "1"},
                     {"search_locations_value", Folder("a")},
                     {"submit_mode", "SELECT-CATEGORY"},
                     {"rule_id", rid},
                     {"rule_type_" + rid, "14"}};
    const Answer picker = Post(Search(key), fields);
    EXPECT_THAT(picker.page, HasSubstr("<option value='" + ZOT_EscapeHtml(plugin) + "'"));
    const std::string url = "search_select_category?cid=" + std::to_string(key) + "&rid=" + rid;
    struct Case {
        Fields posted;
        bool accepted;
        std::string className;
    };
    const std::vector<Case> table = {
        {{{"plugin", plugin}, {"category_1", group}}, true, ""},
        {{{"plugin", plugin}, {"category_1", group}, {"category_2", "Raster Images"}}, true, "Raster Images"},
        {{{"plugin", plugin}, {"category_1", group}, {"category_2", "No Such Class"}}, false, ""},
        {{{"plugin", "No Such Plugin"}, {"category_1", group}}, false, ""},
        {{{"plugin", plugin}}, false, ""},
    };
    for (const Case& c : table) {
        // Puts known values into the rule before each post. An accepted post without a class must
        // set the class name to empty, so "unchanged" tells it apart from a refused post, which
        // must not touch the rule.
        WithQuick(key, [](ZOT_SearchCommand* cmd) {
            auto* rule = dynamic_cast<ZOT_SearchRuleCategory*>(
                cmd->GetSearchRules()->GetRuleList()->GetHead()->GetData());
            rule->SetGroupName("");
            rule->SetClassName("unchanged");
        });
        const Answer a = Post(url, c.posted);
        // A redirect means that the choice was taken; a refusal answers with a page instead, which
        // is printed when the check fails.
        EXPECT_EQ(!a.redirect.empty(), c.accepted) << a.page;
        WithQuick(key, [&](ZOT_SearchCommand* cmd) {
            auto* rule = dynamic_cast<ZOT_SearchRuleCategory*>(
                cmd->GetSearchRules()->GetRuleList()->GetHead()->GetData());
            EXPECT_EQ(rule->GetGroupName(), c.accepted ? group : std::string()) << c.posted.size();
            EXPECT_EQ(rule->GetClassName(), c.accepted ? c.className : std::string("unchanged"));
            if (c.accepted) {
                // The display name follows the deepest level chosen: "Raster Images" when the
                // class is given, otherwise the group.
                EXPECT_EQ(rule->GetDisplayName(), c.className.empty() ? group : c.className);
            }
        });
    }
}

// ---- All Computer Hard Disks --------------------------------------------------------------------------

TEST_F(WebQuickTest, AllDisksTakesTheBlockDeviceMountsOfTheMountTable) {
    // What this machine's table names: block-device mounts that the walk can reach.
    std::set<std::string> blockMounts;
    {
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line)) {
            tagZOT_MOUNT_ENTRY entry;
            // Linux gives major number 0 to file systems without a block device, such as tmpfs,
            // proc and NFS, so a non-zero major marks a mount that lies on a device.
            if (ZOT_DiskVolumeList::ParseMountInfoLine(line.c_str(), &entry) && entry.major != 0)
                blockMounts.insert(entry.mountPoint);
        }
    }
    const uint32_t key = Open();
    const Answer a = Post(Search(key), Form(key, "0", "", "RESET"));
    std::vector<std::string> inputs;
    WithQuick(key, [&](ZOT_SearchCommand* c) { inputs = Inputs(c); });
    // A machine or container may have no such mount. The page must then say so, and the rest of
    // the test has nothing to compare.
    if (inputs.empty()) {
        EXPECT_THAT(a.page, HasSubstr("No local hard disk to search."));
        GTEST_SKIP() << "no local disk mounted here";
    }
    // Checked in one direction only: each input must be a block-device mount, but not each such
    // mount must be an input, since binds and second mounts of a device are left out.
    for (const std::string& input : inputs)
        EXPECT_TRUE(blockMounts.count(input)) << input;
    WithQuick(key, [&](ZOT_SearchCommand* c) { EXPECT_STREQ(c->GetName(), "Search All Disks"); });
}

TEST_F(WebQuickTest, AllDisksLeavesOutBindsRamNetworkAndAnEmptyTableIsRefused) {
    const std::string a = Folder("m/a"), b = Folder("m/b"), c = Folder("m/c"), d = Folder("m/d"),
                      e = Folder("m/e"), f = Folder("m/f");
    const std::string table = m_site.Dir() / "mountinfo";
    // Six mounts, of which two remain. a is the root of device 254:90, b shows only /sub of the
    // same device, c and d have major 0, e is the root of 254:91, and f mounts that device a
    // second time. The expected inputs are therefore a and e, in the order of the table.
    std::ofstream(table) << "1 0 254:90 / " << a << " rw - ext4 /dev/x1 rw\n"
                         << "2 1 254:90 /sub " << b << " rw - ext4 /dev/x1 rw\n"
                         << "3 1 0:50 / " << c << " rw - tmpfs tmpfs rw\n"
                         << "4 1 0:51 / " << d << " rw - nfs host:/export rw\n"
                         << "5 1 254:91 / " << e << " rw - xfs /dev/x2 rw\n"
                         << "6 1 254:91 / " << f << " rw - xfs /dev/x2 rw\n";
    m_web->SetMountInfoPath(table);
    const uint32_t key = Open();
    Post(Search(key), Form(key, "0", "", "RESET"));
    WithQuick(key, [&](ZOT_SearchCommand* cmd) { EXPECT_EQ(Inputs(cmd), (std::vector<std::string>{a, e})); });

    const std::string empty = m_site.Dir() / "mountinfo.none";
    // The table is not an empty file: its one line is a tmpfs mount, so nothing is left after the
    // selection.
    std::ofstream(empty) << "3 1 0:50 / " << c << " rw - tmpfs tmpfs rw\n";
    m_web->SetMountInfoPath(empty);
    const uint32_t other = Open();
    EXPECT_THAT(Post(Search(other), Form(other, "0", "", "SEARCH")).page,
                HasSubstr("No local hard disk to search."));
    EXPECT_TRUE(StoredNames().empty());
}

// ---- Starting -----------------------------------------------------------------------------------------

std::set<std::string> QuickFind(const std::string& arguments) {
    // Gives the expected result from the system's own find, independent of the search engine. If
    // the pipe cannot be opened the set is empty, which the caller notices by checking its size.
    std::set<std::string> paths;
    FILE* pipe = popen(("find " + arguments).c_str(), "r");
    if (!pipe) return paths;
    char line[8192];
    while (fgets(line, sizeof(line), pipe)) {
        std::string path = line;
        // fgets keeps the line end, which would make each path differ from the one in the report.
        if (!path.empty() && path.back() == '\n') path.pop_back();
        paths.insert(path);
    }
    pclose(pipe);
    return paths;
}

TEST_F(WebQuickTest, SearchStoresStartsAndLandsOnTheNewCommand) {
    ZOT_SearchTaskManager* manager = m_site.Controller().GetTaskManager();
    ZOT_SearchReportManager* reports = m_site.Controller().GetReportManager();
    ASSERT_EQ(reports->Init(), 1);
    ASSERT_EQ(manager->Start(), 1);
    const std::string tree = m_site.Dir() / "tree";
    // Three of the six names fit "*.txt" when case is ignored: a.txt, B.TXT and sub/d.txt. The
    // file f.txt.bak has the text in the middle only and must not be found.
    for (const char* name : {"a.txt", "B.TXT", "c.md", "sub/d.txt", "sub/deep/e.log", "sub/deep/f.txt.bak"})
        web_test::WebTestSite::Write(tree + "/" + name, "x");
    // Takes the base name, so the new command has to be stored as "Search Directory 2" and can be
    // looked up by that name.
    AddStored("Search Directory");

    const uint32_t key = Open();
    const std::string rid = std::to_string(RuleIds(key).at(0));
    const Fields fields = {{"search_locations_mode", "1"}, {"search_locations_value", tree},
                           {"submit_mode", "SEARCH"},      {"rule_type_" + rid, "1"},
                           {"rule_operator_" + rid, "20"}, {"rule_value_" + rid, "*.txt"}};
    const Answer a = Post(Search(key), fields);
    uint32_t newId = 0xFFFFFFFF;
    {
        // The user's mutex is taken before the one of the command list, here and in the
        // double-submit test; code that needs both should keep this order, as opposite orders can
        // deadlock.
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(User()->GetCommandList()->GetCommand("Search Directory 2", &command), 1) << a.page;
        newId = command->GetId();
    }
    EXPECT_EQ(a.redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(newId));
    // Taken out before the start: a second submit of the same page stores nothing more.
    EXPECT_THAT(Post(Search(key), fields).page, HasSubstr(kQuickExpired));
    // Two names: the one stored beforehand and the new command. The second submit would have made
    // it three.
    EXPECT_EQ(StoredNames().size(), 2u);

    uint32_t taskId = 0xFFFFFFFF;
    WithStored(newId, [&](ZOT_SearchCommand* c) { taskId = c->GetLastTaskId(); });
    // The search runs in the background. The report id is read only after the task has left its
    // active states, since before that the command may not have its report yet.
    ASSERT_TRUE(
        test_wait::WaitFor([&] { return !ZOT_SearchTask::IsActiveStatus(manager->GetTaskStatus(taskId)); }));
    uint32_t reportId = 0xFFFFFFFF;
    WithStored(newId, [&](ZOT_SearchCommand* c) { reportId = c->GetLastReportId(); });
    ZOT_SearchReport stored;
    ASSERT_EQ(reports->LoadReport(0, reportId, &stored, nullptr), 1);
    std::set<std::string> found;
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    // GetResult returns false past the last record, which ends the loop. Records that are not
    // visible are skipped, as they are no part of what a user sees as found.
    for (uint32_t i = 0; stored.GetResult(i, &record); ++i) {
        if (!ZOT_IsResultVisible(record)) continue;
        char path[8192];
        ASSERT_TRUE(stored.GetFullName(record, path, sizeof(path)));
        found.insert(path);
    }
    const std::set<std::string> expected = QuickFind(tree + " -type f -iname '*.txt'");
    // Without the fixed number, two empty sets would compare as equal and the test would pass with
    // nothing searched.
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(manager->Stop(), 1);
}

// Two submits of one page at once, on the connection threads: the page is stored and started once.
class WebQuickThreads : public WebQuickTest {};

TEST_F(WebQuickThreads, DoubleSubmitStoresAndStartsOnce) {
    ZOT_SearchTaskManager* manager = m_site.Controller().GetTaskManager();
    ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
    ASSERT_EQ(manager->Start(), 1);
    const std::string dir = Folder("docs");
    // Six stays below the eight pages a session keeps, so opening the later ones does not drop the
    // earlier ones.
    constexpr int kPages = 6;
    std::vector<uint32_t> keys;
    for (int i = 0; i < kPages; ++i)
        keys.push_back(Open());
    const std::string token = Token();
    // Both threads add to these counters, so they are atomic. gtest checks are left to the main
    // thread, after the joins.
    std::atomic<int> landed{0}, refused{0};
    // The fields are taken by value, since Send gets a pointer to them and each thread needs its
    // own copy.
    auto submit = [&](uint32_t key, Fields fields) {
        const Answer a = web_test::WebTestSite::Send(*m_web, Url(Search(key)),
                                                     web_test::WebTestSite::Cookie(m_sid), &fields);
        if (a.redirect.rfind("command?sid=", 0) == 0) ++landed;
        if (a.page.find(kQuickExpired) != std::string::npos) ++refused;
    };
    for (uint32_t key : keys) {
        // The form is read before the threads start: the fields name the rules of the page.
        Fields fields = Form(key, "1", dir, "SEARCH");
        fields.insert(fields.begin(), {"token", token});
        // Both threads send the same key, token and fields. They are joined before the next page,
        // so just two requests compete at a time and the references held by the lambda stay valid.
        std::thread first(submit, key, fields), second(submit, key, fields);
        first.join();
        second.join();
    }
    // Each page must give one redirect to a command and one refusal, so six pages give 6 and 6.
    // Two redirects for a page would mean that it was stored twice.
    EXPECT_EQ(landed.load(), kPages);
    EXPECT_EQ(refused.load(), kPages);
    EXPECT_EQ(StoredNames().size(), static_cast<size_t>(kPages));
    // The task ids are copied under the locks and waited for after both are released, so the wait
    // does not hold up a task that needs the user or the list.
    std::vector<uint32_t> tasks;
    {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
        for (auto* item = User()->GetCommandList()->GetHead(); item; item = item->GetNext())
            tasks.push_back(item->GetData()->GetLastTaskId());
    }
    for (uint32_t taskId : tasks)
        ASSERT_TRUE(test_wait::WaitFor(
            [&] { return !ZOT_SearchTask::IsActiveStatus(manager->GetTaskStatus(taskId)); }));
    EXPECT_EQ(manager->Stop(), 1);
}

} // namespace
