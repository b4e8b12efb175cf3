#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <cstdio>

namespace {
enum : uint32_t { kDownload = 0, kArchive = 9 };
}

ZOT_SearchReportLoader::ZOT_SearchReportLoader(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                               ZOT_ConfigObj* params, ZOT_SearchInterface* connection)
    : ZOT_ReportJobs("ZOT_SearchReportLoader", config, userConfig, params), m_connection(connection) {}

ZOT_SearchReportLoader::~ZOT_SearchReportLoader() {
    StopAll();
    ReleaseReport();
}

// ---- Starters -----------------------------------------------------------------------------------------

int ZOT_SearchReportLoader::CheckDirectory(const char* method, const char* directory) {
    if (!directory || !*directory || !ZOT_IsPathExists(directory) ||
        !CopyText(&m_reportsDir, directory, PATH_SIZE)) {
        Log(method, "reports directory is invalid");
        return 0;
    }
    return 1;
}

int ZOT_SearchReportLoader::DownloadReport(uint32_t reportId, ZOT_SearchReport* target) {
    m_reportId = reportId;
    m_targetReport = target;
    m_jobMode = kDownload;
    return StartProcess();
}

int ZOT_SearchReportLoader::ExportReports(ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t format,
                                          const char* directory) {
    if (IsEmptyList(reports)) {
        Log("ExportReports", "report list is invalid");
        return 0;
    }
    if (!CheckDirectory("ExportReports", directory)) return 0;
    m_reportList = reports;
    m_format = format;
    m_jobMode = ZOT_REPORT_JOB_EXPORT;
    return StartProcess();
}

int ZOT_SearchReportLoader::ClassifyReports(ZOT_List<ZOT_SearchReportInfo*>* reports,
                                            ZOT_SearchClassifier* classifier, uint32_t mode,
                                            ZOT_SearchRuleList* rules) {
    if (IsEmptyList(reports)) {
        Log("ClassifyReports", "report list is invalid");
        return 0;
    }
    m_reportList = reports;
    m_classifier = classifier;
    m_clsMode = mode;
    m_ruleList = rules;
    m_jobMode = ZOT_REPORT_JOB_CLASSIFY;
    return StartProcess();
}

int ZOT_SearchReportLoader::ArchiveReports(ZOT_List<ZOT_SearchReportInfo*>* reports, const char* directory) {
    if (IsEmptyList(reports)) {
        Log("ArchiveReports", "report list is invalid");
        return 0;
    }
    if (!CheckDirectory("ArchiveReports", directory)) return 0;
    m_reportList = reports;
    m_jobMode = kArchive;
    return StartProcess();
}

int ZOT_SearchReportLoader::SaveConsReport(ZOT_List<ZOT_SearchReportInfo*>* reports,
                                           ZOT_List<unsigned long>* modes, const char* file, uint32_t format,
                                           uint32_t maxCategories, const char* title) {
    if (IsEmptyList(reports)) {
        Log("SaveConsReport", "report list is invalid");
        return 0;
    }
    if (!file || !*file || !CopyText(&m_outputFile, file, PATH_SIZE)) {
        Log("SaveConsReport", "report file name is invalid");
        return 0;
    }
    if (!title || !CopyText(&m_reportTitle, title, TEXT_SIZE)) {
        Log("SaveConsReport", "report title is invalid");
        return 0;
    }
    m_reportList = reports;
    m_modeList = modes;
    m_format = format;
    m_maxCategories = maxCategories;
    m_jobMode = ZOT_REPORT_JOB_CONSOLIDATED;
    return StartProcess();
}

// ---- Jobs -----------------------------------------------------------------------------------------------

int ZOT_SearchReportLoader::RunJob(uint32_t mode) {
    int ok = 0;
    switch (mode) {
    case kDownload:
        ok = DoDownloadReport();
        break;
    case ZOT_REPORT_JOB_EXPORT:
        ok = DoExportReports();
        break;
    case ZOT_REPORT_JOB_IMPORT:
        ok = DoImportReports();
        break;
    case ZOT_REPORT_JOB_DELETE:
        ok = DoDeleteReports();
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
    if (!m_connection->GetReportFileName(reportId, serverFile)) {
        Log(method, "cannot get report info for - %u", reportId);
        return 0;
    }
    uint32_t error = 0;
    if (!m_connection->GetNetTransport()->DownloadFile(serverFile, local, 1, &error, progress)) {
        SetStatusCode(error);
        Log(method, "Cannot download report file (ERR:%u) - %s", error, serverFile);
        return 0;
    }
    return 1;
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
        return 0;
    }
    return 1;
}

