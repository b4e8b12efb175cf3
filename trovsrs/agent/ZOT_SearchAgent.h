// ZOT_SearchAgent: the server side of the search interface for one client connection.
#pragma once

#include "libtrov/protocol/ZOT_SearchOperations.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"

#include <cstdint>
#include <map>
#include <string>

class QEL_Config;
class ZOT_BatchCommandList;
class ZOT_ConfigChange;
class ZOT_DebugLog;
class ZOT_Event;
class ZOT_NetServerAgent;
class ZOT_SearchCommandList;
class ZOT_SavedLogins;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
class ZOT_SearchServer;

// A command as the operations see it: copied under the command list's and the task list's locks.
struct tagZOT_AGENT_COMMAND_TASK {
    char name[260];        // the command name
    uint32_t lastTaskId;   // the command's last task id (0xFFFFFFFF: none)
    uint32_t lastReportId; // the command's last report id (0xFFFFFFFF: none)
    uint32_t resultCount;  // the command's stored result count
    int hasTask;           // the last task is listed by the task manager
    uint32_t taskStatus;   // its status (10 without a task)
    uint32_t shownStatus;  // the status the status operations answer: running while its actions go on
    uint32_t errorCount;   // its engine's process log error count (0 without a task)
};

// One request to the task manager through a record of this connection.
struct tagZOT_AGENT_REQUEST {
    uint32_t startMode = 0;
    uint32_t debugLevel = 0;
    ZOT_ConfigObj* output = nullptr;     // filled by the task manager's thread (stays the caller's)
    ZOT_ConfigObj* batchTasks = nullptr; // likewise
    uint32_t taskId = 0xFFFFFFFF;        // the record's task id after the answer
    int result = -1;                     // the task manager's answer, or one of the two below
    std::string reason;                  // why a start failed, when the task manager says
};

// Results of a request that got no answer: the queue refused it, or the wait ran out.
inline constexpr int ZOT_AGENT_REQUEST_NOT_QUEUED = -2;
inline constexpr int ZOT_AGENT_REQUEST_TIMED_OUT = -1;

// Created by the agent factory when a connection opens and deleted when it closes. One connection
// thread uses an agent at a time, so its own members need no lock; everything it points to is the
// controller's and is shared under the locks of ZOT_SearchLockOrder.h.
//
// Every operation but LoginEx2 passes Gate first (a login, then the bit of libtrov/protocol/ZOT_SearchPermissionTable.h).
// The operations behind the gates that are not served yet answer failure, sent to the client as "ERR".
class ZOT_SearchAgent : public ZOT_SearchVirtual {
public:
    ZOT_SearchAgent(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_DebugLog* messageLog,
                    ZOT_Event* stopEvent, ZOT_SearchServer* server, ZOT_NetServerAgent* connection,
                    ZOT_SearchServices* controller);
    // Logs "<user>@<host> - disconnected" when the connection had presented both at a login.
    ~ZOT_SearchAgent() override;
    ZOT_SearchAgent(const ZOT_SearchAgent&) = delete;
    ZOT_SearchAgent& operator=(const ZOT_SearchAgent&) = delete;

    [[nodiscard]] int IsLocal() override { return 1; }
    // The status every client polls, from the server's shared snapshot (ZOT_SearchAgentStatus.cpp).
    int GetStatusExEncoded(std::shared_ptr<const std::vector<uint8_t>>* out) override;

    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_OVERRIDE_DECL)

    // A failed login costs the peer this long; this many failures in a row close the connection. Failures
    // are also counted per source address and per account across connections (the controller's login
    // throttle, shared with the web interface).
    static constexpr uint32_t kFailedLoginDelayMs = 1000;
    static constexpr uint32_t kMaxFailedLogins = 5;

    // 1 when the connection is logged in; otherwise logs the refusal and returns 0.
    int CheckLogin();
    // 1 when the connection's user holds bit now (the user is looked up by id at every call, so a change
    // or a deletion applies at once); otherwise logs the refusal and returns 0.
    int CheckPermission(uint32_t bit);
    // CheckPermission of each bit of bits in turn (the first one lacking is named); 1 for none.
    int CheckPermissions(uint32_t bits);
    // CheckPermission without its refusal messages, for an operation that only narrows what it does.
    int HoldsPermission(uint32_t bit);
    // The login and the permission an operation needs (ZOT_SearchPermissionTable.h). 1 to go on.
    int Gate(ZOT_SearchOperationId op);
    // An information message (level 3) of at most 4095 bytes.
    void LogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    [[nodiscard]] uint32_t GetConnectionId() const { return m_connectionId; }
    void SetConnectionId(uint32_t id) { m_connectionId = id; }
    [[nodiscard]] uint32_t GetClientUserId() const { return m_clientUserId; }
    [[nodiscard]] int IsLoggedIn() const { return m_loggedIn; }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    [[nodiscard]] const char* GetUserName() const { return m_userName; }

    // Adds one command status child per command, in list order (ZOT_SearchAgentStatus.cpp). 1, or 0
    // (logged) when a child cannot be added; the caller deletes the object it passed.
    int BuildCommandStatus(ZOT_ConfigObj* object);
    // The rule of file transfers for this connection (ZOT_SearchAgentTransfer.cpp): a read needs bit 2
    // and a file inside the reports directory; a write needs the name GetNextReportFileName issued to
    // this connection. root gets the reports directory, realPath the name beneath it. 1 to allow.
    int CheckFileAccess(const char* path, int forWrite, char* root, char* realPath, uint32_t capacity);

