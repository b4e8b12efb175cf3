#include "libtrov/config/ZOT_SearchConfigUser.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/files/ZOT_FileLock.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/admin/QEL_SecretKey.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Keyboard shortcuts: id, description, default key on desktop and on server products (null: none).
struct ShortcutRow {
    uint32_t id;
    const char* description;
    const char* desktopKey;
    const char* serverKey;
};

constexpr ShortcutRow kShortcuts[] = {
    {1, "Start Search Operation", "F9", "F9"},
    {2, "Pause Search Operation", "F10", "F10"},
    {3, "Continue Search Operation", "F11", "F11"},
    {4, "Stop Search Operation", "F12", "F12"},
    {5, "Save File Search Report", "F2", "F2"},
    {6, "Load File Search Report", "F3", "F3"},
    {7, "View Search Results Columns", "F7", "F7"},
    {8, "View File Categories Charts", "F4", "F4"},
    {10, "Open Database Reports Dialog", "F5", "F5"},
    {11, "Open Network Search Dialog", "F6", "F6"},
    {12, "Edit Search Command", nullptr, "Ctrl+E"},
    {13, "Copy Search Command", nullptr, "Ctrl+C"},
    {15, "Rename Search Command", nullptr, "Ctrl+N"},
    {16, "Delete Search Command", nullptr, "Del"},
    {17, "Open Options Dialog", "F8", "F8"},
    {18, "Open Debug Messages Dialog", "Ctrl+M", "Ctrl+M"},
    {19, "Open Search Errors Dialog", "Ctrl+D", nullptr},
    {20, "Switch GUI Layout", "Ctrl+L", "Ctrl+L"},
    {21, "Open Online Help", "F1", "F1"},
    {22, "Exit Trovix", "Ctrl+Q", "Ctrl+Q"},
    {23, "Schedule Periodic Search Jobs", nullptr, "Ctrl+J"},
};

// The order in which each kind of product validates its shortcuts.
constexpr uint32_t kDesktopShortcutOrder[] = {1, 2, 3, 4, 5, 6, 8, 10, 11, 7, 17, 21, 19, 18, 20, 22};
constexpr uint32_t kServerShortcutOrder[] = {1,  2,  3,  4,  5,  6,  8,  10, 11, 7,
                                             17, 21, 12, 15, 13, 16, 23, 18, 20, 22};

const ShortcutRow* FindShortcut(uint32_t id) {
    for (const ShortcutRow& row : kShortcuts)
        if (row.id == id) return &row;
    return nullptr;
}

// Default advanced options in table order: desktop and server values (-1: not on that kind).
struct AdvancedRow {
    const char* name;
    int desktop;
    int server;
};

constexpr AdvancedRow kAdvancedOptions[] = {
    {"Show Main Toolbar", 1, 1},
    {"Save Last GUI Layout", 0, 0},
    {"Enable Windows Shell Extension", 1, -1},
    {"Disable Failed Periodic Commands", 1, 1},
    {"Show Error Messages in System Tray", 1, -1},
    {"Detect Recursive Directories", 1, 1},
    {"Auto-Close Successfully Completed Tasks", 1, 1},
    {"Save Network Drives Connect History", 1, -1},
    {"Save Selected File Categories", 1, 1},
    {"Save Compressed Report Files", 0, 0},
    {"Add UTF-8 Header to Text and CSV Reports", 0, 0},
    {"Show Directory and File Scanning Errors", 0, 0},
    {"Request Admin Scanning Permissions", 0, 0},
    {"Abort Operation on Critical Errors", 0, 0},
    {"Process System Files", 0, 0},
    {"Process Directory Links and Junctions", 0, 0},
    {"Minimize To System Tray", 0, -1},
    {"Start Minimized", 0, -1},
    {"Enable Crash Log File", 0, 0},
};

int CopyAdvancedOptions(bool server, tagQEL_ADVANCED_OPTION* options, uint32_t capacity, uint32_t* count) {
    uint32_t n = 0;
    for (const AdvancedRow& row : kAdvancedOptions) {
        int value = server ? row.server : row.desktop;
        if (value < 0) continue;
        if (n >= capacity || !options) break;
        QEL_SetText(options[n].name, row.name);
        options[n].value = value;
        ++n;
    }
    if (count) *count = n;
    return 1;
}

constexpr const char* DEFAULT_PROFILE_NAME = "Default Profile";

// The top-level children of a tree by name and occurrence (a name may repeat).
using ChildKey = std::pair<std::string, int>;

std::map<ChildKey, const ZOT_Field*> ChildrenByKey(const ZOT_ConfigObj& tree) {
    std::map<ChildKey, const ZOT_Field*> children;
    std::map<std::string, int> seen;
    for (const ZOT_Field* field = tree.GetHead(); field; field = field->GetNext())
        children[{field->GetName(), seen[field->GetName()]++}] = field;
    return children;
}

const ZOT_Field* FindChild(const std::map<ChildKey, const ZOT_Field*>& children, const ChildKey& key) {
    const auto found = children.find(key);
    return found == children.end() ? nullptr : found->second;
}

// Both absent, or the same option or part.
bool SameChild(const ZOT_Field* a, const ZOT_Field* b) {
    return a && b ? a->IsEqual(b) != 0 : a == b;
}

// Three trees of one configuration in clear: base as this program last loaded or saved it, ours as it
// is now, theirs as the file holds it now. Into merged: each top-level child that ours changed from
// base (added, altered or removed) as ours has it, every other one as theirs has it. *changed tells
// whether ours changed any. 0 when a copy cannot be made.
int MergeChanges(const ZOT_ConfigObj& base, const ZOT_ConfigObj& ours, const ZOT_ConfigObj& theirs,
                 ZOT_ConfigObj* merged, bool* changed) {
    const auto baseChildren = ChildrenByKey(base);
    const auto ourChildren = ChildrenByKey(ours);
    const auto theirChildren = ChildrenByKey(theirs);
    std::vector<ChildKey> keys;
    for (const ZOT_Field* field = ours.GetHead(); field; field = field->GetNext())
        keys.emplace_back(field->GetName(), 0);
    std::map<std::string, int> seen;
    for (ChildKey& key : keys)
        key.second = seen[key.first]++;
    for (const auto& [key, field] : theirChildren)
        if (!ourChildren.count(key)) keys.push_back(key);
    *changed = false;
    for (const auto& [key, field] : baseChildren)
        if (!ourChildren.count(key)) *changed = true; // removed here: written by leaving it out
    for (const ChildKey& key : keys) {
        const ZOT_Field* mine = FindChild(ourChildren, key);
        const ZOT_Field* kept = FindChild(baseChildren, key);
        const bool mineChanged = !SameChild(mine, kept);
        *changed = *changed || mineChanged;
        const ZOT_Field* chosen = mineChanged ? mine : FindChild(theirChildren, key);
        if (!chosen) continue;
        ZOT_Field* copy = chosen->Clone();
        if (!copy || !merged->AddField(copy)) {
            delete copy;
            return 0;
        }
    }
    return 1;
}

// Six random letters and digits, as mkostemp ends a temporary name with; 0 when the system gives none.
int RandomSuffix(std::string* suffix) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) return 0;
    suffix->clear();
    for (const unsigned char byte : bytes)
        suffix->push_back(kChars[byte % (sizeof(kChars) - 1)]);
    return 1;
}

// zlib's fastest level: at tens of megabytes of state the best level costs half a second of every save for a
// few per cent of its size.
constexpr int kFileLevel = 1;

// Commands a save in steps looks at (and encodes when they changed) under one hold of the owner lock before
// it takes the list: at most a few milliseconds of a reader's wait.
constexpr uint32_t kCommandsPerHold = 500;

