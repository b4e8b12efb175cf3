// ZOT_SearchReporter: the background report exporter — writes one report in a chosen format, or
// stores it in (or loads it from) the report database, on its own thread while callers poll it as
// a progress object.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/export/QEL_ExportFormat.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchReport;
class ZOT_SqlManager;
class ZOT_StringList;
struct tagZOT_CLS_CATEGORY;
template <class T> class ZOT_NameHashTable;

// Operations of StartProcess.
enum : uint32_t {
    ZOT_REPORTER_OP_LOAD = 8,   // replace the report by the database report of the id
    ZOT_REPORTER_OP_STORE = 16, // store the report as a new database report (its id: GetReportId)
};

// Final status of a job that did not succeed (1 is success, 11 running, 10 idle).
inline constexpr uint32_t ZOT_REPORTER_STATUS_FAILED = 0;

// One job at a time: a Start... call is refused (0) while a job runs (status 11). The job's
// objects (report, string list, SQL manager) are borrowed: the caller keeps them alive and leaves
// them alone until the status leaves 11 (or StopAll returned). Pollers read the progress, status
// and status text from any thread; the setters of the switches are for the time before a start.
// A job ends with status 1 and a status text naming what was written, or with status 0, a status
// text saying why and the error code in GetStatusCode (QEL_EXPORT_ERR_* , ZOT_REPORT_ERR_* or errno).
// A stopped job ends with status 0, "Operation Canceled" and QEL_EXPORT_ERR_CANCELED; a file that
// was being written is removed and an older file of that name stays whole.
class ZOT_SearchReporter : public ZOT_ProgressObj, public ZOT_ThreadObj {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    // The reason of a job's error code in words: the system's text for an errno value, a short sentence
    // for the exporter's and the report's own codes.
    static std::string GetErrorText(uint32_t error);
    static constexpr uint32_t DELIMITER_SIZE = 64;
    static constexpr uint32_t PATH_SIZE = 4096;

