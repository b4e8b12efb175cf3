/*
 * Checks how the search task manager runs a batch: a start expands it into pending tasks, each
 * started task searches through a temporary copy of a command, and the ends are counted until the
 * batch itself ends. BatchFixture holds the configuration, the batch list with its lock and a
 * board that scripts the searches. The first tests play the manager's thread themselves: an end
 * set on the board is picked up by CheckActiveTasks and then retired by Manage. The later ones
 * start the real thread and reach it through its queue, so they wait for results and read batches
 * under the lock.
 */
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "ScriptedTaskEngine.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrs/tasks/ZOT_BatchRunJournal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace zot_search_task_manager_batch_test {

namespace {

// All bits set stands for "none" here: a command that was not added, a batch task without a search
// task, copy or report, and the status of a search task the manager no longer has.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The plain form in which tests write down a host; AddBatch turns it into a ZOT_BatchHost. An
// empty share list is a case of its own: such a host still gets a task, which then fails.
struct Host {
    std::string name;
    std::vector<std::string> shares;
};

// A manager with a batch command list of its own over a private state folder and report store.
struct BatchFixture {
    // With scripted set to false the manager keeps its own engine, so searches really run;
    // otherwise the board decides how each one goes. Checks here are EXPECT and not ASSERT,
    // because a constructor cannot return early the way ASSERT needs.
    explicit BatchFixture(bool scripted = true) {
        // The root folder is set before the report and task managers are built on this
        // configuration, so both work inside the private folder.
        config.SetRootDir(dir.Path().c_str());
        EXPECT_TRUE(user.SetReportsDirectory((dir.Path() + "/reports").c_str()));
        reports = std::make_unique<ZOT_SearchReportManager>(&config, &user, nullptr);
        EXPECT_EQ(reports->Init(), 1);
        manager = std::make_unique<ZOT_SearchTaskManager>(&config, &user, &params, nullptr);
        manager->SetReportManager(reports.get());
        // The manager works on the fixture's own list and lock, not on copies. A test that reads
        // the list while the manager's thread runs must therefore hold batchLock.
        manager->SetBatchCommands(&batches, &batchLock);
        if (scripted) manager->SetEngineFactory(board.Factory());
    }
    uint32_t AddCommand(const std::string& name) {
        ZOT_MutexLock lock(*user.GetMutex());
        uint32_t id = kNone;
        EXPECT_EQ(user.GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(id, &command), 1);
        // The parent's own folder. Temporary copies must not inherit it: the test of the copies
        // expects the share as their single input.
        command->AddInputDir("/data");
        return id;
    }
    // A batch refers to its commands by name, with 0 given as the id, so a test can name a command
    // that does not exist. Hosts and shares keep the order given here, which is also the order of
    // the tasks later.
    uint32_t AddBatch(const std::string& name, uint32_t mode, const std::vector<std::string>& commands,
                      const std::vector<Host>& hosts) {
        ZOT_MutexLock lock(batchLock);
        ZOT_BatchCommand* batch = nullptr;
        EXPECT_EQ(batches.AddCommand(name.c_str(), &batch), 1);
        batch->SetProcessMode(mode);
        for (const std::string& command : commands)
            EXPECT_EQ(batch->GetCommandList()->AddItemToTail(uint32_t(0), command.c_str()), 1);
        for (const Host& h : hosts) {
            // The host stays with this pointer until AddHost has been called; release() then
            // leaves it to the batch, so that it is not freed twice.
            auto host = std::make_unique<ZOT_BatchHost>();
            host->SetHostName(h.name.c_str());
            for (const std::string& share : h.shares)
                EXPECT_EQ(host->GetShareList()->AddItemToTail(uint32_t(0), share.c_str()), 1);
            EXPECT_EQ(batch->AddHost(host.get()), 1);
            host.release();
        }
        return batch->GetCommandId();
    }
    // The lock covers only the lookup, while the returned pointer is used after it is gone. That
    // is enough while the test itself is the only thread; once the manager's thread runs, the
    // caller must hold batchLock around the call and the reads.
    ZOT_BatchCommand* Batch(uint32_t id) {
        ZOT_MutexLock lock(batchLock);
        ZOT_BatchCommand* batch = nullptr;
        EXPECT_EQ(batches.GetCommand(id, &batch), 1);
        return batch;
    }
    ZOT_BatchTask* Task(uint32_t batchId, uint32_t pos) {
        // Batch() takes this lock again on the same thread, so batchLock has to allow repeated
        // locking by its holder. The returned pointer is good only until the batch is started
        // again, which replaces its tasks.
        ZOT_MutexLock lock(batchLock);
        ZOT_BatchTask* task = nullptr;
        EXPECT_EQ(Batch(batchId)->GetTaskList()->GetItemByPos(pos, &task), 1) << pos;
        return task;
    }
    // The thread's batch step, run on every wake-up of its loop.
    void Manage() {
        // Ended tasks are retired first and pending ones started second, so a slot that becomes
        // free is filled in the same step. If the first half returns 0, nothing new is started.
        if (manager->ManageActiveTasks()) manager->ManagePendingTasks();
    }
    // Lists the names in list order, with an empty string for a command without a name. Tests
    // compare the whole list to prove that no temporary copy was left behind.
    std::vector<std::string> CommandNames() {
        ZOT_MutexLock lock(*user.GetMutex());
        std::vector<std::string> names;
        for (auto* item = user.GetCommandList()->GetHead(); item; item = item->GetNext())
            names.push_back(item->GetName() ? item->GetName() : "");
        return names;
    }
    // A name that is not there gives null without a test failure, because tests use that to see
    // that a copy is gone.
    ZOT_SearchCommand* Command(const std::string& name) {
        ZOT_MutexLock lock(*user.GetMutex());
        ZOT_SearchCommand* command = nullptr;
        return user.GetCommandList()->GetCommand(name.c_str(), &command) ? command : nullptr;
    }

