// The report store: file names and ids, adding, importing, caching, pruning and deleting reports.
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_OpenBeneath.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetSha256.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"
#include "libtrov/reports/ZOT_SearchReportDisplay.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t PATH_SIZE = 4096;
constexpr uint32_t ERROR_TEXT_SIZE = 4096;
constexpr const char* STAGE_PREFIX = ".report_stage_";
// "/report_" + ten digits + ".qvr": the longest file part a 32-bit id gives.
constexpr size_t LONGEST_FILE_PART = 22;

// 1 when both reports hold the same results in the same order: what the search found (name, folder, size,
// times, type, attributes, rule texts, deleted or not), not how a viewer marked them.
int HoldsSameResults(const ZOT_SearchReport& a, const ZOT_SearchReport& b) {
    const ZOT_SearchFilePool* pa = a.GetFilePool();
    const ZOT_SearchFilePool* pb = b.GetFilePool();
    const uint32_t count = pa->GetResultCount();
    if (count != pb->GetResultCount()) return 0;
    auto same = [](const char* x, const char* y) {
        return (x == nullptr) == (y == nullptr) && (!x || strcmp(x, y) == 0);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const tagZOT_FILE_FIND_RESULT* x = pa->GetRecord(i);
        const tagZOT_FILE_FIND_RESULT* y = pb->GetRecord(i);
        if (x->size != y->size || x->type != y->type || x->attributes != y->attributes ||
            x->fileDate.creationTime != y->fileDate.creationTime ||
            x->fileDate.lastWriteTime != y->fileDate.lastWriteTime ||
            x->fileDate.lastAccessTime != y->fileDate.lastAccessTime ||
            (x->state == 0xFFFFFFFF) != (y->state == 0xFFFFFFFF) || !same(x->fileName, y->fileName) ||
            !same(x->ruleName, y->ruleName) || !same(x->ruleData, y->ruleData) ||
            !same(a.GetPathHash()->GetPath(x->pathId), b.GetPathHash()->GetPath(y->pathId)))
            return 0;
    }
    return 1;
}

// The id of a report file name written by BuildReportFileName ("report_000042.qvr"), else -1.
int64_t ReportIdOfName(const char* name) {
    if (strncmp(name, "report_", 7) != 0) return -1;
    const char* digits = name + 7;
    size_t n = 0;
    uint64_t id = 0;
    while (digits[n] >= '0' && digits[n] <= '9' && n < 11)
        id = id * 10 + static_cast<uint64_t>(digits[n++] - '0');
    if (n < 6 || n > 10 || id > 0xFFFFFFFFull || strcmp(digits + n, ".qvr") != 0) return -1;
    char canonical[32];
    snprintf(canonical, sizeof(canonical), "report_%.6" PRIu64 ".qvr", id);
    return strcmp(canonical, name) == 0 ? static_cast<int64_t>(id) : -1;
}

// The ids of the report file names in the folder, ascending; false when it cannot be read.
bool ReportIdsIn(const char* folder, std::vector<uint32_t>* ids) {
    DIR* d = opendir(folder);
    if (!d) return false;
    while (dirent* entry = readdir(d)) {
        const int64_t id = ReportIdOfName(entry->d_name);
        if (id >= 0) ids->push_back(static_cast<uint32_t>(id));
    }
    closedir(d);
    std::sort(ids->begin(), ids->end());
    return true;
}

} // namespace

ZOT_SearchReportManager::ZOT_SearchReportManager(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                 ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_index(config, userConfig, params) {
    m_index.SetBackgroundFold(true);
}

ZOT_SearchReportManager::~ZOT_SearchReportManager() {
    StopFolding();
    ClearAll();
}

void ZOT_SearchReportManager::StopFolding() {
    {
        std::lock_guard<std::mutex> lock(m_foldLock);
        m_foldStop.store(true);
    }
    m_foldCond.notify_all();
    if (m_foldThread.joinable()) m_foldThread.join();
}

void ZOT_SearchReportManager::FoldLoop() {
    // Records taken into the snapshot per hold of the store's lock: a few milliseconds.
    constexpr size_t SLICE = 250;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_foldLock);
            m_foldCond.wait(lock, [this] { return m_foldWanted || m_foldStop.load(); });
            if (m_foldStop.load()) return;
            m_foldWanted = false;
        }
        ZOT_SearchReportIndex::Fold fold;
        {
            Guard lock(this);
            if (!m_index.IsFoldDue() || !m_index.BeginFold(&fold)) continue;
        }
        bool more = true;
        while (more && !m_foldStop.load()) {
            {
                Guard lock(this);
                more = m_index.FoldSlice(&fold, SLICE) != 0;
            }
            // The lock is not fair: a pause lets a waiting request in before the next slice.
            if (more) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!m_foldStop.load()) ZOT_SearchReportIndex::WriteFold(&fold);
        Guard lock(this);
        if (m_foldStop.load()) fold.failed = true;
        m_index.FinishFold(&fold);
    }
}

