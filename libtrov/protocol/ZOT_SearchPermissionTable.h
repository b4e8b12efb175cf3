// ZOT_SearchPermissionTable: the one table of what every remote road needs, by what it changes or
// reveals: the permission bits of each control-port operation, of each web route (and of the form values
// that make a route do more), and of the objects that other roads make. The agent's gate, the web's
// router and the tests read it; nothing else names a road's right.
#pragma once

#include "libtrov/protocol/ZOT_SearchOperations.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"

#include <cstdint>
#include <string_view>

// What an operation needs before it runs.
struct tagZOT_SEARCH_GATE {
    ZOT_SearchOperationId op;
    bool ungated;        // the login itself: no gate at all
    uint32_t permission; // 0: a login is enough; otherwise the one bit the user must hold
    uint32_t also;       // 0, or a second bit the user must hold as well
};

// What a road that only needs a login holds in the table; a road left out of it gets ZOT_GATE_UNNAMED,
// which no build lets through (every operation and route is named on purpose).
inline constexpr uint32_t ZOT_GATE_LOGIN = 0;
inline constexpr uint32_t ZOT_GATE_UNNAMED = 0x80000000u;

// The rights of objects that several roads make. A search command made over folders the caller chose
// needs what adding a command and then setting its folders needs on the control port, wherever it is
// made (the web's quick search, a space monitor's action); one that runs as soon as it is made needs the
// run bit too.
inline constexpr uint32_t ZOT_RIGHT_MAKE_SEARCH = ZOT_PERM_ADD_COMMANDS | ZOT_PERM_CHANGE_COMMANDS;
inline constexpr uint32_t ZOT_RIGHT_MAKE_AND_RUN_SEARCH = ZOT_RIGHT_MAKE_SEARCH | ZOT_PERM_RUN;
// A space monitor whose action runs a named command.
inline constexpr uint32_t ZOT_RIGHT_MONITOR_RUNS_COMMAND = ZOT_PERM_RUN;

