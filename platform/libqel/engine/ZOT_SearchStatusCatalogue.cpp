/*
 * Serves the status labels of a search from one constant table, so a label's name, icon, value and
 * default place are kept in a single row. The name, icon and value getters look their bit up with
 * Find and have a fixed answer for unknown bits. Values come from the snapshot the caller passes
 * in, through the row's function or straight from a field. The methods share no changeable state
 * and need no order of calls.
 */
#include "libqel/engine/ZOT_SearchStatusCatalogue.h"

#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

using Kind = ZOT_SearchStatusKind;
using Values = tagZOT_SEARCH_STATUS_VALUES;

// Counters print as unsigned 32-bit words, the limit counters included.
constexpr tagZOT_SEARCH_STATUS CATALOGUE[] = {
    {0x1, "Current Dir", "folder_16px.png", Kind::CurrentDir, 0, nullptr},
    {0x2, "Total Dirs", "folder_16px.png", Kind::Count, 1,
     [](const Values& v) -> uint64_t { return v.totalDirs; }},
    {0x4, "Total Files", "file_attr_16px.png", Kind::Count, 2,
     [](const Values& v) -> uint64_t { return v.totalFiles; }},
    {0x8, "Total Space", "hard_disk_16px.png", Kind::Size, 3,
     [](const Values& v) -> uint64_t { return v.totalSpace; }},
    {0x100, "Search Results", "file_attr_16px.png", Kind::Count, 4,
     [](const Values& v) -> uint64_t { return v.resultCount; }},
    {0x200, "Results Size", "hard_disk_16px.png", Kind::Size, 5,
     [](const Values& v) -> uint64_t { return v.resultSpace; }},
    {0x400, "Process Time", "time_16px.png", Kind::Time, 7,
     [](const Values& v) -> uint64_t { return v.processTime; }},
    {0x800, "Performance", "performance_16px.png", Kind::Rate, 8, nullptr},
    {0x1000, "Excluded Dirs", "lock_center_16px.png", Kind::Count, 6,
     [](const Values& v) -> uint64_t { return v.excludedDirs; }},
    {0x20000, "Errors", "file_action_16px.png", Kind::Count, 0,
     [](const Values& v) -> uint64_t { return v.errors; }},
    {0x100000, "Limit Files", "file_action_16px.png", Kind::Count, 0,
     [](const Values& v) -> uint64_t { return static_cast<uint32_t>(v.fileLimitHit); }},
    {0x200000, "Limit Space", "file_action_16px.png", Kind::Count, 0,
     [](const Values& v) -> uint64_t { return static_cast<uint32_t>(v.spaceLimitHit); }},
};

constexpr uint32_t CATALOGUE_SIZE = sizeof(CATALOGUE) / sizeof(CATALOGUE[0]);

constexpr const char* UNKNOWN_NAME = "NA";
constexpr const char* UNKNOWN_ICON = "ask_16px.png";

void Terminate(char* buffer, uint32_t capacity) {
    if (buffer && capacity) buffer[0] = 0;
}

} // namespace

const tagZOT_SEARCH_STATUS* ZOT_SearchStatusCatalogue::GetTable(uint32_t* count) {
    if (count) *count = CATALOGUE_SIZE;
    return CATALOGUE;
}

// Compares the whole value, not a mask: 0x2 finds Total Dirs, 0x3 finds nothing.
const tagZOT_SEARCH_STATUS* ZOT_SearchStatusCatalogue::Find(uint32_t bit) {
    for (const tagZOT_SEARCH_STATUS& s : CATALOGUE)
        if (s.bit == bit) return &s;
    return nullptr;
}

// With the table as it stands the result is 0x321F0F.
uint32_t ZOT_SearchStatusCatalogue::GetSupportedStatuses() {
    uint32_t bits = 0;
    for (const tagZOT_SEARCH_STATUS& s : CATALOGUE)
        bits |= s.bit;
    return bits;
}

const char* ZOT_SearchStatusCatalogue::GetStatusName(uint32_t bit) {
    const tagZOT_SEARCH_STATUS* s = Find(bit);
    return s ? s->name : UNKNOWN_NAME;
}

const char* ZOT_SearchStatusCatalogue::GetStatusIcon(uint32_t bit) {
    const tagZOT_SEARCH_STATUS* s = Find(bit);
    return s ? s->icon : UNKNOWN_ICON;
}

int ZOT_SearchStatusCatalogue::GetStatusValue(uint32_t bit, const tagZOT_SEARCH_STATUS_VALUES& values,
                                              char* buffer, uint32_t capacity) {
    if (!buffer || !capacity) return 0;
    const tagZOT_SEARCH_STATUS* s = Find(bit);
    if (!s) {
        ZOT_StrnCpy(buffer, UNKNOWN_NAME, capacity);
        return 0;
    }
    // CurrentDir and Rate rows have a null number function and read their field directly. A Count,
    // Size or Time row must have one, as it is called unchecked.
    switch (s->kind) {
    // A capacity of 1 halves to 0, which leaves no room even for the NUL, so the buffer is ended
    // separately.
    case Kind::CurrentDir:
        // Half the buffer: views append the directory to other text.
        if (capacity / 2)
            ZOT_StrnCpy(buffer, values.currentDir, capacity / 2);
        else
            Terminate(buffer, capacity);
        break;
    case Kind::Count:
        snprintf(buffer, capacity, "%" PRIu64, s->number(values));
        break;
    case Kind::Size:
        ZOT_FormatSize(s->number(values), buffer, capacity);
        break;
    case Kind::Time:
        ZOT_FormatTime(s->number(values), buffer, capacity);
        break;
    case Kind::Rate:
        // Rounded to whole files: 12.6 prints as "13 Files/Sec".
        snprintf(buffer, capacity, "%.0f Files/Sec", values.filesPerSec);
        break;
    }
    return 1;
}

// Looks for rank 1, 2, 3 and so on and stops at the first rank no row has, so a gap in
// defaultOrder would drop the rows behind it. The table as it stands yields eight bits, with
// 0x1000 (rank 6) before 0x400 (rank 7).
uint32_t ZOT_SearchStatusCatalogue::GetDefaultStatusList(uint32_t* list, uint32_t capacity) {
    if (!list) return 0;
    uint32_t written = 0;
    for (uint32_t order = 1; written < capacity; ++order) {
        const tagZOT_SEARCH_STATUS* found = nullptr;
        // The loop has no early exit: if two rows shared a rank, the later one would win and the
        // other be left out.
        for (const tagZOT_SEARCH_STATUS& s : CATALOGUE)
            if (s.defaultOrder == order) found = &s;
        if (!found) break;
        list[written++] = found->bit;
    }
    return written;
}

int ZOT_SearchStatusCatalogue::BuildProgressString(uint32_t resultCount, uint64_t resultSpace, char* buffer,
                                                   uint32_t capacity) {
    if (!buffer || !capacity) return 0;
    int n =
        snprintf(buffer, capacity, "Found: %" PRIu32 " Result%s, ", resultCount, resultCount == 1 ? "" : "s");
    // snprintf returns the length the whole text needs, not what fitted. "Found: 1 Result, " needs
    // 17, so with a capacity of 16 the test 17 < 15 fails and the size is left out; otherwise
    // buffer + used would point past the end.
    uint32_t used = n < 0 ? 0 : static_cast<uint32_t>(n);
    if (used < capacity - 1) ZOT_FormatSize(resultSpace, buffer + used, capacity - used);
    return 1;
}
