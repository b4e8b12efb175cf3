/*
 * Measures elapsed time by subtracting a stored start from the current monotonic time, both held
 * in whole nanoseconds and converted to seconds or milliseconds on reading.
 */
#include "libkor/system/ZOT_PerfCounter.h"

#include <ctime>

namespace {

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace

void ZOT_PerfCounter::Start() {
    m_start = NowNs();
}

double ZOT_PerfCounter::GetTime() const {
    return static_cast<double>(NowNs() - m_start) / 1e9;
}

uint64_t ZOT_PerfCounter::GetTimeMs() const {
    return (NowNs() - m_start) / 1000000ULL;
}