int ZOT_SearchReportManager::BuildReportFileName(uint32_t reportId, char* buffer, uint32_t capacity) const {
    if (!buffer || !capacity) return 0;
    buffer[0] = 0;
    // Before Init the configuration's folder counts (read under its own lock: never under the store's).
    const std::string dir = !m_directory.empty()
                                ? m_directory
                                : (m_userConfig ? std::string(m_userConfig->GetReportsDirectory()) : "");
    const int n = snprintf(buffer, capacity, "%s/report_%.6" PRIu32 ".qvr", dir.c_str(), reportId);
    if (n < 0 || static_cast<uint32_t>(n) >= capacity) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

ZOT_SearchReportManager::ReportPtr ZOT_SearchReportManager::NewReport() const {
    ReportPtr report(new (std::nothrow) ZOT_SearchReport(m_config, m_userConfig, m_params));
    if (!ZOT_IsCreated(report.get())) return nullptr;
    return report;
}

// ---- Init and recovery ----------------------------------------------------------------------------

int ZOT_SearchReportManager::Init() {
    if (!m_userConfig) return 0;
    // The configuration's lock comes before the store's: read the folder first.
    const std::string directory = m_userConfig->GetReportsDirectory();
    Guard lock(this);
    m_directory = directory;
    m_index.SetDirectory(directory);
    m_queuedDeletes.clear();
    const char* dir = m_directory.c_str();
    if (!ZOT_IsPathExists(dir) && !ZOT_CreateDirectory(dir)) {
        ZOT_REPORT(5, "Cannot create reports directory - %s", dir);
        return 0;
    }
    // Every report file name must fit the index record's file name field.
    if (strlen(dir) + LONGEST_FILE_PART >= ZOT_SearchReportInfo::TEXT_SIZE) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::Init: Reports directory path too long - %s", dir);
        return 0;
    }
    // Reports staged by an add that never finished (the process ended) belong to nobody.
    if (DIR* d = opendir(dir)) {
        while (dirent* entry = readdir(d))
            if (strncmp(entry->d_name, STAGE_PREFIX, strlen(STAGE_PREFIX)) == 0)
                unlinkat(dirfd(d), entry->d_name, 0);
        closedir(d);
    }
    // An index file a fold staged and never put in place, and the journal it would have restarted.
    for (const std::string& file :
         {m_index.GetIndexFileName() + ".fold", m_index.GetJournalFileName() + ".fold"})
        unlink(file.c_str());
    // Index files and uploads whose writing never finished.
    if (const uint32_t removed = ZOT_ReplaceFile::RemoveLeftovers(dir, nullptr))
        ZOT_REPORT(3, "ZOT_SearchReportManager::Init: %" PRIu32 " unfinished temporary files removed from %s",
                   removed, dir);
    if (m_index.Load()) return Reconcile();
    const std::string indexFile = m_index.GetIndexFileName();
    ZOT_REPORT(
        4, "ZOT_SearchReportManager::Init: Report index damaged, rebuilding it from the report files - %s",
        indexFile.c_str());
    for (const std::string& file : {indexFile, m_index.GetJournalFileName()})
        if (ZOT_IsFileExists(file.c_str()) && !ZOT_ConfigFile::KeepBadFile(file.c_str())) return 0;
    if (!RebuildIndex()) return 0;
    return SaveIndex();
}

int ZOT_SearchReportManager::AdoptReportFile(uint32_t reportId, const char* path, bool* failed) {
    *failed = false;
    ReportPtr report = NewReport();
    uint32_t error = 0;
    if (!report || !report->Load(path, nullptr, &error)) {
        ZOT_REPORT(4, "ZOT_SearchReportManager::RebuildIndex: Report file skipped - %s: %s", path,
                   QEL_ReportFile::GetErrorText(error).c_str());
        return 0;
    }
    auto* record = new (std::nothrow) ZOT_SearchReportInfo();
    if (!ZOT_IsCreated(record)) {
        delete record;
        *failed = true;
        return 0;
    }
    record->SetReportData(report.get());
    record->SetReportId(reportId);
    record->SetCommandId(report->GetCommandId());
    record->SetFileName(path);
    if (!m_index.AddRecord(record)) {
        delete record;
        *failed = true;
        return 0;
    }
    return 1;
}

int ZOT_SearchReportManager::Reconcile() {
    bool changed = false;
    // Entries whose file is gone: an add stopped before its rename, a file removed by hand.
    std::vector<uint32_t> missing;
    for (const auto* item = m_index.GetHead(); item; item = item->GetNext()) {
        struct stat st {};
        const std::string path = ReportFileOf(item->GetData()->GetReportId(), item->GetData());
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            missing.push_back(item->GetData()->GetReportId());
    }
    for (uint32_t id : missing) {
        ZOT_REPORT(4, "ZOT_SearchReportManager::Init: Report file missing, entry %" PRIu32 " dropped", id);
        m_index.DeleteReport(id);
        changed = true;
    }
    // Report files no entry knows: a delete stopped before its unlink, or a file brought in from outside.
    std::vector<uint32_t> ids;
    if (!ReportIdsIn(m_directory.c_str(), &ids)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::Init: Cannot read reports directory - %s",
                   m_directory.c_str());
        return 0;
    }
    for (uint32_t id : ids) {
        if (m_index.GetReportInfo(0, id, nullptr)) continue;
        char path[PATH_SIZE];
        if (!BuildReportFileName(id, path, PATH_SIZE)) continue;
        // An id never given is taken over; one given before belongs to a deleted report.
        if (id != ZOT_SearchReportIndex::NO_REPORT_ID && id >= m_index.GetNextReportId()) {
            bool failed = false;
            if (AdoptReportFile(id, path, &failed)) {
                ZOT_REPORT(3, "ZOT_SearchReportManager::Init: Report file without entry adopted - %s", path);
                changed = true;
                continue;
            }
            if (failed) return 0;
        }
        // The index files hold its deletion: a stop came between the save and the unlink.
        if (m_index.IsDeletionSaved(id)) {
            if (unlink(path) == 0 || errno == ENOENT) {
                ZOT_REPORT(3, "ZOT_SearchReportManager::Init: Report file of a deleted report removed - %s",
                           path);
                continue;
            }
            ZOT_REPORT(4, "ZOT_SearchReportManager::Init: Cannot remove the file of a deleted report %s (%s)",
                       path, strerror(errno));
            continue;
        }
        if (id == ZOT_SearchReportIndex::NO_REPORT_ID)
            ZOT_REPORT(4, "ZOT_SearchReportManager::Init: Report id out of range refused - %s", path);
        else
            ZOT_REPORT(4, "ZOT_SearchReportManager::Init: Report file without entry set aside - %s", path);
        ZOT_ConfigFile::KeepBadFile(path);
    }
    return changed ? SaveIndex() : 1;
}

