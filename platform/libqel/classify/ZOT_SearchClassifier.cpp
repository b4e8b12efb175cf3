/*
 * Sorts the results of a search into categories by a built-in mode, or into class results and
 * groups by a classification module. Both forms of DoClassify run in the caller's thread, while
 * StartProcess stores its arguments and lets ThreadFunc do the same work in the background; each
 * ends in Classify, which sets up an engine and hands it to ClassifyRecords for the pass over the
 * records. DoClassifyModule fills m_resultsModule instead, and its automatic modes reuse
 * ClassifyRecords with a category table of their own. The background thread works on the same
 * members as the callers, so it has to be stopped before they are reset.
 */
#include "libqel/classify/ZOT_SearchClassifier.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsFactLabeler.h"
#include "libqel/classify/ZOT_ClsModeEngine.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/classify/ZOT_ClsRecordTask.h"
#include "libqel/classify/ZOT_ClsReportSource.h"
#include "libqel/classify/ZOT_ClsResultSource.h"
#include "libqel/classify/ZOT_ClsRulesLabeler.h"
#include "libqel/classify/ZOT_ClsTypeLabeler.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Records between two looks at the stop request and two progress updates when a record costs a table
// lookup; a record that may read its file (rules) is followed by a look every time.
constexpr uint32_t kCheckEvery = 1024;

} // namespace

// What one run needs besides the source: the engine with its labeler and the stop conditions.
struct ZOT_SearchClassifier::Run {
    // The pointers are borrowed: whoever builds a Run keeps the objects alive until
    // ClassifyRecords returns.
    ZOT_ClsResultSource* source;
    ZOT_ClsModeEngine* engine;
    ZOT_SearchRuleList* rules;
    // Must be set whenever rules is set, because ClassifyRecords fills it without a check; it may
    // be null otherwise.
    ZOT_ClsRecordTask* task;
    bool filteredOnly;
    bool background;
    bool readsFiles = false; // labels that evaluate rules or read the file
    bool stopped = false;
    uint32_t files = 0; // results classified by this run, and their bytes
    uint64_t space = 0;
};

ZOT_SearchClassifier::ZOT_SearchClassifier(QEL_Config* config, QEL_ConfigUser* userOptions,
                                           ZOT_ConfigObj* params, ZOT_SearchRuleSet* customRules)
    : m_config(config), m_userOptions(userOptions), m_params(params), m_customRules(customRules),
      m_module(config, userOptions, params), m_clsCommand(userOptions) {
    // A pool that cannot be set up leaves the object marked as not valid; Init tries the pool
    // again.
    SetValid(m_memPool.Init() ? 1 : 0);
}

ZOT_SearchClassifier::~ZOT_SearchClassifier() {
    // The thread reads the members: it must be gone before they are.
    StopThread("ZOT_SearchClassifier::~ZOT_SearchClassifier");
}

// The context must be the classifier itself. Memory comes from whichever pool Classify chose last,
// so a category lives as long as that pool, which may belong to the caller.
void* ZOT_SearchClassifier::AllocCategory(void* context, uint32_t length) {
    auto* self = static_cast<ZOT_SearchClassifier*>(context);
    return self->m_activePool->AllocBuffer(length);
}

const char* ZOT_SearchClassifier::GetClsModeDescription() const {
    return QEL_GetClsModeDescription(m_clsMode);
}

void ZOT_SearchClassifier::Forget() {
    m_catHash.Clear();
    // Nothing refers to the classifier's own records any more.
    m_memPool.ClearAll();
    // A caller's pool is only let go here, not cleared; its owner decides when that memory is
    // released.
    m_activePool = &m_memPool;
    m_totalCategories = 0;
    m_totalFiles = 0;
    m_totalSpace = 0;
    m_haveCategories = false;
    // ClassifyRecords counts on from this number, so a fresh run needs it back at 0.
    m_readyResultCount.store(0);
}

int ZOT_SearchClassifier::Init() {
    // The thread has to be stopped and the categories dropped before the pool they may live in is
    // set up again.
    ClearAll();
    if (!m_memPool.Init()) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::Init: cannot init memory pool");
        return 0;
    }
    return 1;
}

// The status is set after the thread has ended; the other way round, ThreadFunc could still
// overwrite idle with its own final status. A finished or failed run reads as idle afterwards too.
int ZOT_SearchClassifier::StopProcess() {
    StopThread("ZOT_SearchClassifier::StopProcess");
    m_processStatus.store(ZOT_CLS_STATUS_IDLE);
    return 1;
}

