/*
 * Runs one report export on a background thread. The creator fills in the report id, format, names
 * and filter rules, then StartProcess marks the task running and starts the thread, whose
 * ThreadFunc picks a file or a database save by task type. Both saves work on a private copy of
 * the report, hand it to an exporter and poll that exporter until it ends or a stop is requested.
 * The task status is the hand-over point: the thread fills in the failure text or placed name
 * first and changes the status last, and GetStatus and GetPlacedFile look at the status before
 * they use those fields.
 */
#include "trovsrs/web/ZOT_WebTaskReport.h"

#include "libkor/base/ZOT_SecretText.h"
#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/http/ZOT_HttpWebData.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchFilter.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_SearchServices.h"

#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <string>

ZOT_WebTaskReport::ZOT_WebTaskReport(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                     ZOT_ConfigObj* params, ZOT_SearchServices* controller, uint32_t type)
    : ZOT_WebTask(config, userConfig, params, controller, type) {}

ZOT_WebTaskReport::~ZOT_WebTaskReport() {
    // Signalled before the join, so a thread polling its exporter gives up at the next step
    // instead of holding the destructor for the rest of the export.
    StopProcess();
    // The thread reads this object's fields: it ends before they go.
    StopThread("ZOT_WebTaskReport::~ZOT_WebTaskReport");
}

// A title longer than the buffer is cut to TEXT_SIZE - 1 characters. Null gives an empty title,
// not the default one.
void ZOT_WebTaskReport::SetReportTitle(const char* title) {
    snprintf(m_reportTitle, sizeof(m_reportTitle), "%s", title ? title : "");
}

// The rules are copied before they are prepared, so when Init fails the member already holds the
// new rules, unprepared: after a 0 a filtered export must not be started.
int ZOT_WebTaskReport::SetFilterRules(const ZOT_SearchRuleList* rules) {
    if (!rules || !m_filterRules.SetContent(rules)) return 0;
    return m_filterRules.Init(m_config, m_userConfig, m_params) ? 1 : 0;
}

void ZOT_WebTaskReport::SetFileName(const char* name) {
    snprintf(m_fileName, sizeof(m_fileName), "%s", name ? name : "");
}

int ZOT_WebTaskReport::StartProcess() {
    // None of the methods here sets the status back to idle, so a task object runs once; another
    // export needs a new task.
    if (GetTaskStatus() != ZOT_WEB_TASK_IDLE) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::StartProcess: task is not idle");
        return 0;
    }
    // Set before the thread exists. Set afterwards, it could overwrite the done or failed status
    // of a thread that finished quickly, and the task would look busy for good.
    SetTaskStatus(ZOT_WEB_TASK_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::StartProcess: cannot start process thread (ERR:%" PRIu32 ")",
                   error);
        SetTaskStatus(ZOT_WEB_TASK_FAILED);
        return 0;
    }
    return 1;
}

int ZOT_WebTaskReport::StopProcess() {
    // Only a signal: the thread sees it within one polling step and stops its exporter.
    if (GetTaskStatus() == ZOT_WEB_TASK_RUNNING) GetStopEvent()->Set();
    return 1;
}

uint32_t ZOT_WebTaskReport::ThreadFunc() {
    int ok = 0;
    switch (GetType()) {
    case ZOT_WEB_TASK_SAVE_REPORT_FILE:
        ok = SaveReportFile();
        break;
    case ZOT_WEB_TASK_SAVE_DATABASE_REPORT:
        ok = SaveDatabaseReport();
        break;
    default:
        ZOT_REPORT(5, "ZOT_WebTaskReport::ThreadFunc: invalid task type - %" PRIu32, GetType());
        break;
    }
    SetTaskStatus(ok ? ZOT_WEB_TASK_DONE : ZOT_WEB_TASK_FAILED);
    return ok ? 1 : 0;
}

// Looks the report up, clones it, then sets the title and filter marks on the clone. Each null
// return leaves its reason in m_failure, so callers only log.
std::unique_ptr<ZOT_SearchReport> ZOT_WebTaskReport::CopyReport(uint32_t mode, uint32_t reportId) {
    ZOT_SearchReportManager* manager = m_controller->GetReportManager();
    ZOT_SearchReportManager::ReportPtr shared;
    std::string reason;
    // A missing manager leaves the reason empty, as a refusal without words does; the general
    // access text then stands in for it.
    if (!manager || !manager->GetReport(mode, reportId, &shared, nullptr, &reason) || !shared) {
        // The store's words: which report, and why it does not read (a damaged file, a database row).
        m_failure = reason.empty() ? ZOT_SearchReportManager::GetAccessFailureText(reportId, 0) : reason;
        return nullptr;
    }
    // Pages change the shared report's filter marks under the report's lock: the copy takes one moment.
    std::unique_ptr<ZOT_SearchReport> copy(manager->WithReport(reportId, [&] { return shared->Clone(); }));
    if (!copy) {
        m_failure = "Not enough memory to copy report " + std::to_string(reportId) + ".";
        return nullptr;
    }
    copy->SetReportTitle(m_reportTitle);
    if (m_filterFlag) {
        // The copy is this thread's own: marking it touches nothing a page reads.
        ZOT_SearchFilter filter(m_config, m_userConfig, m_params);
        if (!filter.DoFilter(copy.get(), &m_filterRules)) {
            m_failure = "Cannot apply the results page's filter to report " + std::to_string(reportId) + ".";
            return nullptr;
        }
    }
    return copy;
}

