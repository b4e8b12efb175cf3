#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "common/PamWrapperTest.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "trovsrs/AgentTestServer.h"
#include "trovsrs/core/ZOT_SystemAccountCheck.h"

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using agent_test::AgentTestServer;
using agent_test::LoginOutcome;

namespace {

constexpr const char* kAuthFailed = "Trovix Server authentication failed.";
constexpr const char* kPleaseLogin = "Please, login with a valid user name and password.";
constexpr const char* kNotEnough =
    "The client user has not enough permissions to perform the requested operation.";
constexpr const char* kInvalidUserId = "The client user ID is invalid";

// "Permission to 'Run Commands' has been denied.": the permission's display name.
std::string Denied(uint32_t bit) {
    return std::string("Permission to '") + QEL_GetUserPermissionName(bit) + "' has been denied.";
}

// ---- Calling any operation by its id, with plain arguments -------------------------------------------
struct OpArgs {
    OpArgs() = default;
    OpArgs(const OpArgs&) = delete;
    OpArgs& operator=(const OpArgs&) = delete;
    ~OpArgs() {
        for (ZOT_ConfigObj* o : outObjects)
            delete o;
    }
    ZOT_ConfigObj** NextOut() {
        outObjects.push_back(nullptr);
        return &outObjects.back();
    }
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    const char* inText = "x";
    char text[ZOT_SEARCH_PATH_CAPACITY] = "";
    ZOT_ConfigObj inObject{"Arg"};
    std::deque<ZOT_ConfigObj*> outObjects;
};

#define ARG_IN(kind, name) , ARG_IN_##kind
#define ARG_IN_U32 args.u32
#define ARG_IN_U64 args.u64
#define ARG_IN_TXT args.inText
#define ARG_IN_PATH args.inText
#define ARG_IN_OBJ &args.inObject
#define ARG_OUT(kind, name) , ARG_OUT_##kind
#define ARG_OUT_U32 &args.u32
#define ARG_OUT_U64 &args.u64
#define ARG_OUT_TXT args.text
#define ARG_OUT_PATH args.text
#define ARG_OUT_OBJ args.NextOut()

int CallOperation(ZOT_SearchClient* client, uint32_t op) {
    OpArgs args;
    switch (op) {
#define CALL_CASE(Name, order, req, rep)                                                                     \
    case ZOT_SEARCH_OP_##Name:                                                                               \
        return client->Name(ZOT_SEARCH_LIST(order, req, rep, ARG_IN, ARG_OUT));
        ZOT_SEARCH_OPERATIONS(CALL_CASE)
#undef CALL_CASE
    default:
        return -1;
    }
}

// ImportReport is refused by the server stub before any agent sees it unless the connection was issued
// the file name; the gates of the other 111 are seen from here.
bool ReachesTheAgent(uint32_t op) {
    return op != ZOT_SEARCH_OP_LoginEx2 && op != ZOT_SEARCH_OP_ImportReport;
}

class ZOT_SearchAgentLogin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        m_account = m_server.GetServerUserName();
        m_server.SetServerPassword("account's own pass");
        m_aliceId = m_server.AddUser("alice", "alice pass", 0x4FF);
    }

    AgentTestServer m_server;
    std::string m_account;
    uint32_t m_aliceId = 0;
};

} // namespace

// ---- The gate harness over every operation -----------------------------------------------------------

// Before its login a connection may send the login only: anything else closes it at once, and a peer that
// keeps trying fills the log with one line, not two per request.
TEST_F(ZOT_SearchAgentLogin, BeforeLoginAnyOtherRequestClosesTheConnection) {
    ZOT_CaptureLogSink log;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op) {
        if (op == ZOT_SEARCH_OP_LoginEx2) continue;
        const char* name = g_zotSearchOperations[op].name;
        auto client = m_server.Connect();
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(CallOperation(client.get(), op), 0) << name;
        EXPECT_EQ(client->GetStatusCode(), ZOT_NET_ERR_CLOSED) << name;
    }
    size_t refusals = 0;
    for (const auto& entry : log.GetEntries()) {
        if (std::string(entry.text).find("before its login; connection closed") != std::string::npos)
            ++refusals;
        EXPECT_EQ(std::string(entry.text).find(kAuthFailed), std::string::npos) << entry.text;
    }
    // One line per source every 10 s: a slow (instrumented) run may span a second period.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(refusals, 1u);
    EXPECT_LE(refusals, 1u + static_cast<size_t>(seconds / 10)) << "over " << seconds << " s";
}

