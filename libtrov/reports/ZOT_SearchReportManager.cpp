// The report store: file names and ids, adding, importing, caching, pruning and deleting reports.
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportDisplay.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

using Lock = std::lock_guard<std::recursive_timed_mutex>;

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

} // namespace

ZOT_SearchReportManager::ZOT_SearchReportManager(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                 ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_index(config, userConfig, params) {}

ZOT_SearchReportManager::~ZOT_SearchReportManager() {
    ClearAll();
}

int ZOT_SearchReportManager::BuildReportFileName(uint32_t reportId, char* buffer, uint32_t capacity) const {
    if (!buffer || !capacity) return 0;
    buffer[0] = 0;
    const char* dir = m_userConfig ? m_userConfig->GetReportsDirectory() : "";
    const int n = snprintf(buffer, capacity, "%s/report_%.6" PRIu32 ".qvr", dir, reportId);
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
    Lock lock(m_lock);
    if (!m_userConfig) return 0;
    const char* dir = m_userConfig->GetReportsDirectory();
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
    if (m_index.Load()) return 1;
    const std::string indexFile = m_index.GetIndexFileName();
    ZOT_REPORT(
        4, "ZOT_SearchReportManager::Init: Report index damaged, rebuilding it from the report files - %s",
        indexFile.c_str());
    for (const std::string& file : {indexFile, m_index.GetJournalFileName()})
        if (ZOT_IsFileExists(file.c_str()) && !ZOT_ConfigFile::KeepBadFile(file.c_str())) return 0;
    if (!RebuildIndex()) return 0;
    return m_index.Save();
}

int ZOT_SearchReportManager::RebuildIndex() {
    m_index.ClearAll();
    const char* dir = m_userConfig->GetReportsDirectory();
    std::vector<uint32_t> ids;
    if (DIR* d = opendir(dir)) {
        while (dirent* entry = readdir(d)) {
            const int64_t id = ReportIdOfName(entry->d_name);
            if (id >= 0) ids.push_back(static_cast<uint32_t>(id));
        }
        closedir(d);
    } else {
        ZOT_REPORT(5, "ZOT_SearchReportManager::RebuildIndex: Cannot read reports directory - %s", dir);
        return 0;
    }
    std::sort(ids.begin(), ids.end());
    uint32_t restored = 0;
    for (uint32_t id : ids) {
        char path[PATH_SIZE];
        BuildReportFileName(id, path, PATH_SIZE);
        ReportPtr report = NewReport();
        uint32_t error = 0;
        if (!report || !report->Load(path, nullptr, &error)) {
            ZOT_REPORT(4, "ZOT_SearchReportManager::RebuildIndex: Report file skipped - %s (%" PRIu32 ")",
                       path, error);
            continue;
        }
        auto* record = new (std::nothrow) ZOT_SearchReportInfo();
        if (!ZOT_IsCreated(record)) {
            delete record;
            return 0;
        }
        record->SetReportData(report.get());
        record->SetReportId(id);
        record->SetCommandId(report->GetCommandId());
        record->SetFileName(path);
        if (!m_index.AddRecord(record)) {
            delete record;
            return 0;
        }
        ++restored;
    }
    // A report file that did not load keeps its id: a new report never takes its name.
    if (!ids.empty() && ids.back() != 0xFFFFFFFF) m_index.RaiseNextReportId(ids.back() + 1);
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
    std::string name = std::string(m_userConfig->GetReportsDirectory()) + "/" + STAGE_PREFIX + "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: Cannot create report file in %s (%s)",
                   m_userConfig->GetReportsDirectory(), strerror(errno));
        return 0;
    }
    close(fd);
    if (!report->Save(name.c_str(), nullptr, progress, error)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: Cannot save report file - %s (%" PRIu32 ")",
                   name.c_str(), *error);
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
    // Under the lock the next id is ours: the rename and the index entry land together.
    if (rename(staged.c_str(), path) != 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_SearchReportManager::AddReport: Cannot rename %s to %s (%s)", staged.c_str(), path,
                   strerror(errno));
        ZOT_DeleteFileEx(staged.c_str(), 0xFFFFFFFF, nullptr);
        return 0;
    }
    uint32_t added = 0;
    if (!m_index.AddReport(command, report, path, &added)) {
        ZOT_DeleteFileEx(path, 0xFFFFFFFF, nullptr);
        if (error) *error = ZOT_REPORT_ERR_INDEX;
        return 0;
    }
    if (reportId) *reportId = added;
    return 1;
}

