// ZOT_Logon: checks an operating-system account through PAM (service "trovsrs").
#pragma once

#include <cstdint>

// The PAM service; its configuration ships as dist/pam.d/trovsrs.
constexpr const char* ZOT_LOGON_SERVICE = "trovsrs";

// 1 when PAM authenticates the user with the password and the account may be used now; 0 otherwise
// with the error ZOT_ERROR_PAM_BASE + the PAM result (ZOT_GetErrorDescr gives its text), or EINVAL for
// an empty user name. flags: reserved (callers pass 0). Calls are serialised: PAM modules are not
// all safe to run at once.
int ZOT_LogonUser(const char* user, const char* password, uint32_t flags, uint32_t* error);