// Walks the permission table itself: no operation is left unnamed, and for each bit a user holding every
// other right is refused exactly the operations that need it (those that need a login only are refused
// before the login, above).
TEST_F(ZOT_SearchAgentLogin, AUserLackingOneBitIsRefusedExactlyTheOperationsOfThatBit) {
    std::set<uint32_t> bits;
    for (const tagZOT_SEARCH_GATE& gate : g_zotSearchGates) {
        EXPECT_NE(gate.permission, ZOT_GATE_UNNAMED) << g_zotSearchOperations[gate.op].name;
        EXPECT_EQ(gate.ungated, gate.op == ZOT_SEARCH_OP_LoginEx2) << g_zotSearchOperations[gate.op].name;
        if (gate.permission) bits.insert(gate.permission);
        if (gate.also) bits.insert(gate.also);
    }
    ASSERT_EQ(bits.size(), 13u);
    // Served operations take effect: the one that deletes every user, the caller too, comes last.
    std::vector<uint32_t> order;
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op)
        if (op != ZOT_SEARCH_OP_DeleteAllUsers) order.push_back(op);
    order.push_back(ZOT_SEARCH_OP_DeleteAllUsers);
    ZOT_CaptureLogSink log;
    for (uint32_t bit : bits) {
        const std::string user = "lacks-" + std::to_string(bit);
        const uint32_t id = m_server.AddUser(user.c_str(), "pass", ~bit);
        auto client = m_server.Connect();
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(AgentTestServer::Login(client.get(), user.c_str(), "pass"), (LoginOutcome{1, 1, id, ~bit}));
        for (uint32_t op : order) {
            if (!ReachesTheAgent(op)) continue;
            const char* name = g_zotSearchOperations[op].name;
            const bool gated = g_zotSearchGates[op].permission == bit || g_zotSearchGates[op].also == bit;
            log.Clear();
            // The others may succeed or fail on their own grounds: only the refusal is looked at.
            const int result = CallOperation(client.get(), op);
            if (gated) {
                EXPECT_EQ(result, 0) << name;
            }
            EXPECT_EQ(log.Contains(Denied(bit), 5), gated) << name << " without bit " << bit;
            EXPECT_EQ(log.Contains(kNotEnough, 5), gated) << name << " without bit " << bit;
            EXPECT_FALSE(log.Contains(kAuthFailed)) << name;
        }
    }
}

TEST_F(ZOT_SearchAgentLogin, TheServerAccountIsNeverRefusedByAGate) {
    auto client = m_server.Connect();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(AgentTestServer::Login(client.get(), m_account.c_str(), "account's own pass"),
              (LoginOutcome{1, 1, 0xFFFFFFFF, 0xFFFFFFFF}));
    ZOT_CaptureLogSink log;
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op) {
        if (!ReachesTheAgent(op)) continue;
        CallOperation(client.get(), op);
    }
    EXPECT_FALSE(log.Contains("has been denied"));
    EXPECT_FALSE(log.Contains(kAuthFailed));
}

// ---- Signature logins -----------------------------------------------------------------------------------

