// The agent's status answers and report reads through a whole in-process server with scripted searches.
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/system/ZOT_SystemMonitor.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/AgentOpsServer.h"
#include "trovsrs/web/WebTestSite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using agent_ops::AgentOpsServer;

std::string Text(const ZOT_ConfigObj* object, const char* name) {
    std::string value = "(none)";
    object->GetField(name, &value);
    return value;
}

// The children's names in order.
std::vector<std::string> FieldNames(const ZOT_ConfigObj* object) {
    std::vector<std::string> names;
    for (ZOT_Field* field = object->GetHead(); field; field = field->GetNext())
        names.push_back(field->GetName());
    return names;
}

TEST(ZOT_SearchAgentStatus, CommandStatusListCases) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    const uint32_t paused = server.RunToEnd(client.get(), "paused", 11, 0);
    ASSERT_EQ(client->PauseCommand(paused), 1);
    const uint32_t scheduledDone = server.RunToEnd(client.get(), "scheduled-done", 1, 2);
    const uint32_t done = server.RunToEnd(client.get(), "done", 1, 2);
    const uint32_t failed = server.RunToEnd(client.get(), "failed", 0, 0);
    uint32_t never = 0;
    ASSERT_EQ(client->AddCommand("never", &never), 1);
    {
        ZOT_SearchConfigUser* config = server.Controller()->GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        ASSERT_EQ(config->GetPeriodicJobs()->AddJobA("nightly", &job), 1);
        job->SetEnabled(1);
        ASSERT_EQ(job->AddCommand(paused), 1);
        ASSERT_EQ(job->AddCommand(scheduledDone), 1);
    }

    uint32_t statusId = 0;
    ZOT_ConfigObj* list = nullptr;
    ASSERT_EQ(client->GetCommandStatusList(&statusId, &list), 1);
    std::unique_ptr<ZOT_ConfigObj> owned(list);
    const struct {
        uint32_t id;
        const char* status;
        const char* code;
        const char* text;
        const char* performance;
    } cases[] = {
        {paused, "12", "12", "Paused", "0.00 Files/Sec"},
        {scheduledDone, "1", "50", "Scheduled (nightly)", "0.00 Files/Sec"},
        {done, "1", "1", "Completed", "0.00 Files/Sec"},
        {failed, "0", "0", "Failed", "0.00 Files/Sec"},
        {never, "10", "10", "Idle", "NA"},
    };
    for (const auto& c : cases) {
        ZOT_ConfigObj* child = nullptr;
        ASSERT_EQ(owned->GetField(std::to_string(c.id).c_str(), &child), 1) << c.id;
        EXPECT_EQ(Text(child, "Status"), c.status) << c.id;
        EXPECT_EQ(Text(child, "StatusCode"), c.code) << c.id;
        EXPECT_EQ(Text(child, "StatusString"), c.text) << c.id;
        EXPECT_EQ(Text(child, "Performance"), c.performance) << c.id;
        EXPECT_EQ(FieldNames(child),
                  (std::vector<std::string>{"Id", "Name", "LastStartDate", "LastStartTime", "Status",
                                            "TotalFiles", "TotalSpace", "ResultCount", "ResultSpace",
                                            "Performance", "StatusCode", "StatusString"}))
            << c.id;
    }
    // A task status change does not move the list's counter; an addition does.
    ASSERT_EQ(client->ResumeCommand(paused), 1);
    uint32_t again = 0;
    ZOT_ConfigObj* second = nullptr;
    ASSERT_EQ(client->GetCommandStatusList(&again, &second), 1);
    delete second;
    EXPECT_EQ(again, statusId);
    uint32_t added = 0;
    ASSERT_EQ(client->AddCommand("more", &added), 1);
    ASSERT_EQ(client->GetCommandStatusList(&again, &second), 1);
    delete second;
    EXPECT_NE(again, statusId);
    ASSERT_EQ(client->StopAllTasks(), 1);
}

