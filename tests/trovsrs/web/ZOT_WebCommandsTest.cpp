#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "trovsrs/ScriptedTaskEngine.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebEditPages.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;
using web_test::Answer;
using web_test::Fields;
using web_test::WebTestSite;

namespace {

class WebCommandsTest : public web_test::WebEditPages {};

TEST_F(WebCommandsTest, AddCommandNames) {
    AddStored("Docs");
    const std::string utf8 = std::string(257, 'a') + "\xC3\xA9"; // 259 bytes: the most a name may have
    struct Case {
        std::string posted;
        std::string message; // empty: added
        std::string stored;
    };
    // A name is taken whole or refused by name, never cut.
    const std::vector<Case> table = {
        {"docs", "", "docs"},
        {std::string(200, 'n'), "", std::string(200, 'n')},
        {utf8, "", utf8},
        {std::string(260, 'n'), "The command name is too long (at most 259 bytes).", ""},
        {std::string("ab\0cd", 5), "The command name contains one or more special characters.", ""},
        {"ab\r\ncd", "The command name contains one or more special characters.", ""},
        {"a<b", "The command name contains one or more special characters.", ""},
        {"a/b", "The command name contains one or more special characters.", ""},
        {"a\"b", "The command name contains one or more special characters.", ""},
        {"Docs", "The specified command name is already in use.", ""},
        {"", "Please, enter a unique command name.", ""},
    };
    for (const Case& c : table) {
        const auto before = StoredNames();
        Answer a = Post("add_command", {{"command_name", c.posted}});
        if (c.message.empty()) {
            EXPECT_EQ(a.redirect, Home()) << c.posted;
            auto after = StoredNames();
            ASSERT_EQ(after.size(), before.size() + 1) << c.posted;
            EXPECT_EQ(after.back(), c.stored);
        } else {
            // A refusal: the warning look, and Back leads to the form it came from.
            EXPECT_THAT(a.page, HasSubstr(c.message)) << c.posted;
            EXPECT_THAT(a.page, HasSubstr("<div class='warning_message'")) << c.posted;
            EXPECT_THAT(a.page, HasSubstr("href='add_command?sid=" + m_sid + "'>Back</a>")) << c.posted;
            EXPECT_EQ(StoredNames(), before) << c.posted;
        }
    }
}

TEST_F(WebCommandsTest, ANewCommandMatchesAllItsRules) {
    ASSERT_EQ(Post("add_command", {{"command_name", "Fresh"}}).redirect, Home());
    uint32_t id = 0xFFFFFFFF;
    {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(User()->GetCommand("Fresh", &command), 1);
        id = command->GetId();
        EXPECT_EQ(command->GetSearchRules()->GetRuleLogic(), uint32_t{ZOT_LOGIC_AND});
    }
    EXPECT_THAT(Get("edit_command?mode=0&cid=" + std::to_string(id)).page,
                HasSubstr("<option value='1' selected>Match All Rules (AND)"));
}

TEST_F(WebCommandsTest, RenameTakesAtMost259AndRefusesNamesInUse) {
    const uint32_t id = AddStored("Docs");
    AddStored("Music");
    struct Case {
        std::string posted;
        std::string message;
        std::string stored;
    };
    const std::vector<Case> table = {
        {"Music", "The specified command name is already in use.", "Docs"},
        {"x>y", "The command name contains one or more special characters.", "Docs"},
        {"", "Enter a new file search command name.", "Docs"},
        {"Docs", "", "Docs"},
        {"DOCS", "", "DOCS"},
        {std::string(300, 'r'), "The command name is too long (at most 259 bytes).", "DOCS"},
        {std::string("Do\0cs", 5), "The command name contains one or more special characters.", "DOCS"},
        {std::string(259, 'r'), "", std::string(259, 'r')},
    };
    for (const Case& c : table) {
        Answer a = Post("rename_command?cid=" + std::to_string(id), {{"command_name", c.posted}});
        if (c.message.empty())
            EXPECT_EQ(a.redirect, Home()) << c.posted;
        else
            EXPECT_THAT(a.page, HasSubstr(c.message)) << c.posted;
        WithStored(id,
                   [&](ZOT_SearchCommand* command) { EXPECT_EQ(std::string(command->GetName()), c.stored); });
    }
    // A name another client stored with markup in it is shown escaped.
    {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
        ASSERT_EQ(User()->GetCommandList()->RenameCommand(id, "<b>x</b>"), 1);
    }
    Answer form = Get("rename_command?cid=" + std::to_string(id));
    EXPECT_THAT(form.page, HasSubstr("value='&lt;b&gt;x&lt;/b&gt;'"));
    EXPECT_THAT(form.page, Not(HasSubstr("<b>x</b>")));
}

// Folders whose names are not UTF-8 show in the plain-text escape in the forms (dir\xe9 and dir\xe8 read
// apart, and a real dir\xef\xbf\xbd as itself); sent back as shown they keep their exact bytes.
TEST_F(WebCommandsTest, PathsSentBackAsShownKeepTheirBytes) {
    const std::string root = m_site.Dir().Path();
    const std::vector<std::string> inputs = {root + "/dir\xE9", root + "/dir\xE8", root + "/dir\xEF\xBF\xBD"};
    const std::string excluded = root + "/dir\xE9/skip\xFF";
    const std::string output = OutputFolder("out\xE9");
    const uint32_t id = AddStored("Latin", {inputs[0], inputs[1], inputs[2]});
    WithStored(id, [&](ZOT_SearchCommand* c) { c->AddExcludeDir(excluded.c_str()); });
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    ASSERT_FALSE(Post("add_command_action?cid=" + cid,
                      {{"action_trigger", "5"}, {"action_type", "13"}, {"action_value", output}})
                     .redirect.empty());
    const Fields action = {{"action_trigger", "5"}, {"action_type", "13"}};
    const struct {
        std::string page; // shows the field
        std::string field;
        std::string route; // takes it
        Fields more;
    } cases[] = {
        {"edit_command_options?cid=" + cid, "exclude_dirs", "edit_command_options?cid=" + cid, {}},
        {"edit_command_action?aid=0&cid=" + cid, "action_value", "edit_command_action?aid=0&cid=" + cid,
         action},
        {"edit_command?mode=1&cid=" + cid, "process_dirs", "edit_command?mode=1&cid=" + cid, {}},
    };
    auto check = [&](ZOT_SearchCommand* c) {
        EXPECT_EQ(Inputs(c), inputs);
        ASSERT_NE(c->GetExcludeDirs()->GetHead(), nullptr);
        EXPECT_STREQ(c->GetExcludeDirs()->GetHead()->GetValue(), excluded.c_str());
        ZOT_SearchAction* a = nullptr;
        ASSERT_EQ(c->GetActionList()->GetAction(0, &a), 1);
        EXPECT_EQ(std::string(a->GetActionValue()), output);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string shown = WebTestSite::ShownValue(Get(c.page).page, c.field);
        EXPECT_NE(shown.find("\\xe9"), std::string::npos) << shown;
        // Sent back as shown: taken, and still the same bytes.
        Fields unchanged = c.more;
        unchanged.push_back({c.field, shown});
        EXPECT_FALSE(Post(c.route, unchanged).redirect.empty());
        EXPECT_TRUE(WithCopy(id, check));
    }
    // The last case saved the command: what is stored is what was there.
    WithStored(id, check);
    // A path typed beside the shown ones joins them; the shown ones keep their bytes.
    const std::string shown =
        WebTestSite::ShownValue(Get("edit_command?mode=1&cid=" + cid).page, "process_dirs");
    EXPECT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", shown + ";/typed"}}).redirect, Home());
    WithStored(id, [&](ZOT_SearchCommand* c) {
        std::vector<std::string> expected = inputs;
        expected.push_back("/typed");
        EXPECT_EQ(Inputs(c), expected);
    });
}

TEST_F(WebCommandsTest, EditCopyIsDiscardedByModeZeroAndWrittenBySave) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    EXPECT_THAT(Get("edit_command?mode=1&cid=" + cid).page, HasSubstr("Cannot access temp command"));
    EXPECT_THAT(Get("edit_command?mode=0&cid=" + cid).page, HasSubstr("value='/data'"));
    EXPECT_EQ(Post("edit_command_options?cid=" + cid, {{"report_title", "First"}}).redirect,
              "edit_command?sid=" + m_sid + "&cid=" + cid + "&mode=1");
    EXPECT_EQ(Post("add_command_action?cid=" + cid, {{"action_trigger", "1"}, {"action_type", "7"}}).redirect,
              "edit_command_actions?sid=" + m_sid + "&cid=" + cid);
    // Nothing reached the stored command; a new copy (mode 0) drops the unsaved changes.
    WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_STREQ(c->GetReportTitle(), ""); });
    Get("edit_command?mode=0&cid=" + cid);
    WithCopy(id, [](ZOT_SearchCommand* c) {
        EXPECT_STREQ(c->GetReportTitle(), "");
        EXPECT_EQ(c->GetActionList()->Count(), 0u);
    });
    // Changed again and saved: the stored command takes it; its name and last task stay its own.
    Post("edit_command_options?cid=" + cid, {{"report_title", "Second"}});
    WithStored(id, [](ZOT_SearchCommand* c) { c->SetLastTaskId(77); });
    ASSERT_EQ(Post("rename_command?cid=" + cid, {{"command_name", "Renamed"}}).redirect, Home());
    EXPECT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/a;/b"}}).redirect, Home());
    WithStored(id, [](ZOT_SearchCommand* c) {
        EXPECT_STREQ(c->GetReportTitle(), "Second");
        EXPECT_EQ(Inputs(c), (std::vector<std::string>{"/a", "/b"}));
        EXPECT_STREQ(c->GetName(), "Renamed");
        EXPECT_EQ(c->GetLastTaskId(), 77u);
    });
    // The copy stays after the save: mode 1 shows it again.
    EXPECT_THAT(Get("edit_command?mode=1&cid=" + cid).page, HasSubstr("value='/a;/b'"));
}

