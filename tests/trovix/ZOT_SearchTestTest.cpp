// The program's self-test: the learned figures, the runner's options, and whole runs of `trovix -test`
// over a generated fixture with the report database on SQLite and PostgreSQL.
#include "trovix/SelfTestDatabase.h"
#include "trovix/SelfTestTree.h"
#include "trovix/TrovixRun.h"

#include "common/ScopedEnv.h"
#include "common/SqlBackend.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovix/ZOT_SearchTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using trovix_test::AfterBanner;
using trovix_test::CountRows;
using trovix_test::RunResult;
using trovix_test::SelfTestTree;
using trovix_test::TrovixHome;
using trovix_test::WriteOdbcUserConfig;

namespace {

// Times here count 100-nanosecond units: 86,400 seconds times 10,000,000 make one day. kToday is
// day 155575 counted from 1 January 1601, plus half a day for noon.
constexpr uint64_t kDayUnits = 864000000000ull;
// 2026-12-14 12:00 UTC.
constexpr uint64_t kToday = 155575ull * kDayUnits + kDayUnits / 2;

struct Record {
    const char* name;
    uint64_t size;
    int64_t createdAge;  // days before today; -1 tomorrow
    int64_t modifiedAge; //
};

// The subtraction is done in signed numbers so that a negative age works: DaysAgo(-1) is kToday
// plus one day, the date of the file of tomorrow.
uint64_t DaysAgo(int64_t days) {
    return static_cast<uint64_t>(static_cast<int64_t>(kToday) - days * static_cast<int64_t>(kDayUnits));
}

// Empty lines are kept, but a newline at the very end of the text adds no further empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The lines of the test verdicts ("NNN name ... verdict").
std::vector<std::string> VerdictLines(const std::string& out) {
    std::vector<std::string> verdicts;
    // The dots count only with a blank on both sides, so a progress line that ends in "..." is not
    // taken for a verdict.
    for (const std::string& line : Lines(out))
        if (line.find(" ... ") != std::string::npos) verdicts.push_back(line);
    return verdicts;
}

} // namespace

