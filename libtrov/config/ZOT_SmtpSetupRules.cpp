#include "libtrov/config/ZOT_SmtpSetupRules.h"

#include "libkor/mail/ZOT_SmtpClient.h"

const char* ZOT_SmtpSetupRules::CheckServerName(const char* name) {
    return ZOT_SmtpClient::IsValidServerName(name) ? nullptr : BAD_SERVER;
}

const char* ZOT_SmtpSetupRules::CheckPassword(bool typed, bool moved, bool login, bool stored,
                                              bool* keepStored) {
    if (keepStored) *keepStored = !typed && !moved;
    if (typed) return nullptr;
    // Nothing typed: a login needs the stored password, and that only where it was typed for.
    if (login && (moved || !stored)) return MISSING_PASSWORD;
    return nullptr;
}
