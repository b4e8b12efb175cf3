// The server's disk space monitors: an action that fires starts its search command, or the default
// command of the monitored path, through a running task manager with scripted engines. The free space
// comes from a provider the test fills, and the monitor clock moves only when the test moves it.
#include "trovsrs/tasks/ZOT_SearchSpaceMonCtrl.h"

#include "ScriptedTaskEngine.h"
#include "common/SmtpListener.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libkor/threads/ZOT_Sync.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "qel/SpaceMonTestUtil.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zot_search_space_mon_ctrl_test {

using spacemon_test::ActionSpec;
using spacemon_test::FakeProvider;
using spacemon_test::kSecond;

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFF;

// A running task manager with scripted engines and the server's monitor engine over the same user
// configuration; the engine's threads are not started unless a test starts them.
struct MonitorFixture {
    MonitorFixture() {
        config.SetRootDir(dir.Path().c_str());
        EXPECT_EQ(user.Init(&config, nullptr), 1);
        manager = std::make_unique<ZOT_SearchTaskManager>(&config, &user, &params, nullptr);
        manager->SetEngineFactory(board.Factory());
        monitors = std::make_unique<ZOT_SearchSpaceMonCtrl>(&config, &user, nullptr);
        monitors->SetTaskManager(manager.get());
        monitors->SetProvider(&provider);
        monitors->SetClock([this] { return now.load(); });
    }
    ~MonitorFixture() {
        monitors->StopAll();
        manager->Stop();
    }

    uint32_t AddCommand(const std::string& name) {
        ZOT_MutexLock lock(*user.GetMutex());
        uint32_t id = kNoId;
        EXPECT_EQ(user.GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(id, &command), 1);
        command->AddInputDir("/data");
        return id;
    }
    // An enabled monitor of path, sampled every round, with one action; its id.
    uint32_t AddMonitor(const std::string& path, const ActionSpec& spec) {
        auto* monitor = new ZOT_SpaceMon();
        monitor->SetPath(path.c_str());
        monitor->SetEnabled(1);
        monitor->SetFrequency(0);
        auto* action = new ZOT_SpaceMonAction();
        action->SetCondType(spec.condType);
        action->SetCondValue(spec.condValue);
        action->SetCondUnits(spec.condUnits);
        action->SetSendEmail(spec.email != nullptr);
        action->SetEmailAddress(spec.email ? spec.email : "");
        action->SetEmailFormat(spec.emailFormat);
        action->SetExecuteCommand(spec.executeCommand);
        action->SetCommandType(spec.commandType);
        action->SetCommandName(spec.commandName);
        EXPECT_EQ(monitor->AddAction(action), 1);
        ZOT_SpaceMonList* list = user.GetSpaceMonitors();
        ZOT_MutexLock lock(*list->GetMutex());
        EXPECT_EQ(list->AddMonitor(monitor), 1);
        return monitor->GetMonitorId();
    }
    // One round of the engine with the figures of path, then the actions it queued, run on this thread
    // as an output worker runs them. The number of actions run.
    int Round(const std::string& path, uint64_t total, uint64_t free) {
        provider.Set(path, total, free);
        now += 60 * kSecond;
        return RunRound(monitors.get());
    }
    static int RunRound(ZOT_SearchSpaceMonCtrl* engine) {
        engine->DoCheckMonitors();
        int ran = 0;
        ZOT_SpaceMonOutputTask* task = nullptr;
        while (engine->GetOutputTaskQueue()->PopItem(0, &task)) {
            std::unique_ptr<ZOT_SpaceMonOutputTask> owned(task);
            engine->DoOutputTask(task);
            ++ran;
        }
        return ran;
    }
    // A crossing: above the condition, then below it.
    int Cross(const std::string& path) {
        Round(path, 100, 50);
        return Round(path, 100, 1);
    }
    uint32_t ActionStatus(uint32_t monitorId) {
        ZOT_SpaceMonList* list = user.GetSpaceMonitors();
        ZOT_MutexLock lock(*list->GetMutex());
        ZOT_SpaceMon* monitor = nullptr;
        if (!list->GetMonitor(monitorId, &monitor)) return 99;
        return monitor->GetActionList()->GetHead()->GetData()->GetRepStatus();
    }
    uint32_t CommandCount() {
        ZOT_MutexLock lock(*user.GetMutex());
        return user.GetCommandList()->Count();
    }
    // A copy of the command of the name, or null.
    std::unique_ptr<ZOT_SearchCommand> Command(const std::string& name) {
        ZOT_MutexLock lock(*user.GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (!user.GetCommandList()->GetCommand(name.c_str(), &command)) return nullptr;
        return std::unique_ptr<ZOT_SearchCommand>(command->Clone());
    }

    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj params{"Params"};
    ScriptBoard board;
    FakeProvider provider;
    std::atomic<uint64_t> now{133500000000000000ull};
    std::unique_ptr<ZOT_SearchTaskManager> manager;
    std::unique_ptr<ZOT_SearchSpaceMonCtrl> monitors;
};

// The server started again over what the fixture saved: its own user configuration and engine, over the
// same disks and clock (no task manager: a default command is added and saved, but not started).
struct Restarted {
    explicit Restarted(MonitorFixture& f) : fixture(f) {
        EXPECT_EQ(user.Init(&f.config, nullptr), 1);
        EXPECT_EQ(user.LoadConfig(&f.config), 1);
        monitors = std::make_unique<ZOT_SearchSpaceMonCtrl>(&f.config, &user, nullptr);
        monitors->SetProvider(&f.provider);
        monitors->SetClock([&f] { return f.now.load(); });
    }
    ~Restarted() { monitors->StopAll(); }
    int Round(const std::string& path, uint64_t total, uint64_t free) {
        fixture.provider.Set(path, total, free);
        fixture.now += 60 * kSecond;
        return MonitorFixture::RunRound(monitors.get());
    }