TEST_F(WebCommandsTest, SearchDirectoriesEmptyVersusAbsent) {
    const uint32_t id = AddStored("Docs", {"/data", "/more"});
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    EXPECT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"rules_logic", "1"}}).redirect, Home());
    WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c).size(), 2u); });
    EXPECT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", ""}}).redirect, Home());
    WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_TRUE(Inputs(c).empty()); });
}

TEST_F(WebCommandsTest, ThreadCountsAndUserNamesFlag) {
    const uint32_t id = AddStored("Docs");
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    const uint32_t max = QEL_GetMaxProcThreads(m_site.Controller().GetProductConfig()->GetProductType());
    ASSERT_GT(max, 3u);
    const std::vector<std::pair<std::string, uint32_t>> table = {
        {"0", 1}, {"3", 3}, {std::to_string(max), max}, {std::to_string(max + 1), max}, {"4294967295", max}};
    for (const auto& [posted, stored] : table) {
        ASSERT_FALSE(Post("edit_command_options?cid=" + cid,
                          {{"scanners", posted}, {"streams", posted}, {"show_users", "on"}})
                         .redirect.empty());
        WithCopy(id, [&](ZOT_SearchCommand* c) {
            EXPECT_EQ(c->GetDirScanThreads(), stored) << posted;
            EXPECT_EQ(c->GetStreamCount(), stored) << posted;
            EXPECT_EQ(c->GetShowUserNames(), 2u);
        });
    }
    // The unchecked box is absent from the form: the flag is cleared, the other flags stay.
    WithCopy(id, [](ZOT_SearchCommand* c) { c->AddSearchFlags(ZOT_SEARCH_SHOW_MATCHING_RULE); });
    Post("edit_command_options?cid=" + cid, {{"scanners", "2"}});
    WithCopy(id, [](ZOT_SearchCommand* c) {
        EXPECT_EQ(c->GetShowUserNames(), 0u);
        EXPECT_EQ(c->GetShowMatchingRule(), 4u);
    });
    // A malformed, negative or out-of-range number changes nothing at all, and the refusal names the field.
    const std::vector<std::pair<Fields, std::string>> refused = {
        {{{"streams", "x"}}, "File Search Threads must be a whole number from 0 to 4294967295."},
        {{{"scanners", "-2"}}, "Dir Scan Threads must be a whole number from 0 to 4294967295."},
        {{{"max_result", "-1"}}, "Max Search Results must be a whole number from 0 to 4294967295."},
        {{{"max_result", "4294967296"}}, "Max Search Results must be a whole number from 0 to 4294967295."},
        {{{"perf_mode", "3"}}, "Performance Mode must be a whole number from 0 to 2."},
        {{{"perf_mode", "-1"}}, "Performance Mode must be a whole number from 0 to 2."},
    };
    uint32_t maxResults = 0;
    WithCopy(id, [&](ZOT_SearchCommand* c) { maxResults = c->GetMaxSearchResult(); });
    for (auto [fields, message] : refused) {
        fields.emplace_back("report_title", "T");
        Answer a = Post("edit_command_options?cid=" + cid, fields);
        EXPECT_THAT(a.page, HasSubstr(message));
        EXPECT_THAT(a.page, HasSubstr("class='warning_message'"));
    }
    WithCopy(id, [&](ZOT_SearchCommand* c) {
        EXPECT_STREQ(c->GetReportTitle(), "");
        EXPECT_EQ(c->GetMaxSearchResult(), maxResults);
    });
}

