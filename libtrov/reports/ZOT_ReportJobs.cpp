/*
 * Runs one job at a time on a background thread over stored reports, report files or the records
 * of one report. A starter checks that the object is idle, keeps its parameters in fields and
 * calls StartProcess; ThreadFunc then clears the last results and RunJob picks the Do method for
 * the mode. The job reads those fields without a lock, which is why starters refuse while a job is
 * on. Lists, commands and reports are kept as pointers and must outlive the job. A stop request
 * sets m_cancelled, and a job that ends that way still counts as finished, with its own status
 * text.
 */
#include "libtrov/reports/ZOT_ReportJobs.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/log/ZOT_ReportLevelCap.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_SmpLoader.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ReportOutputName.h"
#include "libtrov/reports/ZOT_SearchFinder.h"
#include "libtrov/summary/ZOT_SearchConsReport.h"
#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"
#include "libtrov/summary/ZOT_SearchReportSummaryExcel.h"
#include "libtrov/summary/ZOT_SearchReportSummaryHtml.h"
#include "libtrov/summary/ZOT_SearchReportSummaryJson.h"
#include "libtrov/summary/ZOT_SearchReportSummaryPdf.h"
#include "libtrov/summary/ZOT_SearchReportSummaryText.h"
#include "libtrov/summary/ZOT_SearchReportSummaryXml.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Owner account of a file (its own entry, not a link's target). 1 and the name, or 0.
int GetFileUser(const char* path, char* name, uint32_t capacity, uint32_t* error) {
    // lstat rather than stat, so a dangling link still has an owner to give.
    struct stat st {};
    if (lstat(path, &st) != 0) {
        if (error) *error = uint32_t(errno);
        return 0;
    }
    // An id without an account still names the owner: its decimal text.
    ZOT_GetOwnerName(uint32_t(st.st_uid), name, capacity);
    if (error) *error = 0;
    // An empty name counts as not found, although *error is 0 then.
    return name[0] != '\0';
}

} // namespace

// Keeps the pointers as they are, the class name included, so all of them must stay valid as long
// as this object; the destructor deletes none of them.
ZOT_ReportJobs::ZOT_ReportJobs(const char* className, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                               ZOT_ConfigObj* params)
    : ZOT_ThreadObj(0), m_className(className), m_config(config), m_userConfig(userConfig), m_params(params) {
}

ZOT_ReportJobs::~ZOT_ReportJobs() {
    StopThread(m_className);
}

// The job thread writes the line while others read it, so both sides take m_statusLock. A longer
// text is cut to the buffer, and null gives an empty line.
void ZOT_ReportJobs::SetStatusString(const char* text) {
    std::lock_guard<std::mutex> guard(m_statusLock);
    snprintf(m_statusLine, sizeof(m_statusLine), "%s", text ? text : "");
}

// Returns a copy made under the lock, so the caller's text does not change with the next update.
std::string ZOT_ReportJobs::GetStatusText() const {
    std::lock_guard<std::mutex> guard(m_statusLock);
    return m_statusLine;
}

// Maps the process status to the numbers reported outside. A failed job has no case of its own and
// falls under 5.
uint32_t ZOT_ReportJobs::GetRepStatus() {
    switch (GetProcessStatus()) {
    case ZOT_STATUS_FINISHED:
        return 1;
    case ZOT_STATUS_IDLE:
        return 3;
    case ZOT_STATUS_RUNNING:
        return 4;
    default:
        return 5;
    }
}

// Formats into a fixed buffer: a message longer than 1023 characters is cut.
void ZOT_ReportJobs::Log(const char* method, const char* format, ...) const {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ZOT_REPORT(5, "%s::%s: %s", m_className, method, text);
}

// The idle status is set last: the thread sets its own end status as it leaves, and would
// overwrite an earlier one.
int ZOT_ReportJobs::StopAll() {
    if (IsRunning()) Unlock(m_className);
    StopThread(m_className);
    SetProcessStatus(ZOT_STATUS_IDLE);
    return 1;
}

// Asks for the idle status, not merely for a thread that has ended: after a finished or failed
// job, StopAll is what sets it again.
int ZOT_ReportJobs::CheckIdle() const {
    if (m_jobStatus.load() == ZOT_STATUS_IDLE) return 1;
    Log("StartProcess", "already running.");
    return 0;
}

