/*
 * Checks the table that turns a status bit into a name, an icon and a printed value, and the
 * progress line built beside it. One sample set of counters feeds the value tests, so a changed
 * sample must be matched in the expected strings. The output tests pass a capacity smaller than
 * the real array and look at the first byte beyond it, which shows that the capacity given is what
 * limits the writing. A cut text still counts as success; an unknown bit or a null buffer returns
 * 0.
 */
#include "libqel/engine/ZOT_SearchStatusCatalogue.h"
#include "libkor/text/ZOT_Format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

tagZOT_SEARCH_STATUS_VALUES SampleValues() {
    tagZOT_SEARCH_STATUS_VALUES v{};
    v.currentDir = "/srv/data/projects/alpha";
    v.totalDirs = 12;
    v.totalFiles = 3456;
    // The ull suffix matters: 5 GiB is 5368709120, more than 32 bits hold.
    v.totalSpace = 5ull << 30;
    v.resultCount = 78;
    v.resultSpace = 1536;
    v.processTime = 65250;
    // The fraction shows rounding: 1234.6 is printed as 1235, where truncation would give 1234.
    v.filesPerSec = 1234.6;
    v.excludedDirs = 4;
    v.errors = 9;
    v.fileLimitHit = 2;
    // Printed as unsigned 32-bit, so -1 comes out as 4294967295.
    v.spaceLimitHit = -1;
    return v;
}

// Expected sizes come from the library's own formatter, so these tests pin which formatter is
// used, not how it words a size.
std::string Size(uint64_t bytes) {
    char text[64];
    ZOT_FormatSize(bytes, text, sizeof(text));
    return text;
}

std::string Time(uint64_t ms) {
    char text[64];
    ZOT_FormatTime(ms, text, sizeof(text));
    return text;
}

} // namespace

TEST(ZOT_SearchStatusCatalogue, BitsNamesIconsAndValues) {
    tagZOT_SEARCH_STATUS_VALUES values = SampleValues();
    struct Case {
        uint32_t bit;
        const char* name;
        const char* icon;
        std::string value;
    } cases[] = {
        {0x1, "Current Dir", "folder_16px.png", "/srv/data/projects/alpha"},
        {0x2, "Total Dirs", "folder_16px.png", "12"},
        {0x4, "Total Files", "file_attr_16px.png", "3456"},
        {0x8, "Total Space", "hard_disk_16px.png", Size(5ull << 30)},
        {0x100, "Search Results", "file_attr_16px.png", "78"},
        {0x200, "Results Size", "hard_disk_16px.png", Size(1536)},
        {0x400, "Process Time", "time_16px.png", Time(65250)},
        {0x800, "Performance", "performance_16px.png", "1235 Files/Sec"},
        {0x1000, "Excluded Dirs", "lock_center_16px.png", "4"},
        {0x20000, "Errors", "file_action_16px.png", "9"},
        {0x100000, "Limit Files", "file_action_16px.png", "2"},
        {0x200000, "Limit Space", "file_action_16px.png", "4294967295"},
    };
    uint32_t all = 0;
    for (const Case& c : cases) {
        EXPECT_STREQ(ZOT_SearchStatusCatalogue::GetStatusName(c.bit), c.name);
        EXPECT_STREQ(ZOT_SearchStatusCatalogue::GetStatusIcon(c.bit), c.icon);
        char buffer[260];
        EXPECT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(c.bit, values, buffer, sizeof(buffer)), 1);
        EXPECT_EQ(std::string(buffer), c.value) << c.name;
        all |= c.bit;
    }
    // 0xF, 0x1F00, 0x20000 and 0x300000 together; a new status must change this mask and the cases
    // above.
    EXPECT_EQ(all, 0x321F0Fu);
    EXPECT_EQ(ZOT_SearchStatusCatalogue::GetSupportedStatuses(), 0x321F0Fu);
    uint32_t count = 0;
    const tagZOT_SEARCH_STATUS* table = ZOT_SearchStatusCatalogue::GetTable(&count);
    // Must be an ASSERT: the loop below indexes cases by count, and a longer table would read past
    // its end.
    ASSERT_EQ(count, sizeof(cases) / sizeof(cases[0]));
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(table[i].bit, cases[i].bit); // in bit order
}

