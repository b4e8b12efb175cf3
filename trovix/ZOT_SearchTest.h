// ZOT_SearchTest: trovix's local self-test — learns reference figures from a folder of real files, then
// checks the search engine's rules, every report writer, the report database and the post-search
// actions against them, one named test after another.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "trovix/ZOT_SelfTestDir.h"
#include "trovix/ZOT_WaitWhile.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchCommand;
class ZOT_SearchEngine;
class ZOT_SearchReport;
class ZOT_SearchXml;
struct tagZOT_SEARCH_TEST_DESC;

// The figures "Learn Data" takes from one search of every file. Names are compared as the engine
// compares them: letter case ignored.
struct tagZOT_SEARCH_TEST_LEARNED {
    uint32_t TotalFiles;
    char FirstFileName[260];        // name of the first result
    char LastFileName[260];         // name of the last result
    uint32_t FirstNameMatches;      // names equal to FirstFileName
    uint32_t LastNameMatches;       // names equal to LastFileName
    uint32_t FirstNameContained;    // names containing FirstFileName
    uint32_t LastNameContained;     // names containing LastFileName
    uint32_t EitherNameMatches;     // names equal to the first or the last name (each file once)
    uint32_t BothNameMatches;       // names equal to both (when the two names are the same)
    uint32_t EitherNameContained;   // names containing the first or the last name (each file once)
    uint32_t ImageFiles;            // results of "Category 1" in this iteration
    uint32_t ExeFiles;              // results of "Category 3" in this iteration
    uint32_t EmptyFiles;            // size 0
    uint32_t FilesOver1K;           // more than 1024 bytes
    uint32_t FilesOver1M;           // more than 1048576 bytes
    uint32_t FilesOver1G;           // more than 1073741824 bytes
    uint32_t CreatedWithin30;       // creation day at most 30 days before today
    uint32_t CreatedWithin180;      // ... 180 days
    uint32_t CreatedWithin365;      // ... 365 days
    uint32_t CreatedWithin1095;     // ... 1095 days
    uint32_t ModifiedWithin30;      // the same for the modification day
    uint32_t ModifiedWithin180;     //
    uint32_t ModifiedWithin365;     //
    uint32_t ModifiedWithin1095;    //
    char TopCreationMonth[260];     // "YYYY:MM" with the most creations
    char TopModificationMonth[260]; // "YYYY:MM" with the most modifications
    uint32_t TopCreationMonthFiles; // files created in TopCreationMonth
    uint32_t TopModificationMonthFiles;
    char TopExtension[260];        // the most frequent extension, upper case
    uint32_t TopExtensionFiles;    // files with TopExtension
    char SecondExtension[260];     // the next most frequent extension, upper case
    uint32_t SecondExtensionFiles; // files with SecondExtension
    uint32_t TopExtensionWildcard; // names that "*.<TopExtension>" matches
};

// The record a test operation receives.
struct tagZOT_SEARCH_TEST_DATA {
    ZOT_List<uint32_t>* dirs;            // the test directories (item names), in command-line order
    char name[260];                      // the test's name
    char message[260];                   // the test's one-line message, empty before the call
    const tagZOT_SEARCH_TEST_DESC* desc; // the test's descriptor, when it has one
};

class ZOT_SearchTest;
using ZOT_SearchTestFunc = int (ZOT_SearchTest::*)(tagZOT_SEARCH_TEST_DATA*);

// One registered test.
struct tagZOT_SEARCH_TEST_CMD {
    char name[264];
    ZOT_SearchTestFunc func;
    const tagZOT_SEARCH_TEST_DESC* desc;
};

// Keys counted in the order they are first met (ties of the top entry go to the earliest key).
class ZOT_SearchTestCounts {
public:
    void Count(const std::string& key);
    // Removes the first entry of that key; 0 when there is none.
    int Remove(const char* key);
    [[nodiscard]] bool Empty() const { return m_entries.empty(); }
    [[nodiscard]] const std::vector<std::pair<std::string, uint32_t>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<std::string, uint32_t>> m_entries;
    std::unordered_map<std::string, size_t> m_index;
};

// Options read from the options object: "i" (iterations), "single_test", "start_test", "stop_test",
// "test_database" (run the two database tests), "keep_test_files" and "timeout" (seconds; the bound of
// every wait). The test command file, the exported reports and the action outputs go to a private folder
// made for the run, removed at the end unless "keep_test_files" is given.
class ZOT_SearchTest : public ZOT_Object {
public:
    static constexpr uint32_t TEST_COUNT = 93;

