// ZOT_SearchReportIndex: the list of stored reports (one header record per report file), its index file
// in the reports directory, and the list of the reports stored in the ODBC database, read on demand.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchCommand;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SqlReportInfo;

// Filter fields of FillFilterValues and FilterReports: the text of a record they look at.
enum : uint32_t {
    ZOT_REPORT_FILTER_LABEL = 1,
    ZOT_REPORT_FILTER_TITLE = 2,
    ZOT_REPORT_FILTER_HOST = 3,
    ZOT_REPORT_FILTER_DATE = 4,
    ZOT_REPORT_FILTER_TIME = 5,
    ZOT_REPORT_FILTER_INPUTS = 6,
    ZOT_REPORT_FILTER_GLOBAL_ID = 7,
};

// Match kinds of FilterReports (any other kind counts as CONTAINS); compared without letter case.
enum : uint32_t {
    ZOT_REPORT_MATCH_CONTAINS = 0,
    ZOT_REPORT_MATCH_BEGINS = 1,
    ZOT_REPORT_MATCH_ENDS = 2,
    ZOT_REPORT_MATCH_EQUALS = 3,
};

// The inherited list is the file index: head the oldest report, tail the newest; item id = report id,
// item data = the record, owned by the index. A private id map keeps lookups by id constant-time however
// many reports there are. Records handed out (GetReportInfo, FindReports, FilterReports) stay the
// index's and live until their report is deleted or the index is cleared or reloaded.
//
// Index file "report_index.qvk": a configuration file (type 1017) whose root "SizeReportIndex" holds one
// child object per report, named by its id, in index order, plus the field "NextReportId", so that the
// next id survives the deletion of the newest reports and an id never names two reports.
// Beside it the journal "report_index.qvj" (ZOT_ReportIndexJournal): a Save appends the additions and
// deletions since the last save as one synced batch, so its cost does not grow with the number of
// reports; once the journal outgrows the index file, the next Save writes the whole index file again
// and starts a new journal. The index file names the journal generation that belongs to it
// ("JournalGeneration") and every batch carries its generation ("Generation"), and it lists the ids its
// own save deleted ("Delete", as a batch does), whose files go only after it; a whole rewrite starts
// the next generation, so a journal that outlives its index file (a crash between writing the index
// file and removing the old journal) is recognised as stale and never replayed over the new file.
//
// Folding in the background (SetBackgroundFold): a journal that outgrew its limit is no longer folded by
// Save itself but by the store's fold thread, away from the store's lock: BeginFold, then FoldSlice a few
// thousand records at a time (each under the lock), WriteFold without the lock to a staged file beside
// the index file, and FinishFold under the lock, which renames it into place. The snapshot the slices
// take need not be exact: every save during the fold appends its batch twice, in the current generation
// and in the fold's, so whichever index file a crash leaves, its journal holds every change since the fold
// began (a record added twice counts once, a deletion of a missing record is no change). FinishFold
// then starts the fold's journal with only those changes. A whole rewrite by Save (SaveAll) or a reload
// meanwhile abandons the fold.
//
// Ids: 0xFFFFFFFF means "no id" and is never a report's; a record carrying it is refused on load (logged)
// and, once the next id reaches it, AddReport refuses instead of wrapping onto an id in use.
//
// Not thread-safe: the report store serialises every use of the server's index; a client's copy
// belongs to the thread that built it.
class ZOT_SearchReportIndex : public ZOT_List<ZOT_SearchReportInfo*> {
public:
    static constexpr const char* INDEX_FILE_NAME = "report_index.qvk";
    static constexpr const char* JOURNAL_FILE_NAME = "report_index.qvj";
    static constexpr const char* ROOT_NAME = "SizeReportIndex";
    static constexpr const char* NEXT_ID_FIELD = "NextReportId";
    static constexpr const char* SHOW_ALL = "Show All";
    static constexpr const char* GENERATION_FIELD = "JournalGeneration";
    static constexpr const char* BATCH_GENERATION_FIELD = "Generation";
    static constexpr uint32_t NO_REPORT_ID = 0xFFFFFFFF;