TEST(ZOT_SearchAgentStatus, ServerStatusFieldsAndTheSystemMonitor) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    const std::vector<std::string> counters = {
        "ServerStatus", "CommandsStatusId",   "CommandCount",   "TaskCount",
        "RunningTasks", "PendingTasks",       "CompletedTasks", "ErrorTasks",
        "TotalErrors",  "LastDebugMessageId", "ErrorMessages",  "MonitorsStatusId",
        "Reports",      "ReportsStatus",      "Jobs",           "WebPort"};
    const std::vector<std::string> system = {"SysStatus", "CpuUsage", "MemUsage", "MemFree",  "DiskAct",
                                             "ReadAct",   "WriteAct", "DiskRate", "ReadRate", "WriteRate",
                                             "DiskIops",  "ReadIops", "WriteIops"};
    auto fields = [&] {
        ZOT_ConfigObj *status = nullptr, *commands = nullptr, *monitors = nullptr;
        EXPECT_EQ(client->GetStatusEx(&status, &commands, &monitors), 1);
        std::unique_ptr<ZOT_ConfigObj> a(status), b(commands), c(monitors);
        EXPECT_TRUE(commands && commands->GetFieldCount() == 0);
        return status ? FieldNames(status) : std::vector<std::string>{};
    };
    if (server.Controller()->GetSystemMonitor()->GetProcessStatus() == 11) {
        std::vector<std::string> expected = counters;
        expected.insert(expected.end(), system.begin(), system.end());
        EXPECT_EQ(fields(), expected);
    }
    server.Controller()->GetSystemMonitor()->StopAll();
    EXPECT_EQ(fields(), counters);
}

// "WebPort" is the port the web interface listens on now (the system picked it: the configuration
// says otherwise), and a kept answer never outlives a stop or a start of the web interface.
TEST(ZOT_SearchAgentStatus, TheWebPortIsTheRunningOne) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    auto webPort = [&] {
        ZOT_ConfigObj *status = nullptr, *commands = nullptr, *monitors = nullptr;
        EXPECT_EQ(client->GetStatusEx(&status, &commands, &monitors), 1);
        std::unique_ptr<ZOT_ConfigObj> a(status), b(commands), c(monitors);
        uint32_t port = 12345678;
        EXPECT_TRUE(status && status->GetField("WebPort", &port));
        return port;
    };
    ZOT_SearchCtrl* controller = server.Controller();
    if (controller->GetWebPort() == 0) ASSERT_EQ(controller->StartWebServer(), 1);
    const uint16_t first = controller->GetWebPort();
    uint16_t configured = 0;
    {
        ZOT_MutexLock owner(*controller->GetUserConfig()->GetMutex());
        configured = controller->GetUserConfig()->GetWebAccessPort();
    }
    ASSERT_NE(first, configured);
    EXPECT_EQ(webPort(), first);
    EXPECT_EQ(webPort(), first); // the kept answer
    ASSERT_EQ(controller->StopWebServer(), 1);
    EXPECT_EQ(webPort(), 0u);
    ASSERT_EQ(controller->StartWebServer(), 1);
    EXPECT_NE(controller->GetWebPort(), 0u);
    EXPECT_EQ(webPort(), controller->GetWebPort());
}

// Two connections read three stored reports in turn while the store's cache (two reports) keeps
// evicting the one the other connection is writing out.
TEST(ZOT_SearchAgentReportsThreads, TwoConnectionsAlternateGetReportObj) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto setup = server.Connect();
    ASSERT_TRUE(setup);
    const uint32_t counts[] = {40, 400, 4};
    std::vector<uint32_t> reportIds;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "r" + std::to_string(i);
        const uint32_t id = server.RunToEnd(setup.get(), name.c_str(), 1, counts[i]);
        uint32_t status = 0, task = 0, report = 0, results = 0, errors = 0;
        ASSERT_EQ(setup->GetCommandStatusEx(id, &status, &task, &report, &results, &errors), 1);
        ASSERT_NE(report, 0xFFFFFFFFu);
        reportIds.push_back(report);
    }
    std::atomic<int> failures{0};
    auto reader = [&](int offset) {
        auto client = server.Connect();
        if (!client) {
            failures.fetch_add(1);
            return;
        }
        for (int round = 0; round < 30; ++round) {
            const int which = (round + offset) % 3;
            ZOT_SearchReport report;
            if (!client->GetReport(0, reportIds[which], &report) ||
                report.GetFilePool()->GetResultCount() != counts[which])
                failures.fetch_add(1);
        }
    };
    std::thread first(reader, 0), second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
}

