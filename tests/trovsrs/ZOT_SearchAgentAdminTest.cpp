// The administration operations against a loopback control server, with real clients over TLS.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "common/ClosedPort.h"
#include "common/JobsByCommandName.h"
#include "common/MountNamespaceRun.h"
#include "common/SmtpListener.h"
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "libkor/files/ZOT_Directory.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SmtpSetupRules.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "trovsrs/AgentTestServer.h"
#include "trovsrs/program/ZOT_ErrorCallbackSink.h"
#include "trovsrs/web/WebTestSite.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using agent_test::AgentTestServer;
using agent_test::LoginOutcome;

namespace {

constexpr const char* kAccountPass = "acct-pass-8Rk2";
constexpr const char* kUserPass = "user-pass-7Qz1";
constexpr const char* kSmtpPass = "smtp-pass-9Ts3";
constexpr const char* kOdbcPass = "odbc-pass-1Uv4";
constexpr const char* kSharePass = "share-pass-2Wx5";

// Every name and value of a tree, depth first: what the reply carried.
void DumpInto(const ZOT_ConfigObj* obj, std::string* out) {
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        *out += field->GetName();
        *out += '=';
        if (field->GetValue()) *out += field->GetValue();
        *out += '\n';
        if (field->IsConfigObj()) DumpInto(static_cast<const ZOT_ConfigObj*>(field), out);
    }
}

std::string Dump(const ZOT_ConfigObj* obj) {
    std::string out;
    if (obj) DumpInto(obj, &out);
    return obj ? out : "(null)";
}

class ZOT_SearchAgentAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        m_account = m_server.GetServerUserName();
        m_server.SetServerPassword(kAccountPass);
        m_admin = Login(m_account.c_str(), kAccountPass);
        ASSERT_NE(m_admin, nullptr);
    }

    std::unique_ptr<ZOT_SearchInterface> Login(const char* user, const char* password) {
        auto client = m_server.Connect();
        if (!client) return nullptr;
        const LoginOutcome outcome = AgentTestServer::Login(client.get(), user, password);
        if (outcome.result != 1 || outcome.status != 1) {
            ADD_FAILURE() << "login of " << user << ": " << outcome;
            return nullptr;
        }
        return client;
    }

    ZOT_SearchConfigUser* Config() { return m_server.m_controller.GetUserConfig(); }

    // The server's web pages on this server, without the pause after a failed login; null when they
    // cannot be set up.
    std::unique_ptr<ZOT_SearchWebSrv> StartWeb() {
        auto web = std::make_unique<ZOT_SearchWebSrv>(&m_server.m_controller);
        if (!web->InitWebCommands()) {
            ADD_FAILURE() << "the web pages cannot be set up";
            return nullptr;
        }
        web->SetLoginFailureDelay(0);
        return web;
    }

    // The stored state, read under the owner lock.
    template <class F> auto Stored(F read) {
        ZOT_MutexLock owner(*Config()->GetMutex());
        return read(Config());
    }

    AgentTestServer m_server;
    std::string m_account;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
};

struct StoredSmtp {
    int enabled;
    std::string server, account, password, address;
    uint16_t port;
    int login;
    bool operator==(const StoredSmtp&) const = default;
};

StoredSmtp ReadSmtp(ZOT_SearchConfigUser* c) {
    return {c->GetEnableEmail(),  c->GetEmailServer(),     c->GetEmailAccount(), c->GetEmailPassword(),
            c->GetEmailAddress(), c->GetEmailServerPort(), c->GetEmailLogin()};
}

std::ostream& operator<<(std::ostream& out, const StoredSmtp& s) {
    return out << "{" << s.enabled << ", " << s.server << ":" << s.port << ", " << s.account << ", "
               << s.address << ", login " << s.login << "}";
}

} // namespace

// ---- SMTP
// --------------------------------------------------------------------------------------------------

TEST_F(ZOT_SearchAgentAdmin, SmtpSetupIsStoredOnlyWhenTheServerAnswersOrNoCheckIsAsked) {
    smtp_test::SmtpListener listener;
    ClosedPort closed;
    const StoredSmtp before = Stored(ReadSmtp);
    ASSERT_EQ(before.enabled, 0);

    // E-mail off: the test reaches no server at all.
    uint32_t status = 99;
    EXPECT_EQ(m_admin->TestSmtpServer(&status), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(listener.Connections(), 0);

    struct Case {
        const char* what;
        uint16_t port;
        const char* address;
        uint32_t verify;
        int result; // 0: refused before anything is tried, with its reason
        uint32_t status;
        bool stored;
    };
    const Case cases[] = {
        {"closed port, checked", closed.Port(), "from@trov.test", 1, 1, 0, false},
        {"line break in the address", listener.Port(), "from@trov.test\r\nBcc: x@trov.test", 1, 0, 99, false},
        {"listener, checked", listener.Port(), "from@trov.test", 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StoredSmtp was = Stored(ReadSmtp);
        status = 99;
        EXPECT_EQ(m_admin->SetupSmtpServer("127.0.0.1", "mailer", kSmtpPass, c.address, c.port, 0, 0, 1,
                                           c.verify, &status),
                  c.result);
        if (!c.result) EXPECT_STRNE(m_admin->GetLastReason(), "");
        EXPECT_EQ(status, c.status);
        const StoredSmtp now = Stored(ReadSmtp);
        if (c.stored) {
            EXPECT_EQ(now, (StoredSmtp{1, "127.0.0.1", "mailer", kSmtpPass, c.address, c.port, 1}));
        } else {
            EXPECT_EQ(now, was);
        }
    }
    // The check logged in with the password given.
    bool authenticated = false;
    for (const auto& session : listener.Sessions())
        authenticated = authenticated || session.authPlain.find(kSmtpPass) != std::string::npos;
    EXPECT_TRUE(authenticated);
    // The line break never reached the server: one session for the one stored check.
    EXPECT_EQ(listener.Connections(), 1);

    // E-mail on: the stored settings are tried.
    status = 99;
    EXPECT_EQ(m_admin->TestSmtpServer(&status), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(listener.Connections(), 2);
    // Off again with the same settings: the listener is not reached.
    Stored([](ZOT_SearchConfigUser* u) {
        u->SetEnableEmail(0);
        return 0;
    });
    status = 99;
    EXPECT_EQ(m_admin->TestSmtpServer(&status), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(listener.Connections(), 2);
    Stored([](ZOT_SearchConfigUser* u) {
        u->SetEnableEmail(1);
        return 0;
    });

    // An empty password keeps the stored one for the server, port and account it was typed for, the check
    // included; toward another port or account the setup asks for one, and the other server hears nothing.
    status = 99;
    EXPECT_EQ(m_admin->SetupSmtpServer("127.0.0.1", "mailer", "", "b@trov.test", listener.Port(), 0, 0, 1, 1,
                                       &status),
              1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(Stored(ReadSmtp).password, kSmtpPass);
    smtp_test::SmtpListener other;
    const StoredSmtp was = Stored(ReadSmtp);
    for (const auto& [server, account, port] :
         {std::tuple{"127.0.0.1", "other", listener.Port()}, std::tuple{"127.0.0.1", "mailer", other.Port()},
          std::tuple{"localhost", "mailer", listener.Port()}}) {
        SCOPED_TRACE(std::string(server) + " " + account + " " + std::to_string(port));
        EXPECT_EQ(m_admin->SetupSmtpServer(server, account, "", "b@trov.test", port, 0, 0, 1, 1, &status), 0);
        EXPECT_STREQ(m_admin->GetLastReason(), "The SMTP user password is missing.");
        EXPECT_EQ(Stored(ReadSmtp), was);
    }
    EXPECT_EQ(other.Connections(), 0);
    // Without a login the stored password goes with the old server: nothing is left to send anywhere.
    status = 99;
    EXPECT_EQ(
        m_admin->SetupSmtpServer("127.0.0.1", "mailer", "", "b@trov.test", other.Port(), 0, 0, 0, 1, &status),
        1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(Stored(ReadSmtp), (StoredSmtp{1, "127.0.0.1", "mailer", "", "b@trov.test", other.Port(), 0}));
    for (const auto& session : other.Sessions())
        EXPECT_EQ(session.authPlain.find(kSmtpPass), std::string::npos);

    // Without a check the settings go in as given, also toward a closed port.
    status = 99;
    EXPECT_EQ(m_admin->SetupSmtpServer("127.0.0.1", "other", kSmtpPass, "b@trov.test", closed.Port(), 0, 0, 1,
                                       0, &status),
              1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(Stored(ReadSmtp),
              (StoredSmtp{1, "127.0.0.1", "other", kSmtpPass, "b@trov.test", closed.Port(), 1}));
    status = 99;
    EXPECT_EQ(m_admin->TestSmtpServer(&status), 1);
    EXPECT_EQ(status, 0u);
}

// The control port takes or refuses what the web's e-mail form does, and says why: a server name that is
// no host name, and a login with no password for this server (none typed, none stored), which would
// otherwise send an empty password and answer success.
TEST_F(ZOT_SearchAgentAdmin, SmtpSetupRefusesWhatTheWebRefusesAndSaysWhy) {
    smtp_test::SmtpListener listener;
    struct Case {
        const char* what;
        const char* server;
        const char* password;
        uint32_t login;
        const char* reason;
    };
    const Case cases[] = {
        {"line break in the server", "127.0.0.1\r\nRCPT TO:<x@trov.test>", kSmtpPass, 1,
         "The SMTP server host name is invalid."},
        {"control byte in the server", "127.0.0.1\x01", kSmtpPass, 1,
         "The SMTP server host name is invalid."},
        {"markup in the server", "<b>127.0.0.1</b>", kSmtpPass, 1, "The SMTP server host name is invalid."},
        {"login without any password", "127.0.0.1", "", 1, "The SMTP user password is missing."},
    };
    // This server, port and account are stored, without a password.
    Stored([&](ZOT_SearchConfigUser* u) {
        u->SetEmailServer("127.0.0.1");
        u->SetEmailServerPort(listener.Port());
        u->SetEmailAccount("mailer");
        u->SetEmailPassword("");
        return 0;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StoredSmtp was = Stored(ReadSmtp);
        uint32_t status = 99;
        EXPECT_EQ(m_admin->SetupSmtpServer(c.server, "mailer", c.password, "b@trov.test", listener.Port(), 0,
                                           0, c.login, 1, &status),
                  0);
        EXPECT_STREQ(m_admin->GetLastReason(), c.reason);
        EXPECT_EQ(Stored(ReadSmtp), was);
    }
    EXPECT_EQ(listener.Connections(), 0);
}

TEST_F(ZOT_SearchAgentAdmin, SmtpSetupReadsBackWithItsFieldsAndNoPassword) {
    uint32_t status = 0;
    ASSERT_EQ(m_admin->SetupSmtpServer("mail.trov.test", "mailer", kSmtpPass, "from@trov.test", 587, 1, 1, 1,
                                       0, &status),
              1);
    ASSERT_EQ(status, 1u);
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(m_admin->GetSmtpServerSetup(&raw), 1);
    std::unique_ptr<ZOT_ConfigObj> setup(raw);
    EXPECT_EQ(Dump(setup.get()), "E-Mail Notifications=Enabled\n"
                                 "Source E-Mail Address=from@trov.test\n"
                                 "SMTP Server=mail.trov.test\n"
                                 "SMTP Server Port=587\n"
                                 "SMTP Server Login=Yes\n"
                                 "SMTP User Name=mailer\n"
                                 "SMTP Password=\n"
                                 "SMTP Secure Connect=Yes\n"
                                 "SMTP Connect Mode=TLS\n");
}

// ---- Secrets
// ------------------------------------------------------------------------------------------------

TEST_F(ZOT_SearchAgentAdmin, NoReplyCarriesASecretAndAnEmptySecretSentBackKeepsTheStoredOne) {
    m_server.AddUser("alice", kUserPass, 0x4FF);
    {
        ZOT_MutexLock owner(*Config()->GetMutex());
        Config()->SetEmailPassword(kSmtpPass);
        Config()->SetOdbcPassword(kOdbcPass);
        auto share = std::make_unique<ZOT_NetShareInfo>();
        share->SetShareName("//127.0.0.1/priv");
        share->SetUseCustomLogin(1);
        share->SetUserName("shareuser");
        share->SetPassword(kSharePass);
        ASSERT_TRUE(Config()->GetNetShares()->AddShare(share.get()));
        share.release();
    }
    // The program's sink: every message reaches the controller's message log, as in the daemon.
    ZOT_ErrorCallbackSink sink;
    sink.Install(
        [](tagZOT_ERROR_DESCR* record, void* context) {
            return static_cast<ZOT_DebugLog*>(context)->AddMessage(record, 0xFFFFFFFF, 1);
        },
        m_server.m_controller.GetMessageLog());
    // Failed logins that present the secrets as passwords: the log must not keep them.
    EXPECT_EQ(m_server.ConnectAndLogin("alice", kSmtpPass).status, 0u);
    EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), kUserPass).status, 0u);

    using Read = std::function<int(ZOT_ConfigObj**)>;
    ZOT_SearchInterface* c = m_admin.get();
    uint32_t session = 0;
    const std::vector<std::pair<const char*, Read>> reads = {
        {"GetUserConfig", [&](ZOT_ConfigObj** o) { return c->GetUserConfig(o); }},
        {"GetProductConfig", [&](ZOT_ConfigObj** o) { return c->GetProductConfig(o); }},
        {"GetUserListObj", [&](ZOT_ConfigObj** o) { return c->GetUserListObj(o); }},
        {"GetUserObj", [&](ZOT_ConfigObj** o) { return c->GetUserObj("alice", o); }},
        {"GetNetShareList", [&](ZOT_ConfigObj** o) { return c->GetNetShareList(o); }},
        {"GetSmtpServerSetup", [&](ZOT_ConfigObj** o) { return c->GetSmtpServerSetup(o); }},
        {"GetDebugLog",
         [&](ZOT_ConfigObj** o) { return c->GetDebugLog(0xFFFFFFFF, 0xFFFFFFFF, &session, o); }},
    };
    std::string debugLog;
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        ZOT_ConfigObj* raw = nullptr;
        ASSERT_EQ(read(&raw), 1);
        std::unique_ptr<ZOT_ConfigObj> reply(raw);
        const std::string text = Dump(reply.get());
        for (const char* secret : {kAccountPass, kUserPass, kSmtpPass, kOdbcPass, kSharePass})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
        if (std::string(name) == "GetDebugLog") debugLog = text;
    }
    // The log read holds the failed logins, so the check above looked at them.
    EXPECT_NE(debugLog.find("failed login of alice"), std::string::npos) << debugLog;

    struct Secrets {
        std::string account, smtp, odbc, user, share;
        bool operator==(const Secrets&) const = default;
    };
    auto secrets = [&] {
        return Stored([](ZOT_SearchConfigUser* u) {
            ZOT_QelUser* alice = nullptr;
            ZOT_NetShareInfo* share = nullptr;
            const bool found = u->GetUserList()->GetUser("alice", &alice) &&
                               u->GetNetShares()->GetShare("//127.0.0.1/priv", &share);
            return found ? Secrets{u->GetServerPassword(), u->GetEmailPassword(), u->GetOdbcPassword(),
                                   alice->GetPassword(), share->GetPassword()}
                         : Secrets{};
        });
    };
    const Secrets expected{kAccountPass, kSmtpPass, kOdbcPass, kUserPass, kSharePass};
    ASSERT_TRUE(secrets() == expected);

    // Every read sent back as it came, with its secrets empty.
    auto roundTrip = [&](const char* what, const Read& read,
                         const std::function<int(ZOT_ConfigObj*)>& write) {
        SCOPED_TRACE(what);
        ZOT_ConfigObj* raw = nullptr;
        ASSERT_EQ(read(&raw), 1);
        std::unique_ptr<ZOT_ConfigObj> reply(raw);
        EXPECT_EQ(write(reply.get()), 1);
        EXPECT_TRUE(secrets() == expected);
    };
    roundTrip(
        "user configuration", [&](ZOT_ConfigObj** o) { return c->GetUserConfig(o); },
        [&](ZOT_ConfigObj* o) { return c->SetUserConfig(o, QEL_CONFIG_PART_ALL); });
    roundTrip(
        "share list", [&](ZOT_ConfigObj** o) { return c->GetNetShareList(o); },
        [&](ZOT_ConfigObj* o) { return c->SetNetShareList(o); });
    roundTrip(
        "user", [&](ZOT_ConfigObj** o) { return c->GetUserObj("alice", o); },
        [&](ZOT_ConfigObj* o) { return c->SetUserObj("alice", o); });
    // The same through the client library's objects: a new configuration read from the server and sent
    // back. A new one holds the built-in account password; one that read the server's holds none.
    const struct {
        const char* what;
        const char* password; // set before the upload; null: as read
    } uploads[] = {{"as read", nullptr}, {"built-in password", QEL_DEFAULT_LOGIN_PASSWORD}};
    for (const auto& upload : uploads) {
        SCOPED_TRACE(upload.what);
        QEL_Config product{QEL_PRODUCT_SERVER};
        ZOT_SearchConfigUser fresh{&product, nullptr};
        ASSERT_EQ(c->GetUserConfig(&product, &fresh), 1);
        EXPECT_STREQ(fresh.GetServerPassword(), "");
        if (upload.password) fresh.SetServerPassword(upload.password);
        EXPECT_EQ(c->SetUserConfig(&fresh, QEL_CONFIG_PART_ALL), 1);
        EXPECT_TRUE(secrets() == expected);
    }
    // The user and the account still log in with the passwords kept.
    EXPECT_EQ(m_server.ConnectAndLogin("alice", kUserPass).status, 1u);
    EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), kAccountPass).status, 1u);
    sink.Uninstall();
}

namespace {

// Sets every field named name whose value is from to to, anywhere in tree; how many were set.
int ReplaceValues(ZOT_ConfigObj* tree, const char* name, const std::string& from, const std::string& to) {
    int set = 0;
    for (ZOT_Field* field = tree->GetHead(); field; field = field->GetNext()) {
        if (field->IsConfigObj())
            set += ReplaceValues(static_cast<ZOT_ConfigObj*>(field), name, from, to);
        else if (field->IsNamed(name) && field->GetValue() && from == field->GetValue()) {
            field->SetValue(to.c_str());
            ++set;
        }
    }
    return set;
}

struct StoredSecrets {
    std::string smtp, odbc, share;
    bool operator==(const StoredSecrets&) const = default;
};

StoredSecrets ReadSecrets(ZOT_SearchConfigUser* c) {
    const auto* share = c->GetNetShares()->GetHead();
    return {c->GetEmailPassword(), c->GetOdbcPassword(),
            share && share->GetData() ? share->GetData()->GetPassword() : "(none)"};
}

std::ostream& operator<<(std::ostream& out, const StoredSecrets& s) {
    return out << "{" << s.smtp << ", " << s.odbc << ", " << s.share << "}";
}

} // namespace

// A copy of the stored configuration edited to name another mail port, data source or share opens none of
// their passwords, whether it is sent back or the file itself is edited: the notes name each to type
// again, and the mail test never offers the stored password to the other port.
TEST_F(ZOT_SearchAgentAdmin, AnEditedCopyOfTheStoredConfigurationOpensNoPasswordForAnotherEndpoint) {
    smtp_test::SmtpListener first, second;
    const std::string source = "Driver=PostgreSQL;Server=127.0.0.1;Port=5432";
    const std::string share = "//127.0.0.1:1445/team";
    const auto setUp = [&] {
        Stored([&](ZOT_SearchConfigUser* u) {
            u->SetEnableEmail(1);
            u->SetEmailServer("127.0.0.1");
            u->SetEmailServerPort(first.Port());
            u->SetEmailAccount("mailer");
            u->SetEmailPassword(kSmtpPass);
            u->SetEmailLogin(1);
            u->SetOdbcDataSource(source.c_str());
            u->SetOdbcUser("dbuser");
            u->SetOdbcPassword(kOdbcPass);
            u->GetNetShares()->ClearAll();
            auto entry = std::make_unique<ZOT_NetShareInfo>();
            entry->SetShareName(share.c_str());
            entry->SetUseCustomLogin(1);
            entry->SetUserName("shareuser");
            entry->SetPassword(kSharePass);
            EXPECT_TRUE(u->GetNetShares()->AddShare(entry.get()));
            entry.release();
        });
        m_server.Save();
    };
    const StoredSecrets all{kSmtpPass, kOdbcPass, kSharePass};
    const struct {
        const char* field;
        std::string from, to;
        StoredSecrets after;
        const char* named;
    } edits[] = {
        {"EmailServerPort", std::to_string(first.Port()), std::to_string(second.Port()),
         {"", kOdbcPass, kSharePass}, "SMTP"},
        {"OdbcDataSource", source, "Driver=PostgreSQL;Server=127.0.0.1;Port=5433", {kSmtpPass, "", kSharePass},
         "ODBC"},
        {"ShareName", share, "//127.0.0.1:1446/team", {kSmtpPass, kOdbcPass, ""}, "share //127.0.0.1:1446/team"},
    };
    for (const bool byHand : {false, true})
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(edit.field) + (byHand ? " in the file" : " sent back"));
            setUp();
            ZOT_ConfigObj tree("UserConfig");
            std::string path;
            Stored([&](ZOT_SearchConfigUser* u) { path = u->GetConfigFileName(); });
            ASSERT_EQ(tree.Load(path.c_str(), nullptr), 1);
            ASSERT_EQ(Stored(ReadSecrets), all);
            ASSERT_EQ(ReplaceValues(&tree, edit.field, edit.from, edit.to), 1);
            if (byHand) {
                uint32_t error = 0;
                ASSERT_EQ(tree.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error), 1) << error;
                ZOT_SearchConfigUser reloaded(m_server.m_controller.GetProductConfig(),
                                              m_server.m_controller.GetParams());
                ASSERT_EQ(reloaded.Init(m_server.m_controller.GetProductConfig(), nullptr), 1);
                ASSERT_EQ(reloaded.LoadConfig(m_server.m_controller.GetProductConfig()), 1);
                EXPECT_EQ(ReadSecrets(&reloaded), edit.after);
                continue;
            }
            ASSERT_EQ(m_admin->SetUserConfig(&tree, 0xFFFFFFFF), 1) << m_admin->GetLastReason();
            EXPECT_EQ(Stored(ReadSecrets), edit.after);
            EXPECT_NE(m_admin->GetLastNotes().find("type them again: " + std::string(edit.named)),
                      std::string::npos)
                << m_admin->GetLastNotes();
        }
    // The mail test after the edit that moved the port: the other server never hears the stored password;
    // with none left for the login, it is not even reached.
    uint32_t status = 99;
    setUp();
    ZOT_ConfigObj tree("UserConfig");
    std::string path;
    Stored([&](ZOT_SearchConfigUser* u) { path = u->GetConfigFileName(); });
    ASSERT_EQ(tree.Load(path.c_str(), nullptr), 1);
    ASSERT_EQ(ReplaceValues(&tree, "EmailServerPort", std::to_string(first.Port()), std::to_string(second.Port())),
              1);
    ASSERT_EQ(m_admin->SetUserConfig(&tree, 0xFFFFFFFF), 1);
    EXPECT_EQ(m_admin->TestSmtpServer(&status), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(second.Connections(), 0);
    for (const auto& session : second.Sessions())
        EXPECT_EQ(session.authPlain.find(kSmtpPass), std::string::npos) << session.authPlain;
}