int ZOT_SearchClassifier::ClearAll() {
    // Stopping comes first because a running thread still uses the category table, the pool and
    // the source that are released below.
    StopProcess();
    Forget();
    m_progress.store(0);
    // Only the totals of the module results go back to 0 here; their class results and groups stay
    // until DoClassifyModule is called with its flag set.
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
    // The source can live on the stack because Classify returns only when the pass is over.
    ZOT_ClsReportSource source(report);
    return Classify(&source, mode, pool, flag != 0, false, rules, false);
}

int ZOT_SearchClassifier::StartProcess(ZOT_SearchReport* report, ZOT_MemPool1* pool, uint32_t mode,
                                       int filterActive, ZOT_SearchRuleList* rules, uint32_t* outError) {
    // The thread may still be reading the previous owned source, so it must end before the
    // assignment below destroys that source.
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

// Keeps the source, pool and rule list as plain pointers, so the caller must keep them alive until
// the run has ended or been stopped. A null pool means the classifier's own. On failure the result
// is 0 and outError, when given, holds the reason.
int ZOT_SearchClassifier::StartProcess(ZOT_ClsResultSource* source, ZOT_MemPool1* pool, uint32_t mode,
                                       int filterActive, ZOT_SearchRuleList* rules, uint32_t* outError) {
    StopProcess();
    if (!source) {
        if (outError) *outError = EINVAL;
        return 0;
    }
    // The overload for reports passes the owned source itself, which must survive; any other
    // source makes the old owned one useless.
    if (source != m_ownedSource.get()) m_ownedSource.reset();
    m_bgSource = source;
    m_bgPool = pool;
    m_bgMode = mode;
    m_bgFiltered = filterActive != 0;
    m_bgRules = rules;
    m_progress.store(0);
    m_readyResultCount.store(0);
    // Set before the thread starts: a short run could otherwise store its final status first and
    // then have it replaced by running.
    m_processStatus.store(ZOT_CLS_STATUS_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        m_processStatus.store(ZOT_CLS_STATUS_FAILED);
        ZOT_REPORT(5, "ZOT_SearchClassifier::StartProcess: cannot start process thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        if (outError) *outError = error;
        return 0;
    }
    return 1;
}

uint32_t ZOT_SearchClassifier::ThreadFunc() {
    // A background run starts with fresh set, so it drops the earlier categories even when the
    // mode is unchanged.
    int ok = Classify(m_bgSource, m_bgMode, m_bgPool, true, m_bgFiltered, m_bgRules, true);
    // A stop request outranks the outcome: even a pass that had just completed is reported as
    // stopped, with 0 as the thread's result.
    if (IsStopRequested()) {
        m_processStatus.store(ZOT_CLS_STATUS_STOPPED);
        return 0;
    }
    if (ok) m_progress.store(100);
    m_processStatus.store(ok ? ZOT_CLS_STATUS_DONE : ZOT_CLS_STATUS_FAILED);
    return ok ? 1 : 0;
}

// The common path of all built-in modes. It returns 1 only when the pass reached the end without
// an error or a stop. The set-up checks return 0 before any record is read, but after Forget may
// already have dropped the earlier categories.
int ZOT_SearchClassifier::Classify(ZOT_ClsResultSource* source, uint32_t mode, ZOT_MemPool1* pool, bool fresh,
                                   bool filteredOnly, ZOT_SearchRuleList* rules, bool background) {
    if (!source) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: invalid report");
        return 0;
    }
    // These two modes take their labels from a labeler object set further down, and the engine is
    // asked about support on that understanding.
    bool withLabeler = mode == QEL_CLS_FileType || mode == QEL_CLS_CustomRules;
    if (!ZOT_ClsModeEngine::IsModeSupported(mode, withLabeler)) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: unsupported classification mode - %" PRIu32, mode);
        return 0;
    }
    // Without fresh, a second call in the same mode adds to the existing categories: 10 files and
    // then 5 give a total of 15. A change of mode always starts over, since labels of two modes
    // cannot share one table.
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
    // Custom rules need the task even without a filter list, because their labeler evaluates each
    // record through it.
    if (rules || mode == QEL_CLS_CustomRules) task = std::make_unique<ZOT_ClsRecordTask>();
    if (mode == QEL_CLS_FileType) {
        const char* dir = m_config ? m_config->GetPluginsDir() : nullptr;
        // An empty plug-in directory counts as none, so the registry gets a null pointer instead
        // of an empty path.
        std::shared_ptr<const ZOT_ClsModule> plugin =
            ZOT_ClsPluginRegistry::GetModule(GetFileTypePluginName(), dir && *dir ? dir : nullptr);
        if (!plugin) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot load plug-in - %s",
                       GetFileTypePluginName());
            return 0;
        }
        // Only now is it known whether the plug-in has classes with rules; a task made above for
        // the filter list is shared with the labeler.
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
        // Only a background run can be stopped, so a direct call leaves the labeler without an
        // event.
        if (background) custom->SetStopEvent(GetStopEvent());
        engine.SetLabeler(custom.get());
    }
    // The filter list is prepared in place, so the caller's object is changed, unlike the custom
    // rule sets, which the labeler copies.
    if (rules) {
        char message[260] = {};
        if (!rules->InitEx(m_config, m_userOptions, m_params, 0, message, sizeof(message))) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: invalid rule list - %s", message);
            return 0;
        }
    }
    // Comes after the labeler is set and before the first record, so the categories made ahead are
    // there when counting begins.
    if (m_preBuildCategories && !engine.PreBuild()) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot build categories");
        return 0;
    }

    Run run{source, &engine, rules, task.get(), filteredOnly, background};
    run.readsFiles = mode == QEL_CLS_CustomRules;
    // The totals below take in whatever was counted, even after a failure or a stop, so they keep
    // matching the categories already filled.
    int ok = ClassifyRecords(run);
    m_totalFiles += run.files;
    m_totalSpace += run.space;
    m_totalCategories = m_catHash.GetCount();
    m_haveCategories = true;
    // Raised after each pass, complete or not, since the categories may have changed either way.
    m_updateId.fetch_add(1);
    return ok && !run.stopped ? 1 : 0;
}

