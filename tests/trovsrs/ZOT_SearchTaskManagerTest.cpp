/*
 * Checks the search task manager through two routes. In one, the test itself calls the manager's
 * task operations and CheckActiveTasks, so each start, stop and finish happens inside that call;
 * in the other it starts the manager's own thread, queues commands with answer records and waits
 * on events or counters. Both run on a Fixture with a private state folder and report store. A
 * script board usually supplies the engines, and a search there ends when the test calls End with
 * a status and a result count. Status numbers recur throughout: 11 running, 12 paused, 14 pending,
 * 17 stopped, 1 completed, 22 completed with errors, 0, 23 and 24 failed.
 */
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "ScriptedTaskEngine.h"
#include "common/ClosedPort.h"
#include "common/MountNamespaceRun.h"
#include "common/SmtpListener.h"
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/actions/ZOT_PendingExports.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "qel/RuleEvalTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands for "no id" and "no status" alike. GetTaskStatus gives it for a task that is not in the
// list, and a command's last report id holds it when its latest run stored nothing, so a test can
// tell both from the valid id 0.
constexpr uint32_t kNone = 0xFFFFFFFF;

// A manager over a private state folder and report store, with scripted engines.
struct Fixture {
    // The steps build on each other: the root folder is set before the report manager initializes
    // over it, the parameters are filled before the manager receives them, and the report manager
    // is attached before a task can finish. Without scripted the engine factory is left alone and
    // the manager runs real searches on disk.
    explicit Fixture(bool allowCommands = false, bool scripted = true) {
        config.SetRootDir(dir.Path().c_str());
        EXPECT_TRUE(user.SetReportsDirectory((dir.Path() + "/reports").c_str()));
        reports = std::make_unique<ZOT_SearchReportManager>(&config, &user, nullptr);
        EXPECT_EQ(reports->Init(), 1);
        if (allowCommands) params.AddField("actions_allow_commands", "1");
        manager = std::make_unique<ZOT_SearchTaskManager>(&config, &user, &params, nullptr);
        manager->SetReportManager(reports.get());
        if (scripted) manager->SetEngineFactory(board.Factory());
    }
    // Returns the new command's id, which the tests hand to the task operations. The checks are
    // EXPECT and not ASSERT because an ASSERT returns without a value and so does not compile in a
    // function that returns one. The configuration lock is held for the whole setup, since a
    // running manager's thread reads the same command list.
    uint32_t AddCommand(const std::string& name, bool withCommandAction = false) {
        ZOT_MutexLock lock(*user.GetMutex());
        uint32_t id = kNone;
        EXPECT_EQ(user.GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(id, &command), 1);
        command->AddInputDir("/data");
        if (withCommandAction) {
            ZOT_SearchAction* action = nullptr;
            EXPECT_TRUE(command->GetActionList()->AddAction(&action));
            action->SetActionType(ZOT_ACTION_COMMAND);
            action->SetActionValue("/bin/true");
            action->SetEnable(1);
        }
        return id;
    }
    // Only the lookup is done under the lock; the caller uses the pointer after the lock is gone.
    // Some tests call this while they already hold the same mutex, so it relies on the owning
    // thread being able to lock it again.
    ZOT_SearchCommand* Command(uint32_t id) {
        ZOT_MutexLock lock(*user.GetMutex());
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(id, &command), 1);
        return command;
    }

    // Members are destroyed in the reverse of this order, and the order matters. The manager goes
    // first, while the board that made its engines, the report manager and the configuration it
    // points to still exist; the folder that all of them write to goes last.
    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj params{"Params"};
    std::unique_ptr<ZOT_SearchReportManager> reports;
    ScriptBoard board;
    std::unique_ptr<ZOT_SearchTaskManager> manager;
};

// ---- Task operations, called directly as the manager's thread would --------------------------------------

TEST(ZOT_SearchTaskManagerTest, FinishStoresReportsCountsAndRunsActionsByEndStatus) {
    // The status given to the engine is also the one expected of the task, except in a forced
    // case, where the engine still runs and the stop has to produce 17.
    struct Case {
        uint32_t endStatus;
        uint32_t results;
        bool forced;
        bool stored;
        uint32_t actions;
        bool completed;
    };
    // Storing and running actions are decided apart. Ends 1 and 22 with 3 results store a report
    // and run the action; the forced stop stores its 3 results but runs nothing; 23, 24 and 0
    // store nothing yet still run the action and count as failed. End 1 with 0 results does
    // neither, although it counts as completed.
    const Case cases[] = {
        {1, 3, false, true, 1, true},   {22, 3, false, true, 1, true},   {17, 3, true, true, 0, true},
        {1, 0, false, false, 0, true},  {23, 3, false, false, 1, false}, {24, 3, false, false, 1, false},
        {0, 3, false, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.endStatus << " results " << c.results);
        Fixture f(true);
        ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
        f.manager->GetActionsCtrl()->SetCommandActionsAllowed(1);
        const uint32_t id = f.AddCommand("Docs", true);
        // An id left from an earlier run. A finish that stores no report has to clear it to kNone,
        // or the command would go on naming a report that is not from its latest run.
        f.Command(id)->SetLastReportId(55);
        uint32_t taskId = kNone;
        ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
        if (c.forced) {
            // Status 11 gives the engine its results while it still counts as running, so it is
            // DoStopTask that finishes the task and not a check for ended searches.
            ASSERT_TRUE(f.board.End("Docs", 11, c.results));
            ASSERT_EQ(f.manager->DoStopTask(taskId, 1), 1);
        } else {
            ASSERT_TRUE(f.board.End("Docs", c.endStatus, c.results));
            // No manager thread runs here, so this call notices that the engine ended and does the
            // whole finish before it returns. The checks below therefore need no waiting.
            ASSERT_EQ(f.manager->CheckActiveTasks(), 1);
        }
        EXPECT_EQ(f.manager->GetTaskStatus(taskId), c.endStatus);
        EXPECT_EQ(f.reports->GetReportCount(), c.stored ? 1u : 0u);
        // The list is only reachable inside the callback, so the report id is copied out. The
        // value 12345 marks a missing task: being neither kNone nor a stored id, it fails the
        // comparison in both branches below.
        const uint32_t reportId = f.manager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            return tasks.GetItem(taskId, &task) ? task->GetReportId() : 12345u;
        });
        if (c.stored) {
            EXPECT_NE(reportId, kNone);
            EXPECT_EQ(f.Command(id)->GetLastReportId(), reportId);
        } else {
            EXPECT_EQ(reportId, kNone);
            EXPECT_EQ(f.Command(id)->GetLastReportId(), kNone);
        }
        // Forced finishes never run the command's actions; a triggered one runs on any end by itself.
        const uint32_t expectedActions = c.results ? c.actions : 0;
        EXPECT_EQ(f.manager->GetActionsCtrl()->GetSubmittedActions(), expectedActions);
        EXPECT_EQ(f.manager->GetRunningTasks(), 0u);
        EXPECT_EQ(f.manager->GetCompletedTasks(), c.completed ? 1u : 0u);
        EXPECT_EQ(f.manager->GetFailedTasks(), c.completed ? 0u : 1u);
        EXPECT_EQ(f.Command(id)->GetResultCount(), c.results);
        uint32_t errors = 0, files = 0;
        uint64_t space = 0;
        f.manager->GetTotals(&errors, &files, &space);
        // The scripted engine reports 10 files and a space of 1000 whatever its end, so these
        // totals show that failed and stopped runs add to the server's totals as well.
        EXPECT_EQ(files, 10u);
        EXPECT_EQ(space, 1000u);
    }
}

// The engine ends with 1 but the task must show 22: the finish itself lowers a clean end when an
// action of the command may not run. The submitted count stays 0 because the refusal comes before
// the action is handed over.
TEST(ZOT_SearchTaskManagerTest, CommandActionsAreSkippedAsFailedUnlessTheServerAllowsThem) {
    Fixture f;
    ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
    f.manager->GetActionsCtrl()->SetCommandActionsAllowed(0);
    const uint32_t id = f.AddCommand("Docs", true);
    uint32_t taskId = kNone;
    ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
    ASSERT_TRUE(f.board.End("Docs", 1, 2));
    f.manager->CheckActiveTasks();
    // Not run, and not "Completed" either: the run missed an action it was given.
    EXPECT_EQ(f.manager->GetTaskStatus(taskId), 22u);
    EXPECT_EQ(f.manager->GetActionsCtrl()->GetSubmittedActions(), 0u);
}

// Mode 0 starts at once only while nothing else runs, mode 1 starts regardless, and mode 2 waits
// behind the running search.
TEST(ZOT_SearchTaskManagerTest, StartModeAndRunningDecideAtOnceOrPending) {
    struct Case {
        uint32_t mode;
        bool othersRunning;
        uint32_t expected;
    };
    const Case cases[] = {{0, false, 11}, {1, false, 11}, {0, true, 14}, {1, true, 11}, {2, true, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " others " << c.othersRunning);
        Fixture f;
        if (c.othersRunning) {
            uint32_t other = kNone;
            // Mode 1 makes sure the other search really runs, since a merely pending one would not
            // hold back the task under test.
            ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Other"), 1, 0, &other), 1);
        }
        uint32_t taskId = kNone;
        ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Docs"), c.mode, 4, &taskId), 1);
        EXPECT_EQ(f.manager->GetTaskStatus(taskId), c.expected);
        EXPECT_EQ(f.manager->GetPendingTasks(), c.expected == 14 ? 1u : 0u);
        // The other search and the tested one are added up. Mode 1 with another running gives 1 +
        // 1 = 2, while mode 0 with another running gives 1 + 0 = 1, because a pending task holds
        // no running slot.
        EXPECT_EQ(f.manager->GetRunningTasks(), (c.othersRunning ? 1u : 0u) + (c.expected == 11 ? 1u : 0u));
    }
}