private:
    // The login mode that logins (as saved) set, as the factory announces it.
    static uint32_t GetLoginMode(const ZOT_SavedLogins& logins);
    // Steps of LoginEx2 (ZOT_SearchAgentLogin.cpp). Authenticate: 1 with *accepted set, 0 when the login
    // data are unusable; *why gets the reason of a failure for the failed login's line.
    int Authenticate(ZOT_ConfigObj* data, int* accepted, uint32_t* userId, uint32_t* permissions,
                     int* unrestricted, std::string* why);
    int MakeLoginResults(int accepted, uint32_t userId, uint32_t permissions, ZOT_ConfigObj** results);
    // A login that failed (why: its reason): the delay, one warning with the peer address (not for a login
    // the throttle refused; within the login throttle's line budget) and, after kMaxFailedLogins in a row,
    // the connection's end.
    void LoginFailed(int throttled, const std::string& why);
    // What the login throttle counts this connection's attempts under: the peer's address, or the local
    // user holding its socket when the peer is on this machine.
    std::string GetLoginSource();
    // 1 while the account logged in with still has the name and the password it had then; otherwise the
    // connection is ended (its thread stops once the reply is out) and 0.
    int CheckAccountUnchanged();
    // 1 while a system account logged in with may still be used, asked of PAM at most every
    // ZOT_SystemAccountCheck::CHECK_SECONDS as for a web session; otherwise the connection is ended and 0.
    int CheckSystemAccount();
    // Ends the login (the connection's thread stops once the reply is out).
    void EndLogin();
    // SHA-256 of the name and password of the account logged in with, hex.
    static void AccountDigest(const char* name, const char* password, char* out);

    // Helpers of the operations on commands, tasks, reports and batch commands.
    // The command and its task; 0 when no command has the id.
    int GetCommandTask(uint32_t commandId, tagZOT_AGENT_COMMAND_TASK* out);
    // The same for the operations that read a run's outcome (GetCommandStatusEx, results, errors, report):
    // the run this connection started when another client has started the command again since (while
    // the server keeps that run). GetCommandStatus answers for the command's latest run, as before.
    int GetOwnRunTask(uint32_t commandId, tagZOT_AGENT_COMMAND_TASK* out);
    // The same for an operation that acts on the command's task: 0 after the operation's message when no
    // command has the id or it has no task.
    int GetActiveCommandTask(const char* operation, uint32_t commandId, tagZOT_AGENT_COMMAND_TASK* out);
    // The status of a listed task; 0 when no task has the id.
    int GetTaskStatus(uint32_t taskId, uint32_t* status);
    // Sends a task manager command with a record of this connection and waits up to timeoutMs. 1 when
    // it was queued, answered in time and succeeded; 0 otherwise; -1 when no record could be had. The
    // record is released before it returns, so a late answer never writes into the caller's objects.
    int RunTaskRequest(uint32_t type, uint32_t id, uint32_t timeoutMs, tagZOT_AGENT_REQUEST* request);
    // Saves the change (no lock held but the change's own); when the save fails the change is taken back
    // and failureMessage is logged with the file and the reason. 1 when saved.
    int SaveChange(ZOT_ConfigChange* change,
                   const char* failureMessage = "Error saving user configuration file");
    // Writes the batch command list's definitions to the user configuration and saves the change (batch
    // command lock held); 0 (logged, change taken back) when that fails.
    int StoreBatchCommands(ZOT_ConfigChange* change);

    uint32_t m_connectionId = 0xFFFFFFFF;   // the platform connection's id, set by the factory
    std::map<uint32_t, uint32_t> m_ownRuns; // command id -> the task this connection last started for it
    uint32_t m_clientUserId = 0xFFFFFFFF;   // the listed user logged in as; none: 0xFFFFFFFF
    int m_unrestricted = 0;                 // logged in with the server's own account
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_SearchCommandList* m_commands; // the user configuration's
    ZOT_DebugLog* m_messageLog;
    ZOT_Event* m_stopEvent; // the factory's: signalled to stop the server
    ZOT_SearchServer* m_server;
    ZOT_NetServerAgent* m_connection;
    ZOT_SearchServices* m_controller;
    ZOT_BatchCommandList* m_batchCommands; // the controller's
    int m_loggedIn = 0;
    int m_hadLogin = 0;            // some login of this connection succeeded
    char m_hostName[260] = {};     // "HostName" of the last login data
    char m_userName[260] = {};     // "UserName" of the last login data
    uint32_t m_failedLogins = 0;   // failed logins in a row
    char m_accountDigest[65] = {}; // AccountDigest of the account at its login
    // The serial of the saved login data (ZOT_SavedLogins) in which the account was last found unchanged.
    static constexpr uint64_t kNeverChecked = UINT64_MAX;
    uint64_t m_accountCheckedAt = kNeverChecked;
    int m_systemAccount = 0;        // logged in as a system account (PAM)
    uint64_t m_systemCheckedAt = 0; // when PAM last let it in (absolute time)
    std::string m_systemPasswordStamp; // ZOT_SystemAccountCheck::PasswordStamp at its login
    int m_throttled = 0;            // the last login was refused by the login throttle
    std::string m_loginSource;      // GetLoginSource's, once asked
};