// Passes each record through the state checks, the optional rule list and then the engine. It
// returns 0 if a record cannot be read or a category cannot be added; a stop returns 1 with
// run.stopped set, which Classify turns into 0.
int ZOT_SearchClassifier::ClassifyRecords(Run& run) {
    const uint32_t count = run.source->GetResultCount();
    // Rules and custom categories may read files: look at the stop request after every record then.
    const bool slow = run.rules || run.readsFiles;
    const uint32_t checkEvery = slow ? 1 : kCheckEvery;
    // Continues from the stored number, so runs that add to existing categories keep counting
    // upwards.
    uint32_t ready = m_readyResultCount.load();
    tagZOT_CLS_SOURCE_RECORD record{};
    for (uint32_t index = 0; index < count; ++index) {
        // With the usual interval the look falls on records 0, 1024, 2048 and so on; the first one
        // lets an early stop end the run before any record is read.
        if (index % checkEvery == 0) {
            if (run.background && IsStopRequested()) {
                run.stopped = true;
                break;
            }
            // The product needs 64 bits: at index 50,000,000 it is 5,000,000,000, beyond 32 bits.
            // The count cannot be 0 inside the loop.
            m_progress.store(static_cast<uint32_t>(static_cast<uint64_t>(index) * 100 / count));
            m_readyResultCount.store(ready);
        }
        if (!run.source->GetRecord(index, &record)) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot get result %" PRIu32, index);
            return 0;
        }
        const tagZOT_CLS_RECORD& facts = record.facts;
        // Records left out here or by the rules count neither as classified nor as ready, so the
        // ready count can end below the number of results while progress still reaches 100.
        if (!facts.fileName || record.state == ZOT_CLS_RECORD_DELETED ||
            (run.filteredOnly && record.filterMark != 1))
            continue;
        if (run.rules) {
            const char* owner = facts.ownerId ? run.source->GetOwnerName(facts.ownerId) : nullptr;
            ZOT_FileTask* task = run.task->Fill(facts, run.source->GetDirectory(facts.pathId), owner);
            uint32_t error = 0;
            // Outside a background run the rules get no stop event, so a long evaluation runs to
            // its end.
            if (!run.rules->Evaluate(task, run.background ? GetStopEvent() : nullptr, 0, &error)) continue;
        }
        bool failed = false;
        run.engine->Add(facts, &failed);
        if (failed) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassify: cannot add category");
            return 0;
        }
        ++run.files;
        run.space += facts.size;
        ++ready;
    }
    m_readyResultCount.store(ready);
    // A stopped run keeps the percentage of its last look, which shows how far it came.
    if (!run.stopped) m_progress.store(100);
    return 1;
}