// The mail server settings have an operation of their own, for the server's setup: an upload changes them
// only for a caller who may set up the server, and says so when it keeps them.
TEST_F(ZOT_SearchAgentAdmin, SetUserConfigChangesTheMailServerOnlyForAHolderOfTheSetupBit) {
    m_server.AddUser("config-only", "pass-a", ZOT_PERM_CONFIGURATION);
    m_server.AddUser("config-setup", "pass-b", ZOT_PERM_CONFIGURATION | ZOT_PERM_SERVER_SETUP);
    Stored([](ZOT_SearchConfigUser* u) {
        u->SetEmailServer("mail.example");
        u->SetEmailServerPort(25);
        u->SetEmailAccount("mailer");
        u->SetEmailPassword(kSmtpPass);
    });
    m_server.Save();
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser changed{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
    changed.SetEmailServer("127.0.0.1");
    changed.SetEmailServerPort(2525);
    changed.SetEmailPassword("typed-by-the-caller");
    changed.SetMaxActiveTasks(7);
    const struct {
        const char* user;
        const char* password;
        StoredSmtp after;
        bool noted;
    } rows[] = {
        {"config-only", "pass-a", {0, "mail.example", "mailer", kSmtpPass, "", 25, 0}, true},
        {"config-setup", "pass-b", {0, "127.0.0.1", "mailer", "typed-by-the-caller", "", 2525, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.user);
        auto client = Login(row.user, row.password);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(client->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 1);
        EXPECT_EQ(Stored(ReadSmtp), row.after);
        EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) { return u->GetMaxActiveTasks(); }), 7u);
        EXPECT_EQ(client->GetLastNotes().find("The mail server settings stay as they were") != std::string::npos,
                  row.noted)
            << client->GetLastNotes();
    }
}

// A lower report limit deletes reports at the next store: an upload lowers one only for a caller who may
// delete reports, raises one for anyone, and says when it kept them.
TEST_F(ZOT_SearchAgentAdmin, SetUserConfigLowersAReportLimitOnlyForAHolderOfTheDeleteBit) {
    m_server.AddUser("config-only", "pass-a", ZOT_PERM_CONFIGURATION);
    m_server.AddUser("config-delete", "pass-b", ZOT_PERM_CONFIGURATION | ZOT_PERM_DELETE_REPORTS);
    auto limits = [](ZOT_SearchConfigUser* u) {
        return std::make_pair(u->GetMaxReportFiles(), u->GetMaxReportsInDatabase());
    };
    const struct {
        const char* user;
        const char* password;
        uint32_t files, reports;
        std::pair<uint32_t, uint32_t> after;
        bool noted;
    } rows[] = {
        {"config-only", "pass-a", 2, 30, {30, 300}, true},      // both lower: kept
        {"config-only", "pass-a", 500, 30, {500, 300}, true},   // one higher: taken, the lower one kept
        {"config-only", "pass-a", 600, 400, {600, 400}, false}, // both higher
        {"config-delete", "pass-b", 2, 30, {2, 30}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.user) + " " + std::to_string(row.files) + "/" + std::to_string(row.reports));
        Stored([](ZOT_SearchConfigUser* u) {
            u->SetMaxReportFiles(30);
            u->SetMaxReportsInDatabase(300);
        });
        QEL_Config product{QEL_PRODUCT_SERVER};
        ZOT_SearchConfigUser changed{&product, nullptr};
        ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
        changed.SetMaxReportFiles(row.files);
        changed.SetMaxReportsInDatabase(row.reports);
        auto client = Login(row.user, row.password);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(client->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 1);
        EXPECT_EQ(Stored(limits), row.after);
        EXPECT_EQ(client->GetLastNotes().find("were not lowered") != std::string::npos, row.noted)
            << client->GetLastNotes();
    }
}

// ---- Users and the configuration
// ---------------------------------------------------------------------------

TEST_F(ZOT_SearchAgentAdmin, SetUserConfigChangesWhoMayLogInOnlyForAHolderOfTheUsersBit) {
    m_server.AddUser("config-only", "pass-a", ZOT_PERM_CONFIGURATION);
    m_server.AddUser("config-users", "pass-b", ZOT_PERM_CONFIGURATION | ZOT_PERM_USERS);

    // The configuration a client would send: read, changed, sent back.
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser changed{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
    changed.SetServerUserName("mallory");
    changed.SetServerPassword("mallory-pass");
    changed.SetServerLogonMode(1);
    changed.SetEnableOsLogon(1);
    changed.SetMaxActiveTasks(7);
    auto intruder = std::make_unique<ZOT_QelUser>();
    intruder->SetUserName("intruder");
    intruder->SetPassword("intruder-pass");
    intruder->SetPermissions(0xFFFFFFFF);
    ASSERT_TRUE(changed.GetUserList()->AddUser(intruder.get()));
    intruder.release();

    struct LoginState {
        std::string user, password;
        uint32_t mode;
        int osLogon;
        bool intruder;
        uint32_t maxActive;
        bool operator==(const LoginState&) const = default;
    };
    auto read = [&] {
        return Stored([](ZOT_SearchConfigUser* u) {
            return LoginState{u->GetServerUserName(),
                              u->GetServerPassword(),
                              u->GetServerLogonMode(),
                              u->GetEnableOsLogon(),
                              u->GetUserList()->IsUserExists("intruder") != 0,
                              u->GetMaxActiveTasks()};
        });
    };
    const LoginState before = read();

    ZOT_CaptureLogSink log;
    auto configOnly = Login("config-only", "pass-a");
    ASSERT_NE(configOnly, nullptr);
    EXPECT_EQ(configOnly->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 1);
    LoginState kept = before;
    kept.maxActive = 7; // the rest of the configuration is taken
    EXPECT_TRUE(read() == kept);
    EXPECT_TRUE(log.Contains("config-only may not change users", 4));

    // A delegate with the users bit changes the users and the logon settings, never the server account:
    // its login and password stay, and the notes say why the imported one was not taken.
    log.Clear();
    auto configUsers = Login("config-users", "pass-b");
    ASSERT_NE(configUsers, nullptr);
    EXPECT_EQ(configUsers->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 1);
    EXPECT_TRUE(read() == (LoginState{before.user, before.password, 1, 1, true, 7}));
    EXPECT_FALSE(log.Contains("may not change users"));
    EXPECT_EQ(configUsers->GetLastNotes(),
              "The server account stays '" + m_account +
                  "' with its password: only the server account changes it, and the imported configuration "
                  "names the account 'mallory'.\n");
    changed.SetServerUserName(m_account.c_str());
    EXPECT_EQ(configUsers->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 1);
    EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) { return std::string(u->GetServerPassword()); }),
              kAccountPass);
    EXPECT_NE(configUsers->GetLastNotes().find("keeps its password: only the server account changes it"),
              std::string::npos)
        << configUsers->GetLastNotes();

    // The server account's own import takes the account of the file.
    changed.SetServerUserName("mallory");
    EXPECT_EQ(m_admin->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 1);
    EXPECT_TRUE(read() == (LoginState{"mallory", "mallory-pass", 1, 1, true, 7}));
}

// An upload applies a part with operations of its own (commands, periodic jobs, space monitors) only for a
// caller who may do what those operations do, and only when its flags select the part.
TEST_F(ZOT_SearchAgentAdmin, SetUserConfigAppliesEachPartOnlyWithItsPermissionAndFlag) {
    m_server.AddUser("config-only", "pass-a", ZOT_PERM_CONFIGURATION);
    m_server.AddUser("everything", "pass-b", 0xFFFFFFFF);

    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser changed{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
    uint32_t commandId = 0;
    ASSERT_EQ(changed.GetCommandList()->AddCommand("Planted", &commandId), 1);
    ZOT_PeriodicJob* job = nullptr;
    ASSERT_EQ(changed.GetPeriodicJobs()->AddJobA("Planted job", &job), 1);
    ASSERT_EQ(job->AddCommand(commandId), 1);
    auto* monitor = new ZOT_SpaceMon();
    monitor->SetPath("/planted");
    ASSERT_EQ(changed.GetSpaceMonitors()->AddMonitor(monitor), 1);

    struct State {
        bool command, job, monitor;
        uint32_t maxActive;
        bool operator==(const State&) const = default;
    };
    auto read = [&] {
        return Stored([](ZOT_SearchConfigUser* u) {
            ZOT_PeriodicJob* found = nullptr;
            return State{u->GetCommandList()->IsCommandExists("Planted") != 0,
                         u->GetPeriodicJobs()->GetJob("Planted job", &found) != 0,
                         u->GetSpaceMonitors()->GetHead() != nullptr, u->GetMaxActiveTasks()};
        });
    };
    const struct {
        const char* user;
        const char* password;
        uint32_t flags;
        uint32_t maxActive;
        State after;
        const char* line; // logged, or null for nothing kept
    } cases[] = {
        {"config-only",
         "pass-a",
         QEL_CONFIG_PART_ALL,
         5,
         {false, false, false, 5},
         "config-only may not change the commands, periodic jobs, network disks, space monitors"},
        // The options dialog's flags: no part besides the options.
        {"everything", "pass-b", 33795, 6, {false, false, false, 6}, nullptr},
        {"everything", "pass-b", QEL_CONFIG_PART_ALL, 7, {true, true, true, 7}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.flags));
        auto client = Login(c.user, c.password);
        ASSERT_NE(client, nullptr);
        changed.SetMaxActiveTasks(c.maxActive);
        ZOT_CaptureLogSink log;
        EXPECT_EQ(client->SetUserConfig(&changed, c.flags), 1);
        EXPECT_TRUE(read() == c.after);
        if (c.line)
            EXPECT_TRUE(log.Contains(c.line, 4));
        else
            EXPECT_FALSE(log.Contains("may not change the"));
    }
}

// A user that could never log in is refused by the server itself with the reason, whatever the client
// checked first.
TEST_F(ZOT_SearchAgentAdmin, AUserWithoutPasswordOrNameIsRefusedByTheServer) {
    const struct {
        std::string name, password;
        const char* line;
    } rows[] = {
        {"eve", "", "Cannot add user eve: the password is empty."},
        {"", "pw", "Cannot add user : the user name is empty."},
        // Refused before it reaches the operation, with the reason all the same.
        {std::string(300, 'n'), "pw", "The user name is longer than 259 bytes."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        ZOT_CaptureLogSink log;
        uint32_t id = 99;
        EXPECT_EQ(m_admin->AddUser(row.name.c_str(), row.password.c_str(), ZOT_PERM_READ_REPORTS, &id), 0);
        EXPECT_TRUE(log.Contains(row.line, 5));
        EXPECT_STREQ(m_admin->GetLastReason(), row.line);
        EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) { return u->GetUserList()->GetHead() != nullptr; }),
                  false);
    }
}

// An upload larger than one message (a configuration of many thousand commands) is not sent: the caller
// is told so, instead of a failure without a reason, and the connection goes on.
TEST_F(ZOT_SearchAgentAdmin, AnUploadOverTheMessageLimitSaysSo) {
    ZOT_ConfigObj tree("UserConfig");
    std::string path;
    Stored([&](ZOT_SearchConfigUser* u) { path = u->GetConfigFileName(); });
    ASSERT_EQ(tree.Load(path.c_str(), nullptr), 1);
    ASSERT_EQ(tree.AddField("Padding", std::string(80 << 10, 'x').c_str(), 0), 1);
    m_admin->GetNetTransport()->SetMaxFrameSize(64 << 10);
    EXPECT_EQ(m_admin->SetUserConfig(&tree, 0xFFFFFFFF), 0);
    EXPECT_STREQ(m_admin->GetLastReason(),
                 "What was to be sent is larger than one message to the server may be (64 KB); it was not sent.");
    uint32_t count = 99;
    EXPECT_EQ(m_admin->GetCommandCount(&count), 1) << m_admin->GetLastReason();
    EXPECT_EQ(count, 0u);
}