    MonitorFixture& fixture;
    ZOT_SearchConfigUser user{&fixture.config, nullptr};
    std::unique_ptr<ZOT_SearchSpaceMonCtrl> monitors;
};

const ActionSpec kDefaultAction{.executeCommand = 1, .commandType = ZOT_SPACEMON_COMMAND_DEFAULT};

// The command's rules as "type:operator:value:unit" words, in order.
std::string DescribeRules(ZOT_SearchCommand* command) {
    std::string text;
    for (auto* item = command->GetSearchRules()->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        auto* rule = dynamic_cast<ZOT_SearchRuleTime*>(item->GetData());
        if (!rule) return "not a time rule";
        text += (text.empty() ? "" : " ") + std::to_string(rule->GetRuleType()) + ":" +
                std::to_string(rule->GetRuleOperator()) + ":" + std::to_string(rule->GetFirstValue()) + ":" +
                std::to_string(rule->GetUnit());
    }
    return text;
}

} // namespace

// A monitor disabled after its maximum number of errors is disabled in the saved configuration too, so
// that a restart does not sample it, warn and disable it again.
TEST(ZOT_SearchSpaceMonCtrl, MonitorDisabledAfterItsErrorsIsSavedDisabled) {
    MonitorFixture f;
    const uint32_t id = f.AddMonitor("/gone", ActionSpec{});
    {
        ZOT_MutexLock lock(*f.user.GetSpaceMonitors()->GetMutex());
        ZOT_SpaceMon* monitor = nullptr;
        ASSERT_EQ(f.user.GetSpaceMonitors()->GetMonitor(id, &monitor), 1);
        monitor->SetAutoDisable(1);
        monitor->SetMaxErrorCount(3);
    }
    uint32_t error = 0;
    ASSERT_TRUE(f.user.SaveConfig(&error)) << error;
    auto storedEnabled = [&] {
        QEL_Config config{QEL_PRODUCT_SERVER};
        config.SetRootDir(f.dir.Path().c_str());
        ZOT_SearchConfigUser stored{&config, nullptr};
        uint32_t loadError = 0;
        ZOT_SpaceMon* monitor = nullptr;
        if (!stored.Init(&config, nullptr) || !stored.LoadConfig(&config, &loadError) ||
            !stored.GetSpaceMonitors()->GetMonitor(id, &monitor))
            return -1;
        return monitor->IsEnabled();
    };
    ASSERT_EQ(storedEnabled(), 1);
    for (int round = 1; round <= 3; ++round) {
        f.now += kSecond;
        f.monitors->DoCheckMonitors();
    }
    EXPECT_EQ(f.provider.Calls("/gone"), 3);
    EXPECT_EQ(storedEnabled(), 0);
}