// A report a client sends that the store cannot take (a full disk) is refused with the reason, in the
// server's words for the client; once it can be stored it is, and sent again it is the stored one.
TEST(ZOT_SearchAgentReports, AReportTheStoreCannotTakeIsRefusedWithTheReason) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOT_SearchReport report;
    report.SetLabel("sent");
    report.SetDate("2026-03-09");
    report.SetTime("10:00:00");
    uint32_t status = 0, id = 0xFFFFFFFF;
    ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
    const int added = client->AddReport(0, &report, &status, &id);
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    EXPECT_EQ(added, 0);
    EXPECT_STREQ(client->GetLastReason(), "Cannot store the report: No space left on device");
    ASSERT_EQ(client->AddReport(0, &report, &status, &id), 1);
    EXPECT_EQ(status, 1u);
    uint32_t again = 0xFFFFFFFF;
    ASSERT_EQ(client->AddReport(0, &report, &status, &again), 1);
    EXPECT_EQ(status, 100145u);
    EXPECT_EQ(again, id);
}

// A delete whose journal entry cannot be taken back and whose index cannot be written whole either may
// still be applied by the next start: the client hears that the outcome is not known, in the server's
// words for the client, never a developer's line.
TEST(ZOT_SearchAgentReports, ADeleteWhoseOutcomeIsNotKnownSaysSo) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOT_SearchReport report;
    report.SetLabel("in doubt");
    uint32_t status = 0, id = 0xFFFFFFFF;
    ASSERT_EQ(client->AddReport(0, &report, &status, &id), 1);
    for (const char* point : {"journal.sync", "journal.take-back", "index.write"})
        ZOT_ReportStoreFault::SetFailPoint(point, EIO);
    const int deleted = client->DeleteReport(0, id);
    ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(client->GetLastReason(), "Cannot delete file search report " + std::to_string(id) + ": " +
                                           ZOT_GetErrorText(ZOT_ERROR_OUTCOME_UNKNOWN) + ".");
}

// A delete the store cannot save (a read-only disk) is refused with the system's reason, to the client and
// in the log of a report job over that client (what the GUI shows); the report stays until it can go.
TEST(ZOT_SearchAgentReports, ADeleteTheStoreCannotSaveIsRefusedWithTheReason) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOT_SearchReport report;
    report.SetLabel("kept");
    uint32_t status = 0, id = 0xFFFFFFFF;
    ASSERT_EQ(client->AddReport(0, &report, &status, &id), 1);
    const std::string said =
        "Cannot delete file search report " + std::to_string(id) + ": Read-only file system.";
    ZOT_SearchReportManager* store = server.Controller()->GetReportManager();
    ZOT_ReportStoreFault::SetFailPoint("journal.append", EROFS);
    ZOT_ReportStoreFault::SetFailPoint("index.write", EROFS);
    const int deleted = client->DeleteReport(0, id);
    ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(client->GetLastReason(), said);
    EXPECT_EQ(store->IsReportExists(0, id), 1);

    ZOT_SearchReportInfo info;
    ASSERT_EQ(store->GetReportInfo(0, id, &info), 1);
    ZOT_List<ZOT_SearchReportInfo*> reports(0);
    reports.AddItemToTail(&info, id);
    ZOT_SearchReportLoader loader(server.Controller()->GetProductConfig(),
                                  server.Controller()->GetUserConfig(), nullptr, client.get());
    {
        ZOT_CaptureLogSink log;
        ZOT_ReportStoreFault::SetFailPoint("journal.append", EROFS);
        ZOT_ReportStoreFault::SetFailPoint("index.write", EROFS);
        ASSERT_EQ(loader.DeleteReports(&reports), 1);
        EXPECT_TRUE(test_wait::WaitFor([&] { return loader.GetProcessStatus() != ZOT_STATUS_RUNNING; }));
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        EXPECT_TRUE(log.Contains(said, 5));
        EXPECT_EQ(store->IsReportExists(0, id), 1);
    }
    loader.StopAll();
    ASSERT_EQ(client->DeleteReport(0, id), 1);
    EXPECT_EQ(store->IsReportExists(0, id), 0);
}

