// ZOT_SearchReporter: starting, running and stopping export and database jobs.
#include "libqel/export/ZOT_SearchReporter.h"

#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfText.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/export/QEL_ReportExport.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"

#include <cinttypes>
#include <cstdio>

ZOT_SearchReporter::ZOT_SearchReporter(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {
    // The format is copied once, here. A later change of the user's setting does not reach this
    // reporter, and without a user configuration it stays 0 until SetDateFormat.
    if (userConfig) m_dateFormat = userConfig->GetReportsDateFormat();
}

// The thread runs ThreadFunc on this object's members, so it has to be stopped here, while they
// still exist.
ZOT_SearchReporter::~ZOT_SearchReporter() {
    StopThread("ZOT_SearchReporter::~ZOT_SearchReporter");
}

// Start writes the text on the caller's thread and Finish on the job's own, while pollers copy it
// through GetStatusText, hence the lock.
void ZOT_SearchReporter::SetStatusString(const char* text) {
    std::lock_guard<std::mutex> lock(m_textLock);
    ZOT_PdfText::CopyBounded(m_statusString, sizeof(m_statusString), text ? text : "");
}

std::string ZOT_SearchReporter::GetStatusText() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_statusString;
}

// Takes no lock, because ThreadFunc reads the delimiter when it fills its settings: set it before
// a start. Null gives an empty delimiter, not the default "-".
void ZOT_SearchReporter::SetDateDelimiter(const char* text) {
    ZOT_PdfText::CopyBounded(m_dateDelimiter, sizeof(m_dateDelimiter), text ? text : "");
}

int ZOT_SearchReporter::Start(Job job, ZOT_SearchReport* report, uint32_t format, uint32_t mode) {
    // A job may start only from a state where no thread runs.
    uint32_t expected = m_processStatus.load();
    // Finish changes the status shortly before ThreadFunc returns, so the status alone does not
    // prove that the thread is gone and IsRunning is asked too. The exchange succeeds only if the
    // status is still the one loaded above, so of two callers starting at once just one goes on.
    if (expected == ZOT_STATUS_RUNNING || IsRunning() ||
        !m_processStatus.compare_exchange_strong(expected, ZOT_STATUS_RUNNING)) {
        ZOT_REPORT(5, "ZOT_SearchReporter::Start: a job is running");
        return 0;
    }
    StopThread("ZOT_SearchReporter::Start"); // joins a finished thread
    // The thread reads these fields without a lock, so they must all be in place before Lock
    // starts it.
    m_job = job;
    m_report = report;
    m_format = format;
    m_reportMode = mode;
    m_progress.store(0);
    m_statusCode.store(0);
    SetStatusString("Please Wait, Operation In Progress...");
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_SearchReporter::Start: cannot start process thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        // No thread will call Finish for this job, so its final state is set here. The status
        // comes last and leaves RUNNING, otherwise each later start would be refused.
        m_job = Job::None;
        m_statusCode.store(error);
        SetStatusString("Cannot start the export thread");
        m_processStatus.store(ZOT_REPORTER_STATUS_FAILED);
        return 0;
    }
    return 1;
}

int ZOT_SearchReporter::StartExport(ZOT_SearchReport* report, uint32_t format, uint32_t mode,
                                    const char* path) {
    // A path of 4095 bytes is the longest that fits with its terminating zero. A longer one is
    // refused, since cutting it would name another file.
    if (!report || !path || !*path || strlen(path) >= sizeof(m_path)) {
        ZOT_REPORT(5, "ZOT_SearchReporter::StartExport: invalid report or path");
        return 0;
    }
    if (!QEL_IsReportFileFormat(format) || !QEL_IsReportModeValid(mode)) {
        ZOT_REPORT(5,
                   "ZOT_SearchReporter::StartExport: invalid report format - %" PRIu32 " or mode - %" PRIu32,
                   format, mode);
        return 0;
    }
    // Start refuses a running job as well, but only after m_path would have been overwritten under
    // the thread that uses it.
    if (m_processStatus.load() == ZOT_STATUS_RUNNING) return 0;
    snprintf(m_path, sizeof(m_path), "%s", path);
    m_lines = nullptr;
    return Start(Job::File, report, format, mode);
}