int ZOT_SearchReportManager::SaveIndex() {
    if (!m_index.Save()) return 0;
    if (m_index.IsFoldDue()) {
        std::lock_guard<std::mutex> lock(m_foldLock);
        if (!m_foldStop.load()) {
            m_foldWanted = true;
            if (!m_foldThread.joinable()) m_foldThread = std::thread([this] { FoldLoop(); });
            m_foldCond.notify_one();
        }
    }
    return 1;
}

int ZOT_SearchReportManager::SettleFailedSave() {
    if (!m_index.HasEntryInDoubt()) return 1;
    // The change is taken back in memory: a whole index written from it makes the journal that may hold
    // the change stale. Until that succeeds, every save writes the whole index first.
    if (SaveIndex()) return 1;
    ZOT_REPORT(
        5, "ZOT_SearchReportManager::SettleFailedSave: a change of the report index that failed may still "
           "be read at the next start: the index is written whole at the next save");
    return 0;
}

int ZOT_SearchReportManager::DeleteEntries(std::vector<uint32_t> ids, uint32_t* error) {
    // Deletions asked for without a save go with this one.
    ids.insert(ids.begin(), m_queuedDeletes.begin(), m_queuedDeletes.end());
    m_queuedDeletes.clear();
    std::vector<std::string> files;
    files.reserve(ids.size());
    for (uint32_t id : ids) {
        ZOT_SearchReportInfo* info = nullptr;
        // The file the entry records (an index that was tampered with never names one outside the folder).
        files.push_back(ReportFileOf(id, m_index.GetReportInfo(0, id, &info) ? info : nullptr));
    }
    ZOT_SearchReportIndex::Taken taken;
    m_index.TakeReports(ids, &taken);
    if (!SaveIndex()) {
        // Not deleted: the entries return, and caches, displays and files were never touched.
        m_index.PutBack(&taken);
        const uint32_t code = m_index.GetLastSaveError() ? m_index.GetLastSaveError() : ZOT_REPORT_ERR_INDEX;
        if (error) *error = SettleFailedSave() ? code : ZOT_ERROR_OUTCOME_UNKNOWN;
        return 0;
    }
    for (uint32_t id : ids) {
        Remove(&m_localCache, id);
        m_displays.erase(id);
    }
    // The files go once the index holds the deletion: a crash in between leaves files that no entry
    // knows, which the next start removes, never an entry whose file is gone.
    ZOT_ReportStoreFault::Reach("delete.indexed");
    for (const std::string& file : files)
        if (unlink(file.c_str()) != 0 && errno != ENOENT)
            ZOT_REPORT(4, "ZOT_SearchReportManager::DeleteReport: Cannot remove %s (%s)", file.c_str(),
                       strerror(errno));
    // The journal holds the deletions already: a file that a crash brings back is one the next start
    // finds deleted by the journal and removes.
    if (const uint32_t code = ZOT_SyncFolder(m_directory.c_str()))
        ZOT_REPORT(4, "ZOT_SearchReportManager::DeleteReport: Cannot sync the reports folder %s (%s)",
                   m_directory.c_str(), strerror(static_cast<int>(code)));
    ZOT_ReportStoreFault::Reach("delete.unlinked");
    return 1;
}

int ZOT_SearchReportManager::Prune(uint32_t keep) {
    if (keep == 0) keep = UINT32_MAX;
    std::vector<uint32_t> oldest;
    const uint32_t count = m_index.Count();
    for (const auto* item = m_index.GetHead(); item && count - oldest.size() > keep; item = item->GetNext())
        oldest.push_back(item->GetData()->GetReportId());
    if (oldest.empty() && m_queuedDeletes.empty()) return 1;
    return DeleteEntries(std::move(oldest));
}

std::string ZOT_SearchReportManager::ReportFileOf(uint32_t reportId, const ZOT_SearchReportInfo* info) const {
    char canonical[PATH_SIZE];
    BuildReportFileName(reportId, canonical, PATH_SIZE);
    if (!info || !info->GetFileName()[0] || strcmp(info->GetFileName(), canonical) == 0) return canonical;
    // An entry written elsewhere (or tampered with) never leads outside the folder.
    char resolved[PATH_SIZE];
    uint32_t error = 0;
    if (!m_directory.empty() &&
        ZOT_ResolveBeneath(m_directory.c_str(), info->GetFileName(), 0, resolved, PATH_SIZE, &error))
        return resolved;
    return canonical;
}

