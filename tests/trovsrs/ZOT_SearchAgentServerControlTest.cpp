// StopServer and RestartServer through a running controller: the client gets its "OK" first, then the
// controller's run loop performs the stop or the restart.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrs/ServerWords.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"
#include "trovsrs/agent/ZOT_SearchFact.h"
#include "trovsrs/tasks/ZOT_SearchTaskData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zot_search_agent_server_control_test {

namespace {

constexpr const char* kPass = "control-pass-4Lm9";

// A controller running its loop on its own thread, on private folders and a loopback port.
class RunningServer {
public:
    // Each failed step records a test failure and leaves m_running false, so a test has to check
    // that flag before it uses the controller. The order matters: folders, Init, password saved,
    // then start, because logins are checked against the saved configuration.
    RunningServer() {
        std::filesystem::create_directories(m_dir / "etc");
        std::filesystem::create_directories(m_dir / "empty");
        std::vector<std::string> words = ServerWords(m_dir);
        // The pointers refer straight into the strings in words, so that vector must stay alive
        // and unchanged until Init has returned.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t code = 0;
        if (!m_controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) {
            ADD_FAILURE() << "init: " << code;
            return;
        }
        {
            ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
            // The lock covers the password change, the name read and the save, and is released at
            // the end of this block, before the controller starts its thread.
            ZOT_MutexLock owner(*config->GetMutex());
            config->SetServerPassword(kPass);
            m_account = config->GetServerUserName();
            // Logins go by what is saved.
            uint32_t error = 0;
            if (!config->SaveConfig(&error)) ADD_FAILURE() << "save: " << error;
        }
        // Registered before StartProcess so that the first start is counted too. The count is 1
        // after the first start and 2 after a restart, which is how a test sees that a restart has
        // finished.
        m_controller.SetStartedNotice([this] { m_starts.fetch_add(1); });
        m_running = m_controller.StartProcess() && test_wait::WaitFor([&] { return m_starts.load() == 1; });
        if (!m_running) ADD_FAILURE() << "the controller did not start";
    }
    // Members are destroyed in reverse order, so m_starts goes before m_controller. The loop is
    // therefore stopped and waited for here, while the counter that the notice increments still
    // exists. A controller that is no longer running is left alone.
    ~RunningServer() {
        if (m_running && m_controller.GetProcessState() == ZOT_THREAD_RUNNING) {
            m_controller.GetFactory()->GetStopEvent()->Set();
            m_controller.Wait(test_wait::kPatienceMs);
        }
    }
    // The started notice holds this, so a copy would leave it pointing at the wrong object.
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    std::unique_ptr<ZOT_SearchInterface> Login() {
        auto client = std::make_unique<ZOT_SearchInterface>();
        // Every client of one server shares this pin file, so a login after a restart meets the
        // pins kept from the first login.
        client->GetNetTransport()->SetPinFile(m_dir / "known-servers");
        uint32_t error = 0, status = 0, id = 0, bits = 0;
        if (!client->Connect("127.0.0.1", m_controller.GetListeningPort(), test_wait::kPatienceMs, &error) ||
            !client->Login(m_account.c_str(), kPass, &status, &id, &bits) || status != 1) {
            ADD_FAILURE() << "cannot log in: " << error << "/" << status;
            return nullptr;
        }
        return client;
    }

    // Starts a command on the empty folder through the task manager; its task id.
    uint32_t StartTask(const char* name) {
        // The lock is held only while the command is built and is released before the task manager
        // is called.
        ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
        uint32_t id = 0;
        {
            ZOT_MutexLock owner(*config->GetMutex());
            EXPECT_EQ(config->GetCommandList()->AddCommand(name, &id), 1);
            ZOT_SearchCommand* command = nullptr;
            EXPECT_EQ(config->GetCommandList()->GetCommand(id, &command), 1);
            if (command) {
                command->AddInputDir((m_dir / "empty").c_str());
                EXPECT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>*.log</name></rules>",
                                                        command->GetSearchRules()));
            }
        }
        ZOT_SearchTaskManager* tasks = m_controller.GetTaskManager();
        ZOT_SearchTaskData* record = nullptr;
        if (!tasks->GetTaskData(7, &record)) return 0xFFFFFFFF;
        // This value means failure. It is kept if the start fails, the wait runs out or the result
        // is zero.
        uint32_t taskId = 0xFFFFFFFF;
        if (tasks->StartCommand(id, record) && record->GetEvent()->Wait(test_wait::kPatienceMs) == 1 &&
            record->GetResult())
            taskId = record->GetTaskId();
        // The task id is read before this call, as the record must not be used once it is given
        // back.
        tasks->ReleaseTaskData(record);
        return taskId;
    }

    // Declared first, so the folder outlives the controller that works in it.
    TempDir m_dir;
    ZOT_SearchCtrl m_controller;
    std::string m_account;
    std::atomic<int> m_starts{0};
    bool m_running = false;
};

