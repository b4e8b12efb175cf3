/*
 * Carries one change of the stored configuration from before it is made until it is saved or taken
 * back. The constructor takes the change lock, marks the touched parts as unsaved and serialises
 * the named ones into a snapshot; the caller then changes the live configuration and may add undo
 * steps. Save writes the file and, when that fails, calls Undo, which reads the snapshot back into
 * the lists and runs the steps in reverse. The destructor puts the unsaved mark back as it was
 * found.
 */
#include "libtrov/config/ZOT_ConfigChange.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Guards g_saveHook, which the whole process shares. Save copies the hook out under it and calls
// the copy after letting go, so a hook that blocks does not hold up SetSaveHook.
std::mutex g_saveHookLock;
std::function<void()> g_saveHook;

// The list of a part as it was: its child of the snapshot, or null when the list was empty (then absent).
const ZOT_ConfigObj* PartOf(const ZOT_ConfigObj* before, const char* child) {
    ZOT_ConfigObj* found = nullptr;
    return before->GetField(child, &found) ? found : nullptr;
}

void Restored(int done, const char* what) {
    if (!done) ZOT_REPORT(5, "ZOT_ConfigChange::Undo: the %s could not be put back", what);
}

} // namespace

ZOT_ConfigChange::ZOT_ConfigChange(ZOT_SearchConfigUser* config, uint32_t parts, uint32_t byUndoSteps)
    : m_config(config), m_changeLock(*config->GetChangeLock()), m_parts(parts), m_byUndoSteps(byUndoSteps),
      m_unsavedBefore(config->GetUnsavedParts()) {
    // Published before anything is changed. A change that does not say it touches nothing else may change
    // any part.
    const uint32_t touched = Touches();
    // A nonzero m_unsavedBefore means that this change is nested in another one, which has begun
    // already. It was read after m_changeLock was taken, since members are initialised in the
    // order the class declares them.
    if (!m_unsavedBefore) m_config->BeginChange(touched);
    m_config->SetUnsavedParts(m_unsavedBefore | touched);
    m_countsSettings = (touched & (ZOT_CHANGE_OPTIONS | ZOT_CHANGE_USERS)) != 0;
    if (m_countsSettings) {
        ZOT_MutexLock owner(*m_config->GetMutex());
        m_settingsRevision = m_config->GetSettingsRevision();
    }
    if (!(parts & ~ZOT_CHANGE_NOTHING_ELSE)) return;
    // Only the named parts, each as the configuration writes it (the platform part holds the users), one
    // at a time: the readers of the owner lock wait for no more than one part.
    auto keep = [this](const char* child) { return Names(m_parts, child); };
    m_before = std::make_unique<ZOT_ConfigObj>("SearchConf");
    if (!m_config->SerializeInSteps(m_before.get(), QEL_SECRETS_PLAIN, keep)) {
        ZOT_REPORT(5, "ZOT_ConfigChange: the configuration cannot be kept for an undo");
        // In a snapshot an absent list means an empty one, so a half-written snapshot would make
        // RestoreParts clear lists that had entries. Without a snapshot Undo leaves RestoreParts
        // out and still runs the steps.
        m_before.reset();
    }
}

// Saved or taken back by now: what the other threads read of its parts is what is saved.
ZOT_ConfigChange::~ZOT_ConfigChange() {
    m_config->SetUnsavedParts(m_unsavedBefore);
}

// ZOT_CHANGE_COMMANDS with ZOT_CHANGE_NOTHING_ELSE (0x80000004) and byUndoSteps ZOT_CHANGE_JOBS
// (0x8) gives 0xC; ZOT_CHANGE_COMMANDS alone gives 0x7FFFFFFF, every bit but the flag itself.
uint32_t ZOT_ConfigChange::Touches() const {
    if (!(m_parts & ZOT_CHANGE_NOTHING_ELSE)) return ZOT_CHANGE_ALL & ~ZOT_CHANGE_NOTHING_ELSE;
    return (m_parts | m_byUndoSteps) & ~ZOT_CHANGE_NOTHING_ELSE;
}

// Options and users share the child "", so naming either one selects the whole platform part. A
// child missing from the table is in no part, not even for ZOT_CHANGE_ALL.
bool ZOT_ConfigChange::Names(uint32_t parts, const char* child) {
    const struct {
        uint32_t parts;
        const char* child;
    } named[] = {{ZOT_CHANGE_OPTIONS | ZOT_CHANGE_USERS, ""},
                 {ZOT_CHANGE_COMMANDS, "CommandList"},
                 {ZOT_CHANGE_JOBS, "PeriodicJobs"},
                 {ZOT_CHANGE_MONITORS, "SpaceMonitors"},
                 {ZOT_CHANGE_SHARES, "NetShares"},
                 {ZOT_CHANGE_RULES, "CustomRules"},
                 {ZOT_CHANGE_CUSTOM, "CustomConfigs"},
                 {ZOT_CHANGE_SOUNDS, "SoundList"},
                 {ZOT_CHANGE_BATCH, "BatchCommands"}};
    for (const auto& n : named)
        if (strcmp(n.child, child) == 0) return (parts & n.parts) != 0;
    return false;
}

void ZOT_ConfigChange::AddUndo(std::function<void()> undo) {
    m_undo.push_back(std::move(undo));
}

void ZOT_ConfigChange::SetSaveHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(g_saveHookLock);
    g_saveHook = std::move(hook);
}

