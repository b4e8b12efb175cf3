// The report index: ids across loads, filters, filter values, lookups and the console listing.
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include "common/CraftedConfigFile.h"
#include "common/FileBytes.h"
#include "common/PeakRss.h"
#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "trov/reports/StoreTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using store_test::MakeReport;
using store_test::StoreFolder;

namespace {

// Adds a record per label (host per label as given), oldest first.
void Fill(ZOT_SearchReportIndex& index,
          const std::vector<std::pair<std::string, std::string>>& labelsAndHosts) {
    for (const auto& [label, host] : labelsAndHosts) {
        auto report = MakeReport(label, host.c_str());
        uint32_t id = 0;
        ASSERT_EQ(index.AddReport(nullptr, report.get(), "/r/report.qvr", &id), 1);
    }
}

std::vector<std::string> Labels(const ZOT_List<ZOT_SearchReportInfo*>& list) {
    std::vector<std::string> labels;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        EXPECT_EQ(item->GetId(), item->GetData()->GetReportId());
        labels.emplace_back(item->GetData()->GetLabel());
    }
    return labels;
}

std::vector<std::pair<std::string, std::string>> Fields(const ZOT_ConfigObj& object) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const ZOT_Field* field = object.GetHead(); field; field = field->GetNext())
        fields.emplace_back(field->GetName(), field->GetValue() ? field->GetValue() : "<none>");
    return fields;
}

} // namespace

TEST(ZOT_SearchReportIndex, LoadWithoutFileIsEmpty) {
    StoreFolder f;
    ZOT_SearchReportIndex index(nullptr, &f.user, nullptr);
    Fill(index, {{"stale", "a"}});
    EXPECT_EQ(index.Load(), 1);
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.GetNextReportId(), 0u);
    EXPECT_EQ(index.GetChangeCounter(), 0u);
}

TEST(ZOT_SearchReportIndex, NextIdFollowsTheHighestLoadedId) {
    StoreFolder f;
    ASSERT_TRUE(ZOT_CreateDirectory(f.reports.c_str()));
    ZOT_ConfigObj tree("SizeReportIndex");
    for (uint32_t id : {3u, 9u, 4u}) {
        ZOT_SearchReportInfo record;
        record.SetReportId(id);
        record.SetLabel(("l" + std::to_string(id)).c_str());
        // The child's name is not what counts: the record's own id is.
        ASSERT_EQ(record.Serialize(tree.AddConfigObj("x")), 1);
    }
    ZOT_SearchReportIndex index(nullptr, &f.user, nullptr);
    ASSERT_EQ(index.Deserialize(&tree), 1);
    EXPECT_EQ(index.GetNextReportId(), 10u);
    EXPECT_EQ(index.GetChangeCounter(), 3u);
    ASSERT_EQ(index.Save(), 1);

    ZOT_SearchReportIndex loaded(nullptr, &f.user, nullptr);
    ASSERT_EQ(loaded.Load(), 1);
    EXPECT_EQ(Labels(loaded), (std::vector<std::string>{"l3", "l9", "l4"}));
    EXPECT_EQ(loaded.GetNextReportId(), 10u);
    EXPECT_EQ(loaded.GetChangeCounter(), 3u);
    auto report = MakeReport("new");
    uint32_t id = 0;
    ASSERT_EQ(loaded.AddReport(nullptr, report.get(), "/r/x.qvr", &id), 1);
    EXPECT_EQ(id, 10u);

    // The next id is kept in the file: deleting the newest reports does not bring their ids back.
    ASSERT_EQ(loaded.DeleteReport(10), 1);
    ASSERT_EQ(loaded.DeleteReport(9), 1);
    EXPECT_EQ(loaded.DeleteReport(9), 0);
    ASSERT_EQ(loaded.Save(), 1);
    ZOT_SearchReportIndex again(nullptr, &f.user, nullptr);
    ASSERT_EQ(again.Load(), 1);
    EXPECT_EQ(again.GetNextReportId(), 11u);

    // A serialized index for a client holds records only.
    ZOT_ConfigObj sent("Index");
    ASSERT_EQ(again.Serialize(0, &sent), 1);
    EXPECT_EQ(sent.GetFieldCount(), 2u);
    EXPECT_TRUE(sent.IsFieldExists("3"));
    EXPECT_TRUE(sent.IsFieldExists("4"));
}