// A client's start is a run of its own or a refusal that says why: a run that goes on (running, paused or
// waiting for a slot) is never handed out as started.
TEST(ZOT_SearchAgentOwnRunThreads, AStartOfARunGoingOnIsRefusedByName) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto first = server.Connect();
    auto second = server.Connect();
    ASSERT_TRUE(first && second);
    ZOT_SearchTaskManager* manager = server.Controller()->GetTaskManager();
    {
        // One search at a time, so that a second one waits for its slot.
        ZOT_SearchConfigUser* config = server.Controller()->GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        config->SetMaxActiveTasks(1);
    }
    uint32_t busy = 0, waiting = 0, mine = 0, other = 0;
    ASSERT_EQ(first->AddCommand("busy", &busy), 1);
    ASSERT_EQ(first->AddCommand("waiting", &waiting), 1);
    ASSERT_EQ(first->StartCommand(busy, 1, 0, &mine), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return manager->GetTaskStatus(mine) == 11u; }));
    // Start mode 0 while a search runs: it waits for a slot.
    ASSERT_EQ(first->StartCommand(waiting, 0, 0, &other), 1);
    ASSERT_EQ(manager->GetTaskStatus(other), 14u);
    struct Case {
        const char* what;
        uint32_t id;
        std::function<void()> before;
        const char* reason;
    } cases[] = {
        {"running", busy, [] {}, "busy - command is already running."},
        {"paused", busy, [&] { ASSERT_EQ(first->PauseTask(mine), 1); }, "busy - command is already running."},
        {"pending", waiting, [] {}, "waiting - command is pending (waiting for a free search slot)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        uint32_t theirs = 0xABCD;
        EXPECT_EQ(second->StartCommand(c.id, 1, 0, &theirs), 0);
        EXPECT_STREQ(second->GetLastReason(), c.reason);
        EXPECT_EQ(theirs, 0xABCDu);
    }
    // The runs are as they were, and once the first ends, a start is a run of the second client's own.
    EXPECT_EQ(manager->GetTaskStatus(mine), 12u);
    EXPECT_EQ(manager->GetTaskStatus(other), 14u);
    ASSERT_EQ(first->ResumeTask(mine), 1);
    ASSERT_TRUE(server.Board()->End("busy", 1, 2));
    ASSERT_TRUE(test_wait::WaitFor([&] { return manager->GetTaskStatus(mine) == 1u; }));
    uint32_t theirs = 0;
    ASSERT_EQ(second->StartCommand(busy, 1, 0, &theirs), 1);
    EXPECT_NE(theirs, mine);
}

// A run kept for the client that started it, after another client started its command again, is read by
// that client only and goes when that client's connection closes.
TEST(ZOT_SearchAgentOwnRunThreads, AKeptRunGoesWithTheConnectionThatStartedIt) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto first = server.Connect();
    auto second = server.Connect();
    ASSERT_TRUE(first && second);
    const uint32_t id = server.RunToEnd(first.get(), "shared", 1, 5);
    uint32_t status = 0, mine = 0, theirs = 0, report = 0, results = 0, errors = 0;
    ASSERT_EQ(first->GetCommandStatus(id, &status, &mine), 1);
    ASSERT_EQ(second->StartCommand(id, 1, 0, &theirs), 1);
    ASSERT_NE(theirs, mine);
    ZOT_SearchTaskManager* manager = server.Controller()->GetTaskManager();
    EXPECT_EQ(manager->GetTaskStatus(mine), 1u);
    ASSERT_EQ(first->GetCommandStatusEx(id, &status, &mine, &report, &results, &errors), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(results, 5u);
    ASSERT_EQ(second->GetCommandStatusEx(id, &status, &theirs, &report, &results, &errors), 1);
    EXPECT_EQ(status, 11u);
    first.reset();
    EXPECT_TRUE(test_wait::WaitFor([&] { return manager->GetTaskStatus(mine) == 0xFFFFFFFFu; }));
    EXPECT_TRUE(server.Board()->End("shared", 1, 2));
    EXPECT_TRUE(test_wait::WaitFor([&] { return manager->GetTaskStatus(theirs) == 1u; }));
    EXPECT_EQ(manager->GetTaskStatus(theirs), 1u);
}

} // namespace