// A command has at most one active task, so what a further start does depends on the state of that
// task. The steps walk one command through pending, running, paused and finished in that order,
// each step starting from the state the one before left.
TEST(ZOT_SearchTaskManagerTest, RepeatedStartsReuseTheActiveTaskAndReplaceAFinishedOne) {
    Fixture f;
    uint32_t other = kNone;
    ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Other"), 1, 0, &other), 1);
    const uint32_t id = f.AddCommand("Docs");
    uint32_t first = kNone;
    // Mode 0 with "Other" running leaves this task pending, which is the state the next start
    // needs.
    ASSERT_EQ(f.manager->DoStartTask(id, 0, 0, &first), 1);
    ASSERT_EQ(f.manager->GetTaskStatus(first), 14u);

    // Pending: started at once, whatever the mode.
    uint32_t again = kNone;
    ASSERT_EQ(f.manager->DoStartTask(id, 0, 0, &again), 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(f.manager->GetTaskStatus(first), 11u);
    EXPECT_EQ(f.manager->GetPendingTasks(), 0u);
    // Running: the same task, nothing new.
    ASSERT_EQ(f.manager->DoStartTask(id, 0, 0, &again), 1);
    EXPECT_EQ(again, first);
    // Two tasks, "Other" and "Docs": the repeated start added neither a list entry nor a second
    // running slot.
    EXPECT_EQ(f.manager->GetTaskCount(), 2u);
    EXPECT_EQ(f.manager->GetRunningTasks(), 2u);
    // Paused: resumed.
    ASSERT_EQ(f.manager->DoPauseTask(first), 1);
    EXPECT_EQ(f.board.EngineStatus("Docs"), 12u);
    ASSERT_EQ(f.manager->DoStartTask(id, 0, 0, &again), 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(f.manager->GetTaskStatus(first), 11u);
    EXPECT_EQ(f.board.EngineStatus("Docs"), 11u);
    // Finished: a new task with the next id; the old one is gone.
    ASSERT_TRUE(f.board.End("Docs", 1, 0));
    f.manager->CheckActiveTasks();
    ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &again), 1);
    // Ids only grow and a finished task's id is not handed out again, so a client that still holds
    // the old id gets kNone and not the state of a different run.
    EXPECT_GT(again, first);
    EXPECT_EQ(f.manager->GetTaskStatus(first), kNone);
    EXPECT_EQ(f.Command(id)->GetLastTaskId(), again);
    // Still two, since the new task took the place of the finished one in the list and did not
    // join it.
    EXPECT_EQ(f.manager->GetTaskCount(), 2u);
}

// Deleting is allowed for pending and ended tasks and refused for running and paused ones. The
// counters are checked after each step because they are kept separately from the list, and a
// decision that forgets one would block later starts.
TEST(ZOT_SearchTaskManagerTest, StopAndDeleteDecisions) {
    Fixture f;
    uint32_t running = kNone, pending = kNone;
    ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Run"), 1, 0, &running), 1);
    ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Wait"), 0, 0, &pending), 1);
    ASSERT_EQ(f.manager->GetPendingTasks(), 1u);

    // An active task is never deleted: its running slot would leak.
    EXPECT_EQ(f.manager->DoDeleteTask(running), 0);
    ASSERT_EQ(f.manager->DoPauseTask(running), 1);
    EXPECT_EQ(f.manager->DoDeleteTask(running), 0);
    // A refused delete changes nothing: the task is still paused, and a paused task still occupies
    // its running slot.
    EXPECT_EQ(f.manager->GetTaskStatus(running), 12u);
    EXPECT_EQ(f.manager->GetRunningTasks(), 1u);

    // A stopped pending task is canceled and never starts.
    EXPECT_EQ(f.manager->DoStopTask(pending, 1), 1);
    EXPECT_EQ(f.manager->GetTaskStatus(pending), 17u);
    EXPECT_EQ(f.manager->GetPendingTasks(), 0u);
    EXPECT_EQ(f.manager->GetCompletedTasks(), 1u);
    // Having nothing to start is a success and not an error. The engine status 10 below is what a
    // scripted engine shows before its first start, so it proves that the canceled task was not
    // picked up.
    EXPECT_EQ(f.manager->StartNextPendingTask(), 1);
    EXPECT_EQ(f.board.EngineStatus("Wait"), 10u);

    EXPECT_EQ(f.manager->DoStopTask(running, 1), 1);
    EXPECT_EQ(f.manager->GetTaskStatus(running), 17u);
    EXPECT_EQ(f.manager->DoDeleteTask(running), 1);
    // Once deleted, the id names no task, so both a second delete and a stop report 0 and leave
    // the counters alone.
    EXPECT_EQ(f.manager->DoDeleteTask(running), 0);
    EXPECT_EQ(f.manager->DoStopTask(running, 1), 0);
    EXPECT_EQ(f.manager->GetRunningTasks(), 0u);

    // Deleting a pending task keeps the pending counter exact.
    uint32_t third = kNone, fourth = kNone;
    // By now nothing runs, so another search has to occupy the manager first; otherwise "Fourth"
    // in mode 0 would start at once and there would be no pending task to delete.
    ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Third"), 1, 0, &third), 1);
    ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Fourth"), 0, 0, &fourth), 1);
    ASSERT_EQ(f.manager->GetPendingTasks(), 1u);
    EXPECT_EQ(f.manager->DoDeleteTask(fourth), 1);
    EXPECT_EQ(f.manager->GetPendingTasks(), 0u);
}