    // Declared first and so destroyed last: the folder is still there while the members below it
    // shut down.
    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj params{"Params"};
    std::unique_ptr<ZOT_SearchReportManager> reports;
    ZOT_BatchCommandList batches;
    ZOT_Mutex batchLock;
    ScriptBoard board;
    // Declared last and so destroyed first, because the manager holds pointers to the reports, the
    // batch list, its lock and other members above.
    std::unique_ptr<ZOT_SearchTaskManager> manager;
};

std::vector<std::string> Shares(ZOT_BatchTask* task) {
    std::vector<std::string> shares;
    for (auto* item = task->GetShareList()->GetHead(); item; item = item->GetNext())
        shares.push_back(item->GetName());
    return shares;
}

std::vector<std::string> Inputs(ZOT_SearchCommand* command) {
    std::vector<std::string> inputs;
    for (auto* item = command->GetInputs()->GetHead(); item; item = item->GetNext())
        inputs.push_back(item->GetName());
    return inputs;
}

// ---- Batch steps, called directly as the manager's thread would
// ---------------------------------------------

TEST(ZOT_SearchTaskManagerBatchTest, StartExpandsCommandsAndHostsByProcessMode) {
    struct Expected {
        const char* command;
        const char* host;
        std::vector<std::string> shares;
    };
    struct Case {
        const char* why;
        uint32_t mode;
        std::vector<std::string> commands;
        std::vector<Host> hosts;
        std::vector<Expected> tasks;
    };
    const std::vector<Host> hosts = {{"srv1", {"a"}}, {"srv2", {"b", "c"}}, {"srv3", {}}};
    // In mode 0 two commands and three hosts make 2 x 3 = 6 tasks, each with all shares of its
    // host. In mode 1 the shares count: two for srv1, three for srv2 and one task for srv3, which
    // has none, again 6. Tasks follow the order of commands, then hosts, then shares.
    const std::vector<Case> cases = {
        {"one per command and host",
         0,
         {"Docs", "Logs"},
         hosts,
         {{"Docs", "srv1", {"a"}},
          {"Docs", "srv2", {"b", "c"}},
          {"Docs", "srv3", {}},
          {"Logs", "srv1", {"a"}},
          {"Logs", "srv2", {"b", "c"}},
          {"Logs", "srv3", {}}}},
        {"one per command and share, one for a host without any",
         1,
         {"Docs"},
         {{"srv1", {"a", "b"}}, {"srv2", {"c", "d", "e"}}, {"srv3", {}}},
         {{"Docs", "srv1", {"a"}},
          {"Docs", "srv1", {"b"}},
          {"Docs", "srv2", {"c"}},
          {"Docs", "srv2", {"d"}},
          {"Docs", "srv2", {"e"}},
          {"Docs", "srv3", {}}}},
        {"a name no command has is skipped",
         1,
         {"Gone", "Logs"},
         {{"srv1", {"a"}}},
         {{"Logs", "srv1", {"a"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new fixture for each case, so that the session number starts again and no task of an
        // earlier case is still pending.
        BatchFixture f;
        f.AddCommand("Docs");
        f.AddCommand("Logs");
        const uint32_t id = f.AddBatch("Nightly", c.mode, c.commands, c.hosts);
        ZOT_SearchTaskData record(1);
        ZOT_ConfigObj returned("Tasks");
        // The start also writes the new tasks into this object for the client. They are read back
        // from it at the end of the loop to show that the client gets as many as the batch holds.
        record.SetBatchTasksObject(&returned);
        ASSERT_EQ(f.manager->DoStartBatchCommand(id, &record), 1);

        ZOT_BatchCommand* batch = f.Batch(id);
        // ASSERT, because the loop below fetches tasks by position and relies on this count.
        ASSERT_EQ(batch->GetTaskList()->Count(), c.tasks.size());
        uint32_t lastId = kNone;
        for (size_t i = 0; i < c.tasks.size(); ++i) {
            SCOPED_TRACE(i);
            ZOT_BatchTask* task = f.Task(id, static_cast<uint32_t>(i));
            EXPECT_STREQ(task->GetParentCommandName(), c.tasks[i].command);
            EXPECT_STREQ(task->GetHostName(), c.tasks[i].host);
            EXPECT_EQ(Shares(task), c.tasks[i].shares);
            // 14 is what a task shows while it waits in the pending list; it turns to 11 once its
            // search runs. Until then it has no search task id either.
            EXPECT_EQ(task->GetProcessStatus(), 14u);
            EXPECT_EQ(task->GetBatchCommandId(), id);
            EXPECT_EQ(task->GetProcessTaskId(), kNone);
            // Ids must rise strictly along the list. The first task has nothing to compare with:
            // lastId is still 0xFFFFFFFF there, and no id can be greater.
            if (i) {
                EXPECT_GT(task->GetBatchTaskId(), lastId);
            }
            lastId = task->GetBatchTaskId();
        }
        EXPECT_EQ(batch->GetProcessStatus(), c.tasks.empty() ? 10u : 11u);
        EXPECT_EQ(batch->GetSubmittedTasks(), c.tasks.size());
        // The first start of a batch makes session 1; a later start of the same batch counts on to
        // 2, as the restart test shows.
        EXPECT_EQ(batch->GetSessionId(), 1u);
        EXPECT_EQ(f.manager->GetPendingBatchTasks(), c.tasks.size());
        ZOT_BatchTaskList back;
        ASSERT_EQ(back.Deserialize(&returned), 1);
        EXPECT_EQ(back.Count(), c.tasks.size());
    }
}

// A batch whose search commands were all deleted since it was saved starts nothing and says why, where it
// answered "started" with no task and the client showed nothing.
TEST(ZOT_SearchTaskManagerBatchTest, ABatchWithNoSearchCommandLeftIsNotStartedAndSaysWhy) {
    BatchFixture f;
    f.AddCommand("Docs");
    // The second name holds the single byte E9, which is not valid UTF-8 by itself. The reason
    // shown to the client must therefore spell it out as the four characters \xe9 and not pass the
    // raw byte on.
    const uint32_t id = f.AddBatch("Nightly", 0, {"Gone", "M\xE9il"}, {{"srv1", {"a"}}});
    ZOT_SearchTaskData record(1);
    EXPECT_EQ(f.manager->DoStartBatchCommand(id, &record), 0);
    EXPECT_EQ(record.GetReason(),
              "none of its search commands exists any more (Gone, M\\xe9il): nothing was started");
    // 10 is the status the batch had before; the refused start must not leave it looking like a
    // run.
    EXPECT_EQ(f.Batch(id)->GetProcessStatus(), 10u);
    EXPECT_EQ(f.Batch(id)->GetTaskList()->Count(), 0u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 0u);
}

TEST(ZOT_SearchTaskManagerBatchTest, UnknownBatchAndProcessModeFail) {
    BatchFixture f;
    f.AddCommand("Docs");
    // No batch has been added yet, so 77 cannot exist. The null record shows that a caller may do
    // without one and judge by the return value alone.
    EXPECT_EQ(f.manager->DoStartBatchCommand(77, nullptr), 0);
    EXPECT_EQ(f.manager->DoStopBatchCommand(77, nullptr), 0);
    // Mode 5 is neither of the two modes that expand into tasks. The start has to fail before it
    // changes the status or puts anything in the pending list.
    const uint32_t id = f.AddBatch("Odd", 5, {"Docs"}, {{"srv1", {"a"}}});
    EXPECT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 0);
    EXPECT_EQ(f.Batch(id)->GetProcessStatus(), 10u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 0u);
    // Stopping a batch that does not run changes nothing.
    const uint32_t status = f.Batch(id)->GetTasksStatus();
    EXPECT_EQ(f.manager->DoStopBatchCommand(id, nullptr), 1);
    EXPECT_EQ(f.Batch(id)->GetProcessStatus(), 10u);
    EXPECT_EQ(f.Batch(id)->GetTasksStatus(), status);
}

TEST(ZOT_SearchTaskManagerBatchTest, AtMostTheMaximumRunAndTemporaryCopiesSearchTheShares) {
    BatchFixture f;
    // Two slots for five tasks, so that both the limit and the refilling of a freed slot show.
    f.user.SetMaxBatchTasks(2);
    const uint32_t docs = f.AddCommand("Docs");
    const uint32_t id =
        f.AddBatch("Nightly", 1, {"Docs"},
                   {{"srv1", {"pub", "team/reports", "\\\\NAS\\old", "smb://nas/x", "//nas/y"}}});
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    const std::vector<std::string> inputs = {"//srv1/pub", "//srv1/team/reports", "//nas/old", "//nas/x",
                                             "//nas/y"};
    // A copy is named after its command, its host and the batch task's id, such as "Docs - srv1
    // (3)" for task 3. The host is the batch's srv1 even where the share points to another server.
    std::vector<std::string> copies;
    for (uint32_t i = 0; i < 5; ++i)
        copies.push_back("Docs - srv1 (" + std::to_string(f.Task(id, i)->GetBatchTaskId()) + ")");

    // One step fills every free slot, never more than two at once.
    f.Manage();
    // Two of the five tasks are active and three wait. The second step must not change that, as no
    // search has ended.
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 2u);
    f.Manage();
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 2u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 3u);
    EXPECT_EQ(f.manager->GetRunningTasks(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        ZOT_SearchCommand* copy = f.Command(copies[i]);
        ASSERT_NE(copy, nullptr) << copies[i];
        // The whole input list is compared: the share must be the only entry, without the parent's
        // /data.
        EXPECT_EQ(Inputs(copy), std::vector<std::string>{inputs[i]});
        EXPECT_EQ(f.Task(id, i)->GetProcessStatus(), 11u);
        // The batch task, the copy and the search task must point at each other: the task holds
        // the copy's id, and the copy's last task is the one the batch task names.
        EXPECT_EQ(f.Task(id, i)->GetProcessCommandId(), copy->GetId());
        EXPECT_EQ(f.manager->GetTaskStatus(f.Task(id, i)->GetProcessTaskId()), 11u);
        EXPECT_EQ(copy->GetLastTaskId(), f.Task(id, i)->GetProcessTaskId());
    }

    // The saved configuration holds the user's command only.
    ASSERT_TRUE(f.user.Init(&f.config, nullptr));
    const std::string file = f.user.GetConfigFileName();
    ASSERT_FALSE(file.empty());
    uint32_t error = 0;
    // Saved while both copies are still in the list in memory, so their absence from the file
    // shows that the save leaves them out.
    ASSERT_EQ(f.user.SaveConfig(&error), 1) << error;
    ZOT_ConfigObj onDisk("SearchConf");
    ASSERT_EQ(onDisk.Load(file.c_str(), &error), 1) << error;
    ZOT_ConfigObj* saved = nullptr;
    ASSERT_EQ(onDisk.GetField("CommandList", &saved), 1);
    // Besides the command, only the next id: above the copies', whose ids were handed out too.
    uint32_t commands = 0, nextId = 0;
    // The command list holds plain fields such as NextId beside the commands. Only fields that are
    // objects themselves are commands, so only those are counted.
    for (ZOT_Field* field = saved->GetHead(); field; field = field->GetNext())
        commands += field->IsConfigObj() ? 1 : 0;
    EXPECT_EQ(commands, 1u);
    ASSERT_EQ(saved->GetField("NextId", &nextId), 1);
    // The copies are not in the file, but their ids were given out. A stored NextId at or below
    // them would let a later command take an id that a copy already used.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_GT(nextId, f.Command(copies[i])->GetId()) << copies[i];
    ZOT_ConfigObj* child = nullptr;
    EXPECT_EQ(saved->GetField("Docs", &child), 1);

    // A third starts on the first step after one of the two is retired.
    ASSERT_TRUE(f.board.End(copies[0], 1, 2));
    // This only notices the end: the slot is still taken and two tasks stay active. The next
    // Manage retires the first task and starts the third, so active is 2 again while pending goes
    // from 3 to 2.
    f.manager->CheckActiveTasks();
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 2u);
    f.Manage();
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 2u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 2u);
    EXPECT_EQ(f.Command(copies[0]), nullptr);
    EXPECT_NE(f.Command(copies[2]), nullptr);
    // The batch task outlives its copy and its search task. Its status and report id are what a
    // client can still look up afterwards.
    EXPECT_EQ(f.Task(id, 0)->GetProcessStatus(), 1u);
    EXPECT_NE(f.Task(id, 0)->GetReportId(), kNone);
    EXPECT_EQ(f.reports->IsReportExists(0, f.Task(id, 0)->GetReportId()), 1);
    EXPECT_EQ(f.Batch(id)->GetCompletedTasks(), 1u);

    for (uint32_t i = 1; i < 5; ++i) {
        // No thread runs here, so the waiting condition itself drives the batch: each try retires
        // what has ended and starts what fits, until this copy's engine runs and can be ended.
        ASSERT_TRUE(test_wait::WaitFor([&] {
            f.Manage();
            return f.board.EngineStatus(copies[i]) == 11;
        })) << copies[i];
        ASSERT_TRUE(f.board.End(copies[i], 1, 0));
        f.manager->CheckActiveTasks();
    }
    // The loop's last end has been noticed but not yet retired; this step counts the fifth task
    // and ends the batch.
    f.Manage();
    ZOT_BatchCommand* batch = f.Batch(id);
    EXPECT_EQ(batch->GetProcessStatus(), 1u);
    EXPECT_EQ(batch->GetCompletedTasks(), 5u);
    EXPECT_EQ(batch->GetErrorTasks(), 0u);
    EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
    EXPECT_EQ(f.manager->GetTaskCount(), 0u);
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 0u);
    EXPECT_EQ(f.manager->GetRunningTasks(), 0u);
    // The parent never ran: its copies' searches left it untouched.
    EXPECT_EQ(f.Command("Docs")->GetLastTaskId(), kNone);
    EXPECT_EQ(docs, f.Command("Docs")->GetId());
}

