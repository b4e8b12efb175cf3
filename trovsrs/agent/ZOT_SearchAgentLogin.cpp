// ZOT_SearchAgent's login and its gates: LoginEx2, CheckLogin, CheckPermission, LogMessage.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_SecretText.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_LogLineBudget.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_LocalPeer.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchLogin.h"
#include "trovsrs/core/ZOT_FirstStartPassword.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/core/ZOT_SystemAccountCheck.h"
#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// A text that held a secret, wiped when it goes.
// A text field of the login data into a 260-byte buffer; 0 when missing, empty or too long.
int ReadName(const ZOT_ConfigObj* data, const char* name, char* out) {
    std::string value;
    if (!data->GetField(name, &value) || value.empty() || value.size() >= 260 ||
        value.find('\0') != std::string::npos)
        return 0;
    memcpy(out, value.c_str(), value.size() + 1);
    return 1;
}

} // namespace

void ZOT_SearchAgent::LogMessage(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ZOT_REPORT(3, "%s", text);
}

uint32_t ZOT_SearchAgent::GetLoginMode(const ZOT_SavedLogins& logins) {
    if (!logins.GetEnableOsLogon()) return ZOT_LOGIN_MODE_SIGNATURE;
    const uint32_t mode = logins.GetServerLogonMode();
    return mode == ZOT_LOGIN_MODE_OS ? ZOT_LOGIN_MODE_PASSWORD : mode;
}

int ZOT_SearchAgent::LoginEx2(ZOT_ConfigObj* inLoginData, ZOT_ConfigObj** outLoginResults) {
    // No earlier login survives an attempt, whatever its outcome.
    m_loggedIn = 0;
    m_clientUserId = 0xFFFFFFFF;
    m_unrestricted = 0;
    m_accountDigest[0] = '\0';
    m_accountCheckedAt = kNeverChecked;
    m_systemAccount = 0;
    m_connection->SetAuthenticated(0);
    if (!inLoginData || !outLoginResults) return 0;

    int accepted = 0, unrestricted = 0;
    uint32_t userId = 0xFFFFFFFF, permissions = 0;
    std::string why;
    m_throttled = 0;
    if (!Authenticate(inLoginData, &accepted, &userId, &permissions, &unrestricted, &why)) {
        LoginFailed(0, why);
        return 0;
    }
    ZOT_ConfigObj* results = nullptr;
    if (!MakeLoginResults(accepted, userId, permissions, &results)) {
        LoginFailed(m_throttled, "the server could not answer");
        return 0;
    }
    if (accepted) {
        m_clientUserId = userId;
        m_unrestricted = unrestricted;
        m_connection->SetAuthenticated(1);
        m_controller->GetLoginThrottle()->AddSuccess(GetLoginSource(), m_userName);
        // Both names are the client's word: escaped as a failed login's name is.
        LogMessage("%s@%s - Connected", ZOT_EscapeLogName(m_userName).c_str(),
                   ZOT_EscapeLogName(m_hostName).c_str());
        m_loggedIn = 1;
        m_hadLogin = 1;
        m_failedLogins = 0;
    } else {
        LoginFailed(m_throttled, why);
    }
    *outLoginResults = results;
    return 1;
}