// The wait on the stop event doubles as the pause between two looks at the exporter, so a stop
// cuts the pause short. A stop seen while the exporter still runs gives 0; one that arrives after
// it has ended no longer changes the result.
int ZOT_WebTaskReport::WaitForReporter(ZOT_SearchReporter* reporter) {
    while (reporter->GetProcessStatus() == ZOT_THREAD_RUNNING) {
        if (GetStopEvent()->Wait(100) == ZOT_WAIT_OBTAINED) {
            reporter->StopAll();
            return 0;
        }
    }
    return reporter->GetProcessStatus() == 1 ? 1 : 0;
}

int ZOT_WebTaskReport::SaveReportFile() {
    std::unique_ptr<ZOT_SearchReport> report = CopyReport(m_reportsMode, m_reportId);
    if (!report) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveReportFile: Cannot load report - %" PRIu32, m_reportId);
        return 0;
    }
    // Declared after the report, so it is destroyed first and the report outlives the exporter
    // that reads it.
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    reporter.SetCompress(0);
    reporter.SetFilterActive(m_filterFlag ? 1 : 0);
    reporter.SetManageReports(0);
    std::string folder;
    {
        // The folder is copied and the lock released before the long export. The same copy serves
        // the drop folder, the messages and m_placedFolder, so a setting changed meanwhile cannot
        // split them.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        folder = m_userConfig->GetReportsDirectory();
    }
    if (folder.empty() || !m_fileName[0]) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveReportFile: Cannot save report file.");
        m_failure = folder.empty() ? "The report files directory is not set." : "Cannot start the export.";
        return 0;
    }
    // Written whole out of sight, then named by link: an entry that someone who may write the folder
    // put at the name (a link to a file of the server's account) is never written through or replaced.
    ZOT_DropFolder drop;
    if (!drop.Open(folder.c_str())) {
        m_failure = "Cannot save report file - " + folder + "/" + m_fileName + ": " + drop.DescribeOpenError(errno);
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveReportFile: %s", m_failure.c_str());
        return 0;
    }
    // The exporter writes to the stage path; the final name appears only in Place below, after a
    // complete export, so a stopped or failed one never shows up under it.
    if (!reporter.StartExport(report.get(), m_format, 5, drop.GetStagePath(m_fileName).c_str())) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveReportFile: Cannot save report file.");
        m_failure = "Cannot start the export.";
        return 0;
    }
    if (!WaitForReporter(&reporter)) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveReportFile: Cannot save report file.");
        // The exporter's own words: what it could not write and why ("Not a directory").
        m_failure = reporter.GetStatusText();
        return 0;
    }
    // A name taken meanwhile gets the next number ("..._2.pdf").
    const std::string name = m_fileName;
    // Only the last dot splits the name: "scan.pdf" gives "scan" and ".pdf", so k = 0 yields
    // "scan.pdf" and k = 1 "scan_2.pdf". "a.tar.gz" becomes "a.tar_2.gz", and a name without a dot
    // just gets the number at its end.
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string placed;
    const uint32_t code = drop.Place(
        m_fileName, [&](uint32_t k) { return k == 0 ? name : stem + "_" + std::to_string(k + 1) + extension; },
        1000, &placed);
    if (code != 0) {
        m_failure = "Cannot save report file - " + folder + "/" + m_fileName + ": " + ZOT_GetErrorText(code);
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveReportFile: %s", m_failure.c_str());
        return 0;
    }
    // Keeps what follows the last slash: "/data/reports/scan_2.pdf" gives "scan_2.pdf". Without a
    // slash rfind returns npos, npos + 1 wraps to 0 and the whole text is kept.
    m_placedName = placed.substr(placed.rfind('/') + 1);
    m_placedFolder = folder;
    return 1;
}

