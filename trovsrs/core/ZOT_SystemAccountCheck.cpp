#include "trovsrs/core/ZOT_SystemAccountCheck.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

int ZOT_SystemAccountCheck::IsDue(uint64_t checkedAt, uint64_t now) {
    return now >= checkedAt + CHECK_SECONDS * ZOT_ABS_TIME_PER_SECOND ? 1 : 0;
}

std::string ZOT_SystemAccountCheck::PasswordStamp(const char* name) {
    char stamp[65] = "";
    return ZOT_ReadPasswordStamp(name, stamp, sizeof(stamp)) ? std::string(stamp) : std::string();
}

int ZOT_SystemAccountCheck::IsStillAllowed(ZOT_SearchConfigUser* userConfig, const char* name,
                                           const std::string& stamp, std::string* why) {
    // As saved, as the logins read it.
    if (!userConfig->GetSavedLogins()->GetEnableOsLogon()) {
        *why = "system accounts are no longer allowed";
        return 0;
    }
    uint32_t error = 0;
    if (ZOT_CheckAccountUser(name, &error)) {
        // PAM's account check passes a locked or removed password: nobody can log in to it any more, so
        // the sessions opened before go, as an expired account's do; and a changed one, as a listed user's.
        if (ZOT_IsPasswordLocked(name)) {
            *why = "the password is locked or removed";
            return 0;
        }
        const std::string now = PasswordStamp(name);
        if (stamp.empty() || ZOT_ConstantTimeEquals(now.c_str(), stamp.c_str())) return 1;
        *why = "the password was changed";
        return 0;
    }
    char text[260] = "";
    ZOT_GetErrorDescr(error, text, sizeof(text));
    *why = text;
    return 0;
}
