// ZOT_SystemAccountCheck: whether a system account that logged in earlier, on the web or on the control
// port, may still be used: system accounts are still allowed, PAM's account management still lets it
// in (not locked, expired or gone), its password can still be logged in with (not locked by `usermod -L`,
// not taken away by `usermod -p '*'`, which PAM's check passes) and it is the one the login gave (not
// changed by chpasswd or passwd since). Asked at most every CHECK_SECONDS per login, so that an account locked or deleted meanwhile is
// found within that time without a PAM call per request.
#pragma once

#include <cstdint>
#include <string>

class ZOT_SearchConfigUser;

class ZOT_SystemAccountCheck {
public:
    static constexpr uint64_t CHECK_SECONDS = 60;

    // 1 when a login last checked at checkedAt is due for a check at now (absolute times). A clock that
    // went back counts as no time passed.
    static int IsDue(uint64_t checkedAt, uint64_t now);
    // What the login of name is checked against later (PasswordStamp's), read before the password is
    // checked, so that a change made meanwhile ends the login at its first check: the digest of the
    // account's shadow entry, or empty when the server cannot read it (PAM's word stands alone then).
    static std::string PasswordStamp(const char* name);
    // 1 when the system account name, logged in with stamp (PasswordStamp's then), may still be used;
    // otherwise 0 with *why, the reason for the log. Takes the owner lock only to read the option, never
    // around PAM.
    static int IsStillAllowed(ZOT_SearchConfigUser* userConfig, const char* name, const std::string& stamp,
                              std::string* why);
};