namespace zot_search_gate_detail {

// The bit of each operation.
constexpr uint32_t PermissionOf(ZOT_SearchOperationId op) {
    switch (op) {
    // What any logged-in user sees: the server's state, the commands, jobs, batches and monitors by name
    // and status, and the custom rules a command may use.
    case ZOT_SEARCH_OP_LoginEx2:
    case ZOT_SEARCH_OP_GetStatus:
    case ZOT_SEARCH_OP_GetStatusObj:
    case ZOT_SEARCH_OP_GetStatusEx:
    case ZOT_SEARCH_OP_GetServerInfo:
    case ZOT_SEARCH_OP_GetServerInfoEx:
    case ZOT_SEARCH_OP_GetServerCounters:
    case ZOT_SEARCH_OP_GetServiceInfo:
    case ZOT_SEARCH_OP_GetCustomRulesObj:
    case ZOT_SEARCH_OP_Suspend:
    case ZOT_SEARCH_OP_GetCommandCount:
    case ZOT_SEARCH_OP_GetCommandInfo:
    case ZOT_SEARCH_OP_GetCommandInfoByName:
    case ZOT_SEARCH_OP_GetCommandStatus:
    case ZOT_SEARCH_OP_GetCommandStatusEx:
    case ZOT_SEARCH_OP_GetCommandStatusFull:
    case ZOT_SEARCH_OP_GetCommandDebugStatus:
    case ZOT_SEARCH_OP_IsCommandExists:
    case ZOT_SEARCH_OP_GetCommandList:
    case ZOT_SEARCH_OP_GetCommandInfoList:
    case ZOT_SEARCH_OP_GetCommandStatusList:
    case ZOT_SEARCH_OP_GetCommandObj:
    case ZOT_SEARCH_OP_GetTaskStatusLabels:
    case ZOT_SEARCH_OP_GetTaskStatusLabelsEx:
    case ZOT_SEARCH_OP_IsReportExists:
    case ZOT_SEARCH_OP_GetAvailableDiskLetters:
    case ZOT_SEARCH_OP_GetNetShareList:
    case ZOT_SEARCH_OP_IsPeriodicJobExists:
    case ZOT_SEARCH_OP_GetPeriodicJobsObj:
    case ZOT_SEARCH_OP_GetPeriodicJobObj:
    case ZOT_SEARCH_OP_GetBatchCommandsIndex:
    case ZOT_SEARCH_OP_IsBatchCommandExists:
    case ZOT_SEARCH_OP_GetBatchCommandObj:
    case ZOT_SEARCH_OP_GetBatchCommandStatus:
    case ZOT_SEARCH_OP_GetSpaceMonitorListObj:
    case ZOT_SEARCH_OP_GetSpaceMonitorsStatusObj:
    case ZOT_SEARCH_OP_GetSpaceMonitorObj:
    case ZOT_SEARCH_OP_IsUserExists:
        return ZOT_GATE_LOGIN;
    // A batch's tasks carry what its searches found wrong, as a command's errors do.
    case ZOT_SEARCH_OP_GetBatchCommandTasks:
    case ZOT_SEARCH_OP_GetCommandResultsObj:
    case ZOT_SEARCH_OP_GetCommandErrorsObj:
    case ZOT_SEARCH_OP_GetCommandReportObj:
    case ZOT_SEARCH_OP_GetReportIndexObj:
    case ZOT_SEARCH_OP_GetReportInfoObj:
    case ZOT_SEARCH_OP_GetReportObj:
    case ZOT_SEARCH_OP_GetReportInfo:
    // The name of a report file to download: clients view a report through its file.
    case ZOT_SEARCH_OP_GetReportFileName:
        return ZOT_PERM_READ_REPORTS;
    case ZOT_SEARCH_OP_GetNextReportFileName:
    case ZOT_SEARCH_OP_AddReportObj:
    case ZOT_SEARCH_OP_ImportReport:
        return ZOT_PERM_REPORT_FILES;
    case ZOT_SEARCH_OP_DeleteReport:
        return ZOT_PERM_DELETE_REPORTS;
    // Reading every setting is the configuration's bit as well.
    case ZOT_SEARCH_OP_GetProductConfig:
    case ZOT_SEARCH_OP_GetUserConfig:
    case ZOT_SEARCH_OP_SetProductConfig:
    case ZOT_SEARCH_OP_SetUserConfig:
        return ZOT_PERM_CONFIGURATION;
    // The server's whole log, and a test of its mail server with the stored account.
    case ZOT_SEARCH_OP_GetDebugLog:
    case ZOT_SEARCH_OP_TestSmtpServer:
    case ZOT_SEARCH_OP_ClearDebugLog:
    case ZOT_SEARCH_OP_SetCustomRulesObj:
    case ZOT_SEARCH_OP_SetupSmtpServer:
    case ZOT_SEARCH_OP_GetSmtpServerSetup:
    case ZOT_SEARCH_OP_ConnectNetworkDrive:
    case ZOT_SEARCH_OP_DisconnectNetworkDrive:
    case ZOT_SEARCH_OP_SetNetShareList:
    case ZOT_SEARCH_OP_EnableSpaceMonitor:
    case ZOT_SEARCH_OP_EnableAllSpaceMonitors:
    case ZOT_SEARCH_OP_AddSpaceMonitorObj:
    case ZOT_SEARCH_OP_SetSpaceMonitorObj:
    case ZOT_SEARCH_OP_MoveSpaceMonitorUp:
    case ZOT_SEARCH_OP_MoveSpaceMonitorDown:
    case ZOT_SEARCH_OP_DeleteSpaceMonitor:
    case ZOT_SEARCH_OP_DeleteAllSpaceMonitors:
    // Stopping the server and its web interface, and listing the server's folders with its rights.
    case ZOT_SEARCH_OP_StopServer:
    case ZOT_SEARCH_OP_RestartServer:
    case ZOT_SEARCH_OP_StartWebServer:
    case ZOT_SEARCH_OP_StopWebServer:
    case ZOT_SEARCH_OP_GetDiskVolumeList:
    case ZOT_SEARCH_OP_GetDirectory:
        return ZOT_PERM_SERVER_SETUP;
    // One user's rights are what the list of users shows.
    case ZOT_SEARCH_OP_GetUserListObj:
    case ZOT_SEARCH_OP_GetUserObj:
    case ZOT_SEARCH_OP_AddUser:
    case ZOT_SEARCH_OP_SetUserObj:
    case ZOT_SEARCH_OP_MoveUserUp:
    case ZOT_SEARCH_OP_MoveUserDown:
    case ZOT_SEARCH_OP_DeleteUser:
    case ZOT_SEARCH_OP_DeleteAllUsers:
        return ZOT_PERM_USERS;
    // A copy is a new command, as an add is.
    case ZOT_SEARCH_OP_AddCommand:
    case ZOT_SEARCH_OP_CopyCommand:
        return ZOT_PERM_ADD_COMMANDS;
    case ZOT_SEARCH_OP_RenameCommand:
    case ZOT_SEARCH_OP_MoveCommandUp:
    case ZOT_SEARCH_OP_MoveCommandDown:
    case ZOT_SEARCH_OP_SetCommandObj:
        return ZOT_PERM_CHANGE_COMMANDS;
    case ZOT_SEARCH_OP_DeleteCommand:
        return ZOT_PERM_DELETE_COMMANDS;
    case ZOT_SEARCH_OP_StartCommand:
    case ZOT_SEARCH_OP_PauseCommand:
    case ZOT_SEARCH_OP_ResumeCommand:
    case ZOT_SEARCH_OP_StopCommand:
    case ZOT_SEARCH_OP_SetCommandPerfMode:
    case ZOT_SEARCH_OP_PauseTask:
    case ZOT_SEARCH_OP_ResumeTask:
    case ZOT_SEARCH_OP_StopTask:
    case ZOT_SEARCH_OP_StopAllTasks:
    case ZOT_SEARCH_OP_ResetTasksStatistics:
    case ZOT_SEARCH_OP_AddBatchCommandObj:
    case ZOT_SEARCH_OP_SetBatchCommandObj:
    case ZOT_SEARCH_OP_StartBatchCommand:
    case ZOT_SEARCH_OP_StopBatchCommand:
    case ZOT_SEARCH_OP_DeleteBatchCommand:
    case ZOT_SEARCH_OP_DeleteAllBatchCommands:
        return ZOT_PERM_RUN;
    case ZOT_SEARCH_OP_AddPeriodicJobObj:
        return ZOT_PERM_ADD_JOBS;
    case ZOT_SEARCH_OP_SetPeriodicJobObj:
        return ZOT_PERM_CHANGE_JOBS;
    case ZOT_SEARCH_OP_DeletePeriodicJob:
    case ZOT_SEARCH_OP_DeleteAllPeriodicJobs:
        return ZOT_PERM_DELETE_JOBS;
    case ZOT_SEARCH_OPERATION_COUNT:
        break;
    }
    return ZOT_GATE_UNNAMED;
}

// The second bit: a periodic job runs its commands as the server, so making one needs the run bit too.
constexpr uint32_t AlsoPermissionOf(ZOT_SearchOperationId op) {
    switch (op) {
    case ZOT_SEARCH_OP_AddPeriodicJobObj:
    case ZOT_SEARCH_OP_SetPeriodicJobObj:
        return ZOT_PERM_RUN;
    default:
        return 0;
    }
}

} // namespace zot_search_gate_detail

