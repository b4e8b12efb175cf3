#include "libqel/network/ZOT_NetEnumManager.h"

#include "common/FakeNetEnumBackend.h"
#include "libqel/network/ZOT_NetShareList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace netenum_manager_test {

using test_netenum::FakeNetEnumBackend;
using test_netenum::FakeShare;
using test_netenum::kGiB;

std::vector<std::string> ServerOrder(ZOT_NetEnumManager& manager) {
    std::vector<std::string> names;
    for (auto* item = manager.GetServerList()->GetHead(); item; item = item->GetNext())
        names.emplace_back(item->GetData()->GetHostName());
    return names;
}

// Runs a finished enumeration of the given hosts; fails the test when it does not end in time.
void RunHosts(ZOT_NetEnumManager& manager, const std::vector<std::string>& hosts, uint32_t workers = 4) {
    for (const std::string& host : hosts)
        ASSERT_EQ(manager.AddHost(host.c_str()), 1) << host;
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ASSERT_EQ(manager.StartProcess(0, workers, "Searching Servers and NAS Storage Devices ..."), 1);
    ASSERT_EQ(manager.WaitReady(10000), 1u) << "the enumeration did not end within 10 s";
    manager.StopAll();
}

TEST(ZOT_NetEnumManager, WorkerCountIsCpuCountCappedAtFour) {
    const struct { uint32_t cpus, workers; } cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_NetEnumManager::GetWorkerCount(c.cpus), c.workers) << c.cpus;
}

