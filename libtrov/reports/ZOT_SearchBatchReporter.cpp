/*
 * Exports one report several times on a worker thread, once for each rule list of a set, into new
 * files of a folder. SaveReports keeps the job in members and starts the thread; ThreadFunc runs
 * DoSaveReports, which filters, writes and places each file in turn. Callers follow the run
 * through the status, progress and text members. A completed run leaves the status at 1, not idle,
 * so StopAll must be called before the next SaveReports.
 */
#include "libtrov/reports/ZOT_SearchBatchReporter.h"

#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchFilter.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// One buffer per thread, shared by all reporters: a text from GetStatusString holds until the same
// thread asks again.
thread_local char t_statusCopy[ZOT_SearchBatchReporter::TEXT_SIZE];

// The result is a cap on the rows written: mode 1 gives 1000. With 0, DoSaveReport leaves the
// writer's limit unset.
uint32_t MaxResultOf(uint32_t limitMode) {
    switch (limitMode) {
    case 0:
        return 100;
    case 1:
        return 1000;
    case 2:
        return 10000000;
    default:
        return 0; // the writer's own default
    }
}
} // namespace

ZOT_SearchBatchReporter::ZOT_SearchBatchReporter(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                 ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {}

ZOT_SearchBatchReporter::~ZOT_SearchBatchReporter() {
    StopAll();
}

const char* ZOT_SearchBatchReporter::GetStatusString() {
    // The copy is made under the lock, so the caller does not read a text the worker is just
    // changing.
    std::lock_guard<std::mutex> guard(m_textLock);
    QEL_SetText(t_statusCopy, m_statusText);
    return t_statusCopy;
}

void ZOT_SearchBatchReporter::SetStatusString(const char* text) {
    std::lock_guard<std::mutex> guard(m_textLock);
    QEL_SetText(m_statusText, text ? text : "");
}

// Translates the internal status into the codes callers see; a value not listed reads as 5.
uint32_t ZOT_SearchBatchReporter::GetRepStatus() {
    switch (m_processStatus.load()) {
    case 1:
        return 1;
    case ZOT_THREAD_IDLE:
        return 3;
    case ZOT_THREAD_RUNNING:
        return 4;
    default:
        return 5;
    }
}

int ZOT_SearchBatchReporter::SaveReports(ZOT_SearchReport* report, uint32_t format, uint32_t limitMode,
                                         ZOT_SearchRuleSet* ruleSet, const char* targetDir) {
    if (m_processStatus != ZOT_THREAD_IDLE) {
        ZOT_REPORT(5, "ZOT_SearchBatchReporter::StartProcess: already running.");
        return 0;
    }
    // A folder path that would not fit with its terminator in PATH_SIZE is refused here, before it
    // is copied.
    if (!report || !ruleSet || !targetDir || strlen(targetDir) >= PATH_SIZE) return 0;
    // Only the pointers are kept, so the report and the rule set must outlive the run. The run
    // also changes the report's title and filter, so it should not be used elsewhere meanwhile.
    m_report = report;
    m_format = format;
    m_limitMode = limitMode;
    m_ruleSet = ruleSet;
    QEL_SetText(m_targetDir, targetDir);
    return StartProcess();
}

int ZOT_SearchBatchReporter::StartProcess() {
    if (m_processStatus != ZOT_THREAD_IDLE) {
        ZOT_REPORT(5, "ZOT_SearchBatchReporter::StartProcess: already running.");
        return 0;
    }
    // Set before the thread starts; set afterwards, it could overwrite the final status of a run
    // that ended quickly.
    m_processStatus = ZOT_THREAD_RUNNING;
    m_progress = 0;
    SetStatusString("Operation In Progress, Please Wait ...");
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5,
                   "ZOT_SearchBatchReporter::StartProcess: cannot start process thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        // The thread did not start, so the error code is kept for the caller and the running state
        // is taken back.
        m_statusCode = error;
        SetStatusString("Error");
        m_processStatus = 0;
        m_progress = 0;
        return 0;
    }
    return 1;
}

uint32_t ZOT_SearchBatchReporter::ThreadFunc() {
    bool stopped = false;
    int ok = DoSaveReports(&stopped);
    // Checked before ok, because a stop between lists returns 1 and a stop inside DoSaveReport
    // returns 0. In each branch the text is set before the status, so whoever sees the final
    // status also finds its text.
    if (stopped) {
        // Files written before the stop stay; the run is not reported as complete.
        SetStatusString("Operation Stopped");
        m_processStatus = STATUS_STOPPED;
    } else if (ok) {
        m_progress = 100;
        SetStatusString("Operation Successfully Completed");
        m_processStatus = 1;
    } else {
        SetStatusString("Operation Failed");
        m_progress = 0;
        m_processStatus = 0;
    }
    return 0;
}

