// tagZOT_SEARCH_SETUP: what the threads of one search share — the prepared rules and options (fixed
// while the search runs) and the live counters that pollers read.
#pragma once

#include <atomic>
#include <cstdint>

class ZOT_Event;
class ZOT_ExcludeDirs;
class ZOT_FileScanner;
class ZOT_ProcessLog;
class ZOT_SearchFileQueue;
class ZOT_SearchRuleList;

struct tagZOT_SEARCH_SETUP {
    // ---- fixed while the search runs ----
    ZOT_SearchRuleList* rules = nullptr; // prepared (Init) by the engine's command
    uint32_t evalFlags = 0;              // ZOT_EVAL_MATCHING_RULE / _DATA
    uint32_t evalMask = 0;               // statx mask the rules need before they can decide (0: none)
    uint32_t resultMask = 0;             // statx mask of a found file's record
    bool needOwner = false;              // rules ask for the owner's name
    uint32_t maxResults = 0xFFFFFFFF;
    uint32_t reserveChunk = 1;            // places a worker takes at once while far from the limit
    uint32_t reserveMargin = 0;           // "far": more than this many places left
    uint32_t fileDelay = 0;               // ms paused after every file (performance mode)
    uint32_t blockDelay = 0;              // ms paused after every directory listed
    ZOT_Event* stopEvent = nullptr;       // set when the search must stop (file reads watch it)
    ZOT_ProcessLog* log = nullptr;        // errors, one entry per object
    ZOT_FileScanner* scanner = nullptr;   // exclusions and the scanner's counters
    ZOT_SearchFileQueue* queue = nullptr; // non-null: files are evaluated on the file search threads

    // ---- live state, written by the search threads: each word on its own cache line, so that the
    // threads' updates do not slow down each other's reads of the fixed part above ----
    alignas(64) std::atomic<bool> stop{false};   // a stop was asked for (checked between files)
    alignas(64) std::atomic<bool> paused{false}; // held at the next file (file search threads)
    alignas(64) std::atomic<bool> failed{false}; // an internal failure (memory) ended the search
    alignas(64) std::atomic<uint64_t> totalFiles{0};
    alignas(64) std::atomic<uint64_t> totalSpace{0};
    // Places under maxResults taken by the workers (never above it).
    alignas(64) std::atomic<uint32_t> reserved{0};
    alignas(64) std::atomic<uint32_t> resultCount{0}; // found files kept (counted in batches)
    alignas(64) std::atomic<uint64_t> resultSpace{0};
    alignas(64) std::atomic<int32_t> fileLimitHit{0}; // found files refused by the result limit
    alignas(64) std::atomic<uint32_t> errors{0};      // objects logged as errors
    alignas(64) std::atomic<uint32_t> excludedDirs{0};
};
