#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_ReportOutputName.h"

#include <cstdio>

namespace {
enum : uint32_t { kDownload = 0, kArchive = 9 };
// The import's status when the server holds the very report already.
constexpr uint32_t kReportExists = 100145;
}

ZOT_SearchReportLoader::ZOT_SearchReportLoader(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                               ZOT_ConfigObj* params, ZOT_SearchInterface* connection)
    : ZOT_ReportJobs("ZOT_SearchReportLoader", config, userConfig, params), m_connection(connection) {}

ZOT_SearchReportLoader::~ZOT_SearchReportLoader() {
    StopAll();
    ReleaseReport();
}

// ---- Starters -----------------------------------------------------------------------------------------

int ZOT_SearchReportLoader::DownloadReport(uint32_t reportId, ZOT_SearchReport* target) {
    if (!CheckIdle()) return 0;
    m_reportId = reportId;
    m_targetReport = target;
    m_jobMode = kDownload;
    return StartProcess();
}

int ZOT_SearchReportLoader::ArchiveReports(ZOT_List<ZOT_SearchReportInfo*>* reports, const char* directory) {
    if (!CheckIdle()) return 0;
    if (!CheckReportList("ArchiveReports", reports)) return 0;
    if (!CheckDirectory("ArchiveReports", directory)) return 0;
    return StartListJob(reports, kArchive);
}

int ZOT_SearchReportLoader::SaveConsReport(ZOT_List<ZOT_SearchReportInfo*>* reports,
                                           ZOT_List<unsigned long>* modes, const char* file, uint32_t format,
                                           uint32_t maxCategories, const char* title) {
    if (!CheckIdle()) return 0;
    if (!CheckReportList("SaveConsReport", reports)) return 0;
    if (!CheckOutputFile("SaveConsReport", file)) return 0;
    if (!title || !CopyText(&m_reportTitle, title, TEXT_SIZE)) {
        Log("SaveConsReport", "report title is invalid");
        return 0;
    }
    m_modeList = modes;
    m_format = format;
    m_maxCategories = maxCategories;
    return StartListJob(reports, ZOT_REPORT_JOB_CONSOLIDATED);
}

// ---- Jobs -----------------------------------------------------------------------------------------------

int ZOT_SearchReportLoader::RunJob(uint32_t mode) {
    // A stop ends the download's waits at once: a cancel must not wait for a server that stalled. (The
    // list jobs finish their current item on a stop, so they keep their waits.)
    // A loader of local reports (the results window's owner look-up) has no connection.
    ZOT_NetTransport* transport = m_connection ? m_connection->GetNetTransport() : nullptr;
    ZOT_Event* const outerStop = transport ? transport->GetStopEvent() : nullptr;
    if (transport && mode == kDownload) transport->SetStopEvent(GetStopEvent());
    int ok = 0;
    switch (mode) {
    case kDownload:
        ok = DoDownloadReport();
        break;
    case kArchive:
        ok = DoArchiveReports();
        break;
    case ZOT_REPORT_JOB_CONSOLIDATED:
        ok = DoSaveConsReport();
        break;
    default:
        ok = ZOT_ReportJobs::RunJob(mode);
        break;
    }
    if (transport) transport->SetStopEvent(outerStop);
    // No temporary copy outlives its job, whatever path it took.
    ReleaseReport();
    return ok;
}

int ZOT_SearchReportLoader::CanLookupOwners(const ZOT_SearchReport* report) {
    return report && report->IsLocal();
}

int ZOT_SearchReportLoader::NewTempFile(const char* method) {
    ReleaseReport();
    char path[PATH_SIZE];
    uint32_t error = 0;
    if (!ZOT_CreateTempFile("report-", ".qvr", path, sizeof(path), &error)) {
        Log(method, "cannot access temp directory");
        return 0;
    }
    m_tempFile = path;
    return 1;
}

void ZOT_SearchReportLoader::ReleaseReport() {
    if (m_tempFile.empty()) return;
    ZOT_DeleteFile(m_tempFile.c_str());
    m_tempFile.clear();
}