TEST(ZOT_SearchReportIndex, FileNameThatDoesNotFitIsRefused) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    auto report = MakeReport("long");
    const std::string fits(259, 'f');
    const std::string tooLong(260, 'f');
    uint32_t id = 5;
    ZOT_CaptureLogSink log;
    EXPECT_EQ(index.AddReport(nullptr, report.get(), tooLong.c_str(), &id), 0);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(index.Count(), 0u);
    ASSERT_EQ(index.AddReport(nullptr, report.get(), fits.c_str(), &id), 1);
    ZOT_SearchReportInfo* record = nullptr;
    ASSERT_EQ(index.GetReportInfo(0, id, &record), 1);
    EXPECT_EQ(std::string(record->GetFileName()), fits);
}

TEST(ZOT_SearchReportIndex, FilterReportsByKind) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    Fill(index, {{"abcdef", "h"}, {"xxABC", "h"}, {"AbC", "h"}, {"zabcz", "h"}, {"ab", "h"}, {"", "h"}});
    struct Case {
        int on;
        uint32_t field;
        uint32_t kind;
        const char* pattern;
        std::vector<std::string> labels;
    } const cases[] = {
        {1, ZOT_REPORT_FILTER_LABEL, ZOT_REPORT_MATCH_BEGINS, "abc", {"abcdef", "AbC"}},
        {1, ZOT_REPORT_FILTER_LABEL, ZOT_REPORT_MATCH_ENDS, "abc", {"xxABC", "AbC"}},
        {1, ZOT_REPORT_FILTER_LABEL, ZOT_REPORT_MATCH_EQUALS, "abc", {"AbC"}},
        {1, ZOT_REPORT_FILTER_LABEL, ZOT_REPORT_MATCH_CONTAINS, "abc", {"abcdef", "xxABC", "AbC", "zabcz"}},
        {1, ZOT_REPORT_FILTER_LABEL, 7, "abc", {"abcdef", "xxABC", "AbC", "zabcz"}},
        {1,
         ZOT_REPORT_FILTER_LABEL,
         ZOT_REPORT_MATCH_BEGINS,
         "",
         {"abcdef", "xxABC", "AbC", "zabcz", "ab", ""}},
        {1, ZOT_REPORT_FILTER_LABEL, ZOT_REPORT_MATCH_EQUALS, "", {""}},
        {1,
         ZOT_REPORT_FILTER_HOST,
         ZOT_REPORT_MATCH_EQUALS,
         "H",
         {"abcdef", "xxABC", "AbC", "zabcz", "ab", ""}},
        {0, 99, 99, "nothing", {"abcdef", "xxABC", "AbC", "zabcz", "ab", ""}},
    };
    for (const Case& c : cases) {
        ZOT_List<ZOT_SearchReportInfo*> list;
        ASSERT_EQ(index.FilterReports(0, c.on, c.field, c.kind, c.pattern, &list), 1) << c.kind << c.pattern;
        EXPECT_EQ(Labels(list), c.labels)
            << "field " << c.field << " kind " << c.kind << " '" << c.pattern << "'";
    }
}

