// ZOT_SearchPermissions: the permission bits a listed user holds, shared by the server that grants them
// and the clients that tell their user what a login may not do.
#pragma once

#include <cstdint>

// Permission bits of a listed user (ZOT_QelUser::GetPermissions); display names: QEL_GetUserPermissionName.
enum : uint32_t {
    ZOT_PERM_READ_REPORTS = 1,
    ZOT_PERM_REPORT_FILES = 2,
    ZOT_PERM_DELETE_REPORTS = 4,
    ZOT_PERM_CONFIGURATION = 16,
    ZOT_PERM_SERVER_SETUP = 32,
    ZOT_PERM_USERS = 64,
    ZOT_PERM_ADD_COMMANDS = 128,
    ZOT_PERM_CHANGE_COMMANDS = 256,
    ZOT_PERM_DELETE_COMMANDS = 512,
    ZOT_PERM_RUN = 1024,
    ZOT_PERM_ADD_JOBS = 2048,
    ZOT_PERM_CHANGE_JOBS = 4096,
    ZOT_PERM_DELETE_JOBS = 8192,
};
