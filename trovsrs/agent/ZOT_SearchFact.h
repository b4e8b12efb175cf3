// ZOT_SearchFact: the agent factory — one agent per client connection of the control port, and the
// stop event on which the controller's run loop waits.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Event.h"
#include "libtrov/protocol/ZOT_SearchVirtualFactory.h"

#include <cstdint>
#include <mutex>

class QEL_Config;
class ZOT_DebugLog;
class ZOT_SearchAgent;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
class ZOT_SearchServer;

// Made by the controller before the remote-call server and deleted after it. The configurations, the
// message log and the controller are the controller's (not owned); the agents are owned.
//
// Threads: CreateAgent, GetAgent and DeleteAgent come from the connection threads, several at once;
// every use of the agent list takes the list lock, which is never held while an agent works. The stop
// event may be set from any thread.
class ZOT_SearchFact : public ZOT_SearchVirtualFactory {
public:
    ZOT_SearchFact(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_DebugLog* messageLog,
                   ZOT_SearchServices* controller);
    // Deletes every agent still listed, then the stop event.
    ~ZOT_SearchFact() override;
    ZOT_SearchFact(const ZOT_SearchFact&) = delete;
    ZOT_SearchFact& operator=(const ZOT_SearchFact&) = delete;

    ZOT_SearchVirtual* CreateAgent(ZOT_NetServerAgent* connection) override;
    ZOT_SearchVirtual* GetAgent(uint32_t connectionId) override;
    int DeleteAgent(uint32_t connectionId) override;
    // 2 (signature) unless operating-system logon is enabled; then the configured server logon mode,
    // 0 counting as 1.
    uint32_t GetLoginMode() override;

    // The remote-call server each new agent receives; set once the server is valid.
    void SetServer(ZOT_SearchServer* server) { m_server = server; }
    ZOT_Event* GetStopEvent() { return &m_stopEvent; }
    [[nodiscard]] uint32_t GetAgentCount();

private:
    ZOT_Event m_stopEvent{0, 0};
    ZOT_SearchServer* m_server = nullptr;
    ZOT_List<ZOT_SearchAgent*> m_agents; // item id: the connection id; data: the agent (owned)
    std::mutex m_agentLock;              // guards m_agents
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_DebugLog* m_messageLog;
    ZOT_SearchServices* m_controller;
};