TEST_F(WebCommandsTest, RuleLogicAndJsonActionSurviveASave) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    const std::string out = OutputFolder("out");
    WithStored(id, [&](ZOT_SearchCommand* c) {
        c->GetSearchRules()->SetRuleLogic(ZOT_LOGIC_XOR);
        ZOT_SearchAction* action = nullptr;
        ASSERT_EQ(c->GetActionList()->AddAction(&action), 1);
        action->SetActionType(ZOT_ACTION_REPORT_JSON);
        action->SetActionValue(out.c_str());
        action->SetActionTrigger(5);
    });
    Answer page = Get("edit_command?mode=0&cid=" + cid);
    EXPECT_THAT(page.page, HasSubstr("<option value='2' selected>"));
    EXPECT_THAT(page.page, Not(HasSubstr("<option value='1' selected>")));
    Answer actionForm = Get("edit_command_action?aid=0&cid=" + cid);
    EXPECT_THAT(actionForm.page, HasSubstr("<option value='13' selected>"));
    // What a browser posts back: the selected options.
    EXPECT_FALSE(Post("edit_command_action?aid=0&cid=" + cid,
                      {{"action_trigger", "5"}, {"action_type", "13"}, {"action_value", OutputFolder("out")}})
                     .redirect.empty());
    EXPECT_EQ(
        Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/data"}, {"rules_logic", "2"}}).redirect,
        Home());
    WithStored(id, [](ZOT_SearchCommand* c) {
        EXPECT_EQ(c->GetSearchRules()->GetRuleLogic(), uint32_t{ZOT_LOGIC_XOR});
        ZOT_SearchAction* action = nullptr;
        ASSERT_EQ(c->GetActionList()->GetAction(0, &action), 1);
        EXPECT_EQ(action->GetActionType(), uint32_t{ZOT_ACTION_REPORT_JSON});
    });
}

// The options and action pages change only the copy under edit: even with the disk full they go on to
// the next page and write no state file; the stored command changes only with the editor's Save.
TEST_F(WebCommandsTest, PagesThatChangeOnlyTheCopyUnderEditSaveNothing) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    const std::string file = User()->GetConfigFileName();
    uint32_t error = 0;
    ASSERT_EQ(User()->SaveConfig(&error), 1) << error;
    const auto written = std::filesystem::last_write_time(file);
    const std::string actions = "edit_command_actions?sid=" + m_sid + "&cid=" + cid;
    const struct {
        std::string url;
        Fields fields;
        std::string next;
    } posts[] = {
        {"edit_command_options?cid=" + cid,
         {{"report_title", "Typed"}},
         "edit_command?sid=" + m_sid + "&cid=" + cid + "&mode=1"},
        {"add_command_action?cid=" + cid, {{"action_trigger", "1"}, {"action_type", "7"}}, actions},
        {"edit_command_action?aid=0&cid=" + cid, {{"action_trigger", "2"}, {"action_type", "7"}}, actions},
        {"delete_command_action?aid=0&cid=" + cid, {}, actions},
    };
    ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
    for (const auto& post : posts) {
        const Answer a = Post(post.url, post.fields);
        EXPECT_EQ(a.redirect, post.next) << post.url << "\n" << a.page;
        EXPECT_THAT(a.page, Not(HasSubstr("No space left on device"))) << post.url;
    }
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    WithCopy(id, [](ZOT_SearchCommand* c) { EXPECT_STREQ(c->GetReportTitle(), "Typed"); });
    WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_STREQ(c->GetReportTitle(), ""); });
}

TEST_F(WebCommandsTest, EveryPostChecksTheFormToken) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    const std::vector<std::pair<std::string, Fields>> posts = {
        {"add_command", {{"command_name", "New"}}},
        {"rename_command?cid=" + cid, {{"command_name", "New"}}},
        {"delete_command?cid=" + cid, {}},
        {"edit_command?mode=1&cid=" + cid, {{"process_dirs", "/x"}}},
        {"edit_command_options?cid=" + cid, {{"report_title", "New"}}},
        {"add_command_action?cid=" + cid, {{"action_trigger", "1"}, {"action_type", "7"}}},
    };
    for (const auto& [url, fields] : posts) {
        EXPECT_THAT(Post(url, fields, false).page, HasSubstr("Cannot access the security token.")) << url;
        Fields wrong = fields;
        wrong.insert(wrong.begin(), {"token", std::string(64, '0')});
        EXPECT_THAT(Post(url, wrong, false).page, HasSubstr("The security token is invalid.")) << url;
    }
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Docs"});
    WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/data"}); });
    WithCopy(id, [](ZOT_SearchCommand* c) {
        EXPECT_STREQ(c->GetReportTitle(), "");
        EXPECT_EQ(c->GetActionList()->Count(), 0u);
    });
}

TEST_F(WebCommandsTest, DeleteWithoutAListedTaskSendsNoRequest) {
    // The task manager is not running: a request would go unanswered and the delete would fail.
    const uint32_t id = AddStored("Docs");
    WithStored(id, [](ZOT_SearchCommand* c) { c->SetLastTaskId(12345); });
    EXPECT_THAT(Get("delete_command?cid=" + std::to_string(id)).page,
                HasSubstr("Delete Command - <b>Docs</b>"));
    EXPECT_EQ(Post("delete_command?cid=" + std::to_string(id), {}).redirect, Home());
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_THAT(Get("delete_command?cid=" + std::to_string(id)).page, HasSubstr("Invalid command ID - "));
}

// The real task manager with scripted engines: a command's last task decides rename and delete.
class WebCommandsTaskTest : public WebCommandsTest {
protected:
    void SetUp() override {
        WebCommandsTest::SetUp();
        ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
        Manager()->SetEngineFactory(m_board.Factory());
        ASSERT_EQ(Manager()->Start(), 1);
    }
    // The tasks go before the board their engines report to.
    void TearDown() override {
        for (uint32_t taskId : m_tasks) {
            if (TaskStatus(taskId) == 0xFFFFFFFF) continue;
            m_web->RunTaskRequest(ZOT_TASK_CMD_STOP, taskId, 0, 60000, nullptr);
            EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_DELETE, taskId, 0, 60000, nullptr), 1);
        }
        Manager()->Stop();
    }
    ZOT_SearchTaskManager* Manager() { return m_site.Controller().GetTaskManager(); }
    uint32_t Start(uint32_t id) {
        uint32_t taskId = 0xFFFFFFFF;
        EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_START, id, 1, 60000, &taskId), 1);
        m_tasks.push_back(taskId);
        return taskId;
    }
    uint32_t TaskStatus(uint32_t taskId) {
        uint32_t status = 0xFFFFFFFF;
        Manager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            if (tasks.GetItem(taskId, &task) && task) status = task->GetStatus();
            return 1;
        });
        return status;
    }
    ScriptBoard m_board;
    std::vector<uint32_t> m_tasks;
};

