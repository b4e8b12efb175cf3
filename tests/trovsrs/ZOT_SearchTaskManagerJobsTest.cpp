// The periodic jobs of the task manager: which jobs start, what they start and how a job that cannot
// run is disabled, with scripted engines and a schedule clock that only the test moves.
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "ScriptedTaskEngine.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zot_search_task_manager_jobs_test {

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr int64_t kHour = 3600;
// 2026-03-02 10:00:00 UTC, a Monday.
constexpr int64_t kStart = 1772445600;

struct JobSpec {
    int enabled = 1;
    int running = 0;
    int startNow = 1;
    uint32_t startMode = 1;
    uint32_t hours = 1; // period; 0 cannot be armed
};

// A task manager (its thread not started unless a test starts it) with scripted engines and a job clock.
struct JobsFixture {
    JobsFixture() {
        config.SetRootDir(dir.Path().c_str());
        manager = std::make_unique<ZOT_SearchTaskManager>(&config, &user, &params, nullptr);
        manager->SetEngineFactory(board.Factory());
        manager->SetJobClock([this] { return now.load(); });
    }
    ~JobsFixture() { manager->Stop(); }

    uint32_t AddCommand(const std::string& name) {
        ZOT_MutexLock lock(*user.GetMutex());
        uint32_t id = kNoId;
        EXPECT_EQ(user.GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(id, &command), 1);
        command->AddInputDir("/data");
        return id;
    }
    void DeleteCommand(uint32_t id) {
        ZOT_MutexLock lock(*user.GetMutex());
        EXPECT_EQ(user.GetCommandList()->DeleteCommand(id), 1);
    }
    uint32_t AddJob(const std::string& name, std::initializer_list<uint32_t> commands, const JobSpec& spec) {
        ZOT_MutexLock lock(*user.GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_EQ(user.GetPeriodicJobs()->AddJobA(name.c_str(), &job), 1);
        job->SetEnabled(spec.enabled);
        job->SetRunning(spec.running);
        job->SetStartNow(spec.startNow);
        job->SetStartMode(spec.startMode);
        job->SetTimeUnits(ZOT_JOB_UNITS_HOURS);
        job->SetTimeValue(spec.hours);
        for (uint32_t id : commands)
            EXPECT_EQ(job->AddCommand(id), 1);
        return job->GetJobId();
    }
    // A copy of the listed job, read under the lock.
    ZOT_PeriodicJob Job(uint32_t id) {
        ZOT_MutexLock lock(*user.GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_EQ(user.GetPeriodicJobs()->GetJob(id, &job), 1);
        return job ? ZOT_PeriodicJob(*job) : ZOT_PeriodicJob();
    }
    uint32_t LastTask(uint32_t commandId) {
        ZOT_MutexLock lock(*user.GetMutex());
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(commandId, &command), 1);
        return command ? command->GetLastTaskId() : kNoId;
    }
    uint32_t Status(uint32_t commandId) { return manager->GetTaskStatus(LastTask(commandId)); }

    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj params{"Params"};
    ScriptBoard board;
    std::atomic<int64_t> now{kStart};
    std::unique_ptr<ZOT_SearchTaskManager> manager;
};

// ---- One check, called as the manager's thread calls it ------------------------------------------------

TEST(ZOT_SearchTaskManagerJobs, OnlyEnabledJobsThatAreNotRunningStartEvenWithStartNow) {
    const struct {
        const char* why;
        int enabled, running;
        bool starts;
    } cases[] = {
        {"disabled", 0, 0, false},
        {"running", 1, 1, false},
        {"disabled and running", 0, 1, false},
        {"enabled", 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        JobsFixture f;
        const uint32_t command = f.AddCommand("Nightly");
        const uint32_t job = f.AddJob("Job", {command}, {.enabled = c.enabled, .running = c.running});
        EXPECT_EQ(f.manager->CheckPeriodicJobs(), 1);
        EXPECT_EQ(f.board.created.load(), c.starts ? 1u : 0u);
        EXPECT_EQ(f.manager->GetRunningTasks(), c.starts ? 1u : 0u);
        // A job that is skipped keeps its request for a later check.
        EXPECT_EQ(f.Job(job).GetStartNow(), c.starts ? 0 : 1);
        EXPECT_EQ(f.Job(job).IsEnabled(), c.enabled);
    }
}

TEST(ZOT_SearchTaskManagerJobs, StartNowStartsInOneCheckConsumesTheFlagAndRearmsTheSchedule) {
    ZOT_CaptureLogSink log;
    JobsFixture f;
    const uint32_t command = f.AddCommand("Nightly");
    const uint32_t job = f.AddJob("Hourly", {command}, {});
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.Status(command), static_cast<uint32_t>(ZOT_TASK_RUNNING));
    EXPECT_EQ(f.Job(job).GetStartNow(), 0);
    EXPECT_EQ(f.Job(job).IsEnabled(), 1);
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart + kHour);
    EXPECT_TRUE(log.Contains("Hourly - periodic job started", 3));