TEST(ZOT_SearchReportIndex, FilterFieldsReadTheirOwnText) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    auto report = MakeReport("lab", "hst", "2024-05-01", "11:12:13");
    report->SetReportTitle("ttl");
    report->SetInputDescription("/srv/data");
    report->SetGlobalId("gid-1");
    uint32_t id = 0;
    ASSERT_EQ(index.AddReport(nullptr, report.get(), "/r/a.qvr", &id), 1);
    const std::pair<uint32_t, const char*> cases[] = {{1, "lab"},        {2, "ttl"},      {3, "hst"},
                                                      {4, "2024-05-01"}, {5, "11:12:13"}, {6, "/srv/data"},
                                                      {7, "gid-1"}};
    for (const auto& [field, text] : cases) {
        ZOT_List<ZOT_SearchReportInfo*> list;
        ASSERT_EQ(index.FilterReports(0, 1, field, ZOT_REPORT_MATCH_EQUALS, text, &list), 1);
        EXPECT_EQ(list.Count(), 1u) << field;
        ZOT_ConfigObj values("Values");
        ASSERT_EQ(index.FillFilterValues(0, field, &values, 0), 1);
        EXPECT_EQ(Fields(values), (std::vector<std::pair<std::string, std::string>>{{text, "1"}})) << field;
    }
}

TEST(ZOT_SearchReportIndex, FillFilterValuesCountsNewestFirst) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    Fill(index, {{"1", "A"}, {"2", "A"}, {"3", "B"}, {"4", "A"}, {"5", "A"}, {"6", "A"}, {"7", "B"}});
    ZOT_ConfigObj values("Values");
    values.AddField("old", "x");
    ASSERT_EQ(index.FillFilterValues(0, ZOT_REPORT_FILTER_HOST, &values, 1), 1);
    EXPECT_EQ(Fields(values),
              (std::vector<std::pair<std::string, std::string>>{{"Show All", "7"}, {"B", "2"}, {"A", "5"}}));
    ASSERT_EQ(index.FillFilterValues(0, ZOT_REPORT_FILTER_HOST, &values, 0), 1);
    EXPECT_EQ(Fields(values), (std::vector<std::pair<std::string, std::string>>{{"B", "2"}, {"A", "5"}}));
}

TEST(ZOT_SearchReportIndex, ShowAllTotalNeverTakesALabel) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    Fill(index, {{"Show All", "h"}, {"other", "h"}, {"", "h"}, {"Show All", "h"}});
    ZOT_ConfigObj values("Values");
    ASSERT_EQ(index.FillFilterValues(0, ZOT_REPORT_FILTER_LABEL, &values, 1), 1);
    // The total comes first and stays the number of reports; the label has its own count.
    EXPECT_EQ(Fields(values), (std::vector<std::pair<std::string, std::string>>{
                                  {"Show All", "4"}, {"Show All", "2"}, {"other", "1"}}));
}