TEST(ZOT_SearchTaskManagerBatchTest, ACopyStartsWithATaskOfItsOwnBesideTheParentsRunningOne) {
    BatchFixture f;
    const uint32_t docs = f.AddCommand("Docs");
    uint32_t parentTask = kNone;
    // The parent is started first, so the batch has to run its copy while the command it was
    // copied from is busy.
    ASSERT_EQ(f.manager->DoStartTask(docs, 1, 0, &parentTask), 1);
    const uint32_t id = f.AddBatch("Nightly", 0, {"Docs"}, {{"srv1", {"a"}}});
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    f.Manage();
    const uint32_t copyTask = f.Task(id, 0)->GetProcessTaskId();
    ASSERT_NE(copyTask, kNone);
    EXPECT_NE(copyTask, parentTask);
    EXPECT_EQ(f.manager->GetTaskStatus(parentTask), 11u);
    EXPECT_EQ(f.manager->GetTaskStatus(copyTask), 11u);
    // The copy's search must leave no trace on its parent, whose last task is still the one
    // started by hand. The same is checked again after the batch has ended.
    EXPECT_EQ(f.Command("Docs")->GetLastTaskId(), parentTask);

    const std::string copy = "Docs - srv1 (" + std::to_string(f.Task(id, 0)->GetBatchTaskId()) + ")";
    ASSERT_TRUE(f.board.End(copy, 1, 0));
    f.manager->CheckActiveTasks();
    f.Manage();
    EXPECT_EQ(f.Batch(id)->GetProcessStatus(), 1u);
    EXPECT_EQ(f.manager->GetTaskStatus(parentTask), 11u);
    // The copy's search task is removed with its retirement, so asking for its status gives kNone,
    // while the parent's task goes on at 11.
    EXPECT_EQ(f.manager->GetTaskStatus(copyTask), kNone);
    EXPECT_EQ(f.Command("Docs")->GetLastTaskId(), parentTask);
}