namespace {

// A batch command is sent whole: a copy read before another client's save is refused by name and changes
// nothing, where it undid that save; read again, it saves.
TEST(ZOT_SearchAgentBatch, AStaleCopyOfADefinitionIsRefusedByName) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOT_BatchCommand definition;
    definition.SetProcessMode(1);
    ASSERT_EQ(client->AddBatchCommand("nightly", &definition), 1);
    ZOT_BatchCommand first, second;
    ASSERT_EQ(client->GetBatchCommand("nightly", &first), 1);
    ASSERT_EQ(client->GetBatchCommand("nightly", &second), 1);
    second.SetProcessMode(2);
    EXPECT_EQ(client->SetBatchCommand("nightly", &second), 1);
    first.SetProcessMode(3);
    EXPECT_EQ(client->SetBatchCommand("nightly", &first), 0);
    EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(client->GetLastReason())) << client->GetLastReason();
    ZOT_BatchCommand back;
    ASSERT_EQ(client->GetBatchCommand("nightly", &back), 1);
    EXPECT_EQ(back.GetProcessMode(), 2u);
    back.SetProcessMode(4);
    EXPECT_EQ(client->SetBatchCommand("nightly", &back), 1);
    ASSERT_EQ(client->GetBatchCommand("nightly", &back), 1);
    EXPECT_EQ(back.GetProcessMode(), 4u);
}

// Batch commands by name: a definition keeps its id and name whatever object is applied, and one whose run
// has not ended is neither changed nor deleted.
TEST(ZOT_SearchAgentBatch, DefinitionsAndTheRunningGuard) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOT_BatchCommand definition;
    definition.SetProcessMode(2);
    definition.GetCommandList()->AddItemToTail(7u);
    ASSERT_EQ(client->AddBatchCommand("nightly", &definition), 1);
    EXPECT_EQ(client->AddBatchCommand("nightly", &definition), 0);
    ASSERT_EQ(client->AddBatchCommand("weekly", &definition), 1);

    ZOT_BatchCommand other;
    other.SetCommandName("renamed");
    other.SetCommandId(4242);
    other.SetProcessMode(5);
    ASSERT_EQ(client->SetBatchCommand("nightly", &other), 1);
    ZOT_BatchCommand back;
    ASSERT_EQ(client->GetBatchCommand("nightly", &back), 1);
    EXPECT_STREQ(back.GetCommandName(), "nightly");
    EXPECT_NE(back.GetCommandId(), 4242u);
    EXPECT_EQ(back.GetProcessMode(), 5u);
    uint32_t exists = 9;
    ASSERT_EQ(client->IsBatchCommandExists("renamed", &exists), 1);
    EXPECT_EQ(exists, 0u);

    // A run in progress (as the task manager marks it).
    {
        ZOT_MutexLock lock(*server.Controller()->GetBatchCommandLock());
        ZOT_BatchCommand* running = nullptr;
        ASSERT_EQ(server.Controller()->GetBatchCommands()->GetCommand("weekly", &running), 1);
        running->SetProcessStatus(11);
    }
    const struct {
        const char* what;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"change of a running batch", [&] { return client->SetBatchCommand("weekly", &other); }, 0},
        {"deletion of a running batch", [&] { return client->DeleteBatchCommand("weekly"); }, 0},
        {"deletion of all while one runs", [&] { return client->DeleteAllBatchCommands(); }, 0},
        {"deletion of an idle batch", [&] { return client->DeleteBatchCommand("nightly"); }, 1},
        {"status of an unknown batch",
         [&] {
             uint32_t a, b, c, d, e, f;
             return client->GetBatchCommandStatus("none", &a, &b, &c, &d, &e, &f);
         },
         0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.call(), k.result) << k.what;
    ASSERT_EQ(client->IsBatchCommandExists("weekly", &exists), 1);
    EXPECT_EQ(exists, 1u);
    ASSERT_EQ(client->IsBatchCommandExists("nightly", &exists), 1);
    EXPECT_EQ(exists, 0u);
    uint32_t session = 0, process = 0, tasks = 0, submitted = 0, completed = 0, errors = 0;
    ASSERT_EQ(
        client->GetBatchCommandStatus("weekly", &session, &process, &tasks, &submitted, &completed, &errors),
        1);
    EXPECT_EQ(process, 11u);
}

