#include "libqelsmb/network/ZOT_NetEnumSmbBackend.h"

#include "common/RunTool.h"
#include "common/SmbServer.h"
#include "common/TempDir.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/ZOT_NetEnumManager.h"
#include "libqel/network/ZOT_NetEnumReporter.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace netenum_smb_backend_test {

using test_tool::RunTool;

// Lists the test server's shares with their space; fails the test when the run does not end.
void EnumerateTestServer(ZOT_NetEnumManager& manager, const std::string& host) {
    ASSERT_EQ(manager.AddHost(host.c_str()), 1);
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ASSERT_EQ(manager.StartProcess(0, ZOT_NetEnumManager::GetWorkerCount(4), "t"), 1);
    ASSERT_EQ(manager.WaitReady(60000), 1u) << "the enumeration did not end within 60 s";
    manager.StopAll();
}

std::vector<std::string> CheckerLines(const std::string& kind, const std::string& path) {
    int status = -1;
    const std::string out =
        RunTool({"/usr/bin/python3", std::string(TROV_SOURCE_DIR) + "/tests/qel/network/netenum_check.py",
                 kind, path},
                &status, true);
    EXPECT_EQ(status, 0) << "netenum_check.py " << kind << " could not read " << path;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ZOT_NetEnumSmbBackendSmb, SharesAndTheirSpaceAsGuestAndWithALogin) {
    TEST_SMB_SERVER();
    ZOT_NetEnumSmbBackend backend;
    QEL_ShareCredentials::Clear();
    {
        ZOT_NetEnumManager manager(&backend);
        EnumerateTestServer(manager, smb.Host());
        EXPECT_EQ(manager.GetProcessStatus(), ZOT_NETENUM_COMPLETED);
        ZOT_NetEnumServer* server = nullptr;
        ASSERT_EQ(manager.GetServer(smb.Host().c_str(), &server), 1);
        std::set<std::string> paths;
        for (auto* item = server->GetShareList()->GetHead(); item; item = item->GetNext())
            paths.insert(item->GetData()->GetSharePath());
        EXPECT_EQ(paths, (std::set<std::string>{smb.Share("big"), smb.Share("docs"), smb.Share("priv"),
                                                smb.Share("pub")}));
        // The guest may not look into "priv": its space stays unknown, the host is marked for it.
        EXPECT_EQ(server->GetStatus(), ZOT_NETENUM_HOST_PARTIAL);
        ZOT_NetEnumShare* priv = nullptr;
        ASSERT_EQ(server->GetShareList()->GetItem(smb.Share("priv").c_str(), &priv), 1);
        EXPECT_EQ(priv->GetStatus(), ZOT_NETENUM_SHARE_FAILED);
        EXPECT_NE(priv->GetErrorCode(), 0u);
        // The space the share reports is the space of the folder's file system.
        ZOT_NetEnumShare* pub = nullptr;
        ASSERT_EQ(server->GetShareList()->GetItem(smb.Share("pub").c_str(), &pub), 1);
        ASSERT_EQ(pub->GetStatus(), ZOT_NETENUM_SHARE_READY);
        struct statvfs local {};
        ASSERT_EQ(statvfs(smb.Folder("pub").c_str(), &local), 0);
        const double total = double(local.f_blocks) * double(local.f_frsize);
        EXPECT_NEAR(double(pub->GetTotalDiskSpace()), total, total * 0.01);
        EXPECT_GT(pub->GetFreeDiskSpace(), 0u);
        EXPECT_LE(pub->GetFreeDiskSpace(), pub->GetTotalDiskSpace());
    }
    // The login the user typed opens "priv" too; it lives in memory only.
    ASSERT_EQ(ZOT_NetEnumSmbBackend::SetLogin(smb.Host().c_str(), test_smb::SmbServer::kUser,
                                              test_smb::SmbServer::kPassword),
              1);
    // Each run's workers are new threads with contexts of their own: no connection of the guest run is
    // reused.
    {
        ZOT_NetEnumManager manager(&backend);
        EnumerateTestServer(manager, smb.Host());
        ZOT_NetEnumServer* server = nullptr;
        ASSERT_EQ(manager.GetServer(smb.Host().c_str(), &server), 1);
        EXPECT_EQ(server->GetStatus(), ZOT_NETENUM_HOST_READY);
        EXPECT_GT(server->GetTotalDiskSpace(1), 0u);
    }
    QEL_ShareCredentials::Clear();
}