TEST(ZOT_SearchTaskManagerBatchTest, EndStatusesWithErrorsCountAsErrorTasks) {
    // One batch per case, with one entry in ends for each share and so for each task.
    struct Case {
        std::vector<uint32_t> ends;
        uint32_t errors;
        uint32_t batchStatus;
    };
    // Ends 1 and 17 are no errors; 0, 22, 23 and 24 are. Without errors the batch ends with 1.
    // With errors it ends with 22 if some task ended with 1 or 22, and with 0 if none did: {1, 24}
    // gives one error and 22, {23, 0} gives two errors and 0.
    const Case cases[] = {
        {{1}, 0, 1},
        {{17}, 0, 1},
        {{0}, 1, 0},
        {{23}, 1, 0},
        {{24}, 1, 0},
        {{1, 24}, 1, 22},
        {{23, 0}, 2, 0},
        // A search that lost its host part-way counts as an error; what it found still stands.
        {{22}, 1, 22},
        {{1, 22}, 1, 22},
        {{22, 0}, 2, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first end " << c.ends[0] << " of " << c.ends.size());
        BatchFixture f;
        f.AddCommand("Docs");
        // Mode 1 makes one task for each share, so the shares s0, s1 and so on give exactly as
        // many tasks as the case has ends.
        std::vector<std::string> shares;
        for (size_t i = 0; i < c.ends.size(); ++i)
            shares.push_back("s" + std::to_string(i));
        const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"}, {{"srv1", shares}});
        ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
        // Steps are made before any search ends, so that all tasks of the case are running when
        // the ends are set.
        for (size_t i = 0; i < c.ends.size(); ++i)
            f.Manage();
        // Every search logs an error; a task that did not end cleanly carries the first as its reason.
        for (size_t i = 0; i < c.ends.size(); ++i) {
            ZOT_BatchTask* task = f.Task(id, static_cast<uint32_t>(i));
            ASSERT_TRUE(f.board.End("Docs - srv1 (" + std::to_string(task->GetBatchTaskId()) + ")", c.ends[i],
                                    0, "Connection refused"));
        }
        f.manager->CheckActiveTasks();
        f.Manage();
        ZOT_BatchCommand* batch = f.Batch(id);
        EXPECT_EQ(batch->GetCompletedTasks(), c.ends.size());
        EXPECT_EQ(batch->GetErrorTasks(), c.errors);
        EXPECT_EQ(batch->GetProcessStatus(), c.batchStatus);
        for (size_t i = 0; i < c.ends.size(); ++i) {
            ZOT_BatchTask* task = f.Task(id, static_cast<uint32_t>(i));
            // The task keeps the precise end status, although the batch above sorts it only into
            // error or no error.
            EXPECT_EQ(task->GetProcessStatus(), c.ends[i]);
            EXPECT_EQ(task->IsCompleted(), 1);
            // The same two values that do not count as errors. Each search was given an error
            // message, so an empty text here shows that a clean end drops it.
            const bool clean = c.ends[i] == 1 || c.ends[i] == 17;
            EXPECT_STREQ(task->GetErrorText(), clean ? "" : "/data/scripted: Connection refused")
                << c.ends[i];
        }
        EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
    }
}

TEST(ZOT_SearchTaskManagerBatchTest, AFailedStartAndALostSearchTaskRetireAsErrorTasks) {
    BatchFixture f;
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"}, {{"srv1", {"a", "b"}}});
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    const std::string first = "Docs - srv1 (" + std::to_string(f.Task(id, 0)->GetBatchTaskId()) + ")";
    const std::string second = "Docs - srv1 (" + std::to_string(f.Task(id, 1)->GetBatchTaskId()) + ")";
    // Set before the first step, since the board has to know about the failure when the copy's
    // engine is started.
    f.board.failStart.insert(first);
    f.Manage();
    // The failed start keeps no search task behind; the second starts in the same step.
    EXPECT_EQ(f.Task(id, 0)->GetProcessStatus(), 0u);
    EXPECT_STREQ(f.Task(id, 0)->GetErrorText(), "The search could not start.");
    EXPECT_EQ(f.Task(id, 0)->GetProcessTaskId(), kNone);
    // Only the second task has a search task, yet both count as active: the failed one keeps its
    // slot until the next step retires it as an error.
    EXPECT_EQ(f.manager->GetTaskCount(), 1u);
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 2u);
    f.Manage();
    EXPECT_EQ(f.Batch(id)->GetErrorTasks(), 1u);
    EXPECT_STREQ(f.Task(id, 0)->GetErrorText(), "The search could not start.");
    // Retiring removes the failed task's copy, while the copy that is still searching must stay.
    EXPECT_EQ(f.Command(first), nullptr);
    ASSERT_NE(f.Command(second), nullptr);

    // The second's search ends and its task is deleted before the batch step sees it.
    const uint32_t taskId = f.Task(id, 1)->GetProcessTaskId();
    ASSERT_TRUE(f.board.End(second, 1, 0));
    f.manager->CheckActiveTasks();
    // The deletion falls between the end being noticed and the batch step that would have read it.
    // The step then finds no search task, so the batch task counts as an error although its search
    // had ended with 1.
    ASSERT_EQ(f.manager->DoDeleteTask(taskId), 1);
    f.Manage();
    EXPECT_STREQ(f.Task(id, 1)->GetErrorText(), "The search was deleted before it ended.");
    ZOT_BatchCommand* batch = f.Batch(id);
    EXPECT_EQ(batch->GetCompletedTasks(), 2u);
    // Both tasks are errors and neither has a usable result, so the batch ends with 0 and not with
    // 22.
    EXPECT_EQ(batch->GetErrorTasks(), 2u);
    EXPECT_EQ(batch->GetProcessStatus(), 0u);
    EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
}