// The parts of the tree in the order Serialize writes them ("" is the platform part).
const char* const kParts[] = {"",           "CommandList", "SoundList",     "CustomConfigs", "PeriodicJobs",
                              "NetShares", "CustomRules", "SpaceMonitors", "BatchCommands"};

} // namespace

ZOT_SearchConfigUser::ZOT_SearchConfigUser(QEL_Config* config, ZOT_ConfigObj* params)
    : QEL_ConfigUser(config, params) {
    SetValid(0);
    SetConnectControlPort(QEL_GetControlPort(QEL_PRODUCT_SERVER));
    SetSearchColumns(config && QEL_IsServer(config->GetProductType()) ? 31 : 23);
    SetValid(1);
}

ZOT_SearchConfigUser::~ZOT_SearchConfigUser() = default;

std::string ZOT_SearchConfigUser::GetReportsDirectory() const {
    ZOT_MutexLock lock(m_ownerLock);
    return m_reportsDirectory;
}

void ZOT_SearchConfigUser::BeginChange(uint32_t parts) {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    const uint64_t serial = m_changeSerial.fetch_add(1) + 1;
    if (m_changeListener) m_changeListener(serial, parts);
}

void ZOT_SearchConfigUser::SetChangeListener(std::function<void(uint64_t, uint32_t)> listener) {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    m_changeListener = std::move(listener);
}

int ZOT_SearchConfigUser::SetReportsDirectory(const char* directory) {
    if (!directory || strlen(directory) >= sizeof(m_reportsDirectory)) return 0;
    ZOT_MutexLock lock(m_ownerLock);
    QEL_SetText(m_reportsDirectory, directory);
    return 1;
}

// ---- Trees ----------------------------------------------------------------------------------------

int ZOT_SearchConfigUser::Serialize(ZOT_ConfigObj* target, uint32_t secretForm) {
    // The owner lock first, then the list's: a save may run while another thread edits the commands.
    ZOT_MutexLock owner(m_ownerLock);
    return DoSerialize(target, secretForm, false, [](const char*) { return true; });
}

int ZOT_SearchConfigUser::SerializeInSteps(ZOT_ConfigObj* target, uint32_t secretForm,
                                           const std::function<bool(const char*)>& keep) {
    return DoSerialize(target, secretForm, true, keep);
}

int ZOT_SearchConfigUser::DoSerialize(ZOT_ConfigObj* target, uint32_t secretForm, bool inSteps,
                                      const std::function<bool(const char*)>& keep) {
    if (!target) return 0;
    // One part: skipped unless kept; in steps under a hold of the owner lock of its own.
    auto part = [&](const char* name, const std::function<int()>& write) {
        if (!keep(name)) return 1;
        if (!inSteps) return write();
        ZOT_MutexLock owner(m_ownerLock);
        return write();
    };
    // A list part: written only when not empty, as a child of its name.
    auto list = [&](const char* name, const std::function<bool()>& empty,
                    const std::function<int(ZOT_ConfigObj*)>& write) {
        return part(name, [&] {
            if (empty()) return 1;
            ZOT_ConfigObj* child = target->AddConfigObj(name);
            if (child && write(child)) return 1;
            ZOT_REPORT(5, "ZOT_SearchConfigUser::Serialize: Cannot serialize %s", name);
            return 0;
        });
    };
    return part("",
                [&] {
                    if (!QEL_ConfigUser::Serialize(target, secretForm)) return 0;
                    // A reports folder of the user's choosing is kept (the default follows the state
                    // folder instead).
                    if (!m_reportsDirectory[0] || m_reportsDirectory == DefaultReportsDirectory(nullptr))
                        return 1;
                    return target->AddField(REPORTS_DIRECTORY_FIELD, m_reportsDirectory);
                }) &&
           // Always written, also when empty.
           list(
               "CommandList", [] { return false; },
               [&](ZOT_ConfigObj* child) {
                   ZOT_MutexLock commands(*m_commands.GetMutex());
                   return m_commands.Serialize(child);
               }) &&
           list(
               "SoundList", [&] { return m_sounds.Count() == 0; },
               [&](ZOT_ConfigObj* child) { return m_sounds.Serialize(child); }) &&
           list(
               "CustomConfigs", [&] { return m_customConfigs.GetFieldCount() == 0; },
               [&](ZOT_ConfigObj* child) { return child->SetContent(&m_customConfigs); }) &&
           // Without jobs the list still keeps its next id, so that a deleted job's id is not given again.
           list(
               "PeriodicJobs", [&] { return m_jobs.Count() == 0 && m_jobs.GetNextItemId() == 0; },
               [&](ZOT_ConfigObj* child) { return m_jobs.Serialize(child); }) &&
           // An emptied list keeps its revision, so that a copy read before it was emptied stays stale.
           list(
               "NetShares", [&] { return m_shares.Count() == 0 && m_shares.GetRevision() <= 1; },
               [&](ZOT_ConfigObj* child) { return m_shares.Serialize(child, secretForm, GetSecretKey()); }) &&
           list(
               "CustomRules", [&] { return m_customRules.Count() == 0 && m_customRules.GetRevision() <= 1; },
               [&](ZOT_ConfigObj* child) { return m_customRules.Serialize(child); }) &&
           list(
               "SpaceMonitors", [&] { return m_monitors.Count() == 0; },
               [&](ZOT_ConfigObj* child) { return m_monitors.Serialize(child, 0); }) &&
           list(
               "BatchCommands", [&] { return m_storedBatch.GetFieldCount() == 0; },
               [&](ZOT_ConfigObj* child) { return child->SetContent(&m_storedBatch); });
}

int ZOT_SearchConfigUser::DoDeserialize(QEL_Config* config, ZOT_ConfigObj* source, uint32_t flags,
                                        bool* damaged, bool* needSave) {
    *damaged = false;
    *needSave = false;
    if (!source) return 0;
    ForgetPartsOf(source, flags);
    // Without its flag an options-only update must not wipe the custom values.
    if (flags & QEL_CONFIG_PART_CUSTOM) m_customConfigs.Clear();
    if (!QEL_ConfigUser::Deserialize(config, source, flags)) return 0;
    QEL_Config* product = config ? config : GetProductConfig();
    // Only from a whole file of this configuration: a restored backup keeps the folder in use.
    if (ZOT_Field* field = nullptr; flags == QEL_CONFIG_PART_ALL &&
                                    source->GetFieldByName(REPORTS_DIRECTORY_FIELD, &field) && field &&
                                    !field->IsConfigObj() && field->GetValue() && field->GetValue()[0] == '/')
        SetReportsDirectory(field->GetValue());

    ZOT_ConfigObj* child = nullptr;
    if ((flags & QEL_CONFIG_PART_COMMANDS) && source->GetField("CommandList", &child)) {
        ZOT_MutexLock list(*m_commands.GetMutex());
        if (!m_commands.Deserialize(child)) {
            ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize command list");
            m_commands.ClearAll();
            *damaged = true;
        }
    }
    if (source->GetField("SoundList", &child) && !m_sounds.Deserialize(child)) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize sound list");
        m_sounds.ClearAll();
        *damaged = true;
    }
    uint32_t productId = product ? product->GetProductType() : GetProductType();
    if (m_sounds.Count() == 0 && (productId == QEL_PRODUCT_DESKTOP || productId == QEL_PRODUCT_DESKTOP_PRO)) {
        m_sounds.Init(product);
        *needSave = true;
    }
    if ((flags & QEL_CONFIG_PART_CUSTOM) && source->GetField("CustomConfigs", &child) &&
        !m_customConfigs.SetContent(child)) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize custom config object");
        m_customConfigs.Clear();
        *damaged = true;
    }
    if (source->GetField("PeriodicJobs", &child) && !m_jobs.Deserialize(child)) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize periodic jobs");
        m_jobs.ClearAll();
        *damaged = true;
    }
    if (source->GetField("NetShares", &child) && !m_shares.Deserialize(child, GetSecretKey())) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize network shares");
        m_shares.ClearAll();
        *damaged = true;
    }
    if (source->GetField("CustomRules", &child) && !m_customRules.Deserialize(child)) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize custom rules");
        m_customRules.ClearAll();
        *damaged = true;
    }
    if ((flags & QEL_CONFIG_PART_MONITORS) && source->GetField("SpaceMonitors", &child) &&
        !m_monitors.Deserialize(child, 0)) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize space monitors");
        m_monitors.ClearAll();
        *damaged = true;
    }
    if (source->GetField("BatchCommands", &child)) {
        m_storedBatch.Clear();
        if (!m_storedBatch.SetContent(child)) {
            ZOT_REPORT(5, "ZOT_SearchConfigUser::Deserialize: Cannot deserialize batch commands");
            m_storedBatch.Clear();
            *damaged = true;
        }
    }

    if (strcmp(GetSavedProductVersion(), CONFIG_VERSION) != 0) {
        int changed = 0;
        ValidateVersionChange(product);
        FixConfigVersion(GetSavedProductVersion(), source, &changed);
        *needSave = true;
    }
    return 1;
}

