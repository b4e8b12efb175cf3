// tagZOT_SEARCH_RUN: the live state and counters of one search run. The engine creates a fresh record
// for every run, so nothing counted by one run can leak into the next.
#pragma once

#include "libkor/containers/ZOT_ListItem.h"

#include <atomic>
#include <cstdint>

// Written by the search threads and read by pollers without a lock. The words the search threads
// update often sit each on its own cache line, so that their updates do not slow down each other.
struct tagZOT_SEARCH_RUN {
    alignas(64) std::atomic<bool> stop{false};   // a stop was asked for (checked between files)
    alignas(64) std::atomic<bool> paused{false}; // held at the next file (file search threads)
    alignas(64) std::atomic<bool> failed{false}; // an internal failure (memory) ended the search
    alignas(64) std::atomic<uint64_t> totalFiles{0};
    alignas(64) std::atomic<uint64_t> totalSpace{0};
    alignas(64) std::atomic<uint32_t> totalDirs{0}; // directories entered
    // Places under the result limit taken by the workers (never above it).
    alignas(64) std::atomic<uint32_t> reserved{0};
    alignas(64) std::atomic<uint32_t> resultCount{0}; // found files kept (added when a worker flushes)
    alignas(64) std::atomic<uint64_t> resultSpace{0};
    alignas(64) std::atomic<int32_t> fileLimitHit{0}; // found files refused by the result limit
    alignas(64) std::atomic<uint32_t> errors{0};      // objects logged as errors
    alignas(64) std::atomic<uint32_t> excludedDirs{0};

    // ---- written by the engine thread at the start and end of the run ----
    alignas(64) std::atomic<uint32_t> resultDirs{0}; // directories holding results (known at the end)
    std::atomic<int32_t> spaceLimitHit{0};
    std::atomic<uint64_t> startTime{0}; // absolute times (100 ns since 1601)
    std::atomic<uint64_t> stopTime{0};
    std::atomic<int64_t> startMs{0}; // steady clock, for the process time
    std::atomic<int64_t> stopMs{0};
    std::atomic<int> canceled{0};
    std::atomic<uint32_t> abortStatusCode{0};
};