int ZOT_SearchReportManager::RebuildIndex() {
    m_index.ClearAll();
    const char* dir = m_directory.c_str();
    std::vector<uint32_t> ids;
    if (!ReportIdsIn(dir, &ids)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::RebuildIndex: Cannot read reports directory - %s", dir);
        return 0;
    }
    uint32_t restored = 0;
    for (uint32_t id : ids) {
        char path[PATH_SIZE];
        BuildReportFileName(id, path, PATH_SIZE);
        if (id == ZOT_SearchReportIndex::NO_REPORT_ID) {
            ZOT_REPORT(4, "ZOT_SearchReportManager::RebuildIndex: Report id out of range refused - %s", path);
            ZOT_ConfigFile::KeepBadFile(path);
            continue;
        }
        bool failed = false;
        if (AdoptReportFile(id, path, &failed)) {
            ++restored;
        } else if (failed) {
            return 0;
        } else {
            // Kept for inspection, out of the way of the next start, which would otherwise meet a report
            // file without entry.
            ZOT_ConfigFile::KeepBadFile(path);
        }
        // A report file that did not load keeps its id: a new report never takes its name.
        m_index.RaiseNextReportId(id + 1);
    }
    ZOT_REPORT(3, "ZOT_SearchReportManager::RebuildIndex: %" PRIu32 " reports restored from %s", restored,
               dir);
    return 1;
}

// ---- Adding ----------------------------------------------------------------------------------------

int ZOT_SearchReportManager::StageReport(ZOT_SearchReport* report, ZOT_ProgressObj* progress,
                                         std::string* staged, uint32_t* error) {
    *error = 0;
    if (!report || !m_userConfig) {
        *error = EINVAL;
        return 0;
    }
    std::string directory;
    {
        Guard lock(this);
        directory = m_directory;
    }
    std::string name = directory + "/" + STAGE_PREFIX + "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: Cannot create report file in %s (%s)",
                   directory.c_str(), strerror(errno));
        return 0;
    }
    close(fd);
    if (!report->Save(name.c_str(), nullptr, progress, error)) {
        // A staged file is no report, whatever a failing disk left of it: the store failed, and that is
        // known.
        if (*error == ZOT_ERROR_OUTCOME_UNKNOWN) *error = EIO;
        ZOT_REPORT(5,
                   "ZOT_SearchReportManager::AddReport: Cannot save report file - %s: %s (ERR:%" PRIu32 ")",
                   name.c_str(), ZOT_GetErrorText(*error).c_str(), *error);
        ZOT_DeleteFileEx(name.c_str(), 0xFFFFFFFF, nullptr);
        return 0;
    }
    *staged = std::move(name);
    return 1;
}

int ZOT_SearchReportManager::CommitStaged(const std::string& staged, ZOT_SearchCommand* command,
                                          const ZOT_SearchReport* report, uint32_t* reportId,
                                          uint32_t* error) {
    char path[PATH_SIZE];
    const uint32_t id = m_index.GetNextReportId();
    if (id == 0xFFFFFFFF || !BuildReportFileName(id, path, PATH_SIZE)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: No report id left");
        ZOT_DeleteFileEx(staged.c_str(), 0xFFFFFFFF, nullptr);
        if (error) *error = ZOT_REPORT_ERR_INDEX;
        return 0;
    }
    // Under the lock the next id is ours. The index records the entry before the file takes its name: a
    // crash in between leaves an entry without a file, which the next start drops, never a report file
    // that no entry knows.
    uint32_t added = 0;
    if (!m_index.AddReport(command, report, path, &added)) {
        ZOT_DeleteFileEx(staged.c_str(), 0xFFFFFFFF, nullptr);
        if (error) *error = ZOT_REPORT_ERR_INDEX;
        return 0;
    }
    if (!SaveIndex()) {
        m_index.UndoAdd(added);
        // An entry that a start still reads finds no file, and is dropped: the add failed either way.
        SettleFailedSave();
        ZOT_DeleteFileEx(staged.c_str(), 0xFFFFFFFF, nullptr);
        if (error) *error = m_index.GetLastSaveError() ? m_index.GetLastSaveError() : ZOT_REPORT_ERR_INDEX;
        return 0;
    }
    ZOT_ReportStoreFault::Reach("add.indexed");
    if (rename(staged.c_str(), path) != 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: Cannot rename %s to %s (%s)", staged.c_str(), path,
                   strerror(errno));
        ZOT_DeleteFileEx(staged.c_str(), 0xFFFFFFFF, nullptr);
        // Should this save fail too, the next start drops the entry whose file never came.
        m_index.DeleteReport(added);
        SaveIndex();
        return 0;
    }
    // A report whose name a crash may still take back is not stored: it is taken back as a failed
    // rename is.
    if (const uint32_t code = ZOT_SyncFolder(m_directory.c_str())) {
        if (error) *error = code;
        ZOT_REPORT(
            5, "ZOT_SearchReportManager::AddReport: Cannot sync the reports folder %s after storing %s (%s)",
            m_directory.c_str(), path, strerror(static_cast<int>(code)));
        if (error) *error = TakeBackRenamed(added, path) ? code : ZOT_ERROR_OUTCOME_UNKNOWN;
        return 0;
    }
    ZOT_ReportStoreFault::Reach("add.renamed");
    if (reportId) *reportId = added;
    return 1;
}

int ZOT_SearchReportManager::TakeBackRenamed(uint32_t reportId, const char* path) {
    m_index.DeleteReport(reportId);
    // A saved deletion makes the next start remove a file that stays; an entry a failed save leaves is
    // dropped there once its file is gone for good. Either one makes the add a failed one.
    const bool indexed = SaveIndex() != 0;
    const bool unlinked = unlink(path) == 0 || errno == ENOENT;
    if (indexed) return 1;
    if (unlinked && ZOT_SyncFolder(m_directory.c_str()) == 0) return 1;
    // The index the next start reads may still hold the entry, and its file may still be there: the
    // running store no longer lists it, and the next save (the stop's at the latest) writes the index
    // whole.
    ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: %s may still be listed at the next start", path);
    return 0;
}

