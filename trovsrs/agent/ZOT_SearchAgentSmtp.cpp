// ZOT_SearchAgent's SMTP operations: SetupSmtpServer, GetSmtpServerSetup, TestSmtpServer.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/mail/ZOT_SmtpClient.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/config/ZOT_SmtpSetupRules.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// The stored SMTP settings, copied out under the owner lock so that no lock is held while the server
// is reached. The password is wiped when the copy goes.
struct SmtpSettings {
    SmtpSettings() = default;
    // Copying is barred so that the password sits in one object only, the one whose destructor
    // wipes it.
    SmtpSettings(const SmtpSettings&) = delete;
    SmtpSettings& operator=(const SmtpSettings&) = delete;
    ~SmtpSettings() { ZOT_WipeSecret(password, sizeof(password)); }

    // Zero-filled, so each text is terminated before anything is copied in. 260 bytes leave room
    // for 259 characters.
    char server[260] = {};
    char account[260] = {};
    char password[260] = {};
    uint16_t port = 0;
    int login = 0;
    int secure = 0;
    uint32_t mode = 0;
};

// The client lives only for this call. Both callers read a result of 0 as "could not connect", and
// both call with the settings mutex released, since reaching a server can take long.
int Verify(const SmtpSettings& s) {
    ZOT_SmtpClient client;
    return client.Connect(s.server, s.port, s.account, s.password, s.login, s.secure, s.mode);
}

const char* ConnectModeText(uint32_t mode) {
    switch (mode) {
    case ZOT_SMTP_TLS_IF_AVAILABLE:
        return "TLS, If Available";
    case ZOT_SMTP_TLS:
        return "TLS";
    case ZOT_SMTP_SSL:
        return "SSL";
    // A mode outside the three cases still gets a text, so GetSmtpServerSetup can complete its
    // answer.
    default:
        return "INV";
    }
}

// A text that fits the 260-byte settings and may go into a mail header or a server URL.
bool IsUsableSetting(const char* text) {
    // The null test must come first, as strlen needs a text. 259 characters pass and 260 do not,
    // because the terminator takes the last byte.
    return text && strlen(text) < 260 && ZOT_SmtpClient::IsHeaderSafe(text);
}

} // namespace

// Checks the settings, settles which password applies, tries the server if inDoVerify is set, and
// only then writes and saves. A result of 0 means the call was refused or the save failed. A
// result of 1 with outStatus 0 means the server could not be reached, and 1 with outStatus 1 means
// the settings are saved.
int ZOT_SearchAgent::SetupSmtpServer(const char* inServerName, const char* inUserName, const char* inPassword,
                                     const char* inSourceAddress, uint32_t inPort, uint32_t inConnectMode,
                                     uint32_t inSecureConnect, uint32_t inDoLogin, uint32_t inDoVerify,
                                     uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_SetupSmtpServer)) return 0;
    if (!outStatus) return 0;
    *outStatus = 0;
    // Refusals fail the call, so that their words reach the client as its reason.
    if (const char* refusal = ZOT_SmtpSetupRules::CheckServerName(inServerName)) {
        ZOT_REPORT(5, "%s", refusal);
        return 0;
    }
    // This has to come before the strcpy calls and the cast to 16 bits below: port 65536 would
    // otherwise turn into 0.
    if (!IsUsableSetting(inUserName) || !IsUsableSetting(inPassword) || !IsUsableSetting(inSourceAddress) ||
        inPort > 0xFFFF) {
        ZOT_REPORT(5, "The SMTP settings hold a line break, a text too long or a port beyond 65535.");
        return 0;
    }
    SmtpSettings given;
    strcpy(given.server, inServerName);
    strcpy(given.account, inUserName);
    given.port = static_cast<uint16_t>(inPort);
    given.login = inDoLogin ? 1 : 0;
    given.secure = inSecureConnect ? 1 : 0;
    given.mode = inConnectMode;
    {
        // An empty password keeps the stored one, for the check too, but only for the server, port,
        // account and TLS setting it was typed for: it is never sent to another, nor in clear.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // One difference is enough: the same server and account on port 587 instead of 25 count as
        // moved. The stored secure flag is reduced to 0 or 1 because given.secure was reduced in
        // the same way.
        const bool moved = strcmp(given.server, m_userConfig->GetEmailServer()) != 0 ||
                           given.port != m_userConfig->GetEmailServerPort() ||
                           strcmp(given.account, m_userConfig->GetEmailAccount()) != 0 ||
                           given.secure != (m_userConfig->GetEmailSecureConnect() ? 1 : 0);
        // Starts false, so the typed password is used unless CheckPassword sets this through its
        // last argument.
        bool keepStored = false;
        if (const char* refusal =
                ZOT_SmtpSetupRules::CheckPassword(inPassword[0] != 0, moved, given.login != 0,
                                                  m_userConfig->GetEmailPassword()[0] != 0, &keepStored)) {
            ZOT_REPORT(5, "%s", refusal);
            return 0;
        }
        // The stored text is copied while the mutex is still held, so the trial below works on a
        // private copy that no other thread can change.
        strcpy(given.password, keepStored ? m_userConfig->GetEmailPassword() : inPassword);
    }
    // Nothing has been written yet, so a failed trial leaves the stored settings as they were.
    if (inDoVerify && !Verify(given)) {
        ZOT_REPORT(5, "Cannot connect to the specified SMTP server.");
        return 1;
    }
    // The change is opened before the mutex is taken and saved after it is released, the same
    // order as in ResetTasksStatistics.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->SetEmailServer(given.server);
        m_userConfig->SetEmailServerPort(given.port);
        m_userConfig->SetEmailAccount(given.account);
        // A typed password is always written. With nothing typed, a kept password makes
        // given.password non-empty and the stored one is left alone; if none was kept, the empty
        // text is written and clears it.
        if (inPassword[0] || !given.password[0]) m_userConfig->SetEmailPassword(inPassword);
        m_userConfig->SetEmailAddress(inSourceAddress);
        m_userConfig->SetEmailConnectMode(given.mode);
        m_userConfig->SetEmailSecureConnect(given.secure);
        m_userConfig->SetEmailLogin(given.login);
        // Setting up a server also turns notifications on, which TestSmtpServer requires before it
        // tries the server.
        m_userConfig->SetEnableEmail(1);
    }
    // On a failed save outStatus is still 0 and no update is logged.
    if (!SaveChange(&change)) return 0;
    LogMessage("SMTP server configuration updated");
    *outStatus = 1;
    return 1;
}