// What the stored file holds reaches the run without a client's save (a hand edit): a local folder, a
// name climbing out of its share or a host with control characters fails its task with the reason, and
// nothing of it is searched; the good share beside it is.
TEST(ZOT_SearchTaskManagerBatchTest, AStoredLocalFolderOrBadNameFailsItsTaskWithTheReason) {
    BatchFixture f;
    f.AddCommand("Docs");
    // Four tasks in this order: three for the shares of srv1 and one for the second host. Only
    // "pub" on srv1 may be searched; the same share name on the second host fails because of the
    // host's name.
    const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"},
                                   {{"srv1", {"/srv/secret", "../../etc", "pub"}}, {"h1\x1b[2J", {"pub"}}});
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    f.Manage();
    // One entry for each task by position, with null for the one that must run. The escape
    // character in the host's name has to appear as a question mark, so that the message itself
    // carries no control character.
    const char* reasons[] = {"The share /srv/secret is a local folder: a batch searches network shares only.",
                             "The share ../../etc has an empty, \".\" or \"..\" part", nullptr,
                             "The host name h1?[2J holds control characters."};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ZOT_BatchTask* task = f.Task(id, i);
        if (!reasons[i]) {
            EXPECT_EQ(task->GetProcessStatus(), 11u);
            continue;
        }
        EXPECT_EQ(task->GetProcessStatus(), 0u);
        // Looks for the reason inside the text, so wording around it does not matter.
        EXPECT_NE(std::string(task->GetErrorText()).find(reasons[i]), std::string::npos)
            << task->GetErrorText();
        // The task was refused before a temporary copy was made for it, so there is no command to
        // remove afterwards.
        EXPECT_EQ(task->GetProcessCommandId(), kNone);
    }
    EXPECT_EQ(f.manager->GetTaskCount(), 1u);
}

// A host that comes without shares (its client could not list them) is named in the batch's list as a
// failed task in both modes, and the other host is searched.
TEST(ZOT_SearchTaskManagerBatchTest, AHostWithoutSharesIsAFailedTaskOfItsOwn) {
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        // Created before the fixture, so that it records all that the manager logs and is still
        // there when the fixture is destroyed.
        ZOT_CaptureLogSink log;
        BatchFixture f;
        f.AddCommand("Docs");
        // The host without shares comes first and so becomes task 0. With a single share on srv1,
        // both modes give the same two tasks, and the checks below hold for either.
        const uint32_t id = f.AddBatch("Nightly", mode, {"Docs"}, {{"down", {}}, {"srv1", {"a"}}});
        ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
        ASSERT_EQ(f.Batch(id)->GetTaskList()->Count(), 2u);
        EXPECT_STREQ(f.Task(id, 0)->GetHostName(), "down");
        f.Manage();
        EXPECT_EQ(f.Task(id, 0)->GetProcessStatus(), 0u);
        EXPECT_STREQ(f.Task(id, 0)->GetErrorText(), "The network shares of the host could not be listed.");
        EXPECT_EQ(f.Task(id, 1)->GetProcessStatus(), 11u);
        ASSERT_TRUE(f.board.End("Docs - srv1 (" + std::to_string(f.Task(id, 1)->GetBatchTaskId()) + ")", 1, 2));
        f.manager->CheckActiveTasks();
        f.Manage();
        ZOT_BatchCommand* batch = f.Batch(id);
        EXPECT_EQ(batch->GetCompletedTasks(), 2u);
        // The unreachable host counts as completed and as an error, so the batch can end once the
        // search of srv1 is done and does not wait for the other.
        EXPECT_EQ(batch->GetErrorTasks(), 1u);
        EXPECT_EQ(f.Task(id, 1)->GetProcessStatus(), 1u);
        // Its reason is in the list; the server's log has no error about a search task it never had.
        EXPECT_FALSE(log.Contains("invalid search task id", 5));
    }
}

TEST(ZOT_SearchTaskManagerBatchTest, StopCancelsPendingStopsRunningAndKeepsTheStoppedSearchsReport) {
    BatchFixture f;
    f.user.SetMaxBatchTasks(2);
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"}, {{"srv1", {"a", "b", "c", "d", "e"}}});
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    // With two slots, the first task gets a running search and the second a start that fails,
    // while the other three wait. The stop therefore meets all three situations at once.
    const std::string running = "Docs - srv1 (" + std::to_string(f.Task(id, 0)->GetBatchTaskId()) + ")";
    f.board.failStart.insert("Docs - srv1 (" + std::to_string(f.Task(id, 1)->GetBatchTaskId()) + ")");
    f.Manage();
    // The second start fails; it stays listed as active until the next step.
    f.manager->ManagePendingTasks();
    // Both slots are still taken. Only the pending half of the step was repeated, because the
    // active half would already have retired the failed start.
    ASSERT_EQ(f.manager->GetActiveBatchTasks(), 2u);
    ASSERT_EQ(f.Task(id, 1)->GetProcessStatus(), 0u);
    // The search is left at 11, the status of a running one, and CheckActiveTasks is not called,
    // so the manager knows of no end when the stop arrives.
    ASSERT_TRUE(f.board.End(running, 11, 3));
    const uint32_t tasksStatus = f.Batch(id)->GetTasksStatus();

    EXPECT_EQ(f.manager->IsBatchRunning(id), 1);
    ASSERT_EQ(f.manager->DoStopBatchCommand(id, nullptr), 1);
    EXPECT_EQ(f.manager->IsBatchRunning(id), 0);
    ZOT_BatchCommand* batch = f.Batch(id);
    EXPECT_EQ(batch->GetProcessStatus(), 17u);
    // One running, one that failed to start and three pending tasks make five. All of them take
    // status 17, the failed one included, so no error is counted.
    EXPECT_EQ(batch->GetCompletedTasks(), 5u);
    EXPECT_EQ(batch->GetErrorTasks(), 0u);
    EXPECT_GT(batch->GetTasksStatus(), tasksStatus);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(f.Task(id, i)->GetProcessStatus(), 17u) << i;
    const uint32_t reportId = f.Task(id, 0)->GetReportId();
    ASSERT_NE(reportId, kNone);
    EXPECT_EQ(f.reports->IsReportExists(0, reportId), 1);
    // Only the first task ever searched, so its report is the only one; the failed start and the
    // cancelled tasks leave none.
    EXPECT_EQ(f.reports->GetReportCount(), 1u);
    EXPECT_EQ(f.Task(id, 1)->GetReportId(), kNone);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 0u);
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 0u);
    EXPECT_EQ(f.manager->GetTaskCount(), 0u);
    EXPECT_EQ(f.manager->GetRunningTasks(), 0u);
    EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
    // No post-search action ran for the stopped search.
    EXPECT_EQ(f.manager->GetActionsCtrl()->GetSubmittedActions(), 0u);

    // A second stop and further steps change nothing.
    const uint32_t after = batch->GetTasksStatus();
    EXPECT_EQ(f.manager->DoStopBatchCommand(id, nullptr), 1);
    f.Manage();
    EXPECT_EQ(batch->GetTasksStatus(), after);
    EXPECT_EQ(batch->GetCompletedTasks(), 5u);
}

