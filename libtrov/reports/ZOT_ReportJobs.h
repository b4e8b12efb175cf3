// ZOT_ReportJobs: the background job runner shared by the report loader (client) and the report worker
// (server) — job frame, list loop, the list jobs over the store (export, import, delete) and the jobs
// that build something from stored reports: summary, classification, search inside reports, owner
// lookup and the consolidated report.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_ProgressObj.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libtrov/reports/ZOT_ReportOutputName.h"
#include "libtrov/reports/ZOT_ReportSource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchClassifier;
class ZOT_SearchCommand;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SearchReportInfo;
class ZOT_SearchRuleList;
class ZOT_SmpLoader;
struct tagZOT_FILE_FIND_RESULT;
struct tagZOT_SMP_TASK;

// Job modes shared by both runners.
enum : uint32_t {
    ZOT_REPORT_JOB_EXPORT = 1,
    ZOT_REPORT_JOB_IMPORT = 2,
    ZOT_REPORT_JOB_DELETE = 3,
    ZOT_REPORT_JOB_SUMMARY = 4,
    ZOT_REPORT_JOB_CLASSIFY = 6,
    ZOT_REPORT_JOB_SEARCH = 7,
    ZOT_REPORT_JOB_OWNERS = 8,
    ZOT_REPORT_JOB_CONSOLIDATED = 10,
};

// Report format codes and the owner classification mode.
enum : uint32_t {
    ZOT_REPORT_FORMAT_HTML = 0,
    ZOT_REPORT_FORMAT_TEXT = 1,
    ZOT_REPORT_FORMAT_CSV = 2,
    ZOT_REPORT_FORMAT_NATIVE = 3,
    ZOT_REPORT_FORMAT_SQL = 4,
    ZOT_REPORT_FORMAT_XML = 5,
    ZOT_REPORT_FORMAT_PDF = 6,
    ZOT_REPORT_FORMAT_EXCEL = 9,
    ZOT_REPORT_FORMAT_JSON = 14,
};
inline constexpr uint32_t ZOT_CLS_MODE_OWNER = 103;

// Job status: 10 idle -> start -> 11 running -> 1 finished or 0 failed -> StopAll -> 10. One job at a
// time; a finished job must be followed by StopAll before the next start.
//
// Every pointer a starter takes is borrowed: the caller keeps it alive and unchanged until the job
// ended. Progress, job status and status code are atomic words the owner's thread may poll; the status
// line is written under a lock: a reader polls it with GetStatusText, which copies under that lock
// (GetStatusString hands out the buffer itself, for use once the job ended). A stop request
// (GetStopEvent()->Set(), or StopAll) ends a list job after its current item as finished, with the status
// line "Operation Cancelled".
class ZOT_ReportJobs : public ZOT_ProgressObj, public ZOT_ThreadObj, protected ZOT_ReportSource {
public:
    static constexpr uint32_t STATUS_FAILED = 0;
    static constexpr uint32_t NO_ID = 0xFFFFFFFF;
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t PATH_SIZE = 4096;

    ~ZOT_ReportJobs() override;