int ZOT_SearchConfigUser::Deserialize(QEL_Config* config, ZOT_ConfigObj* source, uint32_t flags) {
    bool damaged = false, needSave = false;
    if (!DoDeserialize(config, source, flags, &damaged, &needSave)) return 0;
    uint32_t error = 0;
    return !needSave || SaveConfig(&error);
}

int ZOT_SearchConfigUser::DeserializeIntact(QEL_Config* config, ZOT_ConfigObj* source, uint32_t flags) {
    bool damaged = false, needSave = false;
    if (!DoDeserialize(config, source, flags, &damaged, &needSave)) return 0;
    uint32_t error = 0;
    return !damaged && (!needSave || SaveConfig(&error));
}

int ZOT_SearchConfigUser::FixConfigVersion(const char*, ZOT_ConfigObj*, int* changed) {
    if (changed) *changed = 0;
    return 1;
}

int ZOT_SearchConfigUser::ValidateVersionChange(QEL_Config*) {
    return 1;
}

// ---- Files ----------------------------------------------------------------------------------------

std::string ZOT_SearchConfigUser::DefaultReportsDirectory(QEL_Config* config) const {
    QEL_Config* product = config ? config : GetProductConfig();
    if (!product) return std::string();
    const uint32_t productId = product->GetProductType();
    if (QEL_IsServer(productId)) return std::string(product->GetRootDir()) + "/reports";
    char data[4096];
    if (!ZOT_GetUserAppDataDir(data, sizeof(data))) return std::string();
    return std::string(data) + "/trovix/" + QEL_GetProductName(productId) + "/reports";
}

int ZOT_SearchConfigUser::SetDefaultReportsDirectory(QEL_Config* config) {
    if (!(config ? config : GetProductConfig())) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::SetDefaultReportsDirectory: no product configuration");
        return 0;
    }
    const std::string directory = DefaultReportsDirectory(config);
    if (directory.empty()) {
        ZOT_REPORT(5, "Cannot get user app-data directory");
        return 0;
    }
    if (!SetReportsDirectory(directory.c_str())) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::SetDefaultReportsDirectory: directory name too long - %s",
                   directory.c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchConfigUser::DoLoadConfig(QEL_Config* config, uint32_t* error, bool* fileBad, const char* from) {
    *fileBad = false;
    *error = 0;
    const char* path = from ? from : GetConfigFileName();
    ZOT_ConfigObj loaded("SearchConf");
    uint32_t fileType = 0;
    // Init read the file already to check its secrets.
    if (std::unique_ptr<ZOT_ConfigObj> checked = TakeCheckedContent(path, &fileType))
        loaded.TakeContent(checked.get());
    else if (!loaded.Load(path, error, &fileType)) {
        // A file the process may not read is not damaged: it is never put aside nor replaced.
        *fileBad =
            *error != ENOENT && *error != ZOT_CFGFILE_ERR_ARGUMENT && *error != EACCES && *error != EPERM;
        return 0;
    }
    std::string storedReports;
    if (ZOT_Field* field = nullptr; loaded.GetFieldByName(REPORTS_DIRECTORY_FIELD, &field) && field &&
                                    !field->IsConfigObj() && field->GetValue())
        storedReports = field->GetValue();
    if (fileType != ZOT_CONFIG_FILE_CONFIGURATION) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::LoadConfig: %s is no configuration file (type %u)", path,
                   fileType);
        *error = ZOT_CFGFILE_ERR_FORMAT;
        *fileBad = true;
        return 0;
    }
    bool damaged = false, needSave = false;
    // The program's own file may hold secrets sealed before seals named their endpoint: taken this once,
    // and written again at once bound to the endpoint the file names for them.
    QEL_UnboundSeals unbound;
    if (!DoDeserialize(config, &loaded, QEL_CONFIG_PART_ALL, &damaged, &needSave)) {
        *error = ZOT_ERROR_BAD_OBJECT_DATA;
        *fileBad = true;
        return 0;
    }
    KeepLoadedParts(&loaded);
    PublishLiveLogins();
    if (unbound.GetTaken()) {
        ZOT_REPORT(3, "%s: %u stored passwords are sealed again with the server, account or share they are for",
                   path, unbound.GetTaken());
        needSave = true;
    }
    if (damaged) {
        // What was dropped stays in the file kept aside; the rest is written again at once.
        std::string keptAs;
        if (!ZOT_ConfigFile::KeepBadFile(path, &keptAs)) {
            *error = ZOT_ERROR_BAD_OBJECT_DATA;
            return 0;
        }
        ZOT_REPORT(4, "ZOT_SearchConfigUser::LoadConfig: damaged parts were skipped; the file was kept as %s",
                   keptAs.c_str());
        needSave = true;
    }
    if (needSave && !SaveConfig(error)) return 0;
    if (m_mergeOnSave) {
        // What a later merging save compares with: what it changed since this load.
        auto state = std::make_unique<ZOT_ConfigObj>("SearchConf");
        if (!Serialize(state.get(), QEL_SECRETS_PLAIN)) {
            *error = ZOT_SEARCHCONF_ERR_SERIALIZE;
            return 0;
        }
        std::lock_guard<std::mutex> save(m_saveLock);
        m_savedState = std::move(state);
    }
    if (GetAdvancedOption("Enable Crash Log File"))
        GetCrashLog()->Init(config ? config : GetProductConfig(), this);
    if (!storedReports.empty() && storedReports[0] == '/' && SetReportsDirectory(storedReports.c_str())) return 1;
    return SetDefaultReportsDirectory(config);
}

int ZOT_SearchConfigUser::LoadConfig(QEL_Config* config, uint32_t* error) {
    uint32_t code = 0;
    bool fileBad = false;
    int ok = DoLoadConfig(config, &code, &fileBad);
    if (error) *error = code;
    return ok;
}

std::string ZOT_SearchConfigUser::GetBackupFileName() const {
    return std::string(GetConfigFileName()) + ".bak";
}