TEST_F(ZOT_SearchAgentAdmin, UsersAreAddedChangedMovedAndDeletedByName) {
    uint32_t bob = 0, carol = 0;
    ASSERT_EQ(m_admin->AddUser("bob", "bob-pass", ZOT_PERM_READ_REPORTS, &bob), 1);
    ASSERT_EQ(m_admin->AddUser("carol", "carol-pass", ZOT_PERM_USERS, &carol), 1);
    EXPECT_NE(bob, carol);
    uint32_t id = 0;
    EXPECT_EQ(m_admin->AddUser("bob", "again", 0, &id), 0); // a name is listed once
    uint32_t status = 9;
    EXPECT_EQ(m_admin->IsUserExists("carol", &status), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(m_admin->IsUserExists("Carol", &status), 1);
    EXPECT_EQ(status, 0u);

    auto order = [&] {
        return Stored([](ZOT_SearchConfigUser* u) {
            std::string names;
            for (auto* item = u->GetUserList()->GetHead(); item; item = item->GetNext())
                names += std::string(item->GetData()->GetUserName()) + ";";
            return names;
        });
    };
    EXPECT_EQ(order(), "bob;carol;");
    EXPECT_EQ(m_admin->MoveUserUp("carol"), 1);
    EXPECT_EQ(order(), "carol;bob;");
    EXPECT_EQ(m_admin->MoveUserDown("carol"), 1);
    EXPECT_EQ(order(), "bob;carol;");

    // A changed user keeps its id, and a name in use by another user is refused.
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(m_admin->GetUserObj("bob", &raw), 1);
    std::unique_ptr<ZOT_ConfigObj> obj(raw);
    ZOT_QelUser edited;
    ASSERT_TRUE(edited.Deserialize(obj.get()));
    edited.SetPermissions(ZOT_PERM_CONFIGURATION);
    edited.SetUserId(12345);
    ZOT_ConfigObj sent("User");
    ASSERT_TRUE(edited.Serialize(&sent, QEL_SECRETS_PLAIN));
    EXPECT_EQ(m_admin->SetUserObj("bob", &sent), 1);
    EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) {
                  ZOT_QelUser* user = nullptr;
                  return u->GetUserList()->GetUser("bob", &user)
                             ? user->GetUserId() * 100 + user->GetPermissions()
                             : 0u;
              }),
              bob * 100 + ZOT_PERM_CONFIGURATION);
    edited.SetUserName("carol");
    ZOT_ConfigObj clash("User");
    ASSERT_TRUE(edited.Serialize(&clash, QEL_SECRETS_PLAIN));
    EXPECT_EQ(m_admin->SetUserObj("bob", &clash), 0);
    EXPECT_EQ(m_admin->SetUserObj("nobody", &sent), 0);
    EXPECT_EQ(order(), "bob;carol;");

    EXPECT_EQ(m_admin->DeleteUser("bob"), 1);
    EXPECT_EQ(m_admin->DeleteUser("bob"), 1); // gone already: still a success
    EXPECT_EQ(order(), "carol;");
    EXPECT_EQ(m_admin->DeleteAllUsers(), 1);
    EXPECT_EQ(order(), "");
}

// The server account's name is never a listed user's: a delegate who manages users cannot take it by
// any road, and the account's own password keeps working.
// A user name that is taken, or that holds a line break or an escape, is refused with the reason, on an add
// and on a rename; nothing is stored.
TEST_F(ZOT_SearchAgentAdmin, AUserNameThatIsTakenOrHoldsControlsIsRefusedWithTheReason) {
    m_server.AddUser("operator", "operator-pass", ZOT_PERM_READ_REPORTS);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"operator", "a user of that name is listed already."},
        {"eve\r\nroot", "holds control characters"},
        {"eve\x1b[2J", "holds control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        EXPECT_EQ(m_admin->AddUser(c.name, "new-pass", 1, &id), 0);
        EXPECT_NE(std::string(m_admin->GetLastReason()).find("Cannot add user "), std::string::npos)
            << m_admin->GetLastReason();
        EXPECT_NE(std::string(m_admin->GetLastReason()).find(c.reason), std::string::npos)
            << m_admin->GetLastReason();
        uint32_t added = 0;
        ASSERT_EQ(m_admin->AddUser("carol", "carol-pass", 1, &added), 1);
        ZOT_QelUser renamed;
        renamed.SetUserName(c.name);
        ZOT_ConfigObj sent("User");
        ASSERT_TRUE(renamed.Serialize(&sent, QEL_SECRETS_OMIT));
        EXPECT_EQ(m_admin->SetUserObj("carol", &sent), 0);
        EXPECT_NE(std::string(m_admin->GetLastReason()).find(c.reason), std::string::npos)
            << m_admin->GetLastReason();
        EXPECT_TRUE(Stored([&](ZOT_SearchConfigUser* u) {
            return u->GetUserList()->IsUserExists("carol") &&
                   (strcmp(c.name, "operator") == 0 || !u->GetUserList()->IsUserExists(c.name));
        }));
        ASSERT_EQ(m_admin->DeleteUser("carol"), 1);
    }
}

// An uploaded configuration (the GUI's options and Ports tab, trovix's import) that puts the control port and
// the web access port on one port, or lists a user whose name holds a line break, is refused with the reason
// and changes nothing: the next start would run without its web interface.
TEST_F(ZOT_SearchAgentAdmin, AnUploadWithOnePortForBothOrAControlInAUserNameIsRefused) {
    const auto ports = [&] {
        return Stored([](ZOT_SearchConfigUser* u) {
            return std::to_string(u->GetServerControlPort()) + "/" + std::to_string(u->GetWebAccessPort());
        });
    };
    const std::string before = ports();
    const struct {
        const char* what;
        std::function<void(ZOT_SearchConfigUser*)> edit;
        const char* reason;
    } cases[] = {
        {"one port for both",
         [](ZOT_SearchConfigUser* c) {
             c->SetServerControlPort(6000);
             c->SetWebAccessPort(6000);
         },
         "the control port and the web access port must differ (both are 6000)."},
        {"a line break in a user's name",
         [](ZOT_SearchConfigUser* c) {
             auto user = std::make_unique<ZOT_QelUser>();
             user->SetUserName("eve\r\nroot");
             user->SetPassword("eve-pass");
             if (c->GetUserList()->AddUser(user.get())) user.release();
         },
         "has control characters in its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QEL_Config product{QEL_PRODUCT_SERVER};
        ZOT_SearchConfigUser changed{&product, nullptr};
        ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
        c.edit(&changed);
        EXPECT_EQ(m_admin->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), 0);
        EXPECT_NE(std::string(m_admin->GetLastReason()).find(c.reason), std::string::npos)
            << m_admin->GetLastReason();
        EXPECT_EQ(ports(), before);
        EXPECT_FALSE(Stored([](ZOT_SearchConfigUser* u) {
            return u->GetUserList()->IsUserExists("eve\r\nroot") != 0;
        }));
    }
}

TEST_F(ZOT_SearchAgentAdmin, NoRoadGivesAUserTheServerAccountsName) {
    constexpr const char* kDelegatePass = "delegate-pass-3Hn6";
    m_server.AddUser("delegate", kDelegatePass, 0xFFFFFFFF);
    m_server.AddUser("bob", "bob-pass", ZOT_PERM_READ_REPORTS);
    auto delegate = Login("delegate", kDelegatePass);
    ASSERT_NE(delegate, nullptr);
    const struct {
        const char* road;
        std::function<int(ZOT_SearchInterface*)> take;
    } roads[] = {
        {"AddUser",
         [&](ZOT_SearchInterface* c) {
             uint32_t id = 0;
             return c->AddUser(m_account.c_str(), kDelegatePass, 0xFFFFFFFF, &id);
         }},
        {"SetUserObj",
         [&](ZOT_SearchInterface* c) {
             ZOT_QelUser renamed;
             renamed.SetUserName(m_account.c_str());
             renamed.SetPermissions(0xFFFFFFFF);
             ZOT_ConfigObj sent("User");
             EXPECT_TRUE(renamed.Serialize(&sent, QEL_SECRETS_PLAIN));
             return c->SetUserObj("bob", &sent);
         }},
        {"SetUserConfig",
         [&](ZOT_SearchInterface* c) {
             QEL_Config product{QEL_PRODUCT_SERVER};
             ZOT_SearchConfigUser changed{&product, nullptr};
             EXPECT_EQ(c->GetUserConfig(&product, &changed), 1);
             auto user = std::make_unique<ZOT_QelUser>();
             user->SetUserName(m_account.c_str());
             user->SetPassword(kDelegatePass);
             user->SetPermissions(0xFFFFFFFF);
             EXPECT_TRUE(changed.GetUserList()->AddUser(user.get()));
             user.release();
             return c->SetUserConfig(&changed, QEL_CONFIG_PART_ALL);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        EXPECT_EQ(road.take(delegate.get()), 0);
        EXPECT_NE(std::string(delegate->GetLastReason()).find("the server account"), std::string::npos)
            << delegate->GetLastReason();
        EXPECT_FALSE(Stored([&](ZOT_SearchConfigUser* u) {
            return u->GetUserList()->IsUserExists(m_account.c_str()) != 0;
        }));
        EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), kAccountPass).status, 1u);
        EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), kDelegatePass).status, 0u);
    }
}

// A list that holds the account's name already (a file written before the name was reserved): a login of
// that name is the account's in every mode, never the listed user's.
TEST_F(ZOT_SearchAgentAdmin, ALoginOfTheServerAccountsNameIsTheAccountsInEveryMode) {
    constexpr const char* kListedPass = "listed-pass-5Jm8";
    m_server.AddUser(m_account.c_str(), kListedPass, ZOT_PERM_READ_REPORTS);
    for (const int osLogon : {0, 1}) {
        SCOPED_TRACE(osLogon ? "password mode" : "signature mode");
        Stored([&](ZOT_SearchConfigUser* u) {
            u->SetEnableOsLogon(osLogon);
            u->SetServerLogonMode(ZOT_LOGIN_MODE_PASSWORD);
        });
        m_server.Save();
        const LoginOutcome owner = m_server.ConnectAndLogin(m_account.c_str(), kAccountPass);
        EXPECT_EQ(owner.status, 1u);
        EXPECT_EQ(owner.permissions, 0xFFFFFFFFu);
        EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), kListedPass).status, 0u);
    }
}

// An uploaded user list that names one user twice is refused with the name as the reason, not a bare
// failure.
TEST_F(ZOT_SearchAgentAdmin, AnUploadNamingAUserTwiceIsRefusedWithTheName) {
    m_server.AddUser("bob", kUserPass, ZOT_PERM_READ_REPORTS);
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(m_admin->GetUserConfig(&raw), 1);
    std::unique_ptr<ZOT_ConfigObj> tree(raw);
    ZOT_ConfigObj* users = nullptr;
    ASSERT_EQ(tree->GetField("Users", &users), 1);
    ZOT_ConfigObj* second = users->AddConfigObj("9");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->AddField("UserId", static_cast<uint32_t>(9)));
    ASSERT_TRUE(second->AddField("UserName", "bob"));
    ASSERT_TRUE(second->AddField("Permissions", static_cast<uint32_t>(0xFFFFFFFF)));
    EXPECT_EQ(m_admin->SetUserConfig(tree.get(), QEL_CONFIG_PART_ALL), 0);
    EXPECT_STREQ(m_admin->GetLastReason(), "The user list names the user \"bob\" twice; a name is listed once.");
    EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) {
                  ZOT_QelUser* user = nullptr;
                  return u->GetUserList()->GetUser("bob", &user) ? user->GetPermissions() : 0u;
              }),
              static_cast<uint32_t>(ZOT_PERM_READ_REPORTS));
}

// ---- Imports
// -------------------------------------------------------------------------------------------------

namespace {

// What another server's export holds: bob (id 0) and ann (id 1) without passwords, the commands bcmd
// (id 0), shared and as many more as asked, an account of another name, no periodic jobs.
std::unique_ptr<ZOT_ConfigObj> OtherServersExport(int moreCommands = 0) {
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser other{&product, nullptr};
    for (const char* name : {"bob", "ann"}) {
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(name);
        user->SetPermissions(0xFFFFFFFF);
        EXPECT_TRUE(other.GetUserList()->AddUser(user.get()));
        user.release();
    }
    EXPECT_EQ(other.GetCommandList()->AddCommand("bcmd", nullptr), 1);
    EXPECT_EQ(other.GetCommandList()->AddCommand("shared", nullptr), 1);
    for (int i = 0; i < moreCommands; ++i)
        EXPECT_EQ(other.GetCommandList()->AddCommand(("more " + std::to_string(i)).c_str(), nullptr), 1);
    other.SetServerUserName("gadmin");
    auto tree = std::make_unique<ZOT_ConfigObj>("Config");
    EXPECT_EQ(other.Serialize(tree.get(), QEL_SECRETS_OMIT), 1);
    return tree;
}

} // namespace

// Another server's configuration, imported whole: passwords stay with their names (never with the
// position a name had), jobs with the commands they named, the account with its password, and the client
// hears what it must do about the rest.
TEST_F(ZOT_SearchAgentAdmin, AnImportKeepsSecretsByNameAndJobsOnTheirCommandsAndSaysWhatItLeft) {
    m_server.AddUser("ann", "ann-pw", ZOT_PERM_READ_REPORTS);
    m_server.AddUser("carol", "carol-pw", 0xFFFFFFFF);
    uint32_t fOnly = 0, shared = 0;
    ASSERT_EQ(m_admin->AddCommand("f_only_cmd", &fOnly), 1);
    ASSERT_EQ(m_admin->AddCommand("shared", &shared), 1);
    Stored([&](ZOT_SearchConfigUser* u) {
        for (const auto& [name, id] : {std::pair{"jf", fOnly}, std::pair{"js", shared}}) {
            ZOT_PeriodicJob* job = nullptr;
            ASSERT_EQ(u->GetPeriodicJobs()->AddJobA(name, &job), 1);
            job->SetEnabled(1);
            job->AddCommand(id);
        }
    });

    auto tree = OtherServersExport();
    ASSERT_EQ(m_admin->SetUserConfig(tree.get(), 0xFFFFFFFF), 1);
    EXPECT_EQ(m_admin->GetLastNotes(),
              "These users have no password on this server and cannot log in until one is set: bob\n"
              "These periodic jobs were disabled: jf (command 'f_only_cmd' is not in the imported "
              "configuration)\n"
              "The server account stays '" +
                  m_account +
                  "' with its password: the account 'gadmin' of the imported configuration comes without a "
                  "password usable here.\n");
    EXPECT_EQ(Stored(JobsByCommandName), "jf:0:;js:1:shared,;");
    EXPECT_EQ(m_server.GetServerUserName(), m_account);
    EXPECT_EQ(m_server.ConnectAndLogin("ann", "ann-pw").status, 1u);
    EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), kAccountPass).status, 1u);
    // bob has no password here: neither the one his position had (ann's) nor an empty one lets him in.
    EXPECT_EQ(m_server.ConnectAndLogin("bob", "ann-pw").status, 0u);
    EXPECT_EQ(m_server.ConnectAndLogin("bob", "").status, 0u);
}