int ZOT_SearchBatchReporter::DoSaveReports(bool* stopped) {
    const uint32_t total = m_ruleSet->Count();
    const uint32_t productId = m_config ? m_config->GetProductType() : 0;
    // Every file is a new one of the folder: written whole in a private folder, then named by link with
    // the first free name, so that lists whose names read alike once made usable ("x:1", "x?1", "x_1")
    // each keep their file, and nothing already there (an earlier export, a planted link) is replaced
    // or followed.
    ZOT_DropFolder drop;
    if (!drop.Open(m_targetDir)) {
        // errno is saved at once, since the calls that build and log the message may change it.
        const int error = errno;
        ZOT_REPORT(5, "ZOT_SearchBatchReporter::DoSaveReports: cannot write into %s: %s", m_targetDir,
                   drop.DescribeOpenError(error).c_str());
        m_statusCode = static_cast<uint32_t>(error);
        return 0;
    }
    const char* extension = QEL_GetReportFormatExtension(m_format);
    uint32_t number = 0;
    for (auto* item = m_ruleSet->GetHead(); item; item = item->GetNext()) {
        ++number;
        if (IsStopRequested()) {
            *stopped = true;
            return 1;
        }
        SetStatusStringF("Please Wait, Exporting Report %" PRIu32 " of %" PRIu32 " ...", number, total);
        ZOT_SearchRuleList* rules = item->GetData();
        const char* listName = item->GetName() ? item->GetName() : "";
        // A list that cannot be set up ends the whole run; files placed for earlier lists stay.
        if (!rules || !rules->Init(m_config, m_userConfig, m_params)) {
            ZOT_REPORT(5, "ZOT_SearchBatchReporter::DoSaveReports: cannot init CLS filter - %s", listName);
            return 0;
        }
        char name[TEXT_SIZE];
        QEL_SetText(name, listName);
        ZOT_NormalizeFileName(name);
        const std::string stem = std::string(QEL_GetFamilyName(productId)) + " Report " + name;
        const std::string file = stem + "." + extension;
        // The 8 spare characters leave room for the number nameOf may add: even "-10001" takes
        // six.
        if (strlen(m_targetDir) + 1 + file.size() + 8 >= PATH_SIZE || file.size() + 8 > NAME_MAX) {
            ZOT_REPORT(5, "ZOT_SearchBatchReporter::DoSaveReports: file name too long - %s", listName);
            return 0;
        }
        char title[TEXT_SIZE];
        // The title shows the list name as the user wrote it; only the file name uses the
        // normalized form.
        snprintf(title, sizeof(title), "File Search Report - %s", listName);
        m_report->SetReportTitle(title);
        const std::string staged = drop.GetStagePath(file.c_str());
        // A failed or stopped export may leave a partial file, so it is unstaged. After a stop,
        // *stopped is already set and ThreadFunc goes by that, not by the 0.
        if (!DoSaveReport(staged.c_str(), rules, stopped)) {
            drop.Unstage(file.c_str());
            return 0;
        }
        // Numbering starts at 2 for the first clash: "Report a.csv" is followed by "Report
        // a-2.csv".
        const auto nameOf = [&](uint32_t n) {
            return n == 0 ? file : stem + "-" + std::to_string(n + 1) + "." + extension;
        };
        std::string placed;
        // EEXIST here means that the names tried were all taken, hence the separate message.
        if (const uint32_t code = drop.Place(file.c_str(), nameOf, 10000, &placed)) {
            ZOT_REPORT(5, "ZOT_SearchBatchReporter::DoSaveReports: cannot name %s/%s: %s", m_targetDir,
                       file.c_str(), code == EEXIST ? "no free name" : ZOT_GetErrorText(code).c_str());
            m_statusCode = code;
            return 0;
        }
        if (IsStopRequested()) {
            *stopped = true;
            return 1;
        }
        // The third of 8 lists gives 300 / 8 = 37. The 64-bit product keeps a large count from
        // overflowing.
        m_progress = static_cast<uint32_t>(uint64_t(number) * 100 / total);
    }
    return 1;
}

// Waiting on the stop event instead of sleeping lets a stop end the wait early. True says only
// that the status is no longer running, so callers must still check for success.
bool ZOT_SearchBatchReporter::WaitWhileRunning(const std::function<uint32_t()>& status) {
    while (status() == ZOT_THREAD_RUNNING)
        if (GetStopEvent()->Wait(100) == ZOT_WAIT_OBTAINED) return false;
    return true;
}

// Works in two steps, each with its own process: the filter judges the report by the rules, then
// the writer exports it to file. Returns 1 only when both ended with status 1.
int ZOT_SearchBatchReporter::DoSaveReport(const char* file, ZOT_SearchRuleList* rules, bool* stopped) {
    ZOT_SearchFilter filter(m_config, m_userConfig, m_params);
    if (!filter.SetFilter(m_report, rules)) return 0;
    if (!WaitWhileRunning([&] { return filter.GetProcessStatus(); })) {
        filter.StopProcess();
        *stopped = true;
        return 0;
    }
    // Read before StopProcess, so the value tested is how the filter itself ended.
    uint32_t filtered = filter.GetProcessStatus();
    filter.StopProcess();
    if (filtered != 1) return 0;

    ZOT_SearchReporter writer(m_config, m_userConfig, m_params);
    writer.SetFilterActive(1);
    if (uint32_t max = MaxResultOf(m_limitMode)) writer.SetMaxResult(max);
    if (!writer.StartExport(m_report, m_format, 5, file)) return 0;
    if (!WaitWhileRunning([&] { return writer.GetProcessStatus(); })) {
        writer.StopAll();
        *stopped = true;
        return 0;
    }
    return writer.GetProcessStatus() == 1 ? 1 : 0;
}

int ZOT_SearchBatchReporter::StopAll() {
    if (IsRunning()) StopThread("ZOT_SearchBatchReporter::StopAll");
    // Set after the thread is stopped, so it replaces the final status ThreadFunc left and
    // SaveReports accepts a new job.
    m_processStatus = ZOT_THREAD_IDLE;
    return 1;
}