TEST_F(ZOT_SearchAgentLogin, SignatureLogins) {
    const struct {
        const char* user;
        const char* password;
        LoginOutcome expected;
    } cases[] = {
        {"alice", "alice pass", {1, 1, m_aliceId, 0x4FF}},
        {"alice", "wrong", {1, 0, m_aliceId, 0x4FF}},
        {m_account.c_str(), "account's own pass", {1, 1, 0xFFFFFFFF, 0xFFFFFFFF}},
        // Another name with the account's password is not the account.
        {"mallory", "account's own pass", {1, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
        {m_account.c_str(), "alice pass", {1, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    ZOT_CaptureLogSink log;
    for (const auto& c : cases) {
        log.Clear();
        EXPECT_EQ(m_server.ConnectAndLogin(c.user, c.password), c.expected) << c.user << "/" << c.password;
        if (c.expected.status) {
            EXPECT_TRUE(log.Contains(std::string(c.user) + "@", 3)) << c.user;
            EXPECT_TRUE(log.Contains(" - Connected", 3)) << c.user;
        } else {
            EXPECT_TRUE(log.Contains("failed login of " + std::string(c.user) + " from 127.0.0.1:", 4))
                << c.user;
            EXPECT_TRUE(log.Contains("(1 in a row): User authentication failed.", 4)) << c.user;
        }
        // Nothing secret reaches the log.
        for (const auto& entry : log.GetEntries())
            EXPECT_EQ(entry.text.find(c.password), std::string::npos) << entry.text;
    }
}

// The host name a client sends is its own word: the login and logout lines escape it (control bytes and
// invalid UTF-8 as '?'), so it cannot forge or break a line of the log.
TEST_F(ZOT_SearchAgentLogin, TheLoginLineEscapesTheClientsHostName) {
    ZOT_SetIdentityOverride("evil\n2026-12-17 00:00:00 forged\x1b[2J\xff", "user");
    ZOT_CaptureLogSink log;
    const LoginOutcome outcome = m_server.ConnectAndLogin("alice", "alice pass");
    ZOT_ClearIdentityOverride();
    EXPECT_EQ(outcome, (LoginOutcome{1, 1, m_aliceId, 0x4FF}));
    EXPECT_TRUE(log.Contains("alice@evil?2026-12-17 00:00:00 forged?[2J? - Connected", 3));
    EXPECT_TRUE(test_wait::WaitFor(
        [&] { return log.Contains("alice@evil?2026-12-17 00:00:00 forged?[2J? - disconnected", 3); }));
    for (const auto& entry : log.GetEntries())
        EXPECT_EQ(entry.text.find_first_of("\n\x1b"), std::string::npos) << entry.text;
}

TEST_F(ZOT_SearchAgentLogin, TheAccountsSignatureOpensNoOtherName) {
    auto client = m_server.Connect();
    ASSERT_NE(client, nullptr);
    ZOT_NetTransport* transport = client->GetNetTransport();
    char signature[65];
    ASSERT_TRUE(ZOT_BuildLoginSignature(m_account.c_str(), "account's own pass",
                                        transport->GetServerStartTime(), transport->GetServerConnectTime(),
                                        signature, sizeof(signature)));
    // The account's valid signature under a name nobody listed: refused, not the unrestricted account.
    uint32_t status = 0;
    EXPECT_EQ(agent_test::SendLoginData(client.get(),
                                        {{"HostName", "h"}, {"UserName", "mallory"}, {"AuthSig", signature}},
                                        &status),
              1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(agent_test::SendLoginData(client.get(),
                                        {{"HostName", "h"}, {"UserName", m_account}, {"AuthSig", signature}},
                                        &status),
              1);
    EXPECT_EQ(status, 1u);
}

TEST_F(ZOT_SearchAgentLogin, TheServerAccountNeverLogsInWithAPasswordEveryCopyKnows) {
    for (const char* password : {QEL_DEFAULT_LOGIN_PASSWORD, ""}) {
        m_server.SetServerPassword(password);
        EXPECT_EQ(m_server.ConnectAndLogin(m_account.c_str(), password),
                  (LoginOutcome{1, 0, 0xFFFFFFFF, 0xFFFFFFFF}))
            << "'" << password << "'";
    }
}

TEST_F(ZOT_SearchAgentLogin, UnusableLoginDataFailsTheOperationNotTheStatus) {
    auto client = m_server.Connect();
    ASSERT_NE(client, nullptr);
    char signature[65];
    ZOT_NetTransport* transport = client->GetNetTransport();
    ASSERT_TRUE(ZOT_BuildLoginSignature("alice", "alice pass", transport->GetServerStartTime(),
                                        transport->GetServerConnectTime(), signature, sizeof(signature)));
    const struct {
        std::vector<std::pair<const char*, std::string>> fields;
        const char* message;
    } cases[] = {
        {{{"HostName", "h"}, {"UserName", "alice"}, {"AuthSig", ""}}, "(no signature)"},
        {{{"UserName", "alice"}, {"AuthSig", signature}}, "(no host name)"},
        {{{"HostName", "h"}, {"AuthSig", signature}}, "(no user name)"},
    };
    ZOT_CaptureLogSink log;
    for (const auto& c : cases) {
        log.Clear();
        EXPECT_EQ(agent_test::SendLoginData(client.get(), c.fields), 0) << c.message;
        EXPECT_TRUE(log.Contains(std::string(": the login data is invalid ") + c.message, 4)) << c.message;
    }
    // The same data complete log in.
    EXPECT_EQ(agent_test::SendLoginData(client.get(),
                                        {{"HostName", "h"}, {"UserName", "alice"}, {"AuthSig", signature}}),
              1);
    log.Clear();
    CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus);
    EXPECT_FALSE(log.Contains(kAuthFailed));
}

TEST_F(ZOT_SearchAgentLogin, ALoginThatFailsLogsTheConnectionOut) {
    ZOT_CaptureLogSink log;
    // A wrong password, then data without a user name: each ends an earlier login, so the next request is
    // one before a login and closes the connection.
    for (int wrongPassword : {1, 0}) {
        auto client = m_server.Connect();
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(AgentTestServer::Login(client.get(), "alice", "alice pass").status, 1u);
        EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 1);
        if (wrongPassword)
            EXPECT_EQ(AgentTestServer::Login(client.get(), "alice", "wrong").status, 0u);
        else
            EXPECT_EQ(agent_test::SendLoginData(client.get(), {{"HostName", "h"}}), 0);
        EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 0) << wrongPassword;
        EXPECT_EQ(client->GetStatusCode(), ZOT_NET_ERR_CLOSED) << wrongPassword;
    }
}

TEST_F(ZOT_SearchAgentLogin, AChangedOrDeletedUserAffectsItsOpenConnection) {
    auto client = m_server.Connect();
    ASSERT_NE(client, nullptr);
    const uint32_t id = m_server.AddUser("runner", "pass", ZOT_PERM_RUN);
    ASSERT_EQ(AgentTestServer::Login(client.get(), "runner", "pass"), (LoginOutcome{1, 1, id, ZOT_PERM_RUN}));
    ZOT_SearchConfigUser* config = m_server.m_controller.GetUserConfig();
    ZOT_CaptureLogSink log;
    CallOperation(client.get(), ZOT_SEARCH_OP_StopAllTasks);
    EXPECT_FALSE(log.Contains("has been denied"));
    {
        ZOT_MutexLock owner(*config->GetMutex());
        ZOT_QelUser* user = nullptr;
        ASSERT_TRUE(config->GetUserList()->GetUser(id, &user));
        user->SetPermissions(ZOT_PERM_READ_REPORTS);
        m_server.Save();
    }
    log.Clear();
    CallOperation(client.get(), ZOT_SEARCH_OP_StopAllTasks);
    EXPECT_TRUE(log.Contains(Denied(ZOT_PERM_RUN), 5));
    EXPECT_TRUE(log.Contains(kNotEnough, 5));
    // Other permissions stay: an operation that needs no bit passes.
    EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 1);
}

// The connection of an account ends when the account's password changes, it is renamed or deleted, or
// (for the server's own account) the server password changes, whoever made the change.
TEST_F(ZOT_SearchAgentLogin, AnAccountsConnectionEndsWhenItsPasswordOrNameChangesOrItGoes) {
    ZOT_SearchConfigUser* config = m_server.m_controller.GetUserConfig();
    const uint32_t id = m_server.AddUser("runner", "pass", ZOT_PERM_RUN);
    auto change = [&](const std::function<void(ZOT_QelUser*)>& f) {
        ZOT_MutexLock owner(*config->GetMutex());
        ZOT_QelUser* user = nullptr;
        ASSERT_TRUE(config->GetUserList()->GetUser(id, &user));
        f(user);
        m_server.Save();
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::function<void()> undo;
    } cases[] = {
        {"password", [&] { change([](ZOT_QelUser* u) { u->SetPassword("new pass"); }); },
         [&] { change([](ZOT_QelUser* u) { u->SetPassword("pass"); }); }},
        {"name",
         [&] {
             change([&](ZOT_QelUser* u) {
                 u->SetUserName("walker");
                 config->GetUserList()->SetItemName(id, "walker");
             });
         },
         [&] {
             change([&](ZOT_QelUser* u) {
                 u->SetUserName("runner");
                 config->GetUserList()->SetItemName(id, "runner");
             });
         }},
        {"permissions only", [&] { change([](ZOT_QelUser* u) { u->SetPermissions(ZOT_PERM_RUN | 1); }); },
         [] {}},
    };
    for (const auto& c : cases) {
        auto client = m_server.Connect();
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(AgentTestServer::Login(client.get(), "runner", "pass").status, 1u) << c.what;
        // Found unchanged once before: the change must still be noticed.
        ASSERT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 1) << c.what;
        ZOT_CaptureLogSink log;
        c.act();
        const bool ends = std::string(c.what) != "permissions only";
        EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), ends ? 0 : 1) << c.what;
        EXPECT_EQ(log.Contains("the account runner was changed or deleted", 4), ends) << c.what;
        // The server closed it: nothing more passes.
        if (ends) EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 0) << c.what;
        c.undo();
    }
    // Deleted.
    auto client = m_server.Connect();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(AgentTestServer::Login(client.get(), "runner", "pass").status, 1u);
    {
        ZOT_MutexLock owner(*config->GetMutex());
        ASSERT_TRUE(config->GetUserList()->DeleteRecord(id));
        m_server.Save();
    }
    EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 0);
    EXPECT_EQ(CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus), 0);
    EXPECT_EQ(client->GetStatusCode(), ZOT_NET_ERR_CLOSED);
    // The server's own account: its password changed.
    auto admin = m_server.Connect();
    ASSERT_NE(admin, nullptr);
    ASSERT_EQ(AgentTestServer::Login(admin.get(), m_account.c_str(), "account's own pass").status, 1u);
    EXPECT_EQ(CallOperation(admin.get(), ZOT_SEARCH_OP_GetStatus), 1);
    m_server.SetServerPassword("another pass");
    EXPECT_EQ(CallOperation(admin.get(), ZOT_SEARCH_OP_GetStatus), 0);
    EXPECT_EQ(CallOperation(admin.get(), ZOT_SEARCH_OP_GetStatus), 0);
    EXPECT_EQ(admin->GetStatusCode(), ZOT_NET_ERR_CLOSED);
}