    // Not due again before its next run: the finished search is not started again.
    ASSERT_TRUE(f.board.End("Nightly", 1, 0));
    f.manager->CheckActiveTasks();
    f.now = kStart + kHour - 1;
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.board.created.load(), 1u);
    // Due by its schedule alone.
    f.now = kStart + kHour;
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.board.created.load(), 2u);
    EXPECT_EQ(f.Status(command), static_cast<uint32_t>(ZOT_TASK_RUNNING));
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart + 2 * kHour);
}

TEST(ZOT_SearchTaskManagerJobs, JobThatCannotRunIsDisabledWithItsMessageAndStartsNothing) {
    const struct {
        const char* why;
        bool deleteSecond;
        bool noCommands;
        uint32_t hours;
        const char* message; // "" when none; %ID% stands for the deleted command's id
    } cases[] = {
        {"deleted command", true, false, 1, "Periodic Job: Broken - invalid command ID - %ID%"},
        {"no commands", false, true, 1, "No commands configured for periodic job - Broken"},
        {"schedule cannot be armed", false, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ZOT_CaptureLogSink log;
        JobsFixture f;
        const uint32_t first = f.AddCommand("First");
        const uint32_t second = f.AddCommand("Second");
        const uint32_t third = f.AddCommand("Third");
        const uint32_t job =
            c.noCommands ? f.AddJob("Broken", {}, {.hours = c.hours})
                         : f.AddJob("Broken", {first, second, third}, {.startMode = 0, .hours = c.hours});
        if (c.deleteSecond) f.DeleteCommand(second);
        f.manager->CheckPeriodicJobs();
        EXPECT_EQ(f.board.created.load(), 0u);
        EXPECT_EQ(f.manager->GetTaskCount(), 0u);
        EXPECT_EQ(f.Job(job).IsEnabled(), 0);
        EXPECT_EQ(f.Job(job).GetStartNow(), 0);
        std::string message = c.message;
        if (const size_t at = message.find("%ID%"); at != std::string::npos)
            message.replace(at, 4, std::to_string(second));
        if (!message.empty()) {
            EXPECT_TRUE(log.Contains(message, 5)) << message;
        }
        EXPECT_FALSE(log.Contains("periodic job started"));
        // Disabled, it stays so: the next due time starts nothing.
        f.now = kStart + 10 * kHour;
        f.manager->CheckPeriodicJobs();
        EXPECT_EQ(f.board.created.load(), 0u);
    }
}

TEST(ZOT_SearchTaskManagerJobs, ParallelStartsEveryCommandSequentialOneAndLeavesThePendingRest) {
    const struct {
        uint32_t startMode;
        uint32_t running, pending;
    } cases[] = {{1, 3, 0}, {7, 3, 0}, {0, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start mode " << c.startMode);
        JobsFixture f;
        const uint32_t a = f.AddCommand("A"), b = f.AddCommand("B"), cc = f.AddCommand("C");
        f.AddJob("Three", {a, b, cc}, {.startMode = c.startMode});
        f.manager->CheckPeriodicJobs();
        EXPECT_EQ(f.manager->GetRunningTasks(), c.running);
        EXPECT_EQ(f.manager->GetPendingTasks(), c.pending);
        EXPECT_EQ(f.Status(a), static_cast<uint32_t>(ZOT_TASK_RUNNING));
        const uint32_t rest = c.pending ? ZOT_TASK_PENDING : ZOT_TASK_RUNNING;
        EXPECT_EQ(f.Status(b), rest);
        EXPECT_EQ(f.Status(cc), rest);
    }
}

TEST(ZOT_SearchTaskManagerJobs, CommandStillActiveFromThePreviousRunIsNotStartedTwice) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        ZOT_CaptureLogSink log;
        JobsFixture f;
        const uint32_t command = f.AddCommand("Long");
        uint32_t first = kNoId;
        ASSERT_EQ(f.manager->DoStartTask(command, 1, 0, &first), 1);
        if (paused) {
            ASSERT_EQ(f.manager->DoPauseTask(first), 1);
        }
        f.AddJob("Job", {command}, {});
        f.manager->CheckPeriodicJobs();
        EXPECT_EQ(f.board.created.load(), 1u);
        EXPECT_EQ(f.manager->GetTaskCount(), 1u);
        EXPECT_EQ(f.LastTask(command), first);
        EXPECT_EQ(f.manager->GetRunningTasks(), 1u);
        EXPECT_EQ(f.manager->GetTaskStatus(first), static_cast<uint32_t>(ZOT_TASK_RUNNING));
        // A running search is not started again, and the log says so instead of "started"; a paused one
        // is continued.
        EXPECT_EQ(!paused,
                  log.Contains("Job - periodic job run skipped: its command is still running (Long)", 3));
        EXPECT_EQ(paused, log.Contains("Job - periodic job started", 3));
    }
}

