// ZOT_SearchStatusCatalogue: the search engine's live counters as status labels: one table of bits,
// names, icons, value texts and the default selection that every status view shows.
#pragma once

#include <cstdint>

// The counters a status value is taken from (a snapshot of the engine's fields).
struct tagZOT_SEARCH_STATUS_VALUES {
    const char* currentDir; // directory being scanned (null: "")
    uint32_t totalDirs;     // directories scanned
    uint32_t totalFiles;    // files scanned
    uint64_t totalSpace;    // bytes scanned
    uint32_t resultCount;   // result records
    uint64_t resultSpace;   // bytes of the results
    uint64_t processTime;   // milliseconds
    double filesPerSec;     // scanning speed
    uint32_t excludedDirs;  // directories skipped as excluded
    uint32_t errors;        // process log entries
    int32_t fileLimitHit;   // file-limit counter
    int32_t spaceLimitHit;  // space-limit counter
};

// How a status value is written.
enum class ZOT_SearchStatusKind : uint32_t {
    CurrentDir, // the directory, cut to half the buffer
    Count,      // decimal number
    Size,       // size text (ZOT_FormatSize)
    Time,       // time span text (ZOT_FormatTime)
    Rate,       // "%.0f Files/Sec"
};

struct tagZOT_SEARCH_STATUS {
    uint32_t bit;
    const char* name;
    const char* icon;
    ZOT_SearchStatusKind kind;
    uint32_t defaultOrder; // place in the default list (1 first), 0 when not shown by default
    uint64_t (*number)(const tagZOT_SEARCH_STATUS_VALUES& values); // Count, Size and Time kinds
};

class ZOT_SearchStatusCatalogue {
public:
    ZOT_SearchStatusCatalogue() = delete;

    // The catalogue, in bit order; *count receives the number of entries.
    [[nodiscard]] static const tagZOT_SEARCH_STATUS* GetTable(uint32_t* count);
    // The entry of one bit, or null.
    [[nodiscard]] static const tagZOT_SEARCH_STATUS* Find(uint32_t bit);

    // The set of all catalogue bits.
    [[nodiscard]] static uint32_t GetSupportedStatuses();
    // "NA" and "ask_16px.png" for a bit outside the catalogue.
    [[nodiscard]] static const char* GetStatusName(uint32_t bit);
    [[nodiscard]] static const char* GetStatusIcon(uint32_t bit);
    // Writes the value text of a bit into buffer (capacity bytes, always NUL-terminated when capacity is
    // not 0): 1 for a catalogue bit; "NA" and 0 for any other.
    static int GetStatusValue(uint32_t bit, const tagZOT_SEARCH_STATUS_VALUES& values, char* buffer,
                              uint32_t capacity);
    // Writes the default bits in display order (at most capacity of them); returns how many it wrote.
    static uint32_t GetDefaultStatusList(uint32_t* list, uint32_t capacity);

    // "Found: <n> Result(s), <size>" (no "s" for exactly one result), bounded by capacity. 1.
    static int BuildProgressString(uint32_t resultCount, uint64_t resultSpace, char* buffer,
                                   uint32_t capacity);
};
