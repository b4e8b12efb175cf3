// ZOT_SummarySection: the section table of the summary reports — which classification each section
// runs, how its values are counted and which bit of the section mask asks for it.
#pragma once

#include "libkor/text/ZOT_Format.h"

#include <cstdint>

// Value kinds of a section: what the numbers of its category list are.
enum : uint32_t {
    ZOT_SUMMARY_VALUE_COUNT = 1, // result counts
    ZOT_SUMMARY_VALUE_SPACE = 3, // byte totals
};

struct tagZOT_SUMMARY_SECTION {
    uint32_t bit;       // bit of the section mask
    const char* title;  // history titles hold one "%u" for the history days
    uint32_t mode;      // classification mode (QEL_ClsModes)
    uint32_t valueKind; // ZOT_SUMMARY_VALUE_*
    bool owners;        // only for reports that carry owners
    bool history;       // a history (line chart) section; else a pie section
};

// In the order the sections are written; higher bit of a pair: counts, lower bit: disk space.
inline constexpr tagZOT_SUMMARY_SECTION ZOT_SUMMARY_SECTIONS[] = {
    {0x2, "Search Results Per Extension", 100, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x1, "Disk Space Usage Per Extension", 100, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x8, "Search Results Per Category", 101, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x4, "Disk Space Usage Per Category", 101, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x800000, "Search Results Per Top Directory", 116, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x400000, "Disk Space Usage Per Top Directory", 116, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x200000, "Search Results Per File Size", 102, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x100000, "Disk Space Usage Per File Size", 102, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x80000, "Search Results Per File Attribute", 115, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x40000, "Disk Space Usage Per File Attribute", 115, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x20, "Search Results Per Creation Year", 117, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x10, "Disk Space Usage Per Creation Year", 117, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x80, "Search Results Per Modification Year", 118, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x40, "Disk Space Usage Per Modification Year", 118, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x200, "Search Results Per Last Access Year", 119, ZOT_SUMMARY_VALUE_COUNT, false, false},
    {0x100, "Disk Space Usage Per Last Access Year", 119, ZOT_SUMMARY_VALUE_SPACE, false, false},
    {0x800, "Search Results Per User", 103, ZOT_SUMMARY_VALUE_COUNT, true, false},
    {0x400, "Disk Space Usage Per User", 103, ZOT_SUMMARY_VALUE_SPACE, true, false},
    {0x2000, "Search Results Created During Last %u Days", 110, ZOT_SUMMARY_VALUE_COUNT, false, true},
    {0x1000, "Created Disk Space During Last %u Days", 110, ZOT_SUMMARY_VALUE_SPACE, false, true},
    {0x8000, "Search Results Modified During Last %u Days", 111, ZOT_SUMMARY_VALUE_COUNT, false, true},
    {0x4000, "Modified Disk Space During Last %u Days", 111, ZOT_SUMMARY_VALUE_SPACE, false, true},
    {0x20000, "Search Results Accessed During Last %u Days", 112, ZOT_SUMMARY_VALUE_COUNT, false, true},
    {0x10000, "Accessed Disk Space During Last %u Days", 112, ZOT_SUMMARY_VALUE_SPACE, false, true},
};

// Caption of a value column: "Disk Space" for byte totals, else "File Count".
inline const char* ZOT_SummaryValueCaption(uint32_t valueKind) {
    return valueKind == ZOT_SUMMARY_VALUE_SPACE ? "Disk Space" : "File Count";
}

// A value of a category list as the tables print it: bytes in size units, counts with separators.
inline void ZOT_SummaryFormatValue(uint32_t valueKind, uint64_t value, char* out, uint32_t capacity) {
    if (valueKind == ZOT_SUMMARY_VALUE_SPACE)
        ZOT_FormatSize(value, out, capacity);
    else
        ZOT_FormatCount(value, out, capacity);
}