TEST(ZOT_SearchTaskManagerJobs, CommandThatFailsToStartStopsTheRestAndTheJobStaysEnabled) {
    ZOT_CaptureLogSink log;
    JobsFixture f;
    const uint32_t a = f.AddCommand("A"), b = f.AddCommand("B"), c = f.AddCommand("C");
    f.board.failStart.insert("B");
    const uint32_t job = f.AddJob("Job", {a, b, c}, {});
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.Status(a), static_cast<uint32_t>(ZOT_TASK_RUNNING));
    EXPECT_EQ(f.LastTask(c), kNoId);
    EXPECT_TRUE(log.Contains(
        "ZOT_SearchTaskManager::StartPeriodicJob: cannot start command - " + std::to_string(b), 5));
    EXPECT_FALSE(log.Contains("periodic job started"));
    EXPECT_EQ(f.Job(job).IsEnabled(), 1);
    // Re-armed before the start: the failure does not make it due again at once.
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart + kHour);
    const uint32_t created = f.board.created.load();
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.board.created.load(), created);
}

TEST(ZOT_SearchTaskManagerJobs, CommandDeletedWhileTheJobStartsStopsTheRest) {
    ZOT_CaptureLogSink log;
    JobsFixture f;
    const uint32_t a = f.AddCommand("A"), b = f.AddCommand("B"), c = f.AddCommand("C");
    // B goes while A's search is being made: after the job's check, before B's start.
    ZOT_SearchTaskEngineFactory scripted = f.board.Factory();
    f.manager->SetEngineFactory([&](QEL_Config* config, QEL_ConfigUser* user, ZOT_ConfigObj* params) {
        if (f.board.created.load() == 0) f.DeleteCommand(b);
        return scripted(config, user, params);
    });
    const uint32_t job = f.AddJob("Job", {a, b, c}, {});
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.Status(a), static_cast<uint32_t>(ZOT_TASK_RUNNING));
    EXPECT_EQ(f.LastTask(c), kNoId);
    EXPECT_TRUE(log.Contains(
        "ZOT_SearchTaskManager::StartPeriodicJob: Invalid command ID - " + std::to_string(b), 5));
    EXPECT_FALSE(log.Contains("periodic job started"));
    EXPECT_EQ(f.Job(job).IsEnabled(), 1);
}

TEST(ZOT_SearchTaskManagerJobs, JobThatWasDueWhileTheServerWasDownRunsOnceAndKeepsItsPhase) {
    JobsFixture f;
    const uint32_t command = f.AddCommand("Hourly");
    const uint32_t job = f.AddJob("Job", {command}, {.startNow = 0});
    f.manager->CheckPeriodicJobs(); // arms the schedule at 11:00
    ASSERT_EQ(f.Job(job).GetNextRun(), kStart + kHour);
    EXPECT_EQ(f.board.created.load(), 0u);

    f.now = kStart + 5 * kHour + 600; // five runs missed
    for (int cycle = 0; cycle < 5; ++cycle) {
        f.manager->CheckPeriodicJobs();
        // Whatever ran is finished, so that a second start would make a new search.
        f.board.End("Hourly", 1, 0);
        f.manager->CheckActiveTasks();
    }
    EXPECT_EQ(f.board.created.load(), 1u);
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart + 6 * kHour);
}