int ZOT_SearchReportManager::AddReport(ZOT_SearchCommand* command, ZOT_SearchReport* report,
                                       uint32_t* reportId, ZOT_ProgressObj* progress, uint32_t* outError) {
    std::string staged;
    uint32_t ignored = 0;
    uint32_t& error = outError ? *outError : ignored;
    error = 0;
    if (!StageReport(report, progress, &staged, &error)) return 0;
    ZOT_ReportStoreFault::Reach("add.staged");
    // "Keep Last Report Files": the file store's own limit (the database keeps its own, see
    // ZOT_SqlManager::ExportReport); 0 is no limit.
    const uint32_t limit = m_userConfig->GetMaxReportFiles();
    Guard lock(this);
    if (!CommitStaged(staged, command, report, reportId, &error)) return 0;
    // Only a stored report makes room: the oldest ones go after it. The report is stored by now, so a
    // pruning that fails (logged) keeps the old reports until the next add, and must not make this one
    // look lost.
    if (!Prune(limit))
        ZOT_REPORT(4,
                   "ZOT_SearchReportManager::AddReport: the oldest reports beyond the limit of %" PRIu32
                   " stay until the next report is stored",
                   limit);
    return 1;
}

int ZOT_SearchReportManager::IsStoredAlready(uint32_t mode, const ZOT_SearchReport* report,
                                             const std::string& staged, uint32_t* reportId, int* stored) {
    uint32_t existing = ZOT_SearchReportIndex::NO_REPORT_ID;
    if (mode != ZOT_REPORTS_MODE_FILES) {
        if (!m_index.IsReportExists(mode, report, &existing)) return 0;
    } else {
        // The header is no proof: a report of the same key, counts and times may hold other results. Each
        // stored file of that header is read as it was stored (not the cache, whose marks viewers change).
        for (auto* item = m_index.GetHead(); item && existing == ZOT_SearchReportIndex::NO_REPORT_ID;
             item = item->GetNext()) {
            const ZOT_SearchReportInfo* info = item->GetData();
            if (!info || !info->IsSameReport(report)) continue;
            ReportPtr kept = NewReport();
            uint32_t error = 0;
            if (kept && kept->Load(ReportFileOf(info->GetReportId(), info).c_str(), nullptr, &error) &&
                HoldsSameResults(*kept, *report))
                existing = info->GetReportId();
        }
        if (existing == ZOT_SearchReportIndex::NO_REPORT_ID) return 0;
    }
    ZOT_DeleteFileEx(staged.c_str(), 0xFFFFFFFF, nullptr);
    if (reportId) *reportId = existing;
    if (stored) *stored = 1;
    return 1;
}

int ZOT_SearchReportManager::AddReportEx(uint32_t mode, ZOT_SearchReport* report, uint32_t* reportId,
                                         int* stored, uint32_t* outError) {
    std::string staged;
    uint32_t ignored = 0;
    uint32_t& error = outError ? *outError : ignored;
    error = 0;
    if (stored) *stored = 0;
    if (!StageReport(report, nullptr, &staged, &error)) return 0;
    ZOT_ReportStoreFault::Reach("add.staged");
    Guard lock(this);
    if (IsStoredAlready(mode, report, staged, reportId, stored)) return 1;
    return CommitStaged(staged, nullptr, report, reportId, &error);
}

int ZOT_SearchReportManager::ImportReport(uint32_t mode, const char* file, uint32_t* error,
                                          uint32_t* reportId, int* stored) {
    uint32_t code = 0;
    if (error) *error = 0;
    if (stored) *stored = 0;
    std::string directory;
    {
        Guard lock(this);
        directory = m_directory;
    }
    // Where the name really leads, resolved beneath the reports directory: no link or ".." leads out.
    char resolved[PATH_SIZE];
    struct stat st {};
    if (!file || directory.empty() ||
        !ZOT_ResolveBeneath(directory.c_str(), file, 0, resolved, PATH_SIZE, &code) ||
        lstat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::ImportReport: File outside the reports directory - %s",
                   file ? file : "");
        if (error) *error = code == ENOENT ? ENOENT : EACCES;
        return 0;
    }
    file = resolved;
    // A file of the store itself is never taken as an upload: renaming it would orphan its entry.
    const char* base = ZOT_GetFileName(file);
    if (ReportIdOfName(base) >= 0 || strcmp(base, ZOT_SearchReportIndex::INDEX_FILE_NAME) == 0 ||
        strcmp(base, ZOT_SearchReportIndex::JOURNAL_FILE_NAME) == 0) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::ImportReport: File belongs to the store - %s", file);
        if (error) *error = EINVAL;
        return 0;
    }
    ReportPtr report = NewReport();
    if (!report) {
        if (error) *error = ZOT_REPORT_ERR_MEMORY;
        return 0;
    }
    if (!report->Load(file, nullptr, &code)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::ImportReport: Cannot load report file - %s: %s", file,
                   QEL_ReportFile::GetErrorText(code).c_str());
        if (error) *error = code;
        return 0;
    }
    Guard lock(this);
    if (IsStoredAlready(mode, report.get(), file, reportId, stored)) return 1;
    if (!CommitStaged(file, nullptr, report.get(), reportId, &code)) {
        if (error) *error = code == ZOT_REPORT_ERR_INDEX || code == 0 ? ZOT_REPORT_ERR_INDEX : code;
        return 0;
    }
    return 1;
}

// ---- Caches ----------------------------------------------------------------------------------------

ZOT_SearchReportManager::Cache* ZOT_SearchReportManager::CacheOf(uint32_t mode) {
    if (mode == ZOT_REPORTS_MODE_FILES) return &m_localCache;
    if (mode == ZOT_REPORTS_MODE_DATABASE) return &m_sqlCache;
    return nullptr;
}