// ---- Classification with a module ------------------------------------------------------------------

namespace {

// The results group of a module group, made (with the groups above it) when missing.
ZOT_ClsResultsGroup*
ResultsGroupOf(ZOT_ClsResultsModule* results, const ZOT_ClsClassGroup* group,
               std::unordered_map<const ZOT_ClsClassGroup*, ZOT_ClsResultsGroup*>* made) {
    // Ends the recursion: the parent of a top-level group is null.
    if (!group) return nullptr;
    auto found = made->find(group);
    if (found != made->end()) return found->second;
    ZOT_ClsResultsGroup* parent = ResultsGroupOf(results, group->GetParentGroup(), made);
    // Tells a group that has no parent from one whose parent could not be made; only the second is
    // a failure.
    if (group->GetParentGroup() && !parent) return nullptr;
    ZOT_ClsResultsGroup* out = nullptr;
    // Groups are matched by name among their siblings, so a run that keeps earlier results finds
    // the group made then and adds to it.
    if (parent ? !parent->GetGroup(group->GetGroupName(), &out)
               : !results->GetGroup(group->GetGroupName(), &out)) {
        auto fresh = std::make_unique<ZOT_ClsResultsGroup>();
        fresh->SetGroupName(group->GetGroupName());
        fresh->SetGroupId(group->GetGroupId());
        out = fresh.get();
        if (!(parent ? parent->AddGroup(fresh.get()) : results->AddGroup(fresh.get()))) return nullptr;
        // The list has taken the group over by now; releasing earlier would leak it if AddGroup
        // failed.
        fresh.release();
    }
    made->emplace(group, out);
    return out;
}

// The class result of a name, made (and linked into group, when given) when missing.
ZOT_ClsResultsClass* ResultsClassOf(ZOT_ClsResultsModule* results, const char* name, uint32_t classId,
                                    ZOT_ClsResultsGroup* group) {
    ZOT_ClsResultsClass* out = nullptr;
    // An existing class result is returned as it is: the given id and group are ignored, and the
    // links made at its creation stay.
    if (results->GetClass(name, &out)) return out;
    auto fresh = std::make_unique<ZOT_ClsResultsClass>();
    if (!fresh->SetClassName(name)) return nullptr;
    fresh->SetClassId(classId);
    if (!results->AddClass(fresh.get())) return nullptr;
    // The results module owns the class result from here on; the group merely refers to it, so a
    // failed link must not delete it.
    out = fresh.release();
    if (group && !group->AddClass(out)) return nullptr;
    return out;
}

// Adds to the group and to every group above it. With Images inside Media, one file of 500 bytes
// raises both by 1 file and 500 bytes, so a parent's figures include its children's.
void AddToGroups(ZOT_ClsResultsGroup* group, uint32_t count, uint64_t size) {
    for (; group; group = group->GetParentGroup()) {
        group->SetFileCount(group->GetFileCount() + count);
        group->SetTotalSize(group->GetTotalSize() + size);
    }
}

// The built-in mode whose labels an automatic module mode takes (0: labels read from the file).
uint32_t EngineModeOf(uint32_t moduleMode) {
    switch (moduleMode) {
    case ZOT_CLS_MODULE_AUTO_EXTENSION:
        return QEL_CLS_FileExtension;
    case ZOT_CLS_MODULE_AUTO_USER:
        return QEL_CLS_User;
    case ZOT_CLS_MODULE_AUTO_CDATE:
        return QEL_CLS_CreationDate;
    case ZOT_CLS_MODULE_AUTO_MDATE:
        return QEL_CLS_ModificationDate;
    case ZOT_CLS_MODULE_AUTO_ADATE:
        return QEL_CLS_LastAccessDate;
    case ZOT_CLS_MODULE_AUTO_CHOUR:
        return QEL_CLS_CreationHour;
    case ZOT_CLS_MODULE_AUTO_MHOUR:
        return QEL_CLS_ModificationHour;
    case ZOT_CLS_MODULE_AUTO_AHOUR:
        return QEL_CLS_LastAccessHour;
    case ZOT_CLS_MODULE_AUTO_GROUP:
        return QEL_CLS_UserGroup;
    case ZOT_CLS_MODULE_AUTO_TDIR:
        return QEL_CLS_Directory;
    default:
        // The caller reads 0 as "no built-in mode", so no mode returned above may have the value
        // 0.
        return 0;
    }
}

} // namespace

