// ConnectNetworkDrive and DisconnectNetworkDrive through the control server against the loopback smbd.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "common/SmbServer.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "trovsrs/AgentTestServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using agent_test::AgentTestServer;
using test_smb::SmbServer;

TEST(ZOT_SearchAgentNetworkSmb, ConnectTakesOnlyShareNamesAndTellsTheOutcome) {
    TEST_SMB_SERVER();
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t status = 99, error = 99;
        ASSERT_EQ(client->ConnectNetworkDrive(c.alias.c_str(), c.remote.c_str(), c.user ? c.user : "",
                                              c.password ? c.password : "", &status, &error),
                  1);
        EXPECT_EQ(status, c.status);
        if (c.status) {
            EXPECT_EQ(error, 0u);
        } else if (c.error) {
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_NE(error, 0u);
        }
    }
    uint32_t status = 99, error = 99;
    EXPECT_EQ(client->DisconnectNetworkDrive("S", 0, &status, &error), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(client->DisconnectNetworkDrive("S", 0, &status, &error), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    QEL_ShareCredentials::Clear();
}