TEST(ZOT_SearchStatusCatalogue, BitsOutsideTheCatalogue) {
    tagZOT_SEARCH_STATUS_VALUES values = SampleValues();
    // Covers no bit, gaps between known bits, the top bit, and 0x3, which joins two known bits: a
    // lookup takes exactly one.
    for (uint32_t bit : {0x0u, 0x10u, 0x40u, 0x80u, 0x2000u, 0x10000u, 0x3u, 0x80000000u}) {
        EXPECT_STREQ(ZOT_SearchStatusCatalogue::GetStatusName(bit), "NA") << bit;
        EXPECT_STREQ(ZOT_SearchStatusCatalogue::GetStatusIcon(bit), "ask_16px.png");
        // The "x" proves that "NA" is written even though the call returns 0.
        char buffer[260] = "x";
        EXPECT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(bit, values, buffer, sizeof(buffer)), 0);
        EXPECT_STREQ(buffer, "NA");
    }
}

TEST(ZOT_SearchStatusCatalogue, ValuesStayInsideTheBuffer) {
    tagZOT_SEARCH_STATUS_VALUES values = SampleValues();
    char buffer[32];
    // The current directory takes at most half the buffer.
    memset(buffer, '#', sizeof(buffer));
    // Half of 20 is 10 bytes, terminator included, which leaves nine characters of the path.
    ASSERT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(0x1, values, buffer, 20), 1);
    EXPECT_STREQ(buffer, "/srv/data");
    EXPECT_EQ(buffer[20], '#');
    // Numbers and texts are cut at the capacity, never written past it.
    memset(buffer, '#', sizeof(buffer));
    ASSERT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(0x800, values, buffer, 5), 1);
    EXPECT_STREQ(buffer, "1235");
    EXPECT_EQ(buffer[5], '#');
    ASSERT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(0x4, values, buffer, 3), 1);
    EXPECT_STREQ(buffer, "34");
    // One byte has room for the terminator alone, and the call still succeeds.
    ASSERT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(0x1, values, buffer, 1), 1);
    EXPECT_STREQ(buffer, "");
    values.currentDir = nullptr;
    ASSERT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(0x1, values, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ZOT_SearchStatusCatalogue::GetStatusValue(0x2, values, nullptr, 10), 0);
}

TEST(ZOT_SearchStatusCatalogue, DefaultList) {
    uint32_t list[12] = {};
    EXPECT_EQ(ZOT_SearchStatusCatalogue::GetDefaultStatusList(list, 12), 8u);
    // This order is not bit order: 0x1000 comes before 0x400 and 0x800.
    const uint32_t expected[8] = {0x2, 0x4, 0x8, 0x100, 0x200, 0x1000, 0x400, 0x800};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list[i], expected[i]) << i;
    EXPECT_EQ(list[8], 0u);
    uint32_t small[3] = {};
    // The return value is the number of entries written, not the eight available.
    EXPECT_EQ(ZOT_SearchStatusCatalogue::GetDefaultStatusList(small, 3), 3u);
    EXPECT_EQ(small[2], 0x8u);
    EXPECT_EQ(ZOT_SearchStatusCatalogue::GetDefaultStatusList(nullptr, 8), 0u);
}

TEST(ZOT_SearchStatusCatalogue, ProgressString) {
    struct Case {
        uint32_t count;
        const char* start;
    } cases[] = {{0, "Found: 0 Results, "}, {1, "Found: 1 Result, "}, {2, "Found: 2 Results, "}};
    for (const Case& c : cases) {
        char buffer[260];
        ASSERT_EQ(ZOT_SearchStatusCatalogue::BuildProgressString(c.count, 2048, buffer, sizeof(buffer)), 1);
        EXPECT_EQ(std::string(buffer), c.start + Size(2048));
    }
    char small[10];
    memset(small, '#', sizeof(small));
    // Capacity 8 holds the seven characters of "Found: " and the terminator, so index 8 must keep
    // its '#'.
    ASSERT_EQ(ZOT_SearchStatusCatalogue::BuildProgressString(1, 2048, small, 8), 1);
    EXPECT_STREQ(small, "Found: ");
    EXPECT_EQ(small[8], '#');
}
