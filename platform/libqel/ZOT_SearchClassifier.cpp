/*
 * Sorts the records of a search result into categories and totals their number and size, on the
 * caller's thread through DoClassify or on a background thread through StartProcess. Both ways end
 * in Classify, which sets up the engine, labeler and rule list for the mode and leaves the loop
 * over the records to ClassifyRecords. StartProcess hands its arguments to ThreadFunc in the m_bg
 * members, so an earlier thread is stopped before they change. Categories stay in m_catHash after
 * a run, and a DoClassify without its flag can add to them.
 */
#include "ZOT_SearchClassifier.h"

#include "QEL_ClsModes.h"
#include "QEL_Config.h"
#include "ZOT_ClsModeEngine.h"
#include "ZOT_ClsPluginRegistry.h"
#include "ZOT_ClsRecordTask.h"
#include "ZOT_ClsReportSource.h"
#include "ZOT_ClsResultSource.h"
#include "ZOT_ClsRulesLabeler.h"
#include "ZOT_ClsTypeLabeler.h"
#include "ZOT_Report.h"
#include "ZOT_SearchRuleList.h"

#include <cerrno>
#include <cinttypes>
#include <string>

namespace {

// Records between two looks at the stop request and two progress updates when a record costs a table
// lookup; a record that may read its file (rules) is followed by a look every time.
constexpr uint32_t kCheckEvery = 1024;

} // namespace

// What one run needs besides the source: the engine with its labeler and the stop conditions.
struct ZOT_SearchClassifier::Run {
    ZOT_ClsResultSource* source;
    ZOT_ClsModeEngine* engine;
    ZOT_SearchRuleList* rules;
    // Set whenever rules is set; ClassifyRecords then uses it without a test.
    ZOT_ClsRecordTask* task;
    bool filteredOnly;
    bool background;
    // Tells a stop from an error: ClassifyRecords returns 1 for a stopped run, and Classify turns
    // this mark into a result of 0.
    bool stopped = false;
};

ZOT_SearchClassifier::ZOT_SearchClassifier(QEL_Config* config, QEL_ConfigUser* userOptions,
                                           ZOT_ConfigObj* params, ZOT_SearchRuleSet* customRules)
    : m_config(config), m_userOptions(userOptions), m_params(params), m_customRules(customRules),
      m_module(config, userOptions, params), m_clsCommand(userOptions) {
    SetValid(m_memPool.Init() ? 1 : 0);
}

ZOT_SearchClassifier::~ZOT_SearchClassifier() {
    // The thread reads the members: it must be gone before they are.
    StopThread("ZOT_SearchClassifier::~ZOT_SearchClassifier");
}

void* ZOT_SearchClassifier::AllocCategory(void* context, uint32_t length) {
    // The context must be the classifier itself. The buffer comes from the pool of the current
    // run, so categories lie in the caller's pool when one was given.
    auto* self = static_cast<ZOT_SearchClassifier*>(context);
    return self->m_activePool->AllocBuffer(length);
}

const char* ZOT_SearchClassifier::GetClsModeDescription() const {
    return QEL_GetClsModeDescription(m_clsMode);
}

void ZOT_SearchClassifier::Forget() {
    // The hash goes first, because its categories may lie in m_memPool, which is cleared next. A
    // pool passed in by a caller is not cleared here.
    m_catHash.Clear();
    // Nothing refers to the classifier's own records any more.
    m_memPool.ClearAll();
    m_activePool = &m_memPool;
    m_totalCategories = 0;
    m_totalFiles = 0;
    m_totalSpace = 0;
    m_haveCategories = false;
    m_readyResultCount.store(0);
}

int ZOT_SearchClassifier::Init() {
    ClearAll();
    if (!m_memPool.Init()) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::Init: cannot init memory pool");
        return 0;
    }
    return 1;
}

int ZOT_SearchClassifier::StopProcess() {
    StopThread("ZOT_SearchClassifier::StopProcess");
    // Written after the thread has ended; otherwise the closing status from ThreadFunc could
    // replace IDLE.
    m_processStatus.store(ZOT_CLS_STATUS_IDLE);
    return 1;
}

int ZOT_SearchClassifier::ClearAll() {
    // The thread fills the hash and reads the source, so it has to end before either is dropped.
    StopProcess();
    Forget();
    m_progress.store(0);
    m_resultsModule.SetTotalFiles(0);
    m_resultsModule.SetTotalSpace(0);
    m_resultsModule.SetFilterFiles(0);
    m_resultsModule.SetFilterSpace(0);
    m_bgSource = nullptr;
    m_ownedSource.reset();
    return 1;
}