ZOT_SearchReportManager::ReportPtr ZOT_SearchReportManager::Find(const Cache& cache, uint32_t reportId,
                                                                 const std::string& stamp) {
    for (const CacheEntry& entry : cache)
        if (entry.id == reportId && entry.stamp == stamp) return entry.report;
    return nullptr;
}

void ZOT_SearchReportManager::Insert(Cache* cache, uint32_t reportId, ReportPtr report, std::string stamp) {
    // A copy of the id read as something else is stale.
    Remove(cache, reportId);
    cache->push_back({reportId, std::move(stamp), std::move(report)});
    // The oldest load goes first; the one just added is at the back and stays.
    while (cache->size() > CACHE_SIZE)
        cache->pop_front();
}

void ZOT_SearchReportManager::Remove(Cache* cache, uint32_t reportId) {
    cache->erase(
        std::remove_if(cache->begin(), cache->end(), [&](const CacheEntry& e) { return e.id == reportId; }),
        cache->end());
}

// ---- Reading ---------------------------------------------------------------------------------------

int ZOT_SearchReportManager::GetReport(uint32_t mode, uint32_t reportId, ReportPtr* report, uint32_t* error,
                                       std::string* reason) {
    if (error) *error = 0;
    if (reason) reason->clear();
    uint32_t code = 0;
    int ok = 0;
    if (mode == ZOT_REPORTS_MODE_FILES)
        ok = GetReportLocal(reportId, report, &code);
    else if (mode == ZOT_REPORTS_MODE_DATABASE)
        ok = GetReportSql(reportId, report, reason);
    else
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: invalid reports mode - %" PRIu32, mode);
    if (error) *error = code;
    if (!ok && reason && reason->empty()) *reason = GetAccessFailureText(reportId, code);
    return ok;
}

std::string ZOT_SearchReportManager::GetAccessFailureText(uint32_t reportId, uint32_t error) {
    std::string text = "Cannot access report - " + std::to_string(reportId);
    if (error) text += ": " + QEL_ReportFile::GetErrorText(error);
    return text;
}

std::string ZOT_SearchReportManager::GetStoreFailureText(uint32_t error) {
    if (error == ZOT_REPORT_ERR_INDEX) return "the report index could not take it";
    return QEL_ReportFile::GetErrorText(error);
}

int ZOT_SearchReportManager::GetReportLocal(uint32_t reportId, ReportPtr* report, uint32_t* loadError) {
    std::string path;
    {
        Guard lock(this);
        if (ReportPtr cached = Find(m_localCache, reportId)) {
            if (report) *report = std::move(cached);
            return 1;
        }
        ZOT_SearchReportInfo* info = nullptr;
        if (!m_index.GetReportInfo(0, reportId, &info)) {
            ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Invalid report ID - %" PRIu32, reportId);
            return 0;
        }
        path = ReportFileOf(reportId, info);
    }
    // The file is read without the lock: other calls go on meanwhile.
    ReportPtr loaded = NewReport();
    if (!loaded) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Cannot create report object");
        return 0;
    }
    uint32_t error = 0;
    if (!loaded->Load(path.c_str(), nullptr, &error)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Cannot load report file - %s: %s", path.c_str(),
                   QEL_ReportFile::GetErrorText(error).c_str());
        if (loadError) *loadError = error;
        return 0;
    }
    Guard lock(this);
    if (ReportPtr cached = Find(m_localCache, reportId)) {
        if (report) *report = std::move(cached);
        return 1;
    }
    if (!m_index.GetReportInfo(0, reportId, nullptr)) {
        // Deleted while it was being read.
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Invalid report ID - %" PRIu32, reportId);
        return 0;
    }
    Insert(&m_localCache, reportId, loaded);
    if (report) *report = std::move(loaded);
    return 1;
}

std::string ZOT_SearchReportManager::SqlSourceKey() const {
    if (!m_userConfig) return std::string();
    // The tables' prefix too: another prefix reads other tables of the same database.
    char prefix[260] = "";
    if (m_params) m_params->GetField("sql_table_prefix", prefix, sizeof(prefix));
    return std::string(m_userConfig->GetOdbcDataSource()) + '\n' + m_userConfig->GetOdbcUser() + '\n' +
           prefix;
}

int ZOT_SearchReportManager::ConnectSql(ZOT_SqlManager* manager, const char* prefix) {
    if (!m_userConfig || !m_userConfig->GetEnableOdbc()) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::%s: SQL Database is not configured", prefix);
        return 0;
    }
    char errorText[ERROR_TEXT_SIZE] = {};
    if (!manager->Connect(m_userConfig->GetOdbcDataSource(), m_userConfig->GetOdbcUser(),
                          m_userConfig->GetOdbcPassword(), errorText, ERROR_TEXT_SIZE)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::%s: Unable to connect to the specified ODBC data source.",
                   prefix);
        ZOT_REPORT(5, "%s", errorText);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportManager::LoadSqlWith(ZOT_SqlManager* manager, uint32_t reportId, ZOT_SearchReport* report,
                                         const char* prefix, std::string* reason) {
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    int ok = reporter.StartProcess(manager, report, reportId, ZOT_REPORTER_OP_LOAD);
    if (ok) {
        while (reporter.GetProcessStatus() == ZOT_STATUS_RUNNING)
            reporter.Wait(100);
        ok = reporter.GetProcessStatus() == ZOT_STATUS_FINISHED;
    }
    if (ok) return 1;
    // The user's line first: a refused call tells its client the first one (which row, and why).
    if (!manager->GetFailureText().empty()) {
        const std::string text =
            "Cannot access report - " + std::to_string(reportId) + ": " + manager->GetFailureText();
        ZOT_REPORT(5, "%s", text.c_str());
        if (reason) *reason = text;
    }
    ZOT_REPORT(5, "ZOT_SearchReportManager::%s: Cannot load SQL database report.", prefix);
    return 0;
}