// An action that fired is saved fired and one re-armed is saved armed: a restart while the disk is still
// full runs nothing until a new crossing, and after a restart the next crossing fires again.
TEST(ZOT_SearchSpaceMonCtrl, FiredActionIsSavedSoARestartRunsItOnlyOnANewCrossing) {
    MonitorFixture f;
    const std::string path = "/full";
    f.AddMonitor(path, kDefaultAction);
    uint32_t error = 0;
    ASSERT_TRUE(f.user.SaveConfig(&error)) << error;
    ASSERT_EQ(f.Cross(path), 1);
    {
        Restarted server(f);
        EXPECT_EQ(server.Round(path, 100, 1), 0) << "still full after the restart: no new crossing";
        EXPECT_EQ(server.Round(path, 100, 1), 0);
        EXPECT_EQ(server.Round(path, 100, 50), 0);
    }
    Restarted server(f);
    EXPECT_EQ(server.Round(path, 100, 1), 1) << "re-armed before the restart: this is a new crossing";
}

TEST(ZOT_SearchSpaceMonCtrlThreads, FirstCrossingAddsTheDefaultCommandAndTheNextReusesIt) {
    MonitorFixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    const std::string path = "/srv/data files";
    const std::string name = "Disk Space Monitor - " + path;
    const uint32_t monitor = f.AddMonitor(path, kDefaultAction);
    // Another search runs and fills the only slot, so only a start at once (not a queued one) runs the
    // monitor's search now.
    f.user.SetMaxActiveTasks(1);
    ASSERT_EQ(f.manager->StartCommand(f.AddCommand("Busy"), nullptr), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 1; }));
    ASSERT_EQ(f.Cross(path), 1);
    EXPECT_EQ(f.ActionStatus(monitor), static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK));
    EXPECT_EQ(f.board.EngineStatus(name), 11u) << "started at once";
    ASSERT_EQ(f.CommandCount(), 2u);
    auto command = f.Command(name);
    ASSERT_TRUE(command);
    EXPECT_STREQ(command->GetReportTitle(), ("Disk Space Monitor Report - " + path).c_str());
    ASSERT_EQ(command->GetInputs()->Count(), 1u);
    EXPECT_STREQ(command->GetInputs()->GetHead()->GetName(), path.c_str());
    EXPECT_EQ(command->GetSearchRules()->GetRuleLogic(), 0u);
    EXPECT_EQ(DescribeRules(command.get()), "9:14:0:0 10:14:0:0");
    EXPECT_EQ(command->GetSendReport(), 0);
    // Its record (owner 0) is freed once answered and released.
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRequestRecordCount() == 0; }));

    // Saved with the configuration: a restart finds it.
    ZOT_SearchConfigUser reread(&f.config, nullptr);
    ASSERT_EQ(reread.Init(&f.config, nullptr), 1);
    ASSERT_EQ(reread.LoadConfig(&f.config), 1);
    ZOT_SearchCommand* stored = nullptr;
    EXPECT_EQ(reread.GetCommandList()->GetCommand(name.c_str(), &stored), 1);

    // The next crossing starts the same command again.
    ASSERT_TRUE(f.board.End(name, 1, 0));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 1; }));
    ASSERT_EQ(f.Cross(path), 1);
    EXPECT_EQ(f.CommandCount(), 2u);
    EXPECT_EQ(f.board.created.load(), 3u);
    EXPECT_EQ(f.board.EngineStatus(name), 11u);
}

// The default command is added as one change with its save: one whose save fails is taken back and
// not started (the action fails), and the next crossing adds it once the disk takes the save.
TEST(ZOT_SearchSpaceMonCtrlThreads, ADefaultCommandWhoseSaveFailsIsTakenBackAndNotStarted) {
    MonitorFixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    const std::string path = "/srv/full";
    const uint32_t monitor = f.AddMonitor(path, kDefaultAction);
    ZOT_CaptureLogSink log;
    ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
    const int ran = f.Cross(path);
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    ASSERT_EQ(ran, 1);
    EXPECT_EQ(f.ActionStatus(monitor), static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR));
    EXPECT_EQ(f.CommandCount(), 0u);
    EXPECT_EQ(f.board.created.load(), 0u);
    EXPECT_TRUE(log.Contains("No space left on device", 5));
    ASSERT_EQ(f.Cross(path), 1);
    EXPECT_EQ(f.CommandCount(), 1u);
    EXPECT_EQ(f.ActionStatus(monitor), static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK));
}

