// ZOT_SearchClassifier: files every result of a report into the categories of a classification mode.
#pragma once

#include "libkor/containers/ZOT_MemPool1.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/classify/ZOT_ClsCatHash.h"
#include "libqel/classify/ZOT_ClsCommand.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsResultsModule.h"
#include "libqel/classify/ZOT_ViewClassifier.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ClsResultSource;
class ZOT_ConfigObj;
class ZOT_SearchRuleList;
class ZOT_SearchReport;
class ZOT_SearchRuleSet;

// Process status values of a classification run.
inline constexpr uint32_t ZOT_CLS_STATUS_FAILED = 0;
inline constexpr uint32_t ZOT_CLS_STATUS_DONE = 1;
inline constexpr uint32_t ZOT_CLS_STATUS_IDLE = 10;
inline constexpr uint32_t ZOT_CLS_STATUS_RUNNING = 11;
inline constexpr uint32_t ZOT_CLS_STATUS_STOPPED = 17;

// Modes 100-134 (QEL_ClsModes) except 114, 120 and 127-132, which have no category of their own:
// 101 sorts by the top-level groups of the default classification plug-in, 113 by the user's custom
// rule sets. One pass over the records, one table lookup per record (a cache per directory or owner
// where the label depends only on it) and no heap allocation per record; the category records come
// from the caller's memory pool or from the classifier's own.
//
// DoClassify runs in the caller's thread. StartProcess runs the same work on the classifier's thread;
// while it runs (status 11) only the status, the progress, the ready result count and the update id
// may be read, from any thread; the category table and the totals are read once the status has left
// 11. StopProcess ends a run within about 100 ms.
//
// Copying a classifier would copy a thread and pointers into pools: copy and assignment are deleted.
class ZOT_SearchClassifier : public ZOT_ThreadObj, public ZOT_ViewClassifier {
public:
    // None of the pointers is owned; any may be null. customRules are the user's rule sets (mode 113).
    ZOT_SearchClassifier(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params,
                         ZOT_SearchRuleSet* customRules);
    ~ZOT_SearchClassifier() override;
    ZOT_SearchClassifier(const ZOT_SearchClassifier&) = delete;
    ZOT_SearchClassifier& operator=(const ZOT_SearchClassifier&) = delete;

    void Destroy() override { delete this; }

    // Stops a run, forgets every category and total and prepares the memory pool. 1, or 0 when the
    // pool cannot be prepared.
    int Init();

    // Classifies the records of a report in mode. Categories come from pool (its records then live as
    // long as that pool) or, with a null pool, from the classifier's own. flag nonzero starts afresh;
    // 0 adds to the categories of earlier calls in the same mode (a different mode always starts
    // afresh), so one classifier can sum several reports. With rules, only the results the rule list
    // matches are classified. Deleted records (state 0xFFFFFFFF) and records without a name are
    // skipped. 1 on success; 0 (logged) for an unsupported mode, a plug-in or rule set that cannot be
    // used, an unreadable record or exhausted memory.
    int DoClassify(ZOT_SearchReport* report, uint32_t mode, ZOT_MemPool1* pool, int flag,
                   ZOT_SearchRuleList* rules);
    // The same over any source of result records.
    int DoClassify(ZOT_ClsResultSource* source, uint32_t mode, ZOT_MemPool1* pool, int flag,
                   ZOT_SearchRuleList* rules);

    // Classifies a report with the classifier's module (GetModule(), loaded or filled by the caller)
    // into the module results (GetResultsModule()): per class, per group (a group counts the files
    // of its classes and of the groups below it) and for the module (every file that went into a
    // class). A MANUAL module files each result into the first class that matches it; an automatic
    // module makes one class per value found (extension, owner, group, date, hour, top directory,
    // program kind or access list), in its master group when the mode has one. flag and rules as
    // for DoClassify. 0 (logged) for an invalid module, an unreadable record or exhausted memory.
    int DoClassifyModule(ZOT_SearchReport* report, int flag, ZOT_SearchRuleList* rules);

    // The same on the classifier's thread, always afresh; with filterActive only the records that
    // passed the report's active filter (filter mark 1). The source, pool and rules must outlive the
    // run. 0 with an error code when the thread cannot start.
    int StartProcess(ZOT_SearchReport* report, ZOT_MemPool1* pool, uint32_t mode, int filterActive,
                     ZOT_SearchRuleList* rules, uint32_t* outError = nullptr);
    int StartProcess(ZOT_ClsResultSource* source, ZOT_MemPool1* pool, uint32_t mode, int filterActive,
                     ZOT_SearchRuleList* rules, uint32_t* outError = nullptr);
    // Stops a running classification (within about 100 ms) and returns to idle (10). 1.
    int StopProcess();
    // StopProcess, then forgets every category and total. 1.
    int ClearAll();