int ZOT_SearchReportManager::DoLoadSql(uint32_t reportId, ZOT_SearchReport* report, const char* prefix) {
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    if (!ConnectSql(&manager, prefix)) return 0;
    return LoadSqlWith(&manager, reportId, report, prefix);
}

int ZOT_SearchReportManager::GetReportSql(uint32_t reportId, ReportPtr* report, std::string* reason) {
    const std::string source = SqlSourceKey();
    {
        // Reports read from another data source are no reports of this one.
        Guard lock(this);
        if (source != m_sqlSource) {
            m_sqlCache.clear();
            m_sqlSource = source;
        }
    }
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    if (!ConnectSql(&manager, "GetReportSql")) return 0;
    // The rows as they are now decide whether the copy is still this report.
    std::string stamp;
    if (!manager.GetReportStamp(reportId, &stamp)) {
        const std::string text =
            "Cannot access report - " + std::to_string(reportId) + ": " + manager.GetFailureText();
        ZOT_REPORT(5, "%s", text.c_str());
        if (reason) *reason = text;
        return 0;
    }
    {
        Guard lock(this);
        if (ReportPtr cached = Find(m_sqlCache, reportId, stamp)) {
            if (report) *report = std::move(cached);
            return 1;
        }
    }
    ReportPtr loaded = NewReport();
    if (!loaded) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReportSql: Cannot create report object");
        return 0;
    }
    if (!LoadSqlWith(&manager, reportId, loaded.get(), "GetReportSql", reason)) return 0;
    Guard lock(this);
    // Kept under the stamp of the rows it was read from (they may have changed since the stamp above).
    // Read from a data source the options no longer name: handed out, not kept.
    if (m_sqlSource == source) Insert(&m_sqlCache, reportId, loaded, manager.GetReadStamp());
    if (report) *report = std::move(loaded);
    return 1;
}

int ZOT_SearchReportManager::LoadReport(uint32_t mode, uint32_t reportId, ZOT_SearchReport* report,
                                        ZOT_ProgressObj* progress) {
    if (mode == ZOT_REPORTS_MODE_FILES) return LoadReportLocal(reportId, report, progress);
    if (mode == ZOT_REPORTS_MODE_DATABASE) return LoadReportSql(reportId, report);
    ZOT_REPORT(5, "ZOT_SearchReportManager::LoadReport: invalid reports mode - %" PRIu32, mode);
    return 0;
}

int ZOT_SearchReportManager::LoadReportLocal(uint32_t reportId, ZOT_SearchReport* report,
                                             ZOT_ProgressObj* progress) {
    std::string path;
    {
        Guard lock(this);
        ZOT_SearchReportInfo* info = nullptr;
        if (!m_index.GetReportInfo(0, reportId, &info)) {
            ZOT_REPORT(5, "ZOT_SearchReportManager::LoadReportLocal: Invalid report ID - %" PRIu32, reportId);
            return 0;
        }
        path = ReportFileOf(reportId, info);
    }
    uint32_t error = 0;
    if (!report || !report->Load(path.c_str(), progress, &error)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::LoadReportLocal: Cannot load report file - %s", path.c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchReportManager::LoadReportSql(uint32_t reportId, ZOT_SearchReport* report) {
    if (!report) return 0;
    return DoLoadSql(reportId, report, "LoadReportSql");
}

int ZOT_SearchReportManager::UnloadReport(uint32_t mode, uint32_t reportId) {
    Guard lock(this);
    Cache* cache = CacheOf(mode);
    if (!cache) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::UnloadReport: invalid reports mode - %" PRIu32, mode);
        return 0;
    }
    Remove(cache, reportId);
    return 1;
}

// ---- Deleting --------------------------------------------------------------------------------------

int ZOT_SearchReportManager::DeleteReport(uint32_t mode, uint32_t reportId, int save, uint32_t* error) {
    if (mode == ZOT_REPORTS_MODE_FILES) {
        Guard lock(this);
        return DeleteReportLocal(reportId, save, error);
    }
    if (mode == ZOT_REPORTS_MODE_DATABASE) return DeleteReportSql(reportId);
    ZOT_REPORT(5, "ZOT_SearchReportManager::DeleteReport: invalid reports mode - %" PRIu32, mode);
    return 0;
}

int ZOT_SearchReportManager::DeleteReportLocal(uint32_t reportId, int save, uint32_t* error) {
    Guard lock(this);
    if (!save) {
        m_queuedDeletes.push_back(reportId);
        return 1;
    }
    return DeleteEntries({reportId}, error);
}