int ZOT_SearchReportLoader::BuildOutputName(uint32_t reportId, const char* extension, char* out,
                                            const char* method) {
    char name[PATH_SIZE];
    const int written =
        snprintf(name, sizeof(name), "%s/trovix_report_%.6u.%s", m_reportsDir.c_str(), reportId, extension);
    if (written < 0 || size_t(written) >= sizeof(name) || !ZOT_NormalizePath(name, out, PATH_SIZE, 0)) {
        Log(method, "report file name is too long - %s", m_reportsDir.c_str());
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

int ZOT_SearchReportLoader::DoExportReports() {
    const char* method = "DoExportReports";
    const char* extension = GetFormatExtension(m_format);
    if (!extension) {
        Log(method, "invalid report format - %u", m_format);
        return 0;
    }
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    const uint32_t count = m_reportList->Count();
    uint32_t n = 0;
    for (auto* item = m_reportList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Exporting", n, count);
        const uint32_t id = item->GetData()->GetReportId();
        char output[PATH_SIZE];
        if (!BuildOutputName(id, extension, output, method)) return 0;
        if (m_format == ZOT_REPORT_FORMAT_NATIVE) {
            // The server's file is the export.
            if (!DownloadTo(id, output, method, nullptr)) return 0;
        } else {
            if (!FetchReport(item->GetData(), &report, method)) return 0;
            ReleaseReport();
            uint32_t error = 0;
            if (!report.Export(output, m_format, 5, &error)) {
                SetStatusCode(error);
                Log(method, "cannot export report file (ERR:%u) - %s", error, output);
                return 0;
            }
        }
        if (EndItem(n, count)) break;
    }
    return 1;
}

int ZOT_SearchReportLoader::DoImportReports() {
    const char* method = "DoImportReports";
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    const uint32_t count = m_importList->Count();
    uint32_t n = 0;
    for (auto* item = m_importList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Importing", n, count);
        const char* file = item->GetName();
        uint32_t error = 0;
        uint32_t existing = 0;
        if (file && report.Load(file, nullptr, &error) &&
            m_connection->IsReportExists(0, report.GetDate(), report.GetTime(), report.GetHostName(),
                                         report.GetLabel(), report.GetInputSignature(), &existing) &&
            existing == NO_ID) {
            char serverFile[PATH_SIZE] = "";
            if (!m_connection->GetNextReportFileName(serverFile)) {
                Log(method, "cannot get remote report file name");
                return 0;
            }
            if (!m_connection->GetNetTransport()->UploadFile(file, serverFile, 1, &error, nullptr)) {
                SetStatusCode(error);
                Log(method, "cannot upload report file (ERR:%u) - %s", error, file);
                return 0;
            }
            uint32_t status = 0;
            uint32_t id = NO_ID;
            if (!m_connection->ImportReport(0, serverFile, &status, &id)) {
                SetStatusCode(status);
                Log(method, "cannot import report file (ERR:%u) - %s", status, file);
                return 0;
            }
        } else {
            SetStatusCode(error);
        }
        if (EndItem(n, count)) break;
    }
    return 1;
}

int ZOT_SearchReportLoader::DoDeleteReports() {
    const uint32_t count = m_reportList->Count();
    uint32_t n = 0;
    for (auto* item = m_reportList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Deleting", n, count);
        const uint32_t id = item->GetData()->GetReportId();
        if (!m_connection->DeleteReport(0, id)) {
            Log("DoDeleteReports", "cannot delete report - %u", id);
            return 0;
        }
        if (EndItem(n, count)) break;
    }
    return 1;
}

int ZOT_SearchReportLoader::DoArchiveReports() {
    const char* method = "DoArchiveReports";
    const uint32_t count = m_reportList->Count();
    uint32_t n = 0;
    for (auto* item = m_reportList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Archiving", n, count);
        const uint32_t id = item->GetData()->GetReportId();
        char output[PATH_SIZE];
        if (!BuildOutputName(id, "qvr", output, method)) return 0;
        if (!DownloadTo(id, output, method, nullptr)) return 0;
        // The archived copy stays even when the server keeps its report.
        if (!m_connection->DeleteReport(0, id)) {
            Log(method, "cannot delete report - %u", id);
            return 0;
        }
        if (EndItem(n, count)) break;
    }
    return 1;
}