TEST(ZOT_NetEnumManager, ColumnClicksGiveSortModes) {
    const uint32_t none = 0xFFFFFFFF;
    const struct {
        uint32_t section, current, mode;
    } cases[] = {
        {5, 7, 6},   {5, 6, 7},              // the list opens in 7: "Total" sorts ascending, then descending
        {1, 7, 0},   {1, 0, 1},   {1, 1, 0}, // "Server" ascending first
        {2, 7, 14},  {2, 14, 15},            // "Comment"
        {3, 7, 3},   {3, 3, 2},   {4, 7, 5},   {4, 5, 4},    {6, 7, 9},    {6, 9, 8}, {7, 7, 11},
        {7, 11, 10}, {8, 7, 13},  {8, 13, 12}, {0, 7, none}, {9, 7, none}, // the icon column and beyond
                                                                           // change nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_NetEnumManager::GetSectionSortMode(c.section, c.current), c.mode)
            << "section " << c.section << " from mode " << c.current;
}

TEST(ZOT_NetEnumManager, HostKeysOfTypedAndShareForms) {
    const struct {
        const char* text;
        const char* key; // null: refused
    } cases[] = {
        {"Alpha", "alpha"},
        {"\\\\beta\\share\\dir", "beta"},
        {"//gamma.example:4455/pub", "gamma.example:4455"},
        {"smb://10.0.0.7/x", "10.0.0.7"},
        {"user@host", nullptr}, // no login can be smuggled into a host
        {"", nullptr},
        {"a%b", nullptr},
    };
    for (const auto& c : cases) {
        char key[300];
        EXPECT_EQ(ZOT_NetEnumManager::GetHostKey(c.text, key, sizeof(key)), c.key ? 1 : 0) << c.text;
        if (c.key) {
            EXPECT_STREQ(key, c.key) << c.text;
        }
    }
}

TEST(ZOT_NetEnumManager, HostListTakesEachHostOnceAndStoredSharesAddTheirHosts) {
    ZOT_NetEnumManager manager;
    EXPECT_EQ(manager.AddHostList("alpha, Beta;\n gamma:4455 bad@host alpha\t\\\\BETA\\x"), 5u);
    ZOT_NetShareList stored;
    for (const char* name : {"//delta/pub", "\\\\alpha\\docs", "not a share"}) {
        auto* share = new ZOT_NetShareInfo();
        share->SetShareName(name);
        ASSERT_EQ(stored.AddShare(share), 1);
    }
    EXPECT_EQ(manager.AddShareListHosts(&stored), 2u);
    ASSERT_EQ(manager.GetHostCount(), 4u);
    const char* expected[] = {"alpha", "beta", "gamma:4455", "delta"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(manager.GetHostName(i), expected[i]);
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ZOT_NetEnumServer* delta = nullptr;
    ASSERT_EQ(manager.GetServer("delta", &delta), 1);
    EXPECT_STREQ(delta->GetProvider(), "Stored Shares");
}

TEST(ZOT_NetEnumManager, GetServerIsExactAndRefusesNull) {
    ZOT_NetEnumManager manager;
    ASSERT_EQ(manager.AddHost("alpha"), 1);
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ZOT_NetEnumServer* server = reinterpret_cast<ZOT_NetEnumServer*>(0x1);
    EXPECT_EQ(manager.GetServer(nullptr, &server), 0);
    EXPECT_EQ(server, reinterpret_cast<ZOT_NetEnumServer*>(0x1)); // untouched
    EXPECT_EQ(manager.GetServer("Alpha", &server), 0);
    EXPECT_EQ(manager.GetServer("alpha", &server), 1);
    EXPECT_STREQ(server->GetHostName(), "alpha");
}

TEST(ZOT_NetEnumManagerThreads, ThreeServersEndInTheirStates) {
    FakeNetEnumBackend backend;
    ZOT_NetEnumManager manager(&backend);
    RunHosts(manager, {"alpha", "beta", "gamma"});
    EXPECT_EQ(manager.GetProcessStatus(), ZOT_NETENUM_COMPLETED_WITH_ERRORS);
    EXPECT_EQ(manager.IsRunning(), 0);
    EXPECT_EQ(manager.GetProgress(), 100u);
    EXPECT_EQ(manager.GetTotalShares(), 4u);
    EXPECT_EQ(manager.GetNetEnumLog()->GetErrorCount(), 1u);
    const struct {
        const char* host;
        uint32_t status, shares;
        uint64_t total, free;
    } cases[] = {
        {"alpha", ZOT_NETENUM_HOST_READY, 2, 5000 * kGiB, 3250 * kGiB},
        {"beta", ZOT_NETENUM_HOST_PARTIAL, 2, 2000 * kGiB, 1900 * kGiB},
        {"gamma", ZOT_NETENUM_HOST_FAILED, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ZOT_NetEnumServer* server = nullptr;
        ASSERT_EQ(manager.GetServer(c.host, &server), 1) << c.host;
        EXPECT_EQ(server->GetStatus(), c.status) << c.host;
        EXPECT_EQ(server->GetShareCount(), c.shares) << c.host;
        EXPECT_EQ(server->GetTotalDiskSpace(1), c.total) << c.host;
        EXPECT_EQ(server->GetFreeDiskSpace(1), c.free) << c.host;
        EXPECT_EQ(server->GetUsedDiskSpace(1), c.total - c.free) << c.host;
    }
    ZOT_NetEnumServer* alpha = nullptr;
    ASSERT_EQ(manager.GetServer("alpha", &alpha), 1);
    EXPECT_DOUBLE_EQ(alpha->GetMinFreeSpacePercent(), 25.0);
    EXPECT_DOUBLE_EQ(alpha->GetFreeSpacePercent(), 65.0);
    ZOT_NetEnumServer* gamma = nullptr;
    ASSERT_EQ(manager.GetServer("gamma", &gamma), 1);
    EXPECT_EQ(gamma->GetErrorCode(), static_cast<uint32_t>(EHOSTUNREACH));
    EXPECT_DOUBLE_EQ(gamma->GetMinFreeSpacePercent(), 100.0);
}

TEST(ZOT_NetEnumManagerThreads, OneWorkerListsEveryHostToo) {
    FakeNetEnumBackend backend;
    ZOT_NetEnumManager manager(&backend);
    RunHosts(manager, {"alpha", "beta", "gamma"}, 1);
    EXPECT_EQ(backend.ListCalls(), 3u);
    EXPECT_EQ(manager.GetTotalShares(), 4u);
}

TEST(ZOT_NetEnumManagerThreads, DiscoveredHostsJoinOnlyWhenAsked) {
    FakeNetEnumBackend backend;
    backend.SetDiscovered({"beta", "Alpha", "bad host!"});
    for (const uint32_t options : {0u, static_cast<uint32_t>(ZOT_NETENUM_DISCOVER)}) {
        ZOT_NetEnumManager manager(&backend);
        ASSERT_EQ(manager.AddHost("alpha"), 1);
        ASSERT_EQ(manager.EnumNetwork(), 1);
        ASSERT_EQ(manager.StartProcess(options, 2, "t"), 1);
        ASSERT_EQ(manager.WaitReady(10000), 1u);
        manager.StopAll();
        // "Alpha" is the typed host again; the bad name is no host.
        EXPECT_EQ(ServerOrder(manager), options ? std::vector<std::string>({"alpha", "beta"})
                                                : std::vector<std::string>({"alpha"}));
        ZOT_NetEnumServer* beta = nullptr;
        if (options) {
            ASSERT_EQ(manager.GetServer("beta", &beta), 1);
            EXPECT_STREQ(beta->GetProvider(), "mDNS");
            EXPECT_EQ(beta->GetShareCount(), 2u);
        }
    }
}

TEST(ZOT_NetEnumManagerThreads, StopCancelsARunThatHangs) {
    FakeNetEnumBackend backend;
    backend.CloseGate();
    ZOT_NetEnumManager manager(&backend);
    ASSERT_EQ(manager.AddHost("alpha"), 1);
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ASSERT_EQ(manager.StartProcess(0, 1, "t"), 1);
    ASSERT_TRUE(backend.WaitForWaiter()) << "no worker reached the backend";
    EXPECT_EQ(manager.IsRunning(), 1);
    EXPECT_EQ(manager.WaitReady(0), 15u);
    manager.RequestStop();
    backend.OpenGate(); // the blocked call returns after the stop: its host does not complete the run
    manager.StopAll();
    EXPECT_EQ(manager.GetProcessStatus(), ZOT_NETENUM_CANCELED);
    EXPECT_EQ(manager.WaitReady(0), 1u);
    // A worker left running still uses the backend: it ends before the backend goes.
    EXPECT_TRUE(test_wait::WaitFor([] { return ZOT_NetEnumWorker::GetRunningCount() == 0; }));
}

TEST(ZOT_NetEnumManagerThreads, AStopNeverWaitsForAHostThatDoesNotAnswerAndDropsWhatItSendsLater) {
    struct Case {
        const char* name;
        bool destroy; // the manager ends instead of StopAll
    } cases[] = {{"StopAll", false}, {"the manager's end", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetEnumBackend backend;
        backend.CloseGate();
        auto manager = std::make_unique<ZOT_NetEnumManager>(&backend);
        ASSERT_EQ(manager->AddHost("alpha"), 1);
        ASSERT_EQ(manager->EnumNetwork(), 1);
        ASSERT_EQ(manager->StartProcess(0, 1, "t"), 1);
        ASSERT_TRUE(backend.WaitForWaiter()) << "no worker reached the backend";
        // The host still does not answer when the stop returns: nothing waited for it.
        if (c.destroy)
            manager.reset();
        else
            manager->StopAll();
        EXPECT_EQ(backend.Waiters(), 1) << "the stop waited for the host";
        if (manager) {
            EXPECT_EQ(manager->GetProcessStatus(), ZOT_NETENUM_CANCELED);
            EXPECT_EQ(manager->WaitReady(0), 1u);
        }
        // The host answers at last: the worker ends on its own and what it found goes nowhere.
        backend.OpenGate();
        EXPECT_TRUE(test_wait::WaitFor([] { return ZOT_NetEnumWorker::GetRunningCount() == 0; }))
            << "the left worker did not end";
        if (manager) {
            EXPECT_EQ(manager->GetProcessStatus(), ZOT_NETENUM_CANCELED);
            ZOT_NetEnumServer* alpha = nullptr;
            ASSERT_EQ(manager->GetServer("alpha", &alpha), 1);
            EXPECT_EQ(alpha->GetShareCount(), 0u);
            EXPECT_EQ(manager->GetTotalShares(), 0u);
        }
    }
}

TEST(ZOT_NetEnumManager, NoHostsCompletesAtOnce) {
    FakeNetEnumBackend backend;
    ZOT_NetEnumManager manager(&backend);
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ASSERT_EQ(manager.StartProcess(0, 4, "t"), 1);
    EXPECT_EQ(manager.WaitReady(0), 1u);
    EXPECT_EQ(manager.GetProcessStatus(), ZOT_NETENUM_COMPLETED);
    ZOT_NetEnumManager noBackend;
    EXPECT_EQ(noBackend.StartProcess(0, 4, "t"), 0);
}

TEST(ZOT_NetEnumManagerThreads, SharesWhoseNamesCannotBeSearchedAreLeftOut) {
    FakeNetEnumBackend backend;
    backend.AddHost("delta", {{"a,b", 10, 5, 0, ""},
                              {"k=v", 10, 5, 0, ""},
                              {"line\nbreak", 10, 5, 0, ""},
                              {"fine", 10, 5, 0, ""}});
    ZOT_NetEnumManager manager(&backend);
    RunHosts(manager, {"delta"});
    ZOT_NetEnumServer* delta = nullptr;
    ASSERT_EQ(manager.GetServer("delta", &delta), 1);
    ASSERT_EQ(delta->GetShareCount(), 1u);
    EXPECT_STREQ(delta->GetShareList()->GetHead()->GetData()->GetSharePath(), "//delta/fine");
}

TEST(ZOT_NetEnumManagerThreads, SortModesOrderTheServers) {
    FakeNetEnumBackend backend;
    // Figures chosen so that each mode gives another order: shares, selection, total, used, free and
    // free percent all differ.
    backend.AddHost("one", {{"a", 100 * kGiB, 90 * kGiB, 0, "zeta"}}); // 90 %
    backend.AddHost("two", {{"a", 300 * kGiB, 30 * kGiB, 0, ""},
                            {"b", 50 * kGiB, 5 * kGiB, 0, ""}, // 350/35
                            {"c", 1, 1, EACCES, ""}});
    backend.AddHost("three",
                    {{"a", 200 * kGiB, 100 * kGiB, 0, ""}, {"b", 10 * kGiB, 10 * kGiB, 0, ""}}); // 210/110
    ZOT_NetEnumManager manager(&backend);
    RunHosts(manager, {"two", "three", "one"});
    ZOT_NetEnumServer* server = nullptr;
    ASSERT_EQ(manager.GetServer("one", &server), 1);
    server->SetComment("zeta");
    ASSERT_EQ(manager.GetServer("three", &server), 1);
    server->SetComment("alpha");
    server->SelectAllShares(1); // selected: three 2, one 0, two 1
    ASSERT_EQ(manager.GetServer("two", &server), 1);
    server->GetShareList()->GetHead()->GetData()->SetSelected(1);
    using V = std::vector<std::string>;
    const struct {
        uint32_t mode;
        V order;
    } cases[] = {
        {0, {"one", "three", "two"}},  {1, {"two", "three", "one"}},
        {2, {"one", "three", "two"}},  {3, {"two", "three", "one"}},  // shares 1, 2, 3
        {4, {"one", "two", "three"}},  {5, {"three", "two", "one"}},  // selected 0, 1, 2
        {6, {"one", "three", "two"}},  {7, {"two", "three", "one"}},  // total 100, 210, 350
        {8, {"one", "three", "two"}},  {9, {"two", "three", "one"}},  // used 10, 100, 315
        {10, {"two", "one", "three"}}, {11, {"three", "one", "two"}}, // free 35, 90, 110
        {12, {"two", "three", "one"}}, {13, {"one", "three", "two"}}, // free % 10, 52, 90
        {14, {"two", "three", "one"}}, {15, {"one", "three", "two"}}, // comment "", alpha, zeta
    };
    for (const auto& c : cases) {
        ASSERT_EQ(manager.SortServers(c.mode), 1);
        EXPECT_EQ(ServerOrder(manager), c.order) << "mode " << c.mode;
    }
    EXPECT_EQ(manager.SortServers(16), 0);
    // Sorting relinks the same servers: lookups and the selection survive.
    EXPECT_EQ(manager.GetServerCount(), 3u);
    EXPECT_EQ(manager.GetSelectedShares(), 3u);
}

TEST(ZOT_NetEnumManagerThreads, SelectionOfServersAndShares) {
    FakeNetEnumBackend backend;
    ZOT_NetEnumManager manager(&backend);
    RunHosts(manager, {"alpha", "beta", "gamma"});
    EXPECT_EQ(manager.GetSelectedShares(), 0u);
    manager.SelectAllShares(1);
    EXPECT_EQ(manager.GetSelectedShares(), 4u);
    ZOT_NetEnumServer* beta = nullptr;
    ASSERT_EQ(manager.GetServer("beta", &beta), 1);
    beta->SelectAllShares(0);
    EXPECT_EQ(manager.GetSelectedShares(), 2u);
    ZOT_NetEnumServer* alpha = nullptr;
    ASSERT_EQ(manager.GetServer("alpha", &alpha), 1);
    alpha->GetShareList()->GetHead()->GetData()->SetSelected(0);
    ZOT_List<uint32_t> chosen;
    ASSERT_EQ(alpha->GetSelectedShares(&chosen), 1);
    ASSERT_EQ(chosen.Count(), 1u);
    EXPECT_STREQ(chosen.GetHead()->GetName(), "//alpha/media");
    manager.SelectAllServers(1);
    EXPECT_EQ(alpha->IsSelected(), 1);
    manager.SelectAllShares(0);
    EXPECT_EQ(manager.GetSelectedShares(), 0u);
}

TEST(ZOT_NetEnumServer, SharesOfOneVolumeCountOnce) {
    ZOT_NetEnumServer server;
    const struct {
        const char* path;
        uint64_t total, free;
        uint32_t status;
    } shares[] = {
        {"//h/a", 100, 40, ZOT_NETENUM_SHARE_READY},
        {"//h/b", 100, 40, ZOT_NETENUM_SHARE_READY}, // the same disk as a
        {"//h/c", 50, 10, ZOT_NETENUM_SHARE_READY},
        {"//h/d", 999, 999, ZOT_NETENUM_SHARE_FAILED}, // unknown space never counts
    };
    for (const auto& s : shares) {
        auto* share = new ZOT_NetEnumShare();
        share->SetSharePath(s.path);
        share->SetTotalDiskSpace(s.total);
        share->SetFreeDiskSpace(s.free);
        share->SetStatus(s.status);
        ASSERT_EQ(server.AddShare(share), 1);
    }
    EXPECT_EQ(server.GetTotalDiskSpace(1), 150u);
    EXPECT_EQ(server.GetFreeDiskSpace(0), 50u);
    EXPECT_EQ(server.GetUsedDiskSpace(1), 100u);
    EXPECT_DOUBLE_EQ(server.GetMinFreeSpacePercent(), 20.0);
}

// Two shares of one 252 GB disk, read a moment apart (the free space moved by 40 MB), count once; a
// second disk of the same size with other contents counts on its own.
TEST(ZOT_NetEnumServer, SharesOfOneDiskCountOnceThoughItsFreeSpaceMoved) {
    const uint64_t disk = 252ull * kGiB;
    ZOT_NetEnumServer server;
    const struct {
        const char* path;
        uint64_t free;
    } shares[] = {{"//h/docs", 123 * kGiB}, {"//h/media", 123 * kGiB + 40 * 1024 * 1024}, {"//h/backup", 10 * kGiB}};
    for (const auto& s : shares) {
        auto* share = new ZOT_NetEnumShare();
        share->SetSharePath(s.path);
        share->SetTotalDiskSpace(disk);
        share->SetFreeDiskSpace(s.free);
        share->SetStatus(ZOT_NETENUM_SHARE_READY);
        ASSERT_EQ(server.AddShare(share), 1);
    }
    EXPECT_EQ(server.GetTotalDiskSpace(1), 2 * disk);
    EXPECT_EQ(server.GetFreeDiskSpace(1), 133 * kGiB);
    EXPECT_EQ(server.GetUsedDiskSpace(1), 2 * disk - 133 * kGiB);
}

} // namespace netenum_manager_test