// A state folder without room: the import fails with the file and the system's words, and neither what
// runs nor what the next save stores is the import's.
TEST(ZOT_SearchAgentImport, AnImportTheStateFolderHasNoRoomForChangesNothing) {
    TempDir root;
    const std::string state = root.Path() + "/state";
    std::filesystem::create_directories(state);
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // A state folder of the server's own (a tmpfs is 1777 unless told).
        if (mount("tmpfs", state.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        AgentTestServer server(root.Path());
        if (!server.Start()) return "the server did not start";
        server.SetServerPassword(kAccountPass);
        const std::string account = server.GetServerUserName();
        auto client = server.Connect();
        if (!client || AgentTestServer::Login(client.get(), account.c_str(), kAccountPass).status != 1)
            return "no login";
        uint32_t id = 0;
        if (!client->AddCommand("mine", &id)) return "cannot add a command";
        const std::string filler = state + "/filler";
        {
            std::ofstream out(filler);
            const std::string block(4096, 'x');
            while (out << block << std::flush) {
            }
        }
        std::string failures;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        // More than the page a save frees when it turns the previous backup into the new one.
        auto tree = OtherServersExport(200);
        check(client->SetUserConfig(tree.get(), 0xFFFFFFFF) == 0, "the import succeeded");
        const std::string reason = client->GetLastReason();
        check(reason == "Cannot save the server configuration file - " + state +
                            "/trovsrs.cfg: No space left on device. Nothing was changed.",
              "reason: " + reason);
        ZOT_SearchConfigUser* running = server.m_controller.GetUserConfig();
        auto commands = [&](ZOT_SearchConfigUser* u) {
            ZOT_MutexLock owner(*u->GetMutex());
            return std::to_string(u->IsCommandExists("mine")) + std::to_string(u->IsCommandExists("bcmd")) +
                   std::to_string(u->GetUserList()->IsUserExists("bob"));
        };
        check(commands(running) == "100", "running: " + commands(running));
        // Room again: the next ordinary save stores what runs, not the import.
        unlink(filler.c_str());
        check(client->AddCommand("later", &id) == 1, "cannot add a command after");
        QEL_Config product{QEL_PRODUCT_SERVER};
        product.SetRootDir(state.c_str());
        ZOT_SearchConfigUser stored(&product, nullptr);
        check(stored.Init(&product, nullptr) && stored.LoadConfig(&product), "the state file does not load");
        check(commands(&stored) == "100", "stored: " + commands(&stored));
        return failures;
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// A change whose state file does not sync after its rename is refused, and what a server killed right
// after the answer (kill -9) finds at its next start is what the client was told: the previous file, put
// back. When the disk keeps failing as that file goes back, the client hears that the outcome is not known
// (never that nothing was changed), and the next save writes what the server holds.
TEST(ZOT_SearchAgentFailedSave, AChangeRefusedForAFailedSyncIsNotFoundAfterAKillAndARestart) {
    constexpr uint32_t kOnce = 1, kAlways = UINT32_MAX;
    using Change = std::function<int(ZOT_SearchInterface*)>;
    const Change addUser = [](ZOT_SearchInterface* c) {
        uint32_t id = 0;
        return c->AddUser("ann", kUserPass, ZOT_PERM_READ_REPORTS, &id);
    };
    const Change addCommand = [](ZOT_SearchInterface* c) {
        uint32_t id = 0;
        return c->AddCommand("refused", &id);
    };
    const Change import = [](ZOT_SearchInterface* c) {
        auto tree = OtherServersExport();
        return c->SetUserConfig(tree.get(), 0xFFFFFFFF);
    };
    const struct {
        const char* what;
        Change change;
        uint32_t failedSyncs; // the next save (a command added) comes after these only
        const char* reason;   // a part of the client's reason
    } cases[] = {
        {"a user add", addUser, kOnce, "Input/output error"},
        {"a command add", addCommand, kOnce, "Input/output error"},
        {"an import", import, kOnce, "Input/output error. Nothing was changed."},
        {"a user add, the disk keeps failing", addUser, kAlways, "is not known"},
        {"an import, the disk keeps failing", import, kAlways, "is not known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The server to be killed: it makes the change with the fault, and when the disk keeps failing
            // (well again afterwards) one more change, and says how each went.
            close(pipeFds[0]);
            std::string said = "no server";
            AgentTestServer server(root.Path());
            if (server.Start()) {
                server.SetServerPassword(kAccountPass);
                const std::string account = server.GetServerUserName();
                auto client = server.Connect();
                said = "no login";
                if (client &&
                    AgentTestServer::Login(client.get(), account.c_str(), kAccountPass).status == 1) {
                    ZOT_SetSyncFolderFault(EIO, 0, c.failedSyncs);
                    const int done = c.change(client.get());
                    const std::string reason = client->GetLastReason();
                    ZOT_SetSyncFolderFault(0);
                    uint32_t id = 0;
                    const int later = c.failedSyncs == kOnce || client->AddCommand("later", &id);
                    said = std::to_string(done) + std::to_string(later) + " " + reason;
                }
            }
            said += "\n";
            (void)!write(pipeFds[1], said.data(), said.size());
            for (;;)
                pause();
        }
        close(pipeFds[1]);
        std::string said;
        char ch = 0;
        while (read(pipeFds[0], &ch, 1) == 1 && ch != '\n')
            said += ch;
        close(pipeFds[0]);
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(said.substr(0, 3), "01 ") << said;
        EXPECT_EQ(said.find("Nothing was changed") != std::string::npos,
                  strstr(c.reason, "Nothing was changed") != nullptr)
            << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;

        AgentTestServer restarted(root.Path());
        ASSERT_TRUE(restarted.Start());
        ZOT_SearchConfigUser* config = restarted.m_controller.GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        EXPECT_FALSE(config->GetUserList()->IsUserExists("ann"));
        EXPECT_FALSE(config->GetUserList()->IsUserExists("bob"));
        EXPECT_FALSE(config->IsCommandExists("refused"));
        EXPECT_FALSE(config->IsCommandExists("bcmd"));
        EXPECT_EQ(config->IsCommandExists("later"), c.failedSyncs != kOnce);
    }
}

// ---- Periodic jobs
// ---------------------------------------------------------------------------------------------

// The control port makes the web form's check of a job: a time the scheduler cannot keep and a command id
// no command has yet are refused by name on an add and on a change, and nothing is stored.
TEST_F(ZOT_SearchAgentAdmin, AJobsTimeAndCommandsAreCheckedAsTheWebChecksThem) {
    uint32_t commandId = 0;
    ASSERT_EQ(m_admin->AddCommand("Scheduled", &commandId), 1);
    const auto jobWith = [&](uint32_t units, uint32_t value, const char* time, uint32_t command) {
        auto job = std::make_unique<ZOT_PeriodicJob>("");
        job->SetTimeUnits(units);
        job->SetTimeValue(value);
        job->SetTimeOfDay(time);
        job->SetDayOfWeek(1);
        job->AddCommand(command);
        return job;
    };
    ASSERT_EQ(m_admin->AddPeriodicJob("Nightly", jobWith(ZOT_JOB_UNITS_DAYS, 1, "02:00", commandId).get()), 1);
    uint32_t jobId = 0;
    ASSERT_TRUE(Stored([&](ZOT_SearchConfigUser* u) {
        ZOT_PeriodicJob* listed = nullptr;
        if (!u->GetPeriodicJobs()->GetJob("Nightly", &listed)) return false;
        jobId = listed->GetJobId();
        return true;
    }));
    const struct {
        const char* what;
        uint32_t units, value;
        const char* time;
        uint32_t command;
        const char* reason;
    } cases[] = {
        {"every 0 minutes", ZOT_JOB_UNITS_MINUTES, 0, "", commandId, "has no time it can run at"},
        {"at 25:61", ZOT_JOB_UNITS_DAYS, 1, "25:61", commandId, "has no time it can run at"},
        {"a command not made yet", ZOT_JOB_UNITS_DAYS, 1, "02:00", commandId + 1, "names the command id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto job = jobWith(c.units, c.value, c.time, c.command);
        EXPECT_EQ(m_admin->AddPeriodicJob("Other", job.get()), 0);
        EXPECT_NE(std::string(m_admin->GetLastReason()).find(c.reason), std::string::npos)
            << m_admin->GetLastReason();
        EXPECT_EQ(m_admin->SetPeriodicJob(jobId, job.get()), 0);
        EXPECT_NE(std::string(m_admin->GetLastReason()).find(c.reason), std::string::npos)
            << m_admin->GetLastReason();
        EXPECT_TRUE(Stored([&](ZOT_SearchConfigUser* u) {
            ZOT_PeriodicJob* listed = nullptr;
            return !u->GetPeriodicJobs()->IsJobExists("Other") && u->GetPeriodicJobs()->GetJob(jobId, &listed) &&
                   strcmp(listed->GetTimeOfDay(), "02:00") == 0 && listed->IsCommandScheduled(commandId);
        }));
    }
}

TEST_F(ZOT_SearchAgentAdmin, AJobObjectThatDoesNotReadLeavesNoJobAndNoHalfChange) {
    ZOT_PeriodicJob job("Nightly");
    job.SetTimeUnits(1);
    job.SetTimeValue(2);
    ASSERT_EQ(m_admin->AddPeriodicJob("Nightly", &job), 1);
    uint32_t id = 0;
    ASSERT_TRUE(Stored([&](ZOT_SearchConfigUser* u) {
        ZOT_PeriodicJob* listed = nullptr;
        if (!u->GetPeriodicJobs()->GetJob("Nightly", &listed)) return false;
        id = listed->GetJobId();
        return listed->IsEnabled() == 0 && listed->GetTimeValue() == 2u;
    }));
    auto jobs = [&] {
        ZOT_ConfigObj* raw = nullptr;
        EXPECT_EQ(m_admin->GetPeriodicJobsObj(&raw), 1);
        std::unique_ptr<ZOT_ConfigObj> owned(raw);
        return Dump(owned.get());
    };
    const std::string before = jobs();

    // "Enabled" reads, "TimeUnits" does not: nothing of it may stay.
    ZOT_ConfigObj bad("PeriodicJob");
    bad.AddField("Enabled", "1");
    bad.AddField("TimeUnits", "soon");
    EXPECT_EQ(m_admin->SetPeriodicJobObj(id, &bad), 0);
    EXPECT_EQ(jobs(), before);
    EXPECT_EQ(m_admin->AddPeriodicJobObj("Broken", &bad), 0);
    uint32_t status = 9;
    EXPECT_EQ(m_admin->IsPeriodicJobExists("Broken", &status), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(jobs(), before);

    // A good object: applied, the job keeps its id and name whatever the object says.
    ZOT_ConfigObj good("PeriodicJob");
    good.AddField("Enabled", "1");
    good.AddField("JobId", "777");
    good.AddField("JobName", "Renamed");
    EXPECT_EQ(m_admin->SetPeriodicJobObj(id, &good), 1);
    ZOT_PeriodicJob read;
    ASSERT_EQ(m_admin->GetPeriodicJob(id, &read), 1);
    EXPECT_EQ(read.GetJobId(), id);
    EXPECT_STREQ(read.GetJobName(), "Nightly");
    EXPECT_EQ(read.IsEnabled(), 1);
    EXPECT_EQ(m_admin->SetPeriodicJobObj(id + 100, &good), 0);

    EXPECT_EQ(m_admin->DeletePeriodicJob(id), 1);
    EXPECT_EQ(m_admin->DeletePeriodicJob(id), 1);
    EXPECT_EQ(m_admin->IsPeriodicJobExists("Nightly", &status), 1);
    EXPECT_EQ(status, 0u);
}

// ---- Disks and folders
// ------------------------------------------------------------------------------------------

TEST_F(ZOT_SearchAgentAdmin, GetDirectoryCarriesTheParseErrorInItsStatus) {
    TempDir dir;
    std::ofstream(dir.Path() + "/a.txt") << "a";
    const struct {
        std::string path;
        uint32_t status;
        bool hasFile;
    } cases[] = {
        {dir.Path() + "/missing", static_cast<uint32_t>(ENOENT), false},
        {dir.Path() + "/a.txt/below", static_cast<uint32_t>(ENOTDIR), false},
        {dir.Path(), 1u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        uint32_t status = 0;
        ZOT_ConfigObj* raw = nullptr;
        ASSERT_EQ(m_admin->GetDirectory(c.path.c_str(), "*", 0, 0, 1, &status, &raw), 1);
        std::unique_ptr<ZOT_ConfigObj> obj(raw);
        EXPECT_EQ(status, c.status);
        ASSERT_NE(obj, nullptr);
        if (!c.hasFile) {
            EXPECT_EQ(obj->GetFieldCount(), 0u) << Dump(obj.get());
            continue;
        }
        ZOT_Directory read;
        ASSERT_TRUE(read.Deserialize(obj.get()));
        EXPECT_TRUE(read.IsFileExists("a.txt"));
    }
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(m_admin->GetDiskVolumeList(&raw), 1);
    std::unique_ptr<ZOT_ConfigObj> volumes(raw);
    ZOT_DiskVolumeList read;
    EXPECT_TRUE(read.Deserialize(volumes.get()));
    EXPECT_GT(read.Count(), 0u);
}

// ---- Disk space monitors
// ------------------------------------------------------------------------------------------

// Both status replies carry one child per monitor named by its id, with the fields the GUI's status
// views and monitors dialog read.
TEST_F(ZOT_SearchAgentAdmin, MonitorStatusRepliesNameEachMonitorByItsId) {
    ZOT_SpaceMonList* list = Config()->GetSpaceMonitors();
    ASSERT_EQ(m_admin->DeleteAllSpaceMonitors(), 1);
    ZOT_SpaceMon added;
    added.SetPath("/srv/volume");
    added.SetEnabled(1);
    ASSERT_EQ(m_admin->AddSpaceMonitor(&added), 1);
    uint32_t id = 0;
    {
        ZOT_MutexLock lock(*list->GetMutex());
        ZOT_SpaceMon* monitor = list->GetHead()->GetData();
        id = monitor->GetMonitorId();
        monitor->SetStatus(1);
        monitor->SetRepStatus(4);
        monitor->SetStatusString("Free: 25.0 %");
        monitor->SetTotalDiskSpace(400);
        monitor->SetFreeDiskSpace(100);
        monitor->SetFreeSpacePercent(25.0);
    }
    const std::string key = std::to_string(id);
    struct Field {
        const char* name;
        const char* value;
    };
    auto expectFields = [&](const ZOT_ConfigObj* reply, std::initializer_list<Field> fields) {
        ASSERT_TRUE(reply);
        ZOT_ConfigObj* child = nullptr;
        ASSERT_TRUE(reply->GetField(key.c_str(), &child) && child) << "no child named " << key;
        for (const Field& field : fields) {
            std::string value;
            EXPECT_TRUE(child->GetField(field.name, &value)) << field.name;
            EXPECT_EQ(value, field.value) << field.name;
        }
    };
    ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
    ASSERT_EQ(m_admin->GetStatusEx(&server, &commands, &monitors), 1);
    std::unique_ptr<ZOT_ConfigObj> a(server), b(commands), c(monitors);
    expectFields(monitors, {{"Id", key.c_str()},
                            {"Path", "/srv/volume"},
                            {"Enabled", "1"},
                            {"Status", "1"},
                            {"RepStatus", "4"},
                            {"Total", "400"},
                            {"Free", "100"}});
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(m_admin->GetSpaceMonitorsStatusObj(&raw), 1);
    std::unique_ptr<ZOT_ConfigObj> status(raw);
    expectFields(status.get(), {{"Enabled", "1"},
                                {"Status", "1"},
                                {"RepStatus", "4"},
                                {"RepString", "Free: 25.0 %"},
                                {"Total", "400"},
                                {"Free", "100"}});
    ZOT_ConfigObj* child = nullptr;
    ASSERT_TRUE(status->GetField(key.c_str(), &child) && child);
    std::string percent;
    EXPECT_TRUE(child->GetField("Percent", &percent));
    EXPECT_DOUBLE_EQ(std::stod(percent), 25.0);
}

TEST_F(ZOT_SearchAgentAdmin, EnablingMonitorsRaisesTheChangeCounterOncePerCall) {
    ZOT_SpaceMonList* list = Config()->GetSpaceMonitors();
    auto monitors = [&] {
        ZOT_ConfigObj* raw = nullptr;
        EXPECT_EQ(m_admin->GetSpaceMonitorListObj(&raw, 1), 1);
        std::unique_ptr<ZOT_ConfigObj> owned(raw);
        return Dump(owned.get());
    };
    auto states = [&] {
        ZOT_MutexLock lock(*list->GetMutex());
        std::string text;
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            text += std::to_string(item->GetData()->IsEnabled()) + "/" +
                    std::to_string(item->GetData()->GetRepStatus()) + ";";
        return text;
    };
    for (const uint32_t count : {0u, 3u}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(m_admin->DeleteAllSpaceMonitors(), 1);
        for (uint32_t i = 0; i < count; ++i) {
            ZOT_SpaceMon monitor;
            monitor.SetPath(("/srv/volume" + std::to_string(i)).c_str());
            monitor.SetEnabled(1);
            ASSERT_EQ(m_admin->AddSpaceMonitor(&monitor), 1);
        }
        {
            // As the engine leaves them after a condition held.
            ZOT_MutexLock lock(*list->GetMutex());
            for (auto* item = list->GetHead(); item; item = item->GetNext())
                item->GetData()->SetRepStatus(ZOT_SPACEMON_STATUS_WARNING);
        }
        uint32_t before = list->GetMonitorsStatus();
        uint32_t reported = 99;
        EXPECT_EQ(m_admin->EnableAllSpaceMonitors(0, &reported), 1);
        EXPECT_EQ(list->GetMonitorsStatus(), before + 1);
        EXPECT_EQ(reported, 0u);
        std::string off;
        for (uint32_t i = 0; i < count; ++i)
            off += "0/10;";
        EXPECT_EQ(states(), off);

        before = list->GetMonitorsStatus();
        EXPECT_EQ(m_admin->EnableAllSpaceMonitors(1, &reported), 1);
        EXPECT_EQ(list->GetMonitorsStatus(), before + 1);
        std::string on;
        for (uint32_t i = 0; i < count; ++i)
            on += "1/10;";
        EXPECT_EQ(states(), on);

        // An id no monitor has: nothing changes, the counter neither.
        before = list->GetMonitorsStatus();
        const std::string all = monitors();
        EXPECT_EQ(m_admin->EnableSpaceMonitor(4242, 0), 1);
        EXPECT_EQ(list->GetMonitorsStatus(), before);
        EXPECT_EQ(monitors(), all);
    }
    // One monitor of the three.
    uint32_t second = 0;
    {
        ZOT_MutexLock lock(*list->GetMutex());
        second = list->GetHead()->GetNext()->GetData()->GetMonitorId();
    }
    const uint32_t before = list->GetMonitorsStatus();
    EXPECT_EQ(m_admin->EnableSpaceMonitor(second, 0), 1);
    EXPECT_EQ(list->GetMonitorsStatus(), before + 1);
    EXPECT_EQ(states(), "1/10;0/10;1/10;");
}

// The mount point that holds a monitor's path is the server's own finding: a monitor a client adds or
// saves (even unchanged, as the GUI's Edit and OK send it back) learns it again; an import keeps what this
// server learnt for a path it already watched and never takes the file's.
TEST_F(ZOT_SearchAgentAdmin, AMonitorLearnsItsFileSystemAgainWhenAClientSetsIt) {
    ZOT_SpaceMonList* list = Config()->GetSpaceMonitors();
    ASSERT_EQ(m_admin->DeleteAllSpaceMonitors(), 1);
    for (const char* path : {"/srv/a", "/srv/b"}) {
        ZOT_SpaceMon sent;
        sent.SetPath(path);
        sent.SetEnabled(1);
        sent.SetMountPoint(path, "/elsewhere");
        ASSERT_EQ(m_admin->AddSpaceMonitor(&sent), 1);
    }
    auto mountPoints = [&] {
        ZOT_MutexLock lock(*list->GetMutex());
        std::string text;
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            text += std::string(item->GetData()->GetPath()) + "@" + item->GetData()->GetMountPoint() + ";";
        return text;
    };
    EXPECT_EQ(mountPoints(), "/srv/a@;/srv/b@;") << "added";

    // As the engine leaves them once it has read each path: a.
    uint32_t a = 0;
    {
        ZOT_MutexLock lock(*list->GetMutex());
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            item->GetData()->SetMountPoint(item->GetData()->GetPath(),
                                           item == list->GetHead() ? "/srv/a" : "/");
        a = list->GetHead()->GetData()->GetMonitorId();
    }
    ZOT_SpaceMon read;
    ASSERT_EQ(m_admin->GetSpaceMonitor(a, 0, &read), 1);
    EXPECT_STREQ(read.GetMountPoint(), "/srv/a") << "the client's copy carries what the server learnt";
    ASSERT_EQ(m_admin->SetSpaceMonitor(a, &read), 1);
    EXPECT_EQ(mountPoints(), "/srv/a@;/srv/b@/;") << "saved unchanged from an editor";

    // Another server's monitors of /srv/a, /srv/b and /srv/c, each with that server's mount point.
    ZOT_SpaceMonList theirs;
    for (const char* path : {"/srv/a", "/srv/b", "/srv/c"}) {
        auto* monitor = new ZOT_SpaceMon();
        monitor->SetPath(path);
        monitor->SetEnabled(1);
        monitor->SetMountPoint(path, "/theirs");
        ASSERT_EQ(theirs.AddMonitor(monitor), 1);
    }
    auto tree = OtherServersExport();
    tree->DeleteField("SpaceMonitors");
    ASSERT_EQ(theirs.Serialize(tree->AddConfigObj("SpaceMonitors"), 0), 1);
    ASSERT_EQ(m_admin->SetUserConfig(tree.get(), 0xFFFFFFFF), 1) << m_admin->GetLastReason();
    EXPECT_EQ(mountPoints(), "/srv/a@;/srv/b@/;/srv/c@;") << "imported";
}

// ---- Gates of the administration operations
// ------------------------------------------------------------------

TEST(ZOT_SearchAgentAdminGates, ServerControlFoldersAndJobsNeedTheirBits) {
    const struct {
        ZOT_SearchOperationId op;
        uint32_t permission, also;
    } rows[] = {
        {ZOT_SEARCH_OP_StopServer, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_RestartServer, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_StartWebServer, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_StopWebServer, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_GetDiskVolumeList, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_GetDirectory, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_GetSmtpServerSetup, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_SetUserConfig, ZOT_PERM_CONFIGURATION, 0},
        {ZOT_SEARCH_OP_AddPeriodicJobObj, ZOT_PERM_ADD_JOBS, ZOT_PERM_RUN},
        {ZOT_SEARCH_OP_SetPeriodicJobObj, ZOT_PERM_CHANGE_JOBS, ZOT_PERM_RUN},
        {ZOT_SEARCH_OP_DeletePeriodicJob, ZOT_PERM_DELETE_JOBS, 0},
        {ZOT_SEARCH_OP_Suspend, 0, 0},
        // The server's settings, its log, its users and its counters are not every user's.
        {ZOT_SEARCH_OP_GetUserConfig, ZOT_PERM_CONFIGURATION, 0},
        {ZOT_SEARCH_OP_GetProductConfig, ZOT_PERM_CONFIGURATION, 0},
        {ZOT_SEARCH_OP_GetDebugLog, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_TestSmtpServer, ZOT_PERM_SERVER_SETUP, 0},
        {ZOT_SEARCH_OP_GetUserListObj, ZOT_PERM_USERS, 0},
        {ZOT_SEARCH_OP_ResetTasksStatistics, ZOT_PERM_RUN, 0},
        // One user's rights are read with the right that reads them all; a batch's task errors with the one
        // that reads a command's errors; a copy makes a command as an add does.
        {ZOT_SEARCH_OP_GetUserObj, ZOT_PERM_USERS, 0},
        {ZOT_SEARCH_OP_GetBatchCommandTasks, ZOT_PERM_READ_REPORTS, 0},
        {ZOT_SEARCH_OP_CopyCommand, ZOT_PERM_ADD_COMMANDS, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(g_zotSearchOperations[row.op].name);
        EXPECT_EQ(g_zotSearchGates[row.op].permission, row.permission);
        EXPECT_EQ(g_zotSearchGates[row.op].also, row.also);
    }
}

TEST_F(ZOT_SearchAgentAdmin, AUserWithoutServerSetupCannotStopTheServer) {
    m_server.AddUser("operator", "op-pass", ~static_cast<uint32_t>(ZOT_PERM_SERVER_SETUP));
    auto client = Login("operator", "op-pass");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->StopServer(), 0);
    EXPECT_NE(m_server.m_factory->GetStopEvent()->Wait(0), 1u);
    EXPECT_EQ(m_admin->StopServer(), 1);
    EXPECT_EQ(m_server.m_factory->GetStopEvent()->Wait(0), 1u);
}

// A monitor's action runs as the server: one that makes a command over the monitored path and runs it
// needs what making and running that command needs anywhere else, one that runs a named command the run
// bit. Refused by name before anything is stored, on an add and on a change.
TEST_F(ZOT_SearchAgentAdmin, AMonitorsActionNeedsTheRightsOfWhatItDoes) {
    ASSERT_EQ(m_admin->DeleteAllSpaceMonitors(), 1);
    const auto monitorWith = [](int execute, uint32_t type) {
        auto monitor = std::make_unique<ZOT_SpaceMon>();
        monitor->SetPath("/srv/volume");
        auto action = std::make_unique<ZOT_SpaceMonAction>();
        action->SetExecuteCommand(execute);
        action->SetCommandType(type);
        action->SetCommandName("Nightly");
        if (monitor->AddAction(action.get())) action.release();
        return monitor;
    };
    const struct {
        const char* what;
        int execute;
        uint32_t type;
        uint32_t lacking; // the one right the user lacks
        bool refused;
    } cases[] = {
        {"makes a command, no add right", 1, ZOT_SPACEMON_COMMAND_DEFAULT, ZOT_PERM_ADD_COMMANDS, true},
        {"makes a command, no change right", 1, ZOT_SPACEMON_COMMAND_DEFAULT, ZOT_PERM_CHANGE_COMMANDS, true},
        {"makes a command, no run right", 1, ZOT_SPACEMON_COMMAND_DEFAULT, ZOT_PERM_RUN, true},
        {"runs a named command, no run right", 1, ZOT_SPACEMON_COMMAND_NAMED, ZOT_PERM_RUN, true},
        {"runs a named command, no add right", 1, ZOT_SPACEMON_COMMAND_NAMED, ZOT_PERM_ADD_COMMANDS, false},
        {"runs nothing, no run right", 0, ZOT_SPACEMON_COMMAND_DEFAULT, ZOT_PERM_RUN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "setup" + std::to_string(&c - cases);
        m_server.AddUser(name.c_str(), "pw", ~c.lacking);
        auto client = Login(name.c_str(), "pw");
        ASSERT_NE(client, nullptr);
        const auto count = [&] {
            ZOT_MutexLock lock(*Config()->GetSpaceMonitors()->GetMutex());
            return Config()->GetSpaceMonitors()->Count();
        };
        const uint32_t before = count();
        EXPECT_EQ(client->AddSpaceMonitor(monitorWith(c.execute, c.type).get()), c.refused ? 0 : 1);
        EXPECT_EQ(count(), before + (c.refused ? 0 : 1));
        if (c.refused) {
            EXPECT_NE(std::string(client->GetLastReason())
                          .find(std::string("Permission to '") + QEL_GetUserPermissionName(c.lacking) + "'"),
                      std::string::npos)
                << client->GetLastReason();
        }
        // A monitor without actions, changed to one with the action.
        ZOT_SpaceMon plain;
        plain.SetPath(("/srv/plain" + std::to_string(&c - cases)).c_str());
        ASSERT_EQ(m_admin->AddSpaceMonitor(&plain), 1);
        uint32_t id = 0;
        {
            ZOT_MutexLock lock(*Config()->GetSpaceMonitors()->GetMutex());
            id = Config()->GetSpaceMonitors()->GetTail()->GetData()->GetMonitorId();
        }
        auto changed = monitorWith(c.execute, c.type);
        changed->SetPath(plain.GetPath());
        EXPECT_EQ(client->SetSpaceMonitor(id, changed.get()), c.refused ? 0 : 1);
        {
            ZOT_MutexLock lock(*Config()->GetSpaceMonitors()->GetMutex());
            ZOT_SpaceMon* stored = nullptr;
            ASSERT_TRUE(Config()->GetSpaceMonitors()->GetMonitor(id, &stored));
            EXPECT_EQ(stored->GetActionCount(), c.refused ? 0u : 1u);
        }
        // The same monitor in an upload of the configuration (a restore in the GUI, trovix's import):
        // the server keeps its own monitors unless the user may do what the action does.
        QEL_Config product{QEL_PRODUCT_SERVER};
        ZOT_SearchConfigUser upload{&product, nullptr};
        ASSERT_EQ(client->GetUserConfig(&product, &upload), 1);
        // Only this monitor: the upload replaces the list, whose every action is checked.
        upload.GetSpaceMonitors()->ClearAll();
        const std::string uploadedPath = "/srv/uploaded" + std::to_string(&c - cases);
        auto uploaded = monitorWith(c.execute, c.type);
        uploaded->SetPath(uploadedPath.c_str());
        ASSERT_EQ(upload.GetSpaceMonitors()->AddMonitor(uploaded.get()), 1);
        uploaded.release();
        EXPECT_EQ(client->SetUserConfig(&upload, QEL_CONFIG_PART_MONITORS), 1) << client->GetLastReason();
        ZOT_MutexLock lock(*Config()->GetSpaceMonitors()->GetMutex());
        bool applied = false;
        for (auto* item = Config()->GetSpaceMonitors()->GetHead(); item; item = item->GetNext())
            applied = applied || uploadedPath == item->GetData()->GetPath();
        EXPECT_EQ(applied, !c.refused);
    }
}

TEST_F(ZOT_SearchAgentAdmin, ADamagedShareListCostsNoStoredShare) {
    {
        ZOT_MutexLock owner(*Config()->GetMutex());
        auto share = std::make_unique<ZOT_NetShareInfo>();
        share->SetShareName("//127.0.0.1/docs");
        ASSERT_TRUE(Config()->GetNetShares()->AddShare(share.get()));
        share.release();
    }
    auto shares = [&] {
        ZOT_ConfigObj* raw = nullptr;
        EXPECT_EQ(m_admin->GetNetShareList(&raw), 1);
        std::unique_ptr<ZOT_ConfigObj> owned(raw);
        return Dump(owned.get());
    };
    const std::string before = shares();
    ASSERT_NE(before.find("//127.0.0.1/docs"), std::string::npos);
    // Two shares: a good one and one whose id is no number.
    ZOT_ConfigObj damaged("NetShares");
    ZOT_ConfigObj* good = damaged.AddConfigObj("Share");
    ZOT_ConfigObj* bad = damaged.AddConfigObj("Share");
    ASSERT_TRUE(good && bad);
    good->AddField("ShareId", "1");
    good->AddField("ShareName", "//127.0.0.1/pub");
    bad->AddField("ShareId", "two");
    bad->AddField("ShareName", "//127.0.0.1/priv");
    EXPECT_EQ(m_admin->SetNetShareList(&damaged), 0);
    EXPECT_EQ(shares(), before);
}

namespace zot_search_agent_admin_saves {

// Every name and value of the user configuration's file as it is on disk now.
std::string FileDump(ZOT_SearchConfigUser* config) {
    ZOT_ConfigObj file("SearchConf");
    uint32_t error = 0;
    return file.Load(config->GetConfigFileName(), &error) ? Dump(&file) : "(unreadable)";
}

// One acknowledged change and what the file holds right after its answer.
struct SavedChange {
    const char* what;
    std::function<int(ZOT_SearchInterface*)> change;
    std::function<bool(const std::string& file)> stored;
};

bool Has(const std::string& file, const char* text) {
    return file.find(text) != std::string::npos;
}

std::vector<SavedChange> SavedChanges() {
    auto user = [](ZOT_SearchInterface* c, const char* name) {
        uint32_t id = 0;
        return c->AddUser(name, "pass-of-a-user", ZOT_PERM_READ_REPORTS, &id);
    };
    return {
        {"a user added", [=](ZOT_SearchInterface* c) { return user(c, "fay-added"); },
         [](const std::string& f) { return Has(f, "fay-added"); }},
        {"the first user renamed",
         [](ZOT_SearchInterface* c) {
             ZOT_ConfigObj* raw = nullptr;
             if (!c->GetUserListObj(&raw)) return 0;
             std::unique_ptr<ZOT_ConfigObj> list(raw);
             std::string first;
             if (!list->GetHead() || !list->GetHead()->IsConfigObj() ||
                 !static_cast<ZOT_ConfigObj*>(list->GetHead())->GetField("UserName", &first))
                 return 0;
             ZOT_QelUser renamed;
             renamed.SetUserName("gus-renamed");
             renamed.SetPermissions(ZOT_PERM_READ_REPORTS);
             ZOT_ConfigObj sent("User");
             return renamed.Serialize(&sent, QEL_SECRETS_OMIT) ? c->SetUserObj(first.c_str(), &sent) : 0;
         },
         [](const std::string& f) { return Has(f, "gus-renamed") && !Has(f, "fay-added"); }},
        {"a user moved up",
         [=](ZOT_SearchInterface* c) { return user(c, "hal-moved") && c->MoveUserUp("hal-moved"); },
         [](const std::string& f) { return f.find("hal-moved") < f.find("gus-renamed"); }},
        {"a user deleted", [](ZOT_SearchInterface* c) { return c->DeleteUser("gus-renamed"); },
         [](const std::string& f) { return !Has(f, "gus-renamed") && Has(f, "hal-moved"); }},
        {"every user deleted", [](ZOT_SearchInterface* c) { return c->DeleteAllUsers(); },
         [](const std::string& f) { return !Has(f, "hal-moved"); }},
        {"a periodic job added",
         [](ZOT_SearchInterface* c) {
             ZOT_PeriodicJob job("Job-added");
             return c->AddPeriodicJob("Job-added", &job);
         },
         [](const std::string& f) { return Has(f, "Job-added"); }},
        {"every periodic job deleted", [](ZOT_SearchInterface* c) { return c->DeleteAllPeriodicJobs(); },
         [](const std::string& f) { return !Has(f, "Job-added"); }},
        {"a space monitor added",
         [](ZOT_SearchInterface* c) {
             ZOT_SpaceMon monitor;
             monitor.SetPath("/srv/monitor-added");
             return c->AddSpaceMonitor(&monitor);
         },
         [](const std::string& f) { return Has(f, "/srv/monitor-added"); }},
        {"every space monitor deleted", [](ZOT_SearchInterface* c) { return c->DeleteAllSpaceMonitors(); },
         [](const std::string& f) { return !Has(f, "/srv/monitor-added"); }},
        {"a batch command added",
         [](ZOT_SearchInterface* c) {
             ZOT_BatchCommand batch;
             return c->AddBatchCommand("Batch-added", &batch);
         },
         [](const std::string& f) { return Has(f, "Batch-added"); }},
        {"a batch command deleted",
         [](ZOT_SearchInterface* c) { return c->DeleteBatchCommand("Batch-added"); },
         [](const std::string& f) { return !Has(f, "Batch-added"); }},
        {"the custom rules set",
         [](ZOT_SearchInterface* c) {
             ZOT_SearchRuleSet rules(nullptr);
             ZOT_SearchRuleList list(nullptr);
             return rules.AddRuleList("Rules-set", &list) && c->SetCustomRules(&rules);
         },
         [](const std::string& f) { return Has(f, "Rules-set"); }},
        {"the share list set",
         [](ZOT_SearchInterface* c) {
             ZOT_NetShareList shares;
             auto* share = new ZOT_NetShareInfo();
             share->SetShareName("//files/share-set");
             return shares.AddShare(share) && c->SetNetShareList(&shares);
         },
         [](const std::string& f) { return Has(f, "//files/share-set"); }},
    };
}

} // namespace zot_search_agent_admin_saves

// A change is in the file when it is answered: a server killed right after loses nothing it acknowledged.
TEST_F(ZOT_SearchAgentAdmin, EveryAcknowledgedChangeIsInTheFileWhenItIsAnswered) {
    using namespace zot_search_agent_admin_saves;
    for (const SavedChange& c : SavedChanges()) {
        ASSERT_EQ(c.change(m_admin.get()), 1) << c.what;
        EXPECT_TRUE(c.stored(FileDump(Config()))) << c.what;
    }
}

// A change of the jobs, monitors, batch commands, rules, shares, users or options writes anew only what it
// touched: its save never waits for the command list (held here by another thread all the while), and
// what it changed is in the file when it is answered.
TEST_F(ZOT_SearchAgentAdmin, AChangeOfOtherPartsIsSavedWithoutTheCommandList) {
    using namespace zot_search_agent_admin_saves;
    std::vector<SavedChange> changes = SavedChanges();
    changes.push_back({"the task figures reset",
                       [](ZOT_SearchInterface* c) { return c->ResetTasksStatistics(); },
                       [](const std::string& f) { return !Has(f, "TotalFiles=77\n"); }});
    {
        ZOT_MutexLock owner(*Config()->GetMutex());
        Config()->AddTotalFiles(77);
    }
    uint32_t error = 0;
    ASSERT_TRUE(Config()->SaveConfig(&error));
    ASSERT_TRUE(Has(FileDump(Config()), "TotalFiles=77\n"));
    for (const SavedChange& c : changes) {
        std::atomic<bool> held{false}, release{false};
        std::thread holder([&] {
            ZOT_MutexLock list(*Config()->GetCommandList()->GetMutex());
            held = true;
            test_wait::WaitFor([&] { return release.load(); });
        });
        ASSERT_TRUE(test_wait::WaitFor([&] { return held.load(); }));
        std::atomic<int> done{-1};
        std::thread changer([&] { done = c.change(m_admin.get()); });
        EXPECT_TRUE(test_wait::WaitFor([&] { return done.load() >= 0; }))
            << c.what << ": the save waited for the commands";
        release = true;
        holder.join();
        changer.join();
        EXPECT_EQ(done.load(), 1) << c.what;
        EXPECT_TRUE(c.stored(FileDump(Config()))) << c.what;
    }
}

// A change whose save fails is refused with the file and the system's reason, and the server holds what it
// held before: what the client was told is what the server keeps.
TEST_F(ZOT_SearchAgentAdmin, AChangeWhoseSaveFailsIsRefusedWithTheReasonAndNotKept) {
    using namespace zot_search_agent_admin_saves;
    uint32_t id = 0;
    ASSERT_EQ(m_admin->AddCommand("Kept", &id), 1);
    ASSERT_EQ(m_admin->AddUser("kept-user", "pass-of-a-user", 1, &id), 1);
    ZOT_BatchCommand batch;
    ASSERT_EQ(m_admin->AddBatchCommand("Batch-kept", &batch), 1);
    const std::string reason = std::string(Config()->GetConfigFileName()) + ": No space left on device";
    auto memory = [&] {
        ZOT_ConfigObj tree("SearchConf");
        EXPECT_TRUE(Config()->Serialize(&tree, QEL_SECRETS_PLAIN));
        return Dump(&tree);
    };
    auto batches = [&] {
        ZOT_ConfigObj* raw = nullptr;
        EXPECT_EQ(m_admin->GetBatchCommandsIndex(&raw), 1);
        std::unique_ptr<ZOT_ConfigObj> owned(raw);
        return Dump(owned.get());
    };
    const std::vector<std::pair<const char*, std::function<int()>>> refused = {
        {"add a command", [&] { return m_admin->AddCommand("Refused", &id); }},
        {"delete a command", [&] { return m_admin->DeleteCommand(0); }},
        {"rename a command", [&] { return m_admin->RenameCommand(0, "Renamed"); }},
        {"delete a user", [&] { return m_admin->DeleteUser("kept-user"); }},
        {"delete a batch command", [&] { return m_admin->DeleteBatchCommand("Batch-kept"); }},
    };
    std::vector<SavedChange> changes = SavedChanges();
    const std::string before = memory(), batchesBefore = batches();
    for (size_t k = 0; k < refused.size() + changes.size(); ++k) {
        const bool ownCase = k < refused.size();
        const char* what = ownCase ? refused[k].first : changes[k - refused.size()].what;
        ZOT_CaptureLogSink log;
        ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
        const int done = ownCase ? refused[k].second() : changes[k - refused.size()].change(m_admin.get());
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        // Deleting what is not there changes nothing: nothing to save.
        if (done) continue;
        EXPECT_TRUE(log.Contains(reason.c_str(), 5)) << what;
        EXPECT_EQ(memory(), before) << what;
        EXPECT_EQ(batches(), batchesBefore) << what;
    }
    // The name a refused add did not take is free.
    EXPECT_EQ(m_admin->AddCommand("Refused", &id), 1);
}

// An import through the control port (trovix's, the GUI's) that changes the server account's name or
// password ends the web's sessions once it is saved, as a restore on the web does; one that keeps the
// account, or whose save fails, ends none.
TEST_F(ZOT_SearchAgentAdmin, AnImportThatChangesTheServerAccountEndsTheWebSessionsOnceSaved) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    constexpr const char* kNewPass = "new-pass-4Hd9";
    const struct {
        const char* what;
        const char* password; // the imported server account's
        bool saveFails;
        bool ends;
    } cases[] = {
        {"the same account", kAccountPass, false, false},
        {"another password, its save fails", kNewPass, true, false},
        {"another password", kNewPass, false, true},
    };
    QEL_Config product{QEL_PRODUCT_SERVER};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
        ASSERT_EQ(sid.size(), 32u);
        ZOT_SearchConfigUser changed{&product, nullptr};
        ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
        changed.SetServerPassword(c.password);
        if (c.saveFails) ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
        EXPECT_EQ(m_admin->SetUserConfig(&changed, QEL_CONFIG_PART_ALL), c.saveFails ? 0 : 1);
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        const auto page = WebTestSite::Send(*web, "/settings?sid=" + sid, WebTestSite::Cookie(sid));
        EXPECT_EQ(page.status == 401, c.ends) << page.status;
    }
    // The new account logs in on the web.
    EXPECT_EQ(WebTestSite::Login(*web, m_account.c_str(), kNewPass).size(), 32u);
}

// A client that reads a command to edit it while another client's change of it is being saved, and the
// web's command editor opened meanwhile, get what is saved: the change once its save is done, and what
// was there before when the save fails. Neither answers while the save is under way, so a copy of a
// refused change can never be stored back later.
TEST_F(ZOT_SearchAgentAdmin, AnEditorsCopyIsOfWhatIsSavedNeverOfAChangeUnderWay) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    auto reader = Login(m_account.c_str(), kAccountPass);
    ASSERT_NE(reader, nullptr);
    const struct {
        const char* what;
        bool saveFails;
    } cases[] = {{"the save fails", true}, {"the save succeeds", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("Edited ") + (c.saveFails ? "fail" : "saved");
        uint32_t id = 0;
        ASSERT_EQ(m_admin->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(m_admin->GetCommand(id, &command), 1);
        command.AddInputDir("/before");
        ASSERT_EQ(m_admin->SetCommand(id, &command), 1);
        ASSERT_EQ(m_admin->GetCommand(id, &command), 1);
        command.AddInputDir("/after");

        std::atomic<bool> saving{false}, release{false}, portDone{false}, pageDone{false};
        std::atomic<int> waiting{0};
        ZOT_ConfigChange::SetSaveHook([&] {
            saving = true;
            test_wait::WaitFor([&] { return release.load(); });
        });
        ZOT_ConfigSavedRead::SetWaitHook([&] { ++waiting; });
        if (c.saveFails) ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
        int changed = -1;
        std::thread change([&] { changed = m_admin->SetCommand(id, &command); });
        EXPECT_TRUE(test_wait::WaitFor([&] { return saving.load(); })) << "the save never started";
        ZOT_SearchCommand read(nullptr);
        int portRead = -1;
        std::thread port([&] {
            portRead = reader->GetCommand(id, &read);
            portDone = true;
        });
        web_test::Answer page;
        std::thread editor([&] {
            page = WebTestSite::Send(*web, "/edit_command?mode=0&cid=" + std::to_string(id) + "&sid=" + sid,
                                     WebTestSite::Cookie(sid));
            pageDone = true;
        });
        // Each read either waits for the save or has answered.
        EXPECT_TRUE(
            test_wait::WaitFor([&] { return waiting.load() + portDone.load() + pageDone.load() >= 2; }));
        EXPECT_FALSE(portDone.load()) << "the control port answered while the save was under way";
        EXPECT_FALSE(pageDone.load()) << "the editor opened while the save was under way";
        release = true;
        change.join();
        port.join();
        editor.join();
        ZOT_ConfigChange::SetSaveHook({});
        ZOT_ConfigSavedRead::SetWaitHook({});
        ZOT_ReplaceFile::SetFailBeforeRename(0);

        EXPECT_EQ(changed, c.saveFails ? 0 : 1);
        ASSERT_EQ(portRead, 1);
        std::string dirs;
        for (auto* item = read.GetInputs()->GetHead(); item; item = item->GetNext())
            dirs += std::string(item->GetName() ? item->GetName() : "") + ";";
        EXPECT_EQ(dirs, c.saveFails ? "/before;" : "/before;/after;");
        const std::string shown = c.saveFails ? "value='/before'" : "value='/before;/after'";
        EXPECT_NE(page.page.find(shown), std::string::npos) << page.page;
    }
}

// Every read that hands a client something to edit and store back (an object, a whole list, the whole
// configuration, a settings form) waits while a change is being saved, each on its own connection or
// page; the status call does not.
TEST_F(ZOT_SearchAgentAdmin, EveryReadOfSomethingToStoreBackWaitsForASaveUnderWay) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    uint32_t commandId = 0, userId = 0;
    ASSERT_EQ(m_admin->AddCommand("Held", &commandId), 1);
    ASSERT_EQ(m_admin->AddUser("editor", kUserPass, ZOT_PERM_READ_REPORTS, &userId), 1);
    ZOT_PeriodicJob job("Nightly");
    job.SetTimeUnits(1);
    job.SetTimeValue(2);
    ASSERT_EQ(m_admin->AddPeriodicJob("Nightly", &job), 1);
    ASSERT_EQ(m_admin->DeleteAllSpaceMonitors(), 1);
    ZOT_SpaceMon monitor;
    monitor.SetPath("/srv/volume");
    ASSERT_EQ(m_admin->AddSpaceMonitor(&monitor), 1);
    uint32_t jobId = 0, monitorId = 0;
    Stored([&](ZOT_SearchConfigUser* u) {
        ZOT_PeriodicJob* listed = nullptr;
        if (u->GetPeriodicJobs()->GetJob("Nightly", &listed) && listed) jobId = listed->GetJobId();
        ZOT_MutexLock lock(*u->GetSpaceMonitors()->GetMutex());
        monitorId = u->GetSpaceMonitors()->GetHead()->GetData()->GetMonitorId();
        return 0;
    });

    using Read = std::function<int(ZOT_SearchInterface*, ZOT_ConfigObj**)>;
    const std::vector<std::pair<const char*, Read>> reads = {
        {"GetCommandObj", [&](auto* c, auto** o) { return c->GetCommandObj(commandId, o); }},
        {"GetCommandList", [&](auto* c, auto** o) { return c->GetCommandList(o); }},
        {"GetUserConfig", [&](auto* c, auto** o) { return c->GetUserConfig(o); }},
        {"GetCustomRulesObj", [&](auto* c, auto** o) { return c->GetCustomRulesObj(o); }},
        {"GetPeriodicJobsObj", [&](auto* c, auto** o) { return c->GetPeriodicJobsObj(o); }},
        {"GetPeriodicJobObj", [&](auto* c, auto** o) { return c->GetPeriodicJobObj(jobId, o); }},
        {"GetSpaceMonitorListObj", [&](auto* c, auto** o) { return c->GetSpaceMonitorListObj(o, 0); }},
        {"GetSpaceMonitorObj", [&](auto* c, auto** o) { return c->GetSpaceMonitorObj(monitorId, 0, o); }},
        {"GetNetShareList", [&](auto* c, auto** o) { return c->GetNetShareList(o); }},
        {"GetUserListObj", [&](auto* c, auto** o) { return c->GetUserListObj(o); }},
        {"GetUserObj", [&](auto* c, auto** o) { return c->GetUserObj("editor", o); }},
        {"GetSmtpServerSetup", [&](auto* c, auto** o) { return c->GetSmtpServerSetup(o); }},
    };
    const std::vector<std::string> pages = {"edit_command?mode=0&cid=" + std::to_string(commandId),
                                            "setup_smtp",
                                            "setup_odbc",
                                            "server_options",
                                            "setup_ports",
                                            "backup_configuration"};
    std::vector<std::unique_ptr<ZOT_SearchInterface>> clients;
    for (size_t i = 0; i <= reads.size(); ++i) {
        clients.push_back(Login(m_account.c_str(), kAccountPass));
        ASSERT_NE(clients.back(), nullptr);
    }

    std::atomic<bool> saving{false}, release{false};
    std::atomic<int> waiting{0};
    ZOT_ConfigChange::SetSaveHook([&] {
        saving = true;
        test_wait::WaitFor([&] { return release.load(); });
    });
    ZOT_ConfigSavedRead::SetWaitHook([&] { ++waiting; });
    uint32_t changingId = 0;
    std::thread change([&] { EXPECT_EQ(m_admin->AddCommand("Changing", &changingId), 1); });
    EXPECT_TRUE(test_wait::WaitFor([&] { return saving.load(); })) << "the save never started";
    // The status call answers meanwhile.
    uint32_t status = 0;
    EXPECT_EQ(clients.back()->GetStatus(&status), 1);

    const size_t all = reads.size() + pages.size();
    std::vector<std::atomic<bool>> done(all);
    std::vector<int> results(all, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < reads.size(); ++i)
        threads.emplace_back([&, i] {
            ZOT_ConfigObj* raw = nullptr;
            results[i] = reads[i].second(clients[i].get(), &raw);
            delete raw;
            done[i] = true;
        });
    for (size_t i = 0; i < pages.size(); ++i)
        threads.emplace_back([&, i] {
            const char* join = pages[i].find('?') == std::string::npos ? "?" : "&";
            const auto page =
                WebTestSite::Send(*web, "/" + pages[i] + join + "sid=" + sid, WebTestSite::Cookie(sid));
            results[reads.size() + i] = page.result;
            done[reads.size() + i] = true;
        });
    auto settled = [&] {
        size_t answered = 0;
        for (const auto& d : done)
            answered += d.load() ? 1 : 0;
        return static_cast<size_t>(waiting.load()) + answered >= all;
    };
    EXPECT_TRUE(test_wait::WaitFor(settled));
    for (size_t i = 0; i < all; ++i)
        EXPECT_FALSE(done[i].load()) << (i < reads.size() ? reads[i].first : pages[i - reads.size()])
                                     << " answered while the save was under way";
    release = true;
    change.join();
    for (std::thread& t : threads)
        t.join();
    ZOT_ConfigChange::SetSaveHook({});
    ZOT_ConfigSavedRead::SetWaitHook({});
    for (size_t i = 0; i < all; ++i)
        EXPECT_EQ(results[i], 1) << (i < reads.size() ? reads[i].first : pages[i - reads.size()]);
}

namespace {

// What a status answer shows of the configuration (not the run-time figures): the counts, each command's
// id, name and caption, each monitor's id, path and switch.
std::string Configured(const ZOT_ConfigObj* server, const ZOT_ConfigObj* commands,
                       const ZOT_ConfigObj* monitors) {
    std::string out;
    for (const char* name : {"CommandCount", "Jobs"}) {
        ZOT_Field* field = nullptr;
        if (server) server->GetFieldByName(name, &field);
        out += std::string(name) + "=" + (field && field->GetValue() ? field->GetValue() : "?") + ";";
    }
    auto add = [&](const ZOT_ConfigObj* list, std::initializer_list<const char*> names) {
        for (ZOT_Field* child = list ? list->GetHead() : nullptr; child; child = child->GetNext()) {
            if (!child->IsConfigObj()) continue;
            out += "\n";
            for (const char* name : names) {
                ZOT_Field* field = nullptr;
                static_cast<ZOT_ConfigObj*>(child)->GetFieldByName(name, &field);
                out += std::string(field && field->GetValue() ? field->GetValue() : "?") + "|";
            }
        }
    };
    add(commands, {"Id", "Name", "StatusString"});
    add(monitors, {"Id", "Path", "Enabled"});
    return out;
}

} // namespace

// While a change that touches commands, jobs or monitors is being saved, the status (the command status
// list, the web's status page, its poll and a command's page) answers at once and shows what is saved:
// the change neither shows before its save ends nor, when the save fails, ever. Once saved it shows.
TEST_F(ZOT_SearchAgentAdmin, TheStatusShowsWhatIsSavedWhileAChangeIsBeingSaved) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    uint32_t keptId = 0, goneId = 0;
    ASSERT_EQ(m_admin->AddCommand("Kept", &keptId), 1);
    ASSERT_EQ(m_admin->AddCommand("Gone", &goneId), 1);
    ZOT_PeriodicJob nightly("Nightly");
    nightly.SetTimeUnits(1);
    nightly.SetTimeValue(2);
    nightly.SetEnabled(1);
    ASSERT_EQ(nightly.AddCommand(goneId), 1);
    ASSERT_EQ(m_admin->AddPeriodicJob("Nightly", &nightly), 1);
    ASSERT_EQ(m_admin->DeleteAllSpaceMonitors(), 1);
    ZOT_SpaceMon volume;
    volume.SetPath("/srv/volume");
    ASSERT_EQ(m_admin->AddSpaceMonitor(&volume), 1);
    auto poller = Login(m_account.c_str(), kAccountPass);
    ASSERT_NE(poller, nullptr);

    auto status = [&] {
        ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
        const int done = poller->GetStatusEx(&server, &commands, &monitors);
        std::string shown = done ? Configured(server, commands, monitors) : "(failed)";
        delete server;
        delete commands;
        delete monitors;
        return shown;
    };
    auto statusList = [&] {
        uint32_t id = 0;
        ZOT_ConfigObj* list = nullptr;
        const int done = poller->GetCommandStatusList(&id, &list);
        std::string shown = done ? Configured(nullptr, list, nullptr) : "(failed)";
        delete list;
        return shown;
    };

    // Which ids the status of a command by its id answers for, and with what (the last run's ids).
    auto byId = [&] {
        std::string shown;
        for (uint32_t id = 0; id < 32; ++id) {
            uint32_t status = 0, task = 0, lastTask = 0, report = 0, results = 0, errors = 0, perf = 0;
            ZOT_ConfigObj* list = nullptr;
            const int plain = poller->GetCommandStatus(id, &status, &task);
            const int ex = poller->GetCommandStatusEx(id, &status, &lastTask, &report, &results, &errors);
            const int full = poller->GetCommandStatusFull(id, &status, &lastTask, &report, &results, &errors,
                                                          &perf, &list);
            delete list;
            if (plain || ex || full)
                shown += std::to_string(id) + ":" + std::to_string(plain) + std::to_string(ex) +
                         std::to_string(full) + "/" + std::to_string(lastTask) + "/" +
                         std::to_string(report) + ";";
        }
        return shown;
    };

    // What the web's status page, its poll, a command's page and its poll show of the commands (not the
    // clock nor the change counter).
    auto pages = [&] {
        auto between = [](const std::string& text, const std::string& from, const std::string& to) {
            const size_t start = text.find(from);
            const size_t end = start == std::string::npos ? start : text.find(to, start);
            return end == std::string::npos ? "(" + from + " not found)" : text.substr(start, end - start);
        };
        auto get = [&](const std::string& page) {
            return WebTestSite::Send(
                *web, "/" + page + (page.find('?') == std::string::npos ? "?" : "&") + "sid=" + sid,
                WebTestSite::Cookie(sid));
        };
        const std::string command = "cid=" + std::to_string(keptId);
        const std::regex clock(" (stime|cstatus)=\"[^\"]*\"");
        std::string shown = between(get("status").page, "id='commands_table'", "</table>") + "\n";
        shown += std::regex_replace(get("commands").body, clock, "") + "\n";
        shown += between(get("command?" + command).page, "<title>", "</title>") + "\n";
        return shown + std::regex_replace(get("command_status?" + command).body, clock, "");
    };

    int added = 0;
    const struct {
        const char* what;
        std::function<int()> change;
    } changes[] = {
        {"a command added",
         [&] {
             uint32_t id = 0;
             return m_admin->AddCommand(("Added " + std::to_string(++added)).c_str(), &id);
         }},
        {"a command renamed",
         [&] { return m_admin->RenameCommand(keptId, ("Renamed " + std::to_string(++added)).c_str()); }},
        {"a command deleted", [&] { return m_admin->DeleteCommand(goneId); }},
        {"a job added that starts a command",
         [&] {
             const std::string name = "Hourly " + std::to_string(++added);
             ZOT_PeriodicJob job(name.c_str());
             job.SetTimeUnits(1);
             job.SetTimeValue(1);
             job.SetEnabled(1);
             return job.AddCommand(keptId) && m_admin->AddPeriodicJob(name.c_str(), &job);
         }},
        {"a monitor added",
         [&] {
             ZOT_SpaceMon monitor;
             monitor.SetPath(("/srv/more" + std::to_string(++added)).c_str());
             return m_admin->AddSpaceMonitor(&monitor);
         }},
    };
    for (const auto& c : changes) {
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fails ? ", its save fails" : ", saved"));
            const std::string before = status();
            const std::string listBefore = statusList(), pagesBefore = pages(), byIdBefore = byId();
            std::atomic<bool> saving{false}, release{false};
            std::atomic<int> waiting{0};
            ZOT_ConfigChange::SetSaveHook([&] {
                saving = true;
                test_wait::WaitFor([&] { return release.load(); });
            });
            ZOT_ConfigSavedRead::SetWaitHook([&] { ++waiting; });
            if (fails) ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
            int changed = -1;
            std::thread change([&] { changed = c.change(); });
            EXPECT_TRUE(test_wait::WaitFor([&] { return saving.load(); })) << "the save never started";
            std::string during, listDuring;
            std::atomic<bool> answered{false};
            std::thread reader([&] {
                during = status();
                answered = true;
            });
            EXPECT_TRUE(test_wait::WaitFor([&] { return answered.load() || waiting.load() > 0; }));
            EXPECT_TRUE(answered.load()) << "the status waited for the save";
            std::string pagesDuring, byIdDuring;
            if (answered.load()) {
                listDuring = statusList();
                pagesDuring = pages();
                byIdDuring = byId();
            }
            release = true;
            change.join();
            reader.join();
            ZOT_ConfigChange::SetSaveHook({});
            ZOT_ConfigSavedRead::SetWaitHook({});
            ZOT_ReplaceFile::SetFailBeforeRename(0);
            EXPECT_EQ(changed, fails ? 0 : 1);

            EXPECT_EQ(during, before) << "the status showed the change before it was saved";
            EXPECT_EQ(listDuring, listBefore) << "the status list showed the change before it was saved";
            EXPECT_EQ(pagesDuring, pagesBefore) << "the web showed the change before it was saved";
            EXPECT_EQ(byIdDuring, byIdBefore)
                << "a command's status by id showed the change before it was saved";
            const std::string after = status();
            if (fails) {
                EXPECT_EQ(after, before) << "the refused change shows";
                EXPECT_EQ(byId(), byIdBefore) << "the refused change shows in a command's status by id";
                EXPECT_EQ(statusList(), listBefore) << "the refused change shows";
                EXPECT_EQ(pages(), pagesBefore) << "the refused change shows on the web";
            } else {
                EXPECT_NE(after, before) << "the saved change does not show";
            }
        }
    }
}

// The first status asked while a change is being saved has no copy of what is saved to show: it waits
// for the save, then shows what was saved.
TEST_F(ZOT_SearchAgentAdmin, TheFirstStatusAskedDuringAChangeWaitsForItsSave) {
    std::atomic<bool> saving{false}, release{false}, answered{false};
    std::atomic<int> waiting{0};
    ZOT_ConfigChange::SetSaveHook([&] {
        saving = true;
        test_wait::WaitFor([&] { return release.load(); });
    });
    ZOT_ConfigSavedRead::SetWaitHook([&] { ++waiting; });
    ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
    std::thread change([&] {
        uint32_t id = 0;
        EXPECT_EQ(m_admin->AddCommand("Refused", &id), 0);
    });
    EXPECT_TRUE(test_wait::WaitFor([&] { return saving.load(); })) << "the save never started";
    auto poller = Login(m_account.c_str(), kAccountPass);
    std::string shown;
    std::thread reader([&] {
        ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
        if (poller && poller->GetStatusEx(&server, &commands, &monitors))
            shown = Configured(server, commands, monitors);
        delete server;
        delete commands;
        delete monitors;
        answered = true;
    });
    EXPECT_TRUE(test_wait::WaitFor([&] { return answered.load() || waiting.load() > 0; }));
    EXPECT_FALSE(answered.load()) << "the status answered during the save with nothing saved to show";
    release = true;
    change.join();
    reader.join();
    ZOT_ConfigChange::SetSaveHook({});
    ZOT_ConfigSavedRead::SetWaitHook({});
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    EXPECT_NE(shown.find("CommandCount=0;"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Refused"), std::string::npos) << shown;
}

// The reads that show which commands, jobs and monitors exist (a name looked up, a command by its
// position, their count and list, a command's debug status, its status by id when nothing saved was copied,
// the monitors' status, the web's list of jobs and its poll) wait for the save of a change that may touch
// them, so that they never show a change that may yet be refused; a change of the users only is not waited
// for.
TEST_F(ZOT_SearchAgentAdmin, ReadsOfWhatExistsWaitOnlyForTheSaveOfAChangeOfWhatTheyShow) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    uint32_t commandId = 0;
    ASSERT_EQ(m_admin->AddCommand("Held", &commandId), 1);
    struct Read {
        const char* first;
        uint32_t shows; // the parts (ZOT_CHANGE_*) whose change it waits for
        std::function<int(ZOT_SearchInterface*)> second;
    };
    const std::vector<Read> reads = {
        {"IsCommandExists", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             uint32_t status = 0, id = 0;
             return c->IsCommandExists("Held", &status, &id);
         }},
        {"GetCommandInfoByName", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             uint32_t id = 0, status = 0;
             return c->GetCommandInfoByName("Held", &id, &status);
         }},
        {"GetCommandInfo", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             uint32_t id = 0, status = 0;
             char name[ZOT_SEARCH_TEXT_CAPACITY] = "";
             return c->GetCommandInfo(0, &id, name, &status);
         }},
        {"GetCommandInfoList", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             ZOT_ConfigObj* list = nullptr;
             const int done = c->GetCommandInfoList(&list);
             delete list;
             return done;
         }},
        {"GetCommandDebugStatus", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             ZOT_ConfigObj* status = nullptr;
             const int done = c->GetCommandDebugStatus(commandId, &status);
             delete status;
             return done;
         }},
        {"GetCommandCount", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             uint32_t count = 0;
             return c->GetCommandCount(&count);
         }},
        {"GetCommandStatus", ZOT_CHANGE_COMMANDS,
         [&](auto* c) {
             uint32_t status = 0, task = 0;
             return c->GetCommandStatus(commandId, &status, &task);
         }},
        {"IsPeriodicJobExists", ZOT_CHANGE_JOBS,
         [&](auto* c) {
             uint32_t status = 0;
             return c->IsPeriodicJobExists("Nightly", &status);
         }},
        {"GetSpaceMonitorsStatusObj", ZOT_CHANGE_MONITORS,
         [&](auto* c) {
             ZOT_ConfigObj* status = nullptr;
             const int done = c->GetSpaceMonitorsStatusObj(&status);
             delete status;
             return done;
         }},
        // The web's list of jobs and its poll.
        {"periodic_jobs", ZOT_CHANGE_JOBS,
         [&](auto*) {
             return WebTestSite::Send(*web, "/periodic_jobs?sid=" + sid, WebTestSite::Cookie(sid)).result;
         }},
        {"get_jobs_status", ZOT_CHANGE_JOBS,
         [&](auto*) {
             return WebTestSite::Send(*web, "/get_jobs_status?sid=" + sid, WebTestSite::Cookie(sid)).result;
         }},
        // The pages of a command's run and its results, and the list of commands to start.
        {"start_command", ZOT_CHANGE_COMMANDS,
         [&](auto*) {
             return WebTestSite::Send(*web, "/start_command?sid=" + sid + "&cid=" + std::to_string(commandId),
                                      WebTestSite::Cookie(sid))
                 .result;
         }},
        {"command_results", ZOT_CHANGE_COMMANDS,
         [&](auto*) {
             return WebTestSite::Send(*web,
                                      "/command_results?sid=" + sid + "&cid=" + std::to_string(commandId),
                                      WebTestSite::Cookie(sid))
                 .result;
         }},
        {"start_all_commands", ZOT_CHANGE_COMMANDS,
         [&](auto*) {
             return WebTestSite::Send(*web, "/start_all_commands?sid=" + sid, WebTestSite::Cookie(sid))
                 .result;
         }},
    };
    std::vector<std::unique_ptr<ZOT_SearchInterface>> clients;
    for (size_t i = 0; i < reads.size(); ++i) {
        clients.push_back(Login(m_account.c_str(), kAccountPass));
        ASSERT_NE(clients.back(), nullptr);
    }
    const struct {
        const char* what;
        uint32_t touches;
        std::function<int()> change;
    } cases[] = {
        {"a command added", ZOT_CHANGE_COMMANDS,
         [&] {
             uint32_t id = 0;
             return m_admin->AddCommand("Changing", &id);
         }},
        {"a periodic job added", ZOT_CHANGE_JOBS,
         [&] {
             ZOT_PeriodicJob job("Weekly");
             return m_admin->AddPeriodicJob("Weekly", &job);
         }},
        {"a user added", ZOT_CHANGE_USERS,
         [&] {
             uint32_t id = 0;
             return m_admin->AddUser("reader", kUserPass, ZOT_PERM_READ_REPORTS, &id);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> saving{false}, release{false};
        std::atomic<int> waiting{0};
        ZOT_ConfigChange::SetSaveHook([&] {
            saving = true;
            test_wait::WaitFor([&] { return release.load(); });
        });
        ZOT_ConfigSavedRead::SetWaitHook([&] { ++waiting; });
        int changed = -1;
        std::thread change([&] { changed = c.change(); });
        EXPECT_TRUE(test_wait::WaitFor([&] { return saving.load(); })) << "the save never started";
        std::vector<std::atomic<bool>> done(reads.size());
        std::vector<int> results(reads.size(), -1);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < reads.size(); ++i)
            threads.emplace_back([&, i] {
                results[i] = reads[i].second(clients[i].get());
                done[i] = true;
            });
        EXPECT_TRUE(test_wait::WaitFor([&] {
            size_t settled = static_cast<size_t>(waiting.load());
            for (const auto& d : done)
                settled += d.load() ? 1 : 0;
            return settled >= reads.size();
        }));
        for (size_t i = 0; i < reads.size(); ++i) {
            const bool waits = (reads[i].shows & c.touches) != 0;
            EXPECT_EQ(done[i].load(), !waits)
                << reads[i].first
                << (waits ? " answered while the save was under way" : " waited for the save");
        }
        release = true;
        change.join();
        for (std::thread& t : threads)
            t.join();
        ZOT_ConfigChange::SetSaveHook({});
        ZOT_ConfigSavedRead::SetWaitHook({});
        EXPECT_EQ(changed, 1);
        for (size_t i = 0; i < reads.size(); ++i)
            EXPECT_EQ(results[i], 1) << reads[i].first;
    }
}