std::string ZOT_SearchConfigUser::HoldPrevious(const char* path, int* holdFd) {
    // A hard link under a temporary name: the file keeps its name all the while, and the link becomes the
    // backup only once the new version is in place, so a failed save leaves the older backup as it was.
    // Held open and locked until then, as a writer's temporary file is, so that another program's removal
    // of leftovers at its start leaves it alone; one that took the name before the lock is made again.
    // The name is new, never one that another file had: a removal that looked at that file would take it.
    *holdFd = -1;
    int code = EAGAIN;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string suffix;
        if (!RandomSuffix(&suffix)) {
            code = errno;
            break;
        }
        const std::string temp = std::string(path) + ".bak.tmp-" + suffix;
        if (link(path, temp.c_str()) != 0) {
            code = errno;
            if (code == EEXIST) continue;
            // ENOENT: nothing saved yet.
            if (code == ENOENT) return std::string();
            break;
        }
        const int held = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // A symbolic link at the file's name is held as it is: only regular files are taken as leftovers.
        if (held < 0 && errno == ELOOP) return temp;
        // Shared: holds of one file by several programs' saves do not wait for each other.
        code = held < 0 ? errno : flock(held, LOCK_SH) == 0 ? 0 : errno;
        if (code != 0 && code != ENOENT) {
            if (held >= 0) close(held);
            unlink(temp.c_str());
            break;
        }
        struct stat mine {}, named{};
        if (code == 0 && fstat(held, &mine) == 0 && lstat(temp.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            *holdFd = held;
            return temp;
        }
        if (held >= 0) close(held);
        code = EAGAIN;
    }
    ZOT_REPORT(4, "ZOT_SearchConfigUser::SaveConfig: cannot keep the previous version of %s (%s)", path,
               strerror(code));
    return std::string();
}

int ZOT_SearchConfigUser::SaveKeepingBackup(const char* path, ZOT_ConfigObj* tree, uint32_t* error) {
    return SaveKeepingBackup(
        path, [&](uint32_t* code) { return tree->Save(path, ZOT_CONFIG_FILE_CONFIGURATION, kFileLevel, code); },
        error);
}

int ZOT_SearchConfigUser::SaveKeepingBackup(const char* path, const std::function<int(uint32_t*)>& write,
                                            uint32_t* error) {
    // The server's state file is a file of its state folder: a link at its name is replaced, never
    // written through (nor kept as the backup).
    struct stat named {};
    if (GetProductConfig() && QEL_IsServer(GetProductConfig()->GetProductType()) && lstat(path, &named) == 0 &&
        S_ISLNK(named.st_mode) && unlink(path) != 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_SearchConfigUser::SaveConfig: cannot remove the link %s (%s)", path, strerror(errno));
        return 0;
    }
    // Defaults that stand in for a file that did not load are no previous version worth keeping.
    const bool drop = m_dropBackup.exchange(false);
    int holdFd = -1;
    const std::string held = m_keepNoBackup || drop ? std::string() : HoldPrevious(path, &holdFd);
    // Without a backup the save still goes on: the file itself is replaced atomically either way.
    if (!write(error)) {
        if (!held.empty()) unlink(held.c_str());
        if (holdFd >= 0) close(holdFd);
        if (drop) m_dropBackup.store(true);
        return 0;
    }
    if (drop) {
        const std::string backup = std::string(path) + ".bak";
        if (unlink(backup.c_str()) != 0 && errno != ENOENT)
            ZOT_REPORT(4,
                       "ZOT_SearchConfigUser::SaveConfig: cannot remove %s, which holds a password taken "
                       "away (%s)",
                       backup.c_str(), strerror(errno));
    }
    if (!held.empty() && rename(held.c_str(), (std::string(path) + ".bak").c_str()) != 0) {
        ZOT_REPORT(4, "ZOT_SearchConfigUser::SaveConfig: cannot keep the previous version of %s (%s)", path,
                   strerror(errno));
        unlink(held.c_str());
    }
    if (holdFd >= 0) close(holdFd);
    return 1;
}

int ZOT_SearchConfigUser::SaveConfig(uint32_t* error) {
    return DoSaveConfig(error, false);
}

int ZOT_SearchConfigUser::SaveConfigInSteps(uint32_t* error) {
    return DoSaveConfig(error, !m_mergeOnSave);
}

int ZOT_SearchConfigUser::SaveConfigInSteps(uint32_t* error, const std::function<bool(const char*)>& fresh) {
    if (m_mergeOnSave) return DoSaveConfig(error, false);
    return SaveParts(error, true, fresh);
}

int ZOT_SearchConfigUser::SaveServerState(const char* child, uint32_t* error) {
    return SaveConfigInSteps(error, [child](const char* name) {
        return strcmp(name, child) == 0 || strcmp(name, "CommandList") == 0;
    });
}

int ZOT_SearchConfigUser::DoSaveConfig(uint32_t* error, bool inSteps) {
    if (!m_mergeOnSave) return SaveParts(error, inSteps, [](const char*) { return true; });
    const std::string path = GetConfigFileName();
    if (path.empty()) return 1;
    ZOT_ConfigObj tree("SearchConf");
    auto plain = std::make_unique<ZOT_ConfigObj>("SearchConf");
    uint64_t generation = 0;
    {
        ZOT_MutexLock owner(m_ownerLock);
        if (!Serialize(&tree, QEL_SECRETS_SEALED) || !Serialize(plain.get(), QEL_SECRETS_PLAIN)) {
            if (error) *error = ZOT_SEARCHCONF_ERR_SERIALIZE;
            return 0;
        }
        generation = ++m_saveGeneration;
    }
    std::lock_guard<std::mutex> save(m_saveLock);
    // A save that serialised after this one has written already: its newer content stays.
    if (generation < m_writtenGeneration) {
        if (error) *error = 0;
        return 1;
    }
    return SaveMerged(path, std::move(plain), &tree, generation, error);
}