int ZOT_SearchReporter::StartExport(ZOT_SearchReport* report, uint32_t format, uint32_t mode,
                                    ZOT_StringList* lines) {
    if (!report || !lines) {
        ZOT_REPORT(5, "ZOT_SearchReporter::StartExport: invalid report or string list");
        return 0;
    }
    // This writer only answers whether the format exists and can write into a sink. It is dropped
    // on return, and the job writes through the exporter made in ThreadFunc.
    const std::unique_ptr<QEL_ReportWriter> writer = QEL_ReportExport::CreateWriter(format);
    if (!writer || !writer->UsesSink() || !QEL_IsReportModeValid(mode)) {
        ZOT_REPORT(5,
                   "ZOT_SearchReporter::StartExport: invalid report format - %" PRIu32 " or mode - %" PRIu32,
                   format, mode);
        return 0;
    }
    if (m_processStatus.load() == ZOT_STATUS_RUNNING) return 0;
    m_path[0] = 0;
    m_lines = lines;
    return Start(Job::Lines, report, format, mode);
}

int ZOT_SearchReporter::StartProcess(ZOT_SqlManager* manager, ZOT_SearchReport* report, uint32_t reportId,
                                     uint32_t operation) {
    if (!manager || !report || (operation != ZOT_REPORTER_OP_STORE && operation != ZOT_REPORTER_OP_LOAD)) {
        ZOT_REPORT(5, "ZOT_SearchReporter::StartProcess: invalid arguments (operation %" PRIu32 ")",
                   operation);
        return 0;
    }
    if (m_processStatus.load() == ZOT_STATUS_RUNNING) return 0;
    m_sqlManager = manager;
    m_operation = operation;
    // A store begins with 0xFFFFFFFF, and RunDatabase puts in the new id only after a success, so
    // a failed store leaves that value in GetReportId.
    m_reportId.store(operation == ZOT_REPORTER_OP_LOAD ? reportId : 0xFFFFFFFF);
    // The database branch of ThreadFunc does not read this format and mode, but GetReportMode
    // returns the mode from now on.
    return Start(Job::Database, report, QEL_FORMAT_SQL, QEL_REPORT_FULL);
}

int ZOT_SearchReporter::StopAll() {
    StopThread("ZOT_SearchReporter::StopAll");
    return 1;
}

std::string ZOT_SearchReporter::GetErrorText(uint32_t error) {
    switch (error) {
    case QEL_EXPORT_ERR_FORMAT:
        return "unknown report format or mode";
    case QEL_EXPORT_ERR_CANCELED:
        return "canceled";
    case QEL_EXPORT_ERR_LIBRARY:
        return "the document library failed to write it";
    case QEL_EXPORT_ERR_TARGET:
        return "this format cannot be written there";
    case ZOT_REPORT_ERR_ARGUMENT:
        return "the report or its target cannot be used";
    case ZOT_REPORT_ERR_MEMORY:
        return "out of memory";
    case ZOT_REPORT_ERR_PATH:
        return "a folder of the report cannot be stored";
    default:
        break;
    }
    // Any code not listed above is taken for a system error and described as one.
    char text[256];
    ZOT_GetErrorDescr(error, text, sizeof(text));
    return text;
}