// Who may log in and with which rights follows what is saved: a user added, a right given, a user deleted
// or the server account's password changed counts for logins (control port and web) and permission checks
// only once its save is done, and never when that save fails. While the save is under way they answer
// (they do not wait for it) as before the change.
TEST_F(ZOT_SearchAgentAdmin, ALoginOrARightCountsOnlyOnceItsChangeIsSaved) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    constexpr const char* kNewAccountPass = "new-acct-pass-3Jm6";
    uint32_t id = 0;
    ASSERT_EQ(m_admin->AddUser("keeper", kUserPass, ZOT_PERM_READ_REPORTS, &id), 1);
    ASSERT_EQ(m_admin->AddUser("leaver", kUserPass, ZOT_PERM_READ_REPORTS, &id), 1);
    auto keeper = Login("keeper", kUserPass), leaver = Login("leaver", kUserPass);
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(leaver, nullptr);
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(m_admin->GetUserObj("keeper", &raw), 1);
    std::unique_ptr<ZOT_ConfigObj> keeperObj(raw);
    ZOT_QelUser promoted;
    ASSERT_TRUE(promoted.Deserialize(keeperObj.get()));
    promoted.SetPermissions(ZOT_PERM_READ_REPORTS | ZOT_PERM_RUN);
    ZOT_ConfigObj promotion("User");
    ASSERT_TRUE(promoted.Serialize(&promotion, QEL_SECRETS_PLAIN));
    QEL_Config product{QEL_PRODUCT_SERVER};

    // A refused login is followed by one that passes, so that the refusals never reach the login throttle's
    // limit.
    const auto logsIn = [&](const char* user) {
        const bool in = m_server.ConnectAndLogin(user, kUserPass).status == 1;
        if (!in) EXPECT_EQ(m_server.ConnectAndLogin("keeper", kUserPass).status, 1u);
        return in;
    };
    const auto webLogsIn = [&](const char* password) {
        const bool in = WebTestSite::Login(*web, m_account.c_str(), password).size() == 32u;
        if (!in) EXPECT_EQ(WebTestSite::Login(*web, m_account.c_str(), kAccountPass).size(), 32u);
        return in;
    };
    const auto listed = [&](const char* user) {
        auto admin = Login(m_account.c_str(), kAccountPass);
        uint32_t status = 0;
        EXPECT_NE(admin, nullptr);
        return admin && admin->IsUserExists(user, &status) == 1 && status == 1;
    };
    const struct {
        const char* what;
        std::function<int()> change;
        // Whether the change is seen by a login, a permission check or a look-up of the user now.
        std::function<bool()> seen;
    } cases[] = {
        {"a user added", [&] { return m_admin->AddUser("newcomer", kUserPass, ZOT_PERM_RUN, &id); },
         [&] { return logsIn("newcomer") || listed("newcomer"); }},
        // The connection of keeper is open all along: its permission check reads the rights anew.
        {"a right given", [&] { return m_admin->SetUserObj("keeper", &promotion); },
         [&] {
             ZOT_CaptureLogSink log;
             keeper->StopAllTasks();
             return !log.Contains("has been denied");
         }},
        // The connection of leaver is open all along too: its account is checked anew at each call.
        {"a user deleted", [&] { return m_admin->DeleteUser("leaver"); },
         [&] {
             uint32_t status = 0;
             return !logsIn("leaver") || leaver->GetStatus(&status) != 1 || !listed("leaver");
         }},
        // Last: once saved it ends the administrator's connection.
        // Read at the change: the changes above made an older copy stale.
        {"the server account's password changed",
         [&] {
             ZOT_SearchConfigUser rekeyed{&product, nullptr};
             if (!m_admin->GetUserConfig(&product, &rekeyed)) return -1;
             rekeyed.SetServerPassword(kNewAccountPass);
             return m_admin->SetUserConfig(&rekeyed, QEL_CONFIG_PART_ALL);
         },
         [&] { return webLogsIn(kNewAccountPass); }},
    };
    for (const auto& c : cases)
        for (const bool saveFails : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (saveFails ? ", its save fails" : ", saved"));
            ASSERT_FALSE(c.seen()) << "seen before the change";
            std::atomic<bool> saving{false}, release{false};
            ZOT_ConfigChange::SetSaveHook([&] {
                saving = true;
                test_wait::WaitFor([&] { return release.load(); });
            });
            if (saveFails) ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
            int changed = -1;
            std::thread change([&] { changed = c.change(); });
            EXPECT_TRUE(test_wait::WaitFor([&] { return saving.load(); })) << "the save never started";
            const bool seenMeanwhile = c.seen();
            release = true;
            change.join();
            ZOT_ConfigChange::SetSaveHook({});
            ZOT_ReplaceFile::SetFailBeforeRename(0);
            EXPECT_FALSE(seenMeanwhile) << "seen while its save was under way";
            EXPECT_EQ(changed, saveFails ? 0 : 1);
            EXPECT_EQ(c.seen(), !saveFails);
        }
}

