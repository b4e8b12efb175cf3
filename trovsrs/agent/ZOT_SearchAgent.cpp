/*
 * Holds the frame of the agent that serves one client connection: its construction, its disconnect
 * message, the access check for operations and the stand-by bodies of those not served yet. The
 * preprocessor walks the full operation list and generates a body only for operations without an
 * own-body marker; marked ones are defined elsewhere. A generated body passes through the gate and
 * then fails. Markers must therefore stand before the list is expanded at the end.
 */
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "trovsrs/core/ZOT_SearchServices.h"

ZOT_SearchAgent::ZOT_SearchAgent(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                 ZOT_DebugLog* messageLog, ZOT_Event* stopEvent, ZOT_SearchServer* server,
                                 ZOT_NetServerAgent* connection, ZOT_SearchServices* controller)
    : m_config(config), m_userConfig(userConfig),
      m_commands(userConfig ? userConfig->GetCommandList() : nullptr), m_messageLog(messageLog),
      m_stopEvent(stopEvent), m_server(server), m_connection(connection), m_controller(controller),
      m_batchCommands(controller ? controller->GetBatchCommands() : nullptr) {
    // The server pointer is not required, and neither are the two command lists, which are taken
    // from the user configuration and the controller and are null if those are.
    SetValid(m_config && m_userConfig && m_messageLog && m_stopEvent && m_connection && m_controller ? 1 : 0);
}

// The line needs a login that took place as well as both names, so names left by a refused login
// do not produce a disconnect message. The names are escaped before they reach the log.
ZOT_SearchAgent::~ZOT_SearchAgent() {
    // A connection that never logged in was told of by its failed login's line.
    if (m_hadLogin && m_userName[0] && m_hostName[0])
        ZOT_REPORT(3, "%s@%s - disconnected", ZOT_EscapeLogName(m_userName).c_str(),
                   ZOT_EscapeLogName(m_hostName).c_str());
}

// Returns 1 if the client may run the operation. The checks go from cheap to specific: valid id,
// ungated, logged in, then up to two permissions. The login comes before the permissions, so a
// client that is not logged in is refused without a permission lookup.
int ZOT_SearchAgent::Gate(ZOT_SearchOperationId op) {
    // Has to come first, since op is the index into the gate table.
    if (op >= ZOT_SEARCH_OPERATION_COUNT) return 0;
    const tagZOT_SEARCH_GATE& gate = g_zotSearchGates[op];
    if (gate.ungated) return 1;
    if (!CheckLogin()) return 0;
    // An entry with neither permission set needs the login alone.
    if (gate.permission && !CheckPermission(gate.permission)) return 0;
    // The second permission is required in addition to the first, not instead of it; 0 means there
    // is none.
    return gate.also == 0 || CheckPermission(gate.also) ? 1 : 0;
}

// Operations that are not served yet: their gate, then failure, sent as "ERR". LoginEx2 has its own body.
#define ZOT_AGENT_PP_SECOND(a, b, ...) b
// Gives 1 for a marked name and 0 otherwise. A marker expands to "~, 1", so the call becomes
// SECOND(~, 1, 0, ) and yields 1; an undefined name stays one token, so SECOND(name, 0, ) yields
// 0. The last comma gives the variadic part an argument in the second case too.
#define ZOT_AGENT_PP_IS_SET(...) ZOT_AGENT_PP_SECOND(__VA_ARGS__, 0, )
// The extra step through CAT_I lets the arguments expand first; a direct ## would paste the text
// of the IS_SET call instead of its 0 or 1.
#define ZOT_AGENT_PP_CAT(a, b) ZOT_AGENT_PP_CAT_I(a, b)
#define ZOT_AGENT_PP_CAT_I(a, b) a##b
// The comma is what counts, as it moves the 1 into second place; the tilde is only a filler that
// gets dropped.
#define ZOT_AGENT_OWN_BODY_LoginEx2 ~, 1

