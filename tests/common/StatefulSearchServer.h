// StatefulSearchServer: the stateful test server — the real server stub on 127.0.0.1 (an ephemeral
// port, TLS) whose connections are served by one in-memory StatefulSearchModel. Clients connect with a
// private pin file; Connect() returns once the server made the connection's agent.
#pragma once

#include "common/StatefulSearchGate.h"
#include "common/StatefulSearchModel.h"
#include "common/StatefulSearchStub.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libtrov/protocol/ZOT_SearchVirtualFactory.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class StatefulSearchServer : public ZOT_SearchVirtualFactory {
public:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "loopback-secret";
    static constexpr uint32_t kUserId = 1;
    static constexpr uint32_t kPermissions = 0xFFFFFFFFu;

    // loginMode: 1 password, 2 signature.
    explicit StatefulSearchServer(uint32_t loginMode = 2);
    ~StatefulSearchServer() override;

    [[nodiscard]] bool Started() const { return m_stub && m_stub->IsValid() == 1; }
    [[nodiscard]] uint16_t Port() const { return m_stub->GetPort(); }
    StatefulSearchModel& Model() { return *m_model; }
    [[nodiscard]] const std::string& PinFile() const { return m_pinFile; }
    [[nodiscard]] std::string Dir() const { return m_dir.Path(); }

    // Connects a client of type C (ZOT_SearchClient, ZOT_SearchInterface or a derived class); null when it
    // cannot (the test has then failed with the reason).
    template <class C> std::unique_ptr<C> Connect() {
        auto client = std::make_unique<C>();
        client->GetNetTransport()->SetPinFile(m_pinFile);
        // The test bed is not what is measured: its client waits as long as any test does.
        client->GetNetTransport()->SetHandshakeTimeout(test_wait::kPatienceMs);
        const int before = m_created.load();
        uint32_t error = 0;
        if (!client->Connect("127.0.0.1", Port(), test_wait::kPatienceMs, &error)) {
            ADD_FAILURE() << "cannot connect to the test server: " << error;
            return nullptr;
        }
        if (!WaitForAgent(before)) return nullptr;
        return client;
    }
    // Connects and logs in with the server's account; null when either fails.
    template <class C> std::unique_ptr<C> ConnectAndLogin() {
        auto client = Connect<C>();
        uint32_t status = 0, userId = 0, permissions = 0;
        if (!client || !client->Login(kUser, kPassword, &status, &userId, &permissions) || status != 1) {
            ADD_FAILURE() << "cannot log in to the test server";
            return nullptr;
        }
        return client;
    }

    // ZOT_SearchVirtualFactory
    ZOT_SearchVirtual* CreateAgent(ZOT_NetServerAgent* connection) override;
    ZOT_SearchVirtual* GetAgent(uint32_t connectionId) override;
    int DeleteAgent(uint32_t connectionId) override;
    uint32_t GetLoginMode() override { return m_model->LoginMode(); }

private:
    bool WaitForAgent(int before);

    TempDir m_dir;
    std::string m_pinFile;
    std::unique_ptr<StatefulSearchModel> m_model;
    std::mutex m_lock;
    std::map<uint32_t, std::unique_ptr<StatefulSearchGate>> m_gates;
    std::atomic<int> m_created{0};
    std::unique_ptr<StatefulSearchStub> m_stub; // last: stopped first
};