// Every name and value of a tree.
bool Holds(const ZOT_ConfigObj* obj, const std::string& value) {
    // Depth first, comparing whole values: "dave" does not match "dave-pass". A field without a
    // value is skipped, but its children are still searched.
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        if (field->GetValue() && value == field->GetValue()) return true;
        if (field->IsConfigObj() && Holds(static_cast<const ZOT_ConfigObj*>(field), value)) return true;
    }
    return false;
}

// Reads the file into a fresh tree, so the answer reflects the disk and not the controller's
// memory. A failed load also gives false.
bool FileHoldsUser(const std::string& path, const char* user) {
    ZOT_ConfigObj file("SearchConf");
    uint32_t error = 0;
    return file.Load(path.c_str(), &error) && Holds(&file, user);
}

} // namespace

TEST(ZOT_SearchAgentServerControlThreads, RestartAnswersFirstThenRestartsAndTaskIdsGoOn) {
    RunningServer server;
    ASSERT_TRUE(server.m_running);
    const uint32_t firstTask = server.StartTask("Before");
    ASSERT_NE(firstTask, 0xFFFFFFFFu);

    auto client = server.Login();
    ASSERT_NE(client, nullptr);
    // Created before the restart command so that the message it logs is captured.
    ZOT_CaptureLogSink log;
    EXPECT_EQ(client->RestartServer(), 1); // the reply "OK" came before the stop
    ASSERT_TRUE(test_wait::WaitFor([&] { return server.m_starts.load() == 2; }));
    EXPECT_TRUE(log.Contains("SERVER RESTART COMMAND", 4));
    EXPECT_EQ(server.m_controller.GetProcessState(), static_cast<uint32_t>(ZOT_THREAD_RUNNING));
    // The stop closed this connection; a new one logs in again.
    EXPECT_EQ(client->Suspend(), 0);
    auto again = server.Login();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Suspend(), 1);
    // If the first id was 5, this one must be 6: the restart neither resets the counter nor uses
    // up an id.
    EXPECT_EQ(server.StartTask("After"), firstTask + 1);
}

TEST(ZOT_SearchAgentServerControlThreads, StopAnswersFirstThenEndsTheRunLoopWithTheUsersSaved) {
    RunningServer server;
    ASSERT_TRUE(server.m_running);
    const std::string file = server.m_dir / "state/trovsrs.cfg";
    auto client = server.Login();
    ASSERT_NE(client, nullptr);
    uint32_t id = 0;
    ASSERT_EQ(client->AddUser("dave", "dave-pass", 1, &id), 1);
    // Saved before the answer: a server killed now would still have the user.
    EXPECT_TRUE(FileHoldsUser(file, "dave"));
    EXPECT_EQ(client->StopServer(), 1);
    // The checks below only mean something once the loop has ended, so a timeout aborts the test
    // here.
    ASSERT_EQ(server.m_controller.Wait(test_wait::kPatienceMs), static_cast<uint32_t>(ZOT_WAIT_OBTAINED));
    // A normal end: the process would exit with 0.
    EXPECT_EQ(server.m_controller.GetProcessState(), 1u);
    EXPECT_EQ(server.m_controller.IsServerStarted(), 0u);
    EXPECT_TRUE(FileHoldsUser(file, "dave"));
}

} // namespace zot_search_agent_server_control_test