TEST(ZOT_SearchSpaceMonCtrlThreads, EmailSettingsOfTheActionGoToTheDefaultCommandOnlyWhenItSendsEmail) {
    const struct {
        const char* email;
        uint32_t format;
        int sendReport;
        const char* address;
    } cases[] = {
        {"ops@example.org", 1, 1, "ops@example.org"},
        {"web@example.org", 0, 1, "web@example.org"},
        {nullptr, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email ? c.email : "no e-mail");
        smtp_test::SmtpListener server;
        MonitorFixture f;
        f.user.SetEmailServer("127.0.0.1");
        f.user.SetEmailServerPort(server.Port());
        f.user.SetEmailAddress("trovix@example.org");
        ASSERT_EQ(f.manager->Start(), 1);
        ActionSpec spec = kDefaultAction;
        spec.email = c.email;
        spec.emailFormat = c.format;
        f.AddMonitor("/vol", spec);
        ASSERT_EQ(f.Cross("/vol"), 1);
        // The action's own notice goes out before its command runs.
        if (c.email) {
            ASSERT_TRUE(test_wait::WaitFor([&] { return server.Deliveries().size() == 1; }));
        }
        const auto mails = server.Deliveries();
        ASSERT_EQ(mails.size(), c.email ? 1u : 0u);
        if (c.email) {
            EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"<" + std::string(c.email) + ">"});
        }
        auto command = f.Command("Disk Space Monitor - /vol");
        ASSERT_TRUE(command);
        EXPECT_EQ(command->GetSendReport(), c.sendReport);
        EXPECT_STREQ(command->GetSendReportAddress(), c.address);
        if (c.sendReport) {
            EXPECT_EQ(command->GetSendReportFormat(), c.format);
        }
        EXPECT_EQ(f.board.EngineStatus("Disk Space Monitor - /vol"), 11u);
    }
}

TEST(ZOT_SearchSpaceMonCtrlThreads, AlwaysTrueMonitorMailsItsNoticeAndThenTheReportOfItsCommand) {
    smtp_test::SmtpListener server;
    MonitorFixture f;
    ASSERT_TRUE(f.user.SetReportsDirectory((f.dir.Path() + "/reports").c_str()));
    ZOT_SearchReportManager reports(&f.config, &f.user, nullptr);
    ASSERT_EQ(reports.Init(), 1);
    f.manager->SetReportManager(&reports);
    f.user.SetEmailServer("127.0.0.1");
    f.user.SetEmailServerPort(server.Port());
    f.user.SetEmailAddress("trovix@example.org");
    ASSERT_EQ(f.manager->Start(), 1);
    ActionSpec spec = kDefaultAction;
    spec.condValue = 101; // free space below 101 %: always
    spec.email = "ops@example.org";
    spec.emailFormat = 0;
    f.AddMonitor("/vol", spec);
    ASSERT_EQ(f.Round("/vol", 100, 50), 1);
    const std::string name = "Disk Space Monitor - /vol";
    ASSERT_TRUE(test_wait::WaitFor([&] { return server.Deliveries().size() == 1; }));
    ASSERT_TRUE(f.board.End(name, 1, 2));
    ASSERT_TRUE(test_wait::WaitFor([&] { return server.Deliveries().size() == 2; }))
        << server.Deliveries().size();
    const auto mails = server.Deliveries();
    EXPECT_EQ(mails[0].Header("Subject"), name);
    EXPECT_EQ(mails[1].Header("Subject"), "Trovix Search Report - " + name);
    EXPECT_EQ(mails[1].rcpt, std::vector<std::string>{"<ops@example.org>"});
    EXPECT_NE(mails[1].Header("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(smtp_test::DecodeQuotedPrintable(mails[1].data).find("found1.txt"), std::string::npos);
    EXPECT_EQ(reports.GetReportCount(), 1u);
    f.manager->Stop(); // before the store goes
}

TEST(ZOT_SearchSpaceMonCtrlThreads, NamedCommandRunsAndADeletedOneIsLoggedAndStartsNothing) {
    ZOT_CaptureLogSink log;
    MonitorFixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    f.AddCommand("Cleanup");
    const uint32_t named = f.AddMonitor("/a", ActionSpec{.executeCommand = 1, .commandName = "Cleanup"});
    ASSERT_EQ(f.Cross("/a"), 1);
    EXPECT_EQ(f.board.EngineStatus("Cleanup"), 11u);
    EXPECT_EQ(f.ActionStatus(named), static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK));

    const uint32_t deleted = f.AddMonitor("/b", ActionSpec{.executeCommand = 1, .commandName = "Gone"});
    // A name differing only in case is another name.
    const uint32_t cased = f.AddMonitor("/c", ActionSpec{.executeCommand = 1, .commandName = "cleanup"});
    f.provider.Set("/b", 100, 50);
    f.provider.Set("/c", 100, 50);
    f.Round("/a", 100, 1);
    f.provider.Set("/b", 100, 1);
    f.provider.Set("/c", 100, 1);
    f.Round("/a", 100, 1);
    EXPECT_EQ(f.ActionStatus(deleted), static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR));
    EXPECT_EQ(f.ActionStatus(cased), static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR));
    EXPECT_TRUE(log.Contains("Invalid command name - Gone", 5));
    EXPECT_TRUE(log.Contains("Invalid command name - cleanup", 5));
    EXPECT_EQ(f.board.created.load(), 1u);
    EXPECT_EQ(f.CommandCount(), 1u);
}

