// ZOT_SearchReport: a file search report — its header, the result records, their directory
// dictionary and the owners of the result files.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libqel/report/ZOT_UserList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_FileTask;
class ZOT_ProgressObj;
class ZOT_SearchCommand;
class ZOT_SearchReporter;
struct tagZOT_SEARCH_RESULT;

// Sort columns (Sort): the result fields a report can be ordered by.
enum : uint32_t {
    ZOT_SORT_FILE_NAME = 1,
    ZOT_SORT_FULL_NAME = 2,
    ZOT_SORT_FILE_SIZE = 4,
    ZOT_SORT_CREATION_DATE = 8,
    ZOT_SORT_MODIFICATION_DATE = 16,
    ZOT_SORT_ACCESS_DATE = 32,
    ZOT_SORT_USER_NAME = 64,
    ZOT_SORT_ATTRIBUTES = 128,
    ZOT_SORT_RULE_NAME = 256,
    ZOT_SORT_RULE_DATA = 512,
};

// Error codes of the report operations (beside errno values from files).
inline constexpr uint32_t ZOT_REPORT_ERR_ARGUMENT = 0x58020001; // missing or unusable argument
inline constexpr uint32_t ZOT_REPORT_ERR_MEMORY = 0x58020002;   // memory exhausted or pool full
inline constexpr uint32_t ZOT_REPORT_ERR_PATH = 0x58020003;     // directory path cannot be stored

// Ownership: the report owns its result records and texts (file pool), its path dictionary, user list,
// inputs and results object; the configuration, user options and parameters given to the constructor
// are borrowed and never freed. Records and texts handed out by GetResult stay valid until ClearData,
// ClearAll, Load, SetContent or destruction. Copies are made with Clone or SetContent only.
//
// Thread-safety: one writer. AddResult and its siblings are single-writer; a multi-threaded engine keeps
// per-thread buffers and merges them into the report from one thread. While the writer runs, pollers
// may read the result totals (GetResultCount, GetResultFiles, GetResultDirs, GetResultSpace) and the
// pool's GetResultCount; every other read needs the writer to be idle.
class ZOT_SearchReport : public ZOT_SearchReportInfo {
public:
    static constexpr uint32_t REPORT_TYPE = 208;
    static constexpr uint32_t VERSION_SIZE = 64;
    static constexpr uint32_t COMMENT_SIZE = 4096;

    ZOT_SearchReport(QEL_Config* config = nullptr, QEL_ConfigUser* userConfig = nullptr,
                     ZOT_ConfigObj* params = nullptr);
    ~ZOT_SearchReport() override;
    ZOT_SearchReport(const ZOT_SearchReport&) = delete;
    ZOT_SearchReport& operator=(const ZOT_SearchReport&) = delete;

    // A new independent report equal to this one (header, records, texts, dictionary, owners, inputs,
    // results object), owned by the caller; null when memory runs out.
    [[nodiscard]] ZOT_SearchReport* Clone() const;
    // Makes this report an independent copy of source (the borrowed pointers stay this report's own).
    // 0 when memory runs out: the report is then empty (ClearAll).
    int SetContent(const ZOT_SearchReport* source);