int ZOT_SearchConfigUser::SaveParts(uint32_t* error, bool inSteps,
                                    const std::function<bool(const char*)>& fresh) {
    const std::string path = GetConfigFileName();
    if (path.empty()) {
        // Nothing to write: what is held counts as saved.
        PublishLiveLogins();
        return 1;
    }
    struct Taken {
        const char* name;
        uint64_t serial;
        std::shared_ptr<const EncodedPart> part;
    };
    std::vector<Taken> parts;
    std::string key;
    // The login data of the platform part this save writes, put in place once the file is written.
    std::shared_ptr<const ZOT_SavedLogins> logins;
    // One part, the owner lock held: as last written when it may be, else serialised now into *tree with
    // its secrets in clear (sealed by SealPart: in steps after the hold) under the number *serial.
    auto take = [&](const char* name, std::unique_ptr<ZOT_ConfigObj>* tree, uint64_t* serial) {
        std::shared_ptr<const EncodedPart> part = fresh(name) ? nullptr : WrittenPart(name, key, serial);
        if (part) {
            if (!name[0]) logins = WrittenLogins(*serial);
            parts.push_back({name, *serial, std::move(part)});
            return true;
        }
        *tree = std::make_unique<ZOT_ConfigObj>("SearchConf");
        if (!DoSerialize(tree->get(), QEL_SECRETS_TO_SEAL, false,
                         [name](const char* child) { return strcmp(child, name) == 0; }))
            return false;
        *serial = ReserveWrittenSerial();
        return name[0] || (logins = ZOT_SavedLogins::Of(this, *serial)) != nullptr;
    };
    // A part serialised now: sealed, encoded (compressed when out of the owner lock) and kept as the
    // written form.
    auto keep = [&](const char* name, const ZOT_ConfigObj& tree, uint64_t serial) {
        std::shared_ptr<const EncodedPart> part = Encode(tree, inSteps);
        if (!part) return false;
        KeepWrittenPart(name, key, part, serial, name[0] ? nullptr : logins);
        parts.push_back({name, serial, std::move(part)});
        return true;
    };
    bool serialized = true;
    uint64_t generation = 0;
    {
        // Numbered as it starts: in steps no other change comes between the parts (the caller holds the
        // change lock), and a save that starts later, in one hold, sees all this one writes.
        ZOT_MutexLock owner(m_ownerLock);
        generation = ++m_saveGeneration;
        key = GetSecretKey() ? GetSecretKey() : "";
        // In one hold each part is kept before the hold ends: a save in steps that starts after it finds
        // every part at least as new as this save writes it.
        for (const char* name : kParts) {
            if (inSteps) break;
            std::unique_ptr<ZOT_ConfigObj> tree;
            uint64_t serial = 0;
            if (!(serialized = take(name, &tree, &serial) &&
                               (!tree || (SealPart(name, tree.get(), key) && keep(name, *tree, serial)))))
                break;
        }
    }
    // The command list, in steps: each command as its last encoding had it unless it changed since, so that
    // the hold of the owner lock does not grow with the list (commands hold no secrets to seal).
    auto takeCommands = [&](bool* taken) {
        *taken = false;
        uint64_t kept = 0;
        if (!fresh("CommandList") && WrittenPart("CommandList", key, &kept)) return true;
        // Commands not encoded since they changed (all of them at the first save after a load) are encoded
        // a batch per hold first; the last hold takes what they are then.
        for (uint32_t from = 0, done = 0; !done;) {
            ZOT_MutexLock owner(m_ownerLock);
            ZOT_MutexLock commands(*m_commands.GetMutex());
            done = m_commands.KeepEncodings(&from, kCommandsPerHold);
        }
        std::vector<std::shared_ptr<const ZOT_SearchCommandList::EncodedCommand>> children;
        uint64_t serial = 0;
        {
            ZOT_MutexLock owner(m_ownerLock);
            ZOT_MutexLock commands(*m_commands.GetMutex());
            if (!m_commands.EncodeChildren(&children)) return false;
            serial = ReserveWrittenSerial();
        }
        // What Encode gives for the part's tree: the root holding "CommandList", which holds the commands.
        EncodedPart joined;
        size_t bytes = 0;
        joined.nodes = 2;
        for (const auto& child : children) {
            bytes += child->bytes.size();
            joined.nodes += child->nodes;
        }
        joined.bytes.reserve(64 + bytes);
        ZOT_ConfigCodec::EncodeObjectHeader("SearchConf", 1, joined.bytes);
        joined.headerSize = joined.bytes.size();
        joined.count = 1;
        ZOT_ConfigCodec::EncodeObjectHeader("CommandList", static_cast<uint32_t>(children.size()),
                                           joined.bytes);
        for (const auto& child : children)
            joined.bytes.insert(joined.bytes.end(), child->bytes.begin(), child->bytes.end());
        std::shared_ptr<const EncodedPart> part = Compress(joined);
        if (!part) return false;
        KeepWrittenPart("CommandList", key, part, serial);
        parts.push_back({"CommandList", serial, std::move(part)});
        *taken = true;
        return true;
    };
    if (inSteps)
        for (const char* name : kParts) {
            std::unique_ptr<ZOT_ConfigObj> tree;
            uint64_t serial = 0;
            if (strcmp(name, "CommandList") == 0) {
                bool taken = false;
                if (!(serialized = takeCommands(&taken))) break;
                if (taken) continue;
            }
            {
                ZOT_MutexLock owner(m_ownerLock);
                if (!(serialized = take(name, &tree, &serial))) break;
            }
            // Sealing each user's password costs more than copying the users: done without the lock.
            if (tree && !(serialized = SealPart(name, tree.get(), key) && keep(name, *tree, serial))) break;
        }
    // The file is the parts' fields under one root: each part's compressed apart, so that a part kept
    // from an earlier save is never compressed again.
    uint64_t children = 0, nodes = 1;
    for (Taken& taken : parts) {
        if (!serialized) break;
        if (!taken.part->compressed) {
            std::shared_ptr<const EncodedPart> compressed = Compress(*taken.part);
            if (!(serialized = compressed != nullptr)) break;
            KeepCompressedPart(taken.name, taken.serial, compressed);
            taken.part = std::move(compressed);
        }
        children += taken.part->count;
        nodes += taken.part->nodes - 1;
    }
    ZOT_ConfigFile::Run root;
    std::vector<uint8_t> header;
    if (serialized && children <= UINT32_MAX) {
        ZOT_ConfigCodec::EncodeObjectHeader("SearchConf", static_cast<uint32_t>(children), header);
        serialized = ZOT_ConfigFile::DeflateRun(header.data(), header.size(), kFileLevel, &root) != 0;
    } else {
        serialized = false;
    }
    if (!serialized) {
        if (error) *error = ZOT_SEARCHCONF_ERR_SERIALIZE;
        return 0;
    }
    std::vector<const ZOT_ConfigFile::Run*> runs{&root};
    for (const Taken& taken : parts)
        runs.push_back(&taken.part->run);
    std::lock_guard<std::mutex> save(m_saveLock);
    // A save that serialised after this one has written already: its newer content stays.
    if (generation < m_writtenGeneration) {
        if (error) *error = 0;
        return 1;
    }
    if (!SaveKeepingBackup(
            path.c_str(),
            [&](uint32_t* code) {
                return ZOT_ConfigFile::WriteRuns(runs, nodes, path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION,
                                                 kFileLevel, code);
            },
            error))
        return 0;
    m_writtenGeneration = generation;
    PublishLogins(std::move(logins));
    return 1;
}

std::shared_ptr<const ZOT_SearchConfigUser::EncodedPart>
ZOT_SearchConfigUser::Encode(const ZOT_ConfigObj& part, bool compress) {
    auto encoded = std::make_shared<EncodedPart>();
    if (!ZOT_ConfigCodec::Encode(part, encoded->bytes) ||
        !ZOT_ConfigCodec::GetObjectHeader(encoded->bytes.data(), encoded->bytes.size(), &encoded->headerSize,
                                          &encoded->count))
        return nullptr;
    encoded->nodes = part.GetTotalFieldCount();
    return compress ? Compress(*encoded) : encoded;
}

std::shared_ptr<const ZOT_SearchConfigUser::EncodedPart>
ZOT_SearchConfigUser::Compress(const EncodedPart& part) {
    if (part.compressed) return std::make_shared<EncodedPart>(part);
    auto compressed = std::make_shared<EncodedPart>();
    if (!ZOT_ConfigFile::DeflateRun(part.bytes.data() + part.headerSize, part.bytes.size() - part.headerSize,
                                    kFileLevel, &compressed->run))
        return nullptr;
    compressed->compressed = true;
    compressed->count = part.count;
    compressed->nodes = part.nodes;
    return compressed;
}

std::shared_ptr<const ZOT_SearchConfigUser::EncodedPart>
ZOT_SearchConfigUser::WrittenPart(const std::string& name, const std::string& key, uint64_t* serial) {
    std::lock_guard<std::mutex> written(m_writtenLock);
    const auto found = m_written.find(name);
    if (found == m_written.end() || found->second.key != key) return nullptr;
    *serial = found->second.serial;
    return found->second.part;
}

int ZOT_SearchConfigUser::SealPart(const std::string& name, ZOT_ConfigObj* tree, const std::string& key) {
    std::unique_ptr<QEL_SealMemo> memo;
    {
        std::lock_guard<std::mutex> written(m_writtenLock);
        memo = std::move(m_sealMemos[name]);
    }
    if (!memo) memo = std::make_unique<QEL_SealMemo>();
    const int sealed = QEL_SealSecrets(tree, key.c_str(), memo.get());
    std::lock_guard<std::mutex> written(m_writtenLock);
    std::unique_ptr<QEL_SealMemo>& slot = m_sealMemos[name];
    if (!slot) slot = std::move(memo);
    return sealed;
}

uint64_t ZOT_SearchConfigUser::ReserveWrittenSerial() {
    std::lock_guard<std::mutex> written(m_writtenLock);
    return ++m_writtenSerial;
}

