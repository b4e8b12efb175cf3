/*
 * Runs named self-tests against the search engine and learns, from one search of every file, the
 * figures that later results are compared with. Tests sit as heap records in a list; a runner
 * calls back into RunOne, which invokes the test's member function with a fresh data record. A
 * search passes through SearchWith, which writes a command file, imports it and hands engine and
 * command to RunSearch for a bounded wait. TestLearnData fills m_learned, which CheckTotal and
 * GetResultLimit read, so learning has to come before any test that relies on them.
 */
#include "trovix/ZOT_SearchTest.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/rules/ZOT_CaselessText.h"
#include "libqel/tool/ZOT_CmdTool.h"
#include "libqel/tool/ZOT_Console.h"
#include "trovix/ZOT_SearchXml.h"
#include "trovix/ZOT_SelfTestRunner.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

// The result limit of "Learn Data": every file of the test directories.
constexpr uint32_t kLearnLimit = 0xFFFFFFFE;
// The result limit the tests write at least.
constexpr uint32_t kMinResultLimit = 1000;
// How often a wait looks at the worker: often enough that a test over a small folder takes milliseconds.
constexpr uint32_t kPollMs = 5;
const tagZOT_SELF_TEST_LAYOUT kLayout = {"Learn Data", "---------------------------------------", 28, 32};
// The engine's busy status.
constexpr uint32_t kRunning = 11;

// The extension as the engine's extension rule sees it: after the last dot, not for a name that only
// starts with a dot, at most 63 bytes.
std::string_view ExtensionOf(const char* name) {
    // An extension that is too long is dropped whole, not cut: 63 bytes still count, 64 give an
    // empty view, and LearnTestData then leaves the file out of the extension counts.
    std::string_view ext = ZOT_GetExtension(name);
    return ext.size() < 64 ? ext : std::string_view();
}

// An upper-case key of an extension: folded as the engine folds names, then ASCII upper case, so two
// spellings the engine takes for one extension count as one.
std::string ExtensionKey(std::string_view ext) {
    // Folding has to come first, since the loop below changes only the bytes a to z and leaves
    // others as Fold made them. "jpg" and "JPG" both end as "JPG".
    std::string key = ZOT_CaselessText::Fold(ext);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// Copies as much as fits and always terminates: 300 bytes into a 260-byte field leave 259 and the
// zero. The capacity must be at least 1, as 0 would wrap around in the subtraction, and the two
// buffers must not overlap.
void CopyText(char* out, size_t capacity, std::string_view text) {
    size_t n = std::min(text.size(), capacity - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// Both numbers are padded to at least two digits, so March 2024 gives "2024:03". The date starts
// zeroed, so the key is "00:00" if the conversion writes nothing.
std::string MonthKey(uint64_t absTime) {
    tagZOT_DATE date{};
    ZOT_ConvertAbsTime(absTime, &date, nullptr);
    char key[64];
    snprintf(key, sizeof(key), "%.2ld:%.2ld", static_cast<long>(date.year), static_cast<long>(date.month));
    return key;
}

} // namespace

// ---- counted keys ------------------------------------------------------------------------------------

void ZOT_SearchTestCounts::Count(const std::string& key) {
    // m_index maps a key to its position in m_entries, while the vector keeps the order of first
    // meeting. The two must change together, or a count would go to the wrong key.
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        ++m_entries[found->second].second;
        return;
    }
    // The size before the append is the position the new entry is about to get, so the index is
    // written first.
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(key, 1);
}

int ZOT_SearchTestCounts::Remove(const char* key) {
    auto found = m_index.find(key);
    if (found == m_index.end()) return 0;
    // Erasing moves every later entry down by one: with three entries, removing position 1 puts
    // the old entry 2 at position 1. The stored positions are stale after that, so the whole index
    // is rebuilt.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(found->second));
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].first, i);
    return 1;
}

// ---- the harness -------------------------------------------------------------------------------------