// An upload or import of a configuration whose reports folder the next start would refuse is refused with
// the start's reason and changes nothing. Before, it was taken ("imported"): the
// state folder as reports folder handed out the server's secrets, and a folder in a 0777 parent made the
// next start exit 110.
TEST_F(ZOT_SearchAgentAdmin, AnImportWithAReportsFolderTheStartWouldRefuseChangesNothing) {
    const std::string state = m_server.Path("state");
    const std::string pub = m_server.Path("pub");
    ASSERT_EQ(mkdir(pub.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((pub + "/r").c_str(), 0700), 0);
    ASSERT_EQ(chmod(pub.c_str(), 0777), 0);
    const std::string own = m_server.Path("own-reports");
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    const std::string before = Stored([](ZOT_SearchConfigUser* u) { return u->GetReportsDirectory(); });
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser changed{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &changed), 1);
    const struct {
        std::string folder;
        std::string said; // "" when taken
    } cases[] = {
        {state, "is the server's state folder: refused"},
        {m_server.Path(""), "holds the server's state folder"},
        {m_server.Path("etc"), "is the server's configuration folder: refused"},
        {pub + "/r", "lies in " + pub + ", which may be written by other accounts (mode 0777)"},
        {state + "/reports", ""},
        {own, ""},
    };
    std::string expected = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ZOT_CaptureLogSink log;
        changed.SetReportsDirectory(c.folder.c_str());
        EXPECT_EQ(m_admin->SetUserConfig(&changed, 0xFFFFFFFF), c.said.empty() ? 1 : 0);
        if (!c.said.empty()) {
            EXPECT_TRUE(log.Contains("The reports folder " + c.folder + " " + c.said, 5));
            EXPECT_NE(std::string(m_admin->GetLastReason()).find(c.said), std::string::npos)
                << m_admin->GetLastReason();
        } else {
            expected = c.folder;
        }
        EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) { return u->GetReportsDirectory(); }), expected);
    }
}

