#include "libqelsmb/network/ZOT_NetDrive.h"

#include "common/SmbServer.h"
#include "common/WaitFor.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqelsmb/network/QEL_SmbContext.h"
#include "libqelsmb/network/ZOT_NetShareCtrl.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_smb::SmbServer;

// Whether a fresh context (no cached connection) of another thread can look at the share now.
bool Readable(const std::string& share) {
    bool ok = false;
    std::thread([&] {
        QEL_SmbContext context;
        struct statx facts;
        int error = 0;
        ok = context.IsValid() && context.StatFacts(share.c_str(), &facts, &error);
    }).join();
    return ok;
}

TEST(ZOT_NetDriveSmb, ConnectKeepsTheLoginUntilDisconnect) {
    TEST_SMB_SERVER();
    QEL_ShareCredentials::Clear();
    const std::string priv = smb.Share("priv");
    ASSERT_FALSE(Readable(priv)) << "a guest must not read the password share";

    uint32_t error = 0;
    EXPECT_EQ(ZOT_ConnectNetworkDrive("P:", ("\\\\" + smb.Host() + "\\priv").c_str(), SmbServer::kUser,
                                      SmbServer::kPassword, &error),
              1)
        << error;
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(Readable(priv + "/secret.txt"));
    char remote[4096] = {};
    EXPECT_EQ(ZOT_IsNetworkDriveConnected("P:", remote, sizeof(remote)), 1);
    EXPECT_STREQ(remote, priv.c_str());
    // The alias is this share's: another share cannot take it.
    EXPECT_EQ(ZOT_ConnectNetworkDrive("P:", smb.Share("docs").c_str(), nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EEXIST));

    EXPECT_EQ(ZOT_DisconnectNetworkDrive("P:", 0, &error), 1);
    EXPECT_FALSE(Readable(priv)) << "the login must be forgotten";
    EXPECT_EQ(ZOT_IsNetworkDriveConnected("P:", nullptr, 0), 0);
    EXPECT_EQ(ZOT_DisconnectNetworkDrive("P:", 0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

TEST(ZOT_NetDriveSmb, FailuresGiveErrnoValuesAndKeepNothing) {
    TEST_SMB_SERVER();
    QEL_ShareCredentials::Clear();
    struct Case {
        const char* alias;
        std::string remote;
        const char* user;
        const char* password;
        uint32_t error; // 0: any nonzero
    };
    const Case cases[] = {
        {"", smb.Share("priv"), SmbServer::kUser, "wrong", 0},
        {"", smb.Share("priv"), nullptr, nullptr, 0},
        {"", smb.Share("nosuchshare"), nullptr, nullptr, 0},
        {"", "/local/folder", nullptr, nullptr, EINVAL},
        {"", "//" + smb.Host(), nullptr, nullptr, EINVAL}, // a host is no share
        {"bad/alias", smb.Share("docs"), nullptr, nullptr, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        uint32_t error = 0;
        EXPECT_EQ(ZOT_ConnectNetworkDrive(c.alias, c.remote.c_str(), c.user, c.password, &error), 0);
        if (c.error)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_NE(error, 0u);
        EXPECT_EQ(ZOT_IsNetworkDriveConnected(c.remote.c_str(), nullptr, 0), 0);
    }
    // The failed wrong-password attempt left no login behind.
    char user[260];
    char password[260];
    EXPECT_EQ(QEL_ShareCredentials::Find("127.0.0.1", smb.Port(), "priv", user, sizeof(user), password,
                                         sizeof(password)),
              0);
}

// A status loaded from a file speaks of an earlier process: before the thread runs, no share reads
// connected, and a client that saw "connected" could not find the connection to end.
TEST(ZOT_NetDriveSmb, ShareControllerClearsTheStatusesOfAnEarlierRun) {
    ZOT_NetShareList list;
    const struct {
        int autoConnect;
        uint32_t loaded;
        uint32_t expected;
    } cases[] = {
        {1, ZOT_NETSHARE_CONNECTED, ZOT_NETSHARE_PENDING}, {1, ZOT_NETSHARE_FAILED, ZOT_NETSHARE_PENDING},
        {0, ZOT_NETSHARE_CONNECTED, ZOT_NETSHARE_IDLE},    {0, ZOT_NETSHARE_PENDING, ZOT_NETSHARE_IDLE},
        {0, ZOT_NETSHARE_FAILED, ZOT_NETSHARE_FAILED},     {0, ZOT_NETSHARE_IDLE, ZOT_NETSHARE_IDLE},
    };
    std::vector<uint32_t> ids;
    for (const auto& c : cases) {
        auto* share = new ZOT_NetShareInfo;
        share->SetShareName(("//127.0.0.1/s" + std::to_string(ids.size())).c_str());
        share->SetAutoConnect(c.autoConnect);
        share->SetStatus(c.loaded);
        ASSERT_TRUE(list.AddShare(share));
        ids.push_back(share->GetShareId());
    }
    ZOT_Mutex lock;
    ZOT_NetShareCtrl ctrl(&list, &lock);
    ctrl.MarkForStart();
    for (size_t i = 0; i < ids.size(); ++i) {
        ZOT_NetShareInfo* share = nullptr;
        ASSERT_TRUE(list.GetShare(ids[i], &share));
        EXPECT_EQ(share->GetStatus(), cases[i].expected) << "case " << i;
    }
}

TEST(ZOT_NetDriveSmb, ShareControllerConnectsTheMarkedShares) {
    TEST_SMB_SERVER();
    QEL_ShareCredentials::Clear();
    ZOT_NetShareList list;
    auto add = [&](const std::string& name, int autoConnect, const char* user, const char* password) {
        auto* share = new ZOT_NetShareInfo;
        share->SetShareName(name.c_str());
        share->SetAutoConnect(autoConnect);
        share->SetStatus(10);
        if (user) {
            share->SetUseCustomLogin(1);
            share->SetUserName(user);
            share->SetPassword(password);
        }
        EXPECT_TRUE(list.AddShare(share));
        return share->GetShareId();
    };
    const uint32_t priv = add(smb.Share("priv"), 1, SmbServer::kUser, SmbServer::kPassword);
    const uint32_t docs = add(smb.Share("docs"), 1, nullptr, nullptr);
    const uint32_t pub = add(smb.Share("pub"), 0, nullptr, nullptr);
    const uint32_t wrong = add("smb://" + smb.Host() + "/priv", 1, SmbServer::kUser, "wrong");
    ZOT_Mutex lock;
    ZOT_NetShareCtrl ctrl(&list, &lock);
    ASSERT_EQ(ctrl.StartProcess(), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return ctrl.GetProcessStatus() == 1; })) << "did not finish";
    ctrl.StopAll();
    EXPECT_EQ(ctrl.GetConnected(), 2u);
    EXPECT_EQ(ctrl.GetFailed(), 1u);
    ZOT_MutexLock guard(lock);
    ZOT_NetShareInfo* share = nullptr;
    ASSERT_TRUE(list.GetShare(priv, &share));
    EXPECT_EQ(share->GetStatus(), ZOT_NETSHARE_CONNECTED);
    EXPECT_GT(share->GetTotalDiskSpace(), 0u);
    EXPECT_GE(share->GetTotalDiskSpace(), share->GetFreeDiskSpace());
    // The size of the share's file system as the system itself gives it (libsmbclient counts in the
    // server's allocation units, not in statvfs's).
    struct statvfs local {};
    ASSERT_EQ(statvfs(smb.Folder("priv").c_str(), &local), 0);
    const double localTotal = double(local.f_blocks) * double(local.f_frsize);
    EXPECT_NEAR(double(share->GetTotalDiskSpace()), localTotal, localTotal * 0.01);
    ASSERT_TRUE(list.GetShare(docs, &share));
    EXPECT_EQ(share->GetStatus(), ZOT_NETSHARE_CONNECTED);
    ASSERT_TRUE(list.GetShare(pub, &share));
    EXPECT_EQ(share->GetStatus(), 10u) << "not marked: left alone";
    ASSERT_TRUE(list.GetShare(wrong, &share));
    EXPECT_EQ(share->GetStatus(), ZOT_NETSHARE_FAILED);
    EXPECT_EQ(share->GetTotalDiskSpace(), 0u);
    // The failed second entry of the same share did not spoil the first one's login.
    EXPECT_TRUE(Readable(smb.Share("priv") + "/secret.txt"));
    uint32_t error = 0;
    EXPECT_EQ(ZOT_DisconnectNetworkDrive(smb.Share("priv").c_str(), 0, &error), 1);
    EXPECT_EQ(ZOT_DisconnectNetworkDrive(smb.Share("docs").c_str(), 0, &error), 1);
}

// A share entry's login is bound to the name it was stored for, not to the machine behind it: when the
// name now reaches a server whose share of that name lets guests in, the login is refused there, its
// entry fails to connect, and the share is not read as a guest afterwards, also for an entry that is not
// connected at the start. An entry without a login stays a guest share.
TEST(ZOT_NetDriveSmb, AShareWhoseStoredLoginIsRefusedIsNotReadAsAGuest) {
    SmbServer other({"priv", "spare", "open"});
    ASSERT_TRUE(other.Start()) << other.Failure();
    for (const char* share : {"priv", "spare", "open"})
        test_smb::WriteFile(other.Folder(share) + "/secret.txt", "another machine's file\n");
    QEL_ShareCredentials::Clear();
    ZOT_NetShareList list;
    auto add = [&](const std::string& name, int autoConnect, bool login) {
        auto* share = new ZOT_NetShareInfo;
        share->SetShareName(name.c_str());
        share->SetAutoConnect(autoConnect);
        if (login) {
            share->SetUseCustomLogin(1);
            share->SetUserName(SmbServer::kUser);
            share->SetPassword(SmbServer::kPassword);
        }
        EXPECT_TRUE(list.AddShare(share));
    };
    add(other.Share("priv"), 1, true);
    add(other.Share("spare"), 0, true);
    add(other.Share("open"), 1, false);
    ZOT_Mutex lock;
    ZOT_NetShareCtrl ctrl(&list, &lock);
    ASSERT_EQ(ctrl.StartProcess(), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return ctrl.GetProcessStatus() == 1; })) << "did not finish";
    ctrl.StopAll();
    EXPECT_EQ(ctrl.GetConnected(), 1u);
    EXPECT_EQ(ctrl.GetFailed(), 1u);
    EXPECT_FALSE(Readable(other.Share("priv") + "/secret.txt"))
        << "read as a guest after its login was refused";
    EXPECT_FALSE(Readable(other.Share("spare") + "/secret.txt")) << "read as a guest: its login was not used";
    EXPECT_TRUE(Readable(other.Share("open") + "/secret.txt"));
    uint32_t error = 0;
    EXPECT_EQ(ZOT_DisconnectNetworkDrive(other.Share("open").c_str(), 0, &error), 1);
    QEL_ShareCredentials::Clear();
}

} // namespace