int ZOT_ConfigChange::Save() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(g_saveHookLock);
        hook = g_saveHook;
    }
    if (hook) hook();
    if (m_countsSettings) {
        // An import may have brought any count: the one after it is above what every reader was given.
        ZOT_MutexLock owner(*m_config->GetMutex());
        // With 7 before the change, an import that brought 3 is saved with the count after 7, and
        // one that brought 40 with the count after 40.
        m_config->SetSettingsRevision(
            ZOT_EditRevision::Next(std::max(m_settingsRevision, m_config->GetSettingsRevision())));
    }
    uint32_t error = 0;
    const uint32_t touched = Touches();
    if (m_config->SaveConfigInSteps(&error, [&](const char* child) { return Names(touched, child); }))
        return 1;
    m_outcomeUnknown = error == ZOT_ERROR_OUTCOME_UNKNOWN;
    m_failure = std::string(m_config->GetConfigFileName()) + ": " +
                (error == ZOT_SEARCHCONF_ERR_SERIALIZE ? std::string("the configuration cannot be serialized")
                                                       : ZOT_ConfigFile::GetErrorText(error));
    Undo();
    return 0;
}

// A failed Save has called this already, so a second call from the caller finds m_undone set and
// does not run the steps twice. The owner lock is held throughout, so a reader under it does not
// meet a half-restored configuration.
void ZOT_ConfigChange::Undo() {
    if (m_undone) return;
    m_undone = true;
    ZOT_MutexLock owner(*m_config->GetMutex());
    // What the failed save serialised is no longer what the configuration holds.
    m_config->ForgetWrittenParts();
    if (m_before) RestoreParts();
    if (m_countsSettings) m_config->SetSettingsRevision(m_settingsRevision);
    for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
        (*undo)();
}

// Needs m_before and the owner lock, both seen to by Undo. A list found in the snapshot is read
// back from it; one that is absent was empty and is cleared, which also removes what the change
// added.
void ZOT_ConfigChange::RestoreParts() {
    ZOT_SearchConfigUser* c = m_config;
    const ZOT_ConfigObj* before = m_before.get();
    const char* key = c->GetSecretKey();
    if (m_parts & ZOT_CHANGE_OPTIONS) {
        // Secrets that arrive empty would keep the changed ones.
        c->ClearSecrets();
        // The qualified name calls the base class's own version and no override, so the other
        // lists are left to the blocks below. The users come back with it, hence the else for
        // ZOT_CHANGE_USERS.
        Restored(c->QEL_ConfigUser::Deserialize(nullptr, before, QEL_CONFIG_PART_ALL), "options");
    } else if (m_parts & ZOT_CHANGE_USERS) {
        const ZOT_ConfigObj* users = PartOf(before, "Users");
        Restored(users ? c->GetUserList()->Deserialize(users, key) : c->GetUserList()->ClearAll(), "users");
    }
    if (m_parts & ZOT_CHANGE_COMMANDS) {
        ZOT_MutexLock list(*c->GetCommandList()->GetMutex());
        const ZOT_ConfigObj* commands = PartOf(before, "CommandList");
        Restored(commands ? c->GetCommandList()->Deserialize(const_cast<ZOT_ConfigObj*>(commands))
                          : c->GetCommandList()->ClearAll(),
                 "commands");
    }
    if (m_parts & ZOT_CHANGE_JOBS) {
        const ZOT_ConfigObj* jobs = PartOf(before, "PeriodicJobs");
        Restored(jobs ? c->GetPeriodicJobs()->Deserialize(jobs) : c->GetPeriodicJobs()->ClearAll(),
                 "periodic jobs");
    }
    if (m_parts & ZOT_CHANGE_MONITORS) {
        ZOT_SpaceMonList* monitors = c->GetSpaceMonitors();
        ZOT_MutexLock list(*monitors->GetMutex());
        const ZOT_ConfigObj* stored = PartOf(before, "SpaceMonitors");
        Restored(stored ? monitors->Deserialize(stored, 0) : monitors->ClearAll(), "space monitors");
        monitors->UpdateMonitorsStatus();
    }
    if (m_parts & ZOT_CHANGE_SHARES) {
        const ZOT_ConfigObj* shares = PartOf(before, "NetShares");
        Restored(shares ? c->GetNetShares()->Deserialize(shares, key) : c->GetNetShares()->ClearAll(),
                 "network shares");
    }
    if (m_parts & ZOT_CHANGE_RULES) {
        const ZOT_ConfigObj* rules = PartOf(before, "CustomRules");
        Restored(rules ? c->GetCustomRules()->Deserialize(const_cast<ZOT_ConfigObj*>(rules))
                       : c->GetCustomRules()->ClearAll(),
                 "custom rules");
    }
    if (m_parts & ZOT_CHANGE_CUSTOM) {
        const ZOT_ConfigObj* custom = PartOf(before, "CustomConfigs");
        // Emptied first, so a value the change added does not outlive the undo; with nothing in
        // the snapshot the clearing alone is the whole restore.
        c->GetCustomConfigs()->Clear();
        Restored(!custom || c->GetCustomConfigs()->SetContent(custom), "custom values");
    }
    if (m_parts & ZOT_CHANGE_SOUNDS) {
        const ZOT_ConfigObj* sounds = PartOf(before, "SoundList");
        Restored(sounds ? c->GetSoundList()->Deserialize(sounds) : c->GetSoundList()->ClearAll(), "sounds");
    }
    if (m_parts & ZOT_CHANGE_BATCH) {
        const ZOT_ConfigObj* batch = PartOf(before, "BatchCommands");
        c->GetStoredBatchCommands()->Clear();
        Restored(!batch || c->GetStoredBatchCommands()->SetContent(batch), "batch commands");
    }
}
