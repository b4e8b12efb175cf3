// FakeNetEnumBackend: an enumeration backend with three made-up hosts, for tests that need servers and
// shares without a network — "alpha" (two shares, space known), "beta" (one share whose space cannot
// be read, one 95 % free) and "gamma" (cannot be listed).
#pragma once

#include "common/WaitFor.h"
#include "libqel/network/ZOT_NetEnumBackend.h"
#include "libqel/network/ZOT_NetEnumManager.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace test_netenum {

inline constexpr uint64_t kGiB = 1ull << 30;

struct FakeShare {
    std::string name;
    uint64_t total;
    uint64_t free;
    uint32_t spaceError; // non-zero: GetShareSpace fails with it
    std::string comment;
};

class FakeNetEnumBackend : public ZOT_NetEnumBackend {
public:
    FakeNetEnumBackend() {
        m_hosts["alpha"] = {{"docs", 1000 * kGiB, 250 * kGiB, 0, "Documents"},
                            {"media", 4000 * kGiB, 3000 * kGiB, 0, ""}};
        m_hosts["beta"] = {{"home", 0, 0, EACCES, "Homes"}, {"pub", 2000 * kGiB, 1900 * kGiB, 0, "Public"}};
        m_down["gamma"] = EHOSTUNREACH;
    }

    // Hosts of the fake network (typed into a manager by tests).
    static const char* const* Hosts() {
        static const char* const hosts[] = {"alpha", "beta", "gamma", nullptr};
        return hosts;
    }

    void AddHost(const std::string& host, std::vector<FakeShare> shares) {
        m_hosts[host] = std::move(shares);
    }
    void SetDiscovered(std::vector<std::string> hosts) { m_discovered = std::move(hosts); }

    // While closed, ListShares waits for Open (failing with ETIMEDOUT after the test patience, so that a
    // broken test cannot hang).
    void CloseGate() {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_gateOpen = false;
    }
    void OpenGate() {
        {
            std::lock_guard<std::mutex> lock(m_gateLock);
            m_gateOpen = true;
        }
        m_gate.notify_all();
    }
    // Waits until a ListShares call is waiting at the gate; false after the time-out.
    bool WaitForWaiter(std::chrono::milliseconds timeout = test_wait::kPatience) {
        std::unique_lock<std::mutex> lock(m_gateLock);
        return m_waiterSeen.wait_for(lock, timeout, [&] { return m_waiters > 0; });
    }

    // Calls waiting at the gate now.
    int Waiters() {
        std::lock_guard<std::mutex> lock(m_gateLock);
        return m_waiters;
    }

    int ListShares(const char* host, std::vector<tagZOT_NET_ENUM_SHARE_INFO>* shares,
                   uint32_t* error) override {
        ++m_listCalls;
        {
            std::unique_lock<std::mutex> lock(m_gateLock);
            ++m_waiters;
            m_waiterSeen.notify_all();
            const bool opened = m_gate.wait_for(lock, test_wait::kPatience, [&] { return m_gateOpen; });
            --m_waiters;
            if (!opened) {
                *error = ETIMEDOUT;
                return 0;
            }
        }
        auto down = m_down.find(host);
        if (down != m_down.end()) {
            *error = down->second;
            return 0;
        }
        auto it = m_hosts.find(host);
        if (it == m_hosts.end()) {
            *error = ENOENT;
            return 0;
        }
        for (const FakeShare& share : it->second)
            shares->push_back({"//" + std::string(host) + "/" + share.name, share.name, share.comment});
        return 1;
    }

    int GetShareSpace(const char* path, uint64_t* total, uint64_t* free, uint32_t* error) override {
        const std::string text = path;
        const size_t slash = text.find('/', 2);
        auto it = m_hosts.find(text.substr(2, slash - 2));
        if (it == m_hosts.end()) {
            *error = ENOENT;
            return 0;
        }
        for (const FakeShare& share : it->second) {
            if (share.name != text.substr(slash + 1)) continue;
            if (share.spaceError) {
                *error = share.spaceError;
                return 0;
            }
            *total = share.total;
            *free = share.free;
            return 1;
        }
        *error = ENOENT;
        return 0;
    }

    int DiscoverHosts(std::vector<std::string>* hosts, uint32_t* error) override {
        *error = 0;
        *hosts = m_discovered;
        return 1;
    }
    [[nodiscard]] int CanDiscover() const override { return 1; }

    [[nodiscard]] uint32_t ListCalls() const { return m_listCalls.load(); }

private:
    std::map<std::string, std::vector<FakeShare>> m_hosts;
    std::map<std::string, uint32_t> m_down;
    std::vector<std::string> m_discovered;
    std::atomic<uint32_t> m_listCalls{0};
    std::mutex m_gateLock;
    std::condition_variable m_gate;
    std::condition_variable m_waiterSeen;
    bool m_gateOpen = true;
    int m_waiters = 0;
};

// Enumerates the given hosts of backend (null: the three fake ones) into manager, sorted by name.
// false when the run did not end within the test patience.
inline bool RunFakeEnumeration(ZOT_NetEnumManager& manager, const std::vector<std::string>& hosts = {}) {
    if (hosts.empty())
        for (const char* const* host = FakeNetEnumBackend::Hosts(); *host; ++host)
            manager.AddHost(*host);
    for (const std::string& host : hosts)
        manager.AddHost(host.c_str());
    if (!manager.EnumNetwork() ||
        !manager.StartProcess(0, 2, "Searching Servers and NAS Storage Devices ..."))
        return false;
    const bool ended = manager.WaitReady(test_wait::kPatienceMs) == 1;
    manager.StopAll();
    manager.SortServers(0);
    return ended;
}

} // namespace test_netenum