ZOT_SearchTest::Search::Search() = default;
ZOT_SearchTest::Search::~Search() {
    // Explicit resets keep this order even if the members are declared in another one. The
    // destructor is defined here because unique_ptr needs the complete types, which the header
    // only declares.
    xml.reset();
    command.reset();
    engine.reset();
}

ZOT_SearchTest::ZOT_SearchTest(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options)
    : m_config(config), m_userConfig(userConfig), m_options(options),
      m_testDir(options, {"reports", "actions"}) {
    // No test is registered here; until Init or AddTest has run, the list is empty.
    m_valid = 0;
    ResetLearnData();
    m_valid = 1;
}

ZOT_SearchTest::~ZOT_SearchTest() {
    DeleteAllTests();
}

int ZOT_SearchTest::Init() {
    return InitTests();
}

int ZOT_SearchTest::AddTest(const char* name, ZOT_SearchTestFunc func, const tagZOT_SEARCH_TEST_DESC* desc) {
    if (!name || !func) return 0;
    for (auto* item = m_tests.GetHead(); item; item = item->GetNext())
        if (item->GetName() && strcmp(item->GetName(), name) == 0) {
            ZOT_REPORT(5, "Duplicate test name - %s", name);
            return 0;
        }
    // The nothrow form turns a failed allocation into a logged 0 instead of an exception.
    auto* test = new (std::nothrow) tagZOT_SEARCH_TEST_CMD{};
    if (!test) {
        ZOT_REPORT(5, "Cannot alloc search test structure");
        return 0;
    }
    CopyText(test->name, sizeof(test->name), name);
    test->func = func;
    // Only the pointer is kept, so a descriptor must live as long as the registered test.
    test->desc = desc;
    // The record belongs to the list only once it has been added; on failure it is still owned
    // here and has to be deleted.
    if (!m_tests.AddItemToTail(test, test->name)) {
        ZOT_REPORT(5, "Cannot add search test.");
        delete test;
        return 0;
    }
    return 1;
}

