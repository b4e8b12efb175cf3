#include "trovsrs/core/ZOT_SystemAccountCheck.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

int ZOT_SystemAccountCheck::IsDue(uint64_t checkedAt, uint64_t now) {
    return now >= checkedAt + CHECK_SECONDS * ZOT_ABS_TIME_PER_SECOND ? 1 : 0;
}

int ZOT_SystemAccountCheck::IsStillAllowed(ZOT_SearchConfigUser* userConfig, const char* name,
                                           std::string* why) {
    // As saved, as the logins read it.
    if (!userConfig->GetSavedLogins()->GetEnableOsLogon()) {
        *why = "system accounts are no longer allowed";
        return 0;
    }
    uint32_t error = 0;
    if (ZOT_CheckAccountUser(name, &error)) {
        // PAM's account check passes a locked password: nobody can log in to it any more, so the sessions
        // opened before go, as an expired account's do.
        if (!ZOT_IsPasswordLocked(name)) return 1;
        *why = "the password is locked";
        return 0;
    }
    char text[260] = "";
    ZOT_GetErrorDescr(error, text, sizeof(text));
    *why = text;
    return 0;
}
