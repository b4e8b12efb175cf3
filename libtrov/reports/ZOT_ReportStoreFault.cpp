#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include <atomic>
#include <cstring>

namespace {

// Points are string literals, compared by text.
std::atomic<const char*> g_armed{nullptr};
std::atomic<const char*> g_failing{nullptr};
std::atomic<int> g_failure{0};

} // namespace

void ZOT_ReportStoreFault::SetStopPoint(const char* point) {
    g_armed.store(point);
}

void ZOT_ReportStoreFault::Reach(const char* point) {
    const char* armed = g_armed.load(std::memory_order_relaxed);
    if (!armed || strcmp(armed, point) != 0) return;
    g_armed.store(nullptr);
    throw Stop{point};
}

void ZOT_ReportStoreFault::SetFailPoint(const char* point, int error) {
    g_failure.store(point ? error : 0);
    g_failing.store(error ? point : nullptr);
}

int ZOT_ReportStoreFault::FailureAt(const char* point) {
    const char* failing = g_failing.load(std::memory_order_relaxed);
    if (!failing || strcmp(failing, point) != 0) return 0;
    return g_failure.load();
}