    [[nodiscard]] uint32_t GetType() const { return REPORT_TYPE; }
    [[nodiscard]] int IsPersistent() const { return m_saved || m_loaded ? 1 : 0; }
    [[nodiscard]] int IsSaved() const { return m_saved; }
    void SetSaved(int saved) { m_saved = saved; }
    [[nodiscard]] int IsLoaded() const { return m_loaded; }
    void SetLoaded(int loaded) { m_loaded = loaded; }
    // 1 when the report was made on this computer (its host name is this host's, letter case aside).
    [[nodiscard]] int IsLocal() const;
    // 1 when the report's date is today's local date.
    [[nodiscard]] int IsCurrent() const;

    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }
    [[nodiscard]] const char* GetVersion() const { return m_version; }
    void SetVersion(const char* text) { QEL_SetText(m_version, text); }
    [[nodiscard]] const char* GetComment() const { return m_comment; }
    void SetComment(const char* text) { QEL_SetText(m_comment, text); }
    [[nodiscard]] uint32_t GetSearchFlags() const { return m_searchFlags; }
    void SetSearchFlags(uint32_t flags) { m_searchFlags = flags; }
    [[nodiscard]] uint32_t GetMaxDisplayResult() const { return m_maxDisplayResult; }
    void SetMaxDisplayResult(uint32_t value) { m_maxDisplayResult = value; }
    [[nodiscard]] int GetShowUsers() const { return m_showUsers; }
    void SetShowUsers(int show) { m_showUsers = show; }

    // The totals of the search ("Total Dirs", "Search Results", ... as the status catalogue names them),
    // filled by UpdateResults.
    [[nodiscard]] ZOT_ConfigObj* GetResults() { return &m_results; }
    [[nodiscard]] const ZOT_ConfigObj* GetResults() const { return &m_results; }
    // The searched inputs: item value the input kind, item name the path (as in the command).
    [[nodiscard]] ZOT_List<uint32_t>* GetInputs() { return &m_inputs; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetInputs() const { return &m_inputs; }
    [[nodiscard]] ZOT_SearchFilePool* GetFilePool() { return m_filePool.get(); }
    [[nodiscard]] const ZOT_SearchFilePool* GetFilePool() const { return m_filePool.get(); }
    [[nodiscard]] QEL_PathHash* GetPathHash() { return &m_pathHash; }
    [[nodiscard]] const QEL_PathHash* GetPathHash() const { return &m_pathHash; }
    [[nodiscard]] ZOT_UserList* GetUserList() { return &m_userList; }
    [[nodiscard]] const ZOT_UserList* GetUserList() const { return &m_userList; }

    // Everything back to a new report: header, records, dictionary, owners, inputs, results object,
    // flags and texts. The borrowed pointers stay. Returns 1.
    int ClearAll();
    // Only the result data leave memory: records, texts, dictionary, owners. The header (with its
    // totals), inputs and results object stay. Returns 1.
    int ClearData();

    // ---- Files and field trees ----------------------------------------------------------------------
    // Writes the native report file (.qvr, layout in QEL_ReportFile.h) to path: a temporary file in the
    // same folder, synced and renamed over path, so an old file is never left half written. compress
    // selects a zlib body; progress (optional) receives 0-100. A reporter (optional) that asks for
    // compression also compresses the body, and receives the progress when no progress is given. On
    // success the report counts as saved. 0 with *error (optional): an errno value or ZOT_CFGFILE_ERR_*.
    int Save(const char* path, ZOT_SearchReporter* reporter, ZOT_ProgressObj* progress, uint32_t* error,
             int compress = 0);
    // Writes the report to path in one of the file formats (QEL_FORMAT_* of libqel/export, not the
    // database) and modes (QEL_REPORT_*: full, compact, summary), in the caller's thread, with the
    // date order and CSV settings of the report's user options. The file lands complete or not at all.
    // 0 with *error (optional): QEL_EXPORT_ERR_*, ZOT_REPORT_ERR_* or an errno value.
    int Export(const char* path, uint32_t format, uint32_t mode, uint32_t* error);
    // Replaces the report by the one saved in path. A file that is not a report, truncated or damaged
    // fails with *error (ZOT_CFGFILE_ERR_FORMAT, _CRC, _DATA, _TOO_LARGE or an errno value) and leaves
    // the report empty (ClearAll). On success the report counts as loaded.
    int Load(const char* path, ZOT_ProgressObj* progress, uint32_t* error);
    // The whole report as a field tree: child object "Header" (SerializeHeader) and the field "Data"
    // holding the directory dictionary, owners and records in the file's binary form. A reporter
    // (optional) is told the progress (100 once the tree is complete).
    int Save(ZOT_ConfigObj* object, ZOT_SearchReporter* reporter) const;
    // Replaces the report by a tree written by Save; on failure the report is left empty.
    int Load(const ZOT_ConfigObj* object);
    // Everything but the result data (records, dictionary, owners): the header record as child "Info",
    // the report's own fields, "Inputs" and "Results".
    int SerializeHeader(ZOT_ConfigObj* object) const;
    int DeserializeHeader(const ZOT_ConfigObj* object);

    // The record at index (deleted ones included: check ZOT_IsResultVisible): 1 and *result (the
    // report's own record), or 0 when index is out of range.
    int GetResult(uint32_t index, tagZOT_FILE_FIND_RESULT** result) const;
    // The full name of a record ("<directory>/<name>"; the name alone when its directory is unknown)
    // into buffer. 1 when it fitted, 0 when cut or an argument is missing.
    int GetFullName(const tagZOT_FILE_FIND_RESULT* record, char* buffer, uint32_t capacity) const;

    // Adds the file of task as a result. Its directory gets an id from the path dictionary once per
    // directory (consecutive results of one directory reuse it). The search flags of command (of the
    // report when command is null) decide the rest: 0x2 records the owner (ownerName, or the task's
    // user name when ownerName is null or empty; an empty name counts as no owner) in the user list
    // with its file count and space; 0x4 and 0x8 record the matching rule and data of result. 0 with
    // *error (optional) when the task is missing or has no file name, or memory runs out.
    int AddResult(const ZOT_SearchCommand* command, const ZOT_FileTask* task, const char* ownerName,
                  const tagZOT_SEARCH_RESULT* result, uint32_t* error);
    // The same for a prepared record (the engine's merge and loaders): record.pathId must be an id of
    // this report's path dictionary (GetPathHash()->GetPathId, once per directory; else ZOT_REPORT_ERR_PATH);
    // ownerName (may be null) replaces record.ownerId when not empty. The texts are copied. nameLength as in
    // ZOT_SearchFilePool::AddResult. *index (optional) receives the new record's index.
    int AddResultRecord(const tagZOT_FILE_FIND_RESULT& record, const char* ownerName, uint32_t* error,
                        uint32_t nameLength = 0xFFFFFFFF, uint32_t* index = nullptr);
    // Marks the record deleted (state 0xFFFFFFFF, which every reader skips) and takes it out of the
    // result totals and its owner's counts. 0 when index is out of range or already deleted.
    int DeleteResult(uint32_t index);

    // Orders the records by one column (ZOT_SORT_*), ascending for order 0, descending otherwise. The
    // sort is stable (equal keys keep their order in either direction); texts compare byte for byte
    // (a missing text sorts as empty); the full name compares as "<directory>/<name>"; owners compare
    // by name (no owner as empty). Deleted records go to the end whatever the order. Indexes change:
    // GetResult(i) afterwards is the i-th in the new order. 0 (logged, order unchanged) for an unknown
    // column or when memory runs out.
    int Sort(uint32_t column, uint32_t order);

    // After a search: header totals of the scan (directories, files and bytes scanned, process time in
    // milliseconds, files per second), the command's identity (id, name, report title, flags, maximum
    // display count), inputs and their description and signature, stop time (now) and start time, and
    // the date, time, host and user texts when they are still empty; then the results object. A null
    // command leaves the command fields as they are. Returns 1, 0 when memory runs out.
    int UpdateResults(const ZOT_SearchCommand* command, uint32_t totalDirs, uint32_t totalFiles,
                      uint64_t totalSpace, uint64_t processTime, double filesPerSec);

private:
    uint32_t OwnerId(const char* name, uint64_t size);
    void ResetResultState();
    int CopyInputs(const ZOT_List<uint32_t>* source);
    int FillResultsObject();

    int m_saved = 0;
    int m_loaded = 0;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    char m_version[VERSION_SIZE] = {};
    char m_comment[COMMENT_SIZE] = {};
    uint32_t m_searchFlags = 0;
    uint32_t m_maxDisplayResult = 0;
    ZOT_ConfigObj m_results{"Results"};
    ZOT_List<uint32_t> m_inputs;
    std::unique_ptr<ZOT_SearchFilePool> m_filePool;
    QEL_PathHash m_pathHash;
    ZOT_UserList m_userList;
    uint64_t m_reportWords64[2] = {};
    uint32_t m_reportWords32[3] = {};
    int m_showUsers = 0;

    // Last directory and owner seen by AddResult: ids are looked up once per run of equal texts.
    std::string m_lastDir;
    bool m_lastDirValid = false;
    uint32_t m_lastDirId = QEL_PathHash::NO_ID;
    // Owner name -> record, so that a result's owner costs one hash lookup however many owners there
    // are (the user list itself is searched by walking it). The index is rebuilt whenever the list's
    // shape (count, next id, head, tail) is not the one it was built for, e.g. after a load or a clear.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct ListShape {
        uint32_t count = 0;
        uint32_t nextId = 0;
        const void* head = nullptr;
        const void* tail = nullptr;
        bool operator==(const ListShape&) const = default;
    };
    [[nodiscard]] ListShape OwnerListShape() const;
    std::unordered_map<std::string, ZOT_UserInfo*, NameHash, std::equal_to<>> m_ownerIndex;
    ListShape m_ownerIndexShape;
};