TEST(ZOT_SearchTaskManagerBatchTest, StopAllAndTheMemoryGuardAlsoStopRunningBatches) {
    // Both ways of stopping everything must leave the same state, so one set of checks serves for
    // both.
    for (const bool viaGuard : {false, true}) {
        SCOPED_TRACE(viaGuard ? "memory guard" : "stop all");
        BatchFixture f;
        f.user.SetMaxBatchTasks(1);
        f.user.SetMinFreeMemory(256);
        // The probe reports 10 MiB available out of 8 GiB, far too little for the minimum set
        // above, so CheckMemory returns 0 and stops the work. It is installed in both rounds, but
        // only one of them calls CheckMemory.
        f.manager->SetMemoryProbe([](uint64_t* total, uint64_t* available, uint32_t* load) {
            *total = 8ull << 30;
            *available = 10ull << 20;
            *load = 99;
            return 1;
        });
        f.AddCommand("Docs");
        const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"}, {{"srv1", {"a", "b", "c"}}});
        ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
        f.Manage();
        // With one slot, one task is searching and two are pending when the stop comes. The checks
        // below expect all three to be completed with status 17.
        ASSERT_EQ(f.manager->GetRunningTasks(), 1u);
        if (viaGuard)
            EXPECT_EQ(f.manager->CheckMemory(), 0);
        else
            EXPECT_EQ(f.manager->DoStopAllTasks(), 1);
        // The next batch step starts nothing: the low-memory stop stands.
        f.Manage();
        EXPECT_EQ(f.manager->GetRunningTasks(), 0u);
        EXPECT_EQ(f.manager->GetTaskCount(), 0u);
        EXPECT_EQ(f.manager->GetPendingBatchTasks(), 0u);
        EXPECT_EQ(f.Batch(id)->GetProcessStatus(), 17u);
        EXPECT_EQ(f.Batch(id)->GetCompletedTasks(), 3u);
        EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
    }
}

TEST(ZOT_SearchTaskManagerBatchTest, ARunningBatchRefusesAnotherStartUntilItEnds) {
    BatchFixture f;
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 0, {"Docs"}, {{"srv1", {"a"}}, {"srv2", {"b"}}});
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    EXPECT_EQ(f.manager->IsBatchRunning(id), 1);
    EXPECT_EQ(f.manager->IsBatchRunning(77), 0);
    // Kept to compare addresses: after the refused start the list must still hold this very task,
    // not a new one with the same content. It must not be used after the successful restart at the
    // end.
    ZOT_BatchTask* first = f.Task(id, 0);
    // Its tasks are in the pending list: a second start would free them under it.
    EXPECT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 0);
    EXPECT_EQ(f.Task(id, 0), first);
    EXPECT_EQ(f.Batch(id)->GetSessionId(), 1u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 2u);

    // Both tasks have to be running before their ends can be set on the board.
    f.Manage();
    f.Manage();
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(f.board.End(std::string("Docs - ") + (i ? "srv2" : "srv1") + " (" +
                                    std::to_string(f.Task(id, i)->GetBatchTaskId()) + ")",
                                1, 0));
    f.manager->CheckActiveTasks();
    f.Manage();
    ASSERT_EQ(f.Batch(id)->GetProcessStatus(), 1u);
    EXPECT_EQ(f.manager->IsBatchRunning(id), 0);

    // Once the run has ended, the same batch may start again: the session goes up to 2, the
    // completed count goes back to 0, and the two tasks are made anew and wait as pending.
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    EXPECT_EQ(f.Batch(id)->GetSessionId(), 2u);
    EXPECT_EQ(f.Batch(id)->GetCompletedTasks(), 0u);
    EXPECT_EQ(f.Batch(id)->GetTaskList()->Count(), 2u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 2u);
}

TEST(ZOT_SearchTaskManagerBatchTest, RecoveryRemovesLeftCopiesAndEndsAStaleRun) {
    BatchFixture f;
    // Only "Docs - srv1 (3)" fits the batch below in every part. Of the others, one has no number
    // in brackets, one names a host the batch does not have, and one starts with a command it does
    // not use. They may be a user's own commands and must stay.
    for (const char* name :
         {"Docs", "Docs - srv1 (3)", "Docs - srv1 (x)", "Docs - other (3)", "Logs - srv1 (4)"})
        f.AddCommand(name);
    const uint32_t id = f.AddBatch("Nightly", 0, {"Docs"}, {{"srv1", {"a"}}});
    // Set by hand without a start: the batch says it is running while the manager has no task of
    // it, as after a process that ended in the middle. Recovery turns this into 17.
    f.Batch(id)->SetProcessStatus(11);
    ASSERT_EQ(f.manager->RecoverBatchCommands(), 1);
    EXPECT_EQ(f.CommandNames(),
              (std::vector<std::string>{"Docs", "Docs - srv1 (x)", "Docs - other (3)", "Logs - srv1 (4)"}));
    EXPECT_EQ(f.Batch(id)->GetProcessStatus(), 17u);
    EXPECT_EQ(f.manager->IsBatchRunning(id), 0);

    // A copy of this process's running batch survives a restart of the manager.
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    f.Manage();
    const std::string copy = "Docs - srv1 (" + std::to_string(f.Task(id, 0)->GetBatchTaskId()) + ")";
    ASSERT_NE(f.Command(copy), nullptr);
    // This copy's name fits the pattern just as well, but its batch is running in this manager.
    // Removing it would take the command away from a search in progress.
    ASSERT_EQ(f.manager->RecoverBatchCommands(), 1);
    EXPECT_NE(f.Command(copy), nullptr);
    EXPECT_EQ(f.manager->IsBatchRunning(id), 1);
}

// ---- The thread ------------------------------------------------------------------------------------------

uint32_t BatchStatus(BatchFixture& f, uint32_t id) {
    // Held until the status has been read, not only for the lookup, because the manager's thread
    // may change it at the same time. Batch() locks once more inside.
    ZOT_MutexLock lock(f.batchLock);
    return f.Batch(id)->GetProcessStatus();
}