TEST(ZOT_SearchTaskManagerTest, StopAllAndTheMemoryGuardAlsoCancelPendingTasks) {
    // The stop-all case calls the operation directly and does not read its availableBytes of 0.
    // The guard cases go through CheckMemory, which compares what the probe reports with the
    // configured minimum.
    struct Case {
        const char* why;
        uint32_t minFreeMb;
        uint64_t availableBytes;
        bool viaGuard;
        bool stops;
    };
    // With a minimum of 256 MB, 10 MB free stops everything and 1024 MB stops nothing. In the last
    // case 4096 MB is 2^32 bytes, which cut to 32 bits would be 0, and 3 GB free would then
    // wrongly look like enough.
    const Case cases[] = {
        {"stop all", 256, 0, false, true},
        {"guard, little memory", 256, 10ull << 20, true, true},
        {"guard, enough memory", 256, 1ull << 30, true, false},
        // 4096 MB does not fit 32 bits in bytes: the minimum is compared in 64 bits.
        {"guard, large minimum", 4096, 3ull << 30, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f;
        f.user.SetMinFreeMemory(c.minFreeMb);
        const uint64_t available = c.availableBytes;
        // Replaces the system's memory figures, so the outcome does not depend on the machine.
        // Only the free amount changes between cases, and it is captured by value because the
        // manager keeps the probe after this statement.
        f.manager->SetMemoryProbe([available](uint64_t* total, uint64_t* free, uint32_t* load) {
            *total = 8ull << 30;
            *free = available;
            *load = 50;
            return 1;
        });
        uint32_t running = kNone, pending = kNone;
        ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Run"), 1, 0, &running), 1);
        ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Wait"), 0, 0, &pending), 1);
        if (c.viaGuard)
            f.manager->CheckMemory();
        else
            f.manager->DoStopAllTasks();
        EXPECT_EQ(f.manager->GetTaskStatus(running), c.stops ? 17u : 11u);
        EXPECT_EQ(f.manager->GetTaskStatus(pending), c.stops ? 17u : 14u);
        EXPECT_EQ(f.manager->GetPendingTasks(), c.stops ? 0u : 1u);
        EXPECT_EQ(f.manager->GetRunningTasks(), c.stops ? 0u : 1u);
        // The stopped search and the canceled pending one both end with 17, and both count as
        // completed, which makes 2.
        EXPECT_EQ(f.manager->GetCompletedTasks(), c.stops ? 2u : 0u);
    }
}

// A task that fails while its engine is prepared or started must give back whatever it took: the
// failed counter rises, but no pending or running slot stays behind.
TEST(ZOT_SearchTaskManagerTest, FailuresOfInitAndStartCountAsFailed) {
    Fixture f;
    f.board.failInit.insert("BadInit");
    f.board.failStart.insert("BadStart");
    uint32_t taskId = kNone;
    EXPECT_EQ(f.manager->DoStartTask(f.AddCommand("BadInit"), 1, 0, &taskId), 0);
    EXPECT_EQ(f.manager->DoStartTask(f.AddCommand("BadStart"), 1, 0, &taskId), 0);
    // There is no command with this id, so no task is made at all. That is why the counts below
    // are 2 and not 3, while the two tasks that did fail stay in the list where their status can
    // be read.
    EXPECT_EQ(f.manager->DoStartTask(12345, 1, 0, &taskId), 0);
    EXPECT_EQ(f.manager->GetFailedTasks(), 2u);
    EXPECT_EQ(f.manager->GetPendingTasks(), 0u);
    EXPECT_EQ(f.manager->GetRunningTasks(), 0u);
    EXPECT_EQ(f.manager->GetTaskCount(), 2u);
}

// A command's last task id as read from a configuration may name another command's task, or the id the
// next task will get: neither is taken for the command's own task.
TEST(ZOT_SearchTaskManagerTest, ALastTaskIdOfAnotherCommandOrOfNoTaskIsNotTheCommandsTask) {
    const struct {
        const char* what;
        bool otherRunning; // the id names the other command's running task, else the next id
    } cases[] = {{"another command's running task", true}, {"the id the next task gets", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        uint32_t other = kNone;
        ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Other"), 1, 0, &other), 1);
        const uint32_t id = f.AddCommand("Docs");
        // Picks one of two wrong ids. If the other task has id 0, the saved id becomes either 0, a
        // task that runs for another command, or 1, which names nothing yet. In both cases the
        // start has to make a new task with id 1 and leave task 0 running.
        f.Command(id)->SetLastTaskId(c.otherRunning ? other : other + 1);
        uint32_t taskId = kNone;
        ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
        EXPECT_EQ(taskId, other + 1);
        EXPECT_EQ(f.manager->GetTaskStatus(taskId), 11u);
        EXPECT_EQ(f.board.EngineStatus("Docs"), 11u);
        EXPECT_EQ(f.manager->GetTaskStatus(other), 11u);
        EXPECT_EQ(f.manager->GetTaskCount(), 2u);
        // The wrong id is overwritten by the start, so later starts of this command find its own
        // task.
        EXPECT_EQ(f.Command(id)->GetLastTaskId(), taskId);
    }
}

// ---- The thread and its queue ---------------------------------------------------------------------------

bool Answered(ZOT_SearchTaskData* record) {
    return record->GetEvent()->Wait(test_wait::kPatienceMs) == 1;
}

// A 33rd command that may not wait is refused; one that may waits for room and runs after the others.
TEST(ZOT_SearchTaskManagerThreads, ThirtyThirdCommandWaitsForRoomOrOverflowsAndTheQueuedOnesRunInOrder) {
    Fixture f;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 34; ++i)
        ids.push_back(f.AddCommand("C" + std::to_string(i)));
    ASSERT_EQ(f.manager->Start(), 1);
    std::vector<ZOT_SearchTaskData*> records(32);
    ZOT_SearchTaskData* waiting = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(1, &waiting), 1);
    waiting->SetStartMode(1);
    // The value -1 means that SendCommand has not returned yet, which is different from both its
    // success 1 and its refusal 0. It is atomic because the waiter thread writes it while the test
    // polls it.
    std::atomic<int> waitingSent{-1};
    std::thread waiter;
    {
        // The thread is held in the start of the first command (its engine waits in Init), so the others
        // stay queued.
        struct Held {
            // Releases the engine from a destructor, so that an ASSERT that leaves the block early
            // also lets the manager's thread go on. Without it the thread would stay in Init and
            // could not end when the fixture is destroyed.
            ScriptBoard& board;
            ~Held() { board.Release("C32"); }
        } held{f.board};
        f.board.Hold("C32");
        ASSERT_EQ(f.manager->StartCommand(ids[32], nullptr), 1);
        // An empty queue means the thread has taken C32 and is held inside its start. Filling
        // earlier would leave C32 in one of the 32 places, and the last of the loop's commands
        // would be refused.
        ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetQueuedCommands() == 0; }));
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(f.manager->GetTaskData(1, &records[i]), 1);
            records[i]->SetStartMode(1);
            ASSERT_EQ(f.manager->StartCommand(ids[i], records[i]), 1) << i;
        }
        ZOT_SearchTaskData* extra = nullptr;
        ASSERT_EQ(f.manager->GetTaskData(1, &extra), 1);
        // StartCommand does not wait for room, so the full queue answers 0 right away. The record
        // was not taken over by the refused call, and the test releases it itself.
        EXPECT_EQ(f.manager->StartCommand(ids[0], extra), 0);
        f.manager->ReleaseTaskData(extra);
        // Between creating this thread and joining it only EXPECT is used: an ASSERT would return
        // from the test with a joinable thread, whose destructor ends the program.
        waiter = std::thread([&] {
            waitingSent = f.manager->SendCommand(ZOT_TASK_CMD_START, ids[33], waiting, test_wait::kPatienceMs);
        });
        // Still waiting while the queue stays full.
        EXPECT_FALSE(test_wait::WaitFor([&] { return waitingSent.load() != -1; }, std::chrono::milliseconds(200)));
    }
    // The block above has ended, so its Held object has released C32. The thread now works through
    // the queue, a place becomes free and the waiting SendCommand returns 1.
    waiter.join();
    EXPECT_EQ(waitingSent.load(), 1);
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(Answered(records[i])) << i;
        EXPECT_EQ(records[i]->GetResult(), 1);
        // Task 0 went to the blocking command; the queued ones follow in order.
        EXPECT_EQ(records[i]->GetTaskId(), static_cast<uint32_t>(i + 1));
        // Each record is released only after its answer was read, as the manager may drop a
        // released record.
        f.manager->ReleaseTaskData(records[i]);
    }
    ASSERT_TRUE(Answered(waiting));
    EXPECT_EQ(waiting->GetResult(), 1);
    // C32 got task 0 and the 32 queued commands got 1 to 32, so the command that had to wait for
    // room comes last with 33.
    EXPECT_EQ(waiting->GetTaskId(), 33u);
    f.manager->ReleaseTaskData(waiting);
    EXPECT_EQ(f.manager->Stop(), 1);
}

// Being accepted into the queue and being carried out are separate answers: SendCommand tells the
// first, the record's result tells the second. A caller without a record learns only the first and
// has to watch the counters.
TEST(ZOT_SearchTaskManagerThreads, NullRecordAndUnsupportedTypeAndStopAll) {
    Fixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    // A second start while the thread runs is refused, and the thread already running is not
    // disturbed.
    EXPECT_EQ(f.manager->Start(), 0);
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    // Before the thread answers, the result is -1, so a record that was not handled cannot be
    // mistaken for a failure, which is 0.
    EXPECT_EQ(record->GetResult(), -1);
    // The queue takes a command type without judging it. The thread finds that it cannot carry out
    // type 11 and still signals the record, so the caller is not left waiting until its timeout.
    ASSERT_EQ(f.manager->SendCommand(11, 0, record), 1);
    ASSERT_TRUE(Answered(record));
    EXPECT_EQ(record->GetResult(), 0);
    f.manager->ReleaseTaskData(record);

    const uint32_t id = f.AddCommand("Docs");
    ASSERT_EQ(f.manager->StartCommand(id, nullptr), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 1; }));
    ASSERT_EQ(f.manager->StopAllTasks(nullptr), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 0; }));
    EXPECT_EQ(f.manager->GetCompletedTasks(), 1u);
    EXPECT_EQ(f.manager->Stop(), 1);
    // Stopping a stopped manager succeeds again, so shutdown code need not track whether it was
    // stopped. A command sent after that is refused, since no thread would take it.
    EXPECT_EQ(f.manager->Stop(), 1);
    EXPECT_EQ(f.manager->StartCommand(id, nullptr), 0);
}

// Whoever sees a search end, by its task's status or by the running count, finds it counted as completed:
// the thread counts it first. The poller spins, so it meets the moment the search shows its end.
TEST(ZOT_SearchTaskManagerThreads, ASearchIsCountedAsCompletedBeforeItShowsItsEnd) {
    Fixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    const uint32_t id = f.AddCommand("Docs");
    // The moment in question is very short, so it is met many times. Each round replaces the
    // finished task of the round before, so the completed count expected at the end of round k is
    // exactly k.
    for (uint32_t k = 1; k <= 100; ++k) {
        ASSERT_EQ(f.manager->StartCommand(id, nullptr), 1) << k;
        ASSERT_TRUE(test_wait::WaitFor([&] { return f.board.EngineStatus("Docs") == 11; })) << k;
        // The id is read anew in each round because the start gives the command a new task. The
        // check on the next line makes sure it names the search that is running now.
        const uint32_t taskId = f.Command(id)->GetLastTaskId();
        ASSERT_EQ(f.manager->GetTaskStatus(taskId), 11u) << k;
        ASSERT_TRUE(f.board.End("Docs", 1, 0)) << k;
        const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
        // Leaves on whichever sign of the end comes first, the task's status or the running count,
        // because either must be enough to rely on the completed count. The deadline keeps a
        // search that is not finished from hanging the test.
        while (f.manager->GetTaskStatus(taskId) == 11 && f.manager->GetRunningTasks() != 0 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        // Read at once and without waiting; a wait here would hide the wrong order that the test
        // looks for.
        ASSERT_EQ(f.manager->GetCompletedTasks(), k);
        // The next round may begin only when the slot is free, since a start while the task is
        // still active would reuse it and make no new one.
        ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 0; })) << k;
    }
    EXPECT_EQ(f.manager->Stop(), 1);
}

