#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include <atomic>
#include <cstring>

namespace {

// Points are string literals, compared by text.
std::atomic<const char*> g_armed{nullptr};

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