TEST(ZOT_SearchReportIndex, UnsupportedFilterFieldFails) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    ZOT_ConfigObj values("Values");
    ZOT_List<ZOT_SearchReportInfo*> list;
    // Nothing to look at: nothing to refuse.
    EXPECT_EQ(index.FillFilterValues(0, 8, &values, 1), 1);
    EXPECT_EQ(index.FilterReports(0, 1, 8, 0, "a", &list), 1);
    Fill(index, {{"a", "h"}});
    for (uint32_t field : {0u, 8u}) {
        ZOT_CaptureLogSink log;
        const std::string f = std::to_string(field);
        EXPECT_EQ(index.FillFilterValues(0, field, &values, 1), 0);
        EXPECT_TRUE(
            log.Contains("ZOT_SearchReportIndex::FillFilterValues: unsupported filter mode - " + f, 5));
        EXPECT_EQ(index.FilterReports(0, 1, field, 0, "a", &list), 0);
        EXPECT_TRUE(log.Contains("ZOT_SearchReportIndex::FilterReports: unsupported filter mode - " + f, 5));
    }
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ZOT_SearchReportIndex, LookupsByTextsCommandAndTime) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    Fill(index, {{"Daily", "h1"}, {"Daily", "h2"}});
    uint32_t id = 0xFFFFFFFF;
    EXPECT_EQ(index.IsReportExists(0, "2024-05-01", "10:00:00", "h2", "Daily", "sig-1", &id), 1);
    EXPECT_EQ(id, 1u);
    id = 0xFFFFFFFF;
    EXPECT_EQ(index.IsReportExists(0, "2024-05-01", "10:00:00", "h2", "daily", "sig-1", &id), 0);
    EXPECT_EQ(index.IsReportExists(0, "2024-05-01", "10:00:00", "H2", "Daily", "sig-1", &id), 0);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    ZOT_SearchReportInfo* first = nullptr;
    ASSERT_EQ(index.GetReportInfo(0, 0, &first), 1);
    EXPECT_EQ(index.IsReportExists(5, first, &id), 1);
    EXPECT_EQ(id, 0u);

    // Two runs of one command over the same data, a day apart, and one of another host.
    ZOT_SearchReportIndex runs(nullptr, nullptr, nullptr);
    auto older = MakeReport("run", "h", "2024-05-01", "10:00:00");
    auto newer = MakeReport("run", "h", "2024-05-02", "09:00:00");
    auto elsewhere = MakeReport("run", "other", "2024-06-01", "09:00:00");
    ZOT_SearchCommand* none = nullptr;
    uint32_t ids[3];
    ASSERT_EQ(runs.AddReport(none, older.get(), "/r/1", &ids[0]), 1);
    ASSERT_EQ(runs.AddReport(none, newer.get(), "/r/2", &ids[1]), 1);
    ASSERT_EQ(runs.AddReport(none, elsewhere.get(), "/r/3", &ids[2]), 1);
    EXPECT_EQ(runs.IsNewerReportExists(ids[0]), 1);
    EXPECT_EQ(runs.IsNewerReportExists(ids[1]), 0);
    EXPECT_EQ(runs.IsNewerReportExists(ids[2]), 0);
    EXPECT_EQ(runs.IsNewerReportExists(77u), 0);

    ZOT_List<ZOT_SearchReportInfo*> found;
    EXPECT_EQ(runs.FindReports(0xFFFFFFFF, &found), 1);
    EXPECT_EQ(found.Count(), 3u);
    ZOT_List<ZOT_SearchReportInfo*> none2;
    EXPECT_EQ(runs.FindReports(4, &none2), 1);
    EXPECT_EQ(none2.Count(), 0u);
}

