/*
 * Runs a fixed list of tests that compare a server's search results with a local count. The file
 * scanner test stores its file and space totals in the object, and every later test that searches
 * checks its report against them, so the scanner has to run first. A searching test writes an XML
 * command, imports it, runs it on the server under a temporary name and fetches the report before
 * it exports or stores it. The shared runner picks the tests and calls back into RunOne, which
 * turns a registered record into a member function call. Every wait is polled and has a time
 * limit.
 */
#include "trovix/ZOT_ServerTest.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/tool/ZOT_CmdTool.h"
#include "libqel/tool/ZOT_Console.h"
#include "libqel/tool/ZOT_FileScout.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovix/ZOT_FinishReporter.h"
#include "trovix/ZOT_SearchTestDesc.h"
#include "trovix/ZOT_SearchXml.h"
#include "trovix/ZOT_SelfTestRunner.h"
#include "trovix/ZOT_StoreTestReport.h"
#include "trovix/ZOT_WaitWhile.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>

namespace {

// The server tests in their order of execution.
struct ServerTestEntry {
    // Serves as the list key in AddTest and, for the report tests, as the key that
    // ZOT_FindReportTest looks up, so a changed name has to match there too.
    const char* name;
    ZOT_ServerTestFunc func;
};

// The rows are registered from top to bottom and run in that order. The scanner stays first
// because the other tests compare with its totals. The report rows share one function, which tells
// them apart by the test name alone.
const ServerTestEntry kServerTests[] = {
    {"Test File Scanner", &ZOT_ServerTest::TestFileScanner},
    {"Test Search", &ZOT_ServerTest::TestSearch},
    {"Test HTML Report", &ZOT_ServerTest::TestReportFile},
    {"Test HTML Summary", &ZOT_ServerTest::TestReportFile},
    {"Test HTML Compact", &ZOT_ServerTest::TestReportFile},
    {"Test Text Report", &ZOT_ServerTest::TestReportFile},
    {"Test Text Summary", &ZOT_ServerTest::TestReportFile},
    {"Test Text Compact", &ZOT_ServerTest::TestReportFile},
    {"Test CSV Report", &ZOT_ServerTest::TestReportFile},
    {"Test CSV Summary", &ZOT_ServerTest::TestReportFile},
    {"Test CSV Compact", &ZOT_ServerTest::TestReportFile},
    {"Test XML Report", &ZOT_ServerTest::TestReportFile},
    {"Test XML Summary", &ZOT_ServerTest::TestReportFile},
    {"Test XML Compact", &ZOT_ServerTest::TestReportFile},
    {"Test PDF Report", &ZOT_ServerTest::TestReportFile},
    {"Test PDF Summary", &ZOT_ServerTest::TestReportFile},
    {"Test PDF Compact", &ZOT_ServerTest::TestReportFile},
    {"Test Excel Report", &ZOT_ServerTest::TestReportFile},
    {"Test Excel Summary", &ZOT_ServerTest::TestReportFile},
    {"Test Excel Compact", &ZOT_ServerTest::TestReportFile},
    {"Test JSON Report", &ZOT_ServerTest::TestReportFile},
    {"Test JSON Summary", &ZOT_ServerTest::TestReportFile},
    {"Test JSON Compact", &ZOT_ServerTest::TestReportFile},
    {"Test QVR Report", &ZOT_ServerTest::TestReportFile},
    {"Test SQL Database", &ZOT_ServerTest::TestSqlDatabase},
};
// A row added or removed without changing TEST_COUNT stops the build here.
static_assert(sizeof(kServerTests) / sizeof(kServerTests[0]) == ZOT_ServerTest::TEST_COUNT);

// The first text has to equal a registered test name, because the runner looks it up in the list
// before it runs a single test.
const tagZOT_SELF_TEST_LAYOUT kServerTestLayout = {
    "Test File Scanner", "-------------------------------------------------------", 44, 44};

// How often a wait looks at the server or a worker: a round trip on loopback costs little, and a test
// over a small folder then takes milliseconds rather than a fixed fifth of a second.
constexpr uint32_t kServerTestPollMs = 10;
// Start value for ids that the server fills in. A report id that still has this value after the
// status call means that there is no report.
constexpr uint32_t kServerTestNoId = 0xFFFFFFFF;
// Command and process statuses.
constexpr uint32_t kDone = 1;
constexpr uint32_t kDoneWithErrors = 22;
constexpr uint32_t kServerTestRunning = 11;
constexpr uint32_t kServerTestPaused = 12;
constexpr uint32_t kServerTestPending = 14;
// The result limit the test command asks for at least.
constexpr uint32_t kServerTestMinResultLimit = 1000;
// How long a stopped test command is given to end before it is deleted.
constexpr uint64_t kStopWaitMs = 10000;

// The rules block of the test command (level, line): the image category of the default plug-in.
const std::pair<uint32_t, const char*> kRules[] = {
    {1, "<rules>"},
    {2, "<category op='EQ'>"},
    {3, "<plugin>Default File Classification Plugin</plugin>"},
    {3, "<group>Images, Pictures and Graphic Files</group>"},
    {3, "<display>Images, Pictures and Graphic Files</display>"},
    {2, "</category>"},
    {1, "</rules>"},
};

// Copies at most capacity - 1 characters and ends the text with a zero; a null text gives an empty
// one. With a capacity of 260, a text of 300 characters is cut to 259. The capacity must be at
// least 1, since 0 - 1 wraps to a huge size.
void CopyServerTestText(char* out, size_t capacity, const char* text) {
    const size_t n = text ? std::min(strlen(text), capacity - 1) : 0;
    if (n) memcpy(out, text, n);
    out[n] = 0;
}

// "Files: N, Space: S" with the space formatted; cut to the message's size.
void TotalsMessage(char* message, size_t capacity, uint32_t files, uint64_t space) {
    char size[260] = {};
    ZOT_FormatSize(space, size, sizeof(size));
    char text[600];
    snprintf(text, sizeof(text), "Files: %lu, Space: %s", static_cast<unsigned long>(files), size);
    CopyServerTestText(message, capacity, text);
}

} // namespace