// A batch's shares are network shares: a local folder, a name climbing out of its share or a host that is
// no host name is refused by name on an add and on a change, and nothing is stored.
TEST(ZOT_SearchAgentBatch, ALocalFolderOrABadNameIsNoShareOfABatch) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    const auto batchOf = [](const std::string& hostName, const char* share) {
        auto batch = std::make_unique<ZOT_BatchCommand>();
        batch->GetCommandList()->AddItemToTail(7u);
        auto host = std::make_unique<ZOT_BatchHost>();
        host->SetHostName(hostName.c_str());
        host->GetShareList()->AddItemToTail(0u, share);
        if (batch->AddHost(host.get())) host.release();
        return batch;
    };
    ASSERT_EQ(client->AddBatchCommand("nightly", batchOf("h1", "docs").get()), 1);
    const struct {
        std::string host;
        const char* share;
        const char* reason;
    } cases[] = {
        {"h1", "/srv/secret",
         "The share /srv/secret is a local folder: a batch searches network shares only."},
        {"h1", "../../etc", "The share ../../etc has an empty, \".\" or \"..\" part"},
        {std::string(130, 'h'), "docs", "is longer than a host name may be"},
        {"h1\x1b[2J", "docs", "holds control characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        auto batch = batchOf(c.host, c.share);
        EXPECT_EQ(client->AddBatchCommand("other", batch.get()), 0);
        EXPECT_NE(std::string(client->GetLastReason()).find(c.reason), std::string::npos)
            << client->GetLastReason();
        uint32_t exists = 9;
        ASSERT_EQ(client->IsBatchCommandExists("other", &exists), 1);
        EXPECT_EQ(exists, 0u);
        EXPECT_EQ(client->SetBatchCommand("nightly", batch.get()), 0);
        EXPECT_NE(std::string(client->GetLastReason()).find(c.reason), std::string::npos)
            << client->GetLastReason();
        ZOT_BatchCommand back;
        ASSERT_EQ(client->GetBatchCommand("nightly", &back), 1);
        ZOT_BatchHost* host = nullptr;
        ASSERT_EQ(back.GetHost("h1", &host), 1);
        EXPECT_STREQ(host->GetShareList()->GetHead()->GetName(), "docs");
    }
}

TEST(ZOT_SearchAgentCommands, ACustomCommandWithAnUnpairedQuoteIsRefusedWhenSaved) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t id = 0xFFFFFFFF;
    ASSERT_EQ(client->AddCommand("Quoted", &id), 1);
    const struct {
        const char* line;
        int taken;
    } cases[] = {
        {"prog don't 'a b'", 0},
        {"prog \"a b", 0},
        {"prog \"don't\" 'a b'", 1},
    };
    for (const auto& c : cases) {
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(client->GetCommand(id, &command), 1);
        command.GetActionList()->ClearAll();
        ZOT_SearchAction* action = nullptr;
        ASSERT_TRUE(command.GetActionList()->AddAction(&action));
        action->SetActionType(ZOT_ACTION_COMMAND);
        action->SetActionValue(c.line);
        EXPECT_EQ(client->SetCommand(id, &command), c.taken) << c.line;
        const std::string reason = client->GetLastReason();
        ZOT_SearchCommand back(nullptr);
        ASSERT_EQ(client->GetCommand(id, &back), 1);
        EXPECT_EQ(back.GetActionList()->Count(), c.taken ? 1u : 0u) << c.line;
        if (!c.taken)
            EXPECT_EQ(reason.rfind("Cannot save command Quoted: custom command of action 0: the ", 0), 0u)
                << reason;
    }
}