void ZOT_SearchConfigUser::KeepWrittenPart(const std::string& name, const std::string& key,
                                           std::shared_ptr<const EncodedPart> part, uint64_t serial,
                                           std::shared_ptr<const ZOT_SavedLogins> logins) {
    std::lock_guard<std::mutex> written(m_writtenLock);
    WrittenForm& form = m_written[name];
    if (serial > form.serial) form = {serial, key, std::move(part), std::move(logins)};
}

std::shared_ptr<const ZOT_SavedLogins> ZOT_SearchConfigUser::WrittenLogins(uint64_t serial) {
    std::lock_guard<std::mutex> written(m_writtenLock);
    const auto found = m_written.find("");
    return found != m_written.end() && found->second.serial == serial ? found->second.logins : nullptr;
}

std::shared_ptr<const ZOT_SavedLogins> ZOT_SearchConfigUser::GetSavedLogins() const {
    std::lock_guard<std::mutex> guard(m_loginsLock);
    return m_savedLogins;
}

void ZOT_SearchConfigUser::PublishLogins(std::shared_ptr<const ZOT_SavedLogins> logins) {
    if (!logins) return;
    std::shared_ptr<const ZOT_SavedLogins> replaced;
    std::lock_guard<std::mutex> guard(m_loginsLock);
    // Of two saves that end out of order, the login data made later stays.
    if (logins->GetSerial() <= m_savedLogins->GetSerial()) return;
    replaced = std::move(m_savedLogins);
    m_savedLogins = std::move(logins);
}

void ZOT_SearchConfigUser::PublishLiveLogins() {
    ZOT_MutexLock owner(m_ownerLock);
    PublishLogins(ZOT_SavedLogins::Of(this, ReserveWrittenSerial()));
}

void ZOT_SearchConfigUser::KeepCompressedPart(const std::string& name, uint64_t serial,
                                              std::shared_ptr<const EncodedPart> part) {
    std::lock_guard<std::mutex> written(m_writtenLock);
    WrittenForm& form = m_written[name];
    if (form.serial == serial && form.part) form.part = std::move(part);
}

void ZOT_SearchConfigUser::KeepLoadedParts(ZOT_ConfigObj* loaded) {
    // Read from the file just now, so each part stands for what the file would be written with (a part the
    // file lacks is left to the next save, which may find it filled from before).
    std::map<std::string, std::unique_ptr<ZOT_ConfigObj>> parts;
    parts[""] = std::make_unique<ZOT_ConfigObj>("SearchConf");
    while (ZOT_Field* field = loaded->GetHead()) {
        loaded->GetFieldList()->RemoveListItem(field);
        std::string name = field->GetName();
        if (std::find_if(std::begin(kParts), std::end(kParts),
                         [&](const char* part) { return name == part; }) == std::end(kParts))
            name.clear();
        auto& part = parts[name];
        if (!part) part = std::make_unique<ZOT_ConfigObj>("SearchConf");
        if (!part->AddField(field)) {
            field->Destroy();
            return ForgetWrittenParts();
        }
    }
    const std::string key = GetSecretKey() ? GetSecretKey() : "";
    std::vector<std::shared_ptr<const EncodedPart>> encoded;
    for (const char* name : kParts) {
        auto found = parts.find(name);
        encoded.push_back(found == parts.end() ? nullptr : Encode(*found->second, false));
    }
    // The parts are compressed on a thread of their own while their sealed forms are learnt: a start is
    // otherwise busy on one core.
    // Out of memory on the thread ends nothing: a part left uncompressed is forgotten, written anew later.
    auto compress = [&encoded] {
        for (auto& part : encoded) {
            if (!part) continue;
            try {
                part = Compress(*part);
            } catch (const std::bad_alloc&) {
                part = nullptr;
            }
        }
    };
    std::thread compressor;
    try {
        compressor = std::thread(compress);
    } catch (const std::system_error&) {
        compress();
    }
    for (const char* name : kParts)
        if (auto found = parts.find(name); found != parts.end()) LearnSealedForms(name, *found->second, key);
    if (compressor.joinable()) compressor.join();
    for (size_t i = 0; i < encoded.size(); ++i)
        if (encoded[i])
            KeepWrittenPart(kParts[i], key, std::move(encoded[i]), ReserveWrittenSerial());
        else
            ForgetWrittenPart(kParts[i]);
}

namespace {

bool HoldsSealed(const ZOT_ConfigObj& tree) {
    for (const ZOT_Field* field = tree.GetHead(); field; field = field->GetNext())
        if (field->IsConfigObj() &&
            (field->IsNamed(QEL_SEALED_CHILD) || HoldsSealed(*static_cast<const ZOT_ConfigObj*>(field))))
            return true;
    return false;
}

} // namespace

void ZOT_SearchConfigUser::LearnSealedForms(const std::string& name, const ZOT_ConfigObj& loaded,
                                            const std::string& key) {
    if (key.empty() || !HoldsSealed(loaded)) return;
    // The part as the next save serialises it, paired with the records as the file sealed them.
    ZOT_ConfigObj clear("SearchConf");
    {
        ZOT_MutexLock owner(m_ownerLock);
        if (!DoSerialize(&clear, QEL_SECRETS_TO_SEAL, false,
                         [&name](const char* child) { return name == child; }))
            return;
    }
    auto memo = std::make_unique<QEL_SealMemo>();
    if (!QEL_LearnSealedSecrets(&clear, &loaded, key.c_str(), memo.get())) return;
    std::lock_guard<std::mutex> written(m_writtenLock);
    m_sealMemos[name] = std::move(memo);
}

void ZOT_SearchConfigUser::ForgetWrittenPart(const std::string& name) {
    std::lock_guard<std::mutex> written(m_writtenLock);
    m_written[name] = {++m_writtenSerial, std::string(), nullptr, nullptr};
}

void ZOT_SearchConfigUser::TakeWrittenParts(ZOT_SearchConfigUser* other, const ZOT_ConfigObj* source) {
    if (!other || !source) return;
    for (const char* name : kParts) {
        ZOT_ConfigObj* child = nullptr;
        if (name[0] && !source->GetField(name, &child)) continue;
        std::shared_ptr<const EncodedPart> part;
        std::string key;
        {
            std::lock_guard<std::mutex> written(other->m_writtenLock);
            const auto found = other->m_written.find(name);
            if (found == other->m_written.end() || !found->second.part) continue;
            part = found->second.part;
            key = found->second.key;
        }
        KeepWrittenPart(name, key, std::move(part), ReserveWrittenSerial());
        // The sealed forms other learned of what it read stand for the same records here.
        std::unique_ptr<QEL_SealMemo> memo;
        {
            std::lock_guard<std::mutex> written(other->m_writtenLock);
            const auto found = other->m_sealMemos.find(name);
            if (found != other->m_sealMemos.end()) memo = std::move(found->second);
        }
        if (!memo) continue;
        std::lock_guard<std::mutex> written(m_writtenLock);
        m_sealMemos[name] = std::move(memo);
    }
    // What other read is what the file holds: the logins follow it.
    PublishLiveLogins();
}

void ZOT_SearchConfigUser::ForgetWrittenParts() {
    for (const char* name : kParts)
        ForgetWrittenPart(name);
}

void ZOT_SearchConfigUser::ForgetPartsOf(const ZOT_ConfigObj* source, uint32_t flags) {
    for (const char* name : kParts) {
        ZOT_ConfigObj* child = nullptr;
        // The platform part is always read; sounds may be filled with defaults, custom values emptied.
        if (!name[0] || !strcmp(name, "SoundList") ||
            (!strcmp(name, "CustomConfigs") && (flags & QEL_CONFIG_PART_CUSTOM)) ||
            (source && source->GetField(name, &child)))
            ForgetWrittenPart(name);
    }
}