// Connects before copying the report, so an unreachable database costs no clone.
int ZOT_WebTaskReport::SaveDatabaseReport() {
    std::string source, user;
    ZOT_SecretText<> password;
    {
        // All three values are read under one lock, so they belong to the same state of the
        // settings, and connecting happens after its release.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        source = m_userConfig->GetOdbcDataSource();
        user = m_userConfig->GetOdbcUser();
        snprintf(password.text, sizeof(password.text), "%s", m_userConfig->GetOdbcPassword());
    }
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    char reason[1024] = {};
    if (!manager.Connect(source.c_str(), user.c_str(), password.text, reason, sizeof(reason))) {
        ZOT_REPORT(5, "Unable to connect to the specified ODBC data source.");
        // The driver's own words, as a command's save to the database gives them ("database is locked").
        m_failure = "Unable to connect to the specified ODBC data source " + source + ": " +
                    (reason[0] ? reason : "the connection failed");
        return 0;
    }
    // The mode is fixed at 0 here; m_reportsMode then matters only for the Close link.
    std::unique_ptr<ZOT_SearchReport> report = CopyReport(0, m_reportId);
    if (!report) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveDatabaseReport: Cannot load report - %" PRIu32, m_reportId);
        return 0;
    }
    uint32_t existing = NO_ID;
    // A report the database already holds counts as success and is not written again; the task
    // takes over the id found there.
    if (manager.IsReportStored(report.get(), &existing)) {
        m_reportId = existing;
        return 1;
    }
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    reporter.SetCompress(0);
    // The exporter's filter stays off whatever m_filterFlag says, unlike in the file export.
    reporter.SetFilterActive(0);
    reporter.SetManageReports(1);
    // The exporter works through this connection, which is declared earlier and so is destroyed
    // after it.
    if (!reporter.StartProcess(&manager, report.get(), NO_ID, ZOT_REPORTER_OP_STORE)) {
        m_failure = "Cannot start the export.";
        return 0;
    }
    if (!WaitForReporter(&reporter)) {
        ZOT_REPORT(5, "ZOT_WebTaskReport::SaveDatabaseReport: Cannot save SQL database report.");
        m_failure = reporter.GetStatusText();
        return 0;
    }
    return 1;
}

// The name must equal the placed one exactly, and the path is built from the task's own fields.
// With "scan_2.pdf" placed, both "scan.pdf" and "../scan_2.pdf" give an empty string.
std::string ZOT_WebTaskReport::GetPlacedFile(const std::string& name) const {
    if (GetTaskStatus() != ZOT_WEB_TASK_DONE || m_placedName.empty() || name != m_placedName) return {};
    return m_placedFolder + "/" + m_placedName;
}

void ZOT_WebTaskReport::GetTitle(char* title, uint32_t capacity) {
    if (!title || !capacity) return;
    const char* text = "";
    switch (GetType()) {
    case ZOT_WEB_TASK_SAVE_REPORT_FILE:
        text = "Save Report File";
        break;
    case ZOT_WEB_TASK_SAVE_DATABASE_REPORT:
        text = "Save Database Report";
        break;
    case ZOT_WEB_TASK_LOAD_DATABASE_REPORT:
        text = "Load Database Report";
        break;
    default:
        break;
    }
    snprintf(title, capacity, "%s", text);
}

// Both buffers must be non-null and hold at least TEXT_SIZE characters. The link stays empty
// except after a finished file export.
void ZOT_WebTaskReport::GetStatus(char* statusText, char* link) {
    statusText[0] = '\0';
    link[0] = '\0';
    switch (GetTaskStatus()) {
    case ZOT_WEB_TASK_FAILED:
        // Empty when the thread met a task type it does not run, or when the exporter gave no
        // text.
        if (m_failure.empty())
            snprintf(statusText, TEXT_SIZE, "Operation Failed!");
        else
            snprintf(statusText, TEXT_SIZE, "Operation Failed! %s", m_failure.c_str());
        break;
    case ZOT_WEB_TASK_DONE:
        if (GetType() == ZOT_WEB_TASK_SAVE_DATABASE_REPORT) {
            snprintf(statusText, TEXT_SIZE, "Report Saved To the SQL Database");
        } else if (GetType() == ZOT_WEB_TASK_LOAD_DATABASE_REPORT) {
            snprintf(statusText, TEXT_SIZE, "Report Loaded From the SQL Database");
        } else {
            snprintf(statusText, TEXT_SIZE, "Download Report File");
            // Uses the placed name, not the requested one, because a taken name may have been
            // numbered; GetPlacedFile accepts just this name.
            const std::string target = std::string("reports/") + m_placedName;
            snprintf(link, TEXT_SIZE, "%s", target.c_str());
        }
        break;
    case ZOT_WEB_TASK_IDLE:
    case ZOT_WEB_TASK_RUNNING:
    case 14:
        snprintf(statusText, TEXT_SIZE, "Please Wait, Operation In Progress...");
        break;
    default:
        break;
    }
}

uint32_t ZOT_WebTaskReport::GetButtonCount(tagZOT_HTTP_WEB_DATA*) {
    return 1;
}

// The index is ignored, as there is a single button. Session "abc" and mode 2 give
// "view_reports?sid=abc&rm=2"; null web data leaves the sid empty.
int ZOT_WebTaskReport::GetButton(tagZOT_HTTP_WEB_DATA* webData, uint32_t, char* label, char* link) {
    snprintf(label, TEXT_SIZE, "Close");
    const std::string target = std::string("view_reports?sid=") + (webData ? webData->sessionId : "") +
                               "&rm=" + std::to_string(m_reportsMode);
    snprintf(link, TEXT_SIZE, "%s", target.c_str());
    return 1;
}