// A server killed in the middle of a batch: every later start, not only the first, shows that run failed
// with its tasks, the one that ended as it ended and the other one failed with the reason.
TEST(ZOT_SearchTaskManagerBatchThreads, ARunAKilledServerLeftStaysFailedWithItsTasksAtEveryLaterStart) {
    BatchFixture f;
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 0, {"Docs"}, {{"srv1", {"a"}}, {"srv2", {"b"}}});
    // Started only to have its two tasks made. No step follows, so no search runs and the states
    // below can be set by hand.
    ASSERT_EQ(f.manager->DoStartBatchCommand(id, nullptr), 1);
    {
        // What the killed server's journal held: one task ended, the other one still running.
        ZOT_MutexLock lock(f.batchLock);
        f.Task(id, 0)->SetProcessStatus(1);
        f.Task(id, 1)->SetProcessStatus(ZOT_TASK_RUNNING);
        // The batch's count has to agree with the tasks before the journal is written: one ended,
        // one still running.
        f.Batch(id)->AddCompletedTask();
        ZOT_BatchRunJournal journal;
        // The journal goes into the folder that is also the configuration's root, under the fixed
        // name the class defines, so that a new manager finds it when it starts.
        journal.SetPath(f.dir.Path() + "/" + ZOT_BatchRunJournal::FILE_NAME);
        ASSERT_EQ(journal.Record(*f.Batch(id)), 1);
    }
    ZOT_ConfigObj stored("BatchCommands");
    // Taken once and read again before every start. What a later start shows can therefore not
    // come from something an earlier one wrote into this object.
    ASSERT_EQ(f.batches.SerializeDefinitions(&stored), 1);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // A new process: the batches as the state file keeps them, a new manager.
        f.manager.reset();
        {
            // The old manager is destroyed before the batches are replaced, because it works on
            // this very list.
            ZOT_MutexLock lock(f.batchLock);
            ASSERT_EQ(f.batches.Deserialize(&stored), 1);
        }
        // Wired like the one in the fixture's constructor and in the same order: everything has to
        // be set before Start brings the thread up.
        f.manager = std::make_unique<ZOT_SearchTaskManager>(&f.config, &f.user, &f.params, nullptr);
        f.manager->SetReportManager(f.reports.get());
        f.manager->SetBatchCommands(&f.batches, &f.batchLock);
        f.manager->SetEngineFactory(f.board.Factory());
        ASSERT_EQ(f.manager->Start(), 1);
        {
            ZOT_MutexLock lock(f.batchLock);
            ZOT_BatchCommand* batch = f.Batch(id);
            EXPECT_EQ(batch->GetProcessStatus(), static_cast<uint32_t>(ZOT_TASK_FAILED));
            EXPECT_EQ(batch->GetSubmittedTasks(), 2u);
            EXPECT_EQ(batch->GetCompletedTasks(), 2u);
            // The task that had ended keeps its status 1, and the interrupted one is counted as
            // completed and as an error. That gives two completed tasks and one error at every
            // start, without adding up.
            EXPECT_EQ(batch->GetErrorTasks(), 1u);
            ASSERT_EQ(batch->GetTaskList()->Count(), 2u);
            EXPECT_EQ(f.Task(id, 0)->GetProcessStatus(), 1u);
            EXPECT_EQ(f.Task(id, 1)->GetProcessStatus(), static_cast<uint32_t>(ZOT_TASK_FAILED));
            EXPECT_STREQ(f.Task(id, 1)->GetErrorText(), "The server stopped before the task ended.");
        }
        f.manager->Stop();
    }
}

TEST(ZOT_SearchTaskManagerBatchThreads, ABatchRunsThroughTheQueueWhileClientsReadIt) {
    BatchFixture f;
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 0, {"Docs"}, {{"srv1", {"a"}}, {"srv2", {"b"}}});
    ASSERT_EQ(f.manager->Start(), 1);

    // A client polls the batch and its tasks as agents do, under the batch list's lock.
    std::atomic<bool> done{false};
    std::atomic<uint32_t> reads{0};
    std::thread reader([&] {
        // The lock is taken anew in each round and covers the lookup, the writing of the tasks and
        // the query. Between rounds it is free, so the manager's thread can get on with the batch.
        while (!done.load()) {
            ZOT_MutexLock lock(f.batchLock);
            ZOT_BatchCommand* batch = nullptr;
            if (f.batches.GetCommand(id, &batch)) {
                ZOT_ConfigObj tasks("Tasks");
                batch->GetTaskList()->Serialize(&tasks, 0);
                (void)f.manager->IsBatchRunning(id);
                reads.fetch_add(1);
            }
        }
    });
    // The record comes from the manager and has to go back through ReleaseTaskData once its result
    // has been read.
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(5, &record), 1);
    ZOT_ConfigObj returned("Tasks");
    {
        ZOT_MutexLock lock(*record->GetLock());
        // The object lives on this test's stack, and the manager's thread fills it through the
        // record. The pointer is set under the record's lock before the request is queued.
        record->SetBatchTasksObject(&returned);
    }
    ASSERT_EQ(f.manager->StartBatchCommand(id, record), 1);
    // The event signals that the manager's thread has dealt with the request; only then do the
    // result and the returned tasks mean anything.
    ASSERT_EQ(record->GetEvent()->Wait(test_wait::kPatienceMs), 1u);
    EXPECT_EQ(record->GetResult(), 1);
    {
        ZOT_MutexLock lock(*record->GetLock());
        // Cleared before the record goes back, so that no later use of it can write into an object
        // that no longer exists.
        record->SetBatchTasksObject(nullptr);
    }
    f.manager->ReleaseTaskData(record);
    EXPECT_EQ(returned.GetFieldCount(), 2u);
    // The client reads the batch while it runs (its searches end only below), however late its thread
    // got going on a busy machine.
    const uint32_t readBefore = reads.load();
    EXPECT_TRUE(test_wait::WaitFor([&] { return reads.load() > readBefore; }));

    std::vector<std::string> copies;
    for (uint32_t i = 0; i < 2; ++i) {
        ZOT_MutexLock lock(f.batchLock);
        copies.push_back(std::string("Docs - ") + (i ? "srv2" : "srv1") + " (" +
                         std::to_string(f.Task(id, i)->GetBatchTaskId()) + ")");
    }
    for (const std::string& copy : copies) {
        // Waits until the engine of this copy runs, since the manager's thread decides when that
        // happens. Only then can the search be ended on the board.
        ASSERT_TRUE(test_wait::WaitFor([&] { return f.board.EngineStatus(copy) == 11; })) << copy;
        ASSERT_TRUE(f.board.End(copy, 1, 2));
    }
    ASSERT_TRUE(test_wait::WaitFor([&] { return BatchStatus(f, id) != 11; }));
    // The reader uses the fixture and the local variables by reference, so it is stopped and
    // joined before the test goes on to its last checks.
    done.store(true);
    reader.join();
    EXPECT_EQ(BatchStatus(f, id), 1u);
    EXPECT_EQ(f.reports->GetReportCount(), 2u);
    EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
    EXPECT_EQ(f.manager->Stop(), 1);
}