// The test folder gets its "reports" subfolder here by name only; nothing is made on disk until a
// test first calls Get.
ZOT_ServerTest::ZOT_ServerTest(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options)
    : m_config(config), m_userConfig(userConfig), m_options(options), m_testDir(options, {"reports"}) {
    m_valid = 1;
}

ZOT_ServerTest::~ZOT_ServerTest() {
    DeleteAllTests();
}

int ZOT_ServerTest::Init() {
    return InitTests();
}

int ZOT_ServerTest::InitTests() {
    // The argument -1 is the same for every row, as the shown tests work from the name. A second
    // call registers nothing new, because AddTest refuses names that are already in the list.
    for (const ServerTestEntry& entry : kServerTests)
        AddTest(entry.name, entry.func, -1);
    return 1;
}

int ZOT_ServerTest::AddTest(const char* name, ZOT_ServerTestFunc func, int argument) {
    if (!name || !func) return 0;
    // Checked before the allocation, so a refused duplicate leaves nothing to free.
    if (m_tests.GetListItem(name)) {
        ZOT_REPORT(5, "Duplicate test name - %s", name);
        return 0;
    }
    auto* test = new (std::nothrow) tagZOT_SRV_TEST_CMD{};
    if (!test) {
        ZOT_REPORT(5, "Cannot alloc search test structure");
        return 0;
    }
    // The record keeps its own copy of the name, and that copy also becomes the list key below.
    CopyServerTestText(test->name, sizeof(test->name), name);
    test->argument = argument;
    test->func = func;
    if (!m_tests.AddItemToTail(test, test->name)) {
        ZOT_REPORT(5, "Cannot add search test.");
        // The record did not get into the list, so DeleteAllTests would not find it; it is freed
        // here.
        delete test;
        return 0;
    }
    return 1;
}

