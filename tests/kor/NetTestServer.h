// A command server for tests on 127.0.0.1: echo and login commands, a handler that blocks until
// released, issued upload names, and file access limited to one folder.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/net/ZOT_VirtualCmdServer.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_Event.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

class NetTestServer : public ZOT_VirtualCmdServer {
public:
    NetTestServer(const std::string& configDir, const std::string& filesDir,
                  tagZOT_NET_SERVER_OPTIONS options)
        : ZOT_VirtualCmdServer("1.2.3", 0, &m_startError, WithDir(configDir, options)), m_filesDir(filesDir) {
    }
    ~NetTestServer() override { StopAll(); }
    using ZOT_VirtualCmdServer::SetNextConnectionId;

    static tagZOT_NET_SERVER_OPTIONS WithDir(const std::string& configDir,
                                             tagZOT_NET_SERVER_OPTIONS options) {
        options.configDir = configDir;
        options.bindAddress = "127.0.0.1";
        return options;
    }

    int DoCommand(ZOT_NetServerAgent* agent, ZOT_NetMessage* request, ZOT_NetMessage* reply) override {
        const std::string name = request->GetCommandName();
        if (name == "Echo") {
            reply->GetData()->SetContent(request->GetData());
        } else if (name == "Login") {
            agent->SetAuthenticated(1);
        } else if (name == "Stamps") {
            ZOT_NetTransport* t = agent->GetTransport();
            reply->GetData()->AddField("ServerStartTime", t->GetServerStartTime());
            reply->GetData()->AddField("ServerConnectTime", t->GetServerConnectTime());
            reply->GetData()->AddField("ClientStartTime", t->GetClientStartTime());
            reply->GetData()->AddField("ClientConnectTime", t->GetClientConnectTime());
            reply->GetData()->AddField("AgentId", agent->GetId());
        } else if (name == "Slow") {
            // Blocks until the test releases it (bounded, so a broken test cannot hang).
            m_slowEntered.Set();
            if (m_release.Wait(test_wait::kPatienceMs) != 1) return 0;
            reply->GetData()->AddField("Slow", "late");
        } else if (name == "FailLate") {
            reply->SetCommandName("OK"); // renamed, then fails: the client must still see a failure
            return 0;
        } else if (name == "Issue") {
            char path[4096] = "";
            request->GetData()->GetField("Path", path, sizeof(path));
            agent->AddIssuedName(path);
        } else {
            return 0;
        }
        reply->SetCommandName("OK");
        return 1;
    }

    int ConnectEvent(ZOT_NetServerAgent*) override {
        ++m_connects;
        return 1;
    }
    int DisconnectEvent(ZOT_NetServerAgent*) override {
        ++m_disconnects;
        return 1;
    }
    uint32_t GetServerLoginMode() override { return 2; }

    // Reads anything inside the files folder; writes only names issued to the connection. The agent
    // opens the name beneath the folder, so it is handed on as the client sent it.
    int CheckFileAccess(ZOT_NetServerAgent* agent, const char* path, int forWrite, char* root, char* realPath,
                        uint32_t capacity) override {
        if (forWrite && !agent->IsIssuedName(path)) return 0;
        ZOT_StrnCpy(root, m_filesDir.c_str(), capacity);
        ZOT_StrnCpy(realPath, path, capacity);
        return 1;
    }

    uint32_t m_startError = 0;
    std::string m_filesDir;
    ZOT_Event m_slowEntered{1, 0};
    ZOT_Event m_release{1, 0};
    std::atomic<int> m_connects{0};
    std::atomic<int> m_disconnects{0};
};

// Server options whose limits before the login a loaded machine meets with room to spare: a test sets
// the limit it is about on top of them.
inline tagZOT_NET_SERVER_OPTIONS PatientOptions() {
    tagZOT_NET_SERVER_OPTIONS options;
    options.handshakeTimeoutMs = test_wait::kPatienceMs;
    options.loginWaitTimeoutMs = test_wait::kPatienceMs;
    options.preLoginTimeoutMs = test_wait::kPatienceMs;
    return options;
}

// A started server in a private folder and clients that pin into a private file.
struct NetTestBed {
    explicit NetTestBed(tagZOT_NET_SERVER_OPTIONS options = PatientOptions()) {
        std::string config = m_dir.Path() + "/config";
        m_files = m_dir.Path() + "/files";
        ZOT_CreateDirectory(m_files.c_str(), 0700, nullptr);
        m_pinFile = m_dir.Path() + "/client/known-servers";
        m_server = std::make_unique<NetTestServer>(config, m_files, options);
        if (m_server->IsValid()) m_started = m_server->Lock(nullptr);
    }

    // A connected client; logged in (authenticated on the server) when login is set.
    std::unique_ptr<ZOT_NetTransport> Connect(bool login, uint32_t* error = nullptr) {
        auto client = std::make_unique<ZOT_NetTransport>();
        client->SetPinFile(m_pinFile);
        // The client waits as long as any test does; what a test measures is the server's side.
        client->SetHandshakeTimeout(test_wait::kPatienceMs);
        if (!client->Connect("127.0.0.1", m_server->GetPort(), test_wait::kPatienceMs, error)) return nullptr;
        if (login) {
            ZOT_NetMessage request("Login"), reply;
            if (!client->SendMessage(0, &request, error) ||
                !client->WaitForMessage(test_wait::kPatienceMs, &reply, error) ||
                strcmp(reply.GetCommandName(), "OK") != 0)
                return nullptr;
        }
        return client;
    }

    TempDir m_dir;
    std::string m_files;
    std::string m_pinFile;
    std::unique_ptr<NetTestServer> m_server;
    int m_started = 0;
};
