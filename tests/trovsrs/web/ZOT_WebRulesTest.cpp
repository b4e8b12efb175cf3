/*
 * Drives the search rule pages of the web interface through GET and POST requests and checks what
 * they leave behind. Opening the edit page gives a stored command an edit copy; the rule forms,
 * pickers and delete page change that copy, and a post of the edit page with mode 1 writes it to
 * the stored command or refuses it. The tests therefore look at three places: the page or redirect
 * of the answer, the rule in the edit copy, and the command as stored. The last test searches a
 * small tree with commands saved this way and compares the paths with those of the find tool.
 */
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "qel/SearchEngineTestUtil.h"
#include "trovsrs/web/WebEditPages.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <regex>
#include <set>

using testing::HasSubstr;
using testing::Not;
using web_test::Answer;
using web_test::Fields;

namespace {

// Gives each test one stored command without rules whose edit copy is already open. The helpers
// take full rule ids, dotted paths that start at "0", the command's top list.
class WebRulesTest : public web_test::WebEditPages {
protected:
    void SetUp() override {
        WebEditPages::SetUp();
        m_id = AddStored("Docs", {"/data"});
        m_cid = std::to_string(m_id);
        // The edit copy must be open before a rule page is used: the rule pages and Rule() work on
        // the copy, not on the stored command.
        Get("edit_command?mode=0&cid=" + m_cid);
    }
    // GET of add_command_rule in the list pid: the new rule's full id, read from the form's action.
    std::string NewRule(const std::string& pid) {
        Answer a = Get("add_command_rule?cid=" + m_cid + "&pid=" + pid);
        std::smatch match;
        // The id must be the last parameter of the action, since the digits and dots have to run
        // up to the closing quote.
        if (!std::regex_search(a.page, match, std::regex("action='add_command_rule\\?[^']*rid=([0-9.]+)'"))) {
            // This helper returns a value, so it cannot use an ASSERT macro; it records the
            // failure and returns an empty id, and the caller goes on unless it checks.
            ADD_FAILURE() << a.page;
            return {};
        }
        return match[1];
    }
    // Serves adding and editing alike: the rule already exists in the edit copy once its form was
    // opened, so a post with its rid fills or replaces it.
    Answer PostRule(const std::string& pid, const std::string& rid, Fields fields) {
        return Post("edit_command_rule?cid=" + m_cid + "&pid=" + pid + "&rid=" + rid, std::move(fields));
    }
    // The rule with the full id in the edit copy, as (type, operator, id, position); type 99 when absent.
    struct Seen {
        // These defaults are what a failed lookup returns. An op, id, position or count of 0 can
        // also be a real value, so only the type tells an absent rule from a present one.
        uint32_t type = 99, op = 0, id = 0, position = 0;
        std::string value;
        uint32_t count = 0; // rules in a list
    };
    // Takes a snapshot by value, so that a test can compare the state before and after a request
    // without holding a pointer into the edit copy.
    Seen Rule(const std::string& rid) {
        Seen seen;
        WithCopy(m_id, [&](ZOT_SearchCommand* c) {
            ZOT_SearchRule* rule = nullptr;
            // Leaves the lambda with seen untouched, which is how an unknown id comes back as type
            // 99.
            if (!c->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule) || !rule) return;
            seen.type = rule->GetRuleType();
            seen.op = rule->GetRuleOperator();
            seen.id = rule->GetRuleId();
            uint32_t position = 0;
            // The position is found by walking the parent's list and comparing pointers, counted
            // from 0. The top list has no parent, so its position stays 0.
            for (auto* item = rule->GetParent() ? rule->GetParent()->GetRuleList()->GetHead() : nullptr; item;
                 item = item->GetNext(), ++position)
                if (item->GetData() == rule) seen.position = position;
            // The two casts sort the rules: one with an operator gets a value text, a list gets a
            // count. For a list the value stays empty, for a plain rule the count stays 0.
            if (auto* op = dynamic_cast<ZOT_SearchRuleOp*>(rule)) op->BuildValueText(&seen.value);
            if (auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule)) seen.count = list->GetRuleCount();
        });
        return seen;
    }
    // Redirects are compared as whole strings, so the order sid, cid, mode is part of what the
    // tests expect; the same holds for ListPage.
    std::string EditPage(unsigned mode) {
        return "edit_command?sid=" + m_sid + "&cid=" + m_cid + "&mode=" + std::to_string(mode);
    }
    std::string ListPage(const std::string& rid) {
        return "edit_command_rules?sid=" + m_sid + "&cid=" + m_cid + "&rid=" + rid;
    }

    // Both hold the same command id, as a number for the stored and copied command and as text for
    // the URLs. Whoever changes one must change the other.
    uint32_t m_id = 0;
    std::string m_cid;
};