// The administration operations (ZOT_SearchAgent<Group>.cpp).
#define ZOT_AGENT_OWN_BODY_GetDebugLog ~, 1
// The name after the prefix must match the operation list exactly. With a misspelled marker the
// stub is still generated and collides with the real definition; a marker without a real
// definition leaves the method undefined at link time.
#define ZOT_AGENT_OWN_BODY_ClearDebugLog ~, 1
#define ZOT_AGENT_OWN_BODY_GetProductConfig ~, 1
#define ZOT_AGENT_OWN_BODY_SetProductConfig ~, 1
#define ZOT_AGENT_OWN_BODY_GetUserConfig ~, 1
#define ZOT_AGENT_OWN_BODY_SetUserConfig ~, 1
#define ZOT_AGENT_OWN_BODY_GetCustomRulesObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetCustomRulesObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetupSmtpServer ~, 1
#define ZOT_AGENT_OWN_BODY_GetSmtpServerSetup ~, 1
#define ZOT_AGENT_OWN_BODY_TestSmtpServer ~, 1
#define ZOT_AGENT_OWN_BODY_StopServer ~, 1
#define ZOT_AGENT_OWN_BODY_RestartServer ~, 1
#define ZOT_AGENT_OWN_BODY_Suspend ~, 1
#define ZOT_AGENT_OWN_BODY_StartWebServer ~, 1
#define ZOT_AGENT_OWN_BODY_StopWebServer ~, 1
#define ZOT_AGENT_OWN_BODY_GetDiskVolumeList ~, 1
#define ZOT_AGENT_OWN_BODY_GetDirectory ~, 1
#define ZOT_AGENT_OWN_BODY_ConnectNetworkDrive ~, 1
#define ZOT_AGENT_OWN_BODY_DisconnectNetworkDrive ~, 1
#define ZOT_AGENT_OWN_BODY_GetAvailableDiskLetters ~, 1
#define ZOT_AGENT_OWN_BODY_GetNetShareList ~, 1
#define ZOT_AGENT_OWN_BODY_SetNetShareList ~, 1
#define ZOT_AGENT_OWN_BODY_IsPeriodicJobExists ~, 1
#define ZOT_AGENT_OWN_BODY_GetPeriodicJobsObj ~, 1
#define ZOT_AGENT_OWN_BODY_AddPeriodicJobObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetPeriodicJobObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetPeriodicJobObj ~, 1
#define ZOT_AGENT_OWN_BODY_DeletePeriodicJob ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteAllPeriodicJobs ~, 1
#define ZOT_AGENT_OWN_BODY_GetSpaceMonitorListObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetSpaceMonitorsStatusObj ~, 1
#define ZOT_AGENT_OWN_BODY_AddSpaceMonitorObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetSpaceMonitorObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetSpaceMonitorObj ~, 1
#define ZOT_AGENT_OWN_BODY_EnableSpaceMonitor ~, 1
#define ZOT_AGENT_OWN_BODY_EnableAllSpaceMonitors ~, 1
#define ZOT_AGENT_OWN_BODY_MoveSpaceMonitorUp ~, 1
#define ZOT_AGENT_OWN_BODY_MoveSpaceMonitorDown ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteSpaceMonitor ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteAllSpaceMonitors ~, 1
#define ZOT_AGENT_OWN_BODY_GetUserListObj ~, 1
#define ZOT_AGENT_OWN_BODY_IsUserExists ~, 1
#define ZOT_AGENT_OWN_BODY_AddUser ~, 1
#define ZOT_AGENT_OWN_BODY_GetUserObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetUserObj ~, 1
#define ZOT_AGENT_OWN_BODY_MoveUserUp ~, 1
#define ZOT_AGENT_OWN_BODY_MoveUserDown ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteUser ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteAllUsers ~, 1
// Served in ZOT_SearchAgentCommands.cpp, ...Tasks.cpp, ...Reports.cpp, ...BatchCommands.cpp, ...Status.cpp.
#define ZOT_AGENT_OWN_BODY_GetCommandCount ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandInfo ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandInfoByName ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandStatus ~, 1
// Each variant is an operation of its own: the marker for GetCommandStatus does not cover this
// one, since the whole name is pasted.
#define ZOT_AGENT_OWN_BODY_GetCommandStatusEx ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandStatusFull ~, 1
#define ZOT_AGENT_OWN_BODY_IsCommandExists ~, 1
#define ZOT_AGENT_OWN_BODY_CopyCommand ~, 1
#define ZOT_AGENT_OWN_BODY_RenameCommand ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandList ~, 1
#define ZOT_AGENT_OWN_BODY_AddCommand ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteCommand ~, 1
#define ZOT_AGENT_OWN_BODY_MoveCommandUp ~, 1
#define ZOT_AGENT_OWN_BODY_MoveCommandDown ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetCommandObj ~, 1
#define ZOT_AGENT_OWN_BODY_StartCommand ~, 1
#define ZOT_AGENT_OWN_BODY_PauseCommand ~, 1
#define ZOT_AGENT_OWN_BODY_ResumeCommand ~, 1
#define ZOT_AGENT_OWN_BODY_StopCommand ~, 1
#define ZOT_AGENT_OWN_BODY_SetCommandPerfMode ~, 1
#define ZOT_AGENT_OWN_BODY_GetTaskStatusLabels ~, 1
#define ZOT_AGENT_OWN_BODY_GetTaskStatusLabelsEx ~, 1
#define ZOT_AGENT_OWN_BODY_PauseTask ~, 1
#define ZOT_AGENT_OWN_BODY_ResumeTask ~, 1
#define ZOT_AGENT_OWN_BODY_StopTask ~, 1
#define ZOT_AGENT_OWN_BODY_StopAllTasks ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandResultsObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandErrorsObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandReportObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetReportIndexObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetReportInfoObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetReportObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetReportFileName ~, 1
#define ZOT_AGENT_OWN_BODY_GetNextReportFileName ~, 1
#define ZOT_AGENT_OWN_BODY_IsReportExists ~, 1
#define ZOT_AGENT_OWN_BODY_GetReportInfo ~, 1
#define ZOT_AGENT_OWN_BODY_AddReportObj ~, 1
#define ZOT_AGENT_OWN_BODY_ImportReport ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteReport ~, 1
#define ZOT_AGENT_OWN_BODY_GetBatchCommandsIndex ~, 1
#define ZOT_AGENT_OWN_BODY_IsBatchCommandExists ~, 1
#define ZOT_AGENT_OWN_BODY_AddBatchCommandObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetBatchCommandObj ~, 1
#define ZOT_AGENT_OWN_BODY_SetBatchCommandObj ~, 1
#define ZOT_AGENT_OWN_BODY_StartBatchCommand ~, 1
#define ZOT_AGENT_OWN_BODY_StopBatchCommand ~, 1
#define ZOT_AGENT_OWN_BODY_GetBatchCommandTasks ~, 1
#define ZOT_AGENT_OWN_BODY_GetBatchCommandStatus ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteBatchCommand ~, 1
#define ZOT_AGENT_OWN_BODY_DeleteAllBatchCommands ~, 1
#define ZOT_AGENT_OWN_BODY_GetStatus ~, 1
#define ZOT_AGENT_OWN_BODY_GetStatusObj ~, 1
#define ZOT_AGENT_OWN_BODY_GetStatusEx ~, 1
#define ZOT_AGENT_OWN_BODY_GetServerInfo ~, 1
#define ZOT_AGENT_OWN_BODY_GetServerInfoEx ~, 1
#define ZOT_AGENT_OWN_BODY_GetServerCounters ~, 1
#define ZOT_AGENT_OWN_BODY_GetServiceInfo ~, 1
#define ZOT_AGENT_OWN_BODY_ResetTasksStatistics ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandDebugStatus ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandInfoList ~, 1
#define ZOT_AGENT_OWN_BODY_GetCommandStatusList ~, 1