int ZOT_SearchReportLoader::DownloadTo(uint32_t reportId, const char* local, const char* method,
                                       ZOT_ProgressObj* progress) {
    char serverFile[PATH_SIZE] = "";
    // A transfer given up on a cancel is no fault to report.
    if (!m_connection->GetReportFileName(reportId, serverFile)) {
        const uint32_t error = m_connection->GetStatusCode();
        SetStatusCode(error);
        if (IsStopRequested()) return 0;
        // A connection that failed is the user's to know, in words; a refusal is the server's own.
        if (error)
            TellDownloadFailed(reportId, error);
        else
            Log(method, "cannot get report info for - %u", reportId);
        return 0;
    }
    uint32_t error = 0;
    if (!m_connection->GetNetTransport()->DownloadFile(serverFile, local, 1, &error, progress)) {
        SetStatusCode(error);
        if (error == ZOT_NET_ERR_ABORTED) return 0;
        // The server's own path and the codes are for the developer's log only.
        ZOT_REPORT(2, "ZOT_SearchReportLoader::%s: cannot download %s (ERR:%u)", method, serverFile, error);
        TellDownloadFailed(reportId, error);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportLoader::IsReportsOwnFault(uint32_t error) {
    // 0: the server refused the report's file name (an unknown report).
    return error == 0 || error == ZOT_NET_ERR_REMOTE_FILE || error == ZOT_NET_ERR_REFUSED ||
                   error == ZOT_NET_ERR_CHECKSUM
               ? 1
               : 0;
}

void ZOT_SearchReportLoader::TellDownloadFailed(uint32_t reportId, uint32_t error) {
    // A local file that failed says why, in the system's words.
    const uint32_t local = error == ZOT_NET_ERR_FILE ? m_connection->GetNetTransport()->GetLastFileError() : 0;
    m_downloadFailure = "Cannot download report " + std::to_string(reportId) + ": " +
                        ZOT_NetTransport::DescribeCallError(error) +
                        (local ? " (" + ZOT_GetErrorText(local) + ")." : std::string("."));
    ZOT_REPORT(5, "%s", m_downloadFailure.c_str());
}

int ZOT_SearchReportLoader::FetchReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report,
                                        const char* method) {
    report->ClearAll();
    if (!NewTempFile(method)) return 0;
    if (!DownloadTo(info->GetReportId(), m_tempFile.c_str(), method, nullptr)) {
        ReleaseReport();
        return 0;
    }
    uint32_t error = 0;
    if (!report->Load(m_tempFile.c_str(), nullptr, &error)) {
        SetStatusCode(error);
        ReleaseReport();
        // The user's to know, with the reason (a damaged file, a newer format).
        ZOT_REPORT(5, "Cannot read report %u: %s.", info->GetReportId(),
                   QEL_ReportFile::GetErrorText(error).c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchReportLoader::DoDownloadReport() {
    const char* method = "DoDownloadReport";
    if (!m_targetReport) {
        Log(method, "no target report");
        return 0;
    }
    if (!NewTempFile(method)) return 0;
    if (!DownloadTo(m_reportId, m_tempFile.c_str(), method, this)) return 0;
    uint32_t error = 0;
    if (!m_targetReport->Load(m_tempFile.c_str(), nullptr, &error)) {
        SetStatusCode(error);
        Log(method, "Cannot load report file - %s", m_tempFile.c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchReportLoader::WriteExportedReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report,
                                                uint32_t format, const char* output, const char* method) {
    // The server's file is the native export.
    if (format == ZOT_REPORT_FORMAT_NATIVE) return DownloadTo(info->GetReportId(), output, method, nullptr);
    if (!FetchReport(info, report, method)) return 0;
    ReleaseReport();
    uint32_t error = 0;
    if (!report->Export(output, format, 5, &error)) {
        SetStatusCode(error);
        Log(method, "cannot export report file: %s (ERR:%u) - %s",
            ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error, output);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportLoader::StoreImportedReport(const char* file, ZOT_SearchReport*) {
    const char* method = "DoImportReports";
    // Every report goes: the server's import compares it with what it stores (a report of the same key,
    // counts and times may hold other results) and adds it only when it holds no such report.
    char serverFile[PATH_SIZE] = "";
    if (!m_connection->GetNextReportFileName(serverFile)) {
        Log(method, "cannot get remote report file name");
        return TellImportFailed(file, m_connection->GetStatusCode());
    }
    uint32_t error = 0;
    if (!m_connection->GetNetTransport()->UploadFile(file, serverFile, 1, &error, nullptr)) {
        SetStatusCode(error);
        Log(method, "cannot upload report file: %s (ERR:%u) - %s",
            ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error, file);
        return TellImportFailed(file, error);
    }
    uint32_t status = 0;
    uint32_t id = NO_ID;
    if (!m_connection->ImportReport(0, serverFile, &status, &id)) {
        SetStatusCode(status);
        Log(method, "cannot import report file (ERR:%u) - %s", status, file);
        return TellImportFailed(file, m_connection->GetStatusCode());
    }
    if (status != 1 && status != kReportExists) {
        ZOT_REPORT(5, "Cannot import report file - %s: the server answered with status %u", file, status);
        return 0;
    }
    AddImportedFile(file, id, status == kReportExists);
    SetStatusCode(0);
    return 1;
}

int ZOT_SearchReportLoader::TellImportFailed(const char* file, uint32_t error) {
    // The server's own words when it gave a reason; otherwise what became of the connection.
    const char* reason = *m_connection->GetLastReason() ? m_connection->GetLastReason()
                         : m_connection->GetNetTransport()->IsConnected()
                             ? "the server refused it"
                             : ZOT_NetTransport::DescribeCallError(error);
    ZOT_REPORT(5, "Cannot import report file - %s: %s", file, reason);
    return 0;
}

int ZOT_SearchReportLoader::RemoveStoredReport(uint32_t id) {
    if (m_connection->DeleteReport(0, id)) return 1;
    // The server's reason, unless the connection logged it already.
    if (*m_connection->GetLastReason() && !m_connection->IsLoggingReasons())
        ZOT_REPORT(5, "%s", m_connection->GetLastReason());
    return 0;
}

int ZOT_SearchReportLoader::DoArchiveReports() {
    const char* method = "DoArchiveReports";
    uint32_t failed = 0;
    if (!OpenOutput()) return 0;
    const int listed = ForEachItem(m_reportList, "Archiving", [&](auto* item) {
        const uint32_t id = item->GetData()->GetReportId();
        // Written whole under a private name first, then named: a file already in the folder (another
        // server's archive, the user's own, a link) stays.
        if (!DownloadTo(id, StageOutput(id, "qvr").c_str(), method, nullptr)) {
            DiscardOutput(id, "qvr");
            // A report the server cannot give (its file missing or damaged, the report gone) stays in
            // the store, said with the reason, and the others are still archived; a lost connection or
            // a local fault would fail every other report too.
            if (IsStopRequested() || !IsReportsOwnFault(GetStatusCode())) return 0;
            ++failed;
            return 1;
        }
        std::string output;
        if (!PlaceOutput(id, "qvr", &output)) return 0;
        // The copy (synced and named by now) is checked as an import checks it, read through the file
        // written whatever its name holds: a damaged report stays in the store, where it is still whole
        // evidence, and its useless copy goes; the others are still archived.
        if (!IsWholeReport(id, GetOutputReadPath().c_str())) {
            if (IsOutputStillPlaced()) ZOT_DeleteFile(output.c_str());
            ++failed;
            return 1;
        }
        // The server's report goes only while the folder still holds the very file written; a file
        // taken away is no archive of it.
        if (!IsOutputStillPlaced()) {
            ZOT_REPORT(5, "Cannot archive report - %u: %s was replaced after it was written; the report stays "
                          "in the store.",
                       id, output.c_str());
            ++failed;
            return 1;
        }
        AddWrittenFile(id, output);
        // The archived copy stays even when the server keeps its report.
        if (RemoveStoredReport(id)) return 1;
        Log(method, "cannot delete report - %u", id);
        return 0;
    });
    m_output.Close();
    if (!listed) return 0;
    if (failed == 0) return 1;
    // Said to the user as it is (a "Class::Method: " line is for developers only).
    ZOT_REPORT(5, "%u of %u reports could not be archived; they stay in the store.", failed,
               m_reportList->Count());
    return 0;
}

int ZOT_SearchReportLoader::IsWholeReport(uint32_t id, const char* copy) {
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    uint32_t error = 0;
    if (report.Load(copy, nullptr, &error)) return 1;
    SetStatusCode(error);
    ZOT_REPORT(5, "Cannot archive report - %u: %s", id, QEL_ReportFile::GetErrorText(error).c_str());
    return 0;
}