int ZOT_SearchReportManager::DeleteReportSql(uint32_t reportId) {
    if (!m_userConfig || !m_userConfig->GetEnableOdbc()) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::DeleteReportSql: SQL Database is not configured");
        return 0;
    }
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    char errorText[ERROR_TEXT_SIZE] = {};
    if (!manager.Connect(m_userConfig->GetOdbcDataSource(), m_userConfig->GetOdbcUser(),
                         m_userConfig->GetOdbcPassword(), errorText, ERROR_TEXT_SIZE)) {
        ZOT_REPORT(
            5,
            "ZOT_SearchReportManager::DeleteReportSql: Unable to connect to the specified ODBC data source.");
        ZOT_REPORT(5, "%s", errorText);
        return 0;
    }
    if (!manager.DeleteReport(reportId)) {
        ZOT_REPORT(5,
                   "ZOT_SearchReportManager::DeleteReportSql: cannot delete SQL database report - %" PRIu32,
                   reportId);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportManager::DeleteAllReports(uint32_t* error) {
    Guard lock(this);
    // One save for all of them.
    std::vector<uint32_t> ids;
    ids.reserve(m_index.Count());
    for (const auto* item = m_index.GetHead(); item; item = item->GetNext())
        ids.push_back(item->GetData()->GetReportId());
    return DeleteEntries(std::move(ids), error);
}

// ---- Displays and the index ------------------------------------------------------------------------

int ZOT_SearchReportManager::GetReportDisplay(uint32_t reportId, DisplayPtr* display, const ReportPtr& of) {
    Guard lock(this);
    auto found = m_displays.find(reportId);
    if (found != m_displays.end() && (!of || found->second.of.lock() == of)) {
        if (display) *display = found->second.display;
        return 1;
    }
    DisplayPtr created(new (std::nothrow) ZOT_SearchReportDisplay(
        m_config, m_userConfig, m_params, m_userConfig ? m_userConfig->GetCustomRules() : nullptr, reportId));
    if (!ZOT_IsCreated(created.get())) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReportDisplay: Cannot create report display object");
        return 0;
    }
    m_displays[reportId] = DisplayEntry{created, of};
    if (display) *display = std::move(created);
    return 1;
}

int ZOT_SearchReportManager::DeleteReportDisplay(uint32_t reportId) {
    Guard lock(this);
    m_displays.erase(reportId);
    return 1;
}

int ZOT_SearchReportManager::GetReportInfo(uint32_t mode, uint32_t reportId, ZOT_SearchReportInfo* record) {
    Guard lock(this);
    ZOT_SearchReportInfo* info = nullptr;
    if (!m_index.GetReportInfo(mode, reportId, &info)) return 0;
    if (record) *record = *info;
    return 1;
}

int ZOT_SearchReportManager::IsIndexedReportFile(const char* path) {
    const char* base = path ? strrchr(path, '/') : nullptr;
    if (!base || strncmp(base + 1, "report_", 7) != 0) return 0;
    const char* digit = base + 8;
    uint64_t id = 0;
    for (; *digit >= '0' && *digit <= '9' && id <= 0xFFFFFFFFu; ++digit)
        id = id * 10 + static_cast<uint64_t>(*digit - '0');
    if (digit == base + 8 || id > 0xFFFFFFFFu || strcmp(digit, ".qvr") != 0) return 0;
    char named[PATH_SIZE];
    Guard lock(this);
    ZOT_SearchReportInfo* info = nullptr;
    if (!m_index.GetReportInfo(ZOT_REPORTS_MODE_FILES, static_cast<uint32_t>(id), &info) ||
        !BuildReportFileName(static_cast<uint32_t>(id), named, PATH_SIZE))
        return 0;
    return strcmp(named, path) == 0 ? 1 : 0;
}

int ZOT_SearchReportManager::IsReportExists(uint32_t mode, uint32_t reportId) {
    Guard lock(this);
    return m_index.GetReportInfo(mode, reportId, nullptr);
}

std::string ZOT_SearchReportManager::GetReportMark(uint32_t mode, uint32_t reportId) {
    return GetReportMarks(mode, {reportId}).front();
}

std::vector<std::string> ZOT_SearchReportManager::GetReportMarks(uint32_t mode,
                                                                 const std::vector<uint32_t>& ids) {
    std::vector<std::string> marks(ids.size());
    if (mode == ZOT_REPORTS_MODE_FILES) {
        for (size_t k = 0; k < ids.size(); ++k)
            if (IsReportExists(mode, ids[k])) marks[k] = std::to_string(ids[k]);
        return marks;
    }
    if (mode != ZOT_REPORTS_MODE_DATABASE || ids.empty()) return marks;
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    if (!ConnectSql(&manager, "GetReportMarks")) return marks;
    // A digest: the data source's text may hold a password, and the mark goes into pages.
    const std::string source = SqlSourceKey();
    for (size_t k = 0; k < ids.size(); ++k) {
        std::string stamp;
        if (!manager.GetReportStamp(ids[k], &stamp)) continue;
        ZOT_NetSha256 digest;
        digest.Update(source.data(), source.size());
        digest.Update("\n", 1);
        digest.Update(stamp.data(), stamp.size());
        marks[k] = digest.FinalHex();
    }
    return marks;
}

std::string ZOT_SearchReportManager::GetSourceMark(uint32_t mode) {
    if (mode != ZOT_REPORTS_MODE_DATABASE) return "files";
    const std::string source = SqlSourceKey();
    ZOT_NetSha256 digest;
    digest.Update(source.data(), source.size());
    return digest.FinalHex();
}

void ZOT_SearchReportManager::Publish() {
    m_publishedCount.store(m_index.Count(), std::memory_order_release);
    m_publishedChanges.store(m_index.GetChangeCounter(), std::memory_order_release);
}

int ZOT_SearchReportManager::SaveOwedIndex() {
    Guard lock(this);
    if (m_directory.empty() || !m_index.IsSaveOwed()) return 1;
    if (SaveIndex()) return 1;
    ZOT_REPORT(5, "ZOT_SearchReportManager::SaveOwedIndex: the report index in %s could not be written: the "
                  "next start may list reports the server no longer listed, or miss ones it did",
               m_directory.c_str());
    return 0;
}

int ZOT_SearchReportManager::ClearAll() {
    Guard lock(this);
    m_localCache.clear();
    m_sqlCache.clear();
    m_displays.clear();
    m_queuedDeletes.clear(); // never saved: the entries stay on disk with their files
    m_index.ClearAll();
    return 1;
}