    // ---- Progress interface ----------------------------------------------------------------------
    [[nodiscard]] uint32_t GetProgress() override { return m_progress.load(); }
    void SetProgress(uint32_t progress) override { m_progress.store(progress); }
    [[nodiscard]] uint32_t GetProcessStatus() override { return m_jobStatus.load(); }
    void SetProcessStatus(uint32_t status) override { m_jobStatus.store(status); }
    [[nodiscard]] int IsCancelRequested() override { return IsStopRequested() ? 1 : 0; }
    [[nodiscard]] const char* GetStatusString() override { return m_statusLine; }
    // The status line copied under its lock: what a poller reads while a job runs.
    [[nodiscard]] std::string GetStatusText() const;
    void SetStatusString(const char* text) override;
    [[nodiscard]] uint32_t GetRepStatus() override;

    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode.load(); }
    void SetStatusCode(uint32_t code) { m_statusCode.store(code); }

    // Stops a running job (waiting for its thread) and returns to idle. 1.
    int StopAll();
    // Called on the job's thread after each item of a list job with the item's number, before the stop
    // request is looked at: a test stops a job at the item it chooses. Set while no job runs.
    void SetItemEndHook(std::function<void(uint32_t)> hook) { m_itemEndHook = std::move(hook); }

    // ---- Shared starters (1 when the job started; 0 logged when refused or already running) --------
    int SaveSummaryReport(ZOT_List<ZOT_SearchReportInfo*>* reports, const char* file, uint32_t format,
                          uint32_t sectionMask, uint32_t historyDays);
    int SearchFiles(ZOT_List<ZOT_SearchReportInfo*>* reports, ZOT_SearchCommand* command,
                    ZOT_SearchReport* result);
    int LoadUsers(ZOT_SearchReport* report);
    // Each runner gives the per-report step of these (its store or its connection).
    int ExportReports(ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t format, const char* directory);
    int ImportReports(ZOT_List<unsigned long>* files);
    int DeleteReports(ZOT_List<ZOT_SearchReportInfo*>* reports);
    // rules: null for none.
    int ClassifyReports(ZOT_List<ZOT_SearchReportInfo*>* reports, ZOT_SearchClassifier* classifier,
                        uint32_t mode, ZOT_SearchRuleList* rules = nullptr);

    [[nodiscard]] uint32_t GetLookupTotal() const { return m_lookupTotal.load(); }
    [[nodiscard]] uint32_t GetLookupDone() const { return m_lookupDone.load(); }
    // Pool threads the last owner lookup used (0: it ran on the job thread).
    [[nodiscard]] uint32_t GetLookupWorkers() const { return m_lookupWorkers.load(); }
    [[nodiscard]] uint32_t GetJobMode() const { return m_jobMode; }
    // The files the last export or archive job wrote: each report's id and the file it went to, in list
    // order. Read once the job ended.
    struct WrittenFile {
        uint32_t reportId;
        std::string path;
    };
    [[nodiscard]] const std::vector<WrittenFile>& GetWrittenFiles() const { return m_written; }
    // What became of each report file of the last import, in list order: the report it is stored as, and
    // whether the store held that very report already; or, for a file that is no report that reads, why it
    // was not imported (reportId NO_ID). Read once the job ended.
    struct ImportedFile {
        std::string path;
        uint32_t reportId;
        int alreadyStored;
        std::string refused; // empty: imported or stored already
    };
    [[nodiscard]] const std::vector<ImportedFile>& GetImportedFiles() const { return m_imported; }

    // The file extension of a report format ("html" ...), or null for a code that is refused.
    static const char* GetFormatExtension(uint32_t format);

