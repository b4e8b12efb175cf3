// The self-test's output side: every report format and mode, the report database, and the post-search
// actions that save a report.
#include "trovix/ZOT_SearchTest.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/tool/ZOT_CmdTool.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "trovix/ZOT_FinishReporter.h"
#include "trovix/ZOT_SearchTestDesc.h"
#include "trovix/ZOT_SearchXml.h"
#include "trovix/ZOT_StoreTestReport.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// How often the tests look at a running job.
constexpr uint32_t kOutputPollMs = 5;

// The label picks the row and the other columns follow from it: "PDF Compact" gives code 6, mode 1
// and a file ending in "compact.pdf". No two rows share both mode word and extension, so no report
// test overwrites the file of another.
const tagZOT_REPORT_TEST_DESC kReportFormats[] = {
    {"HTML Report", 0, "html", 5, "report"},    {"HTML Compact", 0, "html", 1, "compact"},
    {"HTML Summary", 0, "html", 0, "summary"},  {"Text Report", 1, "txt", 5, "report"},
    {"Text Compact", 1, "txt", 1, "compact"},   {"Text Summary", 1, "txt", 0, "summary"},
    {"CSV Report", 2, "csv", 5, "report"},      {"CSV Compact", 2, "csv", 1, "compact"},
    {"CSV Summary", 2, "csv", 0, "summary"},    {"XML Report", 5, "xml", 5, "report"},
    {"XML Compact", 5, "xml", 1, "compact"},    {"XML Summary", 5, "xml", 0, "summary"},
    {"PDF Report", 6, "pdf", 5, "report"},      {"PDF Compact", 6, "pdf", 1, "compact"},
    {"PDF Summary", 6, "pdf", 0, "summary"},    {"Excel Report", 9, "xlsx", 5, "report"},
    {"Excel Compact", 9, "xlsx", 1, "compact"}, {"Excel Summary", 9, "xlsx", 0, "summary"},
    {"JSON Report", 14, "json", 5, "report"},   {"JSON Compact", 14, "json", 1, "compact"},
    {"JSON Summary", 14, "json", 0, "summary"}, {"QVR Report", 3, "qvr", 5, "report"},
};

// One kind of report action. The null extension of the database row does double duty in
// TestActionReport: it asks for the "test_database" option in place of a folder, and it skips the
// check of a written file.
struct ActionKind {
    const char* marker;    // looked for in the test name, first found wins; none found: the first row
    const char* type;      // after "REPORT-"
    const char* extension; // null: the report database
};

// Markers are compared case-sensitively, so the "Text" marker has to be spelled as in the test
// names, while the action type uses "TEXT".
const ActionKind kActionKinds[] = {
    {"HTML", "HTML", "html"}, {"Text", "TEXT", "txt"}, {"CSV", "CSV", "csv"},   {"XML", "XML", "xml"},
    {"PDF", "PDF", "pdf"},    {"QVR", "QVR", "qvr"},   {"SQL", "SQL", nullptr},
};

// A size of at least 0 bytes holds for every file, so the report tests write out the unfiltered
// result. The callers put these three lines at nesting levels 1, 2 and 1.
const char* const kAllFiles[] = {"<rules>", "<size op='GE'>Bytes(0)</size>", "</rules>"};

} // namespace

const tagZOT_REPORT_TEST_DESC* ZOT_FindReportTest(const char* testName) {
    // The label may stand anywhere in the test name. The returned row lies in a constant table and
    // stays valid for the whole run.
    for (const tagZOT_REPORT_TEST_DESC& f : kReportFormats)
        if (strstr(testName, f.label)) return &f;
    return nullptr;
}

