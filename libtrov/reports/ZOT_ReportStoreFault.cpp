/*
 * Holds process-wide switches that make store steps stop or fail on purpose. The Set methods arm
 * them, Reach throws or starts a failing disk, and FailureAt tells a write which error to fail
 * with.
 */
#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include "libkor/files/ZOT_SyncFolder.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Points are string literals, compared by text.
std::atomic<const char*> g_armed{nullptr};
// The failing points and their errors; g_anyFailing spares the lock while none is armed.
std::mutex g_failLock;
std::vector<std::pair<std::string, int>> g_failing;
std::atomic<bool> g_anyFailing{false};
// The point from which the disk fails, and the error every write fails with once it was reached.
std::atomic<const char*> g_failFrom{nullptr};
std::atomic<int> g_failFromError{0};
std::atomic<int> g_failingAll{0};

} // namespace

void ZOT_ReportStoreFault::SetStopPoint(const char* point) {
    g_armed.store(point);
}

void ZOT_ReportStoreFault::Reach(const char* point) {
    const char* from = g_failFrom.load(std::memory_order_relaxed);
    if (from && strcmp(from, point) == 0) {
        // Cleared so that this fires once; the failure itself lasts in g_failingAll. It comes
        // before the stop check, so a point armed for both has the disk failing when Stop is
        // thrown.
        g_failFrom.store(nullptr);
        const int error = g_failFromError.load();
        g_failingAll.store(error);
        ZOT_SetSyncFolderFault(static_cast<uint32_t>(error));
    }
    const char* armed = g_armed.load(std::memory_order_relaxed);
    if (!armed || strcmp(armed, point) != 0) return;
    // Disarmed before the throw, so passing the same point later does not stop again.
    g_armed.store(nullptr);
    throw Stop{point};
}

void ZOT_ReportStoreFault::SetFailPoint(const char* point, int error) {
    std::lock_guard<std::mutex> lock(g_failLock);
    if (!point) {
        g_failing.clear();
    } else {
        // Dropping the old entry first keeps one error per point: arming with 28 and then 5 leaves
        // 5.
        std::erase_if(g_failing, [&](const auto& armed) { return armed.first == point; });
        if (error) g_failing.emplace_back(point, error);
    }
    g_anyFailing.store(!g_failing.empty());
}

void ZOT_ReportStoreFault::SetFailFrom(const char* point, int error) {
    // The point is disarmed first and set again after its error, so Reach does not pair it with a
    // stale one.
    g_failFrom.store(nullptr);
    if (g_failingAll.exchange(0)) ZOT_SetSyncFolderFault(0);
    g_failFromError.store(error);
    if (error) g_failFrom.store(point);
}

int ZOT_ReportStoreFault::FailureAt(const char* point) {
    // A failing disk wins over errors armed for single points.
    if (const int all = g_failingAll.load(std::memory_order_relaxed)) return all;
    if (!g_anyFailing.load(std::memory_order_relaxed)) return 0;
    std::lock_guard<std::mutex> lock(g_failLock);
    for (const auto& [name, error] : g_failing)
        if (name == point) return error;
    return 0;
}