TEST(ZOT_SearchTestTest, LearnsFromTheResultsAsTheEngineCounts) {
    // The age windows are measured from the current time, so the clock must stay pinned until
    // LearnTestData has run; with the real clock the records at the window ends would drift out of
    // them.
    ZOT_ScopedClockOverride clock(kToday, 0);
    // Names differing only in case count as one (the engine ignores case); sizes on both sides of each
    // unit; the ages at the window ends; a file of tomorrow; two extensions tied at the top.
    const Record records[] = {
        {"README", 0, 0, 0},          {"readme", 1024, 31, 30},          {"a.TXT", 1025, 181, 180},
        {"b.txt", 1048577, 366, 365}, {"c.png", 1073741825, 1096, 1095}, {"d.PNG", 5, -1, -1},
        {".profile", 1, 2000, 2000},
    };
    ZOT_SearchReport report;
    for (const Record& r : records) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = r.name;
        // The path id is only meaningful in the hash that issued it, so it is taken from the same
        // report the record is added to.
        record.pathId = report.GetPathHash()->GetPathId("/data");
        record.size = r.size;
        // The third date simply repeats the modification date; no figure checked below is named
        // for it.
        record.fileDate = {DaysAgo(r.createdAge), DaysAgo(r.modifiedAge), DaysAgo(r.modifiedAge)};
        ASSERT_EQ(1, report.AddResultRecord(record, nullptr, nullptr));
    }
    ZOT_ConfigObj options("Options");
    // Init is not called: learning needs only the report, not the registered tests.
    ZOT_SearchTest test(nullptr, nullptr, &options);
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, test.LearnTestData(&report));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    const tagZOT_SEARCH_TEST_LEARNED& l = test.GetLearnData();

    // First and last mean the order in which the records were added, not an alphabetical order.
    EXPECT_STREQ("README", l.FirstFileName);
    EXPECT_STREQ(".profile", l.LastFileName);
    // Each row can be recomputed from the records. Size limits are exclusive: 1024 bytes is not
    // over 1K, 1025 is. Window ends are inclusive: modification ages 0 and 30 give
    // ModifiedWithin30 = 2, while creation ages 0 and 31 give CreatedWithin30 = 1. The file of
    // tomorrow is in no window, so CreatedWithin1095 is 4, from ages 0, 31, 181 and 366. Names
    // match without regard to case, so README and readme give FirstNameMatches = 2, and adding
    // .profile gives 3 for either name.
    struct Count {
        const char* what;
        uint32_t actual, expected;
    } const counts[] = {
        {"FirstNameMatches", l.FirstNameMatches, 2},
        {"FirstNameContained", l.FirstNameContained, 2},
        {"LastNameMatches", l.LastNameMatches, 1},
        {"LastNameContained", l.LastNameContained, 1},
        {"EitherNameMatches", l.EitherNameMatches, 3},
        {"BothNameMatches", l.BothNameMatches, 0},
        {"EitherNameContained", l.EitherNameContained, 3},
        {"EmptyFiles", l.EmptyFiles, 1},
        {"FilesOver1K", l.FilesOver1K, 3},
        {"FilesOver1M", l.FilesOver1M, 2},
        {"FilesOver1G", l.FilesOver1G, 1},
        {"CreatedWithin30", l.CreatedWithin30, 1},
        {"CreatedWithin180", l.CreatedWithin180, 2},
        {"CreatedWithin365", l.CreatedWithin365, 3},
        {"CreatedWithin1095", l.CreatedWithin1095, 4},
        {"ModifiedWithin30", l.ModifiedWithin30, 2},
        {"ModifiedWithin180", l.ModifiedWithin180, 3},
        {"ModifiedWithin365", l.ModifiedWithin365, 4},
        {"ModifiedWithin1095", l.ModifiedWithin1095, 5},
        {"TopExtensionFiles", l.TopExtensionFiles, 2},
        {"SecondExtensionFiles", l.SecondExtensionFiles, 2},
        {"TopExtensionWildcard", l.TopExtensionWildcard, 2},
        // Today and tomorrow: the future file counts in its month though in no window.
        {"TopCreationMonthFiles", l.TopCreationMonthFiles, 2},
        {"TopModificationMonthFiles", l.TopModificationMonthFiles, 2},
    };
    for (const Count& c : counts)
        EXPECT_EQ(c.expected, c.actual) << c.what;
    // The tie goes to the extension met first.
    EXPECT_STREQ("TXT", l.TopExtension);
    // Case does not split an extension, and the learned form is upper case: a.TXT and b.txt count
    // as TXT, c.png and d.PNG as PNG. README and .profile have no extension.
    EXPECT_STREQ("PNG", l.SecondExtension);
    // README is of 14 December and d.PNG of the 15th. The next youngest dates, 31 days back for
    // creation and 30 for modification, already fall in November, which leaves two files for the
    // top month.
    EXPECT_STREQ("2026:12", l.TopCreationMonth);
    EXPECT_STREQ("2026:12", l.TopModificationMonth);
}

TEST(ZOT_SearchTestTest, LearningRefusesDataWithoutTwoExtensions) {
    // In the first case .profile shows that a leading dot does not make an extension. In the
    // second, a.txt and b.TXT are one extension and c has none, so the message can name TXT as the
    // only one found.
    struct Case {
        std::vector<const char*> names;
        const char* line;
    } const cases[] = {
        {{"Makefile", "README", ".profile"}, "No file extensions detected in the test data.\n"},
        {{"a.txt", "b.TXT", "c"},
         "The test data hold files of one extension only (TXT); at least two are needed.\n"},
    };
    for (const Case& c : cases) {
        ZOT_SearchReport report;
        for (const char* name : c.names) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name;
            record.pathId = report.GetPathHash()->GetPathId("/data");
            ASSERT_EQ(1, report.AddResultRecord(record, nullptr, nullptr));
        }
        ZOT_ConfigObj options("Options");
        ZOT_SearchTest test(nullptr, nullptr, &options);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // A plain EXPECT lets the loop go on to collect both captures; gtest allows only one open
        // capture per stream, so leaving early would break the next one.
        EXPECT_EQ(0, test.LearnTestData(&report));
        EXPECT_EQ(c.line, testing::internal::GetCapturedStderr());
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
}

