// ZOT_PerfCounter: elapsed time on the monotonic clock (not affected by the test clock override).
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_PerfCounter : public ZOT_Object {
public:
    ZOT_PerfCounter() { Start(); } // counts from construction
    ZOT_PerfCounter(const ZOT_PerfCounter&) = delete;
    ZOT_PerfCounter& operator=(const ZOT_PerfCounter&) = delete;

    // Starts counting again from now.
    void Start();
    // Seconds since the start, with sub-microsecond resolution.
    [[nodiscard]] double GetTime() const;
    // Whole milliseconds since the start.
    [[nodiscard]] uint64_t GetTimeMs() const;

private:
    uint64_t m_start = 0; // nanoseconds on CLOCK_MONOTONIC
};