// Runs in the caller's thread and cannot be stopped. With flag set the earlier module results are
// deleted first; without it new files are added to the classes and groups of the same names.
int ZOT_SearchClassifier::DoClassifyModule(ZOT_SearchReport* report, int flag, ZOT_SearchRuleList* rules) {
    if (!report) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: invalid report");
        return 0;
    }
    if (!m_module.Validate()) {
        ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: invalid classification module - %s",
                   m_module.GetModuleName());
        return 0;
    }
    if (flag) m_resultsModule.ClearAll();
    m_resultsModule.SetModuleName(m_module.GetModuleName());
    if (rules) {
        char message[260] = {};
        if (!rules->InitEx(m_config, m_userOptions, m_params, 0, message, sizeof(message))) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: invalid rule list - %s", message);
            return 0;
        }
    }
    ZOT_ClsReportSource source(report);
    int ok = m_module.GetMode() == ZOT_CLS_MODULE_MANUAL ? ClassifyManualModule(&source, rules)
                                                         : ClassifyAutoModule(&source, rules);
    // Raised even when the pass failed, because class results may have been added before the
    // failure.
    m_updateId.fetch_add(1);
    return ok;
}

int ZOT_SearchClassifier::ClassifyManualModule(ZOT_ClsResultSource* source, ZOT_SearchRuleList* rules) {
    // One class result per module class, in the module's group tree, made before the pass.
    std::unordered_map<const ZOT_ClsClassGroup*, ZOT_ClsResultsGroup*> groups;
    // Maps each module class to its class result and group, so a matched record costs one lookup
    // instead of a search by name.
    std::unordered_map<const ZOT_ClsClass*, std::pair<ZOT_ClsResultsClass*, ZOT_ClsResultsGroup*>> classes;
    for (auto* item = m_module.GetClassList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ClsClass* cls = item->GetData();
        if (!cls || !cls->GetClassName()) continue;
        ZOT_ClsResultsGroup* group = ResultsGroupOf(&m_resultsModule, cls->GetGroup(), &groups);
        ZOT_ClsResultsClass* results = nullptr;
        // A null group is fine for a class that has none, but means failure for a class that does.
        if ((cls->GetGroup() && !group) ||
            !(results = ResultsClassOf(&m_resultsModule, cls->GetClassName(), cls->GetClassId(), group))) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: cannot add class results");
            return 0;
        }
        classes.emplace(cls, std::make_pair(results, group));
    }
    std::unique_ptr<ZOT_ClsRecordTask> task;
    // When neither the list nor the module has rules, the task stays null and MatchFile gets only
    // the file name to go by.
    if (rules || m_module.GetRuleClassCount()) task = std::make_unique<ZOT_ClsRecordTask>();
    const uint32_t count = source->GetResultCount();
    tagZOT_CLS_SOURCE_RECORD record{};
    for (uint32_t index = 0; index < count; ++index) {
        if (!source->GetRecord(index, &record)) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: cannot get result %" PRIu32, index);
            return 0;
        }
        const tagZOT_CLS_RECORD& facts = record.facts;
        if (!facts.fileName || record.state == ZOT_CLS_RECORD_DELETED) continue;
        ZOT_FileTask* fileTask = nullptr;
        if (task) {
            const char* owner = facts.ownerId ? source->GetOwnerName(facts.ownerId) : nullptr;
            fileTask = task->Fill(facts, source->GetDirectory(facts.pathId), owner);
        }
        uint32_t error = 0;
        // The task cannot be null here, since a rule list alone is enough to have it made above.
        if (rules && !rules->Evaluate(fileTask, nullptr, 0, &error)) continue;
        // A file of no class looks up a null key, which is never in the map because null classes
        // were skipped, so it is left out of the totals as well.
        auto found = classes.find(m_module.MatchFile(facts.fileName, fileTask));
        if (found == classes.end()) continue;
        found->second.first->AddFile(facts.size);
        AddToGroups(found->second.second, 1, facts.size);
        m_resultsModule.AddFile(facts.size);
        m_resultsModule.UpdateMaxFileNameLength(static_cast<uint32_t>(strlen(facts.fileName)));
    }
    return 1;
}