    // The three objects are borrowed and must outlive the harness.
    ZOT_SearchTest(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options);
    ~ZOT_SearchTest() override;
    ZOT_SearchTest(const ZOT_SearchTest&) = delete;
    ZOT_SearchTest& operator=(const ZOT_SearchTest&) = delete;
    void Destroy() override { delete this; }

    // Registers every test in its order. Nonzero.
    int Init();
    int InitTests();
    // 0 (logged) for a name that is already registered.
    int AddTest(const char* name, ZOT_SearchTestFunc func, const tagZOT_SEARCH_TEST_DESC* desc = nullptr);
    // Runs the selected tests over the directories: 1 when every test that ran passed.
    int RunTests(ZOT_List<uint32_t>* dirs);
    // Runs "Learn Data", then the named test: 1 when both passed.
    int RunSingleTest(const char* name, ZOT_List<uint32_t>* dirs);

    // ---- learning ----------------------------------------------------------------------------------
    void ResetLearnData();
    // Learns the figures from a finished search of every file. 0 (with a line) when they cannot be had.
    int LearnTestData(ZOT_SearchReport* report);
    // The first entry with the largest count; 0 when the list is empty.
    static int GetTopEntry(const ZOT_SearchTestCounts& list, char* name, uint32_t* count);
    [[nodiscard]] const tagZOT_SEARCH_TEST_LEARNED& GetLearnData() const { return m_learned; }
    [[nodiscard]] const ZOT_List<tagZOT_SEARCH_TEST_CMD*>& GetTests() const { return m_tests; }

    // ---- searching ---------------------------------------------------------------------------------
    // Starts the engine on the command and waits for it (bounded; Esc on a terminal stops it). 1 when
    // the engine ran and was stopped cleanly.
    int RunSearch(ZOT_SearchEngine* engine, ZOT_SearchCommand* command);
    // Runs the finished search's triggered actions on a private actions controller; 1 when none failed.
    int ExecuteActions(ZOT_SearchEngine* engine);

    // ---- test operations ---------------------------------------------------------------------------
    int TestLearnData(tagZOT_SEARCH_TEST_DATA* data);
    // Every rule test: the rules block, expected count and texts come from the test's descriptor.
    int TestRule(tagZOT_SEARCH_TEST_DATA* data);
    int SearchTestReportFile(tagZOT_SEARCH_TEST_DATA* data);
    int TestSqlDatabaseReport(tagZOT_SEARCH_TEST_DATA* data);
    int TestActionReport(tagZOT_SEARCH_TEST_DATA* data);

    // The folder of this run's test files (made on first use); empty when it cannot be made.
    const std::string& GetTestDir();

private:
    // One search of a test: the objects are destroyed writer first, then command, then engine.
    struct Search {
        std::unique_ptr<ZOT_SearchEngine> engine;
        std::unique_ptr<ZOT_SearchCommand> command;
        std::unique_ptr<ZOT_SearchXml> xml;
        Search();
        ~Search();
        Search(const Search&) = delete;
        Search& operator=(const Search&) = delete;
    };
    // The lines of a rules (and actions) block: a nesting level and the text.
    using Lines = std::vector<std::pair<uint32_t, std::string>>;

    void DeleteAllTests();
    int RunOne(tagZOT_SEARCH_TEST_CMD* test, ZOT_List<uint32_t>* dirs, char* message);
    // Writes, imports and runs a command with the directories, the given result limit and the lines.
    int SearchWith(tagZOT_SEARCH_TEST_DATA* data, const Lines& lines, uint32_t maxResults, Search* search);
    // The result limit of the tests after "Learn Data": every learned file fits.
    [[nodiscard]] uint32_t GetResultLimit() const;
    // 1 when the search saw every learned file; else prints the mismatch line.
    int CheckTotal(ZOT_SearchReport* report);
    [[nodiscard]] uint64_t GetWaitLimitMs() const;
    // Waits while running() holds, every stepMs, within the wait limit; 0 with a message on time-out.
    template <typename Running> int WaitWhile(Running running, uint32_t stepMs, const char* what) {
        return ZOT_WaitWhile(running, stepMs, GetWaitLimitMs(), what);
    }

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_options;
    tagZOT_SEARCH_TEST_LEARNED m_learned{};
    ZOT_List<tagZOT_SEARCH_TEST_CMD*> m_tests{0};
    ZOT_SelfTestDir m_testDir;
};