int ZOT_SearchAgent::Authenticate(ZOT_ConfigObj* data, int* accepted, uint32_t* userId, uint32_t* permissions,
                                  int* unrestricted, std::string* why) {
    ZOT_NetTransport* transport = m_connection->GetTransport();
    {
        ZOT_SecretText<> key;
        if (!ZOT_BuildLoginRequestKey(transport, key.text, sizeof(key.text)) ||
            !data->Decrypt(key.text, 0, 0)) {
            *why = "the login data is invalid (incorrect format)";
            return 0;
        }
    }
    if (!ReadName(data, "HostName", m_hostName)) {
        m_hostName[0] = '\0';
        *why = "the login data is invalid (no host name)";
        return 0;
    }
    if (!ReadName(data, "UserName", m_userName)) {
        m_userName[0] = '\0';
        *why = "the login data is invalid (no user name)";
        return 0;
    }
    // The attempt counts before its check, so attempts side by side cannot pass the limit. One that the
    // throttle refuses is answered as a wrong password, without a check.
    int firstRefusal = 0;
    uint64_t secondsLeft = 0;
    ZOT_WebLoginThrottle* throttle = m_controller->GetLoginThrottle();
    const uint32_t refusal =
        throttle->BeginAttempt(GetLoginSource(), m_userName, &firstRefusal, nullptr, &secondsLeft);
    if (refusal != ZOT_WebLoginThrottle::ALLOWED) {
        // One line per lock, naming the lock and what it leaves its owner.
        const std::string locked = refusal == ZOT_WebLoginThrottle::SOURCE_LOCKED
                                       ? "from " + GetLoginSource()
                                       : "of " + ZOT_EscapeLogName(m_userName);
        uint32_t suppressed = 0;
        if (firstRefusal && throttle->AllowLine(GetLoginSource(), &suppressed))
            ZOT_REPORT(
                4, "ZOT_SearchAgent::LoginEx2: too many failed logins %s; logins refused for a while (%s)%s",
                locked.c_str(), ZOT_WebLoginThrottle::RecoveryHint(refusal, secondsLeft).c_str(),
                ZOT_LogLineBudget::LeftOutNote(suppressed).c_str());
        m_throttled = 1;
        *accepted = 0;
        return 1;
    }

    // Who may log in as the file holds it: a change still being saved lets no one in.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    const char* serverUser = logins->GetServerUserName().c_str();
    const char* serverPassword = logins->GetServerPassword();
    const uint32_t mode = GetLoginMode(*logins);
    // A login of the server account's name is the account's in every mode: never a listed user's or a
    // system account's of that name.
    const bool accountName = serverUser[0] && strcmp(serverUser, m_userName) == 0;
    if (mode == ZOT_LOGIN_MODE_PASSWORD) {
        ZOT_SecretString password;
        if (!data->GetField("Password", &password.value) || password.value.empty()) {
            *why = "the login data is invalid (no password)";
            return 0;
        }
        // The server account works in every login mode: allowing system accounts never locks it out.
        if (accountName && ZOT_FirstStartPassword::IsUsable(serverPassword) &&
            ZOT_ConstantTimeEquals(serverPassword, password.value.c_str())) {
            *accepted = 1;
            *userId = 0xFFFFFFFF;
            *permissions = 0xFFFFFFFF;
            *unrestricted = 1;
            AccountDigest(serverUser, serverPassword, m_accountDigest);
            m_accountCheckedAt = logins->GetSerial();
            return 1;
        }
        if (accountName) {
            *accepted = 0;
            *why = "User authentication failed.";
            return 1;
        }
        uint32_t error = 0;
        // Read before the password is checked: a change made meanwhile ends the login at its first check.
        m_systemPasswordStamp = ZOT_SystemAccountCheck::PasswordStamp(m_userName);
        *accepted = ZOT_LogonUser(m_userName, password.value.c_str(), 0, &error) ? 1 : 0;
        m_systemAccount = *accepted;
        m_systemCheckedAt = ZOT_GetAbsTime();
        if (!*accepted) {
            char text[260] = "";
            ZOT_GetErrorDescr(error, text, sizeof(text));
            *why = std::string("User authentication failed (") + text + ")";
        }
        if (const ZOT_SavedLogins::User* user = logins->FindUser(m_userName)) {
            *userId = user->id;
            *permissions = user->permissions;
            AccountDigest(user->name.c_str(), user->password.value.c_str(), m_accountDigest);
            m_accountCheckedAt = logins->GetSerial();
        }
        return 1;
    }
    if (mode != ZOT_LOGIN_MODE_SIGNATURE) {
        ZOT_REPORT(5, "ZOT_SearchAgent::LoginEx2: invalid server login mode - %lu",
                   static_cast<unsigned long>(mode));
        *why = "the server's login mode is invalid";
        return 0;
    }

    // The expected signature over the listed user's password or, for another name, the server account's;
    // the server account only under its own name and with a password of this installation.
    ZOT_SecretText<> expected;
    int usable = 0;
    if (const ZOT_SavedLogins::User* user = accountName ? nullptr : logins->FindUser(m_userName)) {
        *userId = user->id;
        *permissions = user->permissions;
        const char* password = user->password.value.c_str();
        // A user without a password (one an import brought) has none to log in with until it is set.
        usable = password[0] && ZOT_BuildLoginSignature(
                                    user->name.c_str(), password, transport->GetServerStartTime(),
                                    transport->GetServerConnectTime(), expected.text, sizeof(expected.text));
        AccountDigest(user->name.c_str(), password, m_accountDigest);
    } else {
        *userId = 0xFFFFFFFF;
        *permissions = 0xFFFFFFFF;
        *unrestricted = 1;
        usable =
            accountName && ZOT_FirstStartPassword::IsUsable(serverPassword) &&
            ZOT_BuildLoginSignature(serverUser, serverPassword, transport->GetServerStartTime(),
                                    transport->GetServerConnectTime(), expected.text, sizeof(expected.text));
        AccountDigest(serverUser, serverPassword, m_accountDigest);
    }
    m_accountCheckedAt = logins->GetSerial();
    ZOT_SecretString signature;
    if (!data->GetField("AuthSig", &signature.value) || signature.value.empty()) {
        *why = "the login data is invalid (no signature)";
        return 0;
    }
    *accepted = usable && ZOT_ConstantTimeEquals(signature.value.c_str(), expected.text) ? 1 : 0;
    if (!*accepted) {
        *unrestricted = 0;
        *why = "User authentication failed.";
    }
    return 1;
}