TEST(ZOT_SearchTaskManagerThreads, SearchThatEndsByItselfIsFinishedByTheThread) {
    Fixture f;
    const uint32_t id = f.AddCommand("Docs");
    ASSERT_EQ(f.manager->Start(), 1);
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    ASSERT_EQ(f.manager->StartCommand(id, record), 1);
    ASSERT_TRUE(Answered(record));
    ASSERT_EQ(record->GetResult(), 1);
    const uint32_t taskId = record->GetTaskId();
    f.manager->ReleaseTaskData(record);
    ASSERT_TRUE(f.board.End("Docs", 1, 2));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetTaskStatus(taskId) == 1; }));
    // Checked without a wait right after the status turned 1, so it also shows that the report is
    // stored before the task shows its end.
    EXPECT_EQ(f.reports->GetReportCount(), 1u);

    ZOT_ConfigObj output("Output");
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    // The thread writes the results straight into this object. It has to stay alive until the
    // record is answered or released, and here it outlives both.
    record->SetOutputObject(&output);
    ASSERT_EQ(f.manager->GetTaskResults(taskId, record), 1);
    ASSERT_TRUE(Answered(record));
    EXPECT_EQ(record->GetResult(), 1);
    f.manager->ReleaseTaskData(record);
    uint32_t count = 0;
    EXPECT_EQ(output.GetField("ResultCount", &count), 1);
    // The 2 is the result count given to End, which has now travelled from the engine through the
    // finished task into the client's output object.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(f.manager->Stop(), 1);
}

// With the clock out of the way, a step that depended on the next tick would make one of these
// waits run out. Both the finish of the ended search and the start of the pending one have to come
// from the engine's end waking the thread.
TEST(ZOT_SearchTaskManagerThreads, AnEndedSearchIsStoredAndItsSlotReusedWithoutTheClock) {
    Fixture f;
    // A clock that never ticks within the test: only wake-ups drive the thread.
    f.manager->SetClockPeriod(3600000);
    // One active task is allowed, so the second search can start only after the first has given
    // its slot back.
    f.user.SetMaxActiveTasks(1);
    const uint32_t first = f.AddCommand("First");
    const uint32_t second = f.AddCommand("Second");
    ASSERT_EQ(f.manager->Start(), 1);
    ASSERT_EQ(f.manager->StartCommand(first, nullptr), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.board.EngineStatus("First") == 11; }));
    // The slot is taken: the second waits as pending.
    ASSERT_EQ(f.manager->StartCommand(second, nullptr), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetPendingTasks() == 1; }));
    EXPECT_EQ(f.board.EngineStatus("Second"), 10u);
    ASSERT_TRUE(f.board.End("First", 1, 2));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.reports->GetReportCount() == 1; }));
    // One wake-up has to do both jobs: store the first report and then hand the freed slot to the
    // pending task.
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.board.EngineStatus("Second") == 11; }));
    EXPECT_EQ(f.manager->GetPendingTasks(), 0u);
    EXPECT_EQ(f.manager->Stop(), 1);
}

// Plays a caller that gives up: it releases its record and deletes its output object while the
// command is still queued. When the thread reaches the command later it must not write to the
// deleted object, and it must still remove the record.
TEST(ZOT_SearchTaskManagerThreads, CallerThatTimedOutNeverGetsALateAnswerInItsDeletedOutput) {
    Fixture f;
    const uint32_t id = f.AddCommand("Docs");
    const uint32_t blocker = f.AddCommand("Blocker");
    ASSERT_EQ(f.manager->Start(), 1);
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    ASSERT_EQ(f.manager->StartCommand(id, record), 1);
    ASSERT_TRUE(Answered(record));
    const uint32_t taskId = record->GetTaskId();
    f.manager->ReleaseTaskData(record);
    ASSERT_TRUE(f.board.End("Docs", 1, 2));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetTaskStatus(taskId) == 1; }));
    // Released records leave the manager's list a little later, on its own thread. Waiting for an
    // empty list here makes sure the count of 1 checked further down belongs to the results
    // command.
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRequestRecordCount() == 0; }));

    // The thread is held in the start of another command (its engine waits in Init), so the results
    // command stays queued while the caller gives up on it.
    const uint32_t processed = f.manager->GetCommandsProcessed();
    {
        struct Held {
            ScriptBoard& board;
            ~Held() { board.Release("Blocker"); }
        } held{f.board};
        f.board.Hold("Blocker");
        ASSERT_EQ(f.manager->StartCommand(blocker, nullptr), 1);
        // The blocker has left the queue and is held in its start, so the results command sent
        // next stays queued until the block ends.
        ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetQueuedCommands() == 0; }));
        // Kept on the heap so that it can be deleted before the block ends, while the command that
        // refers to it is still waiting.
        auto output = std::make_unique<ZOT_ConfigObj>("Output");
        ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
        record->SetOutputObject(output.get());
        ASSERT_EQ(f.manager->GetTaskResults(taskId, record), 1);
        // The return value 15 is the timeout, as opposed to 1 for a signaled event.
        EXPECT_EQ(record->GetEvent()->Wait(50), 15u);
        // Release comes before the deletion: it tells the manager that nobody waits for the
        // answer, so the output may go away afterwards. In the reverse order the thread could
        // still find an output object that no longer exists.
        f.manager->ReleaseTaskData(record);
        output.reset();
        // Released, but its command is still queued: the record stays.
        EXPECT_EQ(f.manager->GetRequestRecordCount(), 1u);
    }
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetCommandsProcessed() == processed + 2; }));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRequestRecordCount() == 0; }));
    EXPECT_EQ(f.manager->Stop(), 1);
}

// Owner 7 holds two records and owner 8 one. Releasing by owner must take both of the first and
// leave the third in use, so the count goes from 3 to 1.
TEST(ZOT_SearchTaskManagerThreads, ReleaseAgentTaskDataLeavesOtherOwnersRecords) {
    Fixture f;
    ASSERT_EQ(f.manager->Start(), 1);
    ZOT_SearchTaskData* mine = nullptr;
    ZOT_SearchTaskData* mine2 = nullptr;
    ZOT_SearchTaskData* other = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(7, &mine), 1);
    ASSERT_EQ(f.manager->GetTaskData(7, &mine2), 1);
    ASSERT_EQ(f.manager->GetTaskData(8, &other), 1);
    EXPECT_NE(mine, mine2);
    EXPECT_EQ(f.manager->ReleaseAgentTaskData(7), 1);
    // The count is waited for and not read at once, because released records are removed by the
    // manager's thread.
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRequestRecordCount() == 1; }));
    EXPECT_EQ(other->IsInUse(), 1);
    EXPECT_EQ(other->GetOwnerId(), 8u);
    f.manager->ReleaseTaskData(other);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRequestRecordCount() == 0; }));
    EXPECT_EQ(f.manager->Stop(), 1);
}

// A caller that waits on its record must get an answer even when the stop throws its command away,
// and a manager started again must not give out a task id a second time. The configuration lock
// serves to hold the thread at a known place while the stop is requested.
TEST(ZOT_SearchTaskManagerThreads, StopAnswersDiscardedCommandsAndARestartKeepsTaskIds) {
    Fixture f;
    const uint32_t first = f.AddCommand("First");
    const uint32_t second = f.AddCommand("Second");
    ASSERT_EQ(f.manager->Start(), 1);
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    ASSERT_EQ(f.manager->StartCommand(first, record), 1);
    ASSERT_TRUE(Answered(record));
    EXPECT_EQ(record->GetTaskId(), 0u);
    f.manager->ReleaseTaskData(record);

    ZOT_SearchTaskData* discarded = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(3, &discarded), 1);
    ZOT_Mutex* config = f.user.GetMutex();
    ASSERT_EQ(config->Lock(ZOT_INFINITE), 1u);
    ASSERT_EQ(f.manager->StartCommand(second, nullptr), 1);
    // Usually the thread takes the start and blocks inside it on the configuration's lock. When the
    // lock was taken while the thread was in its own cycle, it blocks there instead, the start stays
    // queued (this wait ends at its patience) and the stop discards it too: then it makes no task. Which
    // one happened is read from the outcome below, not guessed from how long the thread took.
    test_wait::WaitFor([&] { return f.manager->GetQueuedCommands() == 0; });
    // The thread is blocked on the lock and cannot take this command, yet the queue still accepts
    // it. The stop will then find it queued and has to answer its record.
    EXPECT_EQ(f.manager->StartCommand(second, discarded), 1);
    // Stop waits for the manager's thread, and that thread waits for the lock held here. Calling
    // Stop on the test's own thread would therefore block for good.
    std::thread stopper([&] { f.manager->Stop(); });
    // Once the stop is asked for, the thread ends after the command it is blocked in.
    const bool stopping = test_wait::WaitFor([&] { return f.manager->IsStopRequested(); });
    // Unlocked only after the stop was requested; otherwise the freed thread could go on to the
    // next command and start the one that should be discarded.
    config->Unlock();
    stopper.join();
    // The check is kept back until the lock is released and the stopper joined. Failing earlier
    // would leave the test with a locked mutex and a joinable thread.
    ASSERT_TRUE(stopping);
    // "First" has task 0, so a last task id of 1 shows that the start of "Second" was taken before
    // the stop and made the next task.
    const bool blockedInStart = f.Command(second)->GetLastTaskId() == 1u;
    EXPECT_EQ(f.manager->StartCommand(second, nullptr), 0);
    // A wait of 0 is enough, because by the time Stop has returned each discarded command has been
    // answered, here with the result 0.
    ASSERT_EQ(discarded->GetEvent()->Wait(0), 1u);
    EXPECT_EQ(discarded->GetResult(), 0);
    f.manager->ReleaseTaskData(discarded);

    ASSERT_EQ(f.manager->Start(), 1);
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    ASSERT_EQ(f.manager->StartCommand(first, record), 1);
    ASSERT_TRUE(Answered(record));
    // The first task still runs, so the command's task is reused; a start that was taken before the
    // stop made task 1.
    EXPECT_EQ(record->GetTaskId(), 0u);
    f.manager->ReleaseTaskData(record);
    ASSERT_TRUE(f.board.End("First", 1, 0));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetTaskStatus(0) == 1; }));
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    ASSERT_EQ(f.manager->StartCommand(first, record), 1);
    ASSERT_TRUE(Answered(record));
    // Ids go on across the restart. If "Second" had received task 1 before the stop, the new task
    // of "First" is 2; if that start was discarded, 1 is still free and is used now.
    EXPECT_EQ(record->GetTaskId(), blockedInStart ? 2u : 1u);
    f.manager->ReleaseTaskData(record);
    EXPECT_EQ(f.manager->Stop(), 1);
}

