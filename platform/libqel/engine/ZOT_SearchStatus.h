// ZOT_SearchStatus: the process statuses of a search (the command status codes).
#pragma once

#include <cstdint>

enum : uint32_t {
    ZOT_SEARCH_FAILED = 0,    // not started, or no input could be scanned
    ZOT_SEARCH_COMPLETED = 1, // every input scanned, nothing to report
    ZOT_SEARCH_IDLE = 10,
    ZOT_SEARCH_RUNNING = 11,
    ZOT_SEARCH_PAUSED = 12,
    ZOT_SEARCH_CANCELED = 17,         // stopped on request; the results found until then are kept
    ZOT_SEARCH_COMPLETED_ERRORS = 22, // scanned to the end, some objects could not be examined (process log)
    ZOT_SEARCH_ABORTED = 24,          // broken off by an internal failure (memory, threads)
};

// 1 for the statuses a search ends in.
constexpr bool ZOT_IsSearchEnded(uint32_t status) {
    return status == ZOT_SEARCH_FAILED || status == ZOT_SEARCH_COMPLETED || status == ZOT_SEARCH_CANCELED ||
           status == ZOT_SEARCH_COMPLETED_ERRORS || status == ZOT_SEARCH_ABORTED;
}