int ZOT_SearchAgent::MakeLoginResults(int accepted, uint32_t userId, uint32_t permissions,
                                      ZOT_ConfigObj** results) {
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("LoginResults"));
    if (!out || !out->IsValid() || !out->AddField("LoginStatus", static_cast<uint32_t>(accepted ? 1 : 0)) ||
        !out->AddField("ClientUserId", userId) || !out->AddField("Permissions", permissions)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::LoginEx2: cannot create login results object");
        return 0;
    }
    ZOT_SecretText<> key;
    if (!ZOT_BuildLoginReplyKey(m_connection->GetTransport(), key.text, sizeof(key.text)) ||
        !out->Encrypt(key.text, 0, 0)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::LoginEx2: cannot format login results");
        return 0;
    }
    *results = out.release();
    return 1;
}

std::string ZOT_SearchAgent::GetLoginSource() {
    if (!m_loginSource.empty()) return m_loginSource;
    uint32_t uid = 0;
    ZOT_NetLink* link = m_connection->GetTransport()->GetLink();
    m_loginSource = link && ZOT_GetLocalPeerUid(link->GetFd(), &uid)
                        ? ZOT_WebLoginThrottle::LocalUserAddress(uid)
                        : m_connection->GetSource();
    return m_loginSource;
}

void ZOT_SearchAgent::LoginFailed(int throttled, const std::string& why) {
    ++m_failedLogins;
    m_accountDigest[0] = '\0';
    const bool closing = m_failedLogins >= kMaxFailedLogins;
    // One line per failed login, within the budget that the web's share (a refused attempt was logged once
    // for its lock).
    uint32_t suppressed = 0;
    if (!throttled && m_controller->GetLoginThrottle()->AllowLine(GetLoginSource(), &suppressed))
        ZOT_REPORT(4, "ZOT_SearchAgent::LoginEx2: failed login of %s from %s (%u in a row%s): %s%s",
                   m_userName[0] ? ZOT_EscapeLogName(m_userName).c_str() : "(no name)",
                   m_connection->GetPeerAddress().c_str(), m_failedLogins,
                   closing ? "; connection closed" : "", why.c_str(),
                   ZOT_LogLineBudget::LeftOutNote(suppressed).c_str());
    // The delay ends early only when the connection is being stopped.
    m_connection->GetStopEvent()->Wait(kFailedLoginDelayMs);
    // The connection's thread ends once this reply is out.
    if (closing) m_connection->GetStopEvent()->Set();
}