TEST_F(WebRulesTest, NestedRulesAddedEditedAndDeletedThroughPosts) {
    const std::string top = "0";
    const std::string nested = NewRule(top);
    ASSERT_FALSE(nested.empty());
    // The GET alone has put a rule of type 1 into the edit copy; nothing was posted yet.
    EXPECT_EQ(Rule(nested).type, 1u);
    // The nested-rules type with its submit mode: an empty list and its page.
    EXPECT_EQ(PostRule(top, nested, {{"rule_type", "0"}, {"submit_mode", "SELECT-NESTED-RULES"}}).redirect,
              ListPage(nested));
    // Checked together with the count, because a count of 0 alone would also be the answer for a
    // rule that does not exist.
    EXPECT_EQ(Rule(nested).type, 0u);
    EXPECT_EQ(Rule(nested).count, 0u);
    EXPECT_THAT(Get("edit_command_rules?cid=" + m_cid + "&rid=" + nested).page,
                HasSubstr("No file matching rules configured."));

    const std::string inner = NewRule(nested);
    // A child's id is its parent's id, a dot and its own number. The dot matters in this prefix
    // test: with a parent 0.3, the id 0.31 would be a neighbour and not a child.
    ASSERT_EQ(inner.rfind(nested + ".", 0), 0u) << inner;
    EXPECT_EQ(PostRule(nested, inner, {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", "*.txt"}})
                  .redirect,
              ListPage(nested));
    // The same rid is posted a second time, so this edits the rule: its value below must be *.md
    // and no longer *.txt.
    EXPECT_EQ(PostRule(nested, inner, {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", "*.md"}})
                  .redirect,
              ListPage(nested));
    EXPECT_EQ(Rule(inner).value, "*.md");
    EXPECT_EQ(Rule(inner).op, 20u);
    Answer list = Get("edit_command_rules?cid=" + m_cid + "&rid=" + nested);
    EXPECT_THAT(list.page, HasSubstr("rid=" + inner));
    // A GET of the nested list's own id on the rule form leads to its page.
    EXPECT_EQ(Get("edit_command_rule?cid=" + m_cid + "&pid=0&rid=" + nested).redirect, ListPage(nested));
    // The nested list's logic: mode 3 back on the edit page.
    EXPECT_EQ(Post("edit_command_rules?cid=" + m_cid + "&rid=" + nested, {{"rules_logic", "1"}}).redirect,
              EditPage(3));

    // Deleting takes two steps: the GET only asks, and the rule must still be there after it; the
    // POST removes it.
    EXPECT_THAT(Get("delete_command_rule?cid=" + m_cid + "&rid=" + inner).page,
                HasSubstr("Are you sure you would like to delete the rule?"));
    EXPECT_EQ(Rule(inner).type, 1u);
    // After a delete the browser goes to the list that held the rule: the nested list's page here,
    // the edit page further down for a rule of the top list.
    EXPECT_EQ(Post("delete_command_rule?cid=" + m_cid + "&rid=" + inner, {}).redirect, ListPage(nested));
    EXPECT_EQ(Rule(inner).type, 99u);
    EXPECT_EQ(Rule(nested).count, 0u);
    EXPECT_THAT(Get("edit_command_rules?cid=" + m_cid + "&rid=" + nested).page,
                HasSubstr("No file matching rules configured."));
    EXPECT_EQ(Post("delete_command_rule?cid=" + m_cid + "&rid=" + nested, {}).redirect, EditPage(1));
    EXPECT_EQ(Rule(top).count, 0u);
}

// Follows the edit copy and the stored command side by side: a rule in the copy reaches the stored
// command only through a Save that accepts all of them.
TEST_F(WebRulesTest, CancelAddsNothingAndSaveRefusesRulesThatCannotBeSearched) {
    // Cancel of an Add form posts, and takes the new rule out again.
    Answer form = Get("add_command_rule?cid=" + m_cid + "&pid=0");
    EXPECT_THAT(form.page, HasSubstr("value='Cancel' data-submit-mode='CANCEL'"));
    std::smatch match;
    // Reads the id here instead of through NewRule, because the test also needs the form's page
    // for its Cancel button.
    ASSERT_TRUE(
        std::regex_search(form.page, match, std::regex("action='add_command_rule\\?[^']*rid=([0-9.]+)'")));
    const std::string cancelled = match[1];
    // Opening the form has already added the rule, so Cancel has something to remove: the count
    // goes from 1 back to 0.
    EXPECT_EQ(Rule("0").count, 1u);
    EXPECT_EQ(Post("add_command_rule?cid=" + m_cid + "&pid=0&rid=" + cancelled, {{"submit_mode", "CANCEL"}})
                  .redirect,
              EditPage(2));
    EXPECT_EQ(Rule(cancelled).type, 99u);
    EXPECT_EQ(Rule("0").count, 0u);

    // A rule left behind (the form closed without Save or Cancel) is an empty file name: Save refuses
    // with the reason, and the stored command keeps what it had.
    const std::string empty = NewRule("0");
    ASSERT_EQ(Rule("0").count, 1u);
    // Counts the rules of the stored command, whereas Rule("0").count counts those of the edit
    // copy. While a Save is refused the two differ, here 0 against 1.
    const auto storedRules = [&] {
        uint32_t count = 0;
        WithStored(m_id, [&](ZOT_SearchCommand* c) { count = c->GetSearchRules()->GetRuleCount(); });
        return count;
    };
    // The form also changes the folder from /data to /other, so that the check of the inputs below
    // shows that a refused Save stores no part of the form.
    Answer refused = Post("edit_command?mode=1&cid=" + m_cid, {{"process_dirs", "/other"}});
    EXPECT_THAT(refused.page, HasSubstr("The search rules cannot be used, nothing was stored."));
    // The refusal names the rule by its full id; the space and bracket after it keep a longer id
    // from matching.
    EXPECT_THAT(refused.page, HasSubstr("Rule " + empty + " ("));
    EXPECT_THAT(refused.page, HasSubstr("<div class='warning_message'"));
    EXPECT_EQ(refused.redirect, "");
    EXPECT_EQ(storedRules(), 0u);
    WithStored(m_id, [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/data"}); });

    // Nested Rules without a rule: refused on its own page and at Save, with the same words.
    ASSERT_EQ(PostRule("0", empty, {{"rule_type", "0"}, {"submit_mode", "SELECT-NESTED-RULES"}}).redirect,
              ListPage(empty));
    // One text for both checks, so the list's own page and the command's Save cannot drift apart
    // in their wording.
    const char* kNestedEmpty = "Nested Rules holds no rule.";
    EXPECT_THAT(Post("edit_command_rules?cid=" + m_cid + "&rid=" + empty, {{"rules_logic", "0"}}).page,
                HasSubstr(kNestedEmpty));
    EXPECT_THAT(Post("edit_command?mode=1&cid=" + m_cid, {{"process_dirs", "/data"}}).page,
                HasSubstr(kNestedEmpty));
    EXPECT_EQ(storedRules(), 0u);

    // With a usable rule inside, both are accepted and the command is stored.
    const std::string inner = NewRule(empty);
    ASSERT_EQ(PostRule(empty, inner, {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", "*.txt"}})
                  .redirect,
              ListPage(empty));
    EXPECT_EQ(Post("edit_command_rules?cid=" + m_cid + "&rid=" + empty, {{"rules_logic", "0"}}).redirect,
              EditPage(3));
    EXPECT_EQ(Post("edit_command?mode=1&cid=" + m_cid, {{"process_dirs", "/data"}}).redirect, Home());
    // Two rules were made, but the count is that of the top list alone: the nested list counts as
    // one and the rule inside it is not added.
    EXPECT_EQ(storedRules(), 1u);
}

TEST_F(WebRulesTest, EachGetAddsARuleAndATypeChangeKeepsPositionAndId) {
    // The three initializers run from left to right, so the rules stand in the list in this order
    // and second has position 1.
    const std::string first = NewRule("0"), second = NewRule("0"), third = NewRule("0");
    EXPECT_EQ(Rule("0").count, 3u);
    // Read before the post, since the test is about what survives it: the id and the place in the
    // list stay while type, operator and value change.
    const Seen before = Rule(second);
    EXPECT_EQ(PostRule("0", second,
                       {{"rule_type", "7"}, {"rule_operator", "2"}, {"rule_value", "5"}, {"rule_units", "1"}})
                  .redirect,
              EditPage(2));
    const Seen after = Rule(second);
    EXPECT_EQ(after.type, 7u);
    EXPECT_EQ(after.op, 2u);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.position, 1u);
    // The value text joins the unit and the number: rule_value 5 with rule_units 1 reads back as
    // KBytes(5).
    EXPECT_EQ(after.value, "KBytes(5)");
    // The neighbours keep their type, so replacing the middle rule touched neither side of the
    // list.
    EXPECT_EQ(Rule(first).type, 1u);
    EXPECT_EQ(Rule(third).type, 1u);
}

// A refused form: its Back shows the form as it was typed, the same post is refused again, and the rule
// of the command keeps what it held before (a new rule its empty name, which the command's Save refuses),
// never the new type's empty value or the old value under the new operator.
TEST_F(WebRulesTest, ARefusedRuleComesBackAsTypedAndIsNeverStoredAsAnother) {
    // Two starting points: added still has what the GET gave it, kept gets a valid size rule. A
    // refusal has to leave each of them as it was.
    const std::string added = NewRule("0"), kept = NewRule("0");
    ASSERT_EQ(PostRule("0", kept,
                       {{"rule_type", "7"}, {"rule_operator", "2"}, {"rule_value", "5"}, {"rule_units", "1"}})
                  .redirect,
              EditPage(2));
    // One refused post: the rule it goes to, the fields typed, a part of the reason given, and the
    // pieces of HTML that must show the typed input again.
    struct Case {
        std::string rid;
        // The value field must stay third in each row, because the loop below reads typed[2] as
        // the rule_value for its trace and for its last check.
        Fields typed;
        std::string why;
        std::vector<std::string> shown;
    };
    const std::vector<Case> table = {
        {added,
         {{"rule_type", "7"}, {"rule_operator", "2"}, {"rule_value", "10k"}, {"rule_units", "0"}},
         "10k",
         {"value='7' data-ops", "<option value='2' selected>", "value='10k'",
          "<option value='0' selected>Bytes"}},
        {kept,
         {{"rule_type", "7"}, {"rule_operator", "4"}, {"rule_value", "10k"}, {"rule_units", "2"}},
         "10k",
         {"<option value='4' selected>", "value='10k'", "<option value='2' selected>"}},
        // The refusal names the format the form shows a stored date in.
        {kept,
         {{"rule_type", "16"},
          {"rule_operator", "5"},
          {"rule_value", "someday"},
          {"second_value", "2024/04/01"}},
         "date must be written as YYYY/MM/DD",
         {"value='16' data-ops", "<option value='5' selected>", "value='someday'", "value='2024/04/01'"}},
        // A value the type reads but the rule cannot use: the rule's own check speaks.
        {added,
         {{"rule_type", "1"}, {"rule_operator", "19"}, {"rule_value", "(unclosed"}},
         "Invalid file search rule",
         {"<option value='19' selected>", "value='(unclosed'"}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.typed[2].second + " in rule " + c.rid);
        // Taken once before both rounds, so the second refusal is also measured against the state
        // before the first.
        const Seen before = Rule(c.rid);
        const std::string form = "add_command_rule?cid=" + m_cid + "&pid=0&rid=" + c.rid;
        for (int round = 0; round < 2; ++round) {
            // Posted as typed, and in the second round as the form brought it back.
            Answer a = Post(form, c.typed);
            EXPECT_TRUE(a.redirect.empty());
            EXPECT_THAT(a.page, HasSubstr(c.why));
            const Seen after = Rule(c.rid);
            EXPECT_EQ(after.type, before.type);
            EXPECT_EQ(after.op, before.op);
            EXPECT_EQ(after.value, before.value);
            EXPECT_EQ(after.position, before.position);
            // Back leads to the form, which shows what was typed.
            EXPECT_THAT(a.page, HasSubstr("href='add_command_rule?sid=" + m_sid + "&amp;cid=" + m_cid +
                                          "&amp;pid=0&amp;rid=" + c.rid + "'>Back</a>"));
            // Opening the form uses up the remembered input. The second round's post is refused in
            // its turn and fills it again, so this GET shows the typed values in both rounds.
            const std::string page = Get(form).page;
            for (const std::string& text : c.shown)
                EXPECT_THAT(page, HasSubstr(text)) << "round " << round;
        }
        // Shown once: the form opened again shows the rule as it is.
        EXPECT_THAT(Get(form).page, Not(HasSubstr("value='" + c.typed[2].second + "'")));
    }
    // After two refused cases each, added is still of type 1 and kept still reads KBytes(5),
    // although types 7, 16 and 1 were posted to them.
    EXPECT_EQ(Rule(added).type, 1u);
    EXPECT_EQ(Rule(kept).value, "KBytes(5)");
    // Saving the command names the rule left empty; nothing is stored.
    Answer refused = Post("edit_command?mode=1&cid=" + m_cid, {{"process_dirs", "/data"}});
    EXPECT_THAT(refused.page, HasSubstr("The search rules cannot be used, nothing was stored."));
    EXPECT_THAT(refused.page, HasSubstr("Rule " + added + " ("));
    WithStored(m_id, [](ZOT_SearchCommand* c) { EXPECT_EQ(c->GetSearchRules()->GetRuleCount(), 0u); });

    // A value the rule takes replaces it.
    PostRule("0", kept,
             {{"rule_type", "16"},
              {"rule_operator", "5"},
              {"rule_value", "2024/03/05"},
              {"second_value", "2024/04/01"}});
    // The date comes back in the form exactly as it was posted, so what the form shows can be sent
    // again.
    EXPECT_THAT(Get("edit_command_rule?cid=" + m_cid + "&pid=0&rid=" + kept).page,
                HasSubstr("value='2024/03/05'"));
}

// Sends requests with a missing, unknown or unsuitable id and checks after each one that the edit
// copy still holds its single rule with its type.
TEST_F(WebRulesTest, WrongIdsAndTypesChangeNothing) {
    const std::string rid = NewRule("0");
    struct Case {
        std::string url;
        std::string message;
    };
    // Each row pairs a URL with part of the expected message. The number at the end of a message
    // repeats what was wrong: the type found for a type error, the id given for an id error.
    const std::vector<Case> table = {
        {"edit_command_rules?cid=" + m_cid + "&rid=" + rid,
         "Invalid rule type - 1"},
        {"edit_command_rules?cid=" + m_cid, "Parent rule ID is missing"},
        {"edit_command_rules?cid=999&rid=0",
         "Invalid temp command ID - 999"},
        {"edit_command_rules?cid=" + m_cid + "&rid=0.77", "Invalid nested rules ID - 0.77"},
        {"edit_command_rule?cid=" + m_cid + "&rid=" + rid, "Parent rule ID is missing"},
        {"edit_command_rule?cid=" + m_cid + "&pid=" + rid + "&rid=" + rid, "Invalid parent rule type - 1"},
        {"edit_command_rule?cid=" + m_cid + "&pid=0&rid=0.9",
         "Invalid rule ID - 0.9"},
        {"add_command_rule?cid=999&pid=0", "Invalid command ID - 999"},
        {"delete_command_rule?cid=" + m_cid, "cannot access rule ID"},
        {"delete_command_rule?cid=" + m_cid + "&rid=0",
         "internal error"},
        {"rule_select_attributes?cid=" + m_cid + "&rid=0.9",
         "Invalid rule ID - 0.9"},
        {"rule_select_attributes?cid=" + m_cid + "&rid=" + rid,
         "Invalid rule type - 1"},
    };
    for (const Case& c : table) {
        EXPECT_THAT(Get(c.url).page, HasSubstr(c.message)) << c.url;
        // Checked inside the loop with the URL as its message, so a request that adds, deletes or
        // converts a rule is named at once and not only at the end.
        EXPECT_EQ(Rule("0").count, 1u) << c.url;
        EXPECT_EQ(Rule(rid).type, 1u) << c.url;
    }
    // A POST without rule_type changes nothing either.
    const uint32_t op = Rule(rid).op;
    // The post below sends operator 7. If the rule had that operator already, the last check would
    // pass even though the post had been stored.
    ASSERT_NE(op, 7u);
    EXPECT_THAT(PostRule("0", rid, {{"rule_operator", "7"}}).page,
                HasSubstr("cannot get rule type post data"));
    EXPECT_EQ(Rule(rid).op, op);
}

TEST_F(WebRulesTest, AttributePickerStoresTheCheckedBits) {
    const std::string rid = NewRule("0");
    // The rule form's picker mode: the type is applied first, then the picker page of the new rule.
    Answer picker = PostRule(
        "0", rid, {{"rule_type", "11"}, {"rule_operator", "10"}, {"submit_mode", "SELECT-ATTRIBUTES"}});
    EXPECT_THAT(picker.page, HasSubstr("name='attr_2'"));
    EXPECT_EQ(Rule(rid).type, 11u);
    const std::string url = "rule_select_attributes?cid=" + m_cid + "&pid=0&rid=" + rid;
    // The last argument leaves out the form token. The picker then answers with the token error,
    // and the empty value below shows that no bit was stored.
    EXPECT_THAT(Post(url, {{"attr_1", "on"}, {"attr_2", "on"}}, false).page,
                HasSubstr("Cannot access the security token."));
    EXPECT_EQ(Rule(rid).value, "");
    EXPECT_EQ(Post(url, {{"attr_1", "on"}, {"attr_2", "on"}}).redirect,
              "edit_command_rule?sid=" + m_sid + "&cid=" + m_cid + "&pid=0&rid=" + rid);
    // The two ticked boxes attr_1 and attr_2 read back as one text, and the page opened again has
    // its box ticked from the stored rule.
    EXPECT_EQ(Rule(rid).value, "Read-Only Hidden");
    EXPECT_THAT(Get(url).page, HasSubstr("name='attr_2' checked"));
}

TEST_F(WebRulesTest, CategoryPickerOffersThePluginsLevelsAndStoresAChoiceOfThem) {
    const std::string plugin = "Default File Classification Plugin";
    const std::string group = "Images, Pictures and Graphic Files";
    {
        // The block ends the lock before the first request is sent, so the pages do not run while
        // the test holds the user configuration's mutex.
        ZOT_MutexLock owner(*User()->GetMutex());
        User()->GetPluginList()->ClearAll();
        // An ASSERT, because without a loaded plug-in the pages below have no levels to offer. The
        // list is cleared first, so it holds only what this folder provides.
        ASSERT_GT(User()->GetPluginList()->AddModulesFromDir(
                      (std::string(test_paths::kSourceDir) + "/dist/plugins").c_str()),
                  0u);
    }
    // The three levels the script fills: plug-ins, a plug-in's groups, a group's classes.
    EXPECT_THAT(Get("plugin_get_categories").body, HasSubstr("<plugin name=\"" + plugin + "\"/>"));
    // The names contain spaces, and the group's name a comma, so they are escaped before they go
    // into the query.
    const std::string groups = Get("plugin_get_categories?plugin=" + ZOT_EscapeUrlComponent(plugin)).body;
    EXPECT_THAT(groups, HasSubstr("<group name=\"" + group + "\"/>"));
    const std::string classes = Get("plugin_get_categories?plugin=" + ZOT_EscapeUrlComponent(plugin) +
                                    "&group=" + ZOT_EscapeUrlComponent(group))
                                    .body;
    EXPECT_THAT(classes, HasSubstr("<class name=\"Raster Images\"/>"));
    // The scripts post the names (a long group name does not fit a request line); no form token is asked.
    EXPECT_EQ(Post("plugin_get_categories", {{"plugin", plugin}, {"group", group}}, false).body, classes);

    const std::string rid = NewRule("0");
    Answer page =
        PostRule("0", rid, {{"rule_type", "14"}, {"rule_operator", "0"}, {"submit_mode", "SELECT-CATEGORY"}});
    EXPECT_THAT(page.page, HasSubstr("resources/categories.js"));
    const std::string url = "rule_select_category?cid=" + m_cid + "&pid=0&rid=" + rid;
    // The order matters: the refused rows come first and expect an empty value. After the accepted
    // row the rule would hold Raster Images, and a refusal would no longer read as empty.
    const std::vector<std::pair<Fields, bool>> table = {
        {{{"plugin", "No Such Plugin"}, {"group", group}}, false},
        {{{"plugin", plugin}, {"group", "No Such Group"}}, false},
        {{{"plugin", plugin}, {"group", group}, {"class", "Compressed Audio"}}, false},
        {{{"plugin", plugin}, {"group", group}, {"class", "Raster Images"}}, true},
    };
    for (const auto& [fields, accepted] : table) {
        Answer a = Post(url, fields);
        EXPECT_EQ(!a.redirect.empty(), accepted) << a.page;
        // The value text shows only the class. That the rule as a whole can be used is checked
        // after the loop through IsValid, whose message is printed if it fails.
        EXPECT_EQ(Rule(rid).value, accepted ? "Raster Images" : "") << fields.back().second;
    }
    WithCopy(m_id, [&](ZOT_SearchCommand* c) {
        ZOT_SearchRule* rule = nullptr;
        ASSERT_TRUE(c->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule));
        char message[260] = "";
        EXPECT_EQ(rule->IsValid(message, sizeof(message)), 1) << message;
    });
}

// The tag list is filled by the test itself with two entries, one of them with angle brackets in
// its name, so that the page must show it escaped.
TEST_F(WebRulesTest, TagPickerTakesOnlyTagsOfTheList) {
    {
        ZOT_MutexLock owner(*User()->GetMutex());
        User()->GetExifTags()->Clear();
        User()->GetExifTags()->AddField("Model", std::string("272"));
        User()->GetExifTags()->AddField("<Make>", std::string("271"));
    }
    const std::string rid = NewRule("0");
    // The value Canon is posted together with the request for the picker. It has to be kept while
    // the tag is chosen, and the last check finds both in the rule.
    Answer page = PostRule("0", rid,
                           {{"rule_type", "18"},
                            {"rule_operator", "0"},
                            {"rule_value", "Canon"},
                            {"submit_mode", "SELECT-EXIF"}});
    EXPECT_THAT(page.page, HasSubstr("<option value='Model'>Model</option>"));
    EXPECT_THAT(page.page, HasSubstr("&lt;Make&gt;"));
    const std::string url = "rule_select_exif_tag?cid=" + m_cid + "&pid=0&rid=" + rid;
    // Orientation is not among the two tags set above, so the picker asks again. The next post
    // names a listed tag but carries no token and leads nowhere either.
    EXPECT_THAT(Post(url, {{"exif_tag", "Orientation"}}).page, HasSubstr("Select a tag of the list."));
    EXPECT_EQ(Post(url, {{"exif_tag", "Model"}}, false).redirect, "");
    EXPECT_FALSE(Post(url, {{"exif_tag", "Model"}}).redirect.empty());
    WithCopy(m_id, [&](ZOT_SearchCommand* c) {
        ZOT_SearchRule* rule = nullptr;
        ASSERT_TRUE(c->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule));
        auto* exif = dynamic_cast<ZOT_SearchRuleExif*>(rule);
        ASSERT_TRUE(exif);
        EXPECT_STREQ(exif->GetTagName(), "Model");
        EXPECT_STREQ(exif->GetTagValue(), "Canon");
    });
}

// ---- A command built on the pages searches as find does ---------------------------------------------------

std::set<std::string> Find(const std::string& arguments) {
    // Paths go into a set because find and the search engine may report them in different orders.
    std::set<std::string> paths;
    // The arguments pass through the shell as written, which is why the pattern in the test's
    // table carries its own quotes.
    FILE* pipe = popen(("find " + arguments).c_str(), "r");
    if (!pipe) return paths;
    char line[8192];
    while (fgets(line, sizeof(line), pipe)) {
        std::string path = line;
        // Only the line end is cut; a last line without one is kept whole.
        if (!path.empty() && path.back() == '\n') path.pop_back();
        paths.insert(path);
    }
    pclose(pipe);
    return paths;
}

void MakeFile(const std::string& path, size_t size, time_t mtime) {
    web_test::WebTestSite::Write(path, std::string(size, 'x'));
    // Set after the write, since writing gives the file the current time. The first entry is the
    // access time, the second the modification time, which the date rule's case depends on.
    struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// Builds one command per case on the pages, saves it, runs the search engine on it and expects the
// same set of paths as find gives for the equivalent expression.
TEST_F(WebRulesTest, CommandSavedFromThePagesFindsWhatFindFinds) {
    const std::string tree = m_site.Dir() / "tree";
    const time_t old = 1592222400;    // 2020-06-15 12:00 UTC
    const time_t recent = 1741608000; // 2025-03-10 12:00 UTC
    // The files sit around the limits of the cases: B.TXT for upper case, f.txt.bak with .txt in
    // the middle, and sizes of 1024 and 1025 bytes on either side of one kilobyte.
    MakeFile(tree + "/a.txt", 10, old);
    MakeFile(tree + "/B.TXT", 5000, recent);
    MakeFile(tree + "/c.md", 3000, old);
    MakeFile(tree + "/sub/d.txt", 2048, recent);
    MakeFile(tree + "/sub/deep/e.log", 1024, recent);
    MakeFile(tree + "/sub/deep/f.txt.bak", 1025, old);
    struct Case {
        Fields rule;
        std::string find;
    };
    // By the files above, the name case gives a.txt, B.TXT and d.txt; the size case B.TXT, c.md,
    // d.txt and f.txt.bak; the date case B.TXT, d.txt and e.log. The date operator means after the
    // whole day, hence 23:59:59.
    const std::vector<Case> table = {
        {{{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", "*.txt"}}, "-type f -iname '*.txt'"},
        {{{"rule_type", "7"}, {"rule_operator", "2"}, {"rule_value", "1"}, {"rule_units", "1"}},
         "-type f -size +1024c"},
        {{{"rule_type", "17"}, {"rule_operator", "2"}, {"rule_value", "2023/01/01"}},
         "-type f -newermt '2023-01-01 23:59:59'"},
    };
    for (const Case& c : table) {
        // A new command, one rule, the tree as its folder, saved on the edit page.
        m_id = AddStored("Case " + c.find);
        // The request helpers use m_cid, so it has to follow the new m_id, and the new command
        // needs its own edit copy opened as in SetUp.
        m_cid = std::to_string(m_id);
        Get("edit_command?mode=0&cid=" + m_cid);
        const std::string rid = NewRule("0");
        ASSERT_EQ(PostRule("0", rid, c.rule).redirect, EditPage(2)) << c.find;
        ASSERT_EQ(
            Post("edit_command?mode=1&cid=" + m_cid, {{"process_dirs", tree}, {"rules_logic", "1"}}).redirect,
            Home());
        std::unique_ptr<ZOT_SearchCommand> saved;
        // The clone belongs to the test, so the search can run after the callback has returned,
        // and the change of its result limit does not reach the stored command.
        WithStored(m_id, [&](ZOT_SearchCommand* command) { saved.reset(command->Clone()); });
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->GetSearchRules()->GetRuleCount(), 1u);
        saved->SetMaxSearchResult(0);
        // A new engine for each case, so that no paths found by an earlier one are counted.
        ZOT_SearchEngine engine(m_site.Controller().GetProductConfig(), User(),
                                m_site.Controller().GetParams());
        engine_test::RunSearch(engine, saved.get());
        const std::set<std::string> expected = Find(tree + " " + c.find);
        // Find returns an empty set when find cannot be started; without this check an engine that
        // finds nothing would then pass.
        EXPECT_FALSE(expected.empty()) << c.find;
        EXPECT_EQ(engine_test::FoundPaths(engine), expected) << c.find;
    }
}

} // namespace
