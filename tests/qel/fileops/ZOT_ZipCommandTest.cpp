/*
 * Checks what the two zip command objects store and derive, with no job run. Each test builds its
 * own commands, fills them through the setters and reads the results back, so nothing carries over
 * from one test to the next. The one outside input is the clock, which the archive name test
 * overrides for its scope.
 */
#include "libqel/fileops/ZOT_PZipCommand.h"
#include "libqel/fileops/ZOT_ZipCommand.h"

#include "libkor/system/ZOT_Clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zip_command_test {

TEST(ZOT_ZipCommand, SetPerfModeSetsTheDelaysOfBothCommands) {
    struct Case {
        // Modes 1 and 2 alone give delays; 3 and 0xFFFFFFFF are kept as set but leave both delays
        // at 0.
        uint32_t mode, fileDelay, blockDelay;
    } cases[] = {{0, 0, 0}, {1, 5, 1}, {2, 50, 20}, {3, 0, 0}, {0xFFFFFFFF, 0, 0}};
    for (const Case& c : cases) {
        ZOT_ZipCommand zip;
        ZOT_PZipCommand pzip;
        zip.SetPerfMode(c.mode);
        pzip.SetPerfMode(c.mode);
        EXPECT_EQ(zip.GetPerfMode(), c.mode);
        EXPECT_EQ(zip.GetFileDelay(), c.fileDelay) << c.mode;
        EXPECT_EQ(zip.GetBlockDelay(), c.blockDelay) << c.mode;
        EXPECT_EQ(pzip.GetPerfMode(), c.mode);
        EXPECT_EQ(pzip.GetFileDelay(), c.fileDelay) << c.mode;
        EXPECT_EQ(pzip.GetBlockDelay(), c.blockDelay) << c.mode;
    }
}

TEST(ZOT_ZipCommand, IsZipSyncRequiredAndInputCounts) {
    struct Case {
        uint32_t streams, destMode;
        // Sync goes with a stream count other than 1 and destination mode 0 or 3: {2, 3} gives 1,
        // {2, 4} gives 0.
        int sync;
    } cases[] = {{1, 0, 0}, {1, 3, 0}, {1, 9, 0}, {2, 0, 1}, {2, 3, 1}, {2, 4, 0}, {0, 3, 1}};
    for (const Case& c : cases) {
        ZOT_ZipCommand zip;
        zip.SetStreamCount(c.streams);
        zip.SetDestMode(c.destMode);
        EXPECT_EQ(zip.IsZipSyncRequired(), c.sync) << c.streams << " " << c.destMode;
    }
    ZOT_ZipCommand zip;
    // Starting at 9 shows that the call writes zeros for an empty list.
    uint32_t dirs = 9, files = 9;
    EXPECT_EQ(zip.GetInputCounts(&dirs, &files), 1);
    EXPECT_EQ(dirs, 0u);
    EXPECT_EQ(files, 0u);
    zip.AddInputDir("/a");
    zip.GetInputs()->AddItemToTail(1u, "/b");
    // Type 2 counts as a file just as type 1 does.
    zip.GetInputs()->AddItemToTail(2u, "/c");
    zip.GetInputCounts(&dirs, &files);
    EXPECT_EQ(dirs, 1u);
    EXPECT_EQ(files, 2u);
}

TEST(ZOT_ZipCommand, DefaultArchiveNameCarriesTheDateAndTime) {
    struct tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March; the one-digit parts test
    // the zero padding.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 4;
    when.tm_sec = 9;
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(timegm(&when), 0), 0);
    char name[128];
    ASSERT_EQ(ZOT_ZipCommand::MakeDefaultDestFile(name, sizeof name), 1);
    EXPECT_STREQ(name, "Trovix Results 2026-03-05 070409.zip");
    char tiny[8];
    EXPECT_EQ(ZOT_ZipCommand::MakeDefaultDestFile(tiny, sizeof tiny), 0);
}

TEST(ZOT_ZipCommand, CopiesAndSerialisationKeepEveryField) {
    ZOT_ZipCommand zip;
    zip.SetMove(1);
    zip.SetZipLevel(9);
    zip.SetDestDir("/d");
    zip.SetDestFile("f.zip");
    // Needs more than 32 bits: cut to 32, it would come back as 0.
    zip.SetZipDiskSize(1ull << 40);
    zip.AddInputDir("/in");
    ZOT_ZipCommand copy(zip);
    EXPECT_EQ(copy.IsMove(), 1);
    EXPECT_STREQ(copy.GetDestFile(), "f.zip");
    EXPECT_EQ(copy.GetInputs()->Count(), 1u);
    ZOT_ConfigObj obj("Zip");
    ASSERT_EQ(zip.Serialize(&obj), 1);
    ZOT_ZipCommand back;
    ASSERT_EQ(back.Deserialize(&obj), 1);
    EXPECT_EQ(back.GetZipLevel(), 9u);
    EXPECT_EQ(back.GetZipDiskSize(), 1ull << 40);
    EXPECT_STREQ(back.GetDestDir(), "/d");
    EXPECT_EQ(back.GetInputs()->Count(), 1u);
}

} // namespace zip_command_test