// The clock set back a day and a half: the stored next run is pulled back to the first run after the new
// time and saved at once, so that a restart does not bring the late one back; the runs in between are made.
TEST(ZOT_SearchTaskManagerJobs, ClockSetBackPullsTheNextRunBackAndSavesIt) {
    JobsFixture f;
    ASSERT_TRUE(f.user.Init(&f.config, nullptr));
    const uint32_t command = f.AddCommand("Hourly");
    const uint32_t job = f.AddJob("Job", {command}, {.startNow = 0});
    f.manager->CheckPeriodicJobs(); // arms the schedule at 11:00
    ASSERT_EQ(f.Job(job).GetNextRun(), kStart + kHour);

    f.now = kStart - 36 * kHour + 600;
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart - 35 * kHour);
    EXPECT_EQ(f.board.created.load(), 0u);
    {
        QEL_Config config{QEL_PRODUCT_SERVER};
        config.SetRootDir(f.dir.Path().c_str());
        ZOT_SearchConfigUser stored{&config, nullptr};
        ASSERT_TRUE(stored.Init(&config, nullptr));
        uint32_t error = 0;
        ASSERT_TRUE(stored.LoadConfig(&config, &error)) << error;
        ZOT_PeriodicJob* saved = nullptr;
        ASSERT_EQ(stored.GetPeriodicJobs()->GetJob(job, &saved), 1);
        EXPECT_EQ(saved->GetNextRun(), kStart - 35 * kHour);
    }
    f.now = kStart - 35 * kHour;
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.board.created.load(), 1u);
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart - 34 * kHour);
}

// The server's save of its jobs' state writes the jobs and the commands anew and takes the other parts as
// last saved: the users' part keeps the login copy of the save that wrote it, so that save held the owner
// lock for none of the users. What it wrote reads back.
TEST(ZOT_SearchTaskManagerJobs, TheJobStateSaveWritesTheJobsAndCommandsAndTakesTheRestAsSaved) {
    JobsFixture f;
    ASSERT_TRUE(f.user.Init(&f.config, nullptr));
    const uint32_t command = f.AddCommand("Hourly");
    const uint32_t job = f.AddJob("Job", {command}, {.startNow = 0});
    f.manager->CheckPeriodicJobs(); // arms the schedule at 11:00
    {
        ZOT_MutexLock lock(*f.user.GetMutex());
        auto* user = new ZOT_QelUser();
        user->SetUserName("ann");
        user->SetPassword("ann-secret");
        ASSERT_TRUE(f.user.GetUserList()->AddUser(user));
        ZOT_SearchCommand* listed = nullptr;
        ASSERT_EQ(f.user.GetCommandList()->GetCommand(command, &listed), 1);
        listed->SetTotalFiles(77); // a run's figures, written without a change
    }
    uint32_t error = 0;
    ASSERT_TRUE(f.user.SaveConfig(&error)) << error;
    const uint64_t usersWritten = f.user.GetSavedLogins()->GetSerial();
    {
        ZOT_MutexLock lock(*f.user.GetMutex());
        ZOT_SearchCommand* listed = nullptr;
        ASSERT_EQ(f.user.GetCommandList()->GetCommand(command, &listed), 1);
        listed->SetTotalFiles(78);
    }

    f.now = kStart - 36 * kHour + 600; // the clock set back: the next run is pulled back and saved
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.user.GetSavedLogins()->GetSerial(), usersWritten) << "the users were written anew";
    QEL_Config config{QEL_PRODUCT_SERVER};
    config.SetRootDir(f.dir.Path().c_str());
    ZOT_SearchConfigUser stored{&config, nullptr};
    ASSERT_TRUE(stored.Init(&config, nullptr));
    ASSERT_TRUE(stored.LoadConfig(&config, &error)) << error;
    ZOT_PeriodicJob* saved = nullptr;
    ASSERT_EQ(stored.GetPeriodicJobs()->GetJob(job, &saved), 1);
    EXPECT_EQ(saved->GetNextRun(), kStart - 35 * kHour);
    ZOT_SearchCommand* savedCommand = nullptr;
    ASSERT_EQ(stored.GetCommandList()->GetCommand(command, &savedCommand), 1);
    EXPECT_EQ(savedCommand->GetTotalFiles(), 78u);
    EXPECT_TRUE(stored.GetUserList()->IsUserExists("ann"));
}

// ---- On the manager's thread -----------------------------------------------------------------------------

TEST(ZOT_SearchTaskManagerJobsThreads, StartNowSetWhileTheManagerRunsStartsTheJob) {
    JobsFixture f;
    const uint32_t command = f.AddCommand("Nightly");
    const uint32_t job = f.AddJob("Job", {command}, {.startNow = 0});
    ASSERT_EQ(f.manager->Start(), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.Job(job).GetNextRun() != 0; }))
        << "the thread checks the jobs";
    EXPECT_EQ(f.board.created.load(), 0u);
    {
        ZOT_MutexLock lock(*f.user.GetMutex());
        ZOT_PeriodicJob* listed = nullptr;
        ASSERT_EQ(f.user.GetPeriodicJobs()->GetJob(job, &listed), 1);
        listed->SetStartNow(1);
    }
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 1; }));
    EXPECT_EQ(f.Job(job).GetStartNow(), 0);
    EXPECT_EQ(f.Status(command), static_cast<uint32_t>(ZOT_TASK_RUNNING));
    EXPECT_EQ(f.manager->Stop(), 1);
}