// A name is the peer's to choose: bytes that are not UTF-8 reach the log as '?', like control bytes.
TEST_F(ZOT_SearchAgentLogin, FailedLoginNamesReachTheLogEscaped) {
    ZOT_CaptureLogSink log;
    EXPECT_EQ(m_server.ConnectAndLogin("b\xFFob\xC3\x1B", "wrong").status, 0u);
    EXPECT_TRUE(log.Contains("failed login of b?ob?? from", 4));
}

// A failed login is one line in the log, which says why, and the connection's end adds none: failed logins
// from many addresses then cost the message log no more than the budget they share allows.
TEST_F(ZOT_SearchAgentLogin, AFailedLoginIsOneLine) {
    auto client = m_server.Connect(); // the client's own line about the certificate comes first
    ASSERT_NE(client, nullptr);
    ZOT_CaptureLogSink log;
    EXPECT_EQ(AgentTestServer::Login(client.get(), "alice", "wrong").status, 0u);
    client.reset();
    EXPECT_TRUE(test_wait::WaitFor([&] { return m_server.m_factory->GetAgentCount() == 0; }));
    std::string told;
    int lines = 0;
    for (const auto& entry : log.GetEntries())
        if (entry.level >= ZOT_LOG_INFO) {
            ++lines;
            told += entry.text + "\n";
        }
    EXPECT_EQ(lines, 1) << told;
    EXPECT_TRUE(std::regex_search(told, std::regex("^ZOT_SearchAgent::LoginEx2: failed login of alice from "
                                                   "127\\.0\\.0\\.1:[0-9]+ \\(1 in a row\\): User "
                                                   "authentication failed\\.\n")))
        << told;
}

