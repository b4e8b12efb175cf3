// ZOT_Logon: checks an operating-system account through PAM (service "trovsrs").
#pragma once

#include <cstdint>

// The PAM service; its configuration ships as dist/pam.d/trovsrs.
constexpr const char* ZOT_LOGON_SERVICE = "trovsrs";

// Most logons inside PAM at once; more wait for a free place.
inline constexpr uint32_t ZOT_LOGON_MAX_PARALLEL = 8;

// 1 when PAM authenticates the user with the password and the account may be used now; 0 otherwise
// with the error ZOT_ERROR_PAM_BASE + the PAM result (ZOT_GetErrorDescr gives its text), EINVAL for an
// empty user name, or EAGAIN when no place inside PAM can be had. flags: reserved (callers pass 0).
// Thread-safe: each call has a PAM handle of its own, and a failing call's delay holds up no other; at
// most ZOT_LOGON_MAX_PARALLEL run at once.
int ZOT_LogonUser(const char* user, const char* password, uint32_t flags, uint32_t* error);

// 1 when PAM's account management still lets user be used now (not locked, expired or gone), without a
// password: the check of an account that logged in earlier. Errors as ZOT_LogonUser's.
int ZOT_CheckAccountUser(const char* user, uint32_t* error);

// 1 when the system's shadow entry of user holds a password no one can log in with: locked (a '!' before
// the hash, as `usermod -L` and `passwd -l` leave it), none ('*' as `usermod -p '*'` leaves it, empty) or
// anything that is not a crypt hash. PAM's account management lets such an account be used, but no one can
// log in to it any more. 0 when the password can be used, user has no entry, or the entry cannot be read
// (a process that may not read the shadow file: PAM's word stands alone then).
int ZOT_IsPasswordLocked(const char* user);
// The SHA-256 digest (64 hex digits) of the password field of user's shadow entry into out (capacity >=
// 65): it changes with every change of the password (chpasswd, passwd, usermod). 1, or 0 (out empty) when
// user has no entry or the entry cannot be read.
int ZOT_ReadPasswordStamp(const char* user, char* out, uint32_t capacity);
// For tests: the file read instead of the system's shadow file (null or empty: the system's).
void ZOT_SetShadowFileForTests(const char* path);