// A new start of the program over a saved configuration: its task ids go on after the last ones the
// commands kept, so that no saved id names a task of the new run.
TEST(ZOT_SearchTaskManagerThreads, TaskIdsGoOnAfterTheIdsSavedByAnEarlierRun) {
    Fixture f;
    const uint32_t first = f.AddCommand("First");
    const uint32_t second = f.AddCommand("Second");
    // Set before Start, as if loaded from a saved configuration. The highest saved id is 6, so the
    // new tasks get 7 and 8, while the saved id 0 must not name a task of this run.
    f.Command(first)->SetLastTaskId(0);
    f.Command(second)->SetLastTaskId(6);
    ASSERT_EQ(f.manager->Start(), 1);
    for (const uint32_t command : {first, second}) {
        ZOT_SearchTaskData* record = nullptr;
        ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
        ASSERT_EQ(f.manager->StartCommand(command, record), 1);
        ASSERT_TRUE(Answered(record));
        EXPECT_EQ(record->GetResult(), 1);
        EXPECT_EQ(record->GetTaskId(), command == first ? 7u : 8u);
        f.manager->ReleaseTaskData(record);
    }
    EXPECT_EQ(f.manager->GetTaskStatus(7), 11u);
    EXPECT_EQ(f.manager->GetTaskStatus(0), kNone);
    EXPECT_EQ(f.manager->Stop(), 1);
}

// ---- With the real engine ---------------------------------------------------------------------------------

// Starts the command through the running manager's thread, which alone starts tasks, and waits for its
// end; kNone when it did not start.
uint32_t RunOnTheThread(Fixture& f, uint32_t commandId) {
    ZOT_SearchTaskData* record = nullptr;
    if (f.manager->GetTaskData(3, &record) != 1) return kNone;
    // The order of the conditions matters: the result is read only once the record is answered,
    // and the task id only when the start succeeded. The record is released on each path after it
    // was obtained.
    const bool started = f.manager->StartCommand(commandId, record) == 1 && Answered(record) &&
                         record->GetResult() == 1;
    const uint32_t taskId = started ? record->GetTaskId() : kNone;
    f.manager->ReleaseTaskData(record);
    if (taskId == kNone) return kNone;
    EXPECT_TRUE(test_wait::WaitFor(
        [&] { return !ZOT_SearchTask::IsActiveStatus(f.manager->GetTaskStatus(taskId)); }));
    return taskId;
}

// Goes through the whole chain with a real engine: rules, folder walk, report file on disk, index
// entry and the command's own fields. Of the four files, a.log, sub/c.log and sub/d.log match,
// hence 3 results but 4 files counted.
TEST(ZOT_SearchTaskManagerThreads, RealSearchOfAFolderStoresItsReportFileAndIndexEntry) {
    Fixture f(false, false);
    // Outside the state folder, which no search enters.
    TempDir data;
    const std::string tree = data.Path() + "/tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
    for (const char* name : {"a.log", "b.txt", "sub/c.log", "sub/d.log"})
        std::ofstream(tree + "/" + name) << name;
    uint32_t id = kNone;
    {
        ZOT_MutexLock lock(*f.user.GetMutex());
        ASSERT_EQ(f.user.GetCommandList()->AddCommand("Logs", &id), 1);
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(f.user.GetCommandList()->GetCommand(id, &command), 1);
        ASSERT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>*.log</name></rules>",
                                                command->GetSearchRules()));
        command->AddInputDir(tree.c_str());
    }
    ASSERT_EQ(f.manager->Start(), 1);
    const uint32_t taskId = RunOnTheThread(f, id);
    EXPECT_EQ(f.manager->GetTaskStatus(taskId), 1u);
    // The task and the command agree on the stored report only once the run has ended, which
    // RunOnTheThread waited for. Every later check in the store goes through this id.
    const uint32_t reportId = f.Command(id)->GetLastReportId();
    ASSERT_NE(reportId, kNone);
    EXPECT_EQ(f.reports->IsReportExists(0, reportId), 1);
    char file[4096];
    ASSERT_EQ(f.reports->BuildReportFileName(reportId, file, sizeof(file)), 1);
    struct stat st {};
    EXPECT_EQ(stat(file, &st), 0) << file;
    ZOT_SearchReport stored;
    ASSERT_EQ(f.reports->LoadReport(0, reportId, &stored, nullptr), 1);
    EXPECT_EQ(stored.GetResultCount(), 3u);
    EXPECT_EQ(f.Command(id)->GetResultCount(), 3u);
    uint32_t errors = 0, files = 0;
    // A caller that does not want one of the totals passes null for it.
    f.manager->GetTotals(&errors, &files, nullptr);
    EXPECT_EQ(files, 4u);
    // Report files of post-search actions stay below the state folder.
    EXPECT_EQ(f.manager->GetActionsCtrl()->GetOutputRoot(), f.dir.Path() + "/exports");
    EXPECT_EQ(f.manager->Stop(), 1);
}

// The task's process log entries as "name: description" lines, or "no task".
std::string TaskErrors(Fixture& f, uint32_t taskId) {
    return f.manager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        if (!tasks.GetItem(taskId, &task) || !task) return std::string("no task");
        ZOT_ProcessLog* errors = task->GetEngine()->GetProcessLog();
        ZOT_MutexLock lock(*errors->GetLock());
        std::string text;
        for (auto* item = errors->GetOperationList()->GetHead(); item; item = item->GetNext())
            text += std::string(item->GetData()->GetName()) + ": " + item->GetData()->GetDescription() + "\n";
        return text;
    });
}