// An attribute no file here can have is refused by name when a command is saved through the control
// port, at the top of its rules or in a nested list, and the stored command stays as it was; an attribute
// files have is taken.
TEST(ZOT_SearchAgentCommands, AttributesNoFileHasAreRefusedWhenSaved) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t id = 0xFFFFFFFF;
    ASSERT_EQ(client->AddCommand("Attrs", &id), 1);
    const struct {
        uint32_t mask;
        bool nested;
        const char* refusal; // empty: taken
    } cases[] = {
        {0x20, false, "Cannot save command Attrs: Rule 0.0: No file found here has the attribute Archive"},
        {0x10 | 0x1000, true,
         "Cannot save command Attrs: Rule 0.0.0: No file found here has the attribute Directory, Offline"},
        {0x100 | 0x1, false,
         "Cannot save command Attrs: Rule 0.0: No file found here has the attribute Temporary"},
        {0x200, true, ""},
        {0x200 | 0x2, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(client->GetCommand(id, &command), 1);
        ZOT_SearchRuleList* rules = command.GetSearchRules();
        rules->ClearAll();
        auto* attributes = new ZOT_SearchRuleAttr();
        attributes->SetRuleOperator(ZOT_OP_CS);
        attributes->SetAttributes(c.mask);
        if (c.nested) {
            auto* list = new ZOT_SearchRuleList();
            ASSERT_EQ(list->InsertRule(attributes, 0xFFFFFFFF, 0xFFFFFFFF), 1);
            ASSERT_EQ(rules->InsertRule(list, 0xFFFFFFFF, 0xFFFFFFFF), 1);
        } else {
            ASSERT_EQ(rules->InsertRule(attributes, 0xFFFFFFFF, 0xFFFFFFFF), 1);
        }
        const uint32_t storedBefore = [&] {
            ZOT_SearchCommand stored(nullptr);
            EXPECT_EQ(client->GetCommand(id, &stored), 1);
            return stored.GetRevision();
        }();
        const int taken = client->SetCommand(id, &command);
        const std::string reason = client->GetLastReason();
        ZOT_SearchCommand back(nullptr);
        ASSERT_EQ(client->GetCommand(id, &back), 1);
        if (*c.refusal) {
            EXPECT_EQ(taken, 0);
            EXPECT_EQ(reason.rfind(c.refusal, 0), 0u) << reason;
            EXPECT_EQ(back.GetRevision(), storedBefore);
        } else {
            EXPECT_EQ(taken, 1) << reason;
            EXPECT_EQ(back.GetSearchRules()->GetRuleCount(), 1u);
        }
    }
}