void ZOT_ServerTest::DeleteAllTests() {
    // The records were made with new in AddTest and are freed through the list, so this loop has
    // to come before Clear drops the items that lead to them.
    for (auto* item = m_tests.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_tests.Clear();
}

void ZOT_ServerTest::ResetLearnData() {
    // Both totals go back to 0 before a new scan, so that a failed scan does not leave the figures
    // of an earlier iteration behind.
    m_learnedFiles = 0;
    m_learnedSpace = 0;
}

uint64_t ZOT_ServerTest::GetWaitLimitMs() const {
    return ZOT_CmdTool::GetWaitLimitMs(m_options);
}

int ZOT_ServerTest::RunOne(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_CMD* test, ZOT_List<uint32_t>* dirs,
                           char* message) {
    // Zeroed for each call, so a test starts with an empty message and sees nothing of the test
    // before it.
    tagZOT_SRV_TEST_DATA data{};
    data.dirs = dirs;
    CopyServerTestText(data.name, sizeof(data.name), test->name);
    data.argument = test->argument;
    const int result = (this->*test->func)(remote, &data);
    // Copied whether the test passed or failed, so that a failing test can give its reason on the
    // result line. The caller's buffer has to hold 260 bytes, the size of data.message.
    CopyServerTestText(message, sizeof(data.message), data.message);
    return result;
}

int ZOT_ServerTest::RunTests(ZOT_SearchInterface* remote, ZOT_List<uint32_t>* dirs) {
    // The runner and its callback live only for this call, so the captured pointers have to stay
    // valid just until RunTests returns.
    ZOT_SelfTestRunner<tagZOT_SRV_TEST_CMD> runner(
        kServerTestLayout, m_options, &m_tests,
        [this, remote, dirs](tagZOT_SRV_TEST_CMD* test, char* message) {
            return RunOne(remote, test, dirs, message);
        });
    return runner.RunTests();
}

int ZOT_ServerTest::RunSingleTest(ZOT_SearchInterface* remote, const char* name, ZOT_List<uint32_t>* dirs) {
    ZOT_SelfTestRunner<tagZOT_SRV_TEST_CMD> runner(
        kServerTestLayout, m_options, &m_tests,
        [this, remote, dirs](tagZOT_SRV_TEST_CMD* test, char* message) {
            return RunOne(remote, test, dirs, message);
        });
    return runner.RunSingleTest(name);
}

// ---- the server's side -------------------------------------------------------------------------------

int ZOT_ServerTest::WaitCommand(ZOT_SearchInterface* remote, uint32_t id, uint32_t* status) {
    uint32_t taskId = kServerTestNoId;
    // Needed because a failed status call also ends the wait by returning false, which would
    // otherwise look like a command that has ended.
    int failed = 0;
    // A command waiting for its turn or paused has not ended yet.
    const int ended = ZOT_WaitWhile(
        [&] {
            if (!remote->GetCommandStatus(id, status, &taskId)) {
                failed = 1;
                return false;
            }
            return *status == kServerTestRunning || *status == kServerTestPaused ||
                   *status == kServerTestPending;
        },
        kServerTestPollMs, GetWaitLimitMs(), "the test command");
    if (failed) {
        ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot get test command status - %s",
                   ZOT_SearchXml::COMMAND_NAME);
        return 0;
    }
    // Is 0 when the time limit ran out with the command still pending, running or paused;
    // ExecuteCommand then stops the command itself.
    return ended;
}