// Checks for idle again, although the starters did so before they changed the fields.
int ZOT_ReportJobs::StartProcess() {
    if (!CheckIdle()) return 0;
    // Collect an ended thread first, so the start below never finds one.
    StopThread(m_className);
    // Set before the thread exists. Set afterwards, it could overwrite the end status of a job
    // that was over at once.
    SetProcessStatus(ZOT_STATUS_RUNNING);
    SetProgress(0);
    uint32_t error = 0;
    if (Lock(&error)) return 1;
    Log("StartProcess", "cannot start process thread: %s (ERR:%u)",
        ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
    SetStatusString("Error");
    // The failed start leaves the failed status behind, not idle.
    SetProcessStatus(STATUS_FAILED);
    SetProgress(0);
    return 0;
}

// Body of the job thread. The results of the last job are cleared here and not at its end, so they
// can be read until the next job runs.
uint32_t ZOT_ReportJobs::ThreadFunc() {
    m_cancelled = false;
    m_written.clear();
    m_imported.clear();
    // LookupOwnersOf turns this off for the rest of a job, so each job has to turn it on again.
    m_progressUpdates = true;
    const int ok = RunJob(m_jobMode);
    if (ok) {
        SetProgress(100);
        // A cancel shows here only if the job itself returned success; a job that failed says
        // "Operation Failed" even when it was also cancelled.
        SetStatusString(m_cancelled ? "Operation Cancelled" : "Operation Successfully Completed");
        // The status comes after progress and text, so whoever sees the job finished finds the
        // final text already there.
        SetProcessStatus(ZOT_STATUS_FINISHED);
    } else {
        SetProgress(0);
        SetStatusString("Operation Failed");
        SetProcessStatus(STATUS_FAILED);
    }
    return ok ? 1 : 0;
}

// The result decides the end status: nonzero is finished, 0 is failed, as for an unknown mode.
int ZOT_ReportJobs::RunJob(uint32_t mode) {
    switch (mode) {
    case ZOT_REPORT_JOB_EXPORT:
        return DoExportReports();
    case ZOT_REPORT_JOB_IMPORT:
        return DoImportReports();
    case ZOT_REPORT_JOB_DELETE:
        return DoDeleteReports();
    case ZOT_REPORT_JOB_SUMMARY:
        return DoSaveSummaryReport();
    case ZOT_REPORT_JOB_CLASSIFY:
        return DoClassifyReports();
    case ZOT_REPORT_JOB_SEARCH:
        return DoSearchFiles();
    case ZOT_REPORT_JOB_OWNERS:
        return DoLoadUsers();
    default:
        Log("ThreadFunc", "unsupported process mode - %u", mode);
        return 0;
    }
}

// Takes the starter's name so that the log shows which call was refused.
int ZOT_ReportJobs::CheckReportList(const char* starter,
                                    const ZOT_List<ZOT_SearchReportInfo*>* reports) const {
    if (reports && reports->Count() != 0) return 1;
    Log(starter, "report list is invalid");
    return 0;
}

// Copies the path into m_outputFile as part of the check; a null, empty or too long path leaves
// the field unchanged.
int ZOT_ReportJobs::CheckOutputFile(const char* starter, const char* file) {
    if (file && *file && CopyText(&m_outputFile, file, PATH_SIZE)) return 1;
    Log(starter, "report file name is invalid");
    return 0;
}

// Both fields have to be set before StartProcess, because the new thread reads them at once.
int ZOT_ReportJobs::StartListJob(ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t mode) {
    m_reportList = reports;
    m_jobMode = mode;
    return StartProcess();
}

int ZOT_ReportJobs::IsEmptyList(const ZOT_List<unsigned long>* list) {
    return !list || list->Count() == 0;
}

// The capacity counts a terminator: with 256, a text of 255 characters is taken and one of 256
// refused. It is refused rather than cut, since a cut path would name another place.
int ZOT_ReportJobs::CopyText(std::string* field, const char* text, uint32_t capacity) {
    if (!text || strlen(text) >= capacity) return 0;
    *field = text;
    return 1;
}

// The copy is the last condition, so m_reportsDir changes only for a directory that exists and
// fits.
int ZOT_ReportJobs::CheckDirectory(const char* method, const char* directory) {
    if (!directory || !*directory || !ZOT_IsPathExists(directory) ||
        !CopyText(&m_reportsDir, directory, PATH_SIZE)) {
        Log(method, "reports directory is invalid");
        return 0;
    }
    return 1;
}

int ZOT_ReportJobs::OpenOutput() {
    if (m_output.Open(m_reportsDir)) return 1;
    // errno is read at once, before a later call can change it.
    const int error = errno;
    SetStatusCode(static_cast<uint32_t>(error));
    // Said to the user as it is.
    ZOT_REPORT(5, "Cannot create report files in %s: %s", m_reportsDir.c_str(),
               m_output.DescribeOpenError(error).c_str());
    return 0;
}

// The path a report is first written to. PlaceOutput or DiscardOutput then finishes it, and needs
// the same id and extension.
std::string ZOT_ReportJobs::StageOutput(uint32_t reportId, const char* extension) const {
    return m_output.Stage(reportId, extension);
}

// Place returns an error code, so 0 is its success; this method turns that round to the 1 and 0
// used in this class.
int ZOT_ReportJobs::PlaceOutput(uint32_t reportId, const char* extension, std::string* out) {
    const uint32_t error = m_output.Place(reportId, extension, out);
    if (error == 0) return 1;
    SetStatusCode(error);
    ZOT_REPORT(5, "Cannot create a file for report %u in %s: %s", reportId, m_reportsDir.c_str(),
               ZOT_GetErrorText(error).c_str());
    return 0;
}

void ZOT_ReportJobs::DiscardOutput(uint32_t reportId, const char* extension) {
    m_output.Discard(reportId, extension);
}

void ZOT_ReportJobs::AddWrittenFile(uint32_t reportId, const std::string& path) {
    m_written.push_back({reportId, path});
}

// Imported and refused files share one list in the order they were handled. An imported one has an
// empty reason.
void ZOT_ReportJobs::AddImportedFile(const char* path, uint32_t reportId, int alreadyStored) {
    m_imported.push_back({path ? path : "", reportId, alreadyStored, std::string()});
}

// A refused file has NO_ID in place of a report id, and the reason it was not read.
void ZOT_ReportJobs::AddRefusedFile(const char* path, const std::string& reason) {
    m_imported.push_back({path ? path : "", NO_ID, 0, reason});
}

// Null for an unknown format, which DoExportReports uses as its check of the format.
const char* ZOT_ReportJobs::GetFormatExtension(uint32_t format) {
    switch (format) {
    case ZOT_REPORT_FORMAT_HTML:
        return "html";
    case ZOT_REPORT_FORMAT_TEXT:
        return "txt";
    case ZOT_REPORT_FORMAT_CSV:
        return "csv";
    case ZOT_REPORT_FORMAT_NATIVE:
        return "qvr";
    case ZOT_REPORT_FORMAT_XML:
        return "xml";
    case ZOT_REPORT_FORMAT_PDF:
        return "pdf";
    case ZOT_REPORT_FORMAT_EXCEL:
        return "xlsx";
    case ZOT_REPORT_FORMAT_JSON:
        return "json";
    default:
        return nullptr;
    }
}

void ZOT_ReportJobs::BeginItem(const char* verb, uint32_t n, uint32_t count) {
    SetStatusStringF("Please Wait, %s Report %u of %u ...", verb, n, count);
}

// Closes one item of a list job: progress, hook, then the look at the stop event. 1 says that a
// stop was asked for.
int ZOT_ReportJobs::EndItem(uint32_t n, uint32_t count) {
    // For item 3 of 8 this gives 300 / 8 = 37. The product is taken in 64 bits because n * 100
    // leaves 32 bits above 42,949,672 items; count must not be 0.
    if (m_progressUpdates) SetProgress(uint32_t(uint64_t(n) * 100 / count));
    // Called before the stop check, so the item during which a cancel came in is still announced.
    if (m_itemEndHook) m_itemEndHook(n);
    // A wait of 0 ms only looks at the event and does not hold up the job.
    if (GetStopEvent()->Wait(0) == ZOT_WAIT_OBTAINED) {
        m_cancelled = true;
        return 1;
    }
    return 0;
}

// The owner lookup's counterpart to the check in EndItem, without progress or hook. Both set
// m_cancelled, which ThreadFunc reads for the final text.
int ZOT_ReportJobs::PollStop() {
    if (!IsStopRequested()) return 0;
    m_cancelled = true;
    return 1;
}

// ---- Starters -----------------------------------------------------------------------------------------

int ZOT_ReportJobs::SaveSummaryReport(ZOT_List<ZOT_SearchReportInfo*>* reports, const char* file,
                                      uint32_t format, uint32_t sectionMask, uint32_t historyDays) {
    // Comes first in each starter: the fields set below belong to the running job until it has
    // ended.
    if (!CheckIdle()) return 0;
    if (!CheckReportList("SaveSummaryReport", reports)) return 0;
    if (!CheckOutputFile("SaveSummaryReport", file)) return 0;
    m_format = format;
    m_sectionMask = sectionMask;
    m_historyDays = historyDays;
    return StartListJob(reports, ZOT_REPORT_JOB_SUMMARY);
}

int ZOT_ReportJobs::SearchFiles(ZOT_List<ZOT_SearchReportInfo*>* reports, ZOT_SearchCommand* command,
                                ZOT_SearchReport* result) {
    if (!CheckIdle()) return 0;
    if (!CheckReportList("SearchFiles", reports)) return 0;
    // Not checked here. With a null command or result the start succeeds and the job fails in
    // DoSearchFiles.
    m_searchCommand = command;
    m_resultReport = result;
    return StartListJob(reports, ZOT_REPORT_JOB_SEARCH);
}

int ZOT_ReportJobs::ExportReports(ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t format,
                                  const char* directory) {
    if (!CheckIdle()) return 0;
    if (!CheckReportList("ExportReports", reports)) return 0;
    if (!CheckDirectory("ExportReports", directory)) return 0;
    // An unknown format is found by the job, not by the starter, so a return of 1 does not yet
    // mean that the format is valid.
    m_format = format;
    return StartListJob(reports, ZOT_REPORT_JOB_EXPORT);
}

int ZOT_ReportJobs::ClassifyReports(ZOT_List<ZOT_SearchReportInfo*>* reports,
                                    ZOT_SearchClassifier* classifier, uint32_t mode,
                                    ZOT_SearchRuleList* rules) {
    if (!CheckIdle()) return 0;
    if (!CheckReportList("ClassifyReports", reports)) return 0;
    // A null classifier is likewise noticed by the job, which then fails.
    m_classifier = classifier;
    m_clsMode = mode;
    m_ruleList = rules;
    return StartListJob(reports, ZOT_REPORT_JOB_CLASSIFY);
}

int ZOT_ReportJobs::ImportReports(ZOT_List<unsigned long>* files) {
    if (!CheckIdle()) return 0;
    if (IsEmptyList(files)) {
        Log("ImportReports", "report file list is invalid");
        return 0;
    }
    // The paths are the names of the list's items; DoImportReports does not use the numbers they
    // carry.
    m_importList = files;
    m_jobMode = ZOT_REPORT_JOB_IMPORT;
    return StartProcess();
}

int ZOT_ReportJobs::DeleteReports(ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if (!CheckIdle()) return 0;
    if (!CheckReportList("DeleteReports", reports)) return 0;
    return StartListJob(reports, ZOT_REPORT_JOB_DELETE);
}

int ZOT_ReportJobs::LoadUsers(ZOT_SearchReport* report) {
    if (!CheckIdle()) return 0;
    m_targetReport = report;
    // Cleared before the thread starts, so the progress does not begin with the counts of an
    // earlier lookup.
    m_lookupTotal.store(0);
    m_lookupDone.store(0);
    m_jobMode = ZOT_REPORT_JOB_OWNERS;
    return StartProcess();
}

// ---- List jobs over the store ---------------------------------------------------------------------------

int ZOT_ReportJobs::DoExportReports() {
    const char* method = "DoExportReports";
    // Checked before the output is opened, so an unknown format touches nothing in the directory.
    const char* extension = GetFormatExtension(m_format);
    if (!extension) {
        Log(method, "invalid report format - %u", m_format);
        return 0;
    }
    // One report object serves all items in turn, so each step must be done with it before the
    // next item is loaded.
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    // A report that cannot be read or written is named with its reason by its step, and the others are
    // still exported; the job fails at its end when one was left out.
    uint32_t failed = 0;
    if (!OpenOutput()) return 0;
    const int ran = ForEachItem(m_reportList, "Exporting", [&](auto* item) {
        const uint32_t id = item->GetData()->GetReportId();
        std::string output;
        // Written under the staged name first, so a failed write leaves no partial file under the
        // final name.
        if (!WriteExportedReport(item->GetData(), &report, m_format, StageOutput(id, extension).c_str(),
                                 method)) {
            // Removes what the failed write left, then returns 1 so that the loop goes on with the
            // next report.
            DiscardOutput(id, extension);
            ++failed;
            return 1;
        }
        if (!PlaceOutput(id, extension, &output)) {
            ++failed;
            return 1;
        }
        // Recorded only once it is placed, so m_written names files that were completed.
        AddWrittenFile(id, output);
        return 1;
    });
    // Reached whether or not the loop succeeded, so the opened output is closed either way.
    m_output.Close();
    return ran && failed == 0;
}

int ZOT_ReportJobs::DoImportReports() {
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    // Files that are no reports are named together once the others are imported: one message, not one
    // (a box in the GUI) for each of many.
    constexpr size_t kNamed = 10;
    uint32_t refused = 0;
    std::string named;
    const int ran = ForEachItem(m_importList, "Importing", [&](auto* item) {
        const char* file = item->GetName();
        uint32_t error = 0;
        int loaded = 0;
        {
            // Holds the load's own messages back, since refused files are named together below.
            // The block ends the cap before the report is stored, so errors from storing are not
            // held back.
            ZOT_ReportLevelCap quiet(2);
            // An item without a name is refused like a file that does not load, with error 0.
            loaded = file && report.Load(file, nullptr, &error);
        }
        // A file that is no report is passed over; its load error stays as the status code.
        if (!loaded) {
            SetStatusCode(error);
            const std::string why = QEL_ReportFile::GetErrorText(error);
            AddRefusedFile(file, why);
            // The count goes up for every refused file, but only the first ten are named. With 12
            // refused, the message has ten lines and then "(and 2 more)".
            if (refused++ < kNamed) named += std::string("\n") + (file ? file : "") + ": " + why;
            return 1;
        }
        return StoreImportedReport(file, &report);
    });
    if (refused > kNamed) named += "\n(and " + std::to_string(refused - kNamed) + " more)";
    if (refused)
        ZOT_REPORT(5, "%u of %u files are no report files that read, and were not imported:%s", refused,
                   m_importList->Count(), named.c_str());
    // Refused files do not fail the job, unlike reports left out of an export; the status code and
    // the list entries tell of them.
    return ran;
}

// The first report that cannot be deleted makes the job fail. Those deleted before it stay
// deleted.
int ZOT_ReportJobs::DoDeleteReports() {
    return ForEachItem(m_reportList, "Deleting", [&](auto* item) {
        const uint32_t id = item->GetData()->GetReportId();
        if (RemoveStoredReport(id)) return 1;
        Log("DoDeleteReports", "cannot delete report - %u", id);
        return 0;
    });
}

// ---- Summary --------------------------------------------------------------------------------------------

namespace {

// Evens out the writers' different Init calls. The PDF writer gets its file name at the end, in
// SaveReport, and the JSON writer needs the report list at the start; the others take the file
// alone.
template <class W>
int InitWriter(W* writer, const char* file, uint32_t mask, uint32_t days,
               const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if constexpr (std::is_same_v<W, ZOT_SearchReportSummaryPdf>) {
        (void)file;
        (void)reports;
        return writer->Init("Trovix Summary Report", mask, days);
    } else if constexpr (std::is_same_v<W, ZOT_SearchReportSummaryJson>) {
        return writer->Init(file, "Trovix Summary Report", mask, days, reports);
    } else {
        (void)reports;
        return writer->Init(file, "Trovix Summary Report", mask, days);
    }
}

} // namespace

// Drives one writer through its fixed order: Init, the report index, each report, then Close or,
// for PDF, SaveReport.
template <class Writer> int ZOT_ReportJobs::WriteSummary(Writer* writer) {
    constexpr bool isPdf = std::is_same_v<Writer, ZOT_SearchReportSummaryPdf>;
    constexpr bool isJson = std::is_same_v<Writer, ZOT_SearchReportSummaryJson>;
    const char* method = "DoSaveSummaryReport";
    if (!InitWriter(writer, m_outputFile.c_str(), m_sectionMask, m_historyDays, m_reportList)) {
        Log(method, "cannot init summary report object");
        return 0;
    }
    // The JSON writer already had the list in Init, so it has no separate index step.
    if constexpr (!isJson) {
        if (!writer->AddReportIndex(m_reportList)) {
            Log(method, "cannot add report index");
            return 0;
        }
    }
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    const int listed = ForEachItem(m_reportList, "Processing", [&](auto* item) {
        // Each successful FetchReport is paired with a ReleaseReport before the item ends; a
        // failed one has nothing to release.
        if (!FetchReport(item->GetData(), &report, method)) return 0;
        int added = 0;
        if constexpr (isJson)
            added = writer->AddReport(&report, item->GetNext() ? 0 : 1);
        else
            added = writer->AddReport(&report);
        // The result is held in added so that the report is released whether or not the writer
        // took it.
        ReleaseReport();
        return added;
    });
    // After a failed report the summary is neither closed nor saved.
    if (!listed) return 0;
    if constexpr (isPdf) {
        if (!writer->SaveReport(m_outputFile.c_str())) {
            Log(method, "cannot save summary report file - %s", m_outputFile.c_str());
            return 0;
        }
    } else {
        if (!writer->Close()) {
            Log(method, "cannot close summary report file - %s", m_outputFile.c_str());
            return 0;
        }
    }
    return 1;
}

int ZOT_ReportJobs::DoSaveSummaryReport() {
    // The argument is a null pointer that carries only the writer's type; it is not dereferenced.
    // The writer is built inside the lambda and lives for this one summary.
    auto run = [this](auto* tag) {
        using W = std::remove_pointer_t<decltype(tag)>;
        W writer(m_config, m_userConfig, m_params, GetStopEvent());
        return WriteSummary(&writer);
    };
    switch (m_format) {
    case ZOT_REPORT_FORMAT_HTML:
        return run(static_cast<ZOT_SearchReportSummaryHtml*>(nullptr));
    case ZOT_REPORT_FORMAT_TEXT:
        return run(static_cast<ZOT_SearchReportSummaryText*>(nullptr));
    case ZOT_REPORT_FORMAT_CSV:
        return run(static_cast<ZOT_SearchReportSummaryCsv*>(nullptr));
    case ZOT_REPORT_FORMAT_XML:
        return run(static_cast<ZOT_SearchReportSummaryXml*>(nullptr));
    case ZOT_REPORT_FORMAT_PDF:
        return run(static_cast<ZOT_SearchReportSummaryPdf*>(nullptr));
    case ZOT_REPORT_FORMAT_EXCEL:
        return run(static_cast<ZOT_SearchReportSummaryExcel*>(nullptr));
    case ZOT_REPORT_FORMAT_JSON:
        return run(static_cast<ZOT_SearchReportSummaryJson*>(nullptr));
    default:
        Log("DoSaveSummaryReport", "invalid summary report format - %u", m_format);
        return 0;
    }
}

// ---- Classification and search -------------------------------------------------------------------------

int ZOT_ReportJobs::LookupOwnersOf(ZOT_SearchReport* report) {
    // Runs the lookup on the current job's thread for one report of its list; no second job is
    // started.
    m_lookupDone.store(0);
    m_targetReport = report;
    // The lookup moves the progress itself, from 0 to 100 for this report, so the list loop's
    // updates stay off for the rest of the job.
    m_progressUpdates = false;
    // A cancelled lookup also returns 1, so callers have to look at m_cancelled too.
    return DoLoadUsers();
}

int ZOT_ReportJobs::DoClassifyReports() {
    const char* method = "DoClassifyReports";
    if (!m_classifier) {
        Log(method, "no classifier");
        return 0;
    }
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    return ForEachItem(m_reportList, "Processing", [&](auto* item) {
        if (!FetchReport(item->GetData(), &report, method)) return 0;
        // Only the owner mode needs owners, and a report that already shows its users is not
        // looked up again.
        if (m_clsMode == ZOT_CLS_MODE_OWNER && report.GetShowUsers() == 0) {
            // A lookup that cannot run leaves the owner categories wrong: fail rather than classify.
            const int looked = LookupOwnersOf(&report);
            if (!looked || m_cancelled) {
                ReleaseReport();
                // After a cancel this is 1, so the job ends as cancelled and not as failed; the
                // report stays unclassified.
                return looked;
            }
        }
        // A report left out would make the sums wrong without a word: fail instead.
        const int classified = m_classifier->DoClassify(&report, m_clsMode, nullptr, 0, m_ruleList);
        ReleaseReport();
        if (!classified) Log(method, "cannot classify report - %u", item->GetData()->GetReportId());
        return classified;
    });
}

// Searches one fetched report with a finder of its own, which collects into m_resultReport, and
// adds its time to *elapsed.
int ZOT_ReportJobs::DoSearchFiles(ZOT_SearchReport* report, uint64_t* elapsed) {
    ZOT_SearchFinder finder(m_config, m_userConfig, m_params);
    if (!finder.StartSearch(m_searchCommand, report, m_resultReport)) return 0;
    while (finder.GetProcessStatus() == ZOT_STATUS_RUNNING) {
        // Waits on the stop event instead of sleeping: a cancel is seen at once, and the finder's
        // status is looked at every 100 ms.
        if (GetStopEvent()->Wait(100) == ZOT_WAIT_OBTAINED) {
            m_cancelled = true;
            break;
        }
    }
    // Reached after a normal end and after a cancel, so the finder no longer works on the report
    // when its caller releases it.
    finder.StopAll();
    QEL_Command::CopyInputs(report->GetInputs(), m_searchCommand->GetInputs());
    *elapsed += finder.GetProcessTime();
    return 1;
}

int ZOT_ReportJobs::DoSearchFiles() {
    const char* method = "DoSearchFiles";
    if (!m_searchCommand || !m_resultReport) {
        Log(method, "no search command or result report");
        return 0;
    }
    // Reused for each item, while m_resultReport gathers the hits of all of them.
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    uint64_t elapsed = 0;
    uint64_t totalFiles = 0;
    uint64_t totalSpace = 0;
    const int listed = ForEachItem(m_reportList, "Processing", [&](auto* item) {
        if (!FetchReport(item->GetData(), &report, method)) return 0;
        DoSearchFiles(&report, &elapsed);
        ReleaseReport();
        // The totals come from the list entry, not from the hits: they say how much was searched,
        // not how much was found.
        totalFiles += item->GetData()->GetTotalFiles();
        totalSpace += item->GetData()->GetTotalSpace();
        return 1;
    });
    if (!listed) return 0;
    // No elapsed time (an instant search): no rate rather than a division by zero.
    const double rate = elapsed ? double(totalFiles) / (double(elapsed) / 1000.0) : 0.0;
    // The elapsed time is in milliseconds, so 5000 files in 2500 ms give a rate of 2000 per
    // second.
    m_resultReport->UpdateResults(m_searchCommand, 0, uint32_t(totalFiles), totalSpace, elapsed, rate);
    return 1;
}

// ---- Owner lookup ---------------------------------------------------------------------------------------

void ZOT_ReportJobs::SetLookupProgress() {
    // fetch_add returns the value before the addition, hence the + 1. With a total of 1000, the
    // 250th record gives 25 percent.
    const uint32_t done = m_lookupDone.fetch_add(1) + 1;
    const uint32_t total = m_lookupTotal.load();
    SetProgress(total ? uint32_t(uint64_t(done) * 100 / total) : 0);
}

// Finds the owner of one record's file and books the file under that user. 0 means that the
// record's directory is unknown; a file whose owner cannot be read gives 1 and keeps its record as
// it was.
int ZOT_ReportJobs::ResolveOwner(tagZOT_FILE_FIND_RESULT* record) {
    const char* dir = m_targetReport->GetPathHash()->GetPath(record->pathId);
    if (!dir) return 0;
    // Drops trailing slashes but keeps a lone "/": "/data//" becomes "/data".
    size_t dirLength = strlen(dir);
    while (dirLength > 1 && dir[dirLength - 1] == '/')
        --dirLength;
    char path[PATH_SIZE];
    // The root is joined apart from the rest, as "/" + "/" + name would give "//name".
    const int written = dirLength == 1 && dir[0] == '/'
                            ? snprintf(path, sizeof(path), "/%s", record->fileName)
                            : snprintf(path, sizeof(path), "%.*s/%s", int(dirLength), dir, record->fileName);
    // A path that does not fit is passed over, because the cut text could name another file and
    // bring in its owner.
    if (written < 0 || size_t(written) >= sizeof(path)) return 1;
    char name[TEXT_SIZE] = "";
    uint32_t error = 0;
    if (!GetFileUser(path, name, sizeof(name), &error)) return 1;
    // Taken only after the file was looked at, so pool workers wait for the disk side by side. It
    // guards the shared user list and each user's sums; the record itself belongs to one task.
    std::lock_guard<std::mutex> guard(m_lookupLock);
    ZOT_UserInfo* user = nullptr;
    if (m_targetReport->GetUserList()->AddUser(name, &user) && user) {
        record->ownerId = user->GetUserId();
        user->AddFile(record->size);
    }
    return 1;
}

namespace {

// Deleted files are left out because nothing remains on the disk to ask for an owner.
bool Qualifies(const tagZOT_FILE_FIND_RESULT* record) {
    return record->fileName && record->fileName[0] && record->state != ZOT_RESULT_DELETED;
}

} // namespace

int ZOT_ReportJobs::DoLoadUsers() {
    if (!m_targetReport) {
        Log("DoLoadUsers", "no report");
        return 0;
    }
    if (!CanLookupOwners(m_targetReport)) {
        Log("DoLoadUsers", "owners can be looked up only where the files are - report of %s",
            m_targetReport->GetHostName());
        return 0;
    }
    m_lookupTotal.store(m_targetReport->GetResultCount());
    // Few records are not worth starting workers for: 499 are handled on this thread, 500 go to
    // the pool.
    return m_lookupTotal.load() < 500 ? DoLoadUsersDirect() : DoLoadUsersSMP();
}

int ZOT_ReportJobs::DoLoadUsersDirect() {
    // 0 workers stands for a lookup on the job's own thread.
    m_lookupWorkers.store(0);
    const uint32_t records = m_targetReport->GetFilePool()->GetResultCount();
    for (uint32_t i = 0; i < records; ++i) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!m_targetReport->GetResult(i, &record)) return 0;
        // A stop ends the lookup with 1 but before SetShowUsers, so a report with only some of its
        // owners is not marked as having them.
        if (Qualifies(record) && ResolveOwner(record) && PollStop()) return 1;
        // Records that do not qualify count too, as the total includes them.
        SetLookupProgress();
    }
    m_targetReport->SetShowUsers(1);
    return 1;
}

