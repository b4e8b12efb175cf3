// ConnectNetworkDrive and DisconnectNetworkDrive through the control server against the loopback smbd.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "common/SmbServer.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqelsmb/network/QEL_SmbContext.h"
#include "libqelsmb/network/ZOT_NetDrive.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/AgentTestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

using agent_test::AgentTestServer;
using test_smb::SmbServer;

// Drives one server and one client through a table of connect attempts, then uses the alias that
// one row left connected to check disconnecting. ConnectNetworkDrive returns 1 in every row,
// refused ones included: its return value says the request was answered, while status and error
// carry the outcome.
TEST(ZOT_SearchAgentNetworkSmb, ConnectTakesOnlyShareNamesAndTellsTheOutcome) {
    TEST_SMB_SERVER();
    // The credentials are reached through static calls and the server runs in this process, so a
    // login kept by an earlier test would still be there. Clearing first makes the rows depend
    // only on what they send.
    QEL_ShareCredentials::Clear();
    AgentTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string account = server.GetServerUserName();
    server.SetServerPassword("net-pass-5Pq7");
    auto client = server.Connect();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(AgentTestServer::Login(client.get(), account.c_str(), "net-pass-5Pq7").status, 1u);

    const std::string priv = smb.Share("priv");
    const struct {
        const char* what;
        std::string alias, remote;
        const char* user;
        const char* password;
        uint32_t status;
        uint32_t error; // for a failure: the code, or 0 for any nonzero one
    } cases[] = {
        {"wrong password", "", priv, SmbServer::kUser, "wrong", 0, 0},
        {"right login", "", priv, SmbServer::kUser, SmbServer::kPassword, 1, 0},
        {"url form", "", "smb://" + smb.Host() + "/priv", SmbServer::kUser, SmbServer::kPassword, 1, 0},
        {"backslash form under an alias", "S", "\\\\" + smb.Host() + "\\priv", SmbServer::kUser,
         SmbServer::kPassword, 1, 0},
        {"local folder", "", "/etc", nullptr, nullptr, 0, EINVAL},
        {"login in the host part", "", "smb://daemon:x@" + smb.Host() + "/priv", nullptr, nullptr, 0, EINVAL},
        {"option in the host part", "", "//127.0.0.1;port=1/priv", nullptr, nullptr, 0, EINVAL},
        {"a host alone", "", "//" + smb.Host(), nullptr, nullptr, 0, EINVAL},
        {"plain word", "", "priv", nullptr, nullptr, 0, EINVAL},
    };
    // The rows run in order on the same connection with no disconnect between them. "wrong
    // password" comes before the rows that log in, so it cannot lean on a login they left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects a status of 99, so a call that leaves status unwritten fails the
        // comparison below.
        uint32_t status = 99, error = 99;
        ASSERT_EQ(client->ConnectNetworkDrive(c.alias.c_str(), c.remote.c_str(), c.user ? c.user : "",
                                              c.password ? c.password : "", &status, &error),
                  1);
        EXPECT_EQ(status, c.status);
        if (c.status) {
            EXPECT_EQ(error, 0u);
        } else if (c.error) {
            // Names that are no share must give exactly EINVAL; for a refused login only a nonzero
            // code is required.
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_NE(error, 0u);
        }
    }
    uint32_t status = 99, error = 99;
    // "S" is the alias of the backslash row. The first disconnect uses it up, so the second is
    // still answered with 1 but reports status 0 and ENOENT.
    EXPECT_EQ(client->DisconnectNetworkDrive("S", 0, &status, &error), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(client->DisconnectNetworkDrive("S", 0, &status, &error), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    QEL_ShareCredentials::Clear();
}

// A share entry renamed or deleted in the list keeps nothing of its login: a renamed one has no password
// until one is typed for its new target, a connection of a changed or deleted entry ends at once with its
// login, and the file's backup does not keep the password taken away.
TEST(ZOT_SearchAgentNetworkSmb, ARenamedOrDeletedShareEntryKeepsNoPasswordAndNoConnection) {
    TEST_SMB_SERVER();
    QEL_ShareCredentials::Clear();
    AgentTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string account = server.GetServerUserName();
    server.SetServerPassword("net-pass-5Pq7");
    auto client = server.Connect();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(AgentTestServer::Login(client.get(), account.c_str(), "net-pass-5Pq7").status, 1u);
    ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
    const std::string priv = smb.Share("priv");
    const std::string secret = priv + "/secret.txt";
    // Passes only a path and uses a new context each time, so success needs a login the process
    // still holds, not a session left in an earlier context.
    const auto opens = [&] {
        QEL_SmbContext context;
        struct statx facts;
        int error = 0;
        return context.StatFacts(secret.c_str(), &facts, &error) == 1;
    };
    // Reads the server's own list, because the one sent to clients has no password. "(none)" means
    // no entry at all, which differs from an entry whose password is empty.
    const auto storedPassword = [&] {
        ZOT_MutexLock owner(*config->GetMutex());
        auto* item = config->GetNetShares()->GetHead();
        return item && item->GetData() ? std::string(item->GetData()->GetPassword()) : std::string("(none)");
    };

    struct Row {
        const char* what;
        std::function<void(ZOT_NetShareList*)> edit;
        const char* password; // stored after the edit
    };
    const Row rows[] = {
        {"unchanged", [](ZOT_NetShareList*) {}, SmbServer::kPassword},
        {"another host",
         [](ZOT_NetShareList* list) { list->GetHead()->GetData()->SetShareName("//127.0.0.2:1/priv"); }, ""},
        {"another port",
         [&](ZOT_NetShareList* list) {
             // Only the port differs: with smbd on 4450 the entry would name 4451. The same host
             // on another port must count as a new target.
             list->GetHead()->GetData()->SetShareName(
                 ("//127.0.0.1:" + std::to_string(smb.Port() + 1) + "/priv").c_str());
         },
         ""},
        {"another user", [](ZOT_NetShareList* list) { list->GetHead()->GetData()->SetUserName("nobody"); },
         ""},
        {"deleted", [](ZOT_NetShareList* list) { list->ClearAll(); }, "(none)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            // The lock ends with this block, before the connect request below, whose handling
            // changes this same list.
            ZOT_MutexLock owner(*config->GetMutex());
            config->GetNetShares()->ClearAll();
        }
        uint32_t status = 99, error = 99;
        ASSERT_EQ(client->ConnectNetworkDrive("", priv.c_str(), SmbServer::kUser, SmbServer::kPassword,
                                              &status, &error),
                  1);
        ASSERT_EQ(status, 1u) << error;
        // These two checks prove the connection and the stored password exist before the edit, so
        // their absence afterwards is the edit's doing.
        ASSERT_TRUE(opens());
        ASSERT_EQ(storedPassword(), SmbServer::kPassword);
        // The list as the client reads it (no password), edited and sent back.
        ZOT_NetShareList list;
        ASSERT_EQ(client->GetNetShareList(&list), 1);
        row.edit(&list);
        ASSERT_EQ(client->SetNetShareList(&list), 1);
        // In the "unchanged" row the list comes back without a password, yet the stored one must
        // survive: an empty password on an entry with the same target and user does not erase it.
        EXPECT_EQ(storedPassword(), row.password);
        // True for the "unchanged" row alone; connection, access and backup file must all agree
        // with it.
        const bool kept = std::string(row.password) == SmbServer::kPassword;
        EXPECT_EQ(ZOT_IsNetworkDriveConnected(priv.c_str(), nullptr, 0) != 0, kept);
        EXPECT_EQ(opens(), kept);
        EXPECT_EQ(std::filesystem::exists(config->GetBackupFileName()), kept);
        if (kept) {
            // The other rows have already lost their connection through the edit. This one is
            // ended by share name, as it was made without an alias, so the next row starts
            // unconnected.
            ASSERT_EQ(client->DisconnectNetworkDrive(priv.c_str(), 0, &status, &error), 1);
        }
    }
    QEL_ShareCredentials::Clear();
}