// A request thread arms a job (at the next second of the clock) just after a check of the jobs read the
// clock: whether that lands before the check holds the jobs' lock or after it, the job keeps its whole
// period. The check never takes it for a job whose clock was set back, pulling its run back to now.
TEST(ZOT_SearchTaskManagerJobsThreads, AJobArmedAsACheckReadsTheClockKeepsItsPeriod) {
    JobsFixture f;
    const uint32_t command = f.AddCommand("Hourly");
    std::atomic<bool> clockRead{false}, armed{false}, checkHoldsTheLock{false};
    f.manager->SetJobClock([&] {
        const int64_t now = f.now.load();
        // The first reading waits until the request thread armed the job or found the lock held.
        if (!clockRead.exchange(true))
            EXPECT_TRUE(test_wait::WaitFor([&] { return armed.load() || checkHoldsTheLock.load(); }));
        return now;
    });
    std::atomic<uint32_t> job{kNoId};
    std::thread request([&] {
        if (!test_wait::WaitFor([&] { return clockRead.load(); })) return;
        f.now = kStart + 1;
        ZOT_Mutex* owner = f.user.GetMutex();
        if (owner->Lock(0) != ZOT_WAIT_OBTAINED) {
            checkHoldsTheLock = true;
            owner->Lock(ZOT_INFINITE);
        }
        ZOT_PeriodicJob* added = nullptr;
        if (f.user.GetPeriodicJobs()->AddJobA("Job", &added)) {
            added->SetEnabled(1);
            added->SetTimeUnits(ZOT_JOB_UNITS_HOURS);
            added->SetTimeValue(1);
            added->AddCommand(command);
            added->Reset(kStart + 1);
            job = added->GetJobId();
        }
        owner->Unlock();
        armed = true;
    });
    f.manager->CheckPeriodicJobs();
    request.join();
    ASSERT_NE(job.load(), kNoId);
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart + 1 + kHour);
    // The next check, a second later, starts nothing.
    f.manager->CheckPeriodicJobs();
    EXPECT_EQ(f.Job(job).GetNextRun(), kStart + 1 + kHour);
    EXPECT_EQ(f.board.created.load(), 0u);
}

// Request threads add, edit and delete jobs while the thread starts them: it never uses a job after
// the lock is released.
TEST(ZOT_SearchTaskManagerJobsThreads, JobsEditedAndDeletedWhileTheThreadStartsThem) {
    JobsFixture f;
    std::vector<uint32_t> commands;
    for (int i = 0; i < 4; ++i)
        commands.push_back(f.AddCommand("C" + std::to_string(i)));
    ASSERT_EQ(f.manager->Start(), 1);
    std::atomic<int> done{0};
    auto editor = [&](int seed) {
        for (int round = 0; round < 150; ++round) {
            const uint32_t id = f.AddJob("J" + std::to_string(seed) + "-" + std::to_string(round),
                                         {commands[(seed + round) % 4], commands[(seed + round + 1) % 4]},
                                         {.startMode = static_cast<uint32_t>(round % 2)});
            std::this_thread::yield();
            ZOT_MutexLock lock(*f.user.GetMutex());
            ZOT_PeriodicJob* job = nullptr;
            if (round % 3 == 0 && f.user.GetPeriodicJobs()->GetJob(id, &job)) job->DeleteAllCommands();
            if (round % 2 == 0) f.user.GetPeriodicJobs()->DeleteJob(id);
        }
        done.fetch_add(1);
    };
    std::thread first(editor, 1), second(editor, 2);
    // Meanwhile searches end, so that later starts make new ones. Only a running search is ended: the
    // thread may be finishing one that has ended already.
    while (done.load() < 2) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "C" + std::to_string(i);
            if (f.board.EngineStatus(name) == 11) f.board.End(name, 1, 0);
        }
        std::this_thread::yield();
    }
    first.join();
    second.join();
    // Every job left with its start request is taken by the thread.
    ASSERT_TRUE(test_wait::WaitFor([&] {
        ZOT_MutexLock lock(*f.user.GetMutex());
        for (auto* item = f.user.GetPeriodicJobs()->GetHead(); item; item = item->GetNext())
            if (item->GetData()->GetStartNow()) return false;
        return true;
    }));
    // A started command may still be Pending: its search begins on a later cycle.
    EXPECT_TRUE(test_wait::WaitFor([&] { return f.board.created.load() > 0u; }));
    EXPECT_EQ(f.manager->Stop(), 1);
}

} // namespace

} // namespace zot_search_task_manager_jobs_test