TEST(ZOT_SearchSpaceMonCtrlThreads, StoppedTaskManagerRefusesTheStartAtOnce) {
    ZOT_CaptureLogSink log;
    MonitorFixture f;
    f.AddCommand("Cleanup");
    ZOT_SpaceMonAction action;
    action.SetExecuteCommand(1);
    action.SetCommandName("Cleanup");
    ZOT_SpaceMon monitor;
    monitor.SetPath("/d");
    for (const bool wasStarted : {false, true}) {
        SCOPED_TRACE(wasStarted ? "stopped after a run" : "never started");
        if (wasStarted) {
            ASSERT_EQ(f.manager->Start(), 1);
            ASSERT_EQ(f.manager->Stop(), 1);
        }
        log.Clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(f.monitors->ExecuteCommand(&action), 0);
        EXPECT_EQ(f.monitors->ExecuteDefaultCommand(&monitor, &action), 0);
        // Far below the start's time-out of 60 s: refused, not waited out. A refusal takes milliseconds, so
        // the bound leaves room for a machine thousands of times slower and stays below one waited-out start.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(log.Contains("Cannot Start Command: Cleanup", 5));
        EXPECT_TRUE(log.Contains("Cannot Start Command: Disk Space Monitor - /d", 5));
        EXPECT_EQ(f.manager->GetQueuedCommands(), 0u);
        EXPECT_EQ(f.board.created.load(), 0u);
    }
}