void ZOT_SearchTest::DeleteAllTests() {
    // The list holds plain pointers to records made in AddTest. They are freed before Clear, which
    // drops the items that lead to them.
    for (auto* item = m_tests.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_tests.Clear();
}

const std::string& ZOT_SearchTest::GetTestDir() {
    return m_testDir.Get();
}

uint64_t ZOT_SearchTest::GetWaitLimitMs() const {
    return ZOT_CmdTool::GetWaitLimitMs(m_options);
}

int ZOT_SearchTest::RunOne(tagZOT_SEARCH_TEST_CMD* test, ZOT_List<uint32_t>* dirs, char* message) {
    // Each call starts from a zeroed record, so no message or name carries over from the previous
    // test.
    tagZOT_SEARCH_TEST_DATA data{};
    data.dirs = dirs;
    CopyText(data.name, sizeof(data.name), test->name);
    data.desc = test->desc;
    const int result = (this->*test->func)(&data);
    // The message is handed on for failed tests too. The caller's buffer must hold at least 260
    // bytes, the size of the record's own field.
    CopyText(message, sizeof(data.message), data.message);
    return result;
}

int ZOT_SearchTest::RunTests(ZOT_List<uint32_t>* dirs) {
    // The runner lives only for this call, so the captured this and dirs outlast it.
    ZOT_SelfTestRunner<tagZOT_SEARCH_TEST_CMD> runner(
        kLayout, m_options, &m_tests,
        [this, dirs](tagZOT_SEARCH_TEST_CMD* test, char* message) { return RunOne(test, dirs, message); });
    return runner.RunTests();
}

int ZOT_SearchTest::RunSingleTest(const char* name, ZOT_List<uint32_t>* dirs) {
    ZOT_SelfTestRunner<tagZOT_SEARCH_TEST_CMD> runner(
        kLayout, m_options, &m_tests,
        [this, dirs](tagZOT_SEARCH_TEST_CMD* test, char* message) { return RunOne(test, dirs, message); });
    return runner.RunSingleTest(name);
}

// ---- searching ---------------------------------------------------------------------------------------

uint32_t ZOT_SearchTest::GetResultLimit() const {
    // Before anything is learned TotalFiles is 0 and the limit is 1000; 250 learned files still
    // give 1000, 4000 give 4000.
    return std::max(kMinResultLimit, m_learned.TotalFiles);
}

// Stops at the first step that fails. The three objects stay in the caller's Search, because the
// caller reads the report through the engine after this returns.
int ZOT_SearchTest::SearchWith(tagZOT_SEARCH_TEST_DATA* data, const Lines& lines, uint32_t maxResults,
                               Search* search) {
    const std::string& folder = GetTestDir();
    if (folder.empty()) return 0;
    search->engine = std::make_unique<ZOT_SearchEngine>(m_config, m_userConfig, m_options);
    search->command = std::make_unique<ZOT_SearchCommand>(m_userConfig);
    search->xml = std::make_unique<ZOT_SearchXml>(m_config, folder.c_str());
    ZOT_SearchXml* xml = search->xml.get();
    if (!xml->IsValid() || !xml->AddDirectories(data->dirs) || !xml->AddOptions(maxResults, 2)) return 0;
    // The text goes in as an argument of "%s", so a percent sign in a rule is not taken for a
    // format.
    for (const auto& line : lines)
        if (!xml->AddString(line.first, "%s", line.second.c_str())) return 0;
    if (!xml->SaveCommand()) return 0;
    if (!search->command->ImportXml(m_config, xml->GetFilePath())) {
        ZOT_CmdTool::PrintError("Cannot import the test command file - %s\n", xml->GetFilePath());
        return 0;
    }
    return RunSearch(search->engine.get(), search->command.get());
}

int ZOT_SearchTest::RunSearch(ZOT_SearchEngine* engine, ZOT_SearchCommand* command) {
    if (!engine->Init(command) || !engine->StartProcess()) return 0;
    ZOT_ConsoleKeys keys;
    int stop = 0;
    // The wait ends when the status is no longer busy, when Esc was pressed, or at the time limit.
    // Only the limit makes finished 0; after Esc it stays nonzero and stop is 1.
    int finished = WaitWhile(
        [&] {
            if (keys.IsEscPressed()) stop = 1;
            return !stop && engine->GetProcessStatus() == kRunning;
        },
        kPollMs, "the search");
    if (!finished) stop = 1;
    // StopProcess stands first so that it runs after a time-out too; with the operands swapped,
    // the short circuit would leave the engine unstopped.
    return engine->StopProcess(stop) && finished ? 1 : 0;
}

int ZOT_SearchTest::CheckTotal(ZOT_SearchReport* report) {
    // Compares with what TestLearnData stored; after a reset the expected count is 0.
    if (report->GetTotalFiles() == m_learned.TotalFiles) return 1;
    ZOT_CmdTool::PrintError("The total file count mismatch: expected=%ld, actual=%ld\n",
                            static_cast<long>(m_learned.TotalFiles),
                            static_cast<long>(report->GetTotalFiles()));
    return 0;
}

// ---- learning ----------------------------------------------------------------------------------------

void ZOT_SearchTest::ResetLearnData() {
    // LearnTestData adds to the counters with +=, so they must be zeroed before each learning or
    // the figures would pile up over iterations.
    m_learned = tagZOT_SEARCH_TEST_LEARNED{};
}

int ZOT_SearchTest::TestLearnData(tagZOT_SEARCH_TEST_DATA* data) {
    ResetLearnData();
    Search search;
    // A size of at least 0 holds for every file, so the result count should equal the number of
    // files seen; the check below relies on this.
    const Lines lines = {{1, "<rules>"}, {2, "<size op='GE'>Bytes(0)</size>"}, {1, "</rules>"}};
    if (!SearchWith(data, lines, kLearnLimit, &search)) return 0;
    ZOT_SearchReport* report = search.engine->GetSearchReport();
    const uint32_t total = report->GetTotalFiles();
    if (total < 10) {
        ZOT_CmdTool::PrintError("The total number of files is less than 10.\n");
        return 0;
    }
    if (total != report->GetResultCount()) {
        ZOT_CmdTool::PrintError("The total file count and the result count are not equal: TF=%ld, RC=%ld\n",
                                static_cast<long>(total), static_cast<long>(report->GetResultCount()));
        return 0;
    }
    // Set only after both checks have passed. A failure in LearnTestData still leaves this and
    // part of the other figures filled.
    m_learned.TotalFiles = total;
    if (!LearnTestData(report)) return 0;
    char message[1024];
    snprintf(message, sizeof(message), "Inputs: %ld, Total Files: %ld, %s Files: %ld, %s Files: %ld",
             static_cast<long>(data->dirs ? data->dirs->Count() : 0), static_cast<long>(m_learned.TotalFiles),
             m_learned.TopExtension, static_cast<long>(m_learned.TopExtensionFiles),
             m_learned.SecondExtension, static_cast<long>(m_learned.SecondExtensionFiles));
    CopyText(data->message, sizeof(data->message), message);
    return 1;
}

int ZOT_SearchTest::GetTopEntry(const ZOT_SearchTestCounts& list, char* name, uint32_t* count) {
    const std::pair<std::string, uint32_t>* top = nullptr;
    // The strict comparison keeps the earliest of equal counts: 5, 7, 7 picks the second entry.
    // The name buffer must hold 260 bytes.
    for (const auto& entry : list.Entries())
        if (!top || entry.second > top->second) top = &entry;
    if (!top) return 0;
    CopyText(name, 260, top->first);
    *count = top->second;
    return 1;
}

int ZOT_SearchTest::LearnTestData(ZOT_SearchReport* report) {
    tagZOT_SEARCH_TEST_LEARNED& l = m_learned;
    // Ages in local calendar days, as the time rules count them.
    int64_t today = 0;
    // Taken once, so all files are measured against the same day even if midnight passes during
    // the loop.
    ZOT_GetLocalDay(ZOT_GetAbsTime(), &today);
    auto ageOf = [today](uint64_t time) {
        int64_t day = 0;
        // A day after today (or one that cannot be placed) counts in no window.
        return ZOT_GetLocalDay(time, &day) && day <= today ? static_cast<uint64_t>(today - day) : UINT64_MAX;
    };
    // A report without a file pool counts as empty and fails the learning just below.
    const uint32_t count = report->GetFilePool() ? report->GetFilePool()->GetResultCount() : 0;
    tagZOT_FILE_FIND_RESULT* result = nullptr;
    if (count == 0 || !report->GetResult(0, &result) || !result || !result->fileName) return 0;
    CopyText(l.FirstFileName, sizeof(l.FirstFileName), result->fileName);
    // This call overwrites the result pointer, so the first name had to be copied before it.
    if (!report->GetResult(count - 1, &result) || !result || !result->fileName) return 0;
    CopyText(l.LastFileName, sizeof(l.LastFileName), result->fileName);

    // Names compare as the engine compares them: letter case ignored.
    const std::string first = ZOT_CaselessText::Fold(l.FirstFileName);
    const std::string last = ZOT_CaselessText::Fold(l.LastFileName);
    ZOT_SearchTestCounts extensions;
    ZOT_SearchTestCounts created;
    ZOT_SearchTestCounts modified;
    std::string name;
    for (uint32_t i = 0; i < count; ++i) {
        if (!report->GetResult(i, &result) || !result || !result->fileName) {
            ZOT_CmdTool::PrintError("Cannot access search result - %ld\n", static_cast<long>(i));
            return 0;
        }
        name = ZOT_CaselessText::Fold(result->fileName);
        const bool isFirst = name == first;
        const bool isLast = name == last;
        // Containing includes being equal. With first "a.txt" and last "ba.txt", a file "ba.txt"
        // adds to LastNameMatches and to both contained counts, but only once to
        // EitherNameContained.
        const bool hasFirst = name.find(first) != std::string::npos;
        const bool hasLast = name.find(last) != std::string::npos;
        l.FirstNameMatches += isFirst;
        l.LastNameMatches += isLast;
        l.FirstNameContained += hasFirst;
        l.LastNameContained += hasLast;
        l.EitherNameMatches += isFirst || isLast;
        l.BothNameMatches += isFirst && isLast;
        l.EitherNameContained += hasFirst || hasLast;

        std::string_view ext = ExtensionOf(result->fileName);
        if (!ext.empty()) extensions.Count(ExtensionKey(ext));

        const uint64_t size = result->size;
        // The limits are exclusive and the classes overlap: exactly 1024 bytes is not over 1K,
        // while 2 MiB counts as over 1K and over 1M.
        l.FilesOver1G += size > 1073741824ull;
        l.FilesOver1M += size > 1048576ull;
        l.FilesOver1K += size > 1024ull;
        l.EmptyFiles += size == 0;

        const uint64_t createdAge = ageOf(result->fileDate.creationTime);
        const uint64_t modifiedAge = ageOf(result->fileDate.lastWriteTime);
        // The windows are nested: an age of 30 days counts in all four, 31 days in the three wider
        // ones, and UINT64_MAX in none.
        l.CreatedWithin30 += createdAge <= 30;
        l.CreatedWithin180 += createdAge <= 180;
        l.CreatedWithin365 += createdAge <= 365;
        l.CreatedWithin1095 += createdAge <= 1095;
        l.ModifiedWithin30 += modifiedAge <= 30;
        l.ModifiedWithin180 += modifiedAge <= 180;
        l.ModifiedWithin365 += modifiedAge <= 365;
        l.ModifiedWithin1095 += modifiedAge <= 1095;

        // Months are counted for every file, including those whose day lies after today and which
        // no age window takes.
        created.Count(MonthKey(result->fileDate.creationTime));
        modified.Count(MonthKey(result->fileDate.lastWriteTime));
    }

    if (extensions.Empty()) {
        ZOT_CmdTool::PrintError("No file extensions detected in the test data.\n");
        return 0;
    }
    // The list is known to hold an entry here, so the result needs no check.
    GetTopEntry(extensions, l.TopExtension, &l.TopExtensionFiles);
    // With the winner removed, the same lookup yields the runner-up: JPG 40, PNG 25, TXT 25 gives
    // JPG, then PNG if it was met before TXT.
    extensions.Remove(l.TopExtension);
    if (!GetTopEntry(extensions, l.SecondExtension, &l.SecondExtensionFiles)) {
        ZOT_CmdTool::PrintError(
            "The test data hold files of one extension only (%s); at least two are needed.\n",
            l.TopExtension);
        return 0;
    }
    if (!GetTopEntry(created, l.TopCreationMonth, &l.TopCreationMonthFiles)) {
        ZOT_CmdTool::PrintError("No file creation dates detected in the test data.\n");
        return 0;
    }
    if (!GetTopEntry(modified, l.TopModificationMonth, &l.TopModificationMonthFiles)) {
        ZOT_CmdTool::PrintError("No file modifcation dates detected in the test data.\n");
        return 0;
    }

    // What "*.<top extension>" matches: every name ending in the dot and the extension.
    const std::string tail = "." + ZOT_CaselessText::Fold(l.TopExtension);
    // A second pass is needed because the top extension is known only after the first. The figure
    // can exceed TopExtensionFiles: a file named just ".jpg" has no extension by the engine's rule
    // but still ends in the tail. The length test comes first, since a shorter name would make the
    // subtraction wrap.
    for (uint32_t i = 0; i < count; ++i) {
        if (!report->GetResult(i, &result) || !result || !result->fileName) return 0;
        name = ZOT_CaselessText::Fold(result->fileName);
        l.TopExtensionWildcard +=
            name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    }
    return 1;
}