// Where the web's files and the plug-ins come from is not changed over the network but by the server
// account, and by it only to a folder root or the server owns that the start would take. Before, a user
// holding only the configuration right set the web files folder to one of its own and every page loaded its
// script after the next restart.
TEST_F(ZOT_SearchAgentAdmin, TheWebFilesAndPluginsFoldersAreTheServerAccountsToChange) {
    m_server.AddUser("config-only", "pass-a", ZOT_PERM_CONFIGURATION | ZOT_PERM_SERVER_SETUP);
    auto configOnly = Login("config-only", "pass-a");
    ASSERT_NE(configOnly, nullptr);
    const std::string theirs = m_server.Path("theirs");
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    const bool root = geteuid() == 0;
    if (root) ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const std::string own = m_server.Path("own-httpd");
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    QEL_Config* live = m_server.m_controller.GetProductConfig();
    const std::string httpdBefore = live->GetHttpdDir(), pluginsBefore = live->GetPluginsDir();
    const auto stored = [&] {
        ZOT_MutexLock owner(*Config()->GetMutex());
        return std::make_pair(std::string(live->GetHttpdDir()), std::string(live->GetPluginsDir()));
    };
    struct Case {
        const char* what;
        ZOT_SearchInterface* client;
        void (QEL_Config::*set)(const char*);
        std::string folder;
        std::string said; // "" when taken
    };
    std::vector<Case> cases = {
        {"web files, configuration user", configOnly.get(), &QEL_Config::SetHttpdDir, own,
         "The web files folder is changed only by the server account"},
        {"plug-ins, configuration user", configOnly.get(), &QEL_Config::SetPluginsDir, own,
         "The plug-ins folder is changed only by the server account"},
        {"web files, the state folder", m_admin.get(), &QEL_Config::SetHttpdDir, m_server.Path("state"),
         "is the server's state folder: refused"},
        {"web files, own folder", m_admin.get(), &QEL_Config::SetHttpdDir, own, ""},
        {"plug-ins, own folder", m_admin.get(), &QEL_Config::SetPluginsDir, own, ""},
    };
    if (root)
        cases.insert(cases.begin() + 3, Case{"web files, another account's folder", m_admin.get(),
                                             &QEL_Config::SetHttpdDir, theirs,
                                             "is owned by another account (uid 65534): refused"});
    std::pair<std::string, std::string> expected{httpdBefore, pluginsBefore};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QEL_Config sent{QEL_PRODUCT_SERVER};
        ASSERT_EQ(c.client->GetProductConfig(&sent), 1);
        (sent.*c.set)(c.folder.c_str());
        EXPECT_EQ(c.client->SetProductConfig(&sent), c.said.empty() ? 1 : 0);
        if (!c.said.empty())
            EXPECT_NE(std::string(c.client->GetLastReason()).find(c.said), std::string::npos)
                << c.client->GetLastReason();
        else
            (c.set == &QEL_Config::SetHttpdDir ? expected.first : expected.second) = c.folder;
        EXPECT_EQ(stored(), expected);
    }
}

