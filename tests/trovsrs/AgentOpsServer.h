// AgentOpsServer: a whole server started in-process (controller, report store, task manager with scripted
// engines, control port on loopback) for suites that drive the agent's operations with real clients and
// also run under the sanitizers.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrs/ScriptedTaskEngine.h"
#include "trovsrs/ServerWords.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace agent_ops {

class AgentOpsServer {
public:
    AgentOpsServer() = default;
    AgentOpsServer(const AgentOpsServer&) = delete;
    AgentOpsServer& operator=(const AgentOpsServer&) = delete;
    ~AgentOpsServer() {
        if (m_started) m_controller.StopServer();
    }

    // 1 when the server listens.
    int Start() {
        std::filesystem::create_directories(m_dir.Path() + "/etc");
        std::vector<std::string> words = ServerWords(m_dir);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t code = 0;
        if (!m_controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) return 0;
        m_controller.GetTaskManager()->SetEngineFactory(m_board.Factory());
        if (!m_controller.DoStartServer()) return 0;
        m_started = true;
        ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        m_account = config->GetServerUserName();
        m_password = config->GetServerPassword();
        return 1;
    }

    // A client of the server account, connected and logged in; null (test failed) otherwise.
    std::unique_ptr<ZOT_SearchInterface> Connect() {
        auto client = std::make_unique<ZOT_SearchInterface>();
        client->GetNetTransport()->SetPinFile(m_dir.Path() + "/known-servers");
        uint32_t error = 0, status = 0, userId = 0, permissions = 0;
        if (!client->Connect("127.0.0.1", m_controller.GetListeningPort(), test_wait::kPatienceMs, &error)) {
            ADD_FAILURE() << "cannot connect: " << error;
            return nullptr;
        }
        if (!client->Login(m_account.c_str(), m_password.c_str(), &status, &userId, &permissions) ||
            status != 1) {
            ADD_FAILURE() << "login refused";
            return nullptr;
        }
        return client;
    }

    // Adds a command and runs it with the scripted engine to the given end; its id.
    uint32_t RunToEnd(ZOT_SearchInterface* client, const char* name, uint32_t status, uint32_t results) {
        uint32_t id = 0xFFFFFFFF, taskId = 0;
        EXPECT_EQ(client->AddCommand(name, &id), 1) << name;
        EXPECT_EQ(client->StartCommand(id, 1, 0, &taskId), 1) << name;
        EXPECT_TRUE(m_board.End(name, status, results)) << name;
        EXPECT_TRUE(test_wait::WaitFor([&] {
            return m_controller.GetTaskManager()->GetTaskStatus(taskId) == status;
        })) << name;
        return id;
    }

    ZOT_SearchCtrl* Controller() { return &m_controller; }
    ScriptBoard* Board() { return &m_board; }

private:
    TempDir m_dir;
    ScriptBoard m_board;
    ZOT_SearchCtrl m_controller;
    bool m_started = false;
    std::string m_account, m_password;
};

} // namespace agent_ops