void ZOT_SearchConfigUser::SetMergeOnSave(bool on) {
    std::lock_guard<std::mutex> save(m_saveLock);
    m_mergeOnSave = on;
    m_savedState.reset();
}

int ZOT_SearchConfigUser::ReadFileInClear(const std::string& path, ZOT_ConfigObj* tree) {
    ZOT_ConfigObj stored("SearchConf");
    uint32_t error = 0, fileType = 0;
    char folder[4096];
    if (!stored.Load(path.c_str(), &error, &fileType) || fileType != ZOT_CONFIG_FILE_CONFIGURATION ||
        !ZOT_GetDirName(path.c_str(), folder, sizeof(folder)))
        return 0;
    ZOT_SearchConfigUser other(GetProductConfig(), GetParams());
    bool damaged = false, needSave = false;
    // The program's own file, which an earlier version may have sealed without endpoints: read as a load
    // reads it, so that a merge keeps those passwords.
    QEL_UnboundSeals unbound;
    return other.LoadSecretKey(folder) &&
           other.DoDeserialize(nullptr, &stored, QEL_CONFIG_PART_ALL, &damaged, &needSave) &&
           other.Serialize(tree, QEL_SECRETS_PLAIN);
}

int ZOT_SearchConfigUser::SaveMerged(const std::string& path, std::unique_ptr<ZOT_ConfigObj> ours,
                                     ZOT_ConfigObj* sealed, uint64_t generation, uint32_t* error) {
    // Another program's read-modify-write of the same file waits for this one, and this one for it.
    ZOT_FileLock fileLock(path);
    if (!fileLock.Held())
        ZOT_REPORT(4, "ZOT_SearchConfigUser::SaveConfig: cannot lock %s.lock (%s)", path.c_str(),
                   strerror(errno));
    ZOT_ConfigObj theirs("SearchConf");
    // Without an earlier state, or over a file that does not read, the whole configuration is written.
    if (m_savedState && ReadFileInClear(path, &theirs)) {
        ZOT_ConfigObj merged("SearchConf");
        bool changed = false;
        if (!MergeChanges(*m_savedState, *ours, theirs, &merged, &changed)) {
            if (error) *error = ZOT_SEARCHCONF_ERR_SERIALIZE;
            return 0;
        }
        if (!changed) {
            m_savedState = std::move(ours);
            m_writtenGeneration = generation;
            if (error) *error = 0;
            return 1;
        }
        // The merged tree sealed as this program seals: read into a new configuration of the same file.
        char folder[4096];
        ZOT_SearchConfigUser written(GetProductConfig(), GetParams());
        written.ClearSecrets();
        bool damaged = false, needSave = false;
        sealed->Clear();
        if (!ZOT_GetDirName(path.c_str(), folder, sizeof(folder)) || !written.LoadSecretKey(folder) ||
            !written.DoDeserialize(nullptr, &merged, QEL_CONFIG_PART_ALL, &damaged, &needSave) || damaged ||
            !written.Serialize(sealed, QEL_SECRETS_SEALED)) {
            if (error) *error = ZOT_SEARCHCONF_ERR_SERIALIZE;
            return 0;
        }
    }
    if (!SaveKeepingBackup(path.c_str(), sealed, error)) return 0;
    m_savedState = std::move(ours);
    m_writtenGeneration = generation;
    return 1;
}

int ZOT_SearchConfigUser::ResetToNew(QEL_Config* config) {
    ForgetWrittenParts();
    ZOT_SearchConfigUser fresh(config, GetParams());
    ZOT_ConfigObj tree("UserConfig");
    if (!fresh.Serialize(&tree, QEL_SECRETS_PLAIN)) return 0;
    // Secrets that arrive empty would keep the stored ones, and absent parts their content.
    ClearSecrets();
    m_sounds.ClearAll();
    m_jobs.ClearAll();
    m_shares.ClearAll();
    m_customRules.ClearAll();
    m_monitors.ClearAll();
    m_storedBatch.Clear();
    m_reportsDirectory[0] = 0;
    bool damaged = false, needSave = false;
    return DoDeserialize(config, &tree, QEL_CONFIG_PART_ALL, &damaged, &needSave) && !damaged;
}

void ZOT_SearchConfigUser::ClearSecrets() {
#define ZOT_RESET_NONE(name, def)
#define ZOT_RESET_SECRET(name, def) Set##name("");
    QEL_CONFIG_USER_OPTIONS(ZOT_RESET_NONE, ZOT_RESET_NONE, ZOT_RESET_NONE, ZOT_RESET_NONE, ZOT_RESET_NONE,
                            ZOT_RESET_NONE, ZOT_RESET_SECRET)
#undef ZOT_RESET_NONE
#undef ZOT_RESET_SECRET
}

int ZOT_SearchConfigUser::LoadOrInitConfig(QEL_Config* config, const char* profile, uint32_t* error,
                                           bool* madeNew) {
    uint32_t code = 0;
    if (error) *error = 0;
    if (madeNew) *madeNew = false;
    m_loadNotice.clear();
    {
        std::lock_guard<std::mutex> save(m_saveLock);
        m_keepNoBackup = false;
    }
    if (!Init(config, profile)) {
        ZOT_REPORT(5, "Unable to load user configuration file.");
        return 0;
    }
    std::string path = GetConfigFileName();
    const std::string backup = GetBackupFileName();
    // Saves that a crash cut short left their temporary files beside the configuration and its key.
    char folder[4096];
    if (!path.empty() && ZOT_GetDirName(path.c_str(), folder, sizeof(folder))) {
        const uint32_t removed = ZOT_ReplaceFile::RemoveLeftovers(folder, ZOT_GetFileName(path.c_str())) +
                                 ZOT_ReplaceFile::RemoveLeftovers(folder, ZOT_GetFileName(backup.c_str())) +
                                 ZOT_ReplaceFile::RemoveLeftovers(folder, QEL_SECRET_KEY_FILE);
        if (removed)
            ZOT_REPORT(
                3, "ZOT_SearchConfigUser::LoadOrInitConfig: %u unfinished temporary files removed from %s",
                removed, folder);
    }
    bool fileBad = false;
    if (DoLoadConfig(config, &code, &fileBad)) return 1;
    // Where the damaged files went, for the user's message.
    std::string keptFiles;
    if (fileBad) {
        std::string keptAs;
        if (!ZOT_ConfigFile::KeepBadFile(path.c_str(), &keptAs)) {
            ZOT_REPORT(5, "Unable to reset user configuration file.");
            if (error) *error = code;
            return 0;
        }
        ZOT_REPORT(4,
                   "ZOT_SearchConfigUser::LoadOrInitConfig: %s does not load (%s); it was kept as %s",
                   path.c_str(), ZOT_ConfigFile::GetErrorText(code).c_str(), keptAs.c_str());
        keptFiles = keptAs;
    } else if (code != ENOENT) {
        // The file is whole (or unreadable for a reason of the system): it is never replaced by defaults.
        if (error) *error = code;
        return 0;
    }
    // The previous version before the defaults: a damaged or missing file never silently becomes an
    // empty configuration while a saved one exists.
    if (ZOT_IsFileExists(backup.c_str())) {
        code = 0;
        if (ResetToNew(config) && Init(config, profile) &&
            DoLoadConfig(config, &code, &fileBad, backup.c_str())) {
            const std::string loaded = "The previous version " + backup + " was loaded.";
            // The file itself did not load (rather than being missing): the user learns where it went.
            if (!keptFiles.empty())
                m_loadNotice =
                    "User configuration file does not load. It was kept as " + keptFiles + ".\n" + loaded;
            ZOT_REPORT(4, "%s", m_loadNotice.empty() ? loaded.c_str() : m_loadNotice.c_str());
            code = 0;
            if (SaveConfig(&code)) return 1;
            ZOT_REPORT(5, "ZOT_SearchConfigUser::LoadOrInitConfig: cannot save %s (%s)", path.c_str(),
                       ZOT_ConfigFile::GetErrorText(code).c_str());
            if (error) *error = code;
            return 0;
        }
        std::string keptAs;
        if (!fileBad || !ZOT_ConfigFile::KeepBadFile(backup.c_str(), &keptAs)) {
            ZOT_REPORT(5, "Unable to reset user configuration file.");
            if (error) *error = code;
            return 0;
        }
        ZOT_REPORT(
            4,
            "ZOT_SearchConfigUser::LoadOrInitConfig: %s does not load either (%s); it was kept as %s",
            backup.c_str(), ZOT_ConfigFile::GetErrorText(code).c_str(), keptAs.c_str());
        keptFiles += (keptFiles.empty() ? "" : " and ") + keptAs;
        fileBad = true;
    }
    if (fileBad) {
        m_loadNotice = "User configuration file is corrupted. It was kept as " + keptFiles +
                       ".\nResetting the current user profile to the default configuration.";
        ZOT_REPORT(4, "%s", m_loadNotice.c_str());
        std::lock_guard<std::mutex> save(m_saveLock);
        m_keepNoBackup = true;
    } else {
        ZOT_REPORT(3,
                   "ZOT_SearchConfigUser::LoadOrInitConfig: no user configuration yet; writing the defaults "
                   "to %s",
                   path.c_str());
    }
    code = 0;
    if (!ResetToNew(config) || !Init(config, profile) || !InitDefConfig(config) || !SaveConfig(&code)) {
        ZOT_REPORT(5, "Unable to reset user configuration file.");
        if (error) *error = code;
        return 0;
    }
    if (madeNew) *madeNew = true;
    return 1;
}