// The settings and a user are sent back whole: a copy read before another client's save (the GUI's
// Advanced Options, the web's server options form, a SetUserObj) is refused by name and changes nothing,
// where it undid that save. The copy that saved may save again.
TEST_F(ZOT_SearchAgentAdmin, AStaleCopyOfTheSettingsOrOfAUserIsRefusedByName) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    auto postOptions = [&](const std::string& revision, const std::string& files) {
        tagZOT_HTTP_WEB_DATA data;
        snprintf(data.sessionId, sizeof(data.sessionId), "%s", sid.c_str());
        char token[260] = "";
        web->BuildPostToken(&data, token, sizeof(token), nullptr);
        std::vector<std::pair<std::string, std::string>> fields = {
            {"token", token}, {"revision", revision}, {"max_report_files", files}};
        return WebTestSite::Send(*web, "/server_options?sid=" + sid, WebTestSite::Cookie(sid), &fields);
    };
    auto shownRevision = [&] {
        const auto form = WebTestSite::Send(*web, "/server_options?sid=" + sid, WebTestSite::Cookie(sid));
        return WebTestSite::ShownValue(form.page, "revision");
    };
    auto maxFiles = [&] { return Stored([](ZOT_SearchConfigUser* u) { return u->GetMaxReportFiles(); }); };
    auto osLogon = [&] { return Stored([](ZOT_SearchConfigUser* u) { return u->GetEnableOsLogon(); }); };
    QEL_Config product{QEL_PRODUCT_SERVER};

    // The GUI's dialog reads, the web's form saves 55, the GUI's OK sends what it read.
    ZOT_SearchConfigUser gui{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &gui), 1);
    EXPECT_EQ(postOptions(shownRevision(), "55").redirect, "restart_server?sid=" + sid);
    gui.SetAdvancedOption("Save Compressed Report Files", 1);
    EXPECT_EQ(m_admin->SetUserConfig(&gui, 33795), 0);
    EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(m_admin->GetLastReason())) << m_admin->GetLastReason();
    EXPECT_EQ(maxFiles(), 55u);

    // The web's form shown before a client's save is refused by name as well.
    const std::string shown = shownRevision();
    ZOT_SearchConfigUser fresh{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &fresh), 1);
    fresh.SetMaxReportFiles(66);
    EXPECT_EQ(m_admin->SetUserConfig(&fresh, QEL_CONFIG_PART_ALL), 1);
    const auto refused = postOptions(shown, "77");
    EXPECT_NE(refused.page.find(ZOT_EditRevision::CHANGED_MEANWHILE), std::string::npos) << refused.page;
    EXPECT_EQ(maxFiles(), 66u);

    // System logons switched off by one copy stay off when an older copy is sent; the copy that saved
    // saves again.
    ZOT_SearchConfigUser older{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &older), 1);
    fresh.SetEnableOsLogon(0);
    EXPECT_EQ(m_admin->SetUserConfig(&fresh, QEL_CONFIG_PART_ALL), 1);
    older.SetEnableOsLogon(1);
    EXPECT_EQ(m_admin->SetUserConfig(&older, QEL_CONFIG_PART_ALL), 0);
    EXPECT_EQ(osLogon(), 0);
    fresh.SetMaxReportFiles(88);
    EXPECT_EQ(m_admin->SetUserConfig(&fresh, QEL_CONFIG_PART_ALL), 1);
    EXPECT_EQ(maxFiles(), 88u);
    // A user changed meanwhile (its rights are in the settings too) makes an older copy stale as well.
    uint32_t userId = 0;
    ASSERT_EQ(m_admin->AddUser("bob", kUserPass, ZOT_PERM_READ_REPORTS, &userId), 1);
    fresh.SetMaxReportFiles(99);
    EXPECT_EQ(m_admin->SetUserConfig(&fresh, QEL_CONFIG_PART_ALL), 0);
    EXPECT_EQ(maxFiles(), 88u);

    // A right taken away by one copy of the user is not granted back by an older copy.
    auto readUser = [&](ZOT_QelUser* user) {
        ZOT_ConfigObj* raw = nullptr;
        if (!m_admin->GetUserObj("bob", &raw)) return false;
        std::unique_ptr<ZOT_ConfigObj> obj(raw);
        return user->Deserialize(obj.get()) != 0;
    };
    auto sendUser = [&](const ZOT_QelUser& user) {
        ZOT_ConfigObj sent("User");
        return user.Serialize(&sent, QEL_SECRETS_OMIT) ? m_admin->SetUserObj("bob", &sent) : -1;
    };
    ZOT_QelUser first, second;
    ASSERT_TRUE(readUser(&first));
    ASSERT_TRUE(readUser(&second));
    second.SetPermissions(0);
    EXPECT_EQ(sendUser(second), 1);
    first.SetPermissions(ZOT_PERM_READ_REPORTS);
    EXPECT_EQ(sendUser(first), 0);
    EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(m_admin->GetLastReason())) << m_admin->GetLastReason();
    auto rights = [&] {
        return Stored([](ZOT_SearchConfigUser* u) {
            ZOT_QelUser* user = nullptr;
            return u->GetUserList()->GetUser("bob", &user) ? user->GetPermissions() : 0xFFFFFFFFu;
        });
    };
    EXPECT_EQ(rights(), 0u);
    // Read again, it saves.
    ASSERT_TRUE(readUser(&first));
    first.SetPermissions(ZOT_PERM_CONFIGURATION);
    EXPECT_EQ(sendUser(first), 1);
    EXPECT_EQ(rights(), ZOT_PERM_CONFIGURATION);
}

// The SMTP password was typed for a TLS connection: a copy or a file that turns TLS off (a restore with
// EmailSecureConnect=0, a hand edit) brings it back empty, and a setup without TLS that types none is
// refused; the mail test then sends no login at all, neither the password in clear nor an empty one.
TEST_F(ZOT_SearchAgentAdmin, TheSmtpPasswordIsBoundToTlsAndNoLoginGoesWithoutIt) {
    smtp_test::SmtpListener listener;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    using web_test::WebTestSite;
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    const auto setUp = [&] {
        Stored([&](ZOT_SearchConfigUser* u) {
            u->SetEnableEmail(1);
            u->SetEmailServer("127.0.0.1");
            u->SetEmailServerPort(listener.Port());
            u->SetEmailAccount("mailer");
            u->SetEmailAddress("from@trov.test");
            u->SetEmailPassword(kSmtpPass);
            u->SetEmailLogin(1);
            u->SetEmailSecureConnect(1);
            return 0;
        });
        m_server.Save();
    };
    const auto fileTree = [&](ZOT_ConfigObj* tree) {
        std::string path;
        Stored([&](ZOT_SearchConfigUser* u) { return path = u->GetConfigFileName(); });
        return tree->Load(path.c_str(), nullptr) == 1 && ReplaceValues(tree, "EmailSecureConnect", "1", "0") == 1
                   ? path
                   : std::string();
    };
    const struct {
        const char* road;
        std::function<int()> untick; // 1 when the change was taken
        int taken;
        bool live = true; // the change is the running server's (a hand edit is seen by the next load)
    } roads[] = {
        {"an upload", [&] {
             ZOT_ConfigObj tree("UserConfig");
             return fileTree(&tree).empty() ? -1 : m_admin->SetUserConfig(&tree, 0xFFFFFFFF);
         }, 1},
        {"a hand edit of the file", [&] {
             ZOT_ConfigObj tree("UserConfig");
             const std::string path = fileTree(&tree);
             uint32_t error = 0;
             if (path.empty() || !tree.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error)) return -1;
             ZOT_SearchConfigUser reloaded(m_server.m_controller.GetProductConfig(),
                                           m_server.m_controller.GetParams());
             if (!reloaded.Init(m_server.m_controller.GetProductConfig(), nullptr) ||
                 !reloaded.LoadConfig(m_server.m_controller.GetProductConfig()))
                 return -1;
             // Loaded, TLS is off and the password gone.
             return !reloaded.GetEmailPassword()[0] && !reloaded.GetEmailSecureConnect() ? 1 : 2;
         }, 1, false},
        {"the control port's setup", [&] {
             uint32_t status = 0;
             return m_admin->SetupSmtpServer("127.0.0.1", "mailer", "", "from@trov.test", listener.Port(), 0, 0, 1,
                                             0, &status);
         }, 0},
        {"the web's form", [&] {
             tagZOT_HTTP_WEB_DATA data;
             snprintf(data.sessionId, sizeof(data.sessionId), "%s", sid.c_str());
             char token[260] = "";
             web->BuildPostToken(&data, token, sizeof(token), nullptr);
             std::vector<std::pair<std::string, std::string>> fields = {
                 {"token", token},           {"smtp_enable", "on"},    {"smtp_server", "127.0.0.1"},
                 {"smtp_port", std::to_string(listener.Port())},        {"smtp_login", "on"},
                 {"smtp_user", "mailer"},    {"smtp_password", ""},    {"smtp_connect_mode", "0"},
                 {"smtp_email_address", "from@trov.test"}};
             const auto a = WebTestSite::Send(*web, "/setup_smtp?sid=" + sid, WebTestSite::Cookie(sid), &fields);
             return a.page.find(ZOT_SmtpSetupRules::MISSING_PASSWORD) == std::string::npos ? 1 : 0;
         }, 0},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        setUp();
        EXPECT_EQ(r.untick(), r.taken);
        if (!r.live) continue;
        const auto [password, secure] = Stored([](ZOT_SearchConfigUser* u) {
            return std::pair{std::string(u->GetEmailPassword()), u->GetEmailSecureConnect()};
        });
        // Taken: TLS is off and the password gone; refused: both as they were.
        EXPECT_EQ(password, r.taken ? "" : kSmtpPass);
        EXPECT_EQ(secure, r.taken ? 0 : 1);
    }
    // The test with the password emptied and the login on: refused without a word to the server.
    setUp();
    Stored([](ZOT_SearchConfigUser* u) {
        u->SetEmailSecureConnect(0);
        u->SetEmailPassword("");
        return 0;
    });
    uint32_t status = 99;
    EXPECT_EQ(m_admin->TestSmtpServer(&status), 1);
    EXPECT_EQ(status, 0u);
    for (const auto& session : listener.Sessions()) EXPECT_TRUE(session.authPlain.empty()) << session.authPlain;
    EXPECT_EQ(listener.Connections(), 0);
}

// A password written into the ODBC connection string is the data source's password on every road that
// sets the data source: taken out of the text, kept as the secret (sealed in the file, never in a reply
// or a backup), and bound to the data source like a typed one.
TEST_F(ZOT_SearchAgentAdmin, APasswordInTheConnectionStringIsTheDataSourcesPassword) {
    using web_test::WebTestSite;
    auto web = StartWeb();
    ASSERT_NE(web, nullptr);
    const std::string sid = WebTestSite::Login(*web, m_account.c_str(), kAccountPass);
    ASSERT_EQ(sid.size(), 32u);
    const std::string bare = "Driver=PostgreSQL;Server=127.0.0.1;Port=5432;Database=trov";
    constexpr const char* kInline = "inline-odbc-6Pq2";
    const struct {
        const char* road;
        std::string source; // as given
        std::function<int(const std::string&)> set;
    } roads[] = {
        {"an upload", bare + ";Pwd=" + kInline, [&](const std::string& source) {
             QEL_Config product{QEL_PRODUCT_SERVER};
             ZOT_SearchConfigUser copy{&product, nullptr};
             if (!m_admin->GetUserConfig(&product, &copy)) return 0;
             copy.SetOdbcDataSource(source.c_str());
             copy.SetOdbcUser("dbuser");
             return m_admin->SetUserConfig(&copy, QEL_CONFIG_PART_ALL);
         }},
        {"the web's form, braced", "PWD={" + std::string(kInline) + "};" + bare, [&](const std::string& source) {
             tagZOT_HTTP_WEB_DATA data;
             snprintf(data.sessionId, sizeof(data.sessionId), "%s", sid.c_str());
             char token[260] = "";
             web->BuildPostToken(&data, token, sizeof(token), nullptr);
             std::vector<std::pair<std::string, std::string>> fields = {{"token", token},
                                                                        {"odbc_data_source", source},
                                                                        {"odbc_user", "dbuser"},
                                                                        {"odbc_password", ""}};
             const auto a = WebTestSite::Send(*web, "/setup_odbc?sid=" + sid, WebTestSite::Cookie(sid), &fields);
             return a.page.find("Password is missing") == std::string::npos ? 1 : 0;
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        Stored([](ZOT_SearchConfigUser* u) {
            u->SetOdbcDataSource("");
            u->SetOdbcPassword("");
            return 0;
        });
        EXPECT_EQ(r.set(r.source), 1);
        const auto [source, password] = Stored([](ZOT_SearchConfigUser* u) {
            return std::pair{std::string(u->GetOdbcDataSource()), std::string(u->GetOdbcPassword())};
        });
        EXPECT_EQ(source, bare);
        EXPECT_EQ(password, kInline);
        // Neither the file nor what a client reads holds it in clear.
        std::string path;
        Stored([&](ZOT_SearchConfigUser* u) { return path = u->GetConfigFileName(); });
        ZOT_ConfigObj file("UserConfig");
        ASSERT_EQ(file.Load(path.c_str(), nullptr), 1);
        EXPECT_EQ(Dump(&file).find(kInline), std::string::npos);
        ZOT_ConfigObj* raw = nullptr;
        ASSERT_EQ(m_admin->GetUserConfig(&raw), 1);
        std::unique_ptr<ZOT_ConfigObj> reply(raw);
        EXPECT_EQ(Dump(reply.get()).find(kInline), std::string::npos);
        const auto page = WebTestSite::Send(*web, "/setup_odbc?sid=" + sid, WebTestSite::Cookie(sid));
        EXPECT_EQ(page.page.find(kInline), std::string::npos);
    }
    // Bound like a typed one: a copy naming another data source gets none.
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser moved{&product, nullptr};
    ASSERT_EQ(m_admin->GetUserConfig(&product, &moved), 1);
    moved.SetOdbcDataSource((bare + "2").c_str());
    ASSERT_EQ(m_admin->SetUserConfig(&moved, QEL_CONFIG_PART_ALL), 1);
    EXPECT_EQ(Stored([](ZOT_SearchConfigUser* u) { return std::string(u->GetOdbcPassword()); }), "");
}

// A row of the report database that no report id can name is not listed: the database list says so
// (trovix prints it before the list), as the web and the GUI's database browser do.
TEST_F(ZOT_SearchAgentAdmin, TheDatabaseListSaysWhichRowsItLeavesOut) {
    TempDir db;
    const std::string connection = sql_test::SqliteConnStr(db.Path());
    Stored([&](ZOT_SearchConfigUser* u) {
        u->SetEnableOdbc(1);
        u->SetOdbcDataSource(connection.c_str());
        return 0;
    });
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    ZOT_SearchReport report;
    report.SetDate("2026/12/18");
    report.SetTime("11:00:00");
    report.SetHostName("listhost");
    uint32_t id = 0;
    ASSERT_TRUE(manager.ExportReport(&report, &id)) << manager.GetLastErrorText();
    std::string table;
    ASSERT_TRUE(manager.GetTableName("reports", &table));
    struct Case {
        const char* what;
        std::vector<std::string> rows; // report ids of rows added to the one stored
        std::string said;
    };
    const Case cases[] = {
        {"every row listed", {}, ""},
        {"one id past 32 bits", {"4294967296"},
         "1 row of the report database left out: its report id does not fit (0 to 4294967294) - report_id "
         "4294967296 (2026/12/18 12:00:00)\n"},
        {"and one negative", {"-5"},
         "2 rows of the report database left out: their report id does not fit (0 to 4294967294) - report_id "
         "-5 (2026/12/18 12:00:00), report_id 4294967296 (2026/12/18 12:00:00)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& row : c.rows)
            ASSERT_TRUE(manager.Execute(("INSERT INTO " + table +
                                         " (report_id, report_key, report_type, report_date, report_time, "
                                         "host_name) VALUES (" +
                                         row + ", 'odd " + row + "', 208, '2026/12/18', '12:00:00', 'odd')")
                                            .c_str()))
                << manager.GetLastErrorText();
        ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
        uint32_t status = 0;
        ASSERT_EQ(m_admin->GetReportIndex(1, &status, &index), 1);
        EXPECT_EQ(index.Count(), 1u);
        EXPECT_EQ(m_admin->GetLastNotes(), c.said);
    }
}