void ZOT_SearchAgent::AccountDigest(const char* name, const char* password, char* out) {
    std::string text = std::string(name) + '\n' + password;
    if (!ZOT_CalcSigSHA256(text.data(), static_cast<uint32_t>(text.size()), out, 65)) out[0] = '\0';
    ZOT_WipeSecret(text.data(), text.size());
}

int ZOT_SearchAgent::CheckAccountUnchanged() {
    if (!m_loggedIn || !m_accountDigest[0]) return 1; // an operating-system account that is not listed
    // As saved: a change of the account counts once its save is done, and not at all when it fails.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    // Nothing was saved since the account was last found unchanged: it still is.
    if (m_accountCheckedAt == logins->GetSerial()) return 1;
    char now[65] = "";
    if (m_unrestricted)
        AccountDigest(logins->GetServerUserName().c_str(), logins->GetServerPassword(), now);
    else if (const ZOT_SavedLogins::User* user = logins->FindUser(m_clientUserId))
        AccountDigest(user->name.c_str(), user->password.value.c_str(), now);
    if (now[0] && ZOT_ConstantTimeEquals(now, m_accountDigest)) {
        m_accountCheckedAt = logins->GetSerial();
        return 1;
    }
    ZOT_REPORT(4, "ZOT_SearchAgent: the account %s was changed or deleted; the connection from %s is closed",
               m_userName, m_connection->GetPeerAddress().c_str());
    EndLogin();
    return 0;
}

int ZOT_SearchAgent::CheckSystemAccount() {
    if (!m_loggedIn || !m_systemAccount) return 1;
    const uint64_t now = ZOT_GetAbsTime();
    if (!ZOT_SystemAccountCheck::IsDue(m_systemCheckedAt, now)) return 1;
    m_systemCheckedAt = now;
    std::string why;
    if (ZOT_SystemAccountCheck::IsStillAllowed(m_userConfig, m_userName, m_systemPasswordStamp, &why)) return 1;
    ZOT_REPORT(
        4,
        "ZOT_SearchAgent: the system account %s can no longer be used (%s); the connection from %s is closed",
        ZOT_EscapeLogName(m_userName).c_str(), why.c_str(), m_connection->GetPeerAddress().c_str());
    EndLogin();
    // The client's reason.
    ZOT_REPORT(5, "This account can no longer be used here (%s). Log in again.", why.c_str());
    return 0;
}

void ZOT_SearchAgent::EndLogin() {
    m_loggedIn = 0;
    m_clientUserId = 0xFFFFFFFF;
    m_unrestricted = 0;
    m_systemAccount = 0;
    m_accountDigest[0] = '\0';
    m_accountCheckedAt = kNeverChecked;
    m_connection->SetAuthenticated(0);
    // The connection's thread ends once this reply is out.
    m_connection->GetStopEvent()->Set();
}

int ZOT_SearchAgent::CheckLogin() {
    if (m_loggedIn) return CheckAccountUnchanged() && CheckSystemAccount();
    ZOT_REPORT(5, "Trovix Server authentication failed.");
    ZOT_REPORT(5, "Please, login with a valid user name and password.");
    return 0;
}

int ZOT_SearchAgent::CheckPermission(uint32_t bit) {
    if (m_unrestricted) return 1;
    uint32_t current = 0;
    int listed = 0;
    // Rights as saved: a right given by a change still being saved is not held yet.
    // Held while its user is read: a save may put another copy in place meanwhile.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    if (m_clientUserId != 0xFFFFFFFF)
        if (const ZOT_SavedLogins::User* user = logins->FindUser(m_clientUserId)) {
            listed = 1;
            current = user->permissions;
        }
    if (listed && (current & bit) == bit) return 1;
    // The first line names the permission: it is also the reason the client is told.
    ZOT_REPORT(5, "Permission to '%s' has been denied.", QEL_GetUserPermissionName(bit));
    if (!listed)
        ZOT_REPORT(5, "The client user ID is invalid");
    else
        ZOT_REPORT(5, "The client user has not enough permissions to perform the requested operation.");
    return 0;
}

int ZOT_SearchAgent::CheckPermissions(uint32_t bits) {
    for (uint32_t bit = 1; bit; bit <<= 1)
        if ((bits & bit) && !CheckPermission(bit)) return 0;
    return 1;
}