int ZOT_SearchReportManager::AddReport(ZOT_SearchCommand* command, ZOT_SearchReport* report,
                                       uint32_t* reportId, ZOT_ProgressObj* progress) {
    std::string staged;
    uint32_t error = 0;
    if (!StageReport(report, progress, &staged, &error)) return 0;
    Lock lock(m_lock);
    if (!CommitStaged(staged, command, report, reportId, &error)) return 0;
    const uint32_t limit = m_userConfig->GetMaxReportsInDatabase();
    while (m_index.Count() > limit) {
        ZOT_SearchReportInfo* oldest = nullptr;
        if (!m_index.GetHeadItem(&oldest) || !oldest) break;
        // One save for the whole add, not one per pruned report.
        DeleteReportLocal(oldest->GetReportId(), 0);
    }
    return m_index.Save();
}

int ZOT_SearchReportManager::AddReportEx(uint32_t /*mode*/, ZOT_SearchReport* report, uint32_t* reportId) {
    std::string staged;
    uint32_t error = 0;
    if (!StageReport(report, nullptr, &staged, &error)) return 0;
    Lock lock(m_lock);
    if (!CommitStaged(staged, nullptr, report, reportId, &error)) return 0;
    return m_index.Save();
}

int ZOT_SearchReportManager::ImportReport(uint32_t /*mode*/, const char* file, uint32_t* error,
                                          uint32_t* reportId) {
    uint32_t code = 0;
    if (error) *error = 0;
    if (!file || !m_userConfig || !ZOT_IsPathInside(m_userConfig->GetReportsDirectory(), file)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::ImportReport: File outside the reports directory - %s",
                   file ? file : "");
        if (error) *error = EACCES;
        return 0;
    }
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
        ZOT_REPORT(5, "ZOT_SearchReportManager::ImportReport: Cannot load report file - %s", file);
        if (error) *error = code;
        return 0;
    }
    Lock lock(m_lock);
    if (!CommitStaged(file, nullptr, report.get(), reportId, &code)) {
        if (error) *error = code == ZOT_REPORT_ERR_INDEX || code == 0 ? ZOT_REPORT_ERR_INDEX : code;
        return 0;
    }
    if (!m_index.Save()) {
        if (error) *error = ZOT_REPORT_ERR_INDEX;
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

ZOT_SearchReportManager::ReportPtr ZOT_SearchReportManager::Find(const Cache& cache, uint32_t reportId) {
    for (const auto& entry : cache)
        if (entry.first == reportId) return entry.second;
    return nullptr;
}

void ZOT_SearchReportManager::Insert(Cache* cache, uint32_t reportId, ReportPtr report) {
    cache->emplace_back(reportId, std::move(report));
    // The oldest load goes first; the one just added is at the back and stays.
    while (cache->size() > CACHE_SIZE)
        cache->pop_front();
}

void ZOT_SearchReportManager::Remove(Cache* cache, uint32_t reportId) {
    cache->erase(
        std::remove_if(cache->begin(), cache->end(), [&](const auto& e) { return e.first == reportId; }),
        cache->end());
}

// ---- Reading ---------------------------------------------------------------------------------------

int ZOT_SearchReportManager::GetReport(uint32_t mode, uint32_t reportId, ReportPtr* report) {
    if (mode == ZOT_REPORTS_MODE_FILES) return GetReportLocal(reportId, report);
    if (mode == ZOT_REPORTS_MODE_DATABASE) return GetReportSql(reportId, report);
    ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: invalid reports mode - %" PRIu32, mode);
    return 0;
}

int ZOT_SearchReportManager::GetReportLocal(uint32_t reportId, ReportPtr* report) {
    std::string path;
    {
        Lock lock(m_lock);
        if (ReportPtr cached = Find(m_localCache, reportId)) {
            if (report) *report = std::move(cached);
            return 1;
        }
        ZOT_SearchReportInfo* info = nullptr;
        if (!m_index.GetReportInfo(0, reportId, &info)) {
            ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Invalid report ID - %" PRIu32, reportId);
            return 0;
        }
        path = info->GetFileName();
    }
    // The file is read without the lock: other calls go on meanwhile.
    ReportPtr loaded = NewReport();
    if (!loaded) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Cannot create report object");
        return 0;
    }
    uint32_t error = 0;
    if (!loaded->Load(path.c_str(), nullptr, &error)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReport: Cannot load report file - %s", path.c_str());
        return 0;
    }
    Lock lock(m_lock);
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

int ZOT_SearchReportManager::DoLoadSql(uint32_t reportId, ZOT_SearchReport* report, const char* prefix) {
    if (!m_userConfig || !m_userConfig->GetEnableOdbc()) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::%s: SQL Database is not configured", prefix);
        return 0;
    }
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    char errorText[ERROR_TEXT_SIZE] = {};
    if (!manager.Connect(m_userConfig->GetOdbcDataSource(), m_userConfig->GetOdbcUser(),
                         m_userConfig->GetOdbcPassword(), errorText, ERROR_TEXT_SIZE)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::%s: Unable to connect to the specified ODBC data source.",
                   prefix);
        ZOT_REPORT(5, "%s", errorText);
        return 0;
    }
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    if (!reporter.StartProcess(&manager, report, reportId, ZOT_REPORTER_OP_LOAD)) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::%s: Cannot load SQL database report.", prefix);
        return 0;
    }
    while (reporter.GetProcessStatus() == ZOT_STATUS_RUNNING)
        reporter.Wait(100);
    if (reporter.GetProcessStatus() != ZOT_STATUS_FINISHED) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::%s: Cannot load SQL database report.", prefix);
        return 0;
    }
    return 1;
}

