/*
 * Runs ZOT_PZipClassifier over a small report whose sizes, times and attributes are fixed, and
 * compares the categories and totals with sums worked out by hand. FillKnownReport builds the
 * report, RunToEnd starts a mode and waits for its end, and Snapshot then copies the categories
 * for comparison. The categories are read only after the wait, when the run has ended. The caption
 * table of the modes is checked separately, without a report.
 */
#include "libqel/fileops/ZOT_PZipClassifier.h"
#include "common/WaitFor.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/fileops/ZOT_PZipReport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace pzip_classifier_test {

TEST(ZOT_PZipClassifier, ModeDescriptions) {
    const std::pair<uint32_t, const char*> table[] = {
        {100, "File Extension"},    {102, "File Size"},         {103, "User Name"},
        {104, "Creation Time"},     {105, "Modification Time"}, {106, "Last Access Time"},
        {107, "Creation Date"},     {108, "Modification Date"}, {109, "Last Access Date"},
        {110, "Creation Days"},     {111, "Modification Days"}, {112, "Last Access Days"},
        {115, "File Attribute"},    {116, "Directory"},         {117, "Creation Year"},
        {118, "Modification Year"}, {119, "Last Access Year"},  {121, "Creation Hour"},
        {122, "Modification Hour"}, {123, "Last Access Hour"},  {124, "User Group"},
        // Every other mode is the generic caption, the gaps of the table and the modes after it too.
        {0, "Category"},            {99, "Category"},           {101, "Category"},
        {113, "Category"},          {114, "Category"},          {120, "Category"},
        {125, "Category"},          {133, "Category"},          {0xFFFFFFFF, "Category"},
    };
    for (const auto& [mode, caption] : table) {
        // The supported modes are exactly those with a caption of their own, so one table serves
        // both checks: a mode called "Category" must be reported as unsupported.
        EXPECT_STREQ(ZOT_PZipClassifier::GetClsModeDescription(mode), caption) << mode;
        EXPECT_EQ(ZOT_PZipClassifier::IsModeSupported(mode), std::string(caption) != "Category" ? 1 : 0) << mode;
    }
}

// A report of known files: name, size, compressed size, modification time, attributes.
struct KnownFile {
    const char* path;
    uint64_t size;
    uint64_t compressed;
    uint64_t modified;
    uint32_t attributes;
};

uint64_t DaysAgo(int days) {
    // The extra 3600 seconds put the time clearly past the whole-day mark: DaysAgo(1) is 25 hours
    // old, not 24, so the seconds that pass while the test runs do not matter.
    return ZOT_AbsTimeFromUnix(static_cast<int64_t>(time(nullptr)) - static_cast<int64_t>(days) * 86400 - 3600, 0);
}

void FillKnownReport(ZOT_PZipReport* report) {
    // The sums expected below come from these rows. For example, the three txt files have 1000 +
    // 200 + 10 = 1210 bytes, compressed to 300 + 200 + 10 = 510. A change here means new numbers
    // in the tests that use the report.
    const KnownFile files[] = {
        {"/data/a/notes.txt", 1000, 300, DaysAgo(1), 0},
        {"/data/a/READ.TXT", 200, 200, DaysAgo(2), ZOT_FILE_ATTRIBUTE_READONLY},
        {"/data/b/run.log", 50000, 5000, DaysAgo(400), ZOT_FILE_ATTRIBUTE_HIDDEN | ZOT_FILE_ATTRIBUTE_READONLY},
        {"/data/b/Makefile", 0, 0, DaysAgo(1), 0},
        {"/top.txt", 10, 10, DaysAgo(3), ZOT_FILE_ATTRIBUTE_HIDDEN},
    };
    for (const KnownFile& k : files) {
        auto f = std::make_unique<tagZOT_PZIP_FILE>();
        f->path = k.path;
        f->size = k.size;
        f->compressedSize = k.compressed;
        // All three times are the same, so a mode on creation or access time would see the same
        // ages as one on modification time.
        f->modified = f->created = f->accessed = k.modified;
        f->uid = 0;
        f->gid = 0;
        f->attributes = k.attributes;
        report->AddFile(std::move(f));
    }
}

using CatCounts = std::map<std::string, std::tuple<uint32_t, uint64_t, uint64_t>>;

CatCounts Snapshot(const ZOT_PZipClassifier& cls) {
    CatCounts out;
    // Keyed by name, so the order in which the classifier keeps its categories does not matter.
    // Two categories with the same name would collapse into one entry, which is why
    // GetTotalCategories is compared as well.
    for (const auto& c : cls.GetCategories()) out[c->name] = {c->files, c->size, c->compressedSize};
    return out;
}