TEST(ZOT_SearchTestTest, TopEntryIsTheFirstOfTheLargest) {
    // In the first case B and C both reach 2 and B wins because it was counted earlier. In the
    // third, C comes last but wins with 3 against 2, so order decides ties only.
    struct Case {
        std::vector<std::string> keys; // counted in this order
        int result;
        const char* name;
        uint32_t count;
    } const cases[] = {
        {{"A", "B", "B", "C", "C"}, 1, "B", 2},
        {{"X"}, 1, "X", 1},
        {{"A", "B", "A", "B", "C", "C", "C"}, 1, "C", 3},
        {{}, 0, "", 0},
    };
    for (const Case& c : cases) {
        ZOT_SearchTestCounts counts;
        for (const std::string& key : c.keys)
            counts.Count(key);
        // Both outputs start cleared, so the case without keys expects an empty name and a zero
        // count whether GetTopEntry clears them or leaves them alone.
        char name[260] = {};
        uint32_t count = 0;
        EXPECT_EQ(c.result, ZOT_SearchTest::GetTopEntry(counts, name, &count));
        EXPECT_STREQ(c.name, name);
        EXPECT_EQ(c.count, count);
    }
    // The counts are A 2, B 2 and C 1. A leads as the earlier of the tie; once it is removed B
    // must lead with its count unchanged, and removing A again reports 0 because the key is gone.
    ZOT_SearchTestCounts counts;
    for (const char* key : {"A", "B", "A", "C", "B"})
        counts.Count(key);
    EXPECT_EQ(1, counts.Remove("A"));
    EXPECT_EQ(0, counts.Remove("A"));
    char name[260] = {};
    uint32_t count = 0;
    ASSERT_EQ(1, ZOT_SearchTest::GetTopEntry(counts, name, &count));
    EXPECT_STREQ("B", name);
    EXPECT_EQ(2u, count);
}

TEST(ZOT_SearchTestTest, RegistersTheTestsOnceInTheirOrder) {
    ZOT_ConfigObj options("Options");
    ZOT_SearchTest test(nullptr, nullptr, &options);
    ASSERT_EQ(1, test.Init());
    // The count is asserted first because the positions below reach up to 93.
    ASSERT_EQ(ZOT_SearchTest::TEST_COUNT, test.GetTests().Count());
    // Spot checks along the list, at the seams between the groups.
    const std::pair<uint32_t, const char*> positions[] = {
        {1, "Learn Data"},         {2, "Extension 1"},          {16, "File Name 9"},
        {17, "Category 1"},        {35, "File Size 12"},        {36, "File CTime 1"},
        {48, "File MTime 1"},      {59, "File MTime 12"},       {60, "File CDate 1"},
        {63, "File MDate 2"},      {64, "HTML Report"},         {84, "JSON Summary"},
        {85, "QVR Report"},        {86, "SQL Database Report"}, {87, "Action Report HTML"},
        {93, "Action Report SQL"},
    };
    // The table numbers the tests from 1, as a full run prints them, while GetItemNameByPos counts
    // from 0.
    for (const auto& p : positions)
        EXPECT_STREQ(p.second, test.GetTests().GetItemNameByPos(p.first - 1)) << p.first;
    // A second registration is refused name by name and leaves the list as it was.
    EXPECT_EQ(0, test.AddTest("Category 3", &ZOT_SearchTest::TestRule));
    EXPECT_EQ(ZOT_SearchTest::TEST_COUNT, test.GetTests().Count());
}