int ZOT_SearchReportManager::GetReportSql(uint32_t reportId, ReportPtr* report) {
    {
        Lock lock(m_lock);
        if (ReportPtr cached = Find(m_sqlCache, reportId)) {
            if (report) *report = std::move(cached);
            return 1;
        }
    }
    if (!m_userConfig || !m_userConfig->GetEnableOdbc()) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReportSql: SQL Database is not configured");
        return 0;
    }
    ReportPtr loaded = NewReport();
    if (!loaded) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReportSql: Cannot create report object");
        return 0;
    }
    if (!DoLoadSql(reportId, loaded.get(), "GetReportSql")) return 0;
    Lock lock(m_lock);
    if (ReportPtr cached = Find(m_sqlCache, reportId)) {
        if (report) *report = std::move(cached);
        return 1;
    }
    Insert(&m_sqlCache, reportId, loaded);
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
        Lock lock(m_lock);
        ZOT_SearchReportInfo* info = nullptr;
        if (!m_index.GetReportInfo(0, reportId, &info)) {
            ZOT_REPORT(5, "ZOT_SearchReportManager::LoadReportLocal: Invalid report ID - %" PRIu32, reportId);
            return 0;
        }
        path = info->GetFileName();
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
    Lock lock(m_lock);
    Cache* cache = CacheOf(mode);
    if (!cache) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::UnloadReport: invalid reports mode - %" PRIu32, mode);
        return 0;
    }
    Remove(cache, reportId);
    return 1;
}

