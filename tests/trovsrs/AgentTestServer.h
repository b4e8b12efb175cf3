// AgentTestServer: a controller on private folders, its agent factory and a control server on a loopback
// port, for tests that log real clients in over TLS.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/protocol/ZOT_SearchLogin.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "trovsrs/agent/ZOT_SearchFact.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace agent_test {

// The starting values, -1 and 99, mark fields that no call has filled in, so a test that compares
// outcomes can tell an attempt that never reached the server from a refused login.
struct LoginOutcome {
    int result = -1;
    uint32_t status = 99, userId = 99, permissions = 99;
    bool operator==(const LoginOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LoginOutcome& o) {
    // Permissions print in hex, and since std::hex stays set on the stream, std::dec puts it back
    // for whatever is printed next.
    return out << "{" << o.result << ", " << o.status << ", " << o.userId << ", 0x" << std::hex
               << o.permissions << std::dec << "}";
}

class AgentTestServer {
public:
    // root: the folder of an earlier server to start again on; its own temporary folder when empty.
    explicit AgentTestServer(std::string root = {})
        : m_root(root.empty() ? m_ownDir.Path() : std::move(root)) {}
    AgentTestServer(const AgentTestServer&) = delete;
    AgentTestServer& operator=(const AgentTestServer&) = delete;

    [[nodiscard]] std::string Path(const std::string& name) const { return m_root + "/" + name; }

    // 1 when controller, factory and server all run.
    int Start() {
        std::filesystem::create_directories(Path("etc"));
        // The strings own the text that argv points into, so words must not grow or change once
        // argv is filled.
        std::vector<std::string> words = {"trovsrs", "-conf_name", Path("etc/trovsr.cfg"), "-state_dir",
                                          Path("state")};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t code = 0;
        if (!m_controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) return 0;
        m_factory =
            std::make_unique<ZOT_SearchFact>(m_controller.GetProductConfig(), m_controller.GetUserConfig(),
                                             m_controller.GetMessageLog(), &m_controller);
        if (!m_factory->IsValid()) return 0;
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = Path("etc");
        options.bindAddress = "127.0.0.1";
        uint32_t error = 0;
        // Port 0 lets the system pick a free port, which Connect then reads back with GetPort.
        m_server = std::make_unique<ZOT_SearchServer>(m_factory.get(), 0, &error, options);
        if (!m_server->IsValid()) return 0;
        // The server's constructor needs the factory, so the factory can learn of its server only
        // afterwards.
        m_factory->SetServer(m_server.get());
        return 1;
    }
    // The server goes first because it holds a pointer to the factory, and the factory before the
    // controller whose configurations and log it was given. After a Start that failed early both
    // pointers may be null, and reset then does nothing.
    ~AgentTestServer() {
        m_server.reset();
        m_factory.reset();
    }

    // Needs a Start that returned 1, since m_server is used unchecked. The client is connected but
    // not logged in.
    std::unique_ptr<ZOT_SearchInterface> Connect() {
        auto client = std::make_unique<ZOT_SearchInterface>();
        client->GetNetTransport()->SetPinFile(Path("known-servers"));
        uint32_t error = 0;
        if (!client->Connect("127.0.0.1", m_server->GetPort(), test_wait::kPatienceMs, &error)) {
            ADD_FAILURE() << "cannot connect: " << error;
            return nullptr;
        }
        return client;
    }

    // Reports a refusal as data rather than as a test failure, so tests can compare the refused
    // outcome too.
    static LoginOutcome Login(ZOT_SearchInterface* client, const char* user, const char* password) {
        LoginOutcome o;
        o.result = client->Login(user, password, &o.status, &o.userId, &o.permissions);
        return o;
    }

    // The client is destroyed on return, so only the outcome is left; a failed connection gives
    // the untouched defaults, {-1, 99, 99, 0x63} when printed.
    LoginOutcome ConnectAndLogin(const char* user, const char* password) {
        auto client = Connect();
        return client ? Login(client.get(), user, password) : LoginOutcome{};
    }

    // Adds a user under the configuration's lock and saves it (logins go by what is saved); its id.
    uint32_t AddUser(const char* name, const char* password, uint32_t permissions) {
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(name);
        user->SetPassword(password);
        user->SetPermissions(permissions);
        ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
        // Held until the return, so adding, saving and reading the id happen as one step for
        // others that take this mutex.
        ZOT_MutexLock owner(*config->GetMutex());
        ZOT_QelUser* raw = user.get();
        if (!config->GetUserList()->AddUser(raw)) {
            ADD_FAILURE() << "cannot add user " << name;
            return 0xFFFFFFFF;
        }
        // The list owns the user only once AddUser has succeeded; releasing earlier would leak it
        // on the failure path, and not releasing would delete it twice. raw stays valid for
        // reading the id.
        user.release();
        Save();
        return raw->GetUserId();
    }

    void SetServerPassword(const char* password) {
        ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        config->SetServerPassword(password);
        Save();
    }

    // Saves the configuration, as a change does: what logins go by.
    void Save() {
        // Takes no lock itself: AddUser and SetServerPassword call it with the configuration's
        // mutex held. A failed save marks the test failed, but the caller carries on.
        uint32_t error = 0;
        if (!m_controller.GetUserConfig()->SaveConfig(&error)) ADD_FAILURE() << "cannot save: " << error;
    }

    std::string GetServerUserName() {
        ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        // The returned string is built before owner unlocks, so the name is copied under the lock.
        return config->GetServerUserName();
    }

    // Must stay declared before m_root, whose initializer reads its path.
    TempDir m_ownDir;
    std::string m_root;
    ZOT_SearchCtrl m_controller;
    std::unique_ptr<ZOT_SearchFact> m_factory;
    std::unique_ptr<ZOT_SearchServer> m_server;
};

// Sends LoginEx2 with the given fields enciphered as a client does; the operation's result, and its
// "LoginStatus" into *status (optional; 99 when there is none).
inline int SendLoginData(ZOT_SearchInterface* client,
                         const std::vector<std::pair<const char*, std::string>>& fields,
                         uint32_t* status = nullptr) {
    if (status) *status = 99;
    ZOT_ConfigObj data("LoginData");
    for (const auto& [name, value] : fields)
        data.AddField(name, value.c_str());
    char key[ZOT_LOGIN_KEY_CAPACITY];
    // A return of -1 here means nothing was sent, and *status stays 99.
    if (!ZOT_BuildLoginRequestKey(client->GetNetTransport(), key, sizeof(key)) || !data.Encrypt(key, 0, 0))
        return -1;
    ZOT_ConfigObj* results = nullptr;
    const int result = client->LoginEx2(&data, &results);
    // Takes over the reply whatever the result was, so it is freed on each path; null is fine.
    std::unique_ptr<ZOT_ConfigObj> owned(results);
    // The buffer is reused for the reply's own key. If the reply is missing or cannot be
    // decrypted, *status keeps its 99 while the operation's result is still returned.
    if (owned && status && ZOT_BuildLoginReplyKey(client->GetNetTransport(), key, sizeof(key)) &&
        owned->Decrypt(key, 0, 0))
        owned->GetField("LoginStatus", status);
    return result;
}

} // namespace agent_test