void RunToEnd(ZOT_PZipClassifier* cls, ZOT_PZipReport* report, uint32_t mode) {
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
    // with whatever state the classifier has.
    ASSERT_EQ(cls->StartProcess(report, mode), 1) << mode;
    ASSERT_EQ(cls->Wait(test_wait::kPatienceMs), 1u) << "the classifier did not end";
    ASSERT_EQ(cls->GetProcessStatus(), 1u);
    EXPECT_EQ(cls->GetProgress(), 100u);
    // Counts the files looked at, not those put into a category: it equals the report's count in
    // mode 111 too, where one file is left out.
    EXPECT_EQ(cls->GetReadyResultCount(), report->GetFileCount());
}

TEST(ZOT_PZipClassifierThreads, CategoriesAndTotalsOfAKnownSet) {
    ZOT_PZipReport report;
    FillKnownReport(&report);
    char root[260], rootGroup[260];
    // The names of id 0 are looked up at run time, since the expected category must carry the name
    // this system gives it.
    ZOT_GetOwnerName(0, root, sizeof root);
    ZOT_GetGroupName(0, rootGroup, sizeof rootGroup);
    struct Case {
        uint32_t mode;
        CatCounts expected;
    } cases[] = {
        {100, {{"TXT", {3, 1210, 510}}, {"LOG", {1, 50000, 5000}}, {"NOEXT", {1, 0, 0}}}},
        {102,
         {{"Tiny Files (1 Byte ... 1 KB)", {3, 1210, 510}},
          {"Small Files (1 KB ... 100 KB)", {1, 50000, 5000}},
          {"Zero-Length Files", {1, 0, 0}}}},
        {103, {{root, {5, 51210, 5510}}}},
        {124, {{rootGroup, {5, 51210, 5510}}}},
        // A file with two attributes is in two categories; one with none is "Normal".
        {115, {{"Read-Only", {2, 50200, 5200}}, {"Hidden", {2, 50010, 5010}},
               {"Normal", {2, 1000, 300}}}},
        {116, {{"/data/a", {2, 1200, 500}}, {"/data/b", {2, 50000, 5000}}, {"/", {1, 10, 10}}}},
    };
    // One classifier goes through all the modes in turn, so anything left over from the run before
    // would spoil the next comparison.
    ZOT_PZipClassifier cls(nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        RunToEnd(&cls, &report, c.mode);
        EXPECT_EQ(Snapshot(cls), c.expected) << c.mode;
        EXPECT_EQ(cls.GetTotalCategories(), c.expected.size()) << c.mode;
        // The totals count each file once, even in mode 115, where run.log is both read-only and
        // hidden and the category counts add up to 6.
        EXPECT_EQ(cls.GetTotalFiles(), 5u);
        EXPECT_EQ(cls.GetTotalSpace(), 51210u);
        EXPECT_EQ(cls.GetTotalCompressedSpace(), 5510u);
        EXPECT_EQ(cls.GetClsMode(), c.mode);
    }
}

TEST(ZOT_PZipClassifierThreads, HistoryModeLeavesOldFilesOutOfTheCategoriesButInTheTotals) {
    ZOT_PZipReport report;
    FillKnownReport(&report);
    ZOT_PZipClassifier cls(nullptr, nullptr, nullptr);
    RunToEnd(&cls, &report, 111);
    uint32_t files = 0;
    for (const auto& c : cls.GetCategories()) files += c->files;
    EXPECT_EQ(files, 4u); // the 400-day-old log is outside the 30-day span
    EXPECT_EQ(cls.GetTotalFiles(), 5u);
    // The modification year mode keeps it.
    RunToEnd(&cls, &report, 118);
    files = 0;
    for (const auto& c : cls.GetCategories()) files += c->files;
    EXPECT_EQ(files, 5u);
}

TEST(ZOT_PZipClassifierThreads, RefusesWhatItCannotClassifyAndCountsUpdates) {
    ZOT_PZipReport report;
    FillKnownReport(&report);
    ZOT_PZipClassifier cls(nullptr, nullptr, nullptr);
    EXPECT_EQ(cls.StartProcess(nullptr, 100), 0);
    EXPECT_EQ(cls.StartProcess(&report, 101), 0);
    EXPECT_EQ(cls.StartProcess(&report, 113), 0);
    // Refused starts do not count as updates; only the two runs that follow raise the id to 2.
    EXPECT_EQ(cls.GetUpdateId(), 0u);
    RunToEnd(&cls, &report, 100);
    RunToEnd(&cls, &report, 102);
    EXPECT_EQ(cls.GetUpdateId(), 2u);
    // A new run starts from nothing: no category of the last mode is left over.
    EXPECT_EQ(cls.FindCategory("TXT"), nullptr);
    ZOT_PZipReport none;
    // An empty report is no error: the run starts, ends with status 1 and reports progress 100.
    RunToEnd(&cls, &none, 100);
    EXPECT_EQ(cls.GetTotalCategories(), 0u);
    EXPECT_EQ(cls.GetTotalFiles(), 0u);
}

} // namespace pzip_classifier_test