// The test name picks the format, a search over every file supplies the report, and a reporter
// writes it into the test folder. The result is 1 only once the writer has finished.
int ZOT_SearchTest::SearchTestReportFile(tagZOT_SEARCH_TEST_DATA* data) {
    const tagZOT_REPORT_TEST_DESC* format = ZOT_FindReportTest(data->name);
    if (!format) {
        ZOT_REPORT(5, "ZOT_SearchTest::SearchTestReportFile: invalid report format.");
        return 0;
    }
    // Guards the table above: a new row with some other mode ends here, before a search is started
    // for it.
    if (format->mode != 0 && format->mode != 1 && format->mode != 5) {
        ZOT_REPORT(5, "ZOT_SearchTest::SearchTestReportFile: invalid report mode - %lu",
                   static_cast<unsigned long>(format->mode));
        return 0;
    }
    const std::string& folder = GetTestDir();
    if (folder.empty()) return 0;
    // "JSON Summary" gives <folder>/reports/trovix_test_summary.json.
    const std::string path = folder + "/reports/trovix_test_" + format->modeWord + "." + format->extension;

    // Declared before the reporter and so destroyed after it. The reporter works on a report
    // obtained from this search's engine.
    Search search;
    const Lines lines = {{1, kAllFiles[0]}, {2, kAllFiles[1]}, {1, kAllFiles[2]}};
    if (!SearchWith(data, lines, GetResultLimit(), &search)) return 0;

    ZOT_SearchReporter reporter(m_config, m_userConfig, m_options);
    reporter.SetCompress(0);
    reporter.SetFilterActive(0);
    if (!reporter.StartExport(search.engine->GetSearchReport(), format->format, format->mode, path.c_str()))
        return 0;
    // Three outcomes: negative ends the test without a further line here, zero prints the
    // reporter's own status text, and a positive value means the report is finished.
    const int finished = ZOT_FinishReporter(reporter, kOutputPollMs, GetWaitLimitMs(),
                                            ("the report writer of " + path).c_str());
    if (finished < 0) return 0;
    if (!finished) {
        ZOT_CmdTool::PrintError("%s\n", reporter.GetStatusText().c_str());
        return 0;
    }
    // Only the file name goes into the message, not the folder, as in "JSON Summary Saved To:
    // trovix_test_summary.json".
    snprintf(data->message, sizeof(data->message), "%s Saved To: %s", format->label,
             ZOT_GetFileName(path.c_str()));
    return 1;
}

// Without the "test_database" option the test passes untouched, because nobody asked for it. With
// the option set but ODBC disabled it fails, since the requested test cannot run.
int ZOT_SearchTest::TestSqlDatabaseReport(tagZOT_SEARCH_TEST_DATA* data) {
    if (!m_options->IsFieldExists("test_database")) {
        snprintf(data->message, sizeof(data->message), "SQL Reports Disabled");
        return 1;
    }
    if (!m_userConfig->GetEnableOdbc()) {
        snprintf(data->message, sizeof(data->message), "SQL Database is Disabled in Trovix Configuration");
        return 0;
    }
    Search search;
    const Lines lines = {{1, kAllFiles[0]}, {2, kAllFiles[1]}, {1, kAllFiles[2]}};
    if (!SearchWith(data, lines, GetResultLimit(), &search)) return 0;

    // The call gets the message buffer too. On failure whatever it left there stays; on success
    // the next statement overwrites it.
    if (!ZOT_StoreTestReport(m_config, m_userConfig, m_options, search.engine->GetSearchReport(),
                             kOutputPollMs, GetWaitLimitMs(), data->message, sizeof(data->message)))
        return 0;
    snprintf(data->message, sizeof(data->message), "SQL Report Saved to the Database");
    return 1;
}