// Runs on a pool worker. It is static to fit the pool's callback type, so the object comes in as
// context.
int ZOT_ReportJobs::LoadUsersProcessCallback(tagZOT_SMP_TASK* task, void* context) {
    // The owner is resolved here; the count and the progress are the job thread's, from the result.
    return static_cast<ZOT_ReportJobs*>(context)->ResolveOwner(
        static_cast<tagZOT_FILE_FIND_RESULT*>(task->data));
}

// Takes all results that are ready and returns their number. Only the first wait may last waitMs;
// the rest are taken without waiting.
uint32_t ZOT_ReportJobs::TakeLookupResults(ZOT_SmpLoader* pool, uint32_t waitMs) {
    uint32_t taken = 0;
    tagZOT_SMP_TASK* task = nullptr;
    while (pool->TakeResult(waitMs, &task)) {
        // A task taken from the pool belongs to the taker. The record it points to stays the
        // report's.
        delete task;
        SetLookupProgress();
        ++taken;
        waitMs = 0;
    }
    return taken;
}

int ZOT_ReportJobs::DoLoadUsersSMP() {
    const uint32_t total = m_lookupTotal.load();
    // 1999 records get 2 workers, 2000 get 4, 4000 get 6, and from 6000 on there are 8.
    const uint32_t workers = total < 2000 ? 2 : total < 4000 ? 4 : total < 6000 ? 6 : 8;
    ZOT_SmpLoader pool;
    pool.SetWorkerCount(workers);
    m_lookupWorkers.store(workers);
    if (!pool.StartProcess(&ZOT_ReportJobs::LoadUsersProcessCallback, this)) {
        Log("DoLoadUsersSMP", "cannot start SMP loader");
        return 0;
    }
    uint32_t submitted = 0;
    uint32_t taken = 0;
    const uint32_t records = m_targetReport->GetFilePool()->GetResultCount();
    for (uint32_t i = 0; i < records; ++i) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!m_targetReport->GetResult(i, &record)) return 0;
        if (Qualifies(record)) {
            // Tries the same record until the pool accepts it, so a full queue delays a record but
            // does not drop it.
            for (;;) {
                uint32_t error = 0;
                if (pool.AddTask(record, 100, &error)) break;
                // A refusal without an error code is not a matter of waiting, so trying again
                // would not help.
                if (error == 0) {
                    Log("DoLoadUsersSMP", "cannot add task");
                    return 0;
                }
                // The workers wait for their results to be taken before they take more tasks.
                taken += TakeLookupResults(&pool, 0);
                // The stop is looked at only after a timeout, so a cancel also gets through while
                // the queue stays full.
                if (error == ZOT_WAIT_TIMEOUT && PollStop()) return 1;
            }
            ++submitted;
        } else {
            // No result will come back for this record, so its progress is counted here.
            SetLookupProgress();
        }
        // Results are also taken between records, which keeps the workers going and the progress
        // moving.
        taken += TakeLookupResults(&pool, 0);
        if (PollStop()) return 1;
    }
    // One result comes back for every record queued.
    while (pool.GetProcessStatus() == ZOT_STATUS_RUNNING && taken < submitted) {
        taken += TakeLookupResults(&pool, 100);
        if (PollStop()) return 1;
    }
    // Set only after the wait; the cancelled paths above return before it and leave the report
    // unmarked.
    m_targetReport->SetShowUsers(1);
    return 1;
}