// A job shows "Running" in every list while its command's search runs, from the run itself: the job's
// stored running flag (which keeps a job from being checked at all) stays clear, so its schedule goes
// on, and a client that sends back what the list showed does not set it.
TEST(ZOT_SearchAgentJobs, AJobIsListedRunningWhileItsCommandRunsAndItsScheduleGoesOn) {
    AgentOpsServer server;
    ASSERT_EQ(server.Start(), 1);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t command = 0, other = 0;
    ASSERT_EQ(client->AddCommand("nightly-cmd", &command), 1);
    ASSERT_EQ(client->AddCommand("other-cmd", &other), 1);
    ZOT_SearchConfigUser* config = server.Controller()->GetUserConfig();
    auto addJob = [&](const char* name, uint32_t commandId, int enabled, int startNow) {
        ZOT_MutexLock owner(*config->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_EQ(config->GetPeriodicJobs()->AddJobA(name, &job), 1);
        job->SetTimeUnits(ZOT_JOB_UNITS_HOURS);
        job->SetTimeValue(1);
        job->AddCommand(commandId);
        job->SetEnabled(enabled);
        EXPECT_EQ(job->Reset(), 1);
        job->SetStartNow(startNow);
        return job->GetJobId();
    };
    const uint32_t nightly = addJob("Nightly", command, 1, 1);
    const uint32_t idle = addJob("Idle", other, 1, 0);
    const uint32_t off = addJob("Off", command, 0, 0);
    auto stored = [&](uint32_t id) {
        ZOT_MutexLock owner(*config->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_EQ(config->GetPeriodicJobs()->GetJob(id, &job), 1);
        return job ? ZOT_PeriodicJob(*job) : ZOT_PeriodicJob();
    };
    // The manager's thread takes the job's "run now" and starts its command.
    ASSERT_TRUE(test_wait::WaitFor([&] { return server.Board()->EngineStatus("nightly-cmd") == 11; }));
    ASSERT_TRUE(test_wait::WaitFor([&] { return stored(nightly).GetStartNow() == 0; }));
    const int64_t nextRun = stored(nightly).GetNextRun();

    // The protocol's list, as the GUI reads it.
    auto listed = [&] {
        std::map<uint32_t, std::string> status;
        ZOT_PeriodicJobs jobs;
        EXPECT_EQ(client->GetPeriodicJobs(&jobs), 1);
        for (auto* item = jobs.GetHead(); item; item = item->GetNext()) {
            char text[260] = "";
            item->GetData()->BuildStatusString(text, sizeof(text));
            status[item->GetData()->GetJobId()] = text;
        }
        return status;
    };
    // The web's list and its polled status.
    ZOT_SearchWebSrv web(server.Controller());
    web.SetLoginFailureDelay(0);
    ASSERT_EQ(web.InitWebCommands(), 1);
    std::string account, password;
    {
        ZOT_MutexLock owner(*config->GetMutex());
        account = config->GetServerUserName();
        password = config->GetServerPassword();
    }
    const std::string sid = web_test::WebTestSite::Login(web, account.c_str(), password.c_str());
    ASSERT_FALSE(sid.empty());
    auto webGet = [&](const std::string& route) {
        return web_test::WebTestSite::Send(web, "/" + route + "?sid=" + sid,
                                           web_test::WebTestSite::Cookie(sid));
    };
    auto webRow = [&](uint32_t id, const std::string& status) {
        const std::string page = webGet("periodic_jobs").page;
        const size_t row = page.find("<tr jid='" + std::to_string(id) + "'>");
        return row != std::string::npos &&
               page.find("<td class='job_status'>" + status + "</td>", row) < page.find("</tr>", row);
    };
    auto xmlHas = [&](uint32_t id, const std::string& status) {
        return webGet("get_jobs_status")
                   .body.find("<job id=\"" + std::to_string(id) + "\">" + status + "</job>") !=
               std::string::npos;
    };

    std::map<uint32_t, std::string> shown = listed();
    EXPECT_EQ(shown[nightly], "Running");
    EXPECT_NE(shown[idle], "Running");
    EXPECT_EQ(shown[off], "Disabled") << "a disabled job says so whatever its command does";
    EXPECT_TRUE(webRow(nightly, "Running")) << webGet("periodic_jobs").page;
    EXPECT_TRUE(webRow(off, "Disabled"));
    EXPECT_FALSE(webRow(idle, "Running"));
    EXPECT_TRUE(xmlHas(nightly, "Running")) << webGet("get_jobs_status").body;
    EXPECT_FALSE(xmlHas(idle, "Running"));

    // The stored job is untouched: still checked, armed for its next run.
    EXPECT_EQ(stored(nightly).IsRunning(), 0);
    EXPECT_EQ(stored(nightly).GetNextRun(), nextRun);
    ZOT_PeriodicJob copy;
    ASSERT_EQ(client->GetPeriodicJob(nightly, &copy), 1);
    copy.SetRunning(1);
    ASSERT_EQ(client->SetPeriodicJob(nightly, &copy), 1);
    EXPECT_EQ(stored(nightly).IsRunning(), 0) << "the running flag came from a client";

    // Once the search ends, the lists show the next run again.
    ASSERT_TRUE(server.Board()->End("nightly-cmd", 1, 0));
    ASSERT_TRUE(test_wait::WaitFor([&] { return listed()[nightly] != "Running"; }));
    EXPECT_FALSE(webRow(nightly, "Running"));
    EXPECT_FALSE(xmlHas(nightly, "Running"));
}

} // namespace