TEST_F(WebCommandsTaskTest, RunningStatusesRefuseRenameAndDelete) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    const uint32_t taskId = Start(id);
    // Idle counts as running, as Running does.
    for (uint32_t status : {uint32_t{ZOT_TASK_RUNNING}, uint32_t{ZOT_TASK_IDLE}}) {
        if (status == ZOT_TASK_IDLE) {
            ASSERT_TRUE(m_board.End("Docs", ZOT_TASK_IDLE, 0));
            ASSERT_TRUE(test_wait::WaitFor([&] { return TaskStatus(taskId) == ZOT_TASK_IDLE; }))
                << TaskStatus(taskId);
        }
        // The line break is the text's own, not markup: the page shows two lines, no "<br>".
        const char* refusal = "Docs - Command is Running\nStop the command and try again.";
        EXPECT_THAT(Get("rename_command?cid=" + cid).page, HasSubstr(refusal)) << status;
        EXPECT_THAT(Post("rename_command?cid=" + cid, {{"command_name", "Other"}}).page, HasSubstr(refusal));
        EXPECT_THAT(Post("delete_command?cid=" + cid, {}).page, HasSubstr(refusal));
        EXPECT_EQ(StoredNames(), std::vector<std::string>{"Docs"});
    }
}

TEST_F(WebCommandsTaskTest, DeleteTakesTheFinishedLastTaskWithIt) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const uint32_t taskId = Start(id);
    ASSERT_TRUE(m_board.End("Docs", ZOT_TASK_COMPLETED, 3));
    ASSERT_TRUE(test_wait::WaitFor([&] { return TaskStatus(taskId) == ZOT_TASK_COMPLETED; }));
    EXPECT_EQ(Post("delete_command?cid=" + std::to_string(id), {}).redirect, Home());
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_EQ(TaskStatus(taskId), 0xFFFFFFFFu) << "the last task is still listed";
}

// ---- Actions
// ------------------------------------------------------------------------------------------------

class WebCommandsActionsTest : public WebCommandsTest {
protected:
    void SetUp() override {
        WebCommandsTest::SetUp();
        m_id = AddStored("Docs", {"/data"});
        m_cid = std::to_string(m_id);
        Get("edit_command?mode=0&cid=" + m_cid);
    }
    uint32_t ActionCount() {
        uint32_t count = 0;
        WithCopy(m_id, [&](ZOT_SearchCommand* c) { count = c->GetActionList()->Count(); });
        return count;
    }
    uint32_t m_id = 0;
    std::string m_cid;
};

TEST_F(WebCommandsActionsTest, AddingChecksTheValueByType) {
    const char* kTriggerRange =
        "Number of Search Results to Trigger Action must be a whole number from 0 to 4294967295.";
    struct Case {
        Fields fields;
        std::string message; // empty: added
    };
    const std::vector<Case> table = {
        {{{"action_trigger", "1"}, {"action_type", "7"}}, ""},
        {{{"action_trigger", "0"}, {"action_type", "2"}, {"action_value", OutputFolder("reports")}}, ""},
        // A report folder the server would refuse at run time is refused here, with where they may go.
        {{{"action_trigger", "0"}, {"action_type", "4"}, {"action_value", "/tmp"}}, "/tmp is not below it."},
        {{{"action_trigger", "0"}, {"action_type", "4"}, {"action_value", "reports"}},
         "reports is not an absolute folder."},
        {{{"action_trigger", "0"}, {"action_type", "4"}, {"action_value", OutputFolder("") + "/none/x.csv"}},
         "does not exist."},
        {{{"action_trigger", "2"}, {"action_type", "8"}, {"action_value", "touch /tmp/x"}}, ""},
        {{{"action_trigger", "2"}, {"action_type", "8"}, {"action_value", "touch don't"}},
         "at character 10 has no closing"},
        {{{"action_trigger", "1"}, {"action_type", "2"}, {"action_value", ""}}, "Specify an action value."},
        {{{"action_trigger", "1"}, {"action_type", "2"}}, "cannot access action value post data"},
        {{{"action_type", "2"}, {"action_value", "/r"}}, "cannot access action trigger post data"},
        {{{"action_trigger", "1"}, {"action_value", "/r"}}, "cannot access action type post data"},
        {{{"action_trigger", "1"}, {"action_type", "15"}, {"action_value", "/r"}}, "Invalid action type"},
        // A sign or a number past 32 bits never wraps into a huge trigger.
        {{{"action_trigger", "-1"}, {"action_type", "7"}}, kTriggerRange},
        {{{"action_trigger", "4294967296"}, {"action_type", "7"}}, kTriggerRange},
        {{{"action_trigger", "1e3"}, {"action_type", "7"}}, kTriggerRange},
    };
    uint32_t expected = 0;
    for (const Case& c : table) {
        Answer a = Post("add_command_action?cid=" + m_cid, c.fields);
        if (c.message.empty()) {
            ++expected;
            EXPECT_EQ(a.redirect, "edit_command_actions?sid=" + m_sid + "&cid=" + m_cid);
        } else {
            EXPECT_THAT(a.page, HasSubstr(c.message));
        }
        EXPECT_EQ(ActionCount(), expected) << c.message;
    }
    // The list words the trigger as the description does ("when the result count is greater than 1"):
    // "1 Search Result" without the plural, every other count with it, 0 included.
    Answer list = Get("edit_command_actions?cid=" + m_cid);
    EXPECT_THAT(list.page, HasSubstr("<td>More than 1 Search Result</td>"));
    EXPECT_THAT(list.page, HasSubstr("<td>More than 0 Search Results</td>"));
    EXPECT_THAT(list.page, HasSubstr("<td>More than 2 Search Results</td>"));
    EXPECT_THAT(list.page, HasSubstr("result count is greater than 1"));
    EXPECT_THAT(list.page, HasSubstr("class='fr'"));
    EXPECT_THAT(list.page, HasSubstr("class='lr'"));
}

TEST_F(WebCommandsActionsTest, EditAndDelete) {
    ASSERT_FALSE(Post("add_command_action?cid=" + m_cid,
                      {{"action_trigger", "4"}, {"action_type", "3"}, {"action_value", OutputFolder("one")}})
                     .redirect.empty());
    EXPECT_THAT(Get("edit_command_actions?cid=" + m_cid).page, HasSubstr("class='qvr'"));
    // A refused edit keeps the value; trigger and type set before the refusal stay, as the form reads them.
    EXPECT_THAT(Post("edit_command_action?aid=0&cid=" + m_cid,
                     {{"action_trigger", "9"}, {"action_type", "2"}, {"action_value", ""}})
                    .page,
                HasSubstr("Specify an action value."));
    WithCopy(m_id, [&](ZOT_SearchCommand* c) {
        ZOT_SearchAction* a = nullptr;
        ASSERT_EQ(c->GetActionList()->GetAction(0, &a), 1);
        EXPECT_EQ(std::string(a->GetActionValue()), OutputFolder("one"));
        EXPECT_EQ(a->GetActionTrigger(), 9u);
    });
    EXPECT_THAT(Get("edit_command_action?aid=5&cid=" + m_cid).page, HasSubstr("Invalid action ID - 5"));
    EXPECT_THAT(Get("delete_command_action?aid=0&cid=" + m_cid).page,
                HasSubstr("Are you sure you would like to delete the action?"));
    // An action that is not there is named, not asked about.
    const Answer gone = Get("delete_command_action?aid=5&cid=" + m_cid);
    EXPECT_THAT(gone.page, HasSubstr("Invalid action ID - 5"));
    EXPECT_THAT(gone.page, Not(HasSubstr("Are you sure")));
    EXPECT_EQ(ActionCount(), 1u);
    // A missing id still returns to the list.
    const std::string back = "edit_command_actions?sid=" + m_sid + "&cid=" + m_cid;
    EXPECT_EQ(Post("delete_command_action?aid=5&cid=" + m_cid, {}).redirect, back);
    EXPECT_EQ(ActionCount(), 1u);
    EXPECT_EQ(Post("delete_command_action?aid=0&cid=" + m_cid, {}).redirect, back);
    EXPECT_EQ(ActionCount(), 0u);
    EXPECT_THAT(Get("edit_command_actions?cid=" + m_cid).page,
                HasSubstr("No file search actions configured."));
    EXPECT_EQ(Post("edit_command_actions?cid=" + m_cid, {}).redirect,
              "edit_command?sid=" + m_sid + "&cid=" + m_cid + "&mode=1");
}