// Picks the _1 or _0 form by the marker. For AddUser the probe gives 1, so ZOT_AGENT_NOT_SERVED_1
// is called with the same arguments and leaves nothing behind.
#define ZOT_AGENT_NOT_SERVED(Name, order, req, rep)                                                          \
    ZOT_AGENT_PP_CAT(ZOT_AGENT_NOT_SERVED_, ZOT_AGENT_PP_IS_SET(ZOT_AGENT_OWN_BODY_##Name))                  \
    (Name, order, req, rep)
#define ZOT_AGENT_NOT_SERVED_1(Name, order, req, rep)
// The client gets a failure whether or not the gate lets it through; the gate still runs its login
// and permission checks first. Each operation needs a matching ZOT_SEARCH_OP_ id for this to
// compile.
#define ZOT_AGENT_NOT_SERVED_0(Name, order, req, rep)                                                        \
    int ZOT_SearchAgent::Name(ZOT_SEARCH_PARAMS(order, req, rep)) {                                          \
        if (!Gate(ZOT_SEARCH_OP_##Name)) return 0;                                                           \
        return 0;                                                                                            \
    }
// The markers are looked up here and not where the macros are defined, so a marker added below
// this line would have no effect.
ZOT_SEARCH_OPERATIONS(ZOT_AGENT_NOT_SERVED)
#undef ZOT_AGENT_NOT_SERVED
#undef ZOT_AGENT_NOT_SERVED_0
#undef ZOT_AGENT_NOT_SERVED_1