// ---- Deleting --------------------------------------------------------------------------------------

int ZOT_SearchReportManager::DeleteReport(uint32_t mode, uint32_t reportId, int save) {
    if (mode == ZOT_REPORTS_MODE_FILES) {
        Lock lock(m_lock);
        return DeleteReportLocal(reportId, save);
    }
    if (mode == ZOT_REPORTS_MODE_DATABASE) return DeleteReportSql(reportId);
    ZOT_REPORT(5, "ZOT_SearchReportManager::DeleteReport: invalid reports mode - %" PRIu32, mode);
    return 0;
}

int ZOT_SearchReportManager::DeleteReportLocal(uint32_t reportId, int save) {
    Lock lock(m_lock);
    char path[PATH_SIZE];
    BuildReportFileName(reportId, path, PATH_SIZE);
    ZOT_SearchReportInfo* info = nullptr;
    // The file the entry records (an index that was tampered with never names one outside the folder).
    if (m_index.GetReportInfo(0, reportId, &info) && info->GetFileName()[0] &&
        ZOT_IsPathInside(m_userConfig->GetReportsDirectory(), info->GetFileName()))
        snprintf(path, PATH_SIZE, "%s", info->GetFileName());
    m_index.DeleteReport(reportId);
    Remove(&m_localCache, reportId);
    if (ZOT_IsFileExists(path)) ZOT_DeleteFileEx(path, 0xFFFFFFFF, nullptr);
    m_displays.erase(reportId);
    if (save && !m_index.Save()) return 0;
    return 1;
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

int ZOT_SearchReportManager::DeleteAllReports() {
    Lock lock(m_lock);
    // One save at the end rather than one per report.
    while (m_index.Count() > 0) {
        ZOT_SearchReportInfo* oldest = nullptr;
        if (!m_index.GetHeadItem(&oldest) || !oldest) break;
        DeleteReportLocal(oldest->GetReportId(), 0);
    }
    return m_index.Save();
}

// ---- Displays and the index ------------------------------------------------------------------------

int ZOT_SearchReportManager::GetReportDisplay(uint32_t reportId, DisplayPtr* display) {
    Lock lock(m_lock);
    auto found = m_displays.find(reportId);
    if (found != m_displays.end()) {
        if (display) *display = found->second;
        return 1;
    }
    DisplayPtr created(new (std::nothrow) ZOT_SearchReportDisplay(
        m_config, m_userConfig, m_params, m_userConfig ? m_userConfig->GetCustomRules() : nullptr, reportId));
    if (!ZOT_IsCreated(created.get())) {
        ZOT_REPORT(5, "ZOT_SearchReportManager::GetReportDisplay: Cannot create report display object");
        return 0;
    }
    m_displays.emplace(reportId, created);
    if (display) *display = std::move(created);
    return 1;
}

int ZOT_SearchReportManager::DeleteReportDisplay(uint32_t reportId) {
    Lock lock(m_lock);
    m_displays.erase(reportId);
    return 1;
}

int ZOT_SearchReportManager::GetReportInfo(uint32_t mode, uint32_t reportId, ZOT_SearchReportInfo* record) {
    Lock lock(m_lock);
    ZOT_SearchReportInfo* info = nullptr;
    if (!m_index.GetReportInfo(mode, reportId, &info)) return 0;
    if (record) *record = *info;
    return 1;
}

int ZOT_SearchReportManager::IsReportExists(uint32_t mode, uint32_t reportId) {
    Lock lock(m_lock);
    return m_index.GetReportInfo(mode, reportId, nullptr);
}

uint32_t ZOT_SearchReportManager::GetReportCount() {
    Lock lock(m_lock);
    return m_index.Count();
}

int ZOT_SearchReportManager::ClearAll() {
    Lock lock(m_lock);
    m_localCache.clear();
    m_sqlCache.clear();
    m_displays.clear();
    m_index.ClearAll();
    return 1;
}