// Runs a search whose rules block is followed by one action, then checks in turn the result count,
// the number of triggered actions, their execution and the file they wrote. A later check means
// little once an earlier one has failed, so each failure returns at once.
int ZOT_SearchTest::TestActionReport(tagZOT_SEARCH_TEST_DATA* data) {
    const ActionKind* kind = &kActionKinds[0];
    for (const ActionKind& k : kActionKinds)
        if (strstr(data->name, k.marker)) {
            kind = &k;
            break;
        }
    // Stays empty for the database kind, whose action element then carries no path.
    std::string output;
    if (!kind->extension) {
        if (!m_options->IsFieldExists("test_database")) {
            snprintf(data->message, sizeof(data->message), "SQL Reports Disabled");
            return 1;
        }
    } else {
        const std::string& folder = GetTestDir();
        if (folder.empty()) return 0;
        // This must lie under the same "/actions" folder that ExecuteActions sets as the output
        // root.
        output = folder + "/actions/trovix_test_report." + kind->extension;
    }

    const tagZOT_SEARCH_TEST_LEARNED& l = m_learned;
    char action[8192];
    // The trigger is one below the learned count: 120 files of the top extension give
    // trigger='119', which the expected result count exceeds by one. The path is escaped because
    // it becomes element text.
    snprintf(action, sizeof(action), "<action enable='1' trigger='%" PRIu32 "' type='REPORT-%s'>%s</action>",
             l.TopExtensionFiles - 1, kind->type, ZOT_EscapeXml(output, ZOT_XML_EXACT).c_str());
    const Lines lines = {
        {1, "<rules>"},
        {2, "<extension op='EQ'>" + ZOT_EscapeXml(l.TopExtension, ZOT_XML_EXACT) + "</extension>"},
        {1, "</rules>"},
        {1, "<actions>"},
        {2, action},
        {1, "</actions>"}};
    Search search;
    if (!SearchWith(data, lines, GetResultLimit(), &search)) return 0;
    ZOT_SearchReport* report = search.engine->GetSearchReport();
    if (!CheckTotal(report)) return 0;
    if (report->GetResultCount() != l.TopExtensionFiles) {
        ZOT_CmdTool::PrintError("%s Files result count mismatch: expected=%ld, actual=%ld\n", l.TopExtension,
                                static_cast<long>(l.TopExtensionFiles),
                                static_cast<long>(report->GetResultCount()));
        return 0;
    }
    // The block above holds a single action, so exactly one has to be triggered.
    const uint32_t triggered = search.command->GetTriggeredActions(report);
    if (triggered != 1) {
        ZOT_CmdTool::PrintError("Triggered action count mismatch: expected=%ld, actual=%ld\n", 1L,
                                static_cast<long>(triggered));
        return 0;
    }
    if (!ExecuteActions(search.engine.get())) {
        ZOT_CmdTool::PrintError("Error executing search actions.\n");
        return 0;
    }
    // An action that ended without error has written its file.
    struct stat st {};
    // For the database kind the null extension short-circuits the test, so the empty path never
    // reaches stat. For the others a directory or a zero-length file counts as a failure.
    if (kind->extension && (stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)) {
        ZOT_CmdTool::PrintError("The action wrote no report - %s\n", output.c_str());
        return 0;
    }
    snprintf(data->message, sizeof(data->message), "Actions: %ld, Report Saved To: %s", 1L,
             kind->extension ? ZOT_GetFileName(output.c_str()) : "SQL Database");
    return 1;
}

// Hands the engine's result to an actions controller, waits until every submitted action has
// completed, and reports success only if none ended in error.
int ZOT_SearchTest::ExecuteActions(ZOT_SearchEngine* engine) {
    ZOT_SearchActionsCtrl actions(m_config, m_userConfig, m_options);
    // A report stored by an action is deleted again once stored.
    actions.SetAutoTestMode(1);
    // Report files of the actions may go only to this run's folder.
    const std::string& folder = GetTestDir();
    if (folder.empty()) return 0;
    actions.SetOutputRoot((folder + "/actions").c_str());
    // Once the start has succeeded, both the failed and the normal way out go through StopAll.
    if (!actions.StartProcess()) return 0;
    if (!actions.ExecuteActions(engine)) {
        actions.StopAll();
        return 0;
    }
    // The condition compares two counters of the controller, so it is meaningful only after
    // ExecuteActions has submitted the work.
    const int finished =
        WaitWhile([&] { return actions.GetCompletedActions() != actions.GetSubmittedActions(); },
                  kOutputPollMs, "the post-search actions");
    actions.StopAll();
    // Completion alone is not enough: an action that ended in error must fail the test as well,
    // and so must a wait that did not finish.
    return finished && actions.GetActionList()->GetErrorActions() == 0 ? 1 : 0;
}
