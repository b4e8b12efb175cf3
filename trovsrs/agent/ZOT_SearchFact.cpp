/*
 * Keeps the agents of the client connections in a list keyed by connection id, from CreateAgent
 * through GetAgent look-ups to DeleteAgent. The list owns its agents, so callers only borrow the
 * pointers they get. SetServer has to come before the first CreateAgent, since an agent is handed
 * the server pointer held at that moment.
 */
#include "trovsrs/agent/ZOT_SearchFact.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/agent/ZOT_SearchAgent.h"
#include "trovsrs/core/ZOT_SearchServices.h"

#include <memory>
#include <new>

// A null config does not make the factory invalid; the other three pointers are required.
ZOT_SearchFact::ZOT_SearchFact(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_DebugLog* messageLog,
                               ZOT_SearchServices* controller)
    : m_config(config), m_userConfig(userConfig), m_messageLog(messageLog), m_controller(controller) {
    // Without its event the factory still works; only a client's stop cannot reach the run loop.
    SetValid(m_userConfig && m_messageLog && m_controller ? 1 : 0);
}

ZOT_SearchFact::~ZOT_SearchFact() {
    std::lock_guard<std::mutex> lock(m_agentLock);
    ZOT_SearchAgent* agent = nullptr;
    while (m_agents.GetHeadItem(&agent)) {
        m_agents.DeleteHeadItem();
        delete agent;
    }
}

ZOT_SearchVirtual* ZOT_SearchFact::CreateAgent(ZOT_NetServerAgent* connection) {
    std::unique_ptr<ZOT_SearchAgent> agent(new (std::nothrow) ZOT_SearchAgent(
        m_config, m_userConfig, m_messageLog, &m_stopEvent, m_server, connection, m_controller));
    if (!agent || !agent->IsValid() || !connection) {
        ZOT_REPORT(5, "Cannot create ZOT_SearchAgent");
        return nullptr;
    }
    const uint32_t id = connection->GetId();
    {
        std::lock_guard<std::mutex> lock(m_agentLock);
        // If the add fails, the unique_ptr still owns the agent and deletes it, after the lock is
        // released.
        if (!m_agents.AddItemToTail(agent.get(), id)) {
            ZOT_REPORT(5, "Cannot create ZOT_SearchAgent");
            return nullptr;
        }
    }
    agent->SetConnectionId(id);
    // Ownership now lies with the list entry, so the caller must not delete the result.
    return agent.release();
}

// The returned pointer is good only until DeleteAgent is called for the same id.
ZOT_SearchVirtual* ZOT_SearchFact::GetAgent(uint32_t connectionId) {
    ZOT_SearchAgent* agent = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_agentLock);
        if (m_agents.GetItem(connectionId, &agent)) return agent;
    }
    ZOT_REPORT(5, "Invalid agent Id - %ld", static_cast<long>(connectionId));
    return nullptr;
}

int ZOT_SearchFact::DeleteAgent(uint32_t connectionId) {
    ZOT_SearchAgent* agent = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_agentLock);
        // Taking the entry out under the lock lets just one of two simultaneous calls for an id
        // get the pointer, so the agent is deleted once.
        if (!m_agents.DeleteItem(connectionId, &agent)) agent = nullptr;
    }
    if (!agent) {
        ZOT_REPORT(5, "Invalid agent Id - %ld", static_cast<long>(connectionId));
        return 0;
    }
    // Outside the list lock: the destructor logs.
    delete agent;
    m_controller->ReleaseAgentTaskData(connectionId);
    return 1;
}

uint32_t ZOT_SearchFact::GetLoginMode() {
    // The mode the logins check by: as saved.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    // Both settings are read from one snapshot, so they belong to the same save. With logon
    // enabled, a stored mode of 0 gives 1 and a stored 3 gives 3.
    if (!logins->GetEnableOsLogon()) return 2;
    const uint32_t mode = logins->GetServerLogonMode();
    return mode == 0 ? 1 : mode;
}

uint32_t ZOT_SearchFact::GetAgentCount() {
    std::lock_guard<std::mutex> lock(m_agentLock);
    return m_agents.Count();
}