namespace {

// A small tree for the runner: 12 files of two extensions, or fewer.
std::string SmallTree(const std::string& root, int files, bool twoExtensions = true) {
    std::filesystem::create_directories(root);
    // Every third file, starting with the first, is .md: 12 files give four .md and eight .txt, 9
    // files give three and six. Each file is dated one day before the previous one, counting back
    // from now.
    for (int i = 0; i < files; ++i)
        SelfTestTree::File(root + "/f" + std::to_string(i) + (twoExtensions && i % 3 == 0 ? ".md" : ".txt"),
                           i, time(nullptr) - i * SelfTestTree::kDay);
    return root;
}

// The start of a verdict line: numbered in a run, unnumbered in a single-test run (n 0).
std::string V(int n, const char* name, const char* rest = "") {
    char line[400];
    // A number takes three digits and a blank, so 4 + 28 characters fill the same 32 columns as
    // the unnumbered form and the dots line up in both.
    if (n)
        snprintf(line, sizeof(line), "%.3d %-28s ... %s", n, name, rest);
    else
        snprintf(line, sizeof(line), "%-32s ... %s", name, rest);
    return line;
}

} // namespace

TEST(ZOT_SearchTestTest, RunnerOptions) {
    TrovixHome home;
    const std::string tree = SmallTree(home.Root() + "/tree", 12);
    // This tree has both extensions, so only the number of files can make it fail. The minimum of
    // 10 belongs to the run, not to LearnTestData, which accepts seven records above.
    const std::string nine = SmallTree(home.Root() + "/nine", 9);
    // Twelve files satisfy the minimum, so the missing second extension is what stops this run.
    const std::string oneExt = SmallTree(home.Root() + "/one", 12, false);
    // Learn Data runs before whatever was asked for: a single test yields two verdicts, asking for
    // Learn Data itself shows it twice, and an unknown name is reported only after learning. For
    // the same reason Learn Data is refused as a start test, though it may be the stop test.
    // Numbers count the tests of one round, so File Size 4 is 002 when started there, and a second
    // round begins again at 001.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> verdicts; // the verdict lines, up to the verdict
        std::vector<std::string> lines;    // further lines of stdout, in order
        const char* err;                   // in stderr (the failure texts), or null
    } const cases[] = {
        {{"-test", tree, "-i", "0"}, 0, {}, {}, nullptr},
        {{"-test", tree, "-single_test", "Learn Data"},
         0,
         {V(0, "Learn Data", "Ok"), V(0, "Learn Data", "Ok")},
         {},
         nullptr},
        {{"-test", tree, "-single_test", "No Such Test"},
         1,
         {V(0, "Learn Data", "Ok")},
         {},
         "Cannot access test - No Such Test"},
        {{"-test", tree, "-single_test", "File Size 6"},
         0,
         {V(0, "Learn Data", "Ok"), V(0, "File Size 6", "Ok --> More Then 1K Files: 0")},
         {},
         nullptr},
        {{"-test", tree, "-start_test", "Learn Data"},
         1,
         {V(1, "Learn Data", "Ok")},
         {},
         "Invalid start test name - Learn Data\n"},
        {{"-test", tree, "-start_test", "No Such Test"},
         1,
         {V(1, "Learn Data", "Ok")},
         {},
         "Invalid start test name - No Such Test\n"},
        {{"-test", tree, "-start_test", "File Size 4", "-stop_test", "File Size 5"},
         0,
         {V(1, "Learn Data", "Ok"), V(2, "File Size 4", "Ok --> ANY Size Operators File Count: 12"),
          V(3, "File Size 5", "Ok --> Less Then 1K Files: 12")},
         {},
         nullptr},
        {{"-test", tree, "-stop_test", "Learn Data", "-i", "2"},
         0,
         {V(1, "Learn Data", "Ok"), V(1, "Learn Data", "Ok")},
         {"001 ---------------------------------------", "002 ---------------------------------------"},
         nullptr},
        {{"-test", nine},
         1,
         {V(1, "Learn Data", "Error")},
         {},
         "The total number of files is less than 10.\n"},
        {{"-test", oneExt},
         1,
         {V(1, "Learn Data", "Error")},
         {},
         "The test data hold files of one extension only (TXT); at least two are needed.\n"},
        {{"-test", tree + "/missing;" + tree}, 1, {}, {}, "/missing - Test directory does not exist.\n"},
        {{"-test", ""}, 1, {}, {}, "Test directory is missing.\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        RunResult run = home.Run(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
        const std::string out = AfterBanner(run.out);
        // The sizes are asserted equal before the loop because it indexes both lists with one
        // counter.
        std::vector<std::string> verdicts = VerdictLines(out);
        // A verdict line may carry a message the case does not spell out.
        ASSERT_EQ(c.verdicts.size(), verdicts.size()) << out;
        for (size_t i = 0; i < verdicts.size(); ++i)
            EXPECT_EQ(0u, verdicts[i].find(c.verdicts[i])) << verdicts[i];
        // The search resumes behind each line found, which enforces the order; a line that is
        // missing leaves the position where it was, so the following ones are still looked for.
        size_t at = 0;
        for (const std::string& line : c.lines) {
            size_t found = out.find(line + "\n", at);
            EXPECT_NE(std::string::npos, found) << line << "\n" << out;
            if (found != std::string::npos) at = found + line.size();
        }
        // Only the case of zero rounds has -i as its third argument; the one with two rounds has
        // it further back. Zero rounds must succeed and print nothing after the banner.
        if (c.args.size() > 2 && c.args[2] == "-i") {
            EXPECT_EQ("", out);
        }
        // A null err means that stderr is not checked, not that it must be empty.
        if (c.err) {
            EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
        }
    }
}

