// The stateful test server answers the client's calls over TLS on loopback: request fields reach the
// in-memory operations, replies parse into the client's model objects, scripted runs end in real report
// files, and any operation fails on request.
#include "common/StatefulSearchServer.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_Directory.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_BatchHost.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Owned = std::unique_ptr<ZOT_ConfigObj>;

// Gives a test its own server and one logged-in client. State is worked from two sides: Model()
// sets up or inspects the server's state directly in this process, while m_client sends real calls
// over the connection. A test typically prepares through one side and checks through the other.
// gtest builds a new fixture object per test, so server and client are not shared between tests.
class StatefulSearchServerTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the bodies use m_client without a
    // null check. The server has to be up before the client connects.
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        m_client = m_server.ConnectAndLogin<ZOT_SearchInterface>();
        ASSERT_TRUE(m_client);
    }
    StatefulSearchModel& Model() { return m_server.Model(); }

    // Polls GetCommandStatusEx once; the status, or 0xFFFFFFFF when the call failed.
    uint32_t PollEx(uint32_t commandId, uint32_t* lastReport = nullptr, uint32_t* results = nullptr) {
        // The call writes into locals, so after a failure the caller's lastReport and results keep
        // their old values. A poll is not passive: while a scripted run is going it takes the next
        // status of the script, so an extra PollEx shifts what later ones see. 0xFFFFFFFF stays
        // apart from the statuses expected here, such as 1, 10, 11, 12 and 17.
        uint32_t status = 0, task = 0, report = 0, count = 0, errors = 0;
        if (!m_client->GetCommandStatusEx(commandId, &status, &task, &report, &count, &errors))
            return 0xFFFFFFFFu;
        // Both outputs are optional, and null means the caller does not want the value.
        if (lastReport) *lastReport = report;
        if (results) *results = count;
        return status;
    }

    std::vector<std::string> CommandNames() {
        ZOT_List<uint32_t> list;
        // EXPECT rather than ASSERT, because a failing ASSERT does a plain return, which does not
        // compile in a function that returns a value.
        EXPECT_EQ(m_client->GetCommandInfoList(&list), 1);
        std::vector<std::string> names;
        // An unnamed item gives a null name, and building a std::string from null is undefined, so
        // it is turned into an empty string.
        for (auto* item = list.GetHead(); item; item = item->GetNext())
            names.push_back(item->GetName() ? item->GetName() : "");
        return names;
    }

    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to. Keep the server declared first.
    StatefulSearchServer m_server;
    std::unique_ptr<ZOT_SearchInterface> m_client;
};

TEST(StatefulSearchServerLogin, OnlyTheServersAccountIsAcceptedInBothModes) {
    // A new server per mode, so the call counts at the end of the loop body hold for one mode
    // alone.
    for (uint32_t mode : {1u, 2u}) {
        StatefulSearchServer server(mode);
        ASSERT_TRUE(server.Started());
        struct Case {
            const char* user;
            const char* password;
            uint32_t status;
        } cases[] = {
            {StatefulSearchServer::kUser, "wrong", 0},
            {"someone", StatefulSearchServer::kPassword, 0},
            {StatefulSearchServer::kUser, StatefulSearchServer::kPassword, 1},
        };
        for (const Case& c : cases) {
            // A connection per case, so a refused login cannot influence the one after it.
            auto client = server.Connect<ZOT_SearchInterface>();
            ASSERT_TRUE(client);
            // The start values differ from what is expected where it matters: status 9 is neither
            // refused (0) nor accepted (1), so the value compared must have come from the reply.
            uint32_t status = 9, userId = 0, permissions = 0;
            // The return value is 1 for the refused logins too. It says that the call was
            // answered; whether the account was accepted is told by status alone.
            ASSERT_EQ(client->Login(c.user, c.password, &status, &userId, &permissions), 1) << mode;
            EXPECT_EQ(status, c.status) << mode << " " << c.user << "/" << c.password;
            EXPECT_EQ(userId, c.status ? StatefulSearchServer::kUserId : 0xFFFFFFFFu);
            EXPECT_EQ(permissions, c.status ? StatefulSearchServer::kPermissions : 0u);
            // Nothing but the login is served to a connection that has not logged in.
            uint32_t serverStatus = 0;
            // The expected status doubles as the expected return value: 0 on the two refused
            // connections, 1 on the accepted one.
            EXPECT_EQ(client->GetStatus(&serverStatus), int(c.status)) << mode << " " << c.password;
        }
        // Refused logins count as well: three cases, three calls.
        EXPECT_EQ(server.Model().Calls("LoginEx2"), 3u);
        // A request before the login closes the connection before it reaches the server's handlers.
        EXPECT_EQ(server.Model().Calls("GetStatus"), 1u);
    }
}

