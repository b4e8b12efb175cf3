#include "libtrov/reports/ZOT_SearchReportWorker.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include <cstdio>

namespace {
enum : uint32_t { kLoad = 0, kAdd = 9 };
}

ZOT_SearchReportWorker::ZOT_SearchReportWorker(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                               ZOT_ConfigObj* params, ZOT_SearchReportManager* store)
    : ZOT_ReportJobs("ZOT_SearchReportWorker", config, userConfig, params), m_store(store) {}

ZOT_SearchReportWorker::~ZOT_SearchReportWorker() {
    StopAll();
}

void ZOT_SearchReportWorker::UpdateProgressFiles() {
    const uint32_t done = m_filesDone.load();
    const uint32_t total = m_filesTotal.load();
    SetProgress(done && total ? uint32_t(uint64_t(done) * 100 / total) : 0);
}

int ZOT_SearchReportWorker::LoadReport(uint32_t reportId, ZOT_SearchReport* report) {
    m_reportId = reportId;
    m_report = report;
    m_jobMode = kLoad;
    return StartProcess();
}

int ZOT_SearchReportWorker::ExportReports(ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t format,
                                          const char* directory) {
    if (IsEmptyList(reports)) {
        Log("ExportReports", "report list is invalid");
        return 0;
    }
    if (!directory || !*directory || !ZOT_IsPathExists(directory) ||
        !CopyText(&m_reportsDir, directory, PATH_SIZE)) {
        Log("ExportReports", "reports directory is invalid");
        return 0;
    }
    m_reportList = reports;
    m_format = format;
    m_jobMode = ZOT_REPORT_JOB_EXPORT;
    return StartProcess();
}

int ZOT_SearchReportWorker::ClassifyReports(ZOT_List<ZOT_SearchReportInfo*>* reports,
                                            ZOT_SearchClassifier* classifier, uint32_t mode) {
    if (IsEmptyList(reports)) {
        Log("ClassifyReports", "report list is invalid");
        return 0;
    }
    m_reportList = reports;
    m_classifier = classifier;
    m_clsMode = mode;
    m_ruleList = nullptr;
    m_jobMode = ZOT_REPORT_JOB_CLASSIFY;
    return StartProcess();
}

int ZOT_SearchReportWorker::AddReport(ZOT_SearchCommand* command, ZOT_SearchReport* report) {
    m_command = command;
    m_report = report;
    m_jobMode = kAdd;
    return StartProcess();
}

int ZOT_SearchReportWorker::RunJob(uint32_t mode) {
    switch (mode) {
    case kLoad:
        return DoLoadReport();
    case ZOT_REPORT_JOB_EXPORT:
        return DoExportReports();
    case ZOT_REPORT_JOB_IMPORT:
        return DoImportReports();
    case ZOT_REPORT_JOB_DELETE:
        return DoDeleteReports();
    case kAdd:
        return DoAddReport();
    default:
        return ZOT_ReportJobs::RunJob(mode);
    }
}

int ZOT_SearchReportWorker::FetchReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report,
                                        const char* method) {
    report->ClearAll();
    if (!m_store->LoadReport(0, info->GetReportId(), report, nullptr)) {
        Log(method, "cannot load report - %u", info->GetReportId());
        return 0;
    }
    return 1;
}

int ZOT_SearchReportWorker::DoLoadReport() {
    SetStatusString("Loading File Search Report ...");
    ZOT_SearchReportInfo info;
    if (!m_report || !m_store->GetReportInfo(0, m_reportId, &info)) {
        Log("DoLoadReport", "Invalid report id - %u", m_reportId);
        return 0;
    }
    m_filesDone.store(0);
    m_filesTotal.store(info.GetResultCount());
    if (!m_store->LoadReport(0, m_reportId, m_report, this)) {
        Log("DoLoadReport", "Cannot load report - %u", m_reportId);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportWorker::DoExportReports() {
    const char* method = "DoExportReports";
    const char* extension = GetFormatExtension(m_format);
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    const uint32_t count = m_reportList->Count();
    uint32_t n = 0;
    for (auto* item = m_reportList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Exporting", n, count);
        const uint32_t id = item->GetData()->GetReportId();
        if (!FetchReport(item->GetData(), &report, method)) return 0;
        if (!extension) {
            Log(method, "invalid report format - %u", m_format);
            return 0;
        }
        char name[PATH_SIZE];
        char file[PATH_SIZE];
        snprintf(name, sizeof(name), "%s/trovix_report_%.6u.%s", m_reportsDir.c_str(), id, extension);
        if (!ZOT_NormalizePath(name, file, sizeof(file), 0)) {
            Log(method, "invalid report file name - %s", name);
            return 0;
        }
        uint32_t error = 0;
        if (m_format == ZOT_REPORT_FORMAT_NATIVE) {
            if (!report.Save(file, nullptr, nullptr, &error)) {
                Log(method, "cannot save report file - %s", file);
                return 0;
            }
        } else if (!report.Export(file, m_format, 5, &error)) {
            Log(method, "cannot export report file (ERR:%u) - %s", error, file);
            return 0;
        }
        if (EndItem(n, count)) break;
    }
    return 1;
}

int ZOT_SearchReportWorker::DoImportReports() {
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    const uint32_t count = m_importList->Count();
    uint32_t n = 0;
    for (auto* item = m_importList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Importing", n, count);
        const char* file = item->GetName();
        uint32_t error = 0;
        if (file && report.Load(file, nullptr, &error)) {
            uint32_t existing = NO_ID;
            const int exists = m_store->WithIndex(
                [&](ZOT_SearchReportIndex& index) { return index.IsReportExists(0, &report, &existing); });
            if (!exists) {
                uint32_t id = NO_ID;
                if (!m_store->AddReportEx(0, &report, &id)) {
                    Log("DoImportReports", "cannot add report file - %s", file);
                    return 0;
                }
            }
        }
        SetStatusCode(error);
        if (EndItem(n, count)) break;
    }
    return 1;
}

int ZOT_SearchReportWorker::DoDeleteReports() {
    const uint32_t count = m_reportList->Count();
    uint32_t n = 0;
    for (auto* item = m_reportList->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem("Deleting", n, count);
        const uint32_t id = item->GetData()->GetReportId();
        if (!m_store->DeleteReport(0, id, 1)) {
            Log("DoDeleteReports", "cannot delete report - %u", id);
            return 0;
        }
        if (EndItem(n, count)) break;
    }
    return 1;
}

int ZOT_SearchReportWorker::DoAddReport() {
    SetStatusString("Saving File Search Report ...");
    if (!m_report) {
        Log("DoAddReport", "Cannot add report.");
        return 0;
    }
    m_filesDone.store(0);
    m_filesTotal.store(m_report->GetResultCount());
    uint32_t id = NO_ID;
    if (!m_store->AddReport(m_command, m_report, &id, this)) {
        Log("DoAddReport", "Cannot add report.");
        return 0;
    }
    m_addedId = id;
    return 1;
}