TEST(ZOT_SearchTestTest, TestFilesLiveInAPrivateFolderRemovedUnlessKept) {
    TrovixHome home;
    const std::string tree = SmallTree(home.Root() + "/tree", 12);
    const std::string tmp = home.Root() + "/tmp";
    // The folder must exist before the first call of runFolders, since directory_iterator throws
    // on a missing one.
    std::filesystem::create_directories(tmp);
    // A TMPDIR of the caller's own (a developer's shell may set one) does not win over the test's.
    const ScopedEnv callerTmp("TMPDIR", home.Root() + "/caller-tmp");
    // The folder is read anew on each call, so the same lambda serves after both runs. Only names
    // beginning with "trovix-test-" count.
    auto runFolders = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(tmp))
            if (entry.path().filename().string().rfind("trovix-test-", 0) == 0) found.push_back(entry.path());
        return found;
    };
    RunResult run = home.Run({"-test", tree, "-single_test", "HTML Summary"}, {"TMPDIR=" + tmp});
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("HTML Summary Saved To: trovix_test_summary.html")) << run.out;
    // The report was saved, as the output says, yet its folder is gone once the program has ended.
    EXPECT_TRUE(runFolders().empty());

    run = home.Run({"-test", tree, "-single_test", "HTML Summary", "-keep_test_files"}, {"TMPDIR=" + tmp});
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    std::vector<std::string> kept = runFolders();
    // The first run left nothing behind, so the single folder found belongs to the second run.
    ASSERT_EQ(1u, kept.size());
    EXPECT_NE(std::string::npos, run.out.find("Test files kept in: " + kept[0])) << run.out;
    struct stat st {};
    ASSERT_EQ(0, stat(kept[0].c_str(), &st));
    // The mask drops the file type bits; what remains must grant access to the owner alone.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_TRUE(std::filesystem::is_regular_file(kept[0] + "/trovix_test_command.xml"));
    EXPECT_GT(std::filesystem::file_size(kept[0] + "/reports/trovix_test_summary.html"), 0u);
}