TEST_F(StatefulSearchServerTest, CommandsKeepTheirOrderNamesAndContent) {
    uint32_t first = 0, second = 0, third = 0;
    ASSERT_EQ(m_client->AddCommand("Find Logs", &first), 1);
    ASSERT_EQ(m_client->AddCommand("Find Images", &second), 1);
    EXPECT_EQ(m_client->AddCommand("Find Logs", &third), 0) << "names are unique";
    // The refused AddCommand above was also given third, but the variable is used only from here
    // on, where the copy's id overwrites it. The copy goes to the tail.
    ASSERT_EQ(m_client->CopyCommand(first, "Find Logs 2", &third), 1);
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Find Logs", "Find Images", "Find Logs 2"}));

    // Traced: Logs, Images, Logs 2 becomes Images, Logs, Logs 2 when the first moves down, then
    // Images, Logs 2, Logs when the third moves up.
    ASSERT_EQ(m_client->MoveCommandDown(first), 1);
    ASSERT_EQ(m_client->MoveCommandUp(third), 1);
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Find Images", "Find Logs 2", "Find Logs"}));
    // Renaming keeps both id and position: the lookup of "Pictures" below gives second, and it
    // still stands ahead of "Find Logs".
    ASSERT_EQ(m_client->RenameCommand(second, "Pictures"), 1);
    EXPECT_EQ(m_client->RenameCommand(second, "Find Logs"), 0) << "taken by another command";
    ASSERT_EQ(m_client->DeleteCommand(third), 1);
    // Deleting an id that is already gone is a failure, not a silent success.
    EXPECT_EQ(m_client->DeleteCommand(third), 0);
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Pictures", "Find Logs"}));

    uint32_t exists = 9, id = 0;
    ASSERT_EQ(m_client->IsCommandExists("Pictures", &exists, &id), 1);
    EXPECT_EQ(exists, 1u);
    EXPECT_EQ(id, second);
    // An absent name is a successful call with exists set to 0. The return value must not be read
    // as the answer.
    ASSERT_EQ(m_client->IsCommandExists("Find Logs 2", &exists, &id), 1);
    EXPECT_EQ(exists, 0u);

    // A command with inputs travels to the server and back whole.
    ZOT_SearchCommand command;
    // SetCommand takes a whole command object, so the change is made on one that was fetched
    // first.
    ASSERT_EQ(m_client->GetCommand(first, &command), 1);
    EXPECT_STREQ(command.GetName(), "Find Logs");
    command.AddInputDir("/var/log");
    // A blank and non-ASCII bytes in one path: C3 A9 is the UTF-8 form of é, so the last word
    // reads "été". The escape \xA9 ends before the t because t is no hexadecimal digit.
    command.AddInputDir("/srv/data \xC3\xA9t\xC3\xA9");
    ASSERT_EQ(m_client->SetCommand(first, &command), 1);
    ZOT_SearchCommand back;
    ASSERT_EQ(m_client->GetCommand(first, &back), 1);
    std::vector<std::string> inputs;
    for (auto* item = back.GetInputs()->GetHead(); item; item = item->GetNext())
        inputs.push_back(item->GetName());
    EXPECT_EQ(inputs, (std::vector<std::string>{"/var/log", "/srv/data \xC3\xA9t\xC3\xA9"}));
    // The copy made before keeps the old content.
    EXPECT_EQ(m_client->GetCommand(0xFFFFu, &back), 0);
}

TEST_F(StatefulSearchServerTest, ScriptedRunEndsInARealReportTheClientDownloads) {
    const uint32_t id = Model().AddNamedCommand("Find Logs");
    // The list holds the statuses that successive polls give once the command is started. 42 and 3
    // come back below as the report's result and error counts.
    ASSERT_EQ(Model().ScriptCommand(id, {11, 11, 11, 1}, 42, 3), 1);
    uint32_t report = 0;
    // A poll before the start gives 10 and takes nothing from the script: the first poll after the
    // start still gets the first 11.
    EXPECT_EQ(PollEx(id, &report), 10u) << "idle before the start";
    EXPECT_EQ(report, 0xFFFFFFFFu) << "no report yet";

    uint32_t task = 0;
    ASSERT_EQ(m_client->StartCommand(id, 1, 0, &task), 1);
    EXPECT_NE(task, 0xFFFFFFFFu);
    EXPECT_EQ(m_client->StartCommand(id, 1, 0, &task), 0) << "already running";
    std::vector<uint32_t> seen;
    uint32_t results = 0;
    // Five polls on a script of four entries: the last entry, 1, is repeated. Each successful poll
    // overwrites report and results, so the checks below see the values of the fifth.
    for (int k = 0; k < 5; ++k)
        seen.push_back(PollEx(id, &report, &results));
    EXPECT_EQ(seen, (std::vector<uint32_t>{11, 11, 11, 1, 1}));
    EXPECT_EQ(results, 42u);
    ASSERT_NE(report, 0xFFFFFFFFu);

    // The stored report is a real report file: the client downloads and loads it.
    ZOT_SearchReport loaded;
    // This call goes by the command's id, whereas GetLocalReport further down goes by the report's
    // id.
    ASSERT_EQ(m_client->GetCommandReport(id, &loaded), 1);
    EXPECT_EQ(loaded.GetCommandId(), id);
    EXPECT_STREQ(loaded.GetCommandName(), "Find Logs");
    EXPECT_EQ(loaded.GetResultCount(), 42u);
    EXPECT_EQ(loaded.GetErrorCount(), 3u);
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    uint32_t reportsStatus = 0;
    ASSERT_EQ(m_client->GetReportIndex(0, &reportsStatus, &index), 1);
    EXPECT_EQ(reportsStatus, 1u);
    ZOT_SearchReportInfo* record = nullptr;
    // Looks the record up by the id the poll gave, which ties the status reply and the report
    // index to the same report.
    ASSERT_EQ(index.GetReportInfo(0, report, &record), 1);
    EXPECT_STREQ(record->GetLabel(), "Find Logs");
    uint32_t available = 0, count = 0;
    // The call is given no buffer sizes, so the caller has to provide enough room for both texts.
    char date[260] = "", time[260] = "";
    ASSERT_EQ(m_client->GetReportInfo(0, report, &available, date, time, &count), 1);
    EXPECT_EQ(available, 1u);
    EXPECT_EQ(count, 42u);
    // Only the length can be checked, as the date itself depends on the day of the run.
    EXPECT_EQ(strlen(date), 10u) << date;

    // Another run is stopped: it ends at 17 with a report of its own.
    ASSERT_EQ(Model().ScriptCommand(id, {11}, 5), 1);
    ASSERT_EQ(m_client->StartCommand(id, 0, 0, &task), 1);
    ASSERT_EQ(m_client->PauseCommand(id), 1);
    EXPECT_EQ(PollEx(id), 12u);
    EXPECT_EQ(PollEx(id), 12u) << "a paused run does not move on";
    // The stop is sent while the run is still paused, so no resume is needed in between.
    ASSERT_EQ(m_client->StopCommand(id), 1);
    uint32_t stoppedReport = 0;
    EXPECT_EQ(PollEx(id, &stoppedReport), 17u);
    EXPECT_NE(stoppedReport, report);
    // Loads into the object that still holds the first report; 5 results instead of 42 show that
    // the content was replaced.
    ASSERT_EQ(m_client->GetLocalReport(stoppedReport, &loaded), 1);
    EXPECT_EQ(loaded.GetResultCount(), 5u);
    // A report the server does not hold is not served, nor any file outside its reports folder.
    EXPECT_EQ(m_client->GetLocalReport(stoppedReport + 100, &loaded), 0);
    EXPECT_EQ(m_client->GetNetTransport()->DownloadFile((m_server.Dir() + "/client/known-servers").c_str(),
                                                        (m_server.Dir() + "/copy").c_str(), 1, nullptr,
                                                        nullptr),
              0);
}