// ---- Consolidated report -------------------------------------------------------------------------------

int ZOT_ReportJobs::DoSaveConsReport() {
    const char* method = "DoSaveConsReport";
    if (IsEmptyList(m_modeList)) {
        Log(method, "classification mode list is invalid");
        return 0;
    }
    ZOT_SearchConsReport cons(m_config, m_userConfig, m_params);
    cons.SetReportTitle(m_reportTitle.c_str());
    cons.SetMaxCategories(m_maxCategories);
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    // Taken in 64 bits before the multiplication. With 3 reports and 4 modes there are 12 pairs,
    // and the 5th one done gives 500 / 12 = 41 percent.
    const uint64_t pairs = uint64_t(m_reportList->Count()) * m_modeList->Count();
    uint64_t done = 0;
    // The progress moves per (report, mode) pair; after a report's last pair it is the list loop's.
    const int listed = ForEachItem(m_reportList, "Processing", [&](auto* item) {
        if (!FetchReport(item->GetData(), &report, method)) return 0;
        // The report is fetched once and used for all modes, so the modes form the inner loop.
        for (auto* modeItem = m_modeList->GetHead(); modeItem; modeItem = modeItem->GetNext()) {
            const uint32_t mode = uint32_t(modeItem->GetData());
            if (mode == ZOT_CLS_MODE_OWNER && report.GetShowUsers() == 0) {
                // Without owners this report's remaining modes are passed over; a cancel ends the job.
                if (!LookupOwnersOf(&report) || m_cancelled) break;
            }
            if (!cons.ProcessReport(item->GetData(), &report, mode)) {
                Log(method, "Cannot process report %u, mode %u", item->GetData()->GetReportId(), mode);
                // This path leaves the item directly, so it has to release the report itself.
                ReleaseReport();
                return 0;
            }
            ++done;
            // Off once a lookup has run, because the lookup then owns the progress.
            if (m_progressUpdates) SetProgress(uint32_t(done * 100 / pairs));
            // Checked after every pair, so a cancel does not have to wait for the report's
            // remaining modes.
            if (GetStopEvent()->Wait(0) == ZOT_WAIT_OBTAINED) {
                m_cancelled = true;
                break;
            }
        }
        // Also reached by both breaks above, so a skipped or cancelled report is released once
        // like any other.
        ReleaseReport();
        return 1;
    });
    if (!listed) return 0;
    // The file is written in one go at the end; when a report failed, the return above comes first
    // and nothing is saved.
    if (!cons.Save(m_outputFile.c_str(), m_format)) {
        Log(method, "cannot save report file - %s", m_outputFile.c_str());
        return 0;
    }
    return 1;
}