// A report a client sent (indexed without a command) may claim this server's host, command and inputs and
// a later time than its runs: it never makes a run of the command old, and a later report of the same data
// makes it old.
TEST(ZOT_SearchReportIndex, AnImportNeverMakesARunOfACommandOld) {
    ZOT_SearchCommand command(nullptr);
    command.SetId(7);
    struct Report {
        const char* date;
        bool imported;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports; // in the order stored
        std::vector<int> old;
    };
    const Case cases[] = {
        {"an import after two runs",
         {{"2024-05-01", false}, {"2024-05-02", false}, {"2024-05-03", true}},
         {1, 0, 0}},
        {"an import between two runs",
         {{"2024-05-01", false}, {"2024-05-02", true}, {"2024-05-03", false}},
         {1, 1, 0}},
        {"two imports after a run",
         {{"2024-05-01", false}, {"2024-05-02", true}, {"2024-05-03", true}},
         {0, 1, 0}},
        {"runs only", {{"2024-05-01", false}, {"2024-05-02", false}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
        std::vector<uint32_t> ids;
        for (const Report& r : c.reports) {
            auto report = MakeReport("run", "h", r.date, "10:00:00");
            uint32_t id = 0;
            ASSERT_EQ(index.AddReport(r.imported ? nullptr : &command, report.get(), "/r/x", &id), 1);
            ids.push_back(id);
        }
        std::vector<int> old;
        for (const uint32_t id : ids)
            old.push_back(index.IsNewerReportExists(id));
        EXPECT_EQ(old, c.old);
        // A client's copy of the index, as trovix and the GUI read it, says the same.
        ZOT_ConfigObj sent("Index");
        ASSERT_EQ(index.Serialize(0, &sent), 1);
        ZOT_SearchReportIndex copy(nullptr, nullptr, nullptr);
        ASSERT_EQ(copy.Deserialize(&sent), 1);
        old.clear();
        for (const uint32_t id : ids)
            old.push_back(copy.IsNewerReportExists(id));
        EXPECT_EQ(old, c.old);
    }
}

// Runs of one command stored within one second share date, time, host, label and signature: a report
// is taken for a stored one only when it is that very report.
TEST(ZOT_SearchReportIndex, ReportsOfOneSecondAreToldApart) {
    constexpr uint64_t kStart = 133500000000000000ull; // 100-ns units
    auto run = [](uint64_t start, uint64_t stop, uint32_t results, uint64_t space) {
        auto report = MakeReport("run", "h", "2024-05-01", "10:00:00");
        report->SetStartTime(start);
        report->SetStopTime(stop);
        report->SetResultCount(results);
        report->SetResultSpace(space);
        return report;
    };
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    auto stored = run(kStart, kStart + 2000000, 51, 5100);
    uint32_t storedId = 0;
    ASSERT_EQ(index.AddReport(nullptr, stored.get(), "/r/1", &storedId), 1);
    struct Case {
        const char* what;
        std::unique_ptr<ZOT_SearchReport> report;
        int same;
    };
    Case cases[] = {
        {"the stored report itself", run(kStart, kStart + 2000000, 51, 5100), 1},
        {"a later run of the second", run(kStart + 2000000, kStart + 4000000, 51, 5100), 0},
        {"the same start, a later stop", run(kStart, kStart + 3000000, 51, 5100), 0},
        {"other results", run(kStart, kStart + 2000000, 52, 5100), 0},
        {"results of another size", run(kStart, kStart + 2000000, 51, 5200), 0},
        // A database listing carries no start and stop times: the rest still has to agree.
        {"no times, same results", run(0, 0, 51, 5100), 1},
        {"no times, other results", run(0, 0, 54, 5400), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stored->IsSameReport(c.report.get()), c.same);
        EXPECT_EQ(c.report->IsSameReport(stored.get()), c.same);
        uint32_t id = 0xFFFFFFFF;
        EXPECT_EQ(index.IsReportExists(0, c.report.get(), &id), c.same);
        EXPECT_EQ(id, c.same ? storedId : 0xFFFFFFFF);
        // The key alone, all a peer of the protocol sends, finds the stored report either way.
        id = 0xFFFFFFFF;
        EXPECT_EQ(index.IsReportExists(0, c.report->GetDate(), c.report->GetTime(), c.report->GetHostName(),
                                       c.report->GetLabel(), c.report->GetInputSignature(), &id),
                  1);
        EXPECT_EQ(id, storedId);
    }
    // Five runs of the second, each stored once: each is found as itself.
    for (uint32_t k = 1; k < 5; ++k) {
        auto later = run(kStart + k * 2000000, kStart + (k + 1) * 2000000, 51 + k, 5100 + k);
        uint32_t id = 0xFFFFFFFF;
        ASSERT_EQ(index.IsReportExists(0, later.get(), &id), 0) << k;
        ASSERT_EQ(index.AddReport(nullptr, later.get(), "/r/n", &id), 1);
        uint32_t found = 0xFFFFFFFF;
        EXPECT_EQ(index.IsReportExists(0, later.get(), &found), 1) << k;
        EXPECT_EQ(found, id) << k;
    }
    EXPECT_EQ(index.Count(), 5u);
}

TEST(ZOT_SearchReportIndex, ShowListsTheFileIndex) {
    ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(index.Show(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No file search reports to show.\n");

    auto empty = MakeReport("a", "h", "2024-05-01", "10:00:00");
    empty->SetResultCount(0);
    auto two = MakeReport("b", "h", "2024-05-02", "11:30:00");
    two->SetCommandName("Big Files");
    two->SetResultCount(2);
    two->SetResultSpace(2048);
    uint32_t id = 0;
    ASSERT_EQ(index.AddReport(nullptr, empty.get(), "/r/a", &id), 1);
    ASSERT_EQ(index.AddReport(nullptr, two.get(), "/r/b", &id), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(index.Show(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0     2024-05-01 10:00:00 Find Logs                    No Results\n"
              "1     2024-05-02 11:30:00 Big Files                    2 Results, 2.00 KB\n");
}

// An index file or a journal of the smallest nodes (two million, 10 MB of codec bytes): refused before a
// node is built, the index file with the limit named; what the load costs is the bytes read and inflated
// (peak resident set measured in a copy of the process).
TEST(ZOT_SearchReportIndex, OversizedIndexOrJournalIsRefusedCheaply) {
    const std::vector<uint8_t> raw = test_files::TinyNodes(2000000);
    struct Case {
        const char* what;
        bool journal;
    };
    for (const Case c : {Case{"index file", false}, Case{"journal", true}}) {
        SCOPED_TRACE(c.what);
        StoreFolder f;
        ASSERT_TRUE(ZOT_CreateDirectory(f.reports.c_str()));
        std::string bytes;
        if (c.journal) {
            // The journal's magic, then one batch: its magic, length and CRC-32, then the codec bytes.
            bytes = "TRVIDXJ1TRVJ";
            uint8_t numbers[8];
            ZOT_PutU32(numbers, static_cast<uint32_t>(raw.size()));
            ZOT_PutU32(numbers + 4, ZOT_Crc32(0, raw.data(), raw.size()));
            bytes.append(reinterpret_cast<const char*>(numbers), sizeof(numbers));
            bytes.append(raw.begin(), raw.end());
            test_files::WriteAll(f.File(ZOT_SearchReportIndex::JOURNAL_FILE_NAME), bytes);
        } else {
            bytes = test_files::CraftConfigFile(raw, ZOT_CONFIG_FILE_REPORT_INDEX);
            ASSERT_LT(bytes.size(), 64u << 10);
            test_files::WriteAll(f.File(ZOT_SearchReportIndex::INDEX_FILE_NAME), bytes);
        }
        const peak_rss::Result r = peak_rss::Measure([&] {
            ZOT_CaptureLogSink log;
            ZOT_SearchReportIndex index(nullptr, &f.user, nullptr);
            if (index.Load()) return 1;
            if (c.journal) return log.Contains("Damaged report index journal", 5) ? 2 : 3;
            return log.Contains("Tree too large - " + f.File(ZOT_SearchReportIndex::INDEX_FILE_NAME) +
                                    " (more than ",
                                5)
                       ? 2
                       : 3;
        });
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.value, 2);
        // The file's and the inflated bytes (a growing buffer holds its old and new blocks at once); two
        // million nodes would take some 290 MB.
        const int64_t read = static_cast<int64_t>(raw.size() + bytes.size());
        EXPECT_LT(r.heapAbove, read * 2 + (1 << 20));
        if (peak_rss::kMeaningful) {
            EXPECT_LT(r.rssAbove, read * 3 + (16 << 20));
        }
        printf("%s of %zu bytes (%zu codec bytes): peak RSS +%lld KiB, heap +%lld KiB\n", c.what,
               bytes.size(), raw.size(), static_cast<long long>(r.rssAbove >> 10),
               static_cast<long long>(r.heapAbove >> 10));
    }
}

namespace {

// The report ids an index loaded from the folder's files holds, in index order.
std::vector<uint32_t> LoadedIds(StoreFolder& f) {
    ZOT_SearchReportIndex loaded(nullptr, &f.user, nullptr);
    EXPECT_EQ(loaded.Load(), 1);
    std::vector<uint32_t> ids;
    for (auto* item = loaded.GetHead(); item; item = item->GetNext())
        ids.push_back(item->GetData()->GetReportId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<uint32_t> Ids(const ZOT_SearchReportIndex& index) {
    std::vector<uint32_t> ids;
    for (auto* item = index.GetHead(); item; item = item->GetNext())
        ids.push_back(item->GetData()->GetReportId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Changes saved while a fold takes its snapshot slice by slice survive whichever files a crash leaves:
// before the staged file is written, after it is written but not in place, and once it is in place.
TEST(ZOT_SearchReportIndex, ChangesDuringABackgroundFoldSurviveAtEveryStep) {
    StoreFolder f;
    ASSERT_TRUE(ZOT_CreateDirectory(f.reports.c_str()));
    ZOT_SearchReportIndex index(nullptr, &f.user, nullptr);
    index.SetBackgroundFold(true);
    index.SetJournalLimit(1);
    Fill(index, {{"a", "h"}});
    ASSERT_EQ(index.Save(), 1); // the first save writes the whole file
    // The journal outgrows its limit, but Save leaves it to the fold.
    for (int i = 0; i < 6; ++i) {
        Fill(index, {{"more", "h"}});
        ASSERT_EQ(index.Save(), 1);
    }
    ASSERT_EQ(index.IsFoldDue(), 1);
    const uint32_t generation = index.GetGeneration();

    ZOT_SearchReportIndex::Fold fold;
    ASSERT_EQ(index.BeginFold(&fold), 1);
    EXPECT_EQ(index.IsFoldDue(), 0);
    ASSERT_EQ(index.FoldSlice(&fold, 3), 1);
    // A record already taken and one not yet taken go, one is added.
    ASSERT_EQ(index.DeleteReport(fold.ids[0]), 1);
    ASSERT_EQ(index.DeleteReport(fold.ids[5]), 1);
    Fill(index, {{"h", "h"}});
    ASSERT_EQ(index.Save(), 1);
    EXPECT_EQ(LoadedIds(f), Ids(index));
    while (index.FoldSlice(&fold, 3)) {
    }
    ASSERT_FALSE(fold.failed);
    ASSERT_EQ(ZOT_SearchReportIndex::WriteFold(&fold), 1);
    EXPECT_EQ(LoadedIds(f), Ids(index));
    ASSERT_EQ(index.DeleteReport(fold.ids[2]), 1);
    Fill(index, {{"i", "h"}});
    ASSERT_EQ(index.Save(), 1);
    EXPECT_EQ(LoadedIds(f), Ids(index));

    ASSERT_EQ(index.FinishFold(&fold), 1);
    EXPECT_EQ(index.GetGeneration(), generation + 1);
    EXPECT_FALSE(ZOT_IsFileExists(fold.staged.c_str()));
    EXPECT_EQ(LoadedIds(f), Ids(index));
    Fill(index, {{"j", "h"}});
    ASSERT_EQ(index.Save(), 1);
    EXPECT_EQ(LoadedIds(f), Ids(index));
    // The journal holds only what came after the snapshot began: loading it finds no stale batch and
    // needs no whole rewrite.
    ZOT_SearchReportIndex loaded(nullptr, &f.user, nullptr);
    ASSERT_EQ(loaded.Load(), 1);
    EXPECT_EQ(loaded.GetGeneration(), generation + 1);
    EXPECT_EQ(loaded.GetNextReportId(), index.GetNextReportId());
    EXPECT_EQ(loaded.IsFoldDue(), 0);
}

// A whole rewrite or a reload during a fold abandons it: its staged file never replaces the newer one.
TEST(ZOT_SearchReportIndex, AWholeRewriteOrReloadAbandonsARunningFold) {
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reload" : "whole rewrite");
        StoreFolder f;
        ASSERT_TRUE(ZOT_CreateDirectory(f.reports.c_str()));
        ZOT_SearchReportIndex index(nullptr, &f.user, nullptr);
        index.SetBackgroundFold(true);
        Fill(index, {{"a", "h"}, {"b", "h"}});
        ASSERT_EQ(index.Save(), 1);
        ZOT_SearchReportIndex::Fold fold;
        ASSERT_EQ(index.BeginFold(&fold), 1);
        while (index.FoldSlice(&fold, 1)) {
        }
        ASSERT_EQ(ZOT_SearchReportIndex::WriteFold(&fold), 1);
        if (reload) {
            ASSERT_EQ(index.Load(), 1);
        } else {
            Fill(index, {{"c", "h"}});
            ASSERT_EQ(index.SaveAll(), 1);
        }
        EXPECT_EQ(index.FinishFold(&fold), 0);
        EXPECT_FALSE(ZOT_IsFileExists(fold.staged.c_str()));
        EXPECT_EQ(LoadedIds(f), Ids(index));
    }
}