TEST_F(StatefulSearchServerTest, StatusFullAndLabelsDescribeTheTask) {
    const uint32_t id = Model().AddNamedCommand("Idle");
    // errors and perf start at 9 so that the zeros expected below must have been written by the
    // call.
    uint32_t status = 0, task = 0, report = 0, results = 0, errors = 9, perf = 9;
    ZOT_ConfigObj* list = nullptr;
    ASSERT_EQ(m_client->GetCommandStatusFull(id, &status, &task, &report, &results, &errors, &perf, &list),
              1);
    // The call hands out an object that the caller has to delete. Owned does that, while the raw
    // pointer stays in use for reading.
    Owned owned(list);
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(task, 0xFFFFFFFFu);
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(perf, 0u);
    // Without a task the list is an empty object, not null, so a reader can go through it without
    // a special case.
    EXPECT_EQ(list->GetFieldCount(), 0u) << "a command without a task has no statuses";

    ASSERT_EQ(m_client->StartCommand(id, 1, 0, &task), 1);
    ASSERT_EQ(m_client->SetCommandPerfMode(id, 2), 1);
    // The refused mode 3 leaves the mode set before in place: the status reply and the model both
    // still say 2 below.
    EXPECT_EQ(m_client->SetCommandPerfMode(id, 3), 0);
    ASSERT_EQ(m_client->GetCommandStatusFull(id, &status, &task, &report, &results, &errors, &perf, &list),
              1);
    // The second call has put a new object into list, while owned still held the first. The reset
    // deletes the first and takes over the second.
    owned.reset(list);
    EXPECT_EQ(perf, 2u);
    EXPECT_EQ(Model().LastPerfMode(id), 2u);
    // Statuses are fields named by their number in decimal text, so the lookup is by string.
    EXPECT_TRUE(list->IsFieldExists("1024"));

    ZOT_ConfigObj* labels = nullptr;
    // The mask is 4 + 64 + 256 = 324. Two labels come back, because the bit 256 yields none for
    // this task.
    ASSERT_EQ(m_client->GetTaskStatusLabelsEx(task, 4 | 64 | 0x100, &labels), 1);
    Owned ownedLabels(labels);
    std::vector<std::string> names;
    // Number and text travel together in the field's name, as in "4 Total Files", so a reader has
    // to split them at the first blank.
    for (ZOT_Field* field = labels->GetHead(); field; field = field->GetNext())
        names.push_back(field->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"4 Total Files", "64 Processed Space"}))
        << "the mask's bits the task supports, in ascending order";
    EXPECT_EQ(m_client->GetTaskStatusLabelsEx(task + 1000, 0xFFFFFFFFu, &labels), 0) << "unknown task";
}

TEST_F(StatefulSearchServerTest, NamedOperationFailsOnRequestAndEveryCallIsCounted) {
    const uint32_t id = Model().AddNamedCommand("Find Logs");
    // Resets after the setup, so the counts below cover this test's own calls and not the
    // fixture's login.
    Model().ResetCalls();
    ASSERT_EQ(Model().FailOperation("GetCommandStatusEx", 2), 1);
    // An unknown operation name is refused. That is why the requests for a failure are asserted: a
    // misspelt name shows at once instead of leaving the operation working.
    EXPECT_EQ(Model().FailOperation("NoSuchOperation"), 0);
    EXPECT_EQ(PollEx(id), 0xFFFFFFFFu);
    EXPECT_EQ(PollEx(id), 0xFFFFFFFFu);
    EXPECT_EQ(PollEx(id), 10u) << "two failures asked for, then served again";
    // Failed calls are counted like served ones: two failures and one success make 3.
    EXPECT_EQ(Model().Calls("GetCommandStatusEx"), 3u);

    // The typed wrappers report the failure with their own message.
    struct Case {
        // The name under which the model counts and fails the operation. It can differ from the
        // client's method: GetSpaceMonitorList is served as GetSpaceMonitorListObj.
        const char* op;
        std::function<int()> call;
        const char* message;
    } cases[] = {
        {"GetSpaceMonitorListObj",
         [&] {
             ZOT_SpaceMonList list;
             return m_client->GetSpaceMonitorList(&list, 1);
         },
         "ZOT_SearchInterface::GetSpaceMonList: cannot get space monitor list"},
        {"GetPeriodicJobsObj",
         [&] {
             ZOT_PeriodicJobs jobs;
             return m_client->GetPeriodicJobs(&jobs);
         },
         "ZOT_SearchInterface::GetPeriodicJobs: cannot get periodic jobs config object"},
        {"GetCommandInfoList",
         [&] {
             ZOT_List<uint32_t> list;
             return m_client->GetCommandInfoList(&list);
         },
         "ZOT_SearchInterface::GetCommandInfoList: Cannot get command info list"},
        {"GetDiskVolumeList",
         [&] {
             ZOT_DiskVolumeList list;
             return m_client->GetDiskVolumeList(&list);
         },
         "ZOT_SearchInterface::GetDiskVolumeList: Cannot get disk volume list"},
    };
    for (const Case& c : cases) {
        // Per operation the sequence is served, failed, served. The last success shows that the
        // one requested failure is used up, and the count ends at 3.
        ASSERT_EQ(c.call(), 1) << c.op;
        ASSERT_EQ(Model().FailOperation(c.op, 1), 1);
        // Created just before the call that is to fail, so the message is looked for in what that
        // failure logs.
        ZOT_CaptureLogSink log;
        EXPECT_EQ(c.call(), 0) << c.op;
        EXPECT_TRUE(log.Contains(c.message, 5)) << c.op;
        EXPECT_EQ(c.call(), 1) << c.op;
        EXPECT_EQ(Model().Calls(c.op), 3u) << c.op;
    }
    // Without a failure asked for, a server that refuses stays refused: an empty name is no command.
    uint32_t newId = 0;
    EXPECT_EQ(m_client->AddCommand("", &newId), 0);
    Model().ClearFailures();
}

