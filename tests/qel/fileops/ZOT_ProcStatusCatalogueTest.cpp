/*
 * Checks the status values that the delete, copy, zip and pzip managers offer for display: which
 * ids each one knows, with their names, icons and default order, and the texts built from the
 * counters. No process is started; the counters are set directly through the Add methods, so the
 * expected texts are exact except for the measured speed.
 */
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"

#include "libqel/fileops/ZOT_CopyManager.h"
#include "libqel/fileops/ZOT_DelManager.h"
#include "libqel/fileops/ZOT_PZipManager.h"
#include "libqel/fileops/ZOT_ZipManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace proc_status_catalogue_test {

struct Row {
    uint32_t id;
    const char* name;
    const char* icon;
};

// Each id is a single bit, so a manager's supported ids can be given as one mask. ExpectCatalogue
// relies on this when it tests r.id & mask.
const Row kAllRows[] = {
    {2, "Total Dirs", "folder_16px.png"},
    {4, "Total Files", "file_attr_16px.png"},
    {8, "Total Space", "hard_disk_16px.png"},
    {32, "Processed Files", "file_attr_16px.png"},
    {64, "Processed Space", "hard_disk_16px.png"},
    {1024, "Process Time", "time_16px.png"},
    {2048, "Performance", "performance_16px.png"},
    {0x8000, "Compressed Space", "hard_disk_16px.png"},
    {0x10000, "Saved Disk Space", "hard_disk_16px.png"},
    {0x20000, "Errors", "file_action_16px.png"},
};

void ExpectCatalogue(ZOT_FileOpManager* mgr, uint32_t mask, const std::vector<uint32_t>& defaults) {
    EXPECT_EQ(mgr->GetSupportedStatuses(), mask);
    // The room for 16 ids is more than the longest list, which has 10. The order is part of the
    // check: pzip lists 0x8000 and 0x10000 before 1024.
    uint32_t list[16] = {};
    uint32_t n = mgr->GetDefaultStatusList(list, 16);
    EXPECT_EQ(std::vector<uint32_t>(list, list + n), defaults);
    EXPECT_EQ(mgr->GetDefaultStatusList(list, 3), 3u); // bounded by the capacity
    for (const Row& r : kAllRows) {
        bool known = (r.id & mask) != 0;
        EXPECT_STREQ(mgr->GetStatusName(r.id), known ? r.name : "NA") << r.id;
        EXPECT_STREQ(mgr->GetStatusIcon(r.id), known ? r.icon : "ask_16px.png") << r.id;
        char value[64];
        // A known id gives a value even though nothing has run yet; an unknown one returns 0 but
        // still fills the buffer with "NA".
        EXPECT_EQ(mgr->GetStatusValue(r.id, value, sizeof value), known ? 1 : 0) << r.id;
        if (!known) {
            EXPECT_STREQ(value, "NA") << r.id;
        }
    }
    // Ids are matched as a whole, not bit by bit: 6 is 2 | 4, both of them known, and is still
    // unknown. 1, 16 and 0x40000 are single bits that no manager uses.
    for (uint32_t unknown : {1u, 16u, 0x40000u, 6u, 0xFFFFFFFFu}) {
        char value[64];
        EXPECT_STREQ(mgr->GetStatusName(unknown), "NA");
        EXPECT_STREQ(mgr->GetStatusIcon(unknown), "ask_16px.png");
        EXPECT_EQ(mgr->GetStatusValue(unknown, value, sizeof value), 0);
        EXPECT_STREQ(value, "NA");
    }
}

TEST(ZOT_ProcStatusCatalogue, EveryManagerKnowsItsOwnIdsOnly) {
    ZOT_DelManager del(nullptr, nullptr, nullptr);
    ZOT_CopyManager copy(nullptr, nullptr, nullptr);
    ZOT_ZipManager zip(nullptr, nullptr, nullptr);
    ZOT_PZipManager pzip(nullptr, nullptr, nullptr);
    // The mask is the sum of the listed ids: 2 + 4 + 8 = 0xE, 1024 + 2048 = 0xC00, and 0x20000.
    // The zip manager adds 32 + 64 = 0x60, and pzip also 0x8000 + 0x10000 = 0x18000.
    ExpectCatalogue(&del, 0x20C0E, {2, 4, 8, 1024, 2048, 0x20000});
    ExpectCatalogue(&copy, 0x20C0E, {2, 4, 8, 1024, 2048, 0x20000});
    ExpectCatalogue(&zip, 0x20C6E, {2, 4, 8, 32, 64, 1024, 2048, 0x20000});
    ExpectCatalogue(&pzip, 0x38C6E, {2, 4, 8, 32, 64, 0x8000, 0x10000, 1024, 2048, 0x20000});
}