TEST_F(ZOT_SearchAgentLogin, TheFifthFailedLoginInARowClosesTheConnection) {
    ZOT_CaptureLogSink log;
    auto client = m_server.Connect();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(test_wait::WaitFor([&] { return m_server.m_factory->GetAgentCount() == 1; }));
    for (uint32_t k = 1; k <= ZOT_SearchAgent::kMaxFailedLogins; ++k) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(AgentTestServer::Login(client.get(), "alice", "wrong"),
                  (LoginOutcome{1, 0, m_aliceId, 0x4FF}))
            << k;
        // Each failure costs the peer about a second.
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900)) << k;
    }
    EXPECT_TRUE(test_wait::WaitFor([&] { return m_server.m_factory->GetAgentCount() == 0; }))
        << "the connection stays open after " << ZOT_SearchAgent::kMaxFailedLogins << " failed logins";
    EXPECT_TRUE(log.Contains("failed login of alice from 127.0.0.1:", 4));
    EXPECT_TRUE(log.Contains("(5 in a row; connection closed): User authentication failed.", 4));
    EXPECT_EQ(AgentTestServer::Login(client.get(), "alice", "alice pass").result, 0);
    // Five failures also lock the address out for a while: even the right password is refused, unchecked,
    // on a new connection, with one line for the address.
    log.Clear();
    EXPECT_EQ(m_server.ConnectAndLogin("alice", "alice pass"), (LoginOutcome{1, 0, 0xFFFFFFFF, 0}));
    // The server machine's peers count as the user holding their socket.
    EXPECT_TRUE(log.Contains("too many failed logins from local user " + std::to_string(getuid()), 4));
}

