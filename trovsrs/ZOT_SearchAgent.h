// ZOT_SearchAgent: the server side of the search interface for one client connection.
#pragma once

#include "libtrov/protocol/ZOT_SearchVirtual.h"

#include <cstdint>

class QEL_Config;
class ZOT_BatchCommandList;
class ZOT_DebugLog;
class ZOT_Event;
class ZOT_NetServerAgent;
class ZOT_SearchCommandList;
class ZOT_SearchConfigUser;
class ZOT_SearchCtrl;
class ZOT_SearchServer;

// Created by the agent factory when a connection opens and deleted when it closes. One connection
// thread uses an agent at a time, so its own members need no lock; everything it points to is the
// controller's and is shared under the locks of ZOT_SearchLockOrder.h.
//
// The remote operations are not served yet: each one answers failure, which the server stub sends to
// the client as "ERR".
class ZOT_SearchAgent : public ZOT_SearchVirtual {
public:
    ZOT_SearchAgent(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_DebugLog* messageLog,
                    ZOT_Event* stopEvent, ZOT_SearchServer* server, ZOT_NetServerAgent* connection,
                    ZOT_SearchCtrl* controller);
    // Logs "<user>@<host> - disconnected" when the connection had presented both at a login.
    ~ZOT_SearchAgent() override;
    ZOT_SearchAgent(const ZOT_SearchAgent&) = delete;
    ZOT_SearchAgent& operator=(const ZOT_SearchAgent&) = delete;

    [[nodiscard]] int IsLocal() override { return 1; }

    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_OVERRIDE_DECL)

    [[nodiscard]] uint32_t GetConnectionId() const { return m_connectionId; }
    void SetConnectionId(uint32_t id) { m_connectionId = id; }
    [[nodiscard]] uint32_t GetClientUserId() const { return m_clientUserId; }
    [[nodiscard]] int IsLoggedIn() const { return m_loggedIn; }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    [[nodiscard]] const char* GetUserName() const { return m_userName; }

private:
    uint32_t m_connectionId = 0xFFFFFFFF; // the platform connection's id, set by the factory
    uint32_t m_clientUserId = 0xFFFFFFFF; // the listed user logged in as; none: 0xFFFFFFFF
    int m_unrestricted = 0;               // logged in with the server's own account
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_SearchCommandList* m_commands; // the user configuration's
    ZOT_DebugLog* m_messageLog;
    ZOT_Event* m_stopEvent; // the factory's: signalled to stop the server
    ZOT_SearchServer* m_server;
    ZOT_NetServerAgent* m_connection;
    ZOT_SearchCtrl* m_controller;
    ZOT_BatchCommandList* m_batchCommands; // the controller's
    int m_loggedIn = 0;
    char m_hostName[260] = {}; // "HostName" of the last login data
    char m_userName[260] = {}; // "UserName" of the last login data
};
