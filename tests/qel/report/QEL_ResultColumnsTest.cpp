// Columns of the results view: the mask walk, the texts of a record (paths, owners, "NA"), unknown bits.
#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <string>

namespace result_columns_test {

// Mask 23 is 16+4+2+1, so four bits come back in rising order. The list builder does not drop bits
// without a column: 0xFFFF gives all 16, though 1024, which is among them, has no column and
// QEL_FindResultColumn returns null for it. Sixteen bits fill the array exactly, so a wider mask
// would need a larger one.
TEST(QEL_ResultColumns, MaskGivesBitsLowestFirst) {
    uint32_t list[16];
    EXPECT_EQ(QEL_BuildResultColumnList(0, list, 16), 0u);
    ASSERT_EQ(QEL_BuildResultColumnList(23, list, 16), 4u);
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(list[1], 2u);
    EXPECT_EQ(list[2], 4u);
    EXPECT_EQ(list[3], 16u);
    EXPECT_EQ(QEL_BuildResultColumnList(0xFFFF, list, 16), 16u);
    EXPECT_EQ(QEL_FindResultColumn(1024), nullptr);
    EXPECT_EQ(QEL_FindResultColumn(4)->firstOrder, 1u);
    EXPECT_EQ(QEL_FindResultColumn(64)->firstOrder, 0u);
}

TEST(QEL_ResultColumns, FullPathsJoinWithOneSeparator) {
    ZOT_SearchReport report;
    struct Case {
        const char* dir;
        const char* name;
        const char* path;
    } cases[] = {
        {"/", "etc", "/etc"},
        {"/data", "a.txt", "/data/a.txt"},
        {"/data/", "b.txt", "/data/b.txt"},
        {"/odd\\dir", "c\\d", "/odd\\dir/c\\d"},
    };
    // The separator is added only when the directory does not already end in one: "/data" and
    // "/data/" both give a single slash, and the root gives "/etc" rather than "//etc".
    // Backslashes are ordinary characters here and pass through unchanged.
    for (const Case& c : cases) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = c.name;
        record.pathId = report.GetPathHash()->GetPathId(c.dir);
        EXPECT_EQ(QEL_ResultFullPath(&report, &record), c.path) << c.dir;
    }
    // The test takes 999 as an id the path hash never gave out. The name then comes back alone,
    // with no slash in front of it.
    tagZOT_FILE_FIND_RESULT lost{};
    lost.fileName = "alone";
    lost.pathId = 999;
    EXPECT_EQ(QEL_ResultFullPath(&report, &lost), "alone");
}

TEST(QEL_ResultColumns, TextsAndNotAvailable) {
    ZOT_SearchReport report;
    tagZOT_FILE_FIND_RESULT record{};
    record.fileName = "name.txt";
    record.pathId = report.GetPathHash()->GetPathId("/srv");
    record.size = 2048;
    record.ruleName = "";
    record.ruleData = "match";
    // The owner goes in as a name beside the record, so the checks below use the stored record,
    // whose ownerId leads back to "alice", and not the local one.
    ASSERT_EQ(1, report.AddResultRecord(record, "alice", nullptr));
    tagZOT_FILE_FIND_RESULT* stored = nullptr;
    ASSERT_EQ(1, report.GetResult(0, &stored));
    std::string text;
    struct Case {
        uint32_t bit;
        const char* text;
    } cases[] = {{1, "name.txt"}, {2, "/srv"}, {64, "alice"}, {256, "NA"}, {512, "match"}};
    // The same string is reused for all columns, so a call must replace its content and not
    // append. Bit 256 gives "NA" in a record whose ruleName is empty, while 512 gives the rule
    // data as it was stored.
    for (const Case& c : cases) {
        ASSERT_EQ(1, QEL_BuildResultColumnText(&report, stored, c.bit, &text));
        EXPECT_EQ(text, c.text) << c.bit;
    }
    stored->ownerId = 0;
    ASSERT_EQ(1, QEL_BuildResultColumnText(&report, stored, 64, &text));
    EXPECT_EQ(text, "NA");
    // An id without a known owner reads the same as id 0: "NA", not an empty text.
    stored->ownerId = 777;
    EXPECT_EQ(QEL_ResultOwnerName(&report, stored), "NA");
    EXPECT_EQ(0, QEL_BuildResultColumnText(&report, stored, 1024, &text));
}

// A results window tells look-alike names apart: a name or folder that is not UTF-8 shows in the plain-text
// escape, never as U+FFFD.
TEST(QEL_ResultColumns, NamesThatAreNotUtf8ShowInTheirOneSpelling) {
    ZOT_SearchReport report;
    const struct {
        const char* dir;
        const char* name;
        const char* shownName;
        const char* shownDir;
    } cases[] = {
        {"/t/dir\xE9", "caf\xE9.txt", "caf\\xe9.txt", "/t/dir\\xe9"},
        {"/t/dir\xE9", "caf\xE8.txt", "caf\\xe8.txt", "/t/dir\\xe9"},
        {"/t/dir\xE9", "caf\xEF\xBF\xBD.txt", "caf\xEF\xBF\xBD.txt", "/t/dir\\xe9"},
        {"/t/plain", "new\nline", "new\\nline", "/t/plain"},
    };
    // A lone 0xE9 or 0xE8 is no complete UTF-8 sequence, so it is spelled out as \xe9 or \xe8 and
    // the two names stay different. A name that really contains U+FFFD (EF BF BD) is valid and
    // shows unchanged, so it cannot be mistaken for either. A newline is valid UTF-8 too but is
    // escaped as well.
    for (const auto& c : cases) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = c.name;
        record.pathId = report.GetPathHash()->GetPathId(c.dir);
        std::string text;
        ASSERT_EQ(1, QEL_BuildResultColumnText(&report, &record, 1, &text));
        EXPECT_EQ(text, c.shownName);
        ASSERT_EQ(1, QEL_BuildResultColumnText(&report, &record, 2, &text));
        EXPECT_EQ(text, c.shownDir);
        // The full path stays the file's own bytes: actions act on the exact file.
        EXPECT_EQ(QEL_ResultFullPath(&report, &record), std::string(c.dir) + "/" + c.name);
    }
}

} // namespace result_columns_test
