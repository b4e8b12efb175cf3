// ZOT_SearchPermissionTable: the one table of which permission bit each remote operation needs, used by
// the agent's gate and by the tests alike.
#pragma once

#include "libtrov/protocol/ZOT_SearchOperations.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"

#include <cstdint>

// What an operation needs before it runs.
struct tagZOT_SEARCH_GATE {
    ZOT_SearchOperationId op;
    bool ungated;        // the login itself: no gate at all
    uint32_t permission; // 0: a login is enough; otherwise the one bit the user must hold
    uint32_t also;       // 0, or a second bit the user must hold as well
};

namespace zot_search_gate_detail {

// The bit of each operation; every operation not named here needs a login and no bit.
constexpr uint32_t PermissionOf(ZOT_SearchOperationId op) {
    switch (op) {
    case ZOT_SEARCH_OP_GetCommandResultsObj:
    case ZOT_SEARCH_OP_GetCommandErrorsObj:
    case ZOT_SEARCH_OP_GetCommandReportObj:
    case ZOT_SEARCH_OP_GetReportIndexObj:
    case ZOT_SEARCH_OP_GetReportInfoObj:
    case ZOT_SEARCH_OP_GetReportObj:
    case ZOT_SEARCH_OP_GetReportInfo:
        return ZOT_PERM_READ_REPORTS;
    case ZOT_SEARCH_OP_GetReportFileName:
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
    case ZOT_SEARCH_OP_GetUserListObj:
    case ZOT_SEARCH_OP_AddUser:
    case ZOT_SEARCH_OP_SetUserObj:
    case ZOT_SEARCH_OP_MoveUserUp:
    case ZOT_SEARCH_OP_MoveUserDown:
    case ZOT_SEARCH_OP_DeleteUser:
    case ZOT_SEARCH_OP_DeleteAllUsers:
        return ZOT_PERM_USERS;
    case ZOT_SEARCH_OP_AddCommand:
        return ZOT_PERM_ADD_COMMANDS;
    case ZOT_SEARCH_OP_CopyCommand:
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
    default:
        return 0;
    }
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

// Each row sits at its operation's index, so the gate of an id is one look-up.
constexpr bool ZOT_SearchGatesInOrder() {
    for (uint32_t i = 0; i < ZOT_SEARCH_OPERATION_COUNT; ++i)
        if (g_zotSearchGates[i].op != i) return false;
    return true;
}
static_assert(ZOT_SearchGatesInOrder(), "the gate table follows the operation table");