// ---- Threads
// ------------------------------------------------------------------------------------------------

class WebCommandsThreads : public WebCommandsTest {};

TEST_F(WebCommandsThreads, TwoThreadsEditOneCopyThroughThePages) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    const std::string token = Token();
    const std::string stamp = Stamp("cid=" + cid);
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    auto worker = [&](int which) {
        for (int i = 0; i < kRounds; ++i) {
            Answer a = WebTestSite::Send(*m_web, Url("add_command_rule?pid=0&cid=" + cid),
                                         WebTestSite::Cookie(m_sid));
            if (a.page.find("rule_form") == std::string::npos) ++failures;
            Fields action = {{"token", token},
                             {"edit", stamp},
                             {"action_trigger", std::to_string(which)},
                             {"action_type", "7"}};
            a = WebTestSite::Send(*m_web, Url("add_command_action?cid=" + cid), WebTestSite::Cookie(m_sid),
                                  &action);
            if (a.redirect.empty()) ++failures;
            Fields options = {
                {"token", token}, {"edit", stamp}, {"report_title", "T" + std::to_string(which)}};
            a = WebTestSite::Send(*m_web, Url("edit_command_options?cid=" + cid), WebTestSite::Cookie(m_sid),
                                  &options);
            if (a.redirect.empty()) ++failures;
        }
    };
    std::thread first(worker, 1), second(worker, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    WithCopy(id, [&](ZOT_SearchCommand* c) {
        EXPECT_EQ(c->GetSearchRules()->GetRuleCount(), 2u * kRounds);
        EXPECT_EQ(c->GetActionList()->Count(), 2u * kRounds);
    });
}

// Ids, modes and page numbers of addresses and forms are whole numbers in range or refused naming the
// field: never "4294967295" for "-1", never command 0 for "abc".
TEST_F(WebCommandsTest, NumbersOfAddressesAndFormsAreCheckedByName) {
    ASSERT_EQ(AddStored("Zero", {"/data"}), 0u);
    struct Case {
        std::string url;
        Fields posted; // a POST when not empty
        const char* field;
    };
    const std::vector<Case> cases = {
        {"command?cid=abc", {}, "address field &quot;cid&quot;"},
        {"command?cid=-1", {}, "address field &quot;cid&quot;"},
        {"command_results?cid=0x1", {}, "address field &quot;cid&quot;"},
        {"edit_command?cid=%2B0&mode=0", {}, "address field &quot;cid&quot;"},
        {"edit_command?cid=0&mode=9", {}, "address field &quot;mode&quot;"},
        {"wtask?wt=-1", {}, "address field &quot;wt&quot;"},
        {"view_report?rid=-1&rm=0", {}, "address field &quot;rid&quot;"},
        {"view_reports?rm=2", {}, "address field &quot;rm&quot;"},
        {"search_result?rid=0&rm=0&result=-5", {}, "address field &quot;result&quot;"},
        {"edit_job?jid=1.5", {}, "address field &quot;jid&quot;"},
        {"command?cid=4294967295", {}, "address field &quot;cid&quot;"},
        {"save_report?rid=0&rm=0",
         {{"report_title", "T"}, {"report_format", "-1"}},
         "form field &quot;report_format&quot;"},
        {"start_all_commands", {{"start_mode", "1"}, {"cid", "abc"}}, "form field &quot;cid&quot;"},
        {"view_reports",
         {{"submit_mode", "3"}, {"reports_mode", "-1"}},
         "form field &quot;reports_mode&quot;"},
    };
    ZOT_CaptureLogSink log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Answer a = c.posted.empty() ? Get(c.url) : Post(c.url, c.posted);
        EXPECT_EQ(a.status, 400u);
        EXPECT_THAT(a.page, HasSubstr(c.field));
        EXPECT_THAT(a.page,
                    AnyOf(HasSubstr("must be a whole number from 0 to"), HasSubstr("must be one of")));
        EXPECT_THAT(a.page, Not(HasSubstr("4294967295 ")));
        EXPECT_THAT(a.page, Not(HasSubstr("Zero")));
    }
    // Dotted rule ids are the rule pages' own, and well-formed numbers pass.
    EXPECT_THAT(Get("edit_command_rules?cid=0&rid=1.2").page, Not(HasSubstr("whole number")));
    EXPECT_THAT(Get("command?cid=0").page, HasSubstr("Zero"));
    // Refused input is the user's to mend: nothing counts as an error of the server in the header.
    EXPECT_FALSE(log.Contains("", 5));
}