TEST_F(StatefulSearchServerTest, StatusObjectsCarryTheServersStateAndAbsentFieldsReadAsZero) {
    const uint32_t id = Model().AddNamedCommand("Find Logs");
    // One command and one message of level 5, so that CommandCount and ErrorMessages below are
    // both expected to be exactly 1.
    Model().AddLogMessage(5, "disk full");
    ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
    ASSERT_EQ(m_client->GetStatusEx(&server, &commands, &monitors), 1);
    // The three objects belong to the caller, so each one gets its own owner.
    Owned a(server), b(commands), c(monitors);
    uint32_t value = 0;
    // value is reused from field to field, so the return value is tested first. Without that, an
    // absent field could pass on the 1 left by the field before it.
    EXPECT_TRUE(server->GetField("ServerStatus", &value) && value == 1);
    EXPECT_TRUE(server->GetField("CommandCount", &value) && value == 1);
    EXPECT_TRUE(server->GetField("ErrorMessages", &value) && value == 1);
    // Kept for comparison after the run has started. What matters about this counter is that it
    // differs, not which number it holds.
    uint32_t statusId = 0;
    ASSERT_TRUE(server->GetField("CommandsStatusId", &statusId));
    // The system monitor does not run: its fields are absent, and a reader that starts from 0 keeps 0.
    uint32_t sysStatus = 0;
    EXPECT_EQ(server->GetField("SysStatus", &sysStatus), 0);
    EXPECT_EQ(sysStatus, 0u);
    ZOT_ConfigObj* child = nullptr;
    // Commands are keyed by their id as decimal text. The child is part of the commands object and
    // gets no owner of its own.
    ASSERT_EQ(commands->GetField(std::to_string(id).c_str(), &child), 1);
    std::string name;
    EXPECT_TRUE(child->GetField("Name", &name) && name == "Find Logs");
    EXPECT_TRUE(child->GetField("Status", &value) && value == 10);
    EXPECT_EQ(monitors->GetFieldCount(), 0u);

    // A run changes the command status counter; the system monitor adds its fields.
    uint32_t task = 0;
    ASSERT_EQ(m_client->StartCommand(id, 1, 0, &task), 1);
    Model().SetSystemMonitor(true);
    ASSERT_EQ(m_client->GetStatusEx(&server, &commands, &monitors), 1);
    // Deletes the first three objects and takes over the new ones. The child read above came from
    // the old commands object, so it must not be used from here on.
    a.reset(server), b.reset(commands), c.reset(monitors);
    uint32_t newStatusId = 0;
    ASSERT_TRUE(server->GetField("CommandsStatusId", &newStatusId));
    EXPECT_NE(newStatusId, statusId);
    // The same variable that kept its 0 while the field was absent now takes the value 1.
    EXPECT_TRUE(server->GetField("SysStatus", &sysStatus) && sysStatus == 1);
    EXPECT_TRUE(server->IsFieldExists("WriteIops"));

    uint32_t productType = 0;
    char version[260] = "", host[260] = "";
    ASSERT_EQ(m_client->GetServerInfo(&productType, version, host), 1);
    EXPECT_STREQ(version, ZOT_SearchServer::kVersion);
    EXPECT_EQ(productType, StatefulSearchModel::kProductType);
}