std::string ZOT_SearchConfigUser::DescribeLoadFailure(uint32_t error) const {
    std::string text = "Unable to load user configuration file.";
    if (error && *GetConfigFileName())
        text += std::string(" ") + GetConfigFileName() + ": " + ZOT_ConfigFile::GetErrorText(error);
    else if (!GetInitFailure().empty())
        text += " " + GetInitFailure();
    return text;
}

// ---- Copies ---------------------------------------------------------------------------------------

int ZOT_SearchConfigUser::SetConfig(QEL_Config* config, ZOT_SearchConfigUser* source, uint32_t flags) {
    if (!source) return 0;
    ZOT_ConfigObj tree("UserConfig");
    if (!source->Serialize(&tree, QEL_SECRETS_PLAIN)) return 0;
    return Deserialize(config, &tree, flags);
}

ZOT_SearchConfigUser* ZOT_SearchConfigUser::Clone(QEL_Config* config) {
    std::unique_ptr<ZOT_SearchConfigUser> copy(new (std::nothrow) ZOT_SearchConfigUser(config, GetParams()));
    if (!ZOT_IsCreated(copy.get())) {
        ZOT_REPORT(5, "Cannot create ZOT_SearchConfigUser");
        return nullptr;
    }
    if (!copy->SetConfig(config, this, QEL_CONFIG_PART_ALL)) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::Clone: Cannot copy the user configuration");
        return nullptr;
    }
    copy->SetReportsDirectory(GetReportsDirectory().c_str());
    copy->CopySecretKey(*this);
    return copy.release();
}

// ---- Defaults -------------------------------------------------------------------------------------

int ZOT_SearchConfigUser::InitDefConfig(QEL_Config* config) {
    QEL_Config* product = config ? config : GetProductConfig();
    if (!product) {
        ZOT_REPORT(5, "ZOT_SearchConfigUser::InitDefConfig: no product configuration");
        return 0;
    }
    ForgetWrittenParts();
    uint32_t productId = product->GetProductType();
    SetLayoutId(0);
    SetGuiGeometry("");
    if (!ValidateShortcuts(productId, 1)) return 0;
    if (!InitDefaultAdvancedOptions(productId)) return 0;
    if (!QEL_IsServer(productId) && !m_commands.IsCommandExists(DEFAULT_PROFILE_NAME)) {
        ZOT_SearchCommand command(this);
        command.SetName(DEFAULT_PROFILE_NAME);
        char home[4096];
        if (!ZOT_GetUserDir(home, sizeof(home))) ZOT_GetSystemDisk(home, sizeof(home));
        if (!command.AddInput(QEL_INPUT_DIRECTORY, home) || !m_commands.AddCommand(&command, nullptr))
            return 0;
    }
    SetMaxReportFiles(100);
    SetMaxReportsInDatabase(1000000);
    if (!InitDefaultPlugins()) {
        ZOT_REPORT(5, "Cannot init file classification plugins");
        return 0;
    }
    m_shares.ClearAll();
    m_monitors.ClearAll();
    SetServerControlPort(product->GetControlPort());
    SetConnectControlPort(product->GetControlPort());
    SetWebAccessPort(product->GetWebAccessPort());
    SetServerUserName(QEL_DEFAULT_LOGIN_USER);
    SetServerPassword(QEL_DEFAULT_LOGIN_PASSWORD);
    SetConnectUserName(QEL_DEFAULT_LOGIN_USER);
    SetConnectPassword(QEL_DEFAULT_LOGIN_PASSWORD);
    SetConnectHostName(QEL_DEFAULT_CONNECT_HOST);
    // A reset configuration gets its reports directory like a loaded one.
    return SetDefaultReportsDirectory(product);
}

int ZOT_SearchConfigUser::ValidateShortcuts(uint32_t productId, int reset) {
    return QEL_IsServer(productId) ? ValidateShortcutsServer(reset) : ValidateShortcutsDesktop(reset);
}

int ZOT_SearchConfigUser::ValidateShortcutsDesktop(int reset) {
    if (reset) ClearShortcuts();
    for (uint32_t id : kDesktopShortcutOrder)
        if (!ValidateShortcut(id, FindShortcut(id)->desktopKey, reset)) return 0;
    return 1;
}

int ZOT_SearchConfigUser::ValidateShortcutsServer(int reset) {
    if (reset) ClearShortcuts();
    for (uint32_t id : kServerShortcutOrder)
        if (!ValidateShortcut(id, FindShortcut(id)->serverKey, reset)) return 0;
    return 1;
}

int ZOT_SearchConfigUser::GetDefaultAdvancedOptions(uint32_t productId, tagQEL_ADVANCED_OPTION* options,
                                                    uint32_t capacity, uint32_t* count) {
    return QEL_IsServer(productId) ? GetServerAdvancedOptions(options, capacity, count)
                                   : GetDesktopAdvancedOptions(options, capacity, count);
}

int ZOT_SearchConfigUser::GetDesktopAdvancedOptions(tagQEL_ADVANCED_OPTION* options, uint32_t capacity,
                                                    uint32_t* count) {
    return CopyAdvancedOptions(false, options, capacity, count);
}

int ZOT_SearchConfigUser::GetServerAdvancedOptions(tagQEL_ADVANCED_OPTION* options, uint32_t capacity,
                                                   uint32_t* count) {
    return CopyAdvancedOptions(true, options, capacity, count);
}

const char* ZOT_SearchConfigUser::GetKeyDescription(uint32_t shortcutId) {
    const ShortcutRow* row = FindShortcut(shortcutId);
    return row ? row->description : "";
}

int ZOT_SearchConfigUser::GetCommandByKey(const char* key, QEL_Command** command) {
    ZOT_SearchCommand* found = nullptr;
    if (!m_commands.GetCommandByKey(key, &found)) return 0;
    if (command) *command = found;
    return 1;
}