// A missing or empty id is refused by the field's name as a bad one is: never read as "no id"
// (4294967295) nor as command 0, which exists here.
TEST_F(WebCommandsTest, MissingOrEmptyIdsAreRefusedByName) {
    ASSERT_EQ(AddStored("Zero", {"/data"}), 0u);
    struct Case {
        std::string url;
        const char* field;
    };
    const std::vector<Case> cases = {
        {"rename_command", "Command ID is missing (address field &quot;cid&quot;)"},
        {"command_results", "Command ID is missing (address field &quot;cid&quot;)"},
        {"edit_command?mode=0", "Command ID is missing (address field &quot;cid&quot;)"},
        {"delete_command?cid=", "Command ID is missing (address field &quot;cid&quot;)"},
        {"edit_command_options?cid=", "Command ID is missing (address field &quot;cid&quot;)"},
        {"command?cid=", "Command ID is missing (address field &quot;cid&quot;)"},
        {"command_errors?cid=", "Command ID is missing (address field &quot;cid&quot;)"},
        {"start_command?cid=", "Command ID is missing (address field &quot;cid&quot;)"},
        {"edit_command_action?cid=0", "Action ID is missing (address field &quot;aid&quot;)"},
        {"edit_job?jid=", "Job ID is missing (address field &quot;jid&quot;)"},
        {"wtask", "Web Task ID is missing (address field &quot;wt&quot;)"},
        {"report_details?rm=0", "Report ID is missing (address field &quot;rid&quot;)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Answer a = Get(c.url);
        EXPECT_EQ(a.status, 400u);
        EXPECT_THAT(a.page, HasSubstr(c.field));
        EXPECT_THAT(a.page, Not(HasSubstr("4294967295")));
        EXPECT_THAT(a.page, Not(HasSubstr(" - 0")));
        EXPECT_THAT(a.page, Not(HasSubstr("Zero")));
        EXPECT_THAT(a.page, Not(HasSubstr("ZOT_")));
    }
    // A range text says the numbers the field takes.
    const Answer format = Post("save_report?rid=0&rm=0", {{"report_title", "T"}, {"report_format", "99"}});
    EXPECT_THAT(format.page, HasSubstr("Report Format must be one of 0, 1, 2, 3, 4, 5, 6, 9 or 14."));
}

// Back from an error of the rule, picker, options and actions pages returns to the page the user was
// editing, never to another error page.
TEST_F(WebCommandsTest, BackFromRuleAndActionErrorsReturnsToThePageUnderEdit) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    // A nested list in the command's list: its page is "edit_command_rules".
    std::string top;
    WithCopy(id, [&](ZOT_SearchCommand* c) {
        char text[260] = "";
        uint32_t error = 0;
        c->GetSearchRules()->BuildFullId(text, sizeof(text), &error);
        top = text;
    });
    const Answer added = Get("add_command_rule?cid=" + cid + "&pid=" + top);
    ASSERT_EQ(added.status, 0u) << added.page;
    // A real nested list (id 7) beside the rule just added.
    WithCopy(id, [&](ZOT_SearchCommand* c) {
        ASSERT_EQ(c->GetSearchRules()->InsertRule(new ZOT_SearchRuleList(), 0xFFFFFFFF, 7), 1);
    });
    const std::string edit = "edit_command?sid=" + m_sid + "&cid=" + cid + "&mode=1";
    const std::string list = "edit_command_rules?sid=" + m_sid + "&cid=" + cid + "&rid=" + top + ".7";
    struct Case {
        std::string url;
        std::string back;
    };
    const std::vector<Case> cases = {
        {"edit_command_rule?cid=" + cid + "&pid=" + top + ".7&rid=" + top + ".7.99", list},
        // A list id made by hand leads to the edit page, not through one more error page.
        {"add_command_rule?cid=" + cid + "&pid=" + top + ".99", edit},
        {"delete_command_rule?cid=" + cid + "&rid=" + top + ".99.3", edit},
        {"add_command_rule?cid=" + cid + "&pid=" + top + "9", edit},
        {"add_command_rule?cid=" + cid, edit},
        {"edit_command_rule?cid=" + cid + "&pid=" + top + "&rid=" + top + ".99", edit},
        {"delete_command_rule?cid=" + cid + "&rid=" + top + ".7.3", list},
        {"edit_command_rules?cid=" + cid + "&rid=" + top + ".99", edit},
        {"edit_command_rules?cid=" + cid, edit},
        {"rule_select_category?cid=" + cid + "&rid=" + top + ".7",
         "edit_command_rule?sid=" + m_sid + "&cid=" + cid + "&pid=" + top + "&rid=" + top + ".7"},
        // A picker of a rule id made by hand leads to the rule's list, not to the form of no rule.
        {"rule_select_category?cid=" + cid + "&rid=" + top + ".99", edit},
        {"rule_select_attributes?cid=" + cid + "&rid=" + top + ".7.5", list},
        {"rule_select_attributes?cid=" + cid, edit},
        {"edit_command_action?cid=" + cid + "&aid=99", "edit_command_actions?sid=" + m_sid + "&cid=" + cid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Answer a = Get(c.url);
        EXPECT_THAT(a.page, HasSubstr("href='" + ZOT_EscapeHtml(c.back) + "'>Back</a>"));
    }
    // The pages Back leads to open without an error of their own.
    for (const std::string& page : {edit, "edit_command_actions?sid=" + m_sid + "&cid=" + cid}) {
        const Answer a = WebTestSite::Send(*m_web, "/" + page, WebTestSite::Cookie(m_sid));
        EXPECT_THAT(a.page, Not(HasSubstr("error_message"))) << page;
    }
    // Without a copy under edit the edit page starts a new one.
    m_web->GetEditCommands()->Remove(m_sid, id);
    EXPECT_THAT(Get("edit_command_rules?cid=" + cid).page,
                HasSubstr("href='" + ZOT_EscapeHtml("edit_command?sid=" + m_sid + "&cid=" + cid + "&mode=0") +
                          "'>Back</a>"));
}

// Two sessions edit one command. Each has a copy of its own, so what A typed before B opened the editor
// stays A's; B saves; A's save is then refused with a message that says so, the stored command keeps B's
// change, and A's editor still shows what A typed.
TEST_F(WebCommandsTest, TwoSessionsEditingOneCommandNeverUndoEachOther) {
    const uint32_t id = AddStored("Shared", {"/data"});
    const std::string cid = std::to_string(id);
    std::string other = WebTestSite::Login(*m_web);
    ASSERT_EQ(other.size(), 32u);
    const auto asOther = [&](const std::function<void()>& steps) {
        std::swap(m_sid, other);
        steps();
        std::swap(m_sid, other);
    };
    Get("edit_command?mode=0&cid=" + cid);
    Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/typed-by-a"}, {"submit_mode", "Options"}});
    asOther([&] {
        EXPECT_THAT(Get("edit_command?mode=0&cid=" + cid).page, HasSubstr("value='/data'"));
        EXPECT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/saved-by-b"}}).redirect, Home());
    });
    WithStored(id,
               [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/saved-by-b"}); });
    WithCopy(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/typed-by-a"}); });

    const Answer refused = Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/typed-by-a"}});
    EXPECT_TRUE(refused.redirect.empty());
    EXPECT_THAT(refused.page,
                HasSubstr(std::string("The command Shared ") + ZOT_EditRevision::CHANGED_MEANWHILE));
    WithStored(id,
               [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/saved-by-b"}); });
    EXPECT_THAT(Get("edit_command?mode=1&cid=" + cid).page, HasSubstr("value='/typed-by-a'"));
    // Opened again, A's editor holds what is stored now and saves; so does B's own copy after its save.
    EXPECT_THAT(Get("edit_command?mode=0&cid=" + cid).page, HasSubstr("value='/saved-by-b'"));
    EXPECT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/typed-by-a"}}).redirect, Home());
    WithStored(id,
               [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/typed-by-a"}); });
}

// Two tabs of one browser share the session and so the edit copy of a command. A page carries the stamp
// of the copy it was shown from; once the other tab opened the command again or saved it, every post of
// the older page is refused by name and changes neither the copy nor what is stored.
TEST_F(WebCommandsTest, TwoTabsOfOneSessionNeverUndoEachOther) {
    const uint32_t id = AddStored("Shared", {"/data"});
    const std::string cid = std::to_string(id);
    // A command with a nested list, a rule of file attributes and an action, built and saved here.
    Get("edit_command?mode=0&cid=" + cid);
    const auto newRule = [&](const std::string& pid) {
        const std::string page = Get("add_command_rule?cid=" + cid + "&pid=" + pid).page;
        const size_t at = page.find("&amp;rid=");
        return at == std::string::npos ? std::string() : page.substr(at + 9, page.find('\'', at) - at - 9);
    };
    const std::string list = newRule("0");
    ASSERT_FALSE(list.empty());
    ASSERT_FALSE(Post("edit_command_rule?cid=" + cid + "&pid=0&rid=" + list,
                      {{"rule_type", "0"}, {"submit_mode", "SELECT-NESTED-RULES"}})
                     .redirect.empty());
    const std::string inner = newRule(list);
    ASSERT_FALSE(Post("edit_command_rule?cid=" + cid + "&pid=" + list + "&rid=" + inner,
                      {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", "*.txt"}})
                     .redirect.empty());
    const std::string attributes = newRule("0");
    ASSERT_FALSE(Post("edit_command_rule?cid=" + cid + "&pid=0&rid=" + attributes,
                      {{"rule_type", "11"}, {"submit_mode", "SELECT-ATTRIBUTES"}})
                     .page.empty());
    ASSERT_FALSE(Post("add_command_action?cid=" + cid, {{"action_trigger", "1"}, {"action_type", "7"}})
                     .redirect.empty());
    const std::string firstWord = "attr_" + std::to_string(QEL_FILE_ATTRIBUTES.words[0].code);
    const std::string secondWord = "attr_" + std::to_string(QEL_FILE_ATTRIBUTES.words[1].code);
    ASSERT_FALSE(Post("rule_select_attributes?cid=" + cid + "&pid=0&rid=" + attributes, {{firstWord, "on"}})
                     .redirect.empty());
    ASSERT_EQ(Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/data"}}).redirect, Home());

    // What a command holds, as text: its folders, title, rules and actions.
    const auto held = [](ZOT_SearchCommand* c) {
        char text[4096] = "";
        c->GetSearchRules()->BuildDescription(text, sizeof(text));
        std::string all = c->GetReportTitle() + std::string("|") + text + "|";
        for (const std::string& input : Inputs(c))
            all += input + ";";
        for (auto* item = c->GetActionList()->GetHead(); item; item = item->GetNext()) {
            item->GetData()->BuildDescription(text, sizeof(text));
            all += std::string("|") + std::to_string(item->GetData()->GetActionTrigger()) + " " + text;
        }
        return all;
    };
    const auto copyHeld = [&] {
        std::string text;
        WithCopy(id, [&](ZOT_SearchCommand* c) { text = held(c); });
        return text;
    };
    const auto storedHeld = [&] {
        std::string text;
        WithStored(id, [&](ZOT_SearchCommand* c) { text = held(c); });
        return text;
    };
    uint32_t action = 0;
    WithStored(id, [&](ZOT_SearchCommand* c) { action = c->GetActionList()->GetHead()->GetId(); });
    const std::string aid = "&aid=" + std::to_string(action);

    struct Case {
        const char* what;
        std::string url;
        Fields fields;
    } cases[] = {
        {"save", "edit_command?mode=1&cid=" + cid, {{"process_dirs", "/typed-in-a"}}},
        {"a step of the edit page",
         "edit_command?mode=1&cid=" + cid,
         {{"process_dirs", "/typed-in-a"}, {"submit_mode", "Options"}}},
        {"options", "edit_command_options?cid=" + cid, {{"report_title", "Title of A"}}},
        {"nested list's logic", "edit_command_rules?cid=" + cid + "&rid=" + list, {{"rules_logic", "1"}}},
        {"rule form",
         "edit_command_rule?cid=" + cid + "&pid=" + list + "&rid=" + inner,
         {{"rule_type", "1"}, {"rule_operator", "20"}, {"rule_value", "*.a"}}},
        {"cancel of an added rule",
         "add_command_rule?cid=" + cid + "&pid=" + list + "&rid=" + inner,
         {{"submit_mode", "CANCEL"}}},
        {"rule deleted", "delete_command_rule?cid=" + cid + "&rid=" + inner, {}},
        {"attributes picked",
         "rule_select_attributes?cid=" + cid + "&pid=0&rid=" + attributes,
         {{secondWord, "on"}}},
        {"action added", "add_command_action?cid=" + cid, {{"action_trigger", "5"}, {"action_type", "7"}}},
        {"action edited",
         "edit_command_action?cid=" + cid + aid,
         {{"action_trigger", "6"}, {"action_type", "7"}}},
        {"action deleted", "delete_command_action?cid=" + cid + aid, {}},
    };
    for (const bool savedByB : {false, true}) {
        // Tab A opens the command, then tab B opens it too (and saves it, in the second round).
        const std::string stampA =
            WebTestSite::ShownValue(Get("edit_command?mode=0&cid=" + cid).page, "edit");
        const std::string pageB = Get("edit_command?mode=0&cid=" + cid).page;
        const std::string stampB = WebTestSite::ShownValue(pageB, "edit");
        ASSERT_NE(stampA, stampB);
        if (savedByB)
            ASSERT_EQ(
                Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/saved-by-b"}, {"edit", stampB}})
                    .redirect,
                Home());
        const std::string copy = copyHeld(), stored = storedHeld();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (savedByB ? " after B's save" : " after B's opening"));
            Fields fields = c.fields;
            fields.emplace_back("edit", stampA);
            const Answer refused = Post(c.url, fields);
            EXPECT_EQ(refused.status, 409u);
            EXPECT_TRUE(refused.redirect.empty()) << refused.redirect;
            EXPECT_THAT(refused.page,
                        HasSubstr("The command Shared was opened again or saved in another tab"));
            EXPECT_EQ(copyHeld(), copy);
            EXPECT_EQ(storedHeld(), stored);
        }
        // The page of the latest opening still saves; after B's own save, its page is one read before
        // that save and is refused as A's.
        const Answer fromB =
            Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/typed-in-b"}, {"edit", stampB}});
        if (savedByB) {
            EXPECT_EQ(fromB.status, 409u);
            EXPECT_EQ(storedHeld(), stored);
        } else {
            EXPECT_EQ(fromB.redirect, Home());
            WithStored(id, [](ZOT_SearchCommand* c) {
                EXPECT_EQ(Inputs(c), std::vector<std::string>{"/typed-in-b"});
            });
        }
    }
}

// A session opens a command; then the server's own backup, taken before, is imported. The copy under edit
// names an id the import never gives to its commands, so its save is refused and the imported command
// keeps what the backup held.
TEST_F(WebCommandsTest, AnEditorOpenedBeforeAnImportNeverSavesOverAnImportedCommand) {
    const uint32_t id = AddStored("Shared", {"/data"});
    const std::string cid = std::to_string(id);
    ZOT_ConfigObj backup("UserConfig");
    ASSERT_EQ(User()->Serialize(&backup, QEL_SECRETS_PLAIN), 1);
    Get("edit_command?mode=0&cid=" + cid);
    {
        ZOT_ConfigImport import(User()->GetProductConfig(), User());
        ASSERT_EQ(import.Read(&backup, QEL_CONFIG_PART_ALL, true), 1);
        ASSERT_EQ(import.Commit(), 1);
    }
    const Answer refused = Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", "/typed-before"}});
    EXPECT_TRUE(refused.redirect.empty()) << refused.redirect;
    ZOT_SearchCommand* imported = nullptr;
    ZOT_MutexLock owner(*User()->GetMutex());
    ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
    ASSERT_EQ(User()->GetCommandList()->GetCommand("Shared", &imported), 1);
    EXPECT_NE(imported->GetId(), id);
    EXPECT_EQ(Inputs(imported), std::vector<std::string>{"/data"});
}

// Add Rule, Options, Actions and Rename keep the directories typed on the edit page.
TEST_F(WebCommandsTest, EditPageButtonsKeepTypedDirectories) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    EXPECT_THAT(Get("edit_command?mode=0&cid=" + cid).page,
                HasSubstr("<input type='button' value='Add Rule' data-submit-mode='Add Rule'>"));
    const std::string sid = "?sid=" + m_sid + "&cid=" + cid;
    const std::vector<std::pair<std::string, std::string>> buttons = {
        {"Options", "edit_command_options" + sid},
        {"Actions", "edit_command_actions" + sid},
        {"Rename", "rename_command" + sid + "&mode=1"},
        {"Add Rule", "add_command_rule" + sid + "&pid="},
    };
    for (const auto& [button, target] : buttons) {
        SCOPED_TRACE(button);
        const std::string typed = "/typed/" + button;
        const Answer a =
            Post("edit_command?mode=1&cid=" + cid, {{"process_dirs", typed}, {"submit_mode", button}});
        EXPECT_EQ(a.redirect.substr(0, target.size()), target);
        WithCopy(id, [&](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{typed}); });
        // Only the copy holds them until Save.
        WithStored(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(Inputs(c), std::vector<std::string>{"/data"}); });
        EXPECT_THAT(Get("edit_command?mode=1&cid=" + cid).page, HasSubstr("value='" + typed + "'"));
    }
    // Rename from the edit page goes back to it, where the typed directories wait.
    const std::string back = "edit_command?sid=" + m_sid + "&cid=" + cid + "&mode=1";
    EXPECT_THAT(Get("rename_command?cid=" + cid + "&mode=1").page,
                HasSubstr("data-href='" + ZOT_EscapeHtml(back) + "'"));
    EXPECT_EQ(Post("rename_command?cid=" + cid + "&mode=1", {{"command_name", "Papers"}}).redirect, back);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Papers"});
    // From the status page it still leads home.
    EXPECT_EQ(Post("rename_command?cid=" + cid, {{"command_name", "Docs"}}).redirect, Home());
}

// An e-mail action needs addresses: any other text is refused at save, naming the field.
TEST_F(WebCommandsTest, EmailActionsNeedAddresses) {
    const uint32_t id = AddStored("Docs", {"/data"});
    const std::string cid = std::to_string(id);
    Get("edit_command?mode=0&cid=" + cid);
    struct Case {
        const char* value;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"anything at all", false},
        {"bob@", false},
        {"@example.com", false},
        {"a@b.c, d e@f.g", false},
        {"bob@example.com", true},
        {"bob@example.com; ann@example.org", true},
        // Commas and semicolons both separate (the sender splits at both); an empty place or a second
        // "@" is no address.
        {"a@@b.com", false},
        {"a@b.com,", false},
        {"a@b.com;;c@d.org", false},
        {" , ", false},
        {"x@a.com; y@b.org", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Answer a = Post("add_command_action?cid=" + cid,
                              {{"action_trigger", "1"}, {"action_type", "0"}, {"action_value", c.value}});
        EXPECT_EQ(a.redirect.empty(), !c.kept) << a.page;
        if (!c.kept) EXPECT_THAT(a.page, HasSubstr("E-mail Address is not a list of addresses"));
    }
    WithCopy(id, [](ZOT_SearchCommand* c) { EXPECT_EQ(c->GetActionList()->Count(), 3u); });
}

} // namespace

namespace {

// Edit copies and quick-search commands share the list but never a key; each session has copies of its
// own, and the copies of a session that ended go when another session makes one.
TEST(WebCommandsEditList, QuickSearchKeysHaveARangeOfTheirOwnAndCopiesASession) {
    ZOT_WebEditCommands list;
    auto named = [](const char* name) {
        auto command = std::make_unique<ZOT_SearchCommand>(nullptr);
        command->SetName(name);
        return command;
    };
    uint32_t first = 0, second = 0;
    ASSERT_EQ(list.AddQuickCommand(named("quick 1"), &first), 1);
    ASSERT_EQ(list.AddQuickCommand(named("quick 2"), &second), 1);
    EXPECT_EQ(first, ZOT_WebEditCommands::QUICK_KEY_FIRST);
    EXPECT_EQ(second, ZOT_WebEditCommands::QUICK_KEY_FIRST + 1);
    // Stored command ids 0 and 1: their copies leave the quick searches alone, and a copy can never take
    // a key of the quick range.
    ASSERT_EQ(list.Replace("A", 0, named("copy 0")), 1);
    ASSERT_EQ(list.Replace("A", 1, named("copy 1")), 1);
    ASSERT_EQ(list.Replace("A", 0, named("copy 0 again")), 1);
    EXPECT_EQ(list.Replace("A", first, named("intruder")), 0);
    EXPECT_EQ(list.Replace("", 0, named("nobody's")), 0);
    // Another session's copy of command 0 is its own.
    ASSERT_EQ(list.Replace("B", 0, named("B's copy 0")), 1);
    EXPECT_EQ(list.Count(), 5u);
    std::string name;
    auto nameOf = [&](const std::string& session, uint32_t key) {
        name.clear();
        list.With(session, key, [&](ZOT_SearchCommand* c) {
            name = c->GetName();
            return 1;
        });
        return name;
    };
    EXPECT_EQ(nameOf("", first), "quick 1");
    EXPECT_EQ(nameOf("A", first), "");
    EXPECT_EQ(nameOf("A", 0), "copy 0 again");
    EXPECT_EQ(nameOf("B", 0), "B's copy 0");
    EXPECT_EQ(nameOf("B", 1), "");
    EXPECT_EQ(list.Remove(first), 1);
    EXPECT_EQ(list.Remove(first), 0);
    EXPECT_EQ(nameOf("", first), "");
    EXPECT_EQ(nameOf("A", 1), "copy 1");
    // Session A ended: B's next copy drops A's, and leaves the quick search.
    ASSERT_EQ(list.Replace("B", 1, named("B's copy 1"), [](const std::string& s) { return s != "A"; }), 1);
    EXPECT_EQ(nameOf("A", 0), "");
    EXPECT_EQ(nameOf("A", 1), "");
    EXPECT_EQ(nameOf("", second), "quick 2");
    EXPECT_EQ(list.Count(), 3u);
}

} // namespace