int ZOT_SearchClassifier::DoClassify(ZOT_SearchReport* report, uint32_t mode, ZOT_MemPool1* pool, int flag,
                                     ZOT_SearchRuleList* rules) {
    if (!report) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: invalid report");
        return 0;
    }
    ZOT_ClsReportSource source(report);
    return Classify(&source, mode, pool, flag != 0, false, rules, false);
}

int ZOT_SearchClassifier::StartProcess(ZOT_SearchReport* report, ZOT_MemPool1* pool, uint32_t mode,
                                       int filterActive, ZOT_SearchRuleList* rules, uint32_t* outError) {
    // The old thread may still read through the source held by m_ownedSource, so it is stopped
    // before that pointer is replaced.
    StopProcess();
    if (!report) {
        if (outError) *outError = EINVAL;
        return 0;
    }
    m_ownedSource = std::make_unique<ZOT_ClsReportSource>(report);
    return StartProcess(m_ownedSource.get(), pool, mode, filterActive, rules, outError);
}

int ZOT_SearchClassifier::DoClassify(ZOT_ClsResultSource* source, uint32_t mode, ZOT_MemPool1* pool, int flag,
                                     ZOT_SearchRuleList* rules) {
    return Classify(source, mode, pool, flag != 0, false, rules, false);
}

int ZOT_SearchClassifier::StartProcess(ZOT_ClsResultSource* source, ZOT_MemPool1* pool, uint32_t mode,
                                       int filterActive, ZOT_SearchRuleList* rules, uint32_t* outError) {
    StopProcess();
    if (!source) {
        if (outError) *outError = EINVAL;
        return 0;
    }
    // The report overload arrives here with the source it has just made, which must stay. For a
    // source owned by the caller, the one left from an earlier run is freed.
    if (source != m_ownedSource.get()) m_ownedSource.reset();
    m_bgSource = source;
    m_bgPool = pool;
    m_bgMode = mode;
    m_bgFiltered = filterActive != 0;
    m_bgRules = rules;
    m_progress.store(0);
    m_readyResultCount.store(0);
    // Set before the thread starts: a short run could otherwise store DONE first and have it
    // overwritten by RUNNING.
    m_processStatus.store(ZOT_CLS_STATUS_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        m_processStatus.store(ZOT_CLS_STATUS_FAILED);
        ZOT_REPORT(5, "ZOT_SearchClassifier::StartProcess: cannot start process thread (ERR:%" PRIu32 ")",
                   error);
        if (outError) *outError = error;
        return 0;
    }
    return 1;
}

uint32_t ZOT_SearchClassifier::ThreadFunc() {
    // A background run is always fresh, so it does not add to earlier categories.
    int ok = Classify(m_bgSource, m_bgMode, m_bgPool, true, m_bgFiltered, m_bgRules, true);
    // Asked before the result is looked at, because a stopped run also returns 0 and would pass
    // for a failed one.
    if (IsStopRequested()) {
        m_processStatus.store(ZOT_CLS_STATUS_STOPPED);
        return 0;
    }
    if (ok) m_progress.store(100);
    m_processStatus.store(ok ? ZOT_CLS_STATUS_DONE : ZOT_CLS_STATUS_FAILED);
    return ok ? 1 : 0;
}