// No search enters the server's state or configuration folder (its key, first-start password, state file,
// the control port's key): not from above, not named as the input, not through a link named as the input;
// each is named in the task's errors as not searched. Before, a command over the state folder with a name
// rule and a content expression read the key, four bits a search, from its result count.
TEST(ZOT_SearchTaskManagerThreads, SearchesNeverEnterTheServersOwnFolders) {
    Fixture f(false, false);
    const std::string base = f.dir.Path(), state = base + "/state", etc = base + "/etc", data = base + "/data";
    for (const std::string& folder : {state, etc, data})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The root moves to a subfolder so that the base folder can hold the state, configuration and
    // data folders side by side. Initializing with a path inside etc makes that the configuration
    // folder.
    f.config.SetRootDir(state.c_str());
    ASSERT_EQ(f.config.Init((etc + "/trovsr.cfg").c_str(), nullptr), 1);
    std::ofstream(state + "/trovix.key") << "0123456789abcdef";
    std::ofstream(etc + "/control.key") << "key";
    std::ofstream(data + "/found.key") << "0123456789abcdef";
    ASSERT_EQ(symlink(state.c_str(), (data + "/state-link").c_str()), 0);
    ASSERT_EQ(f.manager->Start(), 1);
    const std::string sealed = "not searched: it holds the search server's own files";
    const struct {
        const char* what;
        std::string input;
        uint32_t results;
        std::vector<std::string> notSearched;
    } cases[] = {
        {"from above", base, 1, {state, etc}},
        {"the state folder itself", state, 0, {state}},
        {"the configuration folder itself", etc, 0, {etc}},
        {"a link to the state folder", data + "/state-link", 0, {data + "/state-link"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t id = kNone;
        {
            ZOT_MutexLock lock(*f.user.GetMutex());
            // Each case adds its own command under its own name, so its result count and task
            // errors are not mixed with those of the case before.
            ASSERT_EQ(f.user.GetCommandList()->AddCommand(c.what, &id), 1);
            ZOT_SearchCommand* command = nullptr;
            ASSERT_EQ(f.user.GetCommandList()->GetCommand(id, &command), 1);
            ASSERT_TRUE(rule_eval_test::ImportRules(
                "<rules><name op='WILDCARD'>*.key</name></rules>",
                command->GetSearchRules()));
            command->AddInputDir(c.input.c_str());
        }
        const uint32_t taskId = RunOnTheThread(f, id);
        ASSERT_NE(taskId, kNone);
        EXPECT_EQ(f.Command(id)->GetResultCount(), c.results);
        if (c.results) {
            ZOT_SearchReport stored;
            ASSERT_EQ(f.reports->LoadReport(0, f.Command(id)->GetLastReportId(), &stored, nullptr), 1);
            ASSERT_EQ(stored.GetFilePool()->GetResultCount(), 1u);
            EXPECT_STREQ(stored.GetFilePool()->GetRecord(0)->fileName, "found.key");
        }
        const std::string errors = TaskErrors(f, taskId);
        // The entries are searched for and not compared as a whole, since a run from above may
        // note other folders too. Each expected line names the path as the search met it, so for
        // the link it is the link's path and not its target.
        for (const std::string& folder : c.notSearched)
            EXPECT_NE(errors.find(folder + ": " + sealed), std::string::npos) << errors;
    }
    EXPECT_EQ(f.manager->Stop(), 1);
}

uint32_t TotalErrors(Fixture& f) {
    uint32_t errors = 0;
    f.manager->GetTotals(&errors, nullptr, nullptr);
    return errors;
}

// The mail's outcome feeds back into the task: one that is sent leaves it at 1 without errors, and
// one that fails moves it to 22 with one error entry, which also counts in the server's total. No
// manager thread runs; only the actions are worked on in the background.
TEST(ZOT_SearchTaskManagerThreads, SendReportMailsTheStoredReportOrCountsItsFailure) {
    struct Case {
        const char* name;
        uint32_t format;
        bool serverUp;
        const char* contentType; // of the report in the mail; null: no mail goes out
        const char* error;       // the task's error entry; null: none
    };
    const Case cases[] = {
        {"HTML body", QEL_FORMAT_HTML, true, "text/html", nullptr},
        {"JSON attached", QEL_FORMAT_JSON, true, "application/json", nullptr},
        {"server down", QEL_FORMAT_TEXT, false, nullptr,
         "The report was not sent by e-mail: EMAIL-TEXT to ops@example.org: Unable to connect to the "
         "specified "
         "SMTP server"},
        {"CSV has no mail form", QEL_FORMAT_CSV, true, nullptr,
         "The report was not sent by e-mail: the command's report e-mail to ops@example.org: the e-mail "
         "cannot be queued"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture and so destroyed after it: the action workers stop before
        // the mail server, the reserved port and the log sink they may still use go away.
        smtp_test::SmtpListener server;
        ClosedPort closed;
        ZOT_CaptureLogSink log;
        Fixture f;
        f.user.SetEmailServer("127.0.0.1");
        f.user.SetEmailServerPort(c.serverUp ? server.Port() : closed.Port());
        f.user.SetEmailAddress("trovix@example.org");
        ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
        const uint32_t id = f.AddCommand("Docs");
        f.Command(id)->SetSendReport(1);
        ASSERT_EQ(f.Command(id)->SetSendReportAddress("ops@example.org"), 1);
        f.Command(id)->SetSendReportFormat(c.format);
        uint32_t taskId = kNone;
        ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
        ASSERT_TRUE(f.board.End("Docs", 1, 3));
        ASSERT_EQ(f.manager->CheckActiveTasks(), 1);
        // The search itself went well: its report is stored whatever happens to the mail.
        EXPECT_EQ(f.reports->GetReportCount(), 1u);
        ZOT_SearchActionsCtrl* actions = f.manager->GetActionsCtrl();
        // Actions finish on other threads, so the test waits until as many are completed as were
        // submitted. When the mail cannot be queued and nothing is submitted, both counts are
        // equal at once and the wait ends immediately.
        ASSERT_TRUE(test_wait::WaitFor(
            [&] { return actions->GetCompletedActions() == actions->GetSubmittedActions(); }));
        // A mail that did not go out is an error of the run.
        EXPECT_EQ(f.manager->GetTaskStatus(taskId), c.error ? 22u : 1u);
        const auto mails = server.Deliveries();
        if (c.contentType) {
            ASSERT_EQ(mails.size(), 1u);
            EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"<ops@example.org>"});
            EXPECT_EQ(mails[0].Header("Subject"), "Trovix Search Report - Docs");
            EXPECT_NE(mails[0].data.find(c.contentType), std::string::npos) << mails[0].data;
            EXPECT_EQ(TaskErrors(f, taskId), "");
            EXPECT_EQ(TotalErrors(f), 0u);
        } else {
            EXPECT_EQ(mails.size(), 0u);
            const std::string errors = TaskErrors(f, taskId);
            // A search from the end limited to position 0 matches only at the start of the text,
            // so the comparison asks whether the entry begins with the expected words.
            EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
            EXPECT_EQ(TotalErrors(f), 1u);
            EXPECT_TRUE(log.Contains("Docs - The report was not sent by e-mail to ops@example.org: ", 5));
        }
    }
}

// The status clients are told for the task: running while the run's actions go on.
uint32_t ClientStatus(Fixture& f, uint32_t taskId) {
    return f.manager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        return tasks.GetItem(taskId, &task) && task ? task->GetClientStatus() : kNone;
    });
}

// Each failed action is an error of its run that names the action (and a mail's address, a report's
// file) and says why, in the driver's words for a database.
TEST(ZOT_SearchTaskManagerThreads, EveryFailedPostSearchActionIsItsTasksErrorWithItsReason) {
    // A report file name no file system takes, below the output root ("{root}" in values and errors).
    // The description keeps its first 260 bytes: the reason, then as much of the file as fits.
    const std::string tooLong = "{root}/" + std::string(300, 'n') + ".csv";
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> actions; // type, value
        std::vector<std::string> errors; // the task's error entries, each by its start; none: completed
        // These two have defaults so that a case names them only when it differs: commands are
        // allowed and ODBC is off unless a row says otherwise.
        bool allowCommands = true;
        const char* dataSource = nullptr; // ODBC on with this source; null: ODBC off
    };
    const Case cases[] = {
        {"e-mail, server down",
         {{ZOT_ACTION_EMAIL_TEXT, "ops@example.org"}},
         {"The report was not sent by e-mail: EMAIL-TEXT to ops@example.org: Unable to connect to the "
          "specified SMTP server"}},
        {"two e-mails, server down",
         {{ZOT_ACTION_EMAIL_TEXT, "ops@example.org"}, {ZOT_ACTION_EMAIL_HTML, "audit@example.org"}},
         {"The report was not sent by e-mail: EMAIL-TEXT to ops@example.org: Unable to connect",
          "The report was not sent by e-mail: EMAIL-HTML to audit@example.org: Unable to connect"}},
        {"database, ODBC off",
         {{ZOT_ACTION_REPORT_SQL, ""}},
         {"The report was not exported to the database: REPORT-SQL: ODBC Interface is disabled"}},
        {"database, a source the driver manager does not know",
         {{ZOT_ACTION_REPORT_SQL, ""}},
         {"The report was not exported to the database: REPORT-SQL: Unable to connect to the specified ODBC "
          "data source NoSuchDataSource_trovix: [IM002] [unixODBC][Driver Manager]Data source name not "
          "found"},
         true,
         "NoSuchDataSource_trovix"},
        {"custom command fails",
         {{ZOT_ACTION_COMMAND, "/bin/false"}},
         {"The custom command of an action failed: COMMAND: Exit code 1 - /bin/false"}},
        {"custom command that cannot start",
         {{ZOT_ACTION_COMMAND, "/nonexistent/program"}},
         {"The custom command of an action failed: COMMAND: Cannot execute custom command: "}},
        {"custom command on a server that runs none",
         {{ZOT_ACTION_COMMAND, "/bin/true"}},
         {"The custom command of an action failed: COMMAND: command actions are turned off on this server - "
          "/bin/true"},
         false},
        {"custom command succeeds", {{ZOT_ACTION_COMMAND, "/bin/true"}}, {}},
        {"report file the file system refuses",
         {{ZOT_ACTION_REPORT_CSV, tooLong}},
         {"The report file of an action was not saved: REPORT-CSV: report file not written (File name too "
          "long) - " +
          tooLong.substr(0, 40)}},
    };
    for (const Case& c : cases) {
        // Each case gets a new fixture, so the error total at the end belongs to that case's
        // actions alone.
        SCOPED_TRACE(c.name);
        ClosedPort closed;
        ZOT_CaptureLogSink log;
        Fixture f;
        const std::string root = f.dir.Path() + "/exports";
        // The output root is created up front, so the refused report file fails because of its own
        // name and not because the folder is missing.
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        f.manager->GetActionsCtrl()->SetOutputRoot(root.c_str());
        // Puts the real folder in place of the first "{root}", whose six characters are what is
        // replaced; text without it passes unchanged. Actions and expected errors go through the
        // same function, so the two agree although the folder's name differs from run to run.
        auto rooted = [&](std::string text) {
            const size_t at = text.find("{root}");
            return at == std::string::npos ? text : text.replace(at, 6, root);
        };
        f.user.SetEmailServer("127.0.0.1");
        f.user.SetEmailServerPort(closed.Port());
        f.user.SetEnableOdbc(c.dataSource ? 1 : 0);
        if (c.dataSource) f.user.SetOdbcDataSource(c.dataSource);
        // As the server's start sets it from its words.
        f.manager->GetActionsCtrl()->SetCommandActionsAllowed(c.allowCommands ? 1 : 0);
        ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
        const uint32_t id = f.AddCommand("Docs");
        {
            // Held across the whole loop so that the command gets its actions as one change. The
            // Command call inside locks the same mutex again on the same thread.
            ZOT_MutexLock lock(*f.user.GetMutex());
            for (const auto& [type, value] : c.actions) {
                ZOT_SearchAction* action = nullptr;
                ASSERT_TRUE(f.Command(id)->GetActionList()->AddAction(&action));
                action->SetActionType(type);
                action->SetActionValue(rooted(value).c_str());
                action->SetEnable(1);
            }
        }
        uint32_t taskId = kNone;
        ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
        ASSERT_TRUE(f.board.End("Docs", 1, 3));
        ASSERT_EQ(f.manager->CheckActiveTasks(), 1);
        ZOT_SearchActionsCtrl* actions = f.manager->GetActionsCtrl();
        ASSERT_TRUE(test_wait::WaitFor(
            [&] { return actions->GetCompletedActions() == actions->GetSubmittedActions(); }));
        // A second wait is needed after the counters agree: the test reads the task's errors and
        // status next, and those are final only when the task itself no longer reports running
        // actions.
        ASSERT_TRUE(test_wait::WaitFor([&] { return ClientStatus(f, taskId) != 11u; }));
        EXPECT_EQ(f.reports->GetReportCount(), 1u);
        const std::string errors = TaskErrors(f, taskId);
        if (c.errors.empty()) {
            EXPECT_EQ(errors, "");
            EXPECT_EQ(f.manager->GetTaskStatus(taskId), 1u);
            EXPECT_EQ(TotalErrors(f), 0u);
        } else {
            std::vector<std::string> lines;
            std::istringstream in(errors);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            // An ASSERT, because the loop below uses one index for both lists. The lines are
            // compared in order, so the errors have to appear in the order of the actions.
            ASSERT_EQ(lines.size(), c.errors.size()) << errors;
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(lines[i].rfind(rooted(c.errors[i]), 0), 0u) << lines[i];
            // The search found what it found; the run as a whole has an error.
            EXPECT_EQ(f.manager->GetTaskStatus(taskId), 22u);
            EXPECT_EQ(TotalErrors(f), c.errors.size());
            EXPECT_TRUE(log.Contains("ZOT_SearchTaskManager: Docs - The ", 5));
        }
        // Once the actions are over, the client is told the same status as the one the task holds;
        // the difference exists only while they run.
        EXPECT_EQ(ClientStatus(f, taskId), f.manager->GetTaskStatus(taskId));
    }
}