TEST(ZOT_NetEnumSmbBackendSmb, ListedSharesSavedAsJsonAndCsv) {
    TEST_SMB_SERVER();
    ZOT_NetEnumSmbBackend backend;
    ZOT_NetEnumManager manager(&backend);
    EnumerateTestServer(manager, smb.Host());
    manager.SelectAllShares(1);
    TempDir dir;
    ZOT_NetEnumReporter reporter;
    const std::string json = dir.Path() + "/shares.json", csv = dir.Path() + "/shares.csv";
    ASSERT_EQ(reporter.SaveShareList(manager.GetServerList(), QEL_FORMAT_JSON, json.c_str()), 1);
    ASSERT_EQ(reporter.SaveShareList(manager.GetServerList(), QEL_FORMAT_CSV, csv.c_str()), 1);
    const auto jsonLines = CheckerLines("json", json);
    ASSERT_EQ(jsonLines.size(), 5u); // the title and four shares
    std::set<std::string> shares;
    for (size_t i = 1; i < jsonLines.size(); ++i)
        shares.insert(jsonLines[i].substr(0, jsonLines[i].find('\t')));
    EXPECT_EQ(shares.count("share=\"" + smb.Share("pub") + "\""), 1u);
    EXPECT_EQ(shares.count("share=\"" + smb.Share("priv") + "\""), 1u);
    const auto csvLines = CheckerLines("csv", csv);
    ASSERT_EQ(csvLines.size(), 5u);
    EXPECT_EQ(csvLines[0].substr(0, 13), "Share\tServer\t");
}

// A host whose connections stopped answering after an earlier listing: the listing asks the first
// share's space on the connections that run left (it fails after the time-out), and asks the other
// shares on fresh connections, which the host still serves, instead of waiting on each dead one in turn.
TEST(ZOT_NetEnumSmbBackendSmb, ASpaceThatTimedOutLeavesTheOtherSharesToFreshConnections) {
    static test_smb::SmbServer server({"a", "b", "c"});
    static const bool started = server.Start();
    ASSERT_TRUE(started) << "smbd: " << server.Failure();
    ZOT_NetEnumSmbBackend backend;
    // Shares whose space the host told; failed collects the others with their errors.
    auto readyShares = [&](std::set<std::string>* failed) {
        ZOT_NetEnumManager manager(&backend);
        EnumerateTestServer(manager, server.Host());
        ZOT_NetEnumServer* host = nullptr;
        if (!manager.GetServer(server.Host().c_str(), &host)) return -1;
        int ready = 0;
        for (auto* item = host->GetShareList()->GetHead(); item; item = item->GetNext()) {
            if (item->GetData()->GetStatus() == ZOT_NETENUM_SHARE_READY)
                ++ready;
            else
                failed->insert(std::string(item->GetData()->GetSharePath()) + ": " +
                               std::to_string(item->GetData()->GetErrorCode()));
        }
        return ready;
    };
    std::set<std::string> failed;
    ASSERT_EQ(readyShares(&failed), 3);
    test_smb::SmbServer::ConnectionStall stall(server.ConnectionProcesses());
    ASSERT_TRUE(stall.WaitStopped()) << "smbd's connection processes did not stop";
    failed.clear();
    EXPECT_EQ(readyShares(&failed), 2);
    EXPECT_EQ(failed.size(), 1u);
    for (const std::string& share : failed)
        EXPECT_NE(share.find(": " + std::to_string(ETIMEDOUT)), std::string::npos) << share;
    stall.Resume();
    server.DropConnections();
}

} // namespace netenum_smb_backend_test