int ZOT_ServerTest::ExecuteCommand(ZOT_SearchInterface* remote, ZOT_SearchCommand* command,
                                   ZOT_SearchReport* report) {
    const char* name =
        command->GetName() && command->GetName()[0] ? command->GetName() : ZOT_SearchXml::COMMAND_NAME;
    uint32_t exists = 0;
    uint32_t id = kServerTestNoId;
    if (!remote->IsCommandExists(name, &exists, &id)) {
        ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot check if command exists - %s", name);
        return 0;
    }
    if (exists) {
        // Left by a run that ended before it could clean up: the user has to remove it.
        ZOT_REPORT(5,
                   "%s - test command already exists (delete it with: trovix -server_delete_command \"%s\")",
                   name, name);
        return 0;
    }
    if (!remote->AddCommand(name, &id)) {
        ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot add test command - %s", name);
        return 0;
    }

    // From here the temporary command is deleted again on every path.
    int started = 0;
    // An early return inside leaves only this lambda, so the stop and delete steps after it still
    // run. Its result is handed on at the end, once the deletion has worked too.
    const int done = [&] {
        // The command just added is fetched, given the content of the imported one and sent back
        // under the same id. This has to be done before StartCommand, or the server would run it
        // without the test's directories and rules.
        ZOT_SearchCommand remoteCommand(m_userConfig);
        if (!remote->GetCommand(id, &remoteCommand)) {
            ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot get test command - %s", name);
            return 0;
        }
        if (!remoteCommand.SetContent(command)) {
            ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot copy test command - %s", name);
            return 0;
        }
        if (!remote->SetCommand(id, &remoteCommand)) {
            ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot set test command - %s", name);
            return 0;
        }
        uint32_t taskId = kServerTestNoId;
        if (!remote->StartCommand(id, 1, m_debugLevel, &taskId)) {
            ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot start test command - %s", name);
            return 0;
        }
        // Stays 1 from the successful start until the wait has seen the command end. When
        // WaitCommand fails, by a lost status or by the time limit, the flag is still 1 and the
        // clean-up below stops the command first.
        started = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kServerTestPollMs));
        uint32_t status = 0;
        if (!WaitCommand(remote, id, &status)) return 0;
        started = 0;
        // A search that met objects it could not read still scanned to the end: its report goes on to the
        // totals check, whose mismatch line then says what the server missed.
        if (status != kDone && status != kDoneWithErrors) {
            ZOT_REPORT(
                5, "ZOT_ServerTest::ExecuteCommand: invalid test command status: expected %lu, actual %lu",
                static_cast<unsigned long>(kDone), static_cast<unsigned long>(status));
            return 0;
        }
        uint32_t lastTask = kServerTestNoId;
        // Set to the no-id value first, so that the check below can tell whether the server named
        // a report.
        uint32_t reportId = kServerTestNoId;
        uint32_t found = 0;
        uint32_t errors = 0;
        if (!remote->GetCommandStatusEx(id, &status, &lastTask, &reportId, &found, &errors)) {
            ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot get test command status - %s", name);
            return 0;
        }
        // The server stores no report of a search that found nothing, and the test search looks for
        // image files.
        if (reportId == kServerTestNoId) {
            ZOT_CmdTool::PrintError(
                "The test search found no image file in the test directories, so the server stored no "
                "report: give a directory that holds at least one image file (.jpg, .png, ...).\n");
            return 0;
        }
        std::string why;
        // The report is fetched into the caller's object before DeleteReport removes it from the
        // server; in the other order there would be nothing left to check or export.
        if (!remote->GetLocalReport(reportId, report, &why)) {
            ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot get test command report - %s", name);
            // The server's own reason is on the console already.
            if (!why.empty()) ZOT_CmdTool::PrintError("%s\n", why.c_str());
            return 0;
        }
        // The run leaves the server's store as it found it.
        if (!remote->DeleteReport(0, reportId)) {
            ZOT_CmdTool::PrintError("Cannot delete the test report %" PRIu32 " from the server.\n", reportId);
            return 0;
        }
        return 1;
    }();

    // A command still running (the wait ran out) cannot be deleted: it is stopped first.
    if (started) {
        uint32_t status = 0;
        uint32_t taskId = kServerTestNoId;
        // The result is not looked at: the wait below watches the status instead, and ends at once
        // if the status cannot be read.
        remote->StopCommand(id);
        ZOT_WaitWhile(
            [&] {
                return remote->GetCommandStatus(id, &status, &taskId) &&
                       (status == kServerTestRunning || status == kServerTestPaused ||
                        status == kServerTestPending);
            },
            kServerTestPollMs, kStopWaitMs, "the stopped test command");
    }
    if (!remote->DeleteCommand(id)) {
        // A failed deletion turns even a passed test into a failure. A command left behind would
        // make the next call stop at the check for an existing name.
        ZOT_REPORT(5, "ZOT_ServerTest::ExecuteCommand: cannot delete test command - %s", name);
        return 0;
    }
    return done;
}