    ZOT_SearchReportIndex(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchReportIndex() override;
    ZOT_SearchReportIndex(const ZOT_SearchReportIndex&) = delete;
    ZOT_SearchReportIndex& operator=(const ZOT_SearchReportIndex&) = delete;

    // Rebuilds the file index from the index file and its journal; a missing file is an empty index (1).
    // An index file or journal that does not load gives 0 and leaves the index empty; the caller decides
    // what to do with the files. An incomplete last journal batch (an interrupted save) is dropped.
    int Load();
    // 1 when the files the last Load read hold the deletion of the id (a journal batch, or the deletions a
    // whole index file was written with) and nothing brought it back: a report file of that id is one
    // whose removal a stop cut short.
    [[nodiscard]] int IsDeletionSaved(uint32_t reportId) const {
        return m_savedDeletions.count(reportId) != 0 && m_byId.count(reportId) == 0;
    }
    // Makes the files hold the file index: appends the changes since the last save to the journal, or
    // writes the whole index file (atomically) when the journal has grown large or the index was
    // replaced as a whole. 0 when writing fails; the next Save then writes the whole index file.
    int Save();
    // Why the last Save or SaveAll failed: an errno value or a configuration-file error code; 0 when
    // no code was known.
    [[nodiscard]] uint32_t GetLastSaveError() const { return m_lastSaveError; }
    // True while a failed journal append may still be read by the next start (its take-back failed too):
    // until a whole index file is written (which the next Save does), that start would apply a change
    // called failed. The caller puts its change back and saves again to settle it.
    [[nodiscard]] bool HasEntryInDoubt() const { return m_entryInDoubt; }
    // Writes the whole index file and starts a new journal.
    int SaveAll();
    // True while the last Save failed: the files may hold less, or (HasEntryInDoubt) more, than the index.
    [[nodiscard]] bool IsSaveOwed() const { return m_saveFailed; }

    // ---- Folding the journal away from the store's lock (see the class comment) ------------------------
    struct Fold {
        std::unique_ptr<ZOT_ConfigObj> root;
        std::vector<uint32_t> ids; // the records at the start, in index order
        size_t next = 0;           // the first id not yet taken
        uint32_t generation = 0;   // of the new index file
        std::string staged;        // the file WriteFold writes
        uint64_t size = 0;         // its length
        bool written = false;
        bool failed = false;
    };
    // On: Save leaves a grown journal to the store's fold thread.
    void SetBackgroundFold(bool on) { m_backgroundFold = on; }
    // The journal length from which it is folded into the index file; 0 (the default) folds it once it
    // is larger than 8 MiB and than twice the index file.
    void SetJournalLimit(uint64_t bytes) { m_journalLimit = bytes; }
    // 1 when a background fold should start: the journal outgrew its limit and no fold runs.
    [[nodiscard]] int IsFoldDue() const;
    // Under the store's lock. 0 when a fold runs already or the index has no folder.
    int BeginFold(Fold* fold);
    // Under the store's lock: takes up to count more records into the snapshot. 1 while records remain;
    // 0 once the snapshot is whole (or failed: fold->failed).
    int FoldSlice(Fold* fold, size_t count);
    // Without the lock: writes the snapshot to its staged file. Touches only the fold. 1 when written.
    static int WriteFold(Fold* fold);
    // Under the store's lock: puts the written file in place of the index file and restarts the journal,
    // or removes the staged file when the fold failed or was abandoned. 1 when the new file is in place.
    int FinishFold(Fold* fold);
    // The journal generation that belongs to the index file (a whole rewrite moves it on).
    [[nodiscard]] uint32_t GetGeneration() const { return m_generation; }
    [[nodiscard]] uint64_t GetJournalSize() const { return m_journalSize; }

    // Adds one child per record to object (mode 0 the file index; nonzero reads the database list first).
    int Serialize(uint32_t mode, ZOT_ConfigObj* object);
    // Replaces the file index by the child objects of object. Records read before a bad child stay.
    int Deserialize(const ZOT_ConfigObj* object);

    // Appends a record for a report just saved to file: id = the next id, command id = the command's
    // (0xFFFFFFFF without one). 0 when the file name does not fit the record.
    int AddReport(const ZOT_SearchCommand* command, const ZOT_SearchReport* report, const char* file,
                  uint32_t* reportId);
    // Appends a record that carries its own id (rebuilding from report files); the index takes it over
    // on success and raises the next id past it. 0 when the id is already indexed.
    int AddRecord(ZOT_SearchReportInfo* record);
    // Removes and destroys the record of the id; 0 when there is none.
    int DeleteReport(uint32_t reportId);

    // Records taken out of the index by TakeReports, each with the id of the record before it (NO_REPORT_ID
    // at the head), until their deletion is saved (the holder destroys them) or PutBack restores them.
    struct Taken {
        std::vector<std::pair<std::unique_ptr<ZOT_SearchReportInfo>, uint32_t>> records;
    };
    // Removes the records of the ids as DeleteReport does (the next Save writes their deletion), but hands
    // them to taken. Ids without a record are passed over. The number of records taken.
    size_t TakeReports(const std::vector<uint32_t>& ids, Taken* taken);
    // Takes back a TakeReports whose save failed: every record returns to its place and its deletion
    // leaves the changes the next Save writes. Nothing else may have changed the index in between.
    void PutBack(Taken* taken);
    // Takes back the AddReport or AddRecord of the id whose save failed: the record goes, as if it had
    // never been added, and its id is given again when it was the last one given. 0 when there is none.
    int UndoAdd(uint32_t reportId);
    // Mode 0 the file index, nonzero the database list (as last read).
    int GetReportInfo(uint32_t mode, uint32_t reportId, ZOT_SearchReportInfo** record) const;
    // Appends every file-index record of the command to list (item id = report id). 1.
    int FindReports(uint32_t commandId, ZOT_List<ZOT_SearchReportInfo*>* list) const;

    // The first record with this key (HasReportKey), which another report of the same second may share;
    // mode 1 reads the database list first.
    int IsReportExists(uint32_t mode, const char* date, const char* time, const char* hostName,
                       const char* label, const char* signature, uint32_t* reportId);
    // The first record of this very report (IsSameReport); mode 1 reads the database list first.
    int IsReportExists(uint32_t mode, const ZOT_SearchReportInfo* record, uint32_t* reportId);
    // 1 when the file index holds a strictly later report of the same data (IsSameDataProcessed). A
    // report without a command (one a client sent: AddReport with none) never makes a run of one of the
    // server's commands old; it is made old by any later report of the same data.
    int IsNewerReportExists(ZOT_SearchReportInfo* record);
    int IsNewerReportExists(uint32_t reportId);

    // Fills object with one 32-bit field per distinct text of the field (newest report first), valued by
    // the number of reports carrying it; with showAll, first the field "Show All" valued by the number
    // of records. A record whose text is "Show All" itself is counted under its own field, never merged
    // into the total. 0 for a field outside 1-7 (as soon as one record is looked at).
    int FillFilterValues(uint32_t mode, uint32_t field, ZOT_ConfigObj* object, int showAll);
    // Appends the matching records (all with the filter off) to list, oldest first.
    int FilterReports(uint32_t mode, int filterOn, uint32_t field, uint32_t kind, const char* pattern,
                      ZOT_List<ZOT_SearchReportInfo*>* list);

    // Prints the file index on stdout, one line per report. 1.
    int Show();
    // Empties both lists; next id and change counter back to 0. 1.
    int ClearAll();

    [[nodiscard]] uint32_t GetNextReportId() const { return m_nextReportId; }
    // Raises the next id (never lowers it).
    void RaiseNextReportId(uint32_t id) {
        if (id > m_nextReportId) m_nextReportId = id;
    }
    [[nodiscard]] uint32_t GetChangeCounter() const { return m_changeCounter; }
    [[nodiscard]] ZOT_List<ZOT_SearchReportInfo*>* GetSqlReportList() { return &m_sqlList; }
    // The database rows the last load of the database list left out (ids no report can have), as
    // ZOT_SqlReportList::GetLeftOut names them.
    [[nodiscard]] const std::vector<std::string>& GetSqlLeftOut() const { return m_sqlLeftOut; }
    // The folder of the index file and its journal; while it is empty the user configuration's reports
    // directory counts. The report store sets the folder it works in.
    void SetDirectory(const std::string& directory) { m_directory = directory; }
    // The index file's and the journal's paths (empty without a folder).
    [[nodiscard]] std::string GetIndexFileName() const;
    [[nodiscard]] std::string GetJournalFileName() const;

protected:
    int BuildIndexFileName(char* buffer, uint32_t capacity) const;
    // 1 when text matches pattern in the kind (both compared upper-cased, bounded to 260 bytes).
    static int FilterReport(uint32_t kind, const char* pattern, const char* text);
    int LoadSqlReportIndex();
    // The id of the first record of the mode's list that match takes.
    int FindFirst(uint32_t mode, uint32_t* reportId,
                  const std::function<int(const ZOT_SearchReportInfo*)>& match);
    int AddSqlReportInfo(ZOT_SqlReportInfo* sqlRecord);
    int ClearSqlReportIndex();

private:
    // Save without its bookkeeping of failures.
    int SaveChanges();
    // Appends a record that already carries its id; raises the next id past it.
    int AppendRecord(ZOT_SearchReportInfo* record);
    // Removes the record of the id; 0 when there is none.
    int RemoveRecord(uint32_t reportId);
    // Applies one journal batch (Load).
    int ApplyBatch(const ZOT_ConfigObj& batch);
    // Fills batch with the records added and the ids deleted by ops, the next id and the generation.
    int BuildBatch(const std::vector<std::pair<char, uint32_t>>& ops, uint32_t generation,
                   ZOT_ConfigObj* batch) const;
    [[nodiscard]] uint64_t JournalLimit() const;
    static const char* FieldText(const ZOT_SearchReportInfo* record, uint32_t field);
    // The folder of the index files (see SetDirectory).
    [[nodiscard]] std::string Directory() const;

    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    uint32_t m_nextReportId = 0;
    uint32_t m_changeCounter = 0;
    ZOT_List<ZOT_SearchReportInfo*> m_sqlList;
    std::vector<std::string> m_sqlLeftOut;
    std::unordered_map<uint32_t, Item*> m_byId;    // file index items by report id
    std::unordered_set<uint32_t> m_savedDeletions; // ids the files of the last Load deleted
    // Changes not yet in the files, in order: ('A' added | 'D' deleted, report id).
    std::vector<std::pair<char, uint32_t>> m_pending;
    bool m_needFull = true;      // the next Save writes the whole index file
    bool m_saveFailed = false;   // the last Save failed
    bool m_entryInDoubt = false; // a failed append may be in the journal (HasEntryInDoubt)
    uint32_t m_lastSaveError = 0;
    uint64_t m_journalSize = 0;   // bytes of the journal
    uint64_t m_indexFileSize = 0; // bytes of the index file as last written or read
    uint32_t m_generation = 0;    // of the journal that belongs to the index file
    bool m_staleBatches = false;  // Load met batches of an older generation
    uint64_t m_journalLimit = 0;
    bool m_backgroundFold = false;
    bool m_foldActive = false;  // between BeginFold and FinishFold
    bool m_foldAborted = false; // the running fold must not be put in place
    uint32_t m_foldGeneration = 0;
    // Changes journaled since the fold began (also in the fold's generation).
    std::vector<std::pair<char, uint32_t>> m_sinceFold;
    std::string m_directory;
};