// Every operation in protocol order, indexed by ZOT_SearchOperationId.
inline constexpr tagZOT_SEARCH_GATE g_zotSearchGates[ZOT_SEARCH_OPERATION_COUNT] = {
#define ZOT_SEARCH_GATE_ROW(Name, order, req, rep)                                                           \
    tagZOT_SEARCH_GATE{ZOT_SEARCH_OP_##Name, ZOT_SEARCH_OP_##Name == ZOT_SEARCH_OP_LoginEx2,                 \
                       zot_search_gate_detail::PermissionOf(ZOT_SEARCH_OP_##Name),                           \
                       zot_search_gate_detail::AlsoPermissionOf(ZOT_SEARCH_OP_##Name)},
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_GATE_ROW)
#undef ZOT_SEARCH_GATE_ROW
};

// Each row sits at its operation's index, so the gate of an id is one look-up; none is left unnamed.
constexpr bool ZOT_SearchGatesInOrder() {
    for (uint32_t i = 0; i < ZOT_SEARCH_OPERATION_COUNT; ++i)
        if (g_zotSearchGates[i].op != i || g_zotSearchGates[i].permission == ZOT_GATE_UNNAMED) return false;
    return true;
}
static_assert(ZOT_SearchGatesInOrder(), "the gate table follows the operation table and names each one");
// A command made over chosen folders is what an add and a save of its folders need on the control port.
static_assert(ZOT_RIGHT_MAKE_SEARCH == (g_zotSearchGates[ZOT_SEARCH_OP_AddCommand].permission |
                                        g_zotSearchGates[ZOT_SEARCH_OP_SetCommandObj].permission));

// A lower "Keep Last Report Files" or "Keep Last Database Reports" deletes the oldest reports at the next
// store: lowering either needs what deleting a report needs, on every road that sets them (the control
// port's configuration upload and import, the web's server options).
inline constexpr uint32_t ZOT_RIGHT_LOWER_REPORT_LIMITS =
    g_zotSearchGates[ZOT_SEARCH_OP_DeleteReport].permission |
    g_zotSearchGates[ZOT_SEARCH_OP_DeleteReport].also;

// ---- The web's routes ------------------------------------------------------------------------------------

// What a web route needs. A row with a field is a form value that makes its route do more: a request
// carrying field=value (in its form or its address) needs the row's bits as well as the route's own.
struct tagZOT_WEB_GATE {
    const char* route;
    const char* field; // nullptr: the route itself
    const char* value;
    uint32_t session;    // 0: no session (the login page)
    uint32_t permission; // the bits the session's account must hold; ZOT_GATE_LOGIN: a session is enough
};

namespace zot_search_gate_detail {
// The bits of a control-port operation: a page needs what the operation it performs needs.
constexpr uint32_t Op(ZOT_SearchOperationId op) {
    return g_zotSearchGates[op].permission | g_zotSearchGates[op].also;
}
} // namespace zot_search_gate_detail

inline constexpr tagZOT_WEB_GATE g_zotWebGates[] = {
#define ZOT_WEB_OP(op) zot_search_gate_detail::Op(ZOT_SEARCH_OP_##op)
    {"status", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    // Makes a command over the folders the form names and starts it.
    {"search", nullptr, nullptr, 1, ZOT_RIGHT_MAKE_AND_RUN_SEARCH},
    {"search_select_category", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    {"search_select_attributes", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    {"commands", nullptr, nullptr, 1, ZOT_WEB_OP(GetCommandStatusList)},
    {"login", nullptr, nullptr, 0, ZOT_GATE_LOGIN},
    {"command", nullptr, nullptr, 1, ZOT_WEB_OP(GetCommandObj)},
    {"command_status", nullptr, nullptr, 1, ZOT_WEB_OP(GetCommandStatus)},
    {"start_command", nullptr, nullptr, 1, ZOT_WEB_OP(StartCommand)},
    {"stop_command", nullptr, nullptr, 1, ZOT_WEB_OP(StopCommand)},
    {"start_all_commands", nullptr, nullptr, 1, ZOT_WEB_OP(StartCommand)},
    {"stop_all_commands", nullptr, nullptr, 1, ZOT_WEB_OP(StopAllTasks)},
    {"command_errors", nullptr, nullptr, 1, ZOT_WEB_OP(GetCommandErrorsObj)},
    {"save_command_errors", nullptr, nullptr, 1, ZOT_WEB_OP(GetCommandErrorsObj)},
    {"command_results", nullptr, nullptr, 1, ZOT_WEB_OP(GetCommandResultsObj)},
    {"report_details", nullptr, nullptr, 1, ZOT_WEB_OP(GetReportInfoObj)},
    {"save_report", nullptr, nullptr, 1, ZOT_WEB_OP(GetReportObj)},
    // Into the report database, as the control port's report store.
    {"save_report", "report_format", "4", 1, ZOT_WEB_OP(GetReportObj) | ZOT_WEB_OP(AddReportObj)},
    {"add_command", nullptr, nullptr, 1, ZOT_WEB_OP(AddCommand)},
    {"edit_command", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"edit_command_options", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"rename_command", nullptr, nullptr, 1, ZOT_WEB_OP(RenameCommand)},
    {"delete_command", nullptr, nullptr, 1, ZOT_WEB_OP(DeleteCommand)},
    {"edit_command_rules", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"add_command_rule", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"edit_command_rule", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"delete_command_rule", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"rule_select_category", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"plugin_get_categories", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"rule_select_attributes", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"rule_select_exif_tag", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"edit_command_actions", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"add_command_action", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"edit_command_action", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"delete_command_action", nullptr, nullptr, 1, ZOT_WEB_OP(SetCommandObj)},
    {"periodic_jobs", nullptr, nullptr, 1, ZOT_WEB_OP(GetPeriodicJobsObj)},
    {"get_jobs_status", nullptr, nullptr, 1, ZOT_WEB_OP(GetPeriodicJobsObj)},
    {"add_job", nullptr, nullptr, 1, ZOT_WEB_OP(AddPeriodicJobObj)},
    {"edit_job", nullptr, nullptr, 1, ZOT_WEB_OP(SetPeriodicJobObj)},
    {"enable_job", nullptr, nullptr, 1, ZOT_WEB_OP(SetPeriodicJobObj)},
    {"disable_job", nullptr, nullptr, 1, ZOT_WEB_OP(SetPeriodicJobObj)},
    {"enable_all_jobs", nullptr, nullptr, 1, ZOT_WEB_OP(SetPeriodicJobObj)},
    {"disable_all_jobs", nullptr, nullptr, 1, ZOT_WEB_OP(SetPeriodicJobObj)},
    {"delete_job", nullptr, nullptr, 1, ZOT_WEB_OP(DeletePeriodicJob)},
    {"delete_all_jobs", nullptr, nullptr, 1, ZOT_WEB_OP(DeleteAllPeriodicJobs)},
    {"view_reports", nullptr, nullptr, 1, ZOT_WEB_OP(GetReportIndexObj)},
    {"view_report", nullptr, nullptr, 1, ZOT_WEB_OP(GetReportObj)},
    {"search_result", nullptr, nullptr, 1, ZOT_WEB_OP(GetReportObj)},
    {"delete_report", nullptr, nullptr, 1, ZOT_WEB_OP(DeleteReport)},
    {"delete_reports", nullptr, nullptr, 1, ZOT_WEB_OP(DeleteReport)},
    {"settings", nullptr, nullptr, 1, ZOT_WEB_OP(GetUserConfig)},
    {"server_options", nullptr, nullptr, 1, ZOT_WEB_OP(SetUserConfig)},
    {"backup_configuration", nullptr, nullptr, 1, ZOT_WEB_OP(GetUserConfig)},
    {"restore_configuration", nullptr, nullptr, 1, ZOT_WEB_OP(SetUserConfig) | ZOT_WEB_OP(AddUser)},
    {"setup_ports", nullptr, nullptr, 1, ZOT_WEB_OP(SetUserConfig)},
    {"setup_login", nullptr, nullptr, 1, ZOT_WEB_OP(SetUserConfig) | ZOT_WEB_OP(AddUser)},
    {"setup_smtp", nullptr, nullptr, 1, ZOT_WEB_OP(SetupSmtpServer)},
    {"test_smtp", nullptr, nullptr, 1, ZOT_WEB_OP(TestSmtpServer)},
    {"setup_odbc", nullptr, nullptr, 1, ZOT_WEB_OP(SetUserConfig)},
    {"test_odbc", nullptr, nullptr, 1, ZOT_WEB_OP(SetUserConfig)},
    {"restart_server", nullptr, nullptr, 1, ZOT_WEB_OP(RestartServer)},
    {"message_console", nullptr, nullptr, 1, ZOT_WEB_OP(GetDebugLog)},
    {"save_message_log", nullptr, nullptr, 1, ZOT_WEB_OP(GetDebugLog)},
    {"clear_message_log", nullptr, nullptr, 1, ZOT_WEB_OP(ClearDebugLog)},
    {"help", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    {"about", nullptr, nullptr, 1, ZOT_WEB_OP(GetServerInfo)},
    // A web task is its own session's: the route needs the session, the task its owner.
    {"wtask", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    {"wtask_status", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    {"logout", nullptr, nullptr, 1, ZOT_GATE_LOGIN},
    // The report files of the reports folder.
    {"reports", nullptr, nullptr, 1, ZOT_WEB_OP(GetReportObj)},
#undef ZOT_WEB_OP
};

// The route's own row, or nullptr when the table has none.
constexpr const tagZOT_WEB_GATE* ZOT_FindWebGate(std::string_view route) {
    for (const tagZOT_WEB_GATE& gate : g_zotWebGates)
        if (!gate.field && route == gate.route) return &gate;
    return nullptr;
}