// ---- the tests ---------------------------------------------------------------------------------------

int ZOT_ServerTest::TestFileScanner(ZOT_SearchInterface*, tagZOT_SRV_TEST_DATA* data) {
    ZOT_FileScout scout(m_config, m_userConfig);
    // Comes before anything that can fail, so a scan that does not start leaves totals of 0.
    ResetLearnData();
    if (!scout.Init(data->dirs, m_options) || !scout.StartProcess()) return 0;
    ZOT_ConsoleKeys keys;
    // Tells StopProcess whether to break the scan off: 1 after the Esc key or when the time limit
    // ran out, 0 when the scan ended by itself.
    int stop = 0;
    const int finished = ZOT_WaitWhile(
        [&] {
            if (keys.IsEscPressed()) stop = 1;
            return !stop && scout.GetProcessStatus() == kServerTestRunning;
        },
        kServerTestPollMs, GetWaitLimitMs(), "the file scanner");
    if (!finished) stop = 1;
    // StopProcess stands first in the condition, so it is called even when the wait ran out. The
    // test then fails, because finished is 0.
    if (!scout.StopProcess(stop) || !finished) return 0;
    // These two values are what SearchAndCheck expects from every report until the next scan.
    m_learnedFiles = scout.GetTotalFiles();
    m_learnedSpace = scout.GetTotalSpace();
    TotalsMessage(data->message, sizeof(data->message), m_learnedFiles, m_learnedSpace);
    return 1;
}

int ZOT_ServerTest::SearchAndCheck(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data,
                                   ZOT_SearchReport* report) {
    // Asked for before any server work, so without a folder for the command file the test ends
    // here.
    const std::string& folder = m_testDir.Get();
    if (folder.empty()) return 0;
    ZOT_SearchCommand command(m_userConfig);
    {
        // With 250 learned files the result limit is 1000, the minimum; with 4200 it is 4200. The
        // writer lives in this block only, and the import has to happen inside it because the file
        // path belongs to the writer.
        ZOT_SearchXml xml(m_config, folder.c_str());
        // Every learned file fits, so that a large folder does not end at the result limit.
        if (!xml.IsValid() || !xml.AddDirectories(data->dirs) ||
            !xml.AddOptions(std::max(kServerTestMinResultLimit, m_learnedFiles), 2))
            return 0;
        // The rules go in after the options and before SaveCommand closes the command. Each line
        // is passed as an argument of "%s", so a percent sign in it would not be read as a format.
        for (const auto& [level, line] : kRules)
            if (!xml.AddString(level, "%s", line)) return 0;
        if (!xml.SaveCommand()) return 0;
        if (!command.ImportXml(m_config, xml.GetFilePath())) {
            ZOT_CmdTool::PrintError("Cannot import the test command file - %s\n", xml.GetFilePath());
            return 0;
        }
    }
    if (!ExecuteCommand(remote, &command, report)) return 0;
    // The count is checked before the space, so when both differ only the count line is printed.
    // Either mismatch fails the test, and the runner ends the whole run there.
    if (report->GetTotalFiles() != m_learnedFiles) {
        ZOT_CmdTool::PrintError("The total file count mismatch: expected=%lu, actual=%lu\n",
                                static_cast<unsigned long>(m_learnedFiles),
                                static_cast<unsigned long>(report->GetTotalFiles()));
        return 0;
    }
    if (report->GetTotalSpace() != m_learnedSpace) {
        ZOT_CmdTool::PrintError("The total disk space mismatch: expected=%" PRIu64 ", actual=%" PRIu64 "\n",
                                m_learnedSpace, report->GetTotalSpace());
        return 0;
    }
    return 1;
}

