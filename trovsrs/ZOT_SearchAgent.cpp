/*
 * Implements the agent that answers one client connection. The constructor only stores what it is
 * given and marks the agent valid or not, the operation list macro generates a body returning 0
 * for each remote operation, and the destructor logs the disconnect.
 */
#include "trovsrs/ZOT_SearchAgent.h"

#include "libkor/log/ZOT_Report.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/ZOT_SearchCtrl.h"

ZOT_SearchAgent::ZOT_SearchAgent(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                 ZOT_DebugLog* messageLog, ZOT_Event* stopEvent, ZOT_SearchServer* server,
                                 ZOT_NetServerAgent* connection, ZOT_SearchCtrl* controller)
    : m_config(config), m_userConfig(userConfig),
      m_commands(userConfig ? userConfig->GetCommandList() : nullptr), m_messageLog(messageLog),
      m_stopEvent(stopEvent), m_server(server), m_connection(connection), m_controller(controller),
      m_batchCommands(controller ? controller->GetBatchCommands() : nullptr) {
    // The server pointer may be null without making the agent invalid; the command lists are not
    // tested either.
    SetValid(m_config && m_userConfig && m_messageLog && m_stopEvent && m_connection && m_controller ? 1 : 0);
}

ZOT_SearchAgent::~ZOT_SearchAgent() {
    if (m_userName[0] && m_hostName[0]) ZOT_REPORT(3, "%s@%s - disconnected", m_userName, m_hostName);
}

// Operations that are not served yet: failure, sent as "ERR".
#define ZOT_AGENT_NOT_SERVED(Name, order, req, rep)                                                          \
    int ZOT_SearchAgent::Name(ZOT_SEARCH_PARAMS(order, req, rep)) {                                          \
        return 0;                                                                                            \
    }
// An operation added to the list gets its failing body here without further edits.
ZOT_SEARCH_OPERATIONS(ZOT_AGENT_NOT_SERVED)
#undef ZOT_AGENT_NOT_SERVED