protected:
    ZOT_ReportJobs(const char* className, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                   ZOT_ConfigObj* params);

    uint32_t ThreadFunc() override;
    // Runs the job of the mode; 1 success. The default runs the shared jobs (not the consolidated one).
    virtual int RunJob(uint32_t mode);

    // Every starter asks first: a job's arguments are never changed under it, so a start is refused,
    // before any argument is taken, while a job runs or waits for StopAll. 0 logged as
    // "<class>::StartProcess: already running.".
    int CheckIdle() const;
    int StartProcess();
    // Logs at level 5 as "<class>::<method>: <text>".
    void Log(const char* method, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // 1 when a list argument is empty (null or no items).
    static int IsEmptyList(const ZOT_List<unsigned long>* list);
    // A starter's list check: 1 when reports has items, else 0 logged as "<starter>: report list is invalid".
    int CheckReportList(const char* starter, const ZOT_List<ZOT_SearchReportInfo*>* reports) const;
    // A starter's output file check: takes file as the output file, else 0 logged as "<starter>: report
    // file name is invalid".
    int CheckOutputFile(const char* starter, const char* file);
    // Starts the job of mode over reports (the starter took its other arguments already).
    int StartListJob(ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t mode);
    int CopyText(std::string* field, const char* text, uint32_t capacity);
    // Takes directory as the reports folder when it exists. 0 logged.
    int CheckDirectory(const char* method, const char* directory);
    // New files of the reports folder (ZOT_ReportOutputName: a file is written whole under a private
    // name, then takes the report's name; a taken name is never replaced, the next free "-K" name is
    // used). OpenOutput before the first; 0 said with the reason.
    int OpenOutput();
    // Where the report's file is written before PlaceOutput names it.
    [[nodiscard]] std::string StageOutput(uint32_t reportId, const char* extension) const;
    // Names the written file; *out its path. 0 said with the reason (nothing is left in the folder).
    int PlaceOutput(uint32_t reportId, const char* extension, std::string* out);
    // Removes a written file that will not be named.
    void DiscardOutput(uint32_t reportId, const char* extension);
    // After PlaceOutput: 1 while the file's name still holds what was written; a path that reads it.
    [[nodiscard]] int IsOutputStillPlaced() const { return m_output.IsStillPlaced(); }
    [[nodiscard]] std::string GetOutputReadPath() const { return m_output.GetPlacedReadPath(); }
    // Notes that the report went to path (GetWrittenFiles).
    void AddWrittenFile(uint32_t reportId, const std::string& path);
    // Notes the store's answer for an imported file (GetImportedFiles).
    void AddImportedFile(const char* path, uint32_t reportId, int alreadyStored);
    // Notes a file of the import that was not imported, and why.
    void AddRefusedFile(const char* path, const std::string& reason);

    // The loop of every list job: for each item the status line "Please Wait, <verb> Report n of
    // count ...", then step(item) (0 fails the job), then the progress and a look at the stop request
    // (no wait: a job of 20,000 reports would spend half an hour waiting). A stop request, or a cancel
    // the step ran into, ends the loop after the item (the job ends as cancelled).
    template <class T, class Step> int ForEachItem(ZOT_List<T>* list, const char* verb, Step&& step);
    void BeginItem(const char* verb, uint32_t n, uint32_t count);
    int EndItem(uint32_t n, uint32_t count);
    // Polls the stop request without waiting; marks the job cancelled when it is set.
    int PollStop();

    int DoExportReports();
    int DoImportReports();
    int DoDeleteReports();
    int DoSaveSummaryReport();
    int DoClassifyReports();
    int DoSearchFiles();
    int DoSearchFiles(ZOT_SearchReport* report, uint64_t* elapsed);
    int DoLoadUsers();
    int DoLoadUsersDirect();
    int DoLoadUsersSMP();
    int DoSaveConsReport();
    static int LoadUsersProcessCallback(tagZOT_SMP_TASK* task, void* context);
    // Resolves the owner of one record of the target report; 1 when its directory was known.
    int ResolveOwner(tagZOT_FILE_FIND_RESULT* record);
    // The owner lookup on report as a step of another job: lookup done from 0, updates off.
    int LookupOwnersOf(ZOT_SearchReport* report);

    template <class Writer> int WriteSummary(Writer* writer);

    const char* m_className;
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_jobStatus{ZOT_STATUS_IDLE};
    std::atomic<uint32_t> m_statusCode{0};
    mutable std::mutex m_statusLock;
    char m_statusLine[TEXT_SIZE] = "Operation In Progress, Please Wait ...";
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    uint32_t m_jobMode = NO_ID;
    uint32_t m_reportId = NO_ID;
    std::string m_reportsDir;
    ZOT_ReportOutputName m_output; // open while an export or archive job runs
    std::string m_outputFile;
    std::string m_reportTitle = "Trovix Report";
    uint32_t m_format = 0;
    uint32_t m_sectionMask = 0;
    uint32_t m_historyDays = 30;
    std::atomic<uint32_t> m_lookupTotal{0};
    std::atomic<uint32_t> m_lookupDone{0};
    std::atomic<uint32_t> m_lookupWorkers{0};
    ZOT_SearchReport* m_targetReport = nullptr;
    ZOT_List<ZOT_SearchReportInfo*>* m_reportList = nullptr;
    ZOT_List<unsigned long>* m_importList = nullptr;
    ZOT_List<unsigned long>* m_modeList = nullptr;
    ZOT_SearchClassifier* m_classifier = nullptr;
    uint32_t m_clsMode = 0;
    uint32_t m_maxCategories = 45;
    ZOT_SearchRuleList* m_ruleList = nullptr;
    ZOT_SearchCommand* m_searchCommand = nullptr;
    ZOT_SearchReport* m_resultReport = nullptr;
    std::vector<WrittenFile> m_written;
    std::vector<ImportedFile> m_imported;

private:
    // Counts one looked-up record: lookup done + 1 and the progress. Job thread only.
    void SetLookupProgress();
    // Takes the finished lookups from the pool's output queue (waiting up to waitMs for the first) and
    // counts each; the number taken.
    uint32_t TakeLookupResults(ZOT_SmpLoader* pool, uint32_t waitMs);

    std::function<void(uint32_t)> m_itemEndHook; // SetItemEndHook
    bool m_progressUpdates = true; // off once an owner lookup inside a job drives the progress
    bool m_cancelled = false;
    std::mutex m_lookupLock; // the owner list, for every pool callback of a lookup
};

template <class T, class Step>
int ZOT_ReportJobs::ForEachItem(ZOT_List<T>* list, const char* verb, Step&& step) {
    const uint32_t count = list->Count();
    uint32_t n = 0;
    for (auto* item = list->GetHead(); item; item = item->GetNext()) {
        ++n;
        BeginItem(verb, n, count);
        if (!step(item)) return 0;
        if (m_cancelled || EndItem(n, count)) break;
    }
    return 1;
}