TEST(ZOT_SearchTaskManagerBatchThreads, FreeSlotsFillAtOnceAndAnEndStartsTheNextWithoutTheClock) {
    BatchFixture f;
    // A clock that never ticks within the test: only wake-ups drive the batch.
    f.manager->SetClockPeriod(3600000);
    // Two slots for three tasks: the first two have to start by themselves, and the third can
    // start only when one of them ends.
    f.user.SetMaxBatchTasks(2);
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"}, {{"srv1", {"a", "b", "c"}}});
    ASSERT_EQ(f.manager->Start(), 1);
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(5, &record), 1);
    ASSERT_EQ(f.manager->StartBatchCommand(id, record), 1);
    ASSERT_EQ(record->GetEvent()->Wait(test_wait::kPatienceMs), 1u);
    ASSERT_EQ(record->GetResult(), 1);
    // No object was attached to this record, so unlike in the test before there is nothing to
    // clear before it goes back.
    f.manager->ReleaseTaskData(record);
    std::vector<std::string> copies;
    for (uint32_t i = 0; i < 3; ++i) {
        ZOT_MutexLock lock(f.batchLock);
        copies.push_back("Docs - srv1 (" + std::to_string(f.Task(id, i)->GetBatchTaskId()) + ")");
    }
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(test_wait::WaitFor([&] { return f.board.EngineStatus(copies[i]) == 11; })) << i;
    // An engine runs from its start; the manager counts its task only after that start returned.
    EXPECT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 2; }))
        << f.manager->GetRunningTasks();
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 1u);
    // Only the first search is ended, and the test calls no step of its own. If the third copy now
    // starts, it is because that end woke the manager's thread.
    ASSERT_TRUE(f.board.End(copies[0], 1, 2));
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.board.EngineStatus(copies[2]) == 11; }));
    ASSERT_TRUE(f.board.End(copies[1], 1, 2));
    ASSERT_TRUE(f.board.End(copies[2], 1, 2));
    // A status other than 11 means the run is over; the exact value is checked on the next line.
    ASSERT_TRUE(test_wait::WaitFor([&] { return BatchStatus(f, id) != 11; }));
    EXPECT_EQ(BatchStatus(f, id), 1u);
    EXPECT_EQ(f.reports->GetReportCount(), 3u);
    EXPECT_EQ(f.manager->Stop(), 1);
}

TEST(ZOT_SearchTaskManagerBatchThreads, AStopThroughTheQueueCancelsTheRun) {
    BatchFixture f;
    f.user.SetMaxBatchTasks(1);
    f.AddCommand("Docs");
    const uint32_t id = f.AddBatch("Nightly", 1, {"Docs"}, {{"srv1", {"a", "b", "c"}}});
    ASSERT_EQ(f.manager->Start(), 1);
    // Sent without a record, so there is nothing to wait on. The line below waits for the search
    // to be counted as running, or the stop could arrive before there is anything to stop.
    ASSERT_EQ(f.manager->StartBatchCommand(id, nullptr), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return f.manager->GetRunningTasks() == 1; }));
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(5, &record), 1);
    ASSERT_EQ(f.manager->StopBatchCommand(id, record), 1);
    // Once this event is set, the stop has been carried out in full, so the checks below read
    // their values directly without further waiting.
    ASSERT_EQ(record->GetEvent()->Wait(test_wait::kPatienceMs), 1u);
    EXPECT_EQ(record->GetResult(), 1);
    f.manager->ReleaseTaskData(record);
    EXPECT_EQ(BatchStatus(f, id), 17u);
    {
        ZOT_MutexLock lock(f.batchLock);
        // One running task and two that were still pending: all three count as completed.
        EXPECT_EQ(f.Batch(id)->GetCompletedTasks(), 3u);
    }
    EXPECT_EQ(f.manager->GetRunningTasks(), 0u);
    EXPECT_EQ(f.manager->GetPendingBatchTasks(), 0u);
    EXPECT_EQ(f.manager->GetActiveBatchTasks(), 0u);
    EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Docs"});
    EXPECT_EQ(f.manager->Stop(), 1);
}

// ---- With the real engine ---------------------------------------------------------------------------------

// A batch searches network shares with the server's rights: local folders given as the shares of a host
// (a hand-edited file) are searched by no task, whose lines say why, and no report is stored. (A real batch
// over shares runs against smbd in the batch end-to-end tests.)
TEST(ZOT_SearchTaskManagerBatchThreads, RealBatchOverLocalFoldersSearchesNothingAndSaysWhy) {
    // The manager keeps its real engine here, so a folder that was wrongly accepted would really
    // be read.
    BatchFixture f(false);
    // Outside the state folder, which no search enters.
    TempDir data;
    const std::string one = data.Path() + "/one";
    const std::string two = data.Path() + "/two";
    ASSERT_EQ(mkdir(one.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(two.c_str(), 0700), 0);
    // Three of the four files match the *.log rule set below: a.log, c.log and d.log. A search
    // that did enter the folders would have something to find.
    for (const std::string& file : {one + "/a.log", one + "/b.txt", two + "/c.log", two + "/d.log"})
        std::ofstream(file) << file;
    {
        ZOT_MutexLock lock(*f.user.GetMutex());
        uint32_t id = kNone;
        ASSERT_EQ(f.user.GetCommandList()->AddCommand("Logs", &id), 1);
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(f.user.GetCommandList()->GetCommand(id, &command), 1);
        ASSERT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>*.log</name></rules>",
                                                command->GetSearchRules()));
        // The parent's own folder does not exist, so nothing can be found through it either.
        command->AddInputDir("/nonexistent");
    }
    // The two folders are given as shares in mode 1, so each one becomes a task that is refused
    // for itself.
    const uint32_t id = f.AddBatch("Local", 1, {"Logs"}, {{"localhost", {one, two}}});
    ASSERT_EQ(f.manager->Start(), 1);
    ASSERT_EQ(f.manager->StartBatchCommand(id, nullptr), 1);
    // Counts completed tasks under the batch lock and waits for both, since the manager's thread
    // retires them in its own time.
    ASSERT_TRUE(test_wait::WaitFor([&] {
        ZOT_MutexLock lock(f.batchLock);
        return f.Batch(id)->GetCompletedTasks() == 2;
    }));
    EXPECT_EQ(BatchStatus(f, id), 0u);
    EXPECT_EQ(f.reports->GetReportCount(), 0u);
    for (uint32_t i = 0; i < 2; ++i) {
        ZOT_MutexLock lock(f.batchLock);
        ZOT_BatchTask* task = f.Task(id, i);
        EXPECT_EQ(task->GetProcessStatus(), 0u);
        // The message must match in full, with the folder of this very task in it, so a mix-up
        // between the two tasks would show.
        EXPECT_EQ(std::string(task->GetErrorText()),
                  "The share " + (i ? two : one) + " is a local folder: a batch searches network shares only.");
    }
    // No temporary copy remains after the two refusals; the user's command is the only one in the
    // list.
    EXPECT_EQ(f.CommandNames(), std::vector<std::string>{"Logs"});
    EXPECT_EQ(f.manager->Stop(), 1);
}

} // namespace

} // namespace zot_search_task_manager_batch_test