    ZOT_SearchReporter(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    // Stops a job that still runs.
    ~ZOT_SearchReporter() override;

    void Destroy() override { delete this; }

    // ---- Progress interface --------------------------------------------------------------------
    uint32_t GetProgress() override { return m_progress.load(); }
    void SetProgress(uint32_t progress) override { m_progress.store(progress > 100 ? 100 : progress); }
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) override { m_processStatus.store(status); }
    // The reporter's own text buffer: stable while no job runs; threads polling a running job use
    // GetStatusText, which copies under the lock.
    const char* GetStatusString() override { return m_statusString; }
    // Copies at most 259 bytes (whole UTF-8 characters); null empties the text.
    void SetStatusString(const char* text) override;
    [[nodiscard]] std::string GetStatusText() const;
    // The error code of the last job (0 after a success).
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode.load(); }

    // ---- Switches --------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetDateFormat() const { return m_dateFormat; }
    void SetDateFormat(uint32_t format) { m_dateFormat = format; }
    [[nodiscard]] const char* GetDateDelimiter() const { return m_dateDelimiter; }
    void SetDateDelimiter(const char* text);
    [[nodiscard]] int GetCompress() const { return m_compress; }
    void SetCompress(int compress) { m_compress = compress; }
    [[nodiscard]] int IsFilterActive() const { return m_filterActive; }
    void SetFilterActive(int active) { m_filterActive = active; }
    [[nodiscard]] int GetManageReports() const { return m_manageReports; }
    void SetManageReports(int manage) { m_manageReports = manage; }
    [[nodiscard]] uint32_t GetReportMode() const { return m_reportMode; }
    [[nodiscard]] uint32_t GetFileFlags() const { return m_fileFlags; }
    void SetFileFlags(uint32_t flags) { m_fileFlags = flags; }
    // The id of the database report stored or loaded by the last StartProcess.
    [[nodiscard]] uint32_t GetReportId() const { return m_reportId.load(); }
    void SetReportId(uint32_t id) { m_reportId.store(id); }
    // At most this many results are written (0: all).
    [[nodiscard]] uint32_t GetMaxResult() const { return m_maxResult; }
    void SetMaxResult(uint32_t count) { m_maxResult = count; }
    // On: an export that the max result leaves results out of says so ("Results Listed": "the first N of
    // M results"), for a copy of a report that must not pass for all of it.
    void SetSayLimit(int on) { m_sayLimit = on; }
    // Classification categories of the caller (not owned), kept for the caller's use.
    [[nodiscard]] ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* GetCategories() const { return m_categories; }
    void SetCategories(ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* categories) { m_categories = categories; }
    [[nodiscard]] uint64_t GetCatSpace() const { return m_catSpace; }
    void SetCatSpace(uint64_t space) { m_catSpace = space; }
    [[nodiscard]] uint32_t GetCatFiles() const { return m_catFiles; }
    void SetCatFiles(uint32_t files) { m_catFiles = files; }
    [[nodiscard]] uint32_t GetCatMode() const { return m_catMode; }
    void SetCatMode(uint32_t mode) { m_catMode = mode; }
    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }

    // ---- Jobs ------------------------------------------------------------------------------------
    // Writes report to path in the format (QEL_FORMAT_*, not the database) and mode (QEL_REPORT_*);
    // with compression on and a compressible format the file is a zip archive holding the document.
    // 0 when the job cannot start (a job runs, an argument is missing, an unknown format or mode).
    int StartExport(ZOT_SearchReport* report, uint32_t format, uint32_t mode, const char* path);
    // The same into a string list, one entry per line (HTML, text, CSV, XML and JSON: e-mail bodies).
    int StartExport(ZOT_SearchReport* report, uint32_t format, uint32_t mode, ZOT_StringList* lines);
    // A database job through a connected manager: ZOT_REPORTER_OP_STORE stores the report (reportId
    // is not used; the new id is GetReportId), ZOT_REPORTER_OP_LOAD loads the report of reportId
    // into report. 0 when it cannot start (a job runs, an argument is missing, another operation).
    int StartProcess(ZOT_SqlManager* manager, ZOT_SearchReport* report, uint32_t reportId,
                     uint32_t operation);
    // Asks a running job to stop and waits for its thread to end. 1.
    int StopAll();

    uint32_t ThreadFunc() override;

private:
    enum class Job { None, File, Lines, Database };

    int Start(Job job, ZOT_SearchReport* report, uint32_t format, uint32_t mode);
    void Finish(int ok, uint32_t error, const char* successText);
    int RunFile();
    int RunDatabase(uint32_t* error);

    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_processStatus{ZOT_STATUS_IDLE};
    std::atomic<uint32_t> m_statusCode{0};
    mutable std::mutex m_textLock;
    char m_statusString[TEXT_SIZE] = {};
    uint32_t m_dateFormat = 0;
    char m_dateDelimiter[DELIMITER_SIZE] = "-";
    int m_compress = 0;
    int m_filterActive = 0;
    int m_manageReports = 0;
    uint32_t m_reportMode = QEL_REPORT_FULL;
    uint32_t m_format = 0;
    char m_path[PATH_SIZE] = {};
    uint32_t m_fileFlags = 0;
    std::atomic<uint32_t> m_reportId{0xFFFFFFFF};
    uint32_t m_maxResult = 0;
    int m_sayLimit = 0;
    ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* m_categories = nullptr;
    uint64_t m_catSpace = 0;
    uint32_t m_catFiles = 0;
    uint32_t m_catMode = 0;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;

    // The job handed to the thread.
    Job m_job = Job::None;
    ZOT_SearchReport* m_report = nullptr;
    ZOT_StringList* m_lines = nullptr;
    ZOT_SqlManager* m_sqlManager = nullptr;
    uint32_t m_operation = 0;
};