    uint32_t ThreadFunc() override;

    // ---- View ------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    [[nodiscard]] uint32_t GetProgress() override { return m_progress.load(); }

    // ---- Options and results ------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetClsMode() const { return m_clsMode; }
    // The caption of the classifier's mode ("Category" for modes without one).
    [[nodiscard]] const char* GetClsModeDescription() const;
    [[nodiscard]] uint32_t GetHistoryDays() const { return m_historyDays; }
    void SetHistoryDays(uint32_t days) { m_historyDays = days; }
    [[nodiscard]] int GetFetchUserNames() const { return m_fetchUserNames; }
    void SetFetchUserNames(int fetch) { m_fetchUserNames = fetch; }
    [[nodiscard]] int GetBuildShortNames() const { return m_buildShortNames; }
    void SetBuildShortNames(int shortNames) { m_buildShortNames = shortNames; }
    [[nodiscard]] int GetPreBuildCategories() const { return m_preBuildCategories; }
    void SetPreBuildCategories(int preBuild) { m_preBuildCategories = preBuild; }
    [[nodiscard]] uint32_t GetMinYear() const { return m_minYear; }
    void SetMinYear(uint32_t year) { m_minYear = year; }
    [[nodiscard]] uint32_t GetMaxYear() const { return m_maxYear; }
    void SetMaxYear(uint32_t year) { m_maxYear = year; }

    // Results classified so far in the current run.
    [[nodiscard]] uint32_t GetReadyResultCount() const { return m_readyResultCount.load(); }
    // Changes whenever a run has made new categories ready.
    [[nodiscard]] uint32_t GetUpdateId() const { return m_updateId.load(); }
    [[nodiscard]] uint32_t GetTotalCategories() const { return m_totalCategories; }
    // Results classified (each once, whatever the number of categories it went into) and their bytes.
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }

    [[nodiscard]] ZOT_ClsModule* GetModule() { return &m_module; }
    [[nodiscard]] ZOT_ClsCommand* GetClsCommand() { return &m_clsCommand; }
    [[nodiscard]] ZOT_ClsResultsModule* GetResultsModule() { return &m_resultsModule; }
    // The category table (also when read through ZOT_NameHashTable: ZOT_ClsCatHash::CollectCategories
    // lists it).
    [[nodiscard]] ZOT_ClsCatHash* GetCatHash() { return &m_catHash; }

    // Name of the plug-in that mode 101 sorts by.
    static const char* GetFileTypePluginName() { return "Default File Classification Plugin"; }

private:
    struct Run;
    int Classify(ZOT_ClsResultSource* source, uint32_t mode, ZOT_MemPool1* pool, bool fresh,
                 bool filteredOnly, ZOT_SearchRuleList* rules, bool background);
    int ClassifyRecords(Run& run);
    int ClassifyManualModule(ZOT_ClsResultSource* source, ZOT_SearchRuleList* rules);
    int ClassifyAutoModule(ZOT_ClsResultSource* source, ZOT_SearchRuleList* rules);
    void Forget();
    static void* AllocCategory(void* context, uint32_t length);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_params;
    ZOT_SearchRuleSet* m_customRules;

    std::atomic<uint32_t> m_processStatus{ZOT_CLS_STATUS_IDLE};
    std::atomic<uint32_t> m_progress{0};
    uint32_t m_clsMode = 100;
    uint32_t m_historyDays = 30;
    int m_fetchUserNames = 1;
    int m_buildShortNames = 0;
    int m_preBuildCategories = 0;
    uint32_t m_minYear = 0;
    uint32_t m_maxYear = 0;
    std::atomic<uint32_t> m_readyResultCount{0};
    std::atomic<uint32_t> m_updateId{0};
    uint32_t m_totalCategories = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    bool m_haveCategories = false; // the table holds categories of m_clsMode

    ZOT_ClsModule m_module;
    ZOT_ClsCommand m_clsCommand;
    ZOT_ClsResultsModule m_resultsModule;
    ZOT_MemPool1 m_memPool;
    ZOT_MemPool1* m_activePool = &m_memPool; // where new category records come from
    ZOT_ClsCatHash m_catHash{&ZOT_SearchClassifier::AllocCategory, this};

    // Arguments of the background run.
    ZOT_ClsResultSource* m_bgSource = nullptr;
    std::unique_ptr<ZOT_ClsResultSource> m_ownedSource; // a report adapter made for the run
    ZOT_MemPool1* m_bgPool = nullptr;
    uint32_t m_bgMode = 100;
    bool m_bgFiltered = false;
    ZOT_SearchRuleList* m_bgRules = nullptr;
};