TEST(ZOT_ProcStatusCatalogue, ValuesAndProgressLines) {
    ZOT_DelManager del(nullptr, nullptr, nullptr);
    char text[260];
    // The first number counts files and the second bytes, and both add up over calls. One file
    // gives the singular "File", three give "Files".
    del.AddCounters(1, 2048);
    ASSERT_EQ(del.BuildProgressString(text, sizeof text), 1);
    EXPECT_STREQ(text, "Deleted: 1 File, 2.00 KB");
    del.AddCounters(2, 0);
    del.BuildProgressString(text, sizeof text);
    EXPECT_STREQ(text, "Deleted: 3 Files, 2.00 KB");
    del.GetStatusValue(4, text, sizeof text);
    EXPECT_STREQ(text, "3");
    del.GetStatusValue(8, text, sizeof text);
    EXPECT_STREQ(text, "2.00 KB");
    del.GetStatusValue(2048, text, sizeof text);
    // The speed depends on the time passed, so only its unit is checked: files per second for a
    // delete, megabytes per second for a copy.
    EXPECT_NE(std::string(text).find(" Files/Sec"), std::string::npos) << text;
    del.UpdateStatusString();
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves out
    // the speed after it.
    EXPECT_EQ(std::string(del.GetStatusString()).rfind("Total: 2.00 KB, Files: 3, Perf: ", 0), 0u)
        << del.GetStatusString();
    EXPECT_EQ(del.IsProgressReported(), 0);

    // A move of three files and a copy of one, not yet begun: nothing moved or copied so far.
    for (int move : {1, 0}) {
        // Declared before the manager that gets its address, so the command is destroyed after it.
        ZOT_CopyCommand cmd;
        cmd.SetMove(move);
        cmd.SetDestDir("/nowhere");
        cmd.GetInputs()->AddItemToTail(1u, "/x");
        ZOT_CopyManager copy(nullptr, nullptr, nullptr);
        ASSERT_EQ(copy.Init(&cmd, nullptr), 1);
        // Totals are what there is to do, so the progress line must still show 0 files and 0 bytes
        // done.
        copy.AddTotalFiles(move ? 3 : 1);
        copy.AddTotalSpace(1536);
        copy.BuildProgressString(text, sizeof text);
        EXPECT_STREQ(text, move ? "Moved: 0 Files, 0 Bytes" : "Copied: 0 Files, 0 Bytes");
        copy.GetStatusValue(2048, text, sizeof text);
        EXPECT_NE(std::string(text).find(" MB/Sec"), std::string::npos) << text;
    }

    ZOT_ZipManager zip(nullptr, nullptr, nullptr);
    // Bytes are counted apart from files: 100 bytes are done while no file is complete.
    zip.AddProcessedSpace(100);
    zip.BuildProgressString(text, sizeof text);
    EXPECT_STREQ(text, "Compressed: 0 Files, 100 Bytes");
}

TEST(ZOT_ProcStatusCatalogue, SavedSpaceIsClampedAtZero) {
    struct Case {
        uint64_t processed, compressed;
        const char* saved;
    } cases[] = {{3000, 1000, "1.95 KB"}, {1000, 1000, "0 Bytes"}, {1000, 1500, "0 Bytes"}, {0, 0, "0 Bytes"}};
    for (const Case& c : cases) {
        // A new manager for each case, since AddProcessSpace adds to what is already there.
        ZOT_PZipManager pzip(nullptr, nullptr, nullptr);
        pzip.AddProcessSpace(c.processed, c.compressed);
        char value[64];
        ASSERT_EQ(pzip.GetStatusValue(0x10000, value, sizeof value), 1);
        EXPECT_STREQ(value, c.saved) << c.processed << " " << c.compressed;
        // Compared before subtracting, because 1000 - 1500 in uint64_t would wrap to a huge
        // number. In the first case 3000 - 1000 = 2000 bytes, and 2000 / 1024 is shown as 1.95 KB.
        EXPECT_EQ(pzip.GetSavedDiskSpace(), c.processed > c.compressed ? c.processed - c.compressed : 0u);
        char line[260];
        pzip.BuildProgressString(line, sizeof line);
        EXPECT_NE(std::string(line).find(std::string("- Saved: ") + c.saved), std::string::npos) << line;
    }
}

} // namespace proc_status_catalogue_test
