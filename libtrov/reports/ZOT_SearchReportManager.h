// ZOT_SearchReportManager: the server's store of finished searches — one report file per report in the
// reports directory, the report index beside them, small caches of loaded reports and per-report display
// states, and the reports kept in the ODBC database.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_ProgressObj;
class ZOT_SearchCommand;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SearchReportDisplay;
class ZOT_SqlManager;

// Reports modes: where a report lives. Any other value is refused by the operations that take one.
enum : uint32_t {
    ZOT_REPORTS_MODE_FILES = 0,
    ZOT_REPORTS_MODE_DATABASE = 1,
};

// Error code of ImportReport when the report cannot be indexed.
inline constexpr uint32_t ZOT_REPORT_ERR_INDEX = 100137;

// Name of the process log entry of a search whose report could not be stored (its description gives
// the cause); clients look for it.
inline constexpr const char* ZOT_REPORT_NOT_STORED = "The report was not stored";
// The same when the disk failed on and the report may still be listed after the next start.
inline constexpr const char* ZOT_REPORT_STORE_UNKNOWN = "Whether the report was stored is not known";
// Name of the process log entry of a search whose "send report" mail failed.
inline constexpr const char* ZOT_REPORT_NOT_SENT = "The report was not sent by e-mail";

// Report file: "<reports directory>/report_<id, at least six digits>.qvr"; the index "report_index.qvk"
// beside them.
//
// Ownership: reports and displays are handed out as shared pointers. The caches keep their own
// reference, so an eviction, an unload or a delete only drops the store's reference: a report a caller
// still holds stays alive until the caller lets go of it. The configuration pointers are borrowed.
//
// Crash safety: every step orders its file changes so that a crash at any point leaves index and folder
// in a state that the next Init makes agree (see Init): an add records its entry in the index before the
// report file takes its name, a delete records the deletion before the file goes, and the folder is
// synced after each rename and unlink that must last. ZOT_ReportStoreFault names the points in between.
//
// Thread-safety: every operation takes the store's own mutex; slow work (writing or reading a report
// file, the database) runs outside it, and only the steps that give ids, rename files into place and
// change the index and caches run under it. A handed-out report or display is not locked: several
// readers may share one, but a caller that changes one (Sort, a display's filter) coordinates with the
// other users itself, under WithReport. Index records never leave the lock: GetReportInfo copies.
class ZOT_SearchReportManager : public ZOT_Object {
public:
    using ReportPtr = std::shared_ptr<ZOT_SearchReport>;
    using DisplayPtr = std::shared_ptr<ZOT_SearchReportDisplay>;

    // Loaded reports kept per mode (the newest loads).
    static constexpr size_t CACHE_SIZE = 2;