// The marks a crash left: the report a mark names is exported at the start unless the database holds
// it already (the crash came after the commit); a mark whose report was never stored names nothing.
TEST(ZOT_SearchTaskManagerThreads, AnExportACrashLeftIsDoneOnceAtTheStart) {
    struct Case {
        const char* name;
        bool stored;
        bool inDatabase;
        int64_t rows;
        const char* line;
        bool deleted = false; // stored, then deleted from the store before its export
    };
    // The row count tells whether the export ran once. A stored report without rows is exported
    // and gives 1; one already exported stays at 1 and does not become 2; a report that was not
    // stored or was deleted gives 0. In all four cases the mark is removed.
    const Case cases[] = {
        {"stored, not exported", true, false, 1, "Docs - the database export of report 0 "},
        {"stored and exported before the crash", true, true, 1, "Docs - the database export of report 0 "},
        {"never stored", false, false, 0, "Docs - the report of 2026/12/17 09:30:00 was never stored"},
        {"deleted before its export", true, false, 0,
         "Docs - report 0 of 2026/12/17 09:30:00 was deleted before its database export: not exported", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_CaptureLogSink log;
        Fixture f;
        const std::string connection = sql_test::SqliteConnStr(f.dir.Path(), "reports.db");
        f.user.SetEnableOdbc(1);
        f.user.SetOdbcDataSource(connection.c_str());
        ZOT_SearchReport report;
        report.SetDate("2026/12/17");
        report.SetTime("09:30:00");
        report.SetHostName("host");
        report.SetCommandName("Docs");
        report.SetStartTime(1000);
        report.SetStopTime(2000);
        const uint32_t dirId = report.GetPathHash()->GetPathId("/data");
        for (const char* name : {"a.txt", "b.txt"}) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name;
            record.pathId = dirId;
            ASSERT_TRUE(report.AddResultRecord(record, nullptr, nullptr));
        }
        uint32_t reportId = kNone;
        if (c.stored) ASSERT_EQ(f.reports->AddReport(nullptr, &report, &reportId, nullptr), 1);
        ZOT_SqlManager database(&f.config, &f.user, nullptr);
        char error[1024] = {};
        ASSERT_EQ(database.Connect(connection.c_str(), "", "", error, sizeof(error)), 1) << error;
        // Plays the run that had committed its export but not yet removed its mark when it
        // stopped.
        if (c.inDatabase) ASSERT_EQ(database.ExportReport(&report, nullptr, nullptr, nullptr, nullptr), 1);
        {
            // The marks object lives only in this block, so the manager later reads the file and
            // shares nothing in memory with it. The report id is added to the mark in a second
            // step, as in a run that marks the export first and stores the report after; without
            // that step the mark names no stored report.
            ZOT_PendingExports marks;
            marks.SetPath(f.dir.File(ZOT_PendingExports::FILE_NAME));
            uint64_t key = 0;
            ASSERT_EQ(marks.Add(report, "Docs", 100, &key), 1);
            if (c.stored) ASSERT_EQ(marks.SetReportId(key, reportId), 1);
        }
        // Done after the mark was given the report's id, so the mark points to a report that
        // existed but can no longer be loaded.
        if (c.deleted) ASSERT_EQ(f.reports->DeleteReport(0, reportId, 1), 1);
        ASSERT_EQ(f.manager->Start(), 1);
        // The file is opened anew on each try, because a marks object made once would keep showing
        // what it had read the first time.
        EXPECT_TRUE(test_wait::WaitFor([&] {
            ZOT_PendingExports marks;
            marks.SetPath(f.dir.File(ZOT_PendingExports::FILE_NAME));
            return marks.GetMarks().empty();
        })) << "the mark stayed";
        f.manager->Stop();
        std::unique_ptr<ZOT_SqlStatement> count = database.Prepare("SELECT COUNT(*) FROM trv_reports");
        // Starts at -1 so that a query that did not deliver a value cannot pass for the valid
        // count 0.
        int64_t rows = -1;
        ASSERT_TRUE(count && count->Execute() && count->Fetch() && count->GetInt64(1, &rows));
        EXPECT_EQ(rows, c.rows);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_EQ(TotalErrors(f), 0u);
    }
}

// Many marks that name nothing to export leave the file in one write at the start, not one each: with
// the file unwritable that is one failed write, not one per mark.
TEST(ZOT_SearchTaskManagerThreads, MarksThatNameNothingLeaveTheFileInOneWrite) {
    Fixture f;
    const std::string path = f.dir.File(ZOT_PendingExports::FILE_NAME);
    {
        ZOT_PendingExports marks;
        marks.SetPath(path);
        for (int i = 0; i < 50; ++i) {
            ZOT_SearchReport report;
            report.SetDate("2026/12/17");
            report.SetTime("09:30:00");
            report.SetHostName("host");
            // A start time of its own for each, from 1000 to 1049, keeps the marks distinct
            // although their other fields are equal.
            report.SetStartTime(1000 + static_cast<uint64_t>(i));
            ASSERT_EQ(marks.Add(report, "Docs", 100, nullptr), 1);
        }
    }
    ZOT_CaptureLogSink log;
    // The fault applies to the Start call alone. It is cleared before the result is checked,
    // because it is shared by the whole process, and a failing ASSERT would otherwise leave it set
    // for the tests that follow.
    ZOT_ReportStoreFault::SetFailPoint("marks.write", ENOSPC);
    const int started = f.manager->Start();
    ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
    ASSERT_EQ(started, 1);
    const auto entries = log.GetEntries();
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(),
                      [](const auto& e) { return e.text.find("ZOT_PendingExports: cannot write") == 0; }),
        1);
    EXPECT_TRUE(
        log.Contains("50 marks of database exports that are not done again stay in the file until its "
                     "next write",
                     5));
    // The stop writes the file that the start could not.
    f.manager->Stop();
    // Reads the file with a new object after the stop, so an empty list shows what is on disk and
    // not what the manager remembers.
    ZOT_PendingExports reloaded;
    reloaded.SetPath(path);
    EXPECT_TRUE(reloaded.GetMarks().empty());
}