int ZOT_ServerTest::TestSearch(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data) {
    // Each test fills a report of its own, so no totals are carried over from the search before
    // it.
    ZOT_SearchReport report(m_config, m_userConfig, m_options);
    if (!SearchAndCheck(remote, data, &report)) return 0;
    TotalsMessage(data->message, sizeof(data->message), report.GetTotalFiles(), report.GetTotalSpace());
    return 1;
}

int ZOT_ServerTest::TestReportFile(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data) {
    // Looked up before the search, so an unknown name fails without any work on the server.
    const tagZOT_REPORT_TEST_DESC* format = ZOT_FindReportTest(data->name);
    if (!format) {
        ZOT_REPORT(5, "ZOT_ServerTest::TestReportFile: invalid report format - %s", data->name);
        return 0;
    }
    const std::string& folder = m_testDir.Get();
    if (folder.empty()) return 0;
    // With a modeWord of "a" and an extension of "b" the file is reports/trovix_test_a.b in the
    // test folder. The name is the same in every iteration.
    const std::string path = folder + "/reports/trovix_test_" + format->modeWord + "." + format->extension;

    ZOT_SearchReport report(m_config, m_userConfig, m_options);
    if (!SearchAndCheck(remote, data, &report)) return 0;
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_options);
    reporter.SetCompress(0);
    reporter.SetFilterActive(0);
    // The export starts only after SearchAndCheck has accepted the totals, so a report that does
    // not match is not written.
    if (!reporter.StartExport(&report, format->format, format->mode, path.c_str())) return 0;
    const int finished = ZOT_FinishReporter(reporter, kServerTestPollMs, GetWaitLimitMs(),
                                            ("the report writer of " + path).c_str());
    // The result has three cases: below 0 the test fails with no further line from here, 0 prints
    // the reporter's status text and fails, and above 0 the report is complete.
    if (finished < 0) return 0;
    if (!finished) {
        ZOT_CmdTool::PrintError("%s\n", reporter.GetStatusText().c_str());
        return 0;
    }
    char text[600];
    // Names the file without its folder, which keeps the line short; the copy below cuts it to the
    // 259 characters that the message can hold.
    snprintf(text, sizeof(text), "%s Saved To: %s", format->label, ZOT_GetFileName(path.c_str()));
    CopyServerTestText(data->message, sizeof(data->message), text);
    return 1;
}

int ZOT_ServerTest::TestSqlDatabase(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data) {
    // Without the option the test counts as passed, so the runner prints "Ok" with this message
    // and goes on, and the server is not asked to search.
    if (!m_options->IsFieldExists("test_database")) {
        snprintf(data->message, sizeof(data->message), "SQL Database Test Disabled");
        return 1;
    }
    // Here the database test was asked for but cannot run, so it fails: the runner prints "Error"
    // with the message and ends the run.
    if (!m_userConfig->GetEnableOdbc()) {
        snprintf(data->message, sizeof(data->message), "SQL Database is Disabled in User Configuration");
        return 0;
    }
    ZOT_SearchReport report(m_config, m_userConfig, m_options);
    if (!SearchAndCheck(remote, data, &report)) return 0;
    // Gets the message buffer too, and whatever it holds after a failure is what RunOne passes on;
    // after a success the line below replaces it.
    if (!ZOT_StoreTestReport(m_config, m_userConfig, m_options, &report, kServerTestPollMs, GetWaitLimitMs(),
                             data->message, sizeof(data->message)))
        return 0;
    snprintf(data->message, sizeof(data->message), "Report Saved to the SQL Database");
    return 1;
}
