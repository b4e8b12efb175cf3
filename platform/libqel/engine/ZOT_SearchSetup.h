// tagZOT_SEARCH_SETUP: what the threads of one search share — the prepared rules and options, fixed
// while the search runs (but the performance mode's pauses), and the run's live state.
#pragma once

#include "libqel/engine/ZOT_SearchRun.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class QEL_TreeWalk;
class ZOT_Event;
class ZOT_ExcludeDirs;
class ZOT_FileScanner;
class ZOT_ProcessLog;
class ZOT_SearchFileQueue;
class ZOT_SearchRuleList;

struct tagZOT_SEARCH_SETUP {
    // ---- fixed while the search runs ----
    ZOT_SearchRuleList* rules = nullptr;  // prepared (Init) by the engine's command
    uint32_t evalFlags = 0;               // ZOT_EVAL_MATCHING_RULE / _DATA
    uint32_t evalMask = 0;                // statx mask the rules need before they can decide (0: none)
    uint32_t resultMask = 0;              // statx mask of a found file's record
    bool needOwner = false;               // rules ask for the owner's name
    bool countAllSpace = true;            // total space sums every scanned file, not only the found ones
    uint32_t maxResults = ZOT_NO_ID;      // 0xFFFFFFFF: no limit
    // The performance mode's pauses may change while the search runs (SetPerfMode).
    std::atomic<uint32_t> fileDelay{0};   // ms paused after every file
    std::atomic<uint32_t> blockDelay{0};  // ms paused after every directory listed
    ZOT_Event* stopEvent = nullptr;       // set when the search must stop (file reads watch it)
    ZOT_ProcessLog* log = nullptr;        // errors, one entry per object
    ZOT_FileScanner* scanner = nullptr;   // the excluded directories
    ZOT_SearchFileQueue* queue = nullptr; // non-null: files are evaluated on the file search threads
    tagZOT_SEARCH_RUN* run = nullptr;     // this run's live state (the engine owns it)
    QEL_TreeWalk* walk = nullptr;         // the walk: which share hosts are lost (null: none are)
    // Local folders never entered (device, inode): a server's own (ZOT_SearchEngine::SetSealedDirs).
    const std::vector<std::pair<uint64_t, uint64_t>>* sealed = nullptr;
    // Called by a thread that queued files no reader is free to take: starts one more file search
    // thread while fewer than the limit run. Null: the readers are all started beforehand.
    void (*addReader)(void* context) = nullptr;
    void* addReaderContext = nullptr;
};
