// The built server from outside with the loopback smbd: a share connected with a login is kept in the
// share list, sealed in the saved configuration and connected again by the next start, and no reply
// ever carries its password.
#include "common/FileBytes.h"
#include "common/SmbServer.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqelsmb/network/ZOT_NetShareCtrl.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/LocalController.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace agent_network_e2e {
namespace {

using server_process::LocalController;
using server_process::ServerProcess;
using test_smb::SmbServer;

bool Holds(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Every byte of a reply's object, names and values alike.
std::vector<uint8_t> Encoded(const ZOT_ConfigObj* tree) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(tree && ZOT_ConfigCodec::Encode(*tree, bytes));
    return bytes;
}

// The share list the server answers, and the bytes of the answer.
struct Shares {
    ZOT_NetShareList list;
    std::vector<uint8_t> bytes;
};

std::unique_ptr<Shares> ReadShares(ZOT_SearchInterface* client) {
    ZOT_ConfigObj* raw = nullptr;
    if (!client->GetNetShareList(&raw)) return nullptr;
    std::unique_ptr<ZOT_ConfigObj> tree(raw);
    auto shares = std::make_unique<Shares>();
    shares->bytes = Encoded(tree.get());
    if (!shares->list.Deserialize(tree.get())) return nullptr;
    return shares;
}

TEST(ZOT_SearchAgentNetworkE2e, AConnectedShareIsKeptSealedAndConnectedAgainByTheNextStart) {
    TEST_SMB_SERVER();
    ServerProcess server(TROVIX_PROGRAM);
    std::string account;
    {
        LocalController local(server);
        ASSERT_EQ(local.ok, 1);
        ZOT_MutexLock owner(*local.controller.GetUserConfig()->GetMutex());
        account = local.controller.GetUserConfig()->GetServerUserName();
    }
    ASSERT_EQ(server.Start(), 1);
    const std::string password = server.FirstStartPassword();
    auto admin = server.Login(account.c_str(), password.c_str());
    ASSERT_TRUE(admin);
    const std::string share = smb.Share("priv");
    const std::string secret = SmbServer::kPassword;

    // A refused login keeps nothing.
    uint32_t status = 99, error = 99;
    ASSERT_EQ(
        admin->ConnectNetworkDrive("P", share.c_str(), SmbServer::kUser, "not-the-password", &status, &error),
        1);
    EXPECT_EQ(status, 0u);
    auto shares = ReadShares(admin.get());
    ASSERT_TRUE(shares);
    EXPECT_EQ(shares->list.Count(), 0u);

    ASSERT_EQ(
        admin->ConnectNetworkDrive("P", share.c_str(), SmbServer::kUser, secret.c_str(), &status, &error), 1);
    ASSERT_EQ(status, 1u) << error;
    shares = ReadShares(admin.get());
    ASSERT_TRUE(shares);
    ASSERT_EQ(shares->list.Count(), 1u);
    ZOT_NetShareInfo* entry = shares->list.GetHead()->GetData();
    EXPECT_STREQ(entry->GetShareName(), share.c_str());
    EXPECT_EQ(entry->GetAutoConnect(), 1);
    EXPECT_EQ(entry->GetUseCustomLogin(), 1);
    EXPECT_STREQ(entry->GetUserName(), SmbServer::kUser);
    EXPECT_STREQ(entry->GetDriveLetter(), "P");
    EXPECT_EQ(entry->GetStatus(), ZOT_NETSHARE_CONNECTED);
    EXPECT_STREQ(entry->GetPassword(), "");
    EXPECT_FALSE(Holds(shares->bytes, secret));
    ZOT_ConfigObj* raw = nullptr;
    ASSERT_EQ(admin->GetUserConfig(&raw), 1);
    std::unique_ptr<ZOT_ConfigObj> config(raw);
    EXPECT_FALSE(Holds(Encoded(config.get()), secret));

    // The stop saves it; neither the file nor the tree in it hold the password.
    ASSERT_EQ(admin->StopServer(), 1);
    admin.reset();
    ASSERT_EQ(server.WaitExit(), 0) << server.Output();
    const std::string file = test_files::ReadAll(server.UserConfig());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find(secret), std::string::npos);
    std::unique_ptr<ZOT_ConfigObj> saved;
    ASSERT_EQ(ZOT_ConfigFile::Read(server.UserConfig().c_str(), &saved, &error), 1) << error;
    EXPECT_FALSE(Holds(Encoded(saved.get()), secret));
    {
        // What the server reads back is the login that connected.
        LocalController local(server);
        ASSERT_EQ(local.ok, 1);
        ZOT_SearchConfigUser* user = local.controller.GetUserConfig();
        ZOT_MutexLock owner(*user->GetMutex());
        ZOT_NetShareInfo* kept = nullptr;
        ASSERT_EQ(user->GetNetShares()->GetShare(share.c_str(), &kept), 1);
        EXPECT_EQ(kept->GetPassword(), secret);
    }

    // The next start connects it with the kept login (the share refuses guests).
    ASSERT_EQ(server.Start(), 1);
    admin = server.Login(account.c_str(), password.c_str());
    ASSERT_TRUE(admin);
    ASSERT_TRUE(test_wait::WaitFor([&] {
        shares = ReadShares(admin.get());
        return shares && shares->list.Count() == 1 &&
               shares->list.GetHead()->GetData()->GetStatus() == ZOT_NETSHARE_CONNECTED;
    })) << server.Output();
    EXPECT_FALSE(Holds(shares->bytes, secret));

    // Disconnecting by its alias: the entry stays, and no later start connects it.
    ASSERT_EQ(admin->DisconnectNetworkDrive("P", 0, &status, &error), 1);
    EXPECT_EQ(status, 1u);
    shares = ReadShares(admin.get());
    ASSERT_TRUE(shares);
    ASSERT_EQ(shares->list.Count(), 1u);
    EXPECT_EQ(shares->list.GetHead()->GetData()->GetAutoConnect(), 0);
    EXPECT_EQ(shares->list.GetHead()->GetData()->GetStatus(), ZOT_NETSHARE_IDLE);
    admin.reset();
    EXPECT_EQ(server.Terminate(), 0);
}

} // namespace
} // namespace agent_network_e2e