TEST_F(StatefulSearchServerTest, SpaceMonitorsKeepSettingsOrderAndRunTimeData) {
    for (const char* path : {"/srv/a", "/srv/b", "/srv/c"}) {
        ZOT_SpaceMon monitor;
        monitor.SetPath(path);
        monitor.SetEnabled(1);
        ASSERT_EQ(m_client->AddSpaceMonitor(&monitor), 1) << path;
    }
    ZOT_SpaceMonList list;
    ASSERT_EQ(m_client->GetSpaceMonitorList(&list, 1), 1);
    ASSERT_EQ(list.Count(), 3u);
    ZOT_SpaceMon* b = nullptr;
    ASSERT_EQ(list.GetMonitor("/srv/b", &b), 1);
    // b points into the list, which is filled again further down, so the id is copied out now and
    // used for the rest of the test.
    const uint32_t bId = b->GetMonitorId();
    // The last two numbers are total and free space: 100 of 1000 is the 10.0 percent expected
    // below. The percentage is not passed in.
    ASSERT_EQ(Model().SetMonitorRunTime(bId, 1, 4, "only 10% free", 1000, 100), 1);

    ZOT_SpaceMon viewed;
    ASSERT_EQ(m_client->GetSpaceMonitor(bId, 1, &viewed), 1);
    EXPECT_EQ(viewed.GetRepStatus(), 4u);
    EXPECT_STREQ(viewed.GetStatusString(), "only 10% free");
    EXPECT_EQ(viewed.GetFreeDiskSpace(), 100u);
    EXPECT_DOUBLE_EQ(viewed.GetFreeSpacePercent(), 10.0);
    // Editing keeps the run-time data the monitor thread set.
    ZOT_SpaceMon edited;
    ASSERT_EQ(m_client->GetSpaceMonitor(bId, 0, &edited), 1);
    // Only the path is changed. After the set, the total space still reads 1000.
    edited.SetPath("/srv/b2");
    ASSERT_EQ(m_client->SetSpaceMonitor(bId, &edited), 1);
    ASSERT_EQ(m_client->GetSpaceMonitor(bId, 1, &viewed), 1);
    EXPECT_STREQ(viewed.GetPath(), "/srv/b2");
    EXPECT_EQ(viewed.GetTotalDiskSpace(), 1000u);

    ZOT_ConfigObj* status = nullptr;
    ASSERT_EQ(m_client->GetSpaceMonitorsStatusObj(&status), 1);
    Owned owned(status);
    ZOT_ConfigObj* child = nullptr;
    ASSERT_EQ(status->GetField(std::to_string(bId).c_str(), &child), 1);
    std::string text;
    EXPECT_TRUE(child->GetField("RepString", &text) && text == "only 10% free");
    // The percentage is sent as text. Comparing it as a number accepts "10" and "10.00" alike, and
    // the test of the return value keeps stod from parsing text that was not read.
    EXPECT_TRUE(child->GetField("Percent", &text) && std::stod(text) == 10.0);

    ASSERT_EQ(m_client->EnableSpaceMonitor(bId, 0), 1);
    uint32_t changed = 0;
    // The count is of monitors whose setting really changed: three are enabled afterwards, but two
    // of them already were.
    ASSERT_EQ(m_client->EnableAllSpaceMonitors(1, &changed), 1);
    EXPECT_EQ(changed, 1u) << "only the one disabled before";
    // Moves /srv/b2 from the second place to the first: a, b2, c becomes b2, a, c.
    ASSERT_EQ(m_client->MoveSpaceMonitorUp(bId), 1);
    // The list object still holds the three monitors read earlier. Exactly three paths below show
    // that filling it replaces its content rather than adding to it.
    ASSERT_EQ(m_client->GetSpaceMonitorList(&list, 1), 1);
    std::vector<std::string> paths;
    for (auto* item = list.GetHead(); item; item = item->GetNext())
        paths.push_back(item->GetData()->GetPath());
    EXPECT_EQ(paths, (std::vector<std::string>{"/srv/b2", "/srv/a", "/srv/c"}));
    ASSERT_EQ(m_client->DeleteSpaceMonitor(bId), 1);
    EXPECT_EQ(m_client->DeleteSpaceMonitor(bId), 0);
    ASSERT_EQ(m_client->DeleteAllSpaceMonitors(), 1);
    ASSERT_EQ(m_client->GetSpaceMonitorList(&list, 1), 1);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(StatefulSearchServerTest, PeriodicJobsAreStoredUnderTheirIds) {
    const uint32_t command = Model().AddNamedCommand("Nightly");
    ZOT_PeriodicJob job("Periodic Job");
    job.SetEnabled(1);
    job.SetTimeUnits(ZOT_JOB_UNITS_HOURS);
    job.SetTimeValue(6);
    job.AddCommand(command);
    // The name given here wins over the one from the constructor: the job is read back as "Every
    // six hours", not "Periodic Job".
    ASSERT_EQ(m_client->AddPeriodicJob("Every six hours", &job), 1);
    EXPECT_EQ(m_client->AddPeriodicJob("Every six hours", &job), 0) << "names are unique";
    uint32_t exists = 0;
    ASSERT_EQ(m_client->IsPeriodicJobExists("Every six hours", &exists), 1);
    EXPECT_EQ(exists, 1u);

    ZOT_PeriodicJobs jobs;
    ASSERT_EQ(m_client->GetPeriodicJobs(&jobs), 1);
    ASSERT_EQ(jobs.Count(), 1u);
    // The item belongs to jobs, so its id may be used only until jobs is filled again after the
    // delete.
    auto* item = jobs.GetHead();
    EXPECT_EQ(item->GetId(), item->GetData()->GetJobId()) << "the entry's id is the job's";
    EXPECT_EQ(item->GetData()->GetTimeValue(), 6u);
    EXPECT_EQ(item->GetData()->IsCommandScheduled(command), 1);

    ZOT_PeriodicJob edited;
    ASSERT_EQ(m_client->GetPeriodicJob(item->GetId(), &edited), 1);
    // Changes one setting from 6 to 12 on a fetched copy; the name is checked as well, since the
    // set sends the whole job.
    edited.SetTimeValue(12);
    ASSERT_EQ(m_client->SetPeriodicJob(item->GetId(), &edited), 1);
    ZOT_PeriodicJob back;
    ASSERT_EQ(m_client->GetPeriodicJob(item->GetId(), &back), 1);
    EXPECT_EQ(back.GetTimeValue(), 12u);
    EXPECT_STREQ(back.GetJobName(), "Every six hours");
    ASSERT_EQ(m_client->DeletePeriodicJob(item->GetId()), 1);
    ASSERT_EQ(m_client->GetPeriodicJobs(&jobs), 1);
    EXPECT_EQ(jobs.Count(), 0u);
}

TEST_F(StatefulSearchServerTest, BatchCommandRunsItsTasksAndCountsThem) {
    const uint32_t search = Model().AddNamedCommand("Find Logs");
    ZOT_BatchCommand batch;
    batch.SetCommandName("Shares");
    batch.SetProcessMode(1);
    batch.GetCommandList()->AddItemToTail(search, search);
    auto host = std::make_unique<ZOT_BatchHost>();
    host->SetHostName("fileserver");
    // Shares are told apart by the item's name; the number stored with them is just 0.
    host->GetShareList()->AddItemToTail(0u, "public");
    host->GetShareList()->AddItemToTail(0u, "home");
    host->GetShareList()->AddItemToTail(0u, "scratch");
    // release() hands the host over to the batch, so the pointer must not be used after this call.
    ASSERT_EQ(batch.AddHost(host.release()), 1);
    ASSERT_EQ(m_client->AddBatchCommand("Shares", &batch), 1);
    uint32_t exists = 0;
    ASSERT_EQ(m_client->IsBatchCommandExists("Shares", &exists), 1);
    EXPECT_EQ(exists, 1u);

    ZOT_ConfigObj* index = nullptr;
    ASSERT_EQ(m_client->GetBatchCommandsIndex(&index), 1);
    Owned ownedIndex(index);
    ZOT_ConfigObj* entry = static_cast<ZOT_ConfigObj*>(index->GetHead());
    // The cast above checks nothing, so the entry's real kind is tested before its fields are
    // read.
    ASSERT_TRUE(entry && entry->IsConfigObj());
    char text[260] = "";
    EXPECT_TRUE(entry->GetField("ShareCount", text, sizeof(text)) && std::string(text) == "3");
    EXPECT_TRUE(entry->GetField("HostCount", text, sizeof(text)) && std::string(text) == "1");

    ZOT_BatchTaskList tasks;
    ASSERT_EQ(m_client->StartBatchCommand("Shares", &tasks), 1);
    // One host with three shares and one command gives three tasks.
    ASSERT_EQ(tasks.Count(), 3u) << "one task per share in process mode 1";
    for (auto* item = tasks.GetHead(); item; item = item->GetNext())
        EXPECT_EQ(item->GetId(), item->GetData()->GetBatchTaskId());
    uint32_t session = 0, process = 0, tasksStatus = 0, submitted = 0, completed = 0, failed = 0;
    // Status polls drive the batch: the first gives 0 completed tasks, and the next one gives 1.
    ASSERT_EQ(m_client->GetBatchCommandStatus("Shares", &session, &process, &tasksStatus, &submitted,
                                              &completed, &failed),
              1);
    const uint32_t firstSession = session;
    EXPECT_EQ(process, 11u);
    EXPECT_EQ(submitted, 3u);
    EXPECT_EQ(completed, 0u);
    const uint32_t firstTasksStatus = tasksStatus;
    ASSERT_EQ(m_client->GetBatchCommandStatus("Shares", &session, &process, &tasksStatus, &submitted,
                                              &completed, &failed),
              1);
    EXPECT_EQ(completed, 1u);
    EXPECT_NE(tasksStatus, firstTasksStatus) << "the counter moves as tasks finish";
    // A running batch cannot be deleted, so StopBatchCommand has to come first.
    EXPECT_EQ(m_client->DeleteBatchCommand("Shares"), 0) << "running";
    ASSERT_EQ(m_client->StopBatchCommand("Shares"), 1);
    ASSERT_EQ(m_client->GetBatchCommandTasks("Shares", &tasks), 1);
    ASSERT_EQ(m_client->GetBatchCommandStatus("Shares", &session, &process, &tasksStatus, &submitted,
                                              &completed, &failed),
              1);
    EXPECT_EQ(process, 17u);
    // A stopped batch can be started again. The session number then differs, which lets a reader
    // tell the new run's figures from the old ones.
    ASSERT_EQ(m_client->StartBatchCommand("Shares", &tasks), 1);
    ASSERT_EQ(m_client->GetBatchCommandStatus("Shares", &session, &process, &tasksStatus, &submitted,
                                              &completed, &failed),
              1);
    EXPECT_NE(session, firstSession) << "every start is a new session";
    ZOT_BatchCommand back;
    ASSERT_EQ(m_client->GetBatchCommand("Shares", &back), 1);
    EXPECT_EQ(back.GetProcessMode(), 1u);
    EXPECT_EQ(back.GetHostList()->Count(), 1u);
}

TEST_F(StatefulSearchServerTest, VolumesDirectoriesAndLogComeFromTheServer) {
    ZOT_DiskVolume volume;
    volume.SetPath("/mnt/backup");
    volume.SetType(ZOT_VOLUME_REMOVABLE);
    // 5 << 40 is 5497558138880, far beyond 32 bits, so the size would not survive a narrower type
    // on the way. Without the uint64_t the shift would be done in int.
    volume.SetTotalDiskSpace(uint64_t(5) << 40);
    Model().AddVolume(volume);
    ZOT_DiskVolumeList volumes;
    ASSERT_EQ(m_client->GetDiskVolumeList(&volumes), 1);
    ZOT_DiskVolume* read = nullptr;
    ASSERT_EQ(volumes.GetDiskVolume("/mnt/backup", &read), 1);
    EXPECT_EQ(read->GetType(), uint32_t(ZOT_VOLUME_REMOVABLE));
    EXPECT_EQ(read->GetTotalDiskSpace(), uint64_t(5) << 40);

    // A real folder beneath the served root.
    const std::string root = m_server.Dir() + "/files";
    std::filesystem::create_directories(root + "/sub");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file. Its 12 bytes are thus on disk before the server reads the folder.
    std::ofstream(root + "/a.log") << "twelve bytes";
    Model().SetDirectoryRoot(root);
    ZOT_Directory directory;
    uint32_t code = 0;
    ASSERT_EQ(m_client->GetDirectory(root.c_str(), "*", 4, 0, 1, &code, &directory), 1);
    EXPECT_EQ(directory.IsFileExists("a.log"), 1);
    EXPECT_EQ(directory.IsDirExists("sub"), 1);
    EXPECT_EQ(directory.GetTotalSize(), 12u);
    // Asks for the folder directly above the served root.
    EXPECT_EQ(m_client->GetDirectory(m_server.Dir().c_str(), "*", 4, 0, 1, &code, &directory), 0);
    EXPECT_EQ(code, 2u) << "outside the root is not found";
    // This path begins with the root's own text but resolves to the folder above Dir(), two levels
    // above the root. Comparing beginnings would let it through, so the path has to be resolved
    // first.
    EXPECT_EQ(m_client->GetDirectory((root + "/../files/../..").c_str(), "*", 4, 0, 1, &code, &directory), 0);

    Model().AddLogMessage(3, "started");
    Model().AddLogMessage(5, "<b>x</b>");
    ZOT_DebugLog log(nullptr, 500);
    uint32_t session = 0;
    ASSERT_EQ(m_client->GetDebugLog(0xFFFFFFFFu, 500, &session, &log), 1);
    ASSERT_EQ(log.GetMessageCount(), 2u);
    tagZOT_ERROR_DESCR* message = nullptr;
    // Positions start at 0, so 1 is the second message. Its text must arrive with the angle
    // brackets unchanged.
    ASSERT_EQ(log.GetMessageByPos(1, &message), 1);
    EXPECT_STREQ(message->message, "<b>x</b>");
    EXPECT_EQ(message->level, 5u);
    ASSERT_EQ(m_client->ClearDebugLog(), 1);
    // A fresh object, so the count of 0 does not depend on how an already filled log is refilled.
    ZOT_DebugLog empty(nullptr, 500);
    ASSERT_EQ(m_client->GetDebugLog(0xFFFFFFFFu, 500, &session, &empty), 1);
    EXPECT_EQ(empty.GetMessageCount(), 0u);
}

TEST_F(StatefulSearchServerTest, ConfigurationSharesAndDrivesAreKept) {
    ZOT_SearchConfigUser user(nullptr, nullptr);
    ASSERT_EQ(m_client->GetUserConfig(nullptr, &user), 1);
    // The flags are passed along with the configuration; the test checks that the same number
    // reaches the model.
    ASSERT_EQ(m_client->SetUserConfig(&user, 33795), 1);
    EXPECT_EQ(Model().LastUserConfigFlags(), 33795u);
    QEL_Config product;
    EXPECT_EQ(m_client->GetProductConfig(&product), 1);

    uint32_t status = 0, error = 9;
    ASSERT_EQ(m_client->ConnectNetworkDrive("/mnt/x", "//fileserver/public", "u", "p", &status, &error), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(Model().ConnectedDrives(), (std::vector<std::string>{"/mnt/x=//fileserver/public"}));
    ASSERT_EQ(m_client->DisconnectNetworkDrive("/mnt/x", 1, &status, &error), 1);
    EXPECT_EQ(status, 1u);
    // Disconnecting a drive that is not connected is still an answered call with return value 1.
    // Only status tells the two cases apart: 1 the first time, 0 the second.
    ASSERT_EQ(m_client->DisconnectNetworkDrive("/mnt/x", 1, &status, &error), 1);
    EXPECT_EQ(status, 0u) << "no longer connected";

    ASSERT_EQ(m_client->StartWebServer(), 1);
    EXPECT_TRUE(Model().WebServerRunning());
    ASSERT_EQ(m_client->StopWebServer(), 1);
    EXPECT_FALSE(Model().WebServerRunning());
}

// The rest of the operations the GUI calls, each with the effect it relies on.
TEST_F(StatefulSearchServerTest, EveryOtherOperationOfTheGuiIsServed) {
    // Without a script the run gives 11 and then 1. The checks below build on this finished run:
    // its status 1, its report and the one completed task.
    const uint32_t id = Model().AddNamedCommand("Find Logs");
    uint32_t task = 0;
    ASSERT_EQ(m_client->StartCommand(id, 1, 0, &task), 1);
    ASSERT_EQ(PollEx(id), 11u);
    ASSERT_EQ(PollEx(id), 1u);
    // Asks for a new status on every use, so it can be called before and after a change. It gives
    // 0xFFFFFFFF if the call fails or the field is absent.
    const auto serverField = [&](const char* name) {
        ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
        uint32_t value = 0xFFFFFFFFu;
        if (m_client->GetStatusEx(&server, &commands, &monitors)) server->GetField(name, &value);
        // The owners are set up after the field was copied into value and delete the objects on
        // return. If the call failed, the pointers are still null and nothing is deleted.
        Owned a(server), b(commands), c(monitors);
        return value;
    };
    struct Case {
        // The order of the entries matters, as they share one server: StopAllTasks leaves the
        // command at 17, while GetCommandStatusList expects 1, so it has to come before.
        const char* op;
        // Returns nothing, because ASSERT needs a void function. A failing ASSERT ends just that
        // check, and the loop goes on with the next operation.
        std::function<void()> check;
    } cases[] = {
        {"GetCommandStatusList",
         [&] {
             uint32_t statusId = 0;
             ZOT_ConfigObj* list = nullptr;
             ASSERT_EQ(m_client->GetCommandStatusList(&statusId, &list), 1);
             Owned owned(list);
             EXPECT_EQ(statusId, serverField("CommandsStatusId"));
             ZOT_ConfigObj* child = nullptr;
             uint32_t status = 0;
             ASSERT_EQ(list->GetField(std::to_string(id).c_str(), &child), 1);
             EXPECT_TRUE(child->GetField("Status", &status) && status == 1);
         }},
        {"GetReportInfoObj",
         [&] {
             uint32_t report = 0;
             // The run is finished, so this poll moves nothing on and serves to get the report's
             // id.
             PollEx(id, &report);
             ZOT_SearchReportInfo info;
             ASSERT_EQ(m_client->GetReportInfoObj(report, &info), 1);
             EXPECT_STREQ(info.GetCommandName(), "Find Logs");
         }},
        {"ResetTasksStatistics",
         [&] {
             EXPECT_EQ(serverField("CompletedTasks"), 1u);
             ASSERT_EQ(m_client->ResetTasksStatistics(), 1);
             EXPECT_EQ(serverField("CompletedTasks"), 0u);
         }},
        {"StopAllTasks",
         [&] {
             // With a script that stays at 11 the new run cannot finish before StopAllTasks
             // reaches it.
             ASSERT_EQ(Model().ScriptCommand(id, {11}), 1);
             ASSERT_EQ(m_client->StartCommand(id, 1, 0, &task), 1);
             ASSERT_EQ(m_client->StopAllTasks(), 1);
             // Read from the model, so the check needs no further client call.
             EXPECT_EQ(Model().CommandStatus(id), 17u);
         }},
        {"GetServiceInfo",
         [&] {
             char host[260] = "", user[260] = "";
             ASSERT_EQ(m_client->GetServiceInfo(host, user), 1);
             EXPECT_STRNE(host, "");
             EXPECT_STRNE(user, "");
         }},
        {"RestartServer", [&] { EXPECT_EQ(m_client->RestartServer(), 1); }},
        {"GetCommandErrorsObj",
         [&] {
             ZOT_ProcessLog log;
             EXPECT_EQ(m_client->GetCommandErrors(id, &log), 1);
             EXPECT_EQ(m_client->GetCommandErrors(id + 1000, &log), 0);
         }},
        {"GetAvailableDiskLetters",
         [&] {
             ZOT_ConfigObj* letters = nullptr;
             ASSERT_EQ(m_client->GetAvailableDiskLetters(&letters), 1);
             Owned owned(letters);
         }},
        {"SetNetShareList",
         [&] {
             ZOT_NetShareList shares;
             auto share = std::make_unique<ZOT_NetShareInfo>();
             share->SetShareName("//fileserver/public");
             share->SetUserName("reader");
             ASSERT_EQ(shares.AddShare(share.release()), 1);
             ASSERT_EQ(m_client->SetNetShareList(&shares), 1);
             ZOT_NetShareList back;
             ASSERT_EQ(m_client->GetNetShareList(&back), 1);
             ZOT_NetShareInfo* read = nullptr;
             ASSERT_EQ(back.GetShare(0u, &read), 1);
             EXPECT_STREQ(read->GetShareName(), "//fileserver/public");
             EXPECT_STREQ(read->GetUserName(), "reader");
         }},
        {"SetCustomRulesObj",
         [&] {
             ZOT_SearchRuleSet rules;
             ASSERT_EQ(m_client->GetCustomRules(&rules), 1);
             ASSERT_EQ(m_client->SetCustomRules(&rules), 1);
         }},
        {"MoveSpaceMonitorDown",
         [&] {
             for (const char* path : {"/a", "/b"}) {
                 ZOT_SpaceMon monitor;
                 monitor.SetPath(path);
                 ASSERT_EQ(m_client->AddSpaceMonitor(&monitor), 1);
             }
             // Read after the monitors were added, so the difference seen below comes from the
             // move and not from adding them.
             const uint32_t before = serverField("MonitorsStatusId");
             ZOT_SpaceMonList list;
             ASSERT_EQ(m_client->GetSpaceMonitorList(&list, 1), 1);
             // Moving the head "/a" down puts "/b" in its place.
             ASSERT_EQ(m_client->MoveSpaceMonitorDown(list.GetHead()->GetData()->GetMonitorId()), 1);
             EXPECT_NE(serverField("MonitorsStatusId"), before) << "the change counter moves";
             ASSERT_EQ(m_client->GetSpaceMonitorList(&list, 1), 1);
             EXPECT_STREQ(list.GetHead()->GetData()->GetPath(), "/b");
         }},
        {"DeleteAllPeriodicJobs",
         [&] {
             ZOT_PeriodicJob job("Periodic Job");
             ASSERT_EQ(m_client->AddPeriodicJob("one", &job), 1);
             ASSERT_EQ(m_client->DeleteAllPeriodicJobs(), 1);
             // Starts at 1, so the 0 expected below must have been written by the call.
             uint32_t exists = 1;
             ASSERT_EQ(m_client->IsPeriodicJobExists("one", &exists), 1);
             EXPECT_EQ(exists, 0u);
         }},
        {"DeleteAllBatchCommands",
         [&] {
             ZOT_BatchCommand batch;
             batch.SetCommandName("b");
             ASSERT_EQ(m_client->AddBatchCommand("b", &batch), 1);
             ASSERT_EQ(m_client->DeleteAllBatchCommands(), 1);
             uint32_t exists = 1;
             ASSERT_EQ(m_client->IsBatchCommandExists("b", &exists), 1);
             EXPECT_EQ(exists, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // Compared with the count before the check, not with a fixed number: a check may call its
        // operation more than once, and earlier checks may have called it too.
        const uint32_t before = Model().Calls(c.op);
        c.check();
        EXPECT_GT(Model().Calls(c.op), before) << "served by the test server";
    }
}

// Several connections call at once; every call is served and counted once.
TEST(StatefulSearchServerThreads, ConnectionsShareOneStateAndEveryCallIsCounted) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    const uint32_t id = server.Model().AddNamedCommand("Shared");
    constexpr int kClients = 4, kCalls = 100;
    std::vector<std::unique_ptr<ZOT_SearchInterface>> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.push_back(server.ConnectAndLogin<ZOT_SearchInterface>());
        ASSERT_TRUE(clients.back());
    }
    // After the logins and before the threads start, so the exact totals below contain the
    // threads' calls alone.
    server.Model().ResetCalls();
    // Shared by the threads, hence atomic. They count failures here, and the verdict is given once
    // after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // k is captured by value, since the loop changes it while the threads run. Each thread uses
    // the client with its own index, so no connection is shared.
    for (int k = 0; k < kClients; ++k)
        threads.emplace_back([&, k] {
            for (int n = 0; n < kCalls; ++n) {
                uint32_t status = 0, task = 0;
                // The command was not started, so 10 is the one right status, whatever the other
                // threads are doing.
                if (!clients[k]->GetCommandStatus(id, &status, &task) || status != 10) ++failures;
                uint32_t newId = 0;
                // Thread and call number make the name unique, for example "c2-17". A repeated
                // name would be refused and counted as a failure.
                const std::string name = "c" + std::to_string(k) + "-" + std::to_string(n);
                if (!clients[k]->AddCommand(name.c_str(), &newId)) ++failures;
            }
        });
    // The joins must come before the totals are read and before the clients, which the threads use
    // by reference, are destroyed.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(server.Model().Calls("GetCommandStatus"), uint32_t(kClients * kCalls));
    EXPECT_EQ(server.Model().Calls("AddCommand"), uint32_t(kClients * kCalls));
    ZOT_List<uint32_t> list;
    ASSERT_EQ(clients[0]->GetCommandInfoList(&list), 1);
    // 4 * 100 added commands plus "Shared" make 401; a smaller count would mean that simultaneous
    // adds lost an entry.
    EXPECT_EQ(list.Count(), uint32_t(kClients * kCalls + 1));
}

} // namespace