// Publishes the result of a job. Text, code and, on success, progress are stored before the
// status, because a poller that sees the status leave RUNNING may read the others at once. After a
// failure the progress stays where the job left it.
void ZOT_SearchReporter::Finish(int ok, uint32_t error, const char* successText) {
    // Room for the longest path and the words around it: 260 + 4096 = 4356 bytes. The log call
    // gets this text, while the status string keeps at most 259 bytes of it.
    char text[TEXT_SIZE + PATH_SIZE];
    if (ok) {
        SetStatusString(successText);
        m_statusCode.store(0);
        m_progress.store(100);
        m_processStatus.store(ZOT_STATUS_FINISHED);
        return;
    }
    // Tested before the kind of job, so that a stopped export and a stopped database job end with
    // the same text.
    if (error == QEL_EXPORT_ERR_CANCELED) {
        snprintf(text, sizeof(text), "Operation Canceled");
    } else if (m_job == Job::Database) {
        // The database's own reason, naming the row, where the manager has one.
        const std::string why = m_sqlManager && !m_sqlManager->GetFailureText().empty()
                                    ? m_sqlManager->GetFailureText()
                                    : GetErrorText(error);
        snprintf(text, sizeof(text), "%s: %s",
                 m_operation == ZOT_REPORTER_OP_LOAD ? "Cannot load SQL database report"
                                                     : "Cannot save SQL database report",
                 why.c_str());
    } else {
        // The file as the user knows it, not the held folder it was written through.
        snprintf(text, sizeof(text), "Cannot save report file - %s: %s",
                 ZOT_DropFolder::GetShownPath(m_path).c_str(), GetErrorText(error).c_str());
    }
    // A cancel is the user's choice, not a fault for the error log.
    ZOT_REPORT(error == QEL_EXPORT_ERR_CANCELED ? 3 : 5, "ZOT_SearchReporter::ThreadFunc: %s", text);
    SetStatusString(text);
    m_statusCode.store(error);
    m_processStatus.store(ZOT_REPORTER_STATUS_FAILED);
}

int ZOT_SearchReporter::RunDatabase(uint32_t* error) {
    if (m_operation == ZOT_REPORTER_OP_LOAD) {
        const uint32_t id = m_reportId.load();
        bool stopped = false;
        if (!m_sqlManager->LoadReport(id, m_report, this, GetStopEvent(), &stopped)) {
            // A read that failed after the stop (a driver given up on) ends as cancelled as well.
            *error = stopped || IsStopRequested() ? QEL_EXPORT_ERR_CANCELED : ZOT_REPORT_ERR_ARGUMENT;
            return 0;
        }
        return 1;
    }
    // The new id is collected in a local variable, so pollers of GetReportId never see one from a
    // store that failed.
    uint32_t id = 0xFFFFFFFF;
    bool stopped = false;
    if (!m_sqlManager->ExportReport(m_report, &id, this, GetStopEvent(), &stopped)) {
        *error = stopped ? QEL_EXPORT_ERR_CANCELED : ZOT_REPORT_ERR_ARGUMENT;
        return 0;
    }
    m_reportId.store(id);
    return 1;
}

// Runs the job that Start described. The success text is prepared whatever the outcome, and Finish
// uses it only when ok is set.
uint32_t ZOT_SearchReporter::ThreadFunc() {
    uint32_t error = 0;
    int ok = 0;
    char text[TEXT_SIZE + PATH_SIZE];
    if (m_job == Job::Database) {
        ok = RunDatabase(&error);
        snprintf(text, sizeof(text), "%s",
                 m_operation == ZOT_REPORTER_OP_LOAD ? "Report Loaded From the SQL Database"
                                                     : "Report Saved To the SQL Database");
    } else {
        QEL_ExportSettings settings;
        // The user's options go in first and the reporter's own fields overwrite them below. The
        // other way round, a switch set on this reporter could be lost to the user's setting.
        QEL_ReportExport::ApplyUserOptions(m_userConfig, &settings);
        settings.format = m_format;
        settings.mode = m_reportMode;
        settings.dateFormat = m_dateFormat;
        settings.dateSeparator = m_dateDelimiter;
        settings.filterActive = m_filterActive;
        settings.maxResults = m_maxResult;
        settings.sayLimit = m_sayLimit;
        // A native report compresses its own body; the other formats go into a .zip file.
        settings.compress =
            m_compress && (QEL_IsReportCompressible(m_format) || m_format == QEL_FORMAT_NATIVE);
        QEL_ReportExport exporter(m_report, settings);
        if (m_job == Job::Lines)
            ok = exporter.Run(m_lines, this, GetStopEvent(), &error);
        else
            ok = exporter.Run(m_path, this, GetStopEvent(), &error);
        if (m_job == Job::Lines)
            snprintf(text, sizeof(text), "%s Report Created", QEL_GetReportFormatName(m_format));
        else
            snprintf(text, sizeof(text), "File Search Report Saved To - %s", m_path);
    }
    // Must stay the last step that concerns the job: once the status has changed, the caller may
    // release the report, the string list or the SQL manager.
    Finish(ok, error, text);
    return ok ? 1 : 0;
}
