#include "libqelsmb/network/ZOT_NetEnum.h"

#include "common/ClosedPort.h"
#include "common/SmbServer.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace {

std::set<std::string> RemoteNames(const ZOT_ConfigObj& list) {
    std::set<std::string> names;
    for (uint32_t i = 0; i < list.GetFieldCount(); ++i) {
        ZOT_Field* field = nullptr;
        if (!list.GetFieldByIndex(i, &field)) continue;
        char remote[4096] = {};
        static_cast<ZOT_ConfigObj*>(field)->GetField("RemoteName", remote, sizeof(remote));
        names.insert(remote);
    }
    return names;
}

TEST(ZOT_NetEnumSmb, ListsTheDiskSharesOnly) {
    TEST_SMB_SERVER();
    // Every accepted way of naming the host gives the same list, named with the port as given.
    for (const std::string& host : {smb.Host(), "//" + smb.Host(), "smb://" + smb.Host() + "/pub",
                                    "\\\\" + smb.Host()}) {
        ZOT_ConfigObj list("ShareList");
        uint32_t error = 99;
        ASSERT_EQ(ZOT_EnumNetworkDrives(host.c_str(), 0, &list, &error), 1) << host << " error " << error;
        EXPECT_EQ(error, 0u);
        // No IPC$, no hidden$, no printer.
        EXPECT_EQ(RemoteNames(list), (std::set<std::string>{smb.Share("big"), smb.Share("docs"),
                                                            smb.Share("priv"), smb.Share("pub")}))
            << host;
    }
}

TEST(ZOT_NetEnumSmb, ClosedPortFailsQuicklyWithNothingAdded) {
    TEST_SMB_SERVER();
    // A port where nothing listens, and that no other program takes meanwhile.
    ClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    std::string host = "127.0.0.1:" + std::to_string(closed.Port());
    ZOT_ConfigObj list("ShareList");
    uint32_t error = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZOT_EnumNetworkDrives(host.c_str(), 0, &list, &error), 0);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(error, 0u);
    EXPECT_EQ(list.GetFieldCount(), 0u);
    RecordProperty("refused_after_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // A refusal is seen in milliseconds; a client that waited out its 5 s time-out instead fails the
    // bound, which even a machine a hundred times slower than a loaded one meets.
    EXPECT_LT(took, std::chrono::seconds(6));
}

TEST(ZOT_NetEnumSmb, BadHostNamesAreRefusedBeforeAnyNetworkUse) {
    ZOT_ConfigObj list("ShareList");
    for (const char* host : {"", "user@host", "host:99999", "ho st"}) {
        uint32_t error = 0;
        EXPECT_EQ(ZOT_EnumNetworkDrives(host, 0, &list, &error), 0) << host;
        EXPECT_EQ(error, static_cast<uint32_t>(EINVAL)) << host;
    }
    EXPECT_EQ(list.GetFieldCount(), 0u);
}

TEST(ZOT_NetEnumSmb, HostBrowsingEndsWithinItsBound) {
    // Browsing needs NetBIOS, which is off here (and on the loopback server): no host, no failure.
    ZOT_ConfigObj hosts("NetHosts");
    uint32_t error = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZOT_EnumHosts(&hosts, &error), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

} // namespace
