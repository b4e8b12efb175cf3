/*
 * Checks that a perf mode set on a search task gets through to the engine doing the search, using
 * scripted engines from a board instead of real ones. Modes are written and read on the task
 * through the manager's task list, while the board tells what the engine itself was given. One
 * test drives the manager by hand, step by step; the other starts the manager and lets two threads
 * set modes at the same time.
 */
#include "trovsrs/tasks/ZOT_SearchTask.h"

#include "ScriptedTaskEngine.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zot_search_task_test {

namespace {

// Lies outside the modes used here (0 to 2), so a task that was not found can't pass for one with
// a valid mode.
constexpr uint32_t kNone = 0xFFFFFFFF;

// A task manager with scripted engines and no report store.
struct TaskFixture {
    TaskFixture() {
        config.SetRootDir(dir.Path().c_str());
        manager = std::make_unique<ZOT_SearchTaskManager>(&config, &user, &params, nullptr);
        manager->SetEngineFactory(board.Factory());
    }
    uint32_t AddCommand(const std::string& name, uint32_t perfMode) {
        // Held until the return, as the command pointer is used under it; only the id leaves the
        // lock.
        ZOT_MutexLock lock(*user.GetMutex());
        uint32_t id = kNone;
        EXPECT_EQ(user.GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(user.GetCommandList()->GetCommand(id, &command), 1);
        command->AddInputDir("/data");
        command->SetPerfMode(perfMode);
        return id;
    }
    // What an agent does: finds the task under the task list lock and sets the mode there.
    bool SetPerfMode(uint32_t taskId, uint32_t mode) {
        return manager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            if (!tasks.GetItem(taskId, &task)) return false;
            task->SetPerfMode(mode);
            return true;
        });
    }
    uint32_t GetPerfMode(uint32_t taskId) {
        return manager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            return tasks.GetItem(taskId, &task) ? task->GetPerfMode() : kNone;
        });
    }

    // Members are destroyed in reverse order, so the manager goes first, while the config, user,
    // params and board it was set up with still exist.
    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj params{"Params"};
    ScriptBoard board;
    std::unique_ptr<ZOT_SearchTaskManager> manager;
};

TEST(ZOT_SearchTaskTest, APerfModeSetOnTheTaskReachesItsRunningOrPausedSearch) {
    TaskFixture f;
    uint32_t taskId = kNone;
    ASSERT_EQ(f.manager->DoStartTask(f.AddCommand("Docs", 1), 1, 0, &taskId), 1);
    // The command's mode from the start.
    EXPECT_EQ(f.GetPerfMode(taskId), 1u);
    EXPECT_EQ(f.board.EnginePerfMode("Docs"), 1u);

    struct Step {
        bool paused;
        uint32_t mode;
    };
    // Each mode differs from the one before it (1, then 2, 0, 1), so a value left over from the
    // last step can't satisfy the checks.
    for (const Step& step : {Step{false, 2}, Step{true, 0}, Step{false, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << step.mode << " paused " << step.paused);
        if (step.paused) {
            ASSERT_EQ(f.manager->DoPauseTask(taskId), 1);
        }
        ASSERT_TRUE(f.SetPerfMode(taskId, step.mode));
        EXPECT_EQ(f.GetPerfMode(taskId), step.mode);
        // Start() is not called in this test, so it runs the manager's check itself before looking
        // at the engine.
        f.manager->CheckActiveTasks();
        EXPECT_EQ(f.board.EnginePerfMode("Docs"), step.mode);
        if (step.paused) {
            ASSERT_EQ(f.manager->DoResumeTask(taskId), 1);
        }
    }
}

TEST(ZOT_SearchTaskThreads, AgentsSetThePerfModeWhileTheManagersThreadRuns) {
    TaskFixture f;
    const uint32_t id = f.AddCommand("Docs", 0);
    ASSERT_EQ(f.manager->Start(), 1);
    ZOT_SearchTaskData* record = nullptr;
    ASSERT_EQ(f.manager->GetTaskData(3, &record), 1);
    ASSERT_EQ(f.manager->StartCommand(id, record), 1);
    ASSERT_EQ(record->GetEvent()->Wait(test_wait::kPatienceMs), 1u);
    ASSERT_EQ(record->GetResult(), 1);
    const uint32_t taskId = record->GetTaskId();
    // The result and task id are read before this, while the record is still held.
    f.manager->ReleaseTaskData(record);

    std::vector<std::thread> agents;
    for (uint32_t a = 0; a < 2; ++a) {
        agents.emplace_back([&f, taskId, a] {
            for (uint32_t i = 0; i < 200; ++i) {
                // The offset keeps the agents apart: at i = 4 one sets 1 and the other 2.
                EXPECT_TRUE(f.SetPerfMode(taskId, (i + a) % 3));
                // The other agent may have written in between, so only the range is certain.
                EXPECT_LE(f.GetPerfMode(taskId), 2u);
            }
        });
    }
    for (std::thread& agent : agents)
        agent.join();
    // With both agents joined nothing overwrites this mode, so the engine must settle on 2.
    ASSERT_TRUE(f.SetPerfMode(taskId, 2));
    EXPECT_TRUE(test_wait::WaitFor([&] { return f.board.EnginePerfMode("Docs") == 2; }));
    EXPECT_EQ(f.manager->Stop(), 1);
}

} // namespace

} // namespace zot_search_task_test