// The full engine: its monitor thread samples, its output worker starts the command and waits for the
// task manager. While that start is held up inside the task manager, request threads can still use the
// monitor list.
TEST(ZOT_SearchSpaceMonCtrlThreads, WorkerWaitingForAStartHoldsNoMonitorListLock) {
    MonitorFixture f;
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool entered = false, open = false;
    ZOT_SearchTaskEngineFactory scripted = f.board.Factory();
    f.manager->SetEngineFactory([&](QEL_Config* c, QEL_ConfigUser* u, ZOT_ConfigObj* p) {
        std::unique_lock lock(gateLock);
        entered = true;
        gateChanged.notify_all();
        // Held longer than the test waits for the list's lock below, so that a worker keeping that lock
        // while it waits here fails the test instead of letting go in time.
        gateChanged.wait_for(lock, 2 * test_wait::kPatience, [&] { return open; });
        return scripted(c, u, p);
    });
    ASSERT_EQ(f.manager->Start(), 1);
    const uint32_t monitor = f.AddMonitor("/full", kDefaultAction);
    f.provider.Set("/full", 100, 1);
    ASSERT_EQ(f.monitors->StartProcess(1, 1, 1), 1);
    {
        std::unique_lock lock(gateLock);
        ASSERT_TRUE(gateChanged.wait_for(lock, test_wait::kPatience, [&] { return entered; }))
            << "the action reached the task manager";
    }
    ZOT_Mutex* list = f.user.GetSpaceMonitors()->GetMutex();
    const uint32_t locked = list->Lock(test_wait::kPatienceMs);
    EXPECT_EQ(locked, ZOT_WAIT_OBTAINED);
    if (locked == ZOT_WAIT_OBTAINED) list->Unlock();
    {
        std::lock_guard lock(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    ASSERT_TRUE(test_wait::WaitFor(
        [&] { return f.ActionStatus(monitor) == static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK); }));
    EXPECT_EQ(f.board.EngineStatus("Disk Space Monitor - /full"), 11u);
    EXPECT_EQ(f.monitors->StopAll(), 1);
}

// Monitors that cross at once and name the same command run it once for that crossing, also when each
// run is over before the next monitor's action is taken (a quick search) and when a monitor that reads
// the disk less often sees the same crossing a round later; a crossing while it runs folds into that run,
// and a later crossing runs it again.
TEST(ZOT_SearchSpaceMonCtrlThreads, MonitorsCrossingAtOnceRunTheirSharedCommandOncePerCrossing) {
    ZOT_CaptureLogSink log;
    MonitorFixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    const std::string shared = "/shared", other = "/other";
    const std::string sharedName = "Disk Space Monitor - " + shared;
    f.AddCommand("Cleanup");
    std::vector<uint32_t> monitors;
    for (int i = 0; i < 4; ++i)
        monitors.push_back(f.AddMonitor(shared, kDefaultAction));
    // Named after the default command of the path: the same command.
    monitors.push_back(
        f.AddMonitor(shared, ActionSpec{.executeCommand = 1, .commandName = sharedName.c_str()}));
    for (int i = 0; i < 3; ++i)
        monitors.push_back(f.AddMonitor(shared, ActionSpec{.executeCommand = 1, .commandName = "Cleanup"}));
    monitors.push_back(f.AddMonitor(other, kDefaultAction));
    // Reads the disk every other round.
    const uint32_t slow = f.AddMonitor(shared, kDefaultAction);
    monitors.push_back(slow);
    {
        ZOT_MutexLock lock(*f.user.GetSpaceMonitors()->GetMutex());
        ZOT_SpaceMon* monitor = nullptr;
        ASSERT_EQ(f.user.GetSpaceMonitors()->GetMonitor(slow, &monitor), 1);
        monitor->SetFrequency(120);
    }

    // One round with the figures of both disks; each action is taken as an output worker takes it, and
    // ends at once when quick (the search it started is over before the next action is taken).
    auto round = [&](uint64_t free, bool quick) {
        f.provider.Set(shared, 100, free);
        f.provider.Set(other, 100, free);
        f.now += 60 * kSecond;
        f.monitors->DoCheckMonitors();
        int ran = 0;
        ZOT_SpaceMonOutputTask* task = nullptr;
        while (f.monitors->GetOutputTaskQueue()->PopItem(0, &task)) {
            std::unique_ptr<ZOT_SpaceMonOutputTask> owned(task);
            f.monitors->DoOutputTask(task);
            ++ran;
            if (!quick) continue;
            for (const std::string& name :
                 {sharedName, std::string("Cleanup"), "Disk Space Monitor - " + other})
                if (f.board.EngineStatus(name) == 11) EXPECT_TRUE(f.board.End(name, 1, 0)) << name;
            EXPECT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 0; }));
        }
        return ran;
    };
    auto allActionsOk = [&] {
        for (uint32_t id : monitors)
            if (f.ActionStatus(id) != static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK)) return false;
        return true;
    };

    round(50, true);
    ASSERT_EQ(round(1, true), 9);
    EXPECT_EQ(f.board.created.load(), 3u) << "one run of each of the three commands";
    ASSERT_EQ(round(1, true), 1) << "the slow monitor sees the crossing";
    EXPECT_EQ(f.board.created.load(), 3u) << "the slow monitor's crossing came before the run began";
    EXPECT_TRUE(allActionsOk());
    EXPECT_TRUE(log.Contains("Disk space monitor /shared: " + sharedName +
                                 " was started for a crossing that came at the same time; not started again",
                             3));
    EXPECT_TRUE(log.Contains("Disk space monitor /shared: Cleanup was started for a crossing that came at "
                             "the same time; not started "
                             "again",
                             3));

    // The next crossing comes while the shared command still runs: it folds into that run.
    round(50, true);
    log.Clear();
    ASSERT_EQ(round(1, false), 9);
    EXPECT_EQ(f.board.created.load(), 6u) << "a new crossing runs each command once again";
    round(50, false);
    ASSERT_EQ(round(1, false), 9);
    EXPECT_EQ(f.board.created.load(), 6u) << "a crossing while the command runs starts nothing";
    EXPECT_TRUE(allActionsOk());
    EXPECT_TRUE(log.Contains(
        "Disk space monitor /shared: " + sharedName + " is still running; not started again", 3));
}

} // namespace zot_search_space_mon_ctrl_test
