/*
 * Runs the jobs on the server's own report store, with loading and adding on top of those
 * inherited from ZOT_ReportJobs. LoadReport and AddReport keep the request in members and call
 * StartProcess; RunJob then picks the step by mode, and DoLoadReport or DoAddReport works on what
 * was kept. The other overrides are the store's side of the inherited jobs. During a load or add
 * the store counts through the two atomic counters, from which the percentage is made.
 */
#include "libtrov/reports/ZOT_SearchReportWorker.h"

#include "libkor/system/ZOT_System.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"

namespace {
// Just the modes RunJob handles itself; any other number goes to the base, so a new value here
// must not clash with one used there.
enum : uint32_t { kLoad = 0, kAdd = 9 };
}

ZOT_SearchReportWorker::ZOT_SearchReportWorker(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                               ZOT_ConfigObj* params, ZOT_SearchReportManager* store)
    : ZOT_ReportJobs("ZOT_SearchReportWorker", config, userConfig, params), m_store(store) {}

ZOT_SearchReportWorker::~ZOT_SearchReportWorker() {
    // Must run here and not be left to the base destructor: by then the counters and overrides
    // that a running job uses would be gone.
    StopAll();
}

void ZOT_SearchReportWorker::UpdateProgressFiles() {
    // Each counter is read once, so the zero test and the division see the same values. The
    // product is taken in 64 bits, as 50,000,000 files times 100 would overflow 32. 1 of 3 gives
    // 33.
    const uint32_t done = m_filesDone.load();
    const uint32_t total = m_filesTotal.load();
    SetProgress(done && total ? uint32_t(uint64_t(done) * 100 / total) : 0);
}

int ZOT_SearchReportWorker::LoadReport(uint32_t reportId, ZOT_SearchReport* report) {
    // Tested before the members are set, since a running job reads them. Only the pointer is kept,
    // so the caller must hold the report until the job has ended; the same goes for the command in
    // AddReport.
    if (!CheckIdle()) return 0;
    m_reportId = reportId;
    m_report = report;
    m_jobMode = kLoad;
    return StartProcess();
}

int ZOT_SearchReportWorker::AddReport(ZOT_SearchCommand* command, ZOT_SearchReport* report) {
    if (!CheckIdle()) return 0;
    m_command = command;
    m_report = report;
    m_jobMode = kAdd;
    return StartProcess();
}

int ZOT_SearchReportWorker::RunJob(uint32_t mode) {
    switch (mode) {
    case kLoad:
        return DoLoadReport();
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
    // The done count is zeroed before the new total is set, so a reading in between gives 0, not
    // 80 files of an earlier job against a new total of 20.
    m_filesDone.store(0);
    m_filesTotal.store(info.GetResultCount());
    if (!m_store->LoadReport(0, m_reportId, m_report, this)) {
        Log("DoLoadReport", "Cannot load report - %u", m_reportId);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportWorker::WriteExportedReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report,
                                                uint32_t format, const char* output, const char* method) {
    if (!FetchReport(info, report, method)) return 0;
    uint32_t error = 0;
    if (format == ZOT_REPORT_FORMAT_NATIVE) {
        if (!report->Save(output, nullptr, nullptr, &error)) {
            Log(method, "cannot save report file - %s", output);
            return 0;
        }
    } else if (!report->Export(output, format, 5, &error)) {
        Log(method, "cannot export report file: %s (ERR:%u) - %s",
            ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error, output);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportWorker::StoreImportedReport(const char* file, ZOT_SearchReport* report) {
    // The store passes over a report it holds already, in the same step as the add.
    uint32_t id = NO_ID;
    int stored = 0;
    if (!m_store->AddReportEx(0, report, &id, &stored)) {
        Log("DoImportReports", "cannot add report file - %s", file);
        return 0;
    }
    AddImportedFile(file, id, stored);
    SetStatusCode(0);
    return 1;
}

int ZOT_SearchReportWorker::RemoveStoredReport(uint32_t id) {
    return m_store->DeleteReport(0, id, 1);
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
    // Reached only after a successful add; a failed one leaves the id of the add before it.
    m_addedId = id;
    return 1;
}