// What the database gets of a run whose report or export mark cannot be written: a report that was not
// stored is not exported (and the run says so); an export whose mark cannot be written still runs, and
// the run says that a stop would have lost it.
TEST(ZOT_SearchTaskManagerThreads, AnExportFollowsWhatTheRunSaysWasStoredAndMarked) {
    struct Case {
        const char* name;
        std::vector<const char*> failing; // fault points that fail while the run ends
        int64_t rows;
        std::vector<std::string> errors; // the task's error entries, each by its start
    };
    const Case cases[] = {
        {"report not stored",
         {"journal.append", "index.write"},
         0,
         {"The report was not stored: No space left on device",
          "The report was not exported to the database: REPORT-SQL: the report was not stored"}},
        {"mark not written",
         {"marks.write"},
         1,
         {"The database export would not be done again after a stop: REPORT-SQL: its mark cannot be written "
          "- {state}/pending_exports.cfg: No space left on device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_CaptureLogSink log;
        Fixture f;
        const std::string connection = sql_test::SqliteConnStr(f.dir.Path(), "reports.db");
        f.user.SetEnableOdbc(1);
        f.user.SetOdbcDataSource(connection.c_str());
        ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
        const uint32_t id = f.AddCommand("Docs");
        {
            ZOT_MutexLock lock(*f.user.GetMutex());
            ZOT_SearchAction* action = nullptr;
            ASSERT_TRUE(f.Command(id)->GetActionList()->AddAction(&action));
            action->SetActionType(ZOT_ACTION_REPORT_SQL);
            action->SetEnable(1);
        }
        uint32_t taskId = kNone;
        ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
        ASSERT_TRUE(f.board.End("Docs", 1, 3));
        for (const char* point : c.failing)
            ZOT_ReportStoreFault::SetFailPoint(point, ENOSPC);
        // The finish, which stores the report and writes the mark, runs inside this call while the
        // fault points are set. One call with null clears them all, and it comes before the ASSERT
        // so that a failure does not leave them active.
        const int checked = f.manager->CheckActiveTasks();
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        ASSERT_EQ(checked, 1);
        ZOT_SearchActionsCtrl* actions = f.manager->GetActionsCtrl();
        ASSERT_TRUE(test_wait::WaitFor(
            [&] { return actions->GetCompletedActions() == actions->GetSubmittedActions(); }));
        ASSERT_TRUE(test_wait::WaitFor([&] { return ClientStatus(f, taskId) != 11u; }));
        const std::string errors = TaskErrors(f, taskId);
        std::vector<std::string> lines;
        std::istringstream in(errors);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        EXPECT_EQ(lines.size(), c.errors.size()) << errors;
        // Bounded by both lists, because the size check above is an EXPECT that lets the test go
        // on to the database checks even when the counts differ.
        for (size_t i = 0; i < lines.size() && i < c.errors.size(); ++i) {
            std::string expected = c.errors[i];
            // The mark file's folder is known only at run time, so the seven characters of
            // "{state}" are replaced in a copy of the expected text.
            if (const size_t at = expected.find("{state}"); at != std::string::npos)
                expected.replace(at, 7, f.dir.Path());
            EXPECT_EQ(lines[i].rfind(expected, 0), 0u) << lines[i];
        }
        EXPECT_EQ(TotalErrors(f), c.errors.size());
        ZOT_SqlManager database(&f.config, &f.user, nullptr);
        char error[1024] = {};
        ASSERT_EQ(database.Connect(connection.c_str(), "", "", error, sizeof(error)), 1) << error;
        std::unique_ptr<ZOT_SqlStatement> count = database.Prepare("SELECT COUNT(*) FROM trv_reports");
        int64_t rows = -1;
        ASSERT_TRUE(count && count->Execute() && count->Fetch() && count->GetInt64(1, &rows));
        EXPECT_EQ(rows, c.rows);
        // The actions are stopped before the mark file is read, so no worker can still be changing
        // it. It must be empty in both cases: a finished or refused export leaves nothing to do
        // again.
        f.manager->GetActionsCtrl()->StopAll();
        ZOT_PendingExports marks;
        marks.SetPath(f.dir.File(ZOT_PendingExports::FILE_NAME));
        EXPECT_TRUE(marks.GetMarks().empty());
    }
}

// The search has ended while its action still runs, and the two statuses must differ during that
// time. A client that saw 1 too early would stop watching and miss the error that the action adds
// later.
TEST(ZOT_SearchTaskManagerThreads, ARunIsToldRunningToClientsUntilItsActionsEnded) {
    Fixture f(true);
    const std::string gate = f.dir.Path() + "/gate";
    ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
    const uint32_t id = f.AddCommand("Docs");
    {
        ZOT_MutexLock lock(*f.user.GetMutex());
        ZOT_SearchAction* action = nullptr;
        ASSERT_TRUE(f.Command(id)->GetActionList()->AddAction(&action));
        action->SetActionType(ZOT_ACTION_COMMAND);
        // Ends with an error once the test lets it.
        const std::string line = "/bin/sh -c \"while [ ! -e '" + gate + "' ]; do sleep 0.02; done; exit 3\"";
        action->SetActionValue(line.c_str());
        action->SetEnable(1);
    }
    uint32_t taskId = kNone;
    ASSERT_EQ(f.manager->DoStartTask(id, 1, 0, &taskId), 1);
    ASSERT_TRUE(f.board.End("Docs", 1, 3));
    ASSERT_EQ(f.manager->CheckActiveTasks(), 1);
    // CheckActiveTasks has already finished the search, so the task holds 1, while clients are
    // still told 11 because the gate is closed. Once it opens, exit code 3 turns both into 22.
    EXPECT_EQ(f.manager->GetTaskStatus(taskId), 1u);
    EXPECT_EQ(ClientStatus(f, taskId), 11u);
    std::ofstream(gate) << "go";
    ASSERT_TRUE(test_wait::WaitFor([&] { return ClientStatus(f, taskId) != 11u; }));
    EXPECT_EQ(ClientStatus(f, taskId), 22u);
    EXPECT_EQ(TaskErrors(f, taskId).rfind(
                  "The custom command of an action failed: COMMAND: Exit code 3 - /bin/sh", 0),
              0u)
        << TaskErrors(f, taskId);
}

// Each command lacks one condition for the mail: "Plain" ends well with results but has no flag
// set, and "Stopped" has flag and address but is ended by a stop.
TEST(ZOT_SearchTaskManagerThreads, NoSendReportMailWithoutTheFlagOrAfterAStop) {
    smtp_test::SmtpListener server;
    Fixture f;
    f.user.SetEmailServer("127.0.0.1");
    f.user.SetEmailServerPort(server.Port());
    ASSERT_EQ(f.manager->GetActionsCtrl()->StartProcess(), 1);
    const uint32_t plain = f.AddCommand("Plain");
    const uint32_t stopped = f.AddCommand("Stopped");
    ASSERT_EQ(f.Command(stopped)->SetSendReportAddress("ops@example.org"), 1);
    f.Command(stopped)->SetSendReport(1);
    uint32_t plainTask = kNone, stoppedTask = kNone;
    ASSERT_EQ(f.manager->DoStartTask(plain, 1, 0, &plainTask), 1);
    ASSERT_EQ(f.manager->DoStartTask(stopped, 1, 0, &stoppedTask), 1);
    ASSERT_TRUE(f.board.End("Plain", 1, 2));
    ASSERT_EQ(f.manager->CheckActiveTasks(), 1);
    // This search was stopped without results, so it stores no report, and the count of 1 below
    // comes from "Plain" alone.
    ASSERT_EQ(f.manager->DoStopTask(stoppedTask, 1), 1);
    EXPECT_EQ(f.reports->GetReportCount(), 1u);
    // A submitted count of 0 settles the matter at once: with no action handed over, no mail can
    // follow later, so the connection count needs no waiting.
    EXPECT_EQ(f.manager->GetActionsCtrl()->GetSubmittedActions(), 0u);
    EXPECT_EQ(server.Connections(), 0);
}

// A real full file system shows that the system's own error reaches every place that reports it:
// the task's status, its error entry, the failed and error totals, the command's last report id
// and the log.
TEST(ZOT_SearchTaskManagerTest, AReportThatCannotBeStoredFailsTheTaskWithTheSystemsWords) {
    Fixture f;
    const std::string reportsDir = f.dir.Path() + "/reports";
    // The mount happens in a separate mount namespace, so it does not touch the rest of the
    // system. The callback reports through its returned string: empty means that all checks held,
    // and otherwise it lists what went wrong.
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // A small file system, filled up: the report file finds no room.
        if (mount("tmpfs", reportsDir.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        {
            // Up to 64 blocks of 4096 bytes, 256 KB, go into a file system of 64 KB, so the loop
            // ends when a write fails. The flush after each block sends it to the file system at
            // once, and the failure then shows in the stream.
            std::ofstream filler(reportsDir + "/filler");
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && filler; ++i)
                filler << block << std::flush;
        }
        ZOT_CaptureLogSink log;
        const uint32_t id = f.AddCommand("Docs");
        f.Command(id)->SetLastReportId(55);
        uint32_t taskId = kNone;
        if (!f.manager->DoStartTask(id, 1, 0, &taskId)) return "the task did not start";
        // The search ends cleanly and with results, so a report is due, and the failure can only
        // come from storing it.
        if (!f.board.End("Docs", 1, 500)) return "no engine";
        f.manager->CheckActiveTasks();
        std::string failures;
        // Collects each failed check as a line and goes on, so one run shows all differences and
        // not just the first.
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        check(f.manager->GetTaskStatus(taskId) == 0,
              "the task did not end in error: " + std::to_string(f.manager->GetTaskStatus(taskId)));
        check(f.manager->GetFailedTasks() == 1 && f.manager->GetCompletedTasks() == 0,
              "counted as completed");
        check(TaskErrors(f, taskId) == "The report was not stored: No space left on device\n",
              "task errors: " + TaskErrors(f, taskId));
        check(TotalErrors(f) == 1, "total errors " + std::to_string(TotalErrors(f)));
        check(f.reports->GetReportCount() == 0, "a report was indexed");
        // The earlier id 55 must be gone, because a command that kept it would present an old
        // report as the result of this run.
        check(f.Command(id)->GetLastReportId() == kNone, "the command still names an earlier report");
        // On Linux 28 is ENOSPC, the error behind the words "No space left on device".
        check(log.Contains("Docs - The report was not stored: No space left on device (ERR:28)", 5),
              "no log line with the system's words");
        return failures;
    });
    // When the namespace could not be set up, as on a system that does not permit it, nothing was
    // tested, and the test is skipped with the reason and not failed.
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

} // namespace