// ---- Password logins through PAM ------------------------------------------------------------------------
// PAM runs in a child copy of this test program with pam_wrapper preloaded (common/PamWrapperTest.h); the
// child runs a server in mode 1 (a configured logon mode 0 counts as 1) and prints what its logins gave.

namespace {

std::string Describe(const LoginOutcome& o) {
    char text[80];
    snprintf(text, sizeof(text), "%d %u %d %x", o.result, o.status, static_cast<int32_t>(o.userId),
             o.permissions);
    return text;
}

int RunPamLoginChild() {
    if (!getenv("TROVSRS_AGENT_PAM_CHILD")) return 0;
    std::string line = "no server";
    {
        AgentTestServer server;
        if (server.Start()) {
            {
                ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetEnableOsLogon(1);
                config->SetServerLogonMode(0);
                server.Save();
            }
            // The list's password plays no part in this mode.
            server.AddUser("alice", "not the system's", 0x4FF);
            server.SetServerPassword("account pass 5Lm");
            line = Describe(server.ConnectAndLogin("alice", "s3cret pass")) + "|" +
                   Describe(server.ConnectAndLogin("alice", "wrong")) + "|" +
                   Describe(server.ConnectAndLogin(server.GetServerUserName().c_str(), "account pass 5Lm")) +
                   "|";
            auto client = server.Connect();
            if (client) {
                line += Describe(AgentTestServer::Login(client.get(), "bob", "bob pass"));
                ZOT_CaptureLogSink log;
                CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus);
                line += log.Contains(kAuthFailed) ? "|refused" : "|passed";
                log.Clear();
                CallOperation(client.get(), ZOT_SEARCH_OP_StopAllTasks);
                line += log.Contains(Denied(ZOT_PERM_RUN), 5) && log.Contains(kInvalidUserId, 5)
                            ? "|invalid id"
                            : "|not refused";
                log.Clear();
                line +=
                    agent_test::SendLoginData(client.get(), {{"HostName", "h"}, {"UserName", "bob"}}) == 0 &&
                            log.Contains("in a row): the login data is invalid (no password)", 4)
                        ? "|no password"
                        : "|password not missed";
            }
        }
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_pamLoginChild = RunPamLoginChild();

// A connection of a system account asks PAM again once the check is due: an account gone from PAM, one
// whose password was changed, or every system account once they are no longer allowed, is refused at its
// next request.
int RunPamRecheckChild() {
    if (!getenv("TROVSRS_AGENT_PAM_RECHECK_CHILD")) return 0;
    std::string line = "no server";
    {
        AgentTestServer server;
        if (server.Start()) {
            ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
            {
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetEnableOsLogon(1);
                config->SetServerLogonMode(0);
                server.Save();
            }
            // dave's password is changed (chpasswd) while he is connected.
            const char* shadow = getenv("TROVSRS_AGENT_PAM_SHADOW");
            std::ofstream(shadow) << "dave:$6$salt$hash:19000:0:99999:7:::\n";
            ZOT_SetShadowFileForTests(shadow);
            auto bob = server.Connect(), carol = server.Connect(), dave = server.Connect();
            line = "no login";
            if (bob && carol && dave && AgentTestServer::Login(bob.get(), "bob", "bob pass").status == 1 &&
                AgentTestServer::Login(carol.get(), "carol", "carol pass").status == 1 &&
                AgentTestServer::Login(dave.get(), "dave", "dave pass").status == 1) {
                const auto ask = [](ZOT_SearchClient* client) {
                    if (CallOperation(client, ZOT_SEARCH_OP_GetStatus) == 1) return std::string(" passed");
                    return strstr(client->GetLastReason(), "can no longer be used here")
                               ? std::string(" refused")
                               : std::string(" failed");
                };
                uint64_t now = ZOT_GetAbsTime();
                const uint64_t due = (ZOT_SystemAccountCheck::CHECK_SECONDS + 1) * ZOT_ABS_TIME_PER_SECOND;
                std::string bobs = "bob:", carols = "carol:", daves = "dave:";
                bobs += ask(bob.get());
                carols += ask(carol.get());
                daves += ask(dave.get());
                // bob leaves PAM: still served until the check is due.
                std::ofstream(getenv("TROVSRS_AGENT_PAM_PASSDB"))
                    << "carol:carol pass:" << ZOT_LOGON_SERVICE << "\ndave:dave pass:" << ZOT_LOGON_SERVICE
                    << "\n";
                std::ofstream(shadow) << "dave:$6$other$hash:19001:0:99999:7:::\n";
                bobs += ask(bob.get());
                daves += ask(dave.get());
                ZOT_ScopedClockOverride later(now += due, 0);
                bobs += ask(bob.get());
                carols += ask(carol.get());
                daves += ask(dave.get());
                {
                    ZOT_MutexLock owner(*config->GetMutex());
                    config->SetEnableOsLogon(0);
                    server.Save();
                }
                carols += ask(carol.get());
                ZOT_ScopedClockOverride evenLater(now += due, 0);
                carols += ask(carol.get());
                line = bobs + "|" + carols + "|" + daves;
            }
        }
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_pamRecheckChild = RunPamRecheckChild();

class ZOT_SearchAgentPam : public PamWrapperTest {};

} // namespace

TEST_F(ZOT_SearchAgentPam, PasswordLoginsChecksTheSystemAccountAndTheListGivesTheBits) {
    WriteService(ZOT_LOGON_SERVICE, std::string("alice:s3cret pass:") + ZOT_LOGON_SERVICE +
                                        "\nbob:bob pass:" + ZOT_LOGON_SERVICE + "\n");
    // alice: listed (the first user: id 0), her bits; wrong password refused; the server account, which is
    // no system account, keeps every right in this mode too; bob: a system account only, logged in with no
    // bits.
    EXPECT_EQ(RunChild({{"TROVSRS_AGENT_PAM_CHILD", "1"}}, "login"),
              "1 1 0 4ff|1 0 0 4ff|1 1 -1 ffffffff|1 1 -1 0|passed|invalid id|no password");
}

TEST_F(ZOT_SearchAgentPam, AConnectionOfASystemAccountThatPamNoLongerAcceptsIsRefusedOnceChecked) {
    WriteService(ZOT_LOGON_SERVICE, std::string("bob:bob pass:") + ZOT_LOGON_SERVICE +
                                        "\ncarol:carol pass:" + ZOT_LOGON_SERVICE + "\ndave:dave pass:" +
                                        ZOT_LOGON_SERVICE + "\n");
    EXPECT_EQ(RunChild({{"TROVSRS_AGENT_PAM_RECHECK_CHILD", "1"},
                        {"TROVSRS_AGENT_PAM_PASSDB", m_dir.File("passdb")},
                        {"TROVSRS_AGENT_PAM_SHADOW", m_dir.File("shadow")}},
                       "re-check"),
              "bob: passed passed refused|carol: passed passed passed refused|dave: passed passed refused");
}

// ---- Logins on several connections while the user list changes ----------------------------------------

TEST(ZOT_SearchAgentThreads, LoginsAndLogoutsWhileUsersAreAddedAndDeleted) {
    AgentTestServer server;
    ASSERT_TRUE(server.Start());
    constexpr int kClients = 4;
    constexpr int kLoginRounds = 6;
    std::vector<uint32_t> ids;
    for (int k = 0; k < kClients; ++k)
        ids.push_back(server.AddUser(("user-" + std::to_string(k)).c_str(), "pass", ZOT_PERM_RUN));
    std::atomic<int> running{kClients};
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k)
        clients.emplace_back([&, k] {
            const std::string user = "user-" + std::to_string(k);
            for (int round = 0; round < kLoginRounds; ++round) {
                auto client = server.Connect();
                if (!client) break;
                const LoginOutcome o = AgentTestServer::Login(client.get(), user.c_str(), "pass");
                if (o.result != 1 || o.status != 1 || o.userId != ids[size_t(k)]) ++refused;
                // Gated and ungated operations read the user list while it changes.
                CallOperation(client.get(), ZOT_SEARCH_OP_StopAllTasks);
                CallOperation(client.get(), ZOT_SEARCH_OP_GetStatus);
                AgentTestServer::Login(client.get(), user.c_str(), "pass");
                CallOperation(client.get(), ZOT_SEARCH_OP_DeleteUser);
            }
            --running;
        });
    // Other users come and go, and the logged-in users' bits change, meanwhile.
    ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
    for (int i = 0; running.load() > 0; ++i) {
        const uint32_t id = server.AddUser(("churn-" + std::to_string(i)).c_str(), "pass", 0xFFFF);
        ZOT_MutexLock owner(*config->GetMutex());
        config->GetUserList()->DeleteRecord(id);
        ZOT_QelUser* user = nullptr;
        if (config->GetUserList()->GetUser(ids[size_t(i) % ids.size()], &user))
            user->SetPermissions(i % 2 ? ZOT_PERM_RUN : ZOT_PERM_RUN | ZOT_PERM_USERS);
        server.Save();
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_TRUE(test_wait::WaitFor([&] { return server.m_factory->GetAgentCount() == 0; }));
}