    ZOT_SearchReportManager(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchReportManager() override;
    ZOT_SearchReportManager(const ZOT_SearchReportManager&) = delete;
    ZOT_SearchReportManager& operator=(const ZOT_SearchReportManager&) = delete;

    // Takes the reports directory of the user configuration (the store keeps working in that folder
    // until the next Init), creates it when missing, removes files staged or half written by an
    // interrupted add or save, and loads the index. Then index and folder are made to agree: an entry
    // whose report file is gone is dropped; a report file no entry knows is adopted when its id was never
    // given (it lies above the next id and loads), one whose report the index journal deleted (a stop cut
    // the delete short) is removed, any other is kept aside as "<name>.bad-<time>". An index file
    // that does not load is kept aside the same way and the index is rebuilt from the headers of the
    // report files, so a damaged index never stops the server. 0 when the directory cannot be had or is
    // too long for report file names.
    int Init();

    // The report file name of the id into buffer (callers pass 4096 bytes). 1 when it fitted.
    int BuildReportFileName(uint32_t reportId, char* buffer, uint32_t capacity) const;
    // 1 when path names the file of a report the index holds, as BuildReportFileName names it: the only
    // files of the folder the store hands out (whatever else lies there is not the store's).
    int IsIndexedReportFile(const char* path);

    // Stores a finished search as the next report file and indexes it; once it is stored, deletes the
    // oldest reports beyond the limit (MaxReportFiles, "Keep Last Report Files"; 0 none) in a save of their own. A failed save leaves
    // no file, no entry and does not use up an id, and no other report goes; *error (optional) then gets
    // its cause: an errno value (ENOSPC on a full disk), a report file error code or ZOT_REPORT_ERR_INDEX.
    // A pruning that cannot be saved (logged) keeps the old reports until the next add. command and
    // progress may be null.
    int AddReport(ZOT_SearchCommand* command, ZOT_SearchReport* report, uint32_t* reportId,
                  ZOT_ProgressObj* progress, uint32_t* error = nullptr);
    // The same for a report received from a client: no command, no pruning; the report is stored as a
    // file whatever mode says. Unless the store holds this very report already
    // (ZOT_SearchReportInfo::IsSameReport, in mode's list): then nothing is added, *stored (optional) is 1
    // and *reportId names the stored one. The look-up and the add are one hold of the store's lock, so
    // two clients adding one report at once store it once. *error (optional) as for AddReport.
    int AddReportEx(uint32_t mode, ZOT_SearchReport* report, uint32_t* reportId, int* stored = nullptr,
                    uint32_t* error = nullptr);
    // Indexes a report file a client uploaded to file (inside the reports directory): it is checked by
    // loading it, then renamed to the file name of the id it is given, unless the store holds this very
    // report already (as AddReportEx: *stored 1, the upload removed). On failure *error gets the load's
    // error code, an errno value, or ZOT_REPORT_ERR_INDEX, and the index is unchanged.
    int ImportReport(uint32_t mode, const char* file, uint32_t* error, uint32_t* reportId,
                     int* stored = nullptr);

    // The cached report of the id, loading it into the mode's cache on a miss. When the report's file
    // does not load, *error (optional) gets the load's code (QEL_ReportFile::GetErrorText words it);
    // otherwise it stays 0. A database report is cached under the data source it was read from and the
    // stamp of every column of every row it was read from (ZOT_SqlManager::GetReportStamp), which each
    // call reads anew: a report stored anew or changed in any row under its id, or another data source,
    // is read again, never served from the copy.
    // A database report that cannot be read is refused with a line for the user ("Cannot access report
    // - <id>: <the report, the row and why>").
    // On failure *reason (optional) gets what to tell the user: that line for a database report, else
    // GetAccessFailureText's.
    int GetReport(uint32_t mode, uint32_t reportId, ReportPtr* report, uint32_t* error = nullptr,
                  std::string* reason = nullptr);
    // What a user is told when GetReport fails: "Cannot access report - <id>", with ": <reason>" when
    // error (from GetReport) names one.
    [[nodiscard]] static std::string GetAccessFailureText(uint32_t reportId, uint32_t error);
    // Why AddReportEx or ImportReport failed, in words for the user, from their *error.
    [[nodiscard]] static std::string GetStoreFailureText(uint32_t error);
    // Loads the stored report into the caller's report; no caching.
    int LoadReport(uint32_t mode, uint32_t reportId, ZOT_SearchReport* report, ZOT_ProgressObj* progress);
    // Drops the report from the mode's cache (1 whether or not it was cached).
    int UnloadReport(uint32_t mode, uint32_t reportId);
    // Mode 0: removes the index entry, then the cached report, the display and the report file, once the
    // index has saved the deletion: a deletion that cannot be saved changes nothing (0), and a crash never
    // leaves an entry whose file is gone. Without save the deletion waits, changing nothing yet, for the
    // next one that saves (a delete with save, DeleteAllReports or the pruning after an add), which then
    // saves both or neither. Mode 1: deletes the database report. When a mode 0 save fails, *error
    // (optional) gets why, as for AddReport (GetStoreFailureText words it).
    int DeleteReport(uint32_t mode, uint32_t reportId, int save, uint32_t* error = nullptr);
    // Deletes every report of the file index in one save, as DeleteReport does: all or none.
    int DeleteAllReports(uint32_t* error = nullptr);

    // The display state of the report, created on first use. 0 when it cannot be created. With of, the
    // display is that very report's: one made for another report of the id (the other mode's, or a
    // database report read anew) is replaced, as its categories were counted from other results.
    int GetReportDisplay(uint32_t reportId, DisplayPtr* display, const ReportPtr& of = nullptr);
    // Drops the display state of the report. 1.
    int DeleteReportDisplay(uint32_t reportId);

    // A copy of the index record of the id (mode 0 the file index, 1 the database list as last read).
    int GetReportInfo(uint32_t mode, uint32_t reportId, ZOT_SearchReportInfo* record);
    // 1 when the index knows the id in that mode.
    int IsReportExists(uint32_t mode, uint32_t reportId);
    // What the id names now, for a page that offers an action on the report to check at the click that the
    // id still names that report: the id itself for a report file (ids are never given again), for the
    // database the digest of the data source and the stamp of the report's rows (another source, or the
    // report changed or stored anew under the id, gives another). Empty when there is no such report.
    std::string GetReportMark(uint32_t mode, uint32_t reportId);
    // The marks of ids, in their order, read through one connection to the database.
    std::vector<std::string> GetReportMarks(uint32_t mode, const std::vector<uint32_t>& ids);
    // What a list of mode's reports is read from now, for a page that lists them to check at a later click
    // that its ids still name what it showed: for the database the digest of the data source, for report
    // files a fixed word (their ids are never given again).
    std::string GetSourceMark(uint32_t mode);
    // Number of entries of the file index, and the index's change counter, as published at the last
    // release of the store's lock: read without the lock, so that status answers never wait on a
    // long holder (a results page filtering a large report, a fold slice, an add's save).
    uint32_t GetReportCount() const { return m_publishedCount.load(std::memory_order_acquire); }
    uint32_t GetChangeCounter() const { return m_publishedChanges.load(std::memory_order_acquire); }
    // Writes the index whole when the last save of it failed, so that the files hold what the store has
    // listed since (the server's stop calls it, as the disk may have healed). 1 when nothing was owed or
    // the index was written.
    int SaveOwedIndex();
    // Empties the caches and the index in memory (files stay). 1.
    int ClearAll();

    // Runs fn(index) under the store's lock, for callers that serialise, filter or list the index. The
    // index and its records must not be kept past fn.
    template <class F> auto WithIndex(F&& fn) {
        Guard lock(this);
        return fn(m_index);
    }
    // Runs fn() under the store's lock.
    template <class F> auto WithLock(F&& fn) {
        Guard lock(this);
        return fn();
    }
    // Runs fn() under the lock of the handed-out reports and display of reportId (both modes), for
    // callers that read or change their filter marks or display state. Not the store's lock: a page that
    // filters a large report keeps no other request of the store waiting. fn calls nothing of the
    // store: a thread holds the store's lock or one report's, never both.
    template <class F> auto WithReport(uint32_t reportId, F&& fn) {
        std::lock_guard<std::mutex> lock(m_reportLocks[reportId % m_reportLocks.size()]);
        return fn();
    }

protected:
    // Holds the store's lock; its release publishes the index's count and change counter first, so
    // whatever changed the index under the lock (the store or a WithIndex caller) is seen by the
    // lock-free getters.
    class Guard {
    public:
        explicit Guard(ZOT_SearchReportManager* store) : m_store(store) { m_store->m_lock.lock(); }
        ~Guard() {
            m_store->Publish();
            m_store->m_lock.unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        ZOT_SearchReportManager* m_store;
    };

    int GetReportLocal(uint32_t reportId, ReportPtr* report, uint32_t* error);
    int GetReportSql(uint32_t reportId, ReportPtr* report, std::string* reason);
    // Connects manager to the data source of the options; 0 (logged, prefix names the caller) when it
    // cannot.
    int ConnectSql(ZOT_SqlManager* manager, const char* prefix);
    // What names the data source of the options (data source, user and table prefix): the key of the
    // database cache.
    [[nodiscard]] std::string SqlSourceKey() const;
    int LoadReportLocal(uint32_t reportId, ZOT_SearchReport* report, ZOT_ProgressObj* progress);
    int LoadReportSql(uint32_t reportId, ZOT_SearchReport* report);
    int DeleteReportLocal(uint32_t reportId, int save, uint32_t* error);
    int DeleteReportSql(uint32_t reportId);

private:
    // WithReport's locks, by report id; two ids may share one.
    std::array<std::mutex, 16> m_reportLocks;
    // A cached report: its id, what it was read as (the stamp of its database rows; "" for a file) and
    // the report.
    struct CacheEntry {
        uint32_t id;
        std::string stamp;
        ReportPtr report;
    };
    using Cache = std::deque<CacheEntry>;
    // A display and the report it was made for.
    struct DisplayEntry {
        DisplayPtr display;
        std::weak_ptr<ZOT_SearchReport> of;
    };

    // Under the lock: stores the index's count and change counter for the lock-free getters.
    void Publish();

    // Saves report to a new staged file in the reports directory; *staged gets its name.
    int StageReport(ZOT_SearchReport* report, ZOT_ProgressObj* progress, std::string* staged,
                    uint32_t* error);
    // Under the lock: 1 when the store holds this very report (its id in *reportId); the staged copy is
    // then removed.
    int IsStoredAlready(uint32_t mode, const ZOT_SearchReport* report, const std::string& staged,
                        uint32_t* reportId, int* stored);
    // Under the lock: indexes staged under the next id, saves the index, then renames staged to the id's
    // file name. On failure the staged file is removed and the new entry is not kept.
    int CommitStaged(const std::string& staged, ZOT_SearchCommand* command, const ZOT_SearchReport* report,
                     uint32_t* reportId, uint32_t* error);
    // Under the lock: takes back an add whose report file has its name but whose folder did not sync. 1
    // when the next start will not list it; 0 when that is not known (the disk failed on).
    int TakeBackRenamed(uint32_t reportId, const char* path);
    // Under the lock, after a failed index save whose change is taken back in memory: when the journal
    // may still hold that change, writes the whole index so that no start applies it. 1 when no start
    // will.
    int SettleFailedSave();
    // Under the lock: deletes the entries of ids and those queued without a save, in one index save;
    // only then do their cached reports, displays and files go. When the save fails the entries are
    // back in place and nothing else changed (0); when the outcome cannot be made known, *error is
    // ZOT_ERROR_OUTCOME_UNKNOWN. An id without an entry takes only its report file.
    int DeleteEntries(std::vector<uint32_t> ids, uint32_t* error = nullptr);
    // Under the lock: deletes the oldest entries beyond keep (and the queued deletions) as DeleteEntries.
    int Prune(uint32_t keep);
    // Rebuilds the index from the report files of the reports directory (their headers).
    int RebuildIndex();
    // Indexes the report file of the id from its header. 0 when it does not load (logged).
    int AdoptReportFile(uint32_t reportId, const char* path, bool* failed);
    // Makes index and folder agree after a load (see Init).
    int Reconcile();
    // Saves the index; wakes the fold thread when the journal has grown enough to be folded into the index
    // file.
    int SaveIndex();
    // The fold thread: folds the journal into the index file with the store's lock taken only for short
    // slices, so that no request waits on a whole-index write.
    void FoldLoop();
    void StopFolding();
    // The report file of the entry: the name it records when that resolves inside the reports
    // directory, else the file name of its id. Never a path through a link or "..".
    std::string ReportFileOf(uint32_t reportId, const ZOT_SearchReportInfo* info) const;
    // Loads the database report of the id into report (connect, reporter, wait). prefix names the caller
    // in the messages.
    int DoLoadSql(uint32_t reportId, ZOT_SearchReport* report, const char* prefix);
    // Loads through a connected manager; a failure is logged with the manager's reason for the user.
    int LoadSqlWith(ZOT_SqlManager* manager, uint32_t reportId, ZOT_SearchReport* report, const char* prefix,
                    std::string* reason = nullptr);
    // The mode's cache, or null for another mode.
    Cache* CacheOf(uint32_t mode);
    static ReportPtr Find(const Cache& cache, uint32_t reportId, const std::string& stamp = std::string());
    static void Insert(Cache* cache, uint32_t reportId, ReportPtr report, std::string stamp = std::string());
    static void Remove(Cache* cache, uint32_t reportId);
    ReportPtr NewReport() const;

    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    // The store's lock. Lock order: the user configuration's owner lock, then the command list's, then
    // this one; the store takes no other lock while it holds this one (it reads the configuration before
    // locking, or not at all).
    std::recursive_timed_mutex m_lock;
    std::atomic<uint32_t> m_publishedCount{0};
    std::atomic<uint32_t> m_publishedChanges{0};
    std::string m_directory;               // the reports directory taken at Init
    std::vector<uint32_t> m_queuedDeletes; // deletions asked for without a save
    ZOT_SearchReportIndex m_index;
    Cache m_localCache;
    Cache m_sqlCache;
    std::string m_sqlSource; // the data source (SqlSourceKey) the database cache was filled from
    std::unordered_map<uint32_t, DisplayEntry> m_displays;
    // The fold thread, started at the first fold; m_foldLock guards the flags and the thread object.
    std::mutex m_foldLock;
    std::condition_variable m_foldCond;
    std::thread m_foldThread;
    bool m_foldWanted = false;
    std::atomic<bool> m_foldStop{false};
};