int ZOT_SearchAgent::GetSmtpServerSetup(ZOT_ConfigObj** outConfigObj) {
    if (!Gate(ZOT_SEARCH_OP_GetSmtpServerSetup)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outConfigObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("Config"));
    int done = 0;
    // The object may be null, since it is allocated with nothrow. The chain of && stops at the
    // first field that cannot be added, so done is non-zero only for a complete object.
    if (out && out->IsValid()) {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        const ZOT_SearchConfigUser* c = m_userConfig;
        // The password never leaves the server: its field is there, always empty.
        done = out->AddField("E-Mail Notifications", c->GetEnableEmail() ? "Enabled" : "Disabled") &&
               out->AddField("Source E-Mail Address", c->GetEmailAddress()) &&
               out->AddField("SMTP Server", c->GetEmailServer()) &&
               out->AddField("SMTP Server Port", static_cast<uint32_t>(c->GetEmailServerPort())) &&
               out->AddField("SMTP Server Login", c->GetEmailLogin() ? "Yes" : "No") &&
               out->AddField("SMTP User Name", c->GetEmailAccount()) && out->AddField("SMTP Password", "") &&
               out->AddField("SMTP Secure Connect", c->GetEmailSecureConnect() ? "Yes" : "No") &&
               out->AddField("SMTP Connect Mode", ConnectModeText(c->GetEmailConnectMode()));
    }
    // Leaving here does not write *outConfigObj, and the unique_ptr frees the partly filled
    // object.
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetSmtpServerSetup: cannot create config object");
        return 0;
    }
    *outConfigObj = out.release();
    return 1;
}

// Tries the settings as they are stored, where SetupSmtpServer tries the ones just given.
int ZOT_SearchAgent::TestSmtpServer(uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_TestSmtpServer)) return 0;
    if (!outStatus) return 0;
    *outStatus = 0;
    SmtpSettings stored;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Disabled mail is an answer and not a failed call: the result is 1, outStatus stays 0 and
        // no server is contacted.
        if (!m_userConfig->GetEnableEmail()) {
            ZOT_REPORT(5, "E-Mail Notifications are disabled");
            return 1;
        }
        strcpy(stored.server, m_userConfig->GetEmailServer());
        strcpy(stored.account, m_userConfig->GetEmailAccount());
        strcpy(stored.password, m_userConfig->GetEmailPassword());
        stored.port = m_userConfig->GetEmailServerPort();
        stored.login = m_userConfig->GetEmailLogin();
        stored.secure = m_userConfig->GetEmailSecureConnect();
        stored.mode = m_userConfig->GetEmailConnectMode();
    }
    if (!Verify(stored)) {
        ZOT_REPORT(5, "Cannot connect to the specified SMTP server.");
        return 1;
    }
    *outStatus = 1;
    return 1;
}