int ZOT_SearchClassifier::Classify(ZOT_ClsResultSource* source, uint32_t mode, ZOT_MemPool1* pool, bool fresh,
                                   bool filteredOnly, ZOT_SearchRuleList* rules, bool background) {
    if (!source) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: invalid report");
        return 0;
    }
    // These two modes take their categories from a labeler object, which is attached to the engine
    // further down.
    bool withLabeler = mode == QEL_CLS_FileType || mode == QEL_CLS_CustomRules;
    if (!ZOT_ClsModeEngine::IsModeSupported(mode, withLabeler)) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: unsupported classification mode - %" PRIu32, mode);
        return 0;
    }
    // Categories are kept only for a further call in the same mode; those of another mode would
    // mix in one hash.
    if (fresh || mode != m_clsMode || !m_haveCategories) Forget();
    m_clsMode = mode;
    m_activePool = pool ? pool : &m_memPool;

    tagZOT_CLS_ENGINE_OPTIONS options;
    options.historyDays = m_historyDays;
    options.fetchUserNames = m_fetchUserNames;
    options.buildShortNames = m_buildShortNames;
    options.minYear = m_minYear;
    options.maxYear = m_maxYear;
    ZOT_ClsModeEngine engine(mode, &m_catHash, options);
    engine.SetReportView(source);

    // A file task only when something judges records by rules.
    std::unique_ptr<ZOT_ClsRecordTask> task;
    std::unique_ptr<ZOT_ClsTypeLabeler> types;
    std::unique_ptr<ZOT_ClsRulesLabeler> custom;
    // The labelers get only a raw pointer to the task, so it is declared before them and destroyed
    // after them.
    if (rules || mode == QEL_CLS_CustomRules) task = std::make_unique<ZOT_ClsRecordTask>();
    if (mode == QEL_CLS_FileType) {
        const char* dir = m_config ? m_config->GetPluginsDir() : nullptr;
        std::shared_ptr<const ZOT_ClsModule> plugin =
            ZOT_ClsPluginRegistry::GetModule(GetFileTypePluginName(), dir && *dir ? dir : nullptr);
        if (!plugin) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot load plug-in - %s",
                       GetFileTypePluginName());
            return 0;
        }
        // A task already made for the rule list is shared with the labeler.
        if (plugin->GetRuleClassCount() && !task) task = std::make_unique<ZOT_ClsRecordTask>();
        types = std::make_unique<ZOT_ClsTypeLabeler>(std::move(plugin), task.get());
        types->SetReportView(source);
        engine.SetLabeler(types.get());
    } else if (mode == QEL_CLS_CustomRules) {
        custom = std::make_unique<ZOT_ClsRulesLabeler>(task.get());
        std::string why;
        if (!custom->Prepare(m_customRules, m_config, m_userOptions, m_params, &why)) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot use custom rules - %s", why.c_str());
            return 0;
        }
        custom->SetReportView(source);
        if (background) custom->SetStopEvent(GetStopEvent());
        engine.SetLabeler(custom.get());
    }
    if (rules) {
        char message[260] = {};
        if (!rules->InitEx(m_config, m_userOptions, m_params, 0, message, sizeof(message))) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: invalid rule list - %s", message);
            return 0;
        }
    }
    // Follows SetLabeler, so the engine already has its labeler when it builds categories ahead of
    // the records.
    if (m_preBuildCategories && !engine.PreBuild()) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot build categories");
        return 0;
    }

    Run run{source, &engine, rules, task.get(), filteredOnly, background};
    int ok = ClassifyRecords(run);
    m_totalCategories = m_catHash.GetCount();
    // Set after a failed or stopped run too: what was collected until then counts as categories,
    // and m_updateId moves on as well.
    m_haveCategories = true;
    m_updateId.fetch_add(1);
    return ok && !run.stopped ? 1 : 0;
}

int ZOT_SearchClassifier::ClassifyRecords(Run& run) {
    const uint32_t count = run.source->GetResultCount();
    // Rules and custom categories may read files: look at the stop request after every record then.
    const bool slow = run.rules || m_clsMode == QEL_CLS_CustomRules;
    const uint32_t checkEvery = slow ? 1 : kCheckEvery;
    // Goes on from the stored count, so a run that adds to earlier categories keeps counting;
    // after Forget it starts at 0.
    uint32_t ready = m_readyResultCount.load();
    tagZOT_CLS_SOURCE_RECORD record{};
    for (uint32_t index = 0; index < count; ++index) {
        if (index % checkEvery == 0) {
            if (run.background && IsStopRequested()) {
                run.stopped = true;
                break;
            }
            // Multiplied in 64 bits, since index * 100 passes 32 bits from about 43 million
            // records on. With 3000 quick records the looks at 0, 1024 and 2048 store 0, 34 and
            // 68. A count of 0 does not reach the division.
            m_progress.store(static_cast<uint32_t>(static_cast<uint64_t>(index) * 100 / count));
            m_readyResultCount.store(ready);
        }
        if (!run.source->GetRecord(index, &record)) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot get result %" PRIu32, index);
            return 0;
        }
        const tagZOT_CLS_RECORD& facts = record.facts;
        // Skipped records still move the progress, but enter neither the totals nor the ready
        // count.
        if (!facts.fileName || record.state == ZOT_CLS_RECORD_DELETED ||
            (run.filteredOnly && record.filterMark != 1))
            continue;
        if (run.rules) {
            const char* owner = facts.ownerId ? run.source->GetOwnerName(facts.ownerId) : nullptr;
            ZOT_FileTask* task = run.task->Fill(facts, run.source->GetDirectory(facts.pathId), owner);
            uint32_t error = 0;
            if (!run.rules->Evaluate(task, run.background ? GetStopEvent() : nullptr, 0, &error)) continue;
        }
        bool failed = false;
        run.engine->Add(facts, &failed);
        if (failed) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot add category");
            return 0;
        }
        ++m_totalFiles;
        m_totalSpace += facts.size;
        ++ready;
    }
    // Publishes the records added since the last look, which can be up to 1024 in a quick run.
    m_readyResultCount.store(ready);
    if (!run.stopped) m_progress.store(100);
    return 1;
}