namespace {

// The whole self-test over the fixture with the report database of dataSource: every test passes and
// the database keeps the reports it had.
void RunAcceptance(const std::string& dataSource, const std::string& prefix) {
    TrovixHome home;
    SelfTestTree tree(home.Root() + "/fixture");
    WriteOdbcUserConfig(home, dataSource);
    // A fatal failure inside a helper returns only from that helper, so it has to be asked for
    // here to end the run as well.
    if (testing::Test::HasFatalFailure()) return;
    // The report tables exist beforehand, so that both counts are of real tables.
    {
        ZOT_ConfigObj params("Options");
        // This must be the prefix later passed as -sql_table_prefix, or the counts would be of
        // tables the program never touches.
        params.AddField("sql_table_prefix", prefix.c_str());
        ZOT_SqlManager sql(nullptr, nullptr, &params);
        ASSERT_TRUE(sql.Connect(dataSource.c_str(), "", "", nullptr, 0));
        ASSERT_TRUE(sql.CreateTables());
    }
    const std::string reports = prefix + "reports";
    const std::string results = prefix + "report_results";
    const int64_t reportsBefore = CountRows(dataSource, reports);
    const int64_t resultsBefore = CountRows(dataSource, results);
    // A negative count ends the test here, so two failed counts cannot later pass as an unchanged
    // database.
    ASSERT_GE(reportsBefore, 0);
    ASSERT_GE(resultsBefore, 0);

    RunResult run =
        home.Run({"-test", tree.TestValue(), "-test_database", "-sql_table_prefix", prefix}, {}, 300);
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const std::vector<std::string> verdicts = VerdictLines(AfterBanner(run.out));
    // With no test selected each registered test gives one verdict. Asserting the count also makes
    // verdicts[0], the line of Learn Data, valid to read below.
    ASSERT_EQ(ZOT_SearchTest::TEST_COUNT, verdicts.size()) << run.out;
    for (const std::string& line : verdicts)
        EXPECT_TRUE(line.find(" ... Ok") != std::string::npos) << line;
    // Learned from the fixture: 336 files; "TXT" and "LOG" lead.
    EXPECT_NE(std::string::npos,
              verdicts[0].find("Inputs: 2, Total Files: 336, TXT Files: 162, LOG Files: 80"))
        << verdicts[0];
    // This figure and the next depend on the files SelfTestTree generates, as do the learned
    // totals above; a change to the fixture can require new numbers here.
    EXPECT_NE(std::string::npos, run.out.find("Files modified 2025:01: 80")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("More Then 1G Files: 1")) << run.out;
    // In a full run the verdict number is the test's place in the list, so 86 and 93 agree with
    // the positions checked in RegistersTheTestsOnceInTheirOrder. A test inserted ahead of them
    // shifts both.
    EXPECT_NE(std::string::npos,
              run.out.find(V(86, "SQL Database Report", "Ok --> SQL Report Saved to the Database")))
        << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find(V(93, "Action Report SQL", "Ok --> Actions: 1, Report Saved To: SQL Database")))
        << run.out;
    // The reports stored by the database test and by the database action are gone again.
    EXPECT_EQ(reportsBefore, CountRows(dataSource, reports));
    // The result rows are counted as well as the reports, so a deletion that removed a report but
    // left its results would be noticed.
    EXPECT_EQ(resultsBefore, CountRows(dataSource, results));
}

} // namespace

TEST(ZOT_SearchTestTest, WholeRunOnSqlite) {
    TempDir db;
    // The database file lies in this test's own temporary folder, so a fixed table prefix cannot
    // collide with another run.
    RunAcceptance(sql_test::SqliteConnStr(db.Path(), "reports.db"), "trv_");
}

TEST(ZOT_SearchTestTest, WholeRunOnPostgres) {
    TROV_REQUIRE_PG(pg);
    // A PostgreSQL database may be shared with other runs, so the prefix is made unique to keep
    // their rows out of the counts before and after.
    RunAcceptance(*pg, sql_test::UniqueName("selftest") + "_");
}