int ZOT_SearchClassifier::ClassifyAutoModule(ZOT_ClsResultSource* source, ZOT_SearchRuleList* rules) {
    // The values are gathered as categories first, then become classes: one lookup per record.
    const uint32_t moduleMode = m_module.GetMode();
    const uint32_t engineMode = EngineModeOf(moduleMode);
    std::unique_ptr<ZOT_ClsFactLabeler> facts;
    // Only the program and access list modes get their labels from a fact labeler; other modes
    // without an engine mode are refused before any record is read.
    if (!engineMode) {
        if (moduleMode != ZOT_CLS_MODULE_AUTO_PROGRAM && moduleMode != ZOT_CLS_MODULE_AUTO_DACL) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: unsupported module mode - %" PRIu32,
                       moduleMode);
            return 0;
        }
        facts = std::make_unique<ZOT_ClsFactLabeler>(moduleMode == ZOT_CLS_MODULE_AUTO_PROGRAM
                                                         ? ZOT_ClsFactLabeler::PROGRAM
                                                         : ZOT_ClsFactLabeler::ACCESS_LIST);
    }
    tagZOT_CLS_ENGINE_OPTIONS options;
    options.historyDays = m_historyDays;
    options.fetchUserNames = m_fetchUserNames;
    options.buildShortNames = m_buildShortNames;
    ZOT_ClsCatHash values;
    // Labels read from the file go through the engine's labeler path.
    ZOT_ClsModeEngine engine(engineMode ? engineMode : static_cast<uint32_t>(QEL_CLS_CustomRules), &values,
                             options);
    engine.SetReportView(source);
    if (facts) engine.SetLabeler(facts.get());
    std::unique_ptr<ZOT_ClsRecordTask> task;
    if (rules) task = std::make_unique<ZOT_ClsRecordTask>();
    // Neither limited to filtered results nor stoppable: the two flags are filteredOnly and
    // background.
    Run run{source, &engine, rules, task.get(), false, false};
    run.readsFiles = facts != nullptr;
    // The results module takes nothing from the pass until it has succeeded, so a record that
    // cannot be read adds no classes and no totals.
    if (!ClassifyRecords(run)) return 0;

    ZOT_ClsResultsGroup* master = nullptr;
    if (m_module.IsMasterGroupRequired()) {
        std::unordered_map<const ZOT_ClsClassGroup*, ZOT_ClsResultsGroup*> made;
        ZOT_ClsClassGroup* first = nullptr;
        // Only the first group of the module serves as master, and every value is linked under it
        // and counted in it.
        if (m_module.GetGroupList()->GetHeadItem(&first))
            master = ResultsGroupOf(&m_resultsModule, first, &made);
        if (!master) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: cannot add master group");
            return 0;
        }
    }
    // New classes are numbered from the count already there: with 5 kept from an earlier run, the
    // first value gets 5. The number moves on even when a value finds an existing class, which
    // leaves a gap.
    uint32_t nextId = m_resultsModule.GetClassList()->Count();
    for (const tagZOT_CLS_CATEGORY* value : values.GetCategories()) {
        // A category without files would only make an empty class.
        if (!value->count) continue;
        // An empty value (a plain account's domain, say) still needs a class name.
        const char* name = value->length ? value->name : "Unknown";
        ZOT_ClsResultsClass* results = ResultsClassOf(&m_resultsModule, name, nextId, master);
        if (!results) {
            ZOT_REPORT(5, "ZOT_SearchClassifier::DoClassifyModule: cannot add class results");
            return 0;
        }
        ++nextId;
        // Added rather than set, since the class may hold files from an earlier run, or from a
        // real value named "Unknown" that shares its class with the empty one.
        results->SetFileCount(results->GetFileCount() + value->count);
        results->SetTotalSize(results->GetTotalSize() + value->size);
        AddToGroups(master, value->count, value->size);
    }
    m_resultsModule.SetTotalFiles(m_resultsModule.GetTotalFiles() + run.files);
    m_resultsModule.SetTotalSpace(m_resultsModule.GetTotalSpace() + run.space);
    return 1;
}
