/*
 * Keeps one user's settings for a product and moves them between members and a tree of named
 * fields. Init settles the profile file's path, creates its folder and obtains the key that seals
 * passwords; LoadSecretKey obtains the key alone. One of them has to run before Serialize or
 * Deserialize deals with sealed secrets, because both use m_secretKey. While checking the key,
 * Init parses the profile file and keeps the tree, which TakeCheckedContent hands over once so
 * that the load need not parse again. Each password is bound to the server, account or data source
 * it was typed for, and Deserialize drops one whose target has changed.
 */
#include "libqel/admin/QEL_ConfigUser.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_SecretText.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/files/ZOT_FileStamp.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_SecretKey.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/base/QEL_Fields.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

// Creates every missing folder of path with mode 0700.
bool MakeFolders(const std::string& path) {
    // Works through the path one prefix at a time: "/a/b" makes "/a" at the second slash and then
    // "/a/b" at the end. Starting at 1 skips the leading slash. When a system call fails, errno
    // still holds the reason, which Init puts in its message.
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // EEXIST is also what mkdir reports when a plain file has that name, so the stat below
        // still has to confirm that the full path is a folder.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    // The stat succeeded, so errno says nothing about this failure; it is set here because the
    // caller prints it.
    errno = ENOTDIR;
    return false;
}

bool IsSafeProfileName(const char* name) {
    // The name becomes part of "folder/name.cfg", so a slash could lead out of the folder. Null
    // and empty names are refused too, though Init asks only about a name it was given.
    return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int SerializePlugins(const ZOT_ClsModuleList& list, ZOT_ConfigObj* obj) {
    // Each module becomes one "Plugin" child, in list order. The first failure ends the work with
    // 0 and leaves the children already added in obj; an empty list succeeds.
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        const ZOT_ClsModuleInfo* info = item->GetData();
        ZOT_ConfigObj* child = obj->AddConfigObj("Plugin");
        if (!child || !info || !child->AddField("Name", info->GetModuleName()) ||
            !child->AddField("Version", info->GetModuleVersion()) ||
            !child->AddField("Date", info->GetModuleDate()) ||
            !child->AddField("Time", info->GetModuleTime()) ||
            !child->AddField("Status", info->GetModuleStatus()) ||
            !child->AddField("Author", info->GetModuleAuthor()) ||
            !child->AddField("Icon", info->GetIconName()) ||
            !child->AddField("FileName", info->GetFileName()) ||
            !child->AddField("Protected", int32_t(info->IsProtected())) ||
            !child->AddField("Mode", info->GetMode()) || !child->AddField("ModuleId", info->GetModuleId()) ||
            !child->AddField("MatchCount", info->GetMatchCount()))
            return 0;
    }
    return 1;
}

int DeserializePlugins(const ZOT_ConfigObj* obj, ZOT_ClsModuleList* list) {
    // The old list goes first, so a bad entry further on leaves only the modules read before it.
    list->ClearAll();
    std::string text;
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        // Plain fields are passed over, and the name of a child is not looked at: each nested
        // object is read as a plug-in.
        if (!field->IsConfigObj()) continue;
        auto* child = static_cast<const ZOT_ConfigObj*>(field);
        ZOT_ClsModuleInfo info;
        uint32_t mode = 0, id = 0, matches = 0;
        int isProtected = 0;
        // The four numbers decide whether an entry is valid: if one cannot be read, the whole list
        // is rejected. The texts below are optional.
        if (!QEL_ReadField(child, "Mode", &mode) || !QEL_ReadField(child, "ModuleId", &id) ||
            !QEL_ReadField(child, "MatchCount", &matches) || !QEL_ReadField(child, "Protected", &isProtected))
            return 0;
        // Pairs each saved field name with the setter it feeds. The names must match those
        // SerializePlugins writes, or the text is silently left unset.
        struct {
            const char* name;
            void (ZOT_ClsModuleInfo::*set)(const char*);
        } const texts[] = {{"Name", &ZOT_ClsModuleInfo::SetModuleName},
                           {"Version", &ZOT_ClsModuleInfo::SetModuleVersion},
                           {"Date", &ZOT_ClsModuleInfo::SetModuleDate},
                           {"Time", &ZOT_ClsModuleInfo::SetModuleTime},
                           {"Status", &ZOT_ClsModuleInfo::SetModuleStatus},
                           {"Author", &ZOT_ClsModuleInfo::SetModuleAuthor},
                           {"Icon", &ZOT_ClsModuleInfo::SetIconName},
                           {"FileName", &ZOT_ClsModuleInfo::SetFileName}};
        for (const auto& entry : texts)
            if (child->GetField(entry.name, &text)) (info.*entry.set)(text.c_str());
        info.SetMode(mode);
        info.SetModuleId(id);
        info.SetMatchCount(matches);
        info.SetProtected(isProtected);
        if (!list->AddModule(info)) return 0;
    }
    return 1;
}

} // namespace

QEL_ConfigUser::QEL_ConfigUser(QEL_Config* config, ZOT_ConfigObj* params)
    : m_config(config), m_params(params) {
    // Both control ports start from the product's single control port, and Deserialize may replace
    // them later. Without a configuration the three ports are not set here.
    if (config) {
        m_ServerControlPort = config->GetControlPort();
        m_ConnectControlPort = config->GetControlPort();
        m_WebAccessPort = config->GetWebAccessPort();
    }
}

QEL_ConfigUser::~QEL_ConfigUser() {
    // The list holds bare pointers, so the shortcuts have to be deleted explicitly.
    ClearShortcuts();
    // The passwords do not stay in freed memory.
#define QEL_CU_KEEP(...)
#define QEL_CU_WIPE(name, def) ZOT_WipeSecret(m_##name, sizeof(m_##name));
    // The option list takes one macro for each kind of option, and secrets are the seventh. The
    // other six kinds expand to nothing, so just the password buffers are wiped, over their full
    // size.
    QEL_CONFIG_USER_OPTIONS(QEL_CU_KEEP, QEL_CU_KEEP, QEL_CU_KEEP, QEL_CU_KEEP, QEL_CU_KEEP, QEL_CU_KEEP,
                            QEL_CU_WIPE)
#undef QEL_CU_WIPE
#undef QEL_CU_KEEP
}

int QEL_ConfigUser::GetCommandByKey(const char*, QEL_Command**) {
    // No key leads to a command here, and the output pointer is left unwritten, so a caller must
    // test the result before using it.
    return 0;
}

int QEL_ConfigUser::GetDefaultAdvancedOptions(uint32_t, tagQEL_ADVANCED_OPTION*, uint32_t, uint32_t* count) {
    // Having no defaults counts as success: the array is untouched and the count is 0, which makes
    // InitDefaultAdvancedOptions end with an empty list.
    if (count) *count = 0;
    return 1;
}

uint32_t QEL_ConfigUser::GetProductType() const {
    // Without a configuration the answer is the value with all bits set, and Serialize would write
    // that as ProductType.
    return m_config ? m_config->GetProductType() : 0xFFFFFFFF;
}

// ---- Advanced options and EXIF tags ---------------------------------------------------------------

int QEL_ConfigUser::GetAdvancedOption(const char* name) const {
    // A missing option, one without a value and one set to zero all give 0. Any other number gives
    // 1, so "2" reads as 1, while text that does not start with a number reads as 0.
    ZOT_Field* field = nullptr;
    if (!name || !*name || !m_advancedOptions.GetFieldByName(name, &field) || !field->GetValue()) return 0;
    return atol(field->GetValue()) != 0;
}

int QEL_ConfigUser::SetAdvancedOption(const char* name, int value) {
    ZOT_Field* field = nullptr;
    // Changes only an option already in the list; an unknown name gives 0 and is not added.
    if (!name || !*name || !m_advancedOptions.GetFieldByName(name, &field)) return 0;
    return field->SetIntValue(value);
}

int QEL_ConfigUser::ToggleAdvancedOption(const char* name) {
    ZOT_Field* field = nullptr;
    if (!name || !*name || !m_advancedOptions.GetFieldByName(name, &field)) return 0;
    // An option without a value counts as off, so its first toggle turns it on. Any non-zero
    // number goes to 0: "5" becomes 0, and the next toggle makes it 1, not 5.
    int current = field->GetValue() ? atoi(field->GetValue()) : 0;
    return field->SetIntValue(current == 0 ? 1 : 0);
}

const char* QEL_ConfigUser::GetExifTagDescription(uint32_t tag) const {
    // The list is keyed the other way round: the field's name is the description and its value is
    // the tag number. A field "Model" with value "272" answers tag 272. The number is read as
    // decimal, and the first match wins.
    for (ZOT_Field* field = m_exifTags.GetHead(); field; field = field->GetNext())
        if (field->GetValue() && atoi(field->GetValue()) == static_cast<int>(tag)) return field->GetName();
    return "Unknown";
}

int QEL_ConfigUser::InitDefaultAdvancedOptions(uint32_t productId) {
    tagQEL_ADVANCED_OPTION options[64];
    uint32_t count = 0;
    // The defaults are fetched before the list is cleared, so a failure here keeps the current
    // options.
    if (!GetDefaultAdvancedOptions(productId, options, 64, &count)) return 0;
    m_advancedOptions.Clear();
    // The second bound keeps the loop inside the array should the reported count exceed 64.
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        // Ends the name inside its buffer, since AddField takes it as a C string.
        options[i].name[sizeof(options[i].name) - 1] = 0;
        if (!m_advancedOptions.AddField(options[i].name, int32_t(options[i].value), 1)) return 0;
    }
    return 1;
}

namespace {

// The configured folder's plug-ins; when it holds none (a program run from the build tree names the
// installed folder), those where the classifier finds them: installed, else the build's own.
void FindPlugins(ZOT_ClsModuleList* plugins, const char* configured) {
    // The first folder that reports success ends the search, so later folders are not added on top
    // of it.
    if (plugins->AddModulesFromDir(configured)) return;
    for (const std::string& dir : ZOT_ClsPluginRegistry::GetSearchDirs(nullptr))
        if (plugins->AddModulesFromDir(dir.c_str())) return;
}

} // namespace

int QEL_ConfigUser::InitDefaultPlugins() {
    if (!m_config) return 0;
    // FindPlugins only adds, so the list is emptied first. The result is 1 even when no plug-in
    // turns up; 0 means there is no configuration to name a folder.
    m_plugins.ClearAll();
    FindPlugins(&m_plugins, m_config->GetPluginsDir());
    return 1;
}

// ---- Keyboard shortcuts ----------------------------------------------------------------------------

int QEL_ConfigUser::IsKeyboardShortcutExists(uint32_t shortcutId) const {
    // Looks for the command id, not the key: a shortcut that exists but is unbound also counts.
    return m_shortcuts.GetListItem(shortcutId) != nullptr;
}

int QEL_ConfigUser::ValidateShortcut(uint32_t shortcutId, const char* key, int reset) {
    // Makes sure the command has a shortcut. An existing one keeps the key the user chose unless
    // reset is set, so defaults can be offered again without undoing changes. If command 3 already
    // has "F5", a new command 7 offered "F5" is added with an empty key.
    if (!key) return 0;
    ZOT_KeyCommand* shortcut = nullptr;
    if (m_shortcuts.GetItem(shortcutId, &shortcut)) {
        if (reset) shortcut->SetKey(key);
        return 1;
    }
    // A key already bound elsewhere stays with its shortcut; the new one starts unbound.
    bool taken = false;
    // An empty key is not searched for, because several shortcuts may be unbound at once.
    for (auto* item = m_shortcuts.GetHead(); item && *key && !taken; item = item->GetNext())
        taken = strcmp(item->GetData()->GetKey(), key) == 0;
    auto added =
        std::unique_ptr<ZOT_KeyCommand>(new (std::nothrow) ZOT_KeyCommand(shortcutId, taken ? "" : key));
    // The pointer stays owned here until the list has accepted it; releasing it earlier would leak
    // the shortcut when the add fails.
    if (!added || !m_shortcuts.AddItemToTail(added.get(), shortcutId)) return 0;
    added.release();
    return 1;
}

int QEL_ConfigUser::ClearShortcuts() {
    // The objects are deleted while the list can still reach them; clearing it first would lose
    // the pointers.
    for (auto* item = m_shortcuts.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    return m_shortcuts.Clear();
}

int QEL_ConfigUser::SerializeShortcuts(ZOT_ConfigObj* obj) const {
    if (!obj) return 0;
    // The command ids are not written here separately; each shortcut's own Serialize fills its
    // child. A failure leaves the earlier children in obj.
    for (auto* item = m_shortcuts.GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* child = obj->AddConfigObj("Shortcut");
        if (!child || !item->GetData()->Serialize(child)) return 0;
    }
    return 1;
}

int QEL_ConfigUser::DeserializeShortcuts(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // Everything is read into a separate list first, so a malformed entry leaves the current
    // shortcuts as they were.
    ZOT_List<ZOT_KeyCommand*> read;
    // Frees the shortcuts still waiting in the temporary list, which holds bare pointers like the
    // real one.
    auto discard = [&read] {
        for (auto* item = read.GetHead(); item; item = item->GetNext())
            delete item->GetData();
        read.Clear();
    };
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        auto shortcut = std::unique_ptr<ZOT_KeyCommand>(new (std::nothrow) ZOT_KeyCommand());
        // Two entries for the same command id make the whole set invalid, rather than letting one
        // of them win.
        if (!shortcut || !shortcut->Deserialize(static_cast<const ZOT_ConfigObj*>(field)) ||
            read.GetListItem(shortcut->GetCmdId()) ||
            !read.AddItemToTail(shortcut.get(), shortcut->GetCmdId())) {
            ZOT_REPORT(5, "QEL_ConfigUser::DeserializeShortcuts: invalid keyboard shortcut");
            discard();
            return 0;
        }
        shortcut.release();
    }
    // From here on the old shortcuts are gone; a failure below leaves only those moved so far.
    ClearShortcuts();
    // Moves one shortcut at a time and takes it out of the temporary list right after the real
    // list has it. Each object thus has one owner when discard runs, and none is deleted twice.
    while (auto* item = read.GetHead()) {
        if (!m_shortcuts.AddItemToTail(item->GetData(), item->GetId())) {
            discard();
            return 0;
        }
        read.DeleteListItem(item);
    }
    return 1;
}

// ---- Files ----------------------------------------------------------------------------------------

int QEL_ConfigUser::LoadSecretKey(const char* folder) {
    // Takes or makes the key without looking at any saved file. A local string receives it, so
    // m_secretKey keeps its old value on failure. LoadSecretKeyFor is the variant that first
    // checks what the key must open.
    std::string key;
    if (!QEL_SecretKey::LoadOrCreate(folder, &key)) return 0;
    m_secretKey = key;
    return 1;
}

int QEL_ConfigUser::LoadSecretKeyFor(const char* folder, const char* path) {
    // The key is read, then tried on the profile and its backup, and only then created if it was
    // missing. Creating it first would put a fresh key beside secrets it cannot open.
    std::string key;
    const std::string keyFile = std::string(folder) + "/" + QEL_SECRET_KEY_FILE;
    uint32_t keyError = 0;
    // The answer has three cases: positive means the key was read, 0 that there is a key file
    // which cannot be used, and negative that there is none.
    int found = QEL_SecretKey::Read(folder, &key, &keyError);
    // An unusable key file stops the start instead of being treated as missing, because the
    // secrets may still depend on it.
    if (found == 0) {
        std::string why = keyError == EINVAL   ? std::string("it is malformed")
                          : keyError == EACCES ? "it must be a file of this user that only this user may read "
                                                 "(mode 0600)"
                                               : ZOT_GetErrorText(keyError);
        SayInitFailure("Cannot read the key file " + keyFile + ": " + why);
        return 0;
    }
    // The backup is held to the same test as the profile, since it may be loaded in the profile's
    // place.
    for (const std::string& file : {std::string(path), std::string(path) + ".bak"}) {
        // Taken before the read: a file replaced meanwhile is then never taken for the one read.
        const ZOT_FileStamp identity = ZOT_FileStamp::Of(file.c_str());
        const bool exists = identity.IsKnown();
        auto checked = std::find_if(m_checkedFiles.begin(), m_checkedFiles.end(),
                                    [&](const CheckedFile& entry) { return entry.path == file; });
        if (checked != m_checkedFiles.end()) {
            // A file already checked with this same key and not replaced since needs no second
            // look. If either differs, the entry is removed and the check is done afresh, so a
            // path has at most one entry.
            if (checked->key == key && checked->identity == identity) continue;
            m_checkedFiles.erase(checked);
        }
        // The profile file is read whole, as its load reads it next; the backup is only looked through
        // (it is loaded only when the file does not load).
        const bool profile = file == path;
        std::unique_ptr<ZOT_ConfigObj> saved;
        uint32_t error = 0, fileType = 0, unopened = 0;
        // A file that does not load holds nothing this key could lose; its own checks follow.
        if (!exists) continue;
        if (profile && !ZOT_ConfigFile::Read(file.c_str(), &saved, &error, &fileType)) continue;
        // Sets unopened to the number of sealed secrets the current key does not open. It reads
        // key by reference, so calling it again after the key has been reread gives a new count.
        // It returns 0 only when the backup cannot be looked through.
        auto count = [&]() -> int {
            if (!profile) return QEL_CountUnopenedSecretsInFile(file.c_str(), key.c_str(), &unopened);
            unopened = QEL_CountUnopenedSecrets(saved.get(), key.c_str());
            return 1;
        };
        if (!count()) continue;
        // Another program starting at once may have made the key and saved with it since the key was
        // looked for: a key is in place before anything is sealed with it, so it is looked for again.
        if (unopened && found < 0) {
            found = QEL_SecretKey::Read(folder, &key);
            if (found == 0) return 0;
            // The count is repeated with the key just found. If it drops to 0 the file is accepted
            // below; if not, the message for a key that does not fit is given, because found is
            // now positive.
            if (found > 0 && !count()) continue;
        }
        if (!unopened) {
            // Only a file with nothing left unopened is remembered. The profile's entry carries
            // its parsed tree for TakeCheckedContent; the backup's tree is null and its file type
            // 0.
            m_checkedFiles.push_back({file, identity, key, fileType, std::move(saved)});
            continue;
        }
        // Tells the user how much is at stake, for example " (2 records)".
        const std::string records = " (" + std::to_string(unopened) + " records)";
        if (found < 0)
            SayInitFailure("The key file " + keyFile + " is missing, and " + file +
                           " holds secrets sealed with it" + records +
                           " that nothing else opens: put the key file back (or move " + file +
                           " aside to start afresh without them).");
        else
            SayInitFailure("The key file " + keyFile + " does not open the secrets sealed in " + file + records +
                           ": put back the key file that was beside it (or move " + file +
                           " aside to start afresh without them).");
        return 0;
    }
    // Reached only when neither file holds a secret that would be lost, so a missing key may now
    // be created.
    if (found < 0 && !QEL_SecretKey::LoadOrCreate(folder, &key, &keyError)) {
        SayInitFailure("Cannot create the key file " + keyFile +
                       (keyError ? ": " + ZOT_GetErrorText(keyError) : std::string(".")));
        return 0;
    }
    // Set last, so each failure above leaves the key of an earlier success in place.
    m_secretKey = key;
    return 1;
}

void QEL_ConfigUser::SayInitFailure(const std::string& text) {
    // The text goes through "%s" because it contains paths, and a percent sign in one would
    // otherwise be taken as a format.
    ZOT_REPORT(5, "%s", text.c_str());
    m_initFailure = text;
}

std::unique_ptr<ZOT_ConfigObj> QEL_ConfigUser::TakeCheckedContent(const char* path, uint32_t* fileType) {
    // Gives the caller the tree parsed during the key check, at most once for each check. Null
    // means the caller has to read the file itself: the path was not checked, it has no tree, the
    // tree was already taken, or the file has changed.
    auto checked = std::find_if(m_checkedFiles.begin(), m_checkedFiles.end(),
                                [&](const CheckedFile& entry) { return path && entry.path == path; });
    if (checked == m_checkedFiles.end() || !checked->tree) return nullptr;
    // Taken out before the stamp is compared, so an outdated tree is freed as well and cannot be
    // handed out later.
    std::unique_ptr<ZOT_ConfigObj> tree = std::move(checked->tree);
    if (!(checked->identity == ZOT_FileStamp::Of(path))) return nullptr;
    if (fileType) *fileType = checked->fileType;
    return tree;
}

int QEL_ConfigUser::Init(QEL_Config* config, const char* profile) {
    // Clears the message of an earlier attempt. The failures for a missing configuration or a bad
    // profile name are only logged and leave it empty.
    m_initFailure.clear();
    // A null config keeps the one given to the constructor or to an earlier call.
    if (config) m_config = config;
    if (!m_config) {
        ZOT_REPORT(5, "QEL_ConfigUser::Init: no product configuration");
        return 0;
    }
    if (profile && !IsSafeProfileName(profile)) {
        ZOT_REPORT(5, "QEL_ConfigUser::Init: invalid profile name - %s", profile);
        return 0;
    }
    std::string folder;
    std::string name;
    // A server keeps its file in the product's root folder; other products use the user's own
    // folder. With HOME=/home/u, no XDG_CONFIG_HOME and no profile, the path becomes
    // /home/u/.config/trovix/default.cfg.
    if (QEL_IsServer(m_config->GetProductType())) {
        folder = m_config->GetRootDir();
        name = profile ? profile : "trovsrs";
    } else {
        const char* xdg = getenv("XDG_CONFIG_HOME");
        const char* home = getenv("HOME");
        // A relative XDG_CONFIG_HOME is ignored, as if unset, since it would depend on the current
        // folder.
        if (xdg && *xdg == '/')
            folder = std::string(xdg) + "/trovix";
        else if (home && *home)
            folder = std::string(home) + "/.config/trovix";
        else {
            SayInitFailure("There is no home folder (HOME is not set) to keep the user configuration in.");
            return 0;
        }
        name = profile ? profile : "default";
    }
    std::string path = folder + "/" + name + ".cfg";
    // Equality is already too long, because the buffer also needs room for the ending zero.
    // Checked before anything is created on disk.
    if (path.size() >= sizeof(m_configFileName)) {
        SayInitFailure("The user configuration file's path is too long: " + path);
        return 0;
    }
    // Has to come before the key step, which may create the key file in this folder.
    if (!MakeFolders(folder)) {
        // Said to the user as it is, with the folder and the system's reason.
        SayInitFailure("Cannot create the user configuration folder " + folder + ": " + strerror(errno));
        return 0;
    }
    if (!LoadSecretKeyFor(folder.c_str(), path.c_str())) return 0;
    // The name is stored only after every check has passed, so a failed call leaves the previous
    // one.
    QEL_SetText(m_configFileName, path.c_str());
    return 1;
}

// ---- Serialization --------------------------------------------------------------------------------

int QEL_ConfigUser::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm) const {
    // Writes the scalars first, then the secrets, then the lists and nested options. Nothing is
    // taken back on failure, so obj may then be partly filled and should not be used.
    if (!obj) return 0;
    int ok = obj->AddField("FileType", ZOT_CONFIG_FILE_CONFIGURATION) &&
             obj->AddField("ProductType", GetProductType()) &&
             obj->AddField("SavedProductVersion", QEL_PRODUCT_VERSION);
// The member's name doubles as the field name: m_EmailServerPort is saved as "EmailServerPort".
// Renaming an option therefore changes the file format. Once ok is 0, the remaining fields are
// skipped.
#define QEL_W_INT(name, def) ok = ok && obj->AddField(#name, int32_t(m_##name));
#define QEL_W_U32(name, def) ok = ok && obj->AddField(#name, m_##name);
#define QEL_W_U16(name, def) ok = ok && obj->AddField(#name, uint32_t(m_##name));
#define QEL_W_U64(name, def) ok = ok && obj->AddField(#name, m_##name);
#define QEL_W_TEXT(name, def) ok = ok && obj->AddField(#name, m_##name);
// Secrets are left out of this pass, so that they are written only through QEL_WriteSecrets below.
#define QEL_W_SECRET(name, def)
    QEL_CONFIG_USER_OPTIONS(QEL_W_INT, QEL_W_U32, QEL_W_U16, QEL_W_U64, QEL_W_TEXT, QEL_W_TEXT, QEL_W_SECRET)
#undef QEL_W_INT
#undef QEL_W_U32
#undef QEL_W_U16
#undef QEL_W_U64
#undef QEL_W_TEXT
#undef QEL_W_SECRET
#define QEL_W_NONE(name, def)
#define QEL_W_SECRET(name, def) {#name, m_##name},
    QEL_SecretText secrets[] = {QEL_CONFIG_USER_OPTIONS(QEL_W_NONE, QEL_W_NONE, QEL_W_NONE, QEL_W_NONE,
                                                        QEL_W_NONE, QEL_W_NONE, QEL_W_SECRET)};
#undef QEL_W_NONE
#undef QEL_W_SECRET
    // Each sealed with what it was typed for.
    std::string endpoints[sizeof(secrets) / sizeof(secrets[0])];
    // boundTo points into the strings of endpoints, so that array must stay alive and unchanged
    // until QEL_WriteSecrets returns.
    for (size_t i = 0; i < sizeof(secrets) / sizeof(secrets[0]); ++i) {
        endpoints[i] = GetSecretEndpoint(secrets[i].name);
        secrets[i].boundTo = endpoints[i].c_str();
    }
    const char* key = m_secretKey.c_str();
    ok = ok && QEL_WriteSecrets(obj, secrets, sizeof(secrets) / sizeof(secrets[0]), secretForm, key);
    if (!ok) {
        ZOT_REPORT(5, "QEL_ConfigUser::Serialize: cannot serialize user options");
        return 0;
    }
    struct Part {
        const char* name;
        const ZOT_ConfigObj* content;
    } const copies[] = {
        {"AdvancedOptions", &m_advancedOptions}, {"ExifTags", &m_exifTags}, {"ExcludeDirs", &m_excludeDirs}};
    for (const Part& part : copies) {
        ZOT_ConfigObj* child = obj->AddConfigObj(part.name);
        if (!child || !child->SetContent(part.content)) return 0;
    }
    ZOT_ConfigObj* plugins = obj->AddConfigObj("Plugins");
    ZOT_ConfigObj* users = obj->AddConfigObj("Users");
    ZOT_ConfigObj* disks = obj->AddConfigObj("NetDisks");
    // Each child is tested for null before it is filled. Users and disks take the secret form and
    // the key as well, because their records hold secrets of their own.
    if (!plugins || !SerializePlugins(m_plugins, plugins) || !users ||
        !m_users.Serialize(users, secretForm, key) || !disks ||
        !m_netDisks.Serialize(disks, secretForm, key)) {
        ZOT_REPORT(5, "QEL_ConfigUser::Serialize: cannot serialize user options lists");
        return 0;
    }
    // The same table drives reading, so the names written here and looked for in Deserialize
    // cannot drift apart.
    for (const LogPart& part : LogParts()) {
        ZOT_ConfigObj* child = obj->AddConfigObj(part.name);
        if (!child || !(this->*part.options).Serialize(child)) return 0;
    }
    for (const EmailPart& part : EmailParts()) {
        ZOT_ConfigObj* child = obj->AddConfigObj(part.name);
        if (!child || !(this->*part.options).Serialize(child)) return 0;
    }
    ZOT_ConfigObj* shortcuts = obj->AddConfigObj("Shortcuts");
    ZOT_ConfigObj* rules = obj->AddConfigObj("Rules");
    ZOT_ConfigObj* stats = obj->AddConfigObj("InputStats");
    // The rule list's Serialize only reads it; its interface is not const.
    if (!shortcuts || !SerializeShortcuts(shortcuts) || !rules ||
        !const_cast<ZOT_SearchRuleList&>(m_rules).Serialize(rules) || !stats ||
        !m_inputStats.Serialize(stats)) {
        ZOT_REPORT(5, "QEL_ConfigUser::Serialize: cannot serialize shortcuts, rules or input statistics");
        return 0;
    }
    return 1;
}

std::string QEL_ConfigUser::GetSecretEndpoint(const char* field) const {
    // Ends each part with a line feed so that neighbours cannot run together: "a1" with "2" would
    // otherwise equal "a" with "12". Server "mail", port 25 and account "u" give "mail\n25\nu\n".
    // A change to this text makes secrets already sealed with the old text refuse to open.
    const auto join = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts)
            text += part + '\n';
        return text;
    };
    // The SMTP password goes over TLS only when it was typed for TLS: without it the endpoint says so. (A
    // password typed for TLS keeps the form it had before the TLS setting was part of it.)
    if (strcmp(field, "EmailPassword") == 0)
        return join({m_EmailServer, std::to_string(m_EmailServerPort), m_EmailAccount}) +
               (m_EmailSecureConnect ? "" : "plain\n");
    // Deserialize takes any password out of the data source before asking for this text, so the
    // endpoint does not contain one.
    if (strcmp(field, "OdbcPassword") == 0) return join({m_OdbcDataSource, m_OdbcUser});
    if (strcmp(field, "ServerPassword") == 0) return join({m_ServerUserName});
    if (strcmp(field, "ConnectPassword") == 0)
        return join({m_ConnectHostName, std::to_string(m_ConnectControlPort), m_ConnectUserName});
    return std::string();
}

int QEL_ConfigUser::Deserialize(QEL_Config* config, const ZOT_ConfigObj* obj, uint32_t flags) {
    // Scalars, secrets, log and e-mail settings are read on each call; flags choose which of the
    // other parts are replaced. A failure midway does not restore the options already read.
    if (!obj) return 0;
    if (config) m_config = config;
    m_droppedSecrets.clear();
    // Each secret with what it was typed for, and its name for the user.
    struct Bound {
        const char* field;
        char* value;
        const char* what;
        std::string before;
        std::string now;
    };
    Bound bound[] = {
        {"EmailPassword", m_EmailPassword, "SMTP", {}, {}},
        {"OdbcPassword", m_OdbcPassword, "ODBC", {}, {}},
        {"ServerPassword", m_ServerPassword, "server account", {}, {}},
        {"ConnectPassword", m_ConnectPassword, "server connection", {}, {}},
    };
    // Must run before the fields are read, since reading overwrites the servers and accounts these
    // texts are made from.
    for (Bound& b : bound)
        b.before = GetSecretEndpoint(b.field);
    int ok = QEL_ReadField(obj, "SavedProductVersion", m_savedProductVersion);
#define QEL_R_FIELD(name, def) ok = ok && QEL_ReadField(obj, #name, &m_##name);
#define QEL_R_TEXT(name, def) ok = ok && QEL_ReadField(obj, #name, m_##name);
#define QEL_R_SECRET(name, def)
    QEL_CONFIG_USER_OPTIONS(QEL_R_FIELD, QEL_R_FIELD, QEL_R_FIELD, QEL_R_FIELD, QEL_R_TEXT, QEL_R_TEXT,
                            QEL_R_SECRET)
#undef QEL_R_FIELD
#undef QEL_R_TEXT
#undef QEL_R_SECRET
    // A password written into the connection string is the data source's password: kept as that secret,
    // sealed and bound to the data source, never as a setting in clear.
    ZOT_SecretString inlineOdbcPassword;
    {
        ZOT_SecretString source;
        // Done after the texts are read and before the endpoints are worked out, so the data
        // source is bound in the form in which it is kept and saved.
        source.value = m_OdbcDataSource;
        if (ZOT_SqlInterface::TakePassword(&source.value, &inlineOdbcPassword.value))
            QEL_SetText(m_OdbcDataSource, source.value.c_str());
    }
#define QEL_R_NONE(name, def)
#define QEL_R_SECRET(name, def) {#name, m_##name, sizeof(m_##name)},
    QEL_SecretField secrets[] = {QEL_CONFIG_USER_OPTIONS(QEL_R_NONE, QEL_R_NONE, QEL_R_NONE, QEL_R_NONE,
                                                         QEL_R_NONE, QEL_R_NONE, QEL_R_SECRET)};
#undef QEL_R_NONE
#undef QEL_R_SECRET
    // A sealed secret opens only for the endpoint the record names now.
    for (Bound& b : bound) {
        // Worked out from the settings just read. The text is stored in bound because boundTo
        // points to it, so it must outlive the QEL_ReadSecrets call.
        b.now = GetSecretEndpoint(b.field);
        for (QEL_SecretField& field : secrets)
            if (strcmp(field.name, b.field) == 0) field.boundTo = b.now.c_str();
    }
    ok = ok && QEL_ReadSecrets(obj, secrets, sizeof(secrets) / sizeof(secrets[0]), m_secretKey.c_str());
    if (!ok) {
        ZOT_REPORT(5, "QEL_ConfigUser::Deserialize: invalid user options");
        return 0;
    }
    // A secret kept from before goes only where it was typed for: a new endpoint without a secret of its
    // own gets none.
    for (Bound& b : bound) {
        const QEL_SecretField* read = nullptr;
        for (const QEL_SecretField& field : secrets)
            if (strcmp(field.name, b.field) == 0) read = &field;
        // A secret that came with the record is already bound to the new endpoint, so the checks
        // for an old one do not apply.
        if (!read || read->arrived) continue;
        // One sealed for another endpoint (the record was edited since) is named to be typed again.
        const bool moved = b.now != b.before;
        // Names a secret in two cases: the record's copy was refused and no usable old one
        // remains, or the endpoint changed while an old one was set. If the server changes from
        // "a" to "b" and no password arrives, SMTP is named. A refused copy with an unchanged
        // endpoint and an old password still set is not named, and the old one stays.
        if ((read->refused && !(b.value[0] && !moved)) || (moved && b.value[0]))
            m_droppedSecrets.push_back(b.what);
        if (!moved) continue;
        ZOT_WipeSecret(b.value, strlen(b.value));
        b.value[0] = '\0';
    }
    // Applied after the loop above, which could otherwise wipe it when the data source has
    // changed. It also takes precedence over a password read from the secret field. ODBC then
    // leaves the dropped list, because nothing has to be typed again.
    if (!inlineOdbcPassword.value.empty()) {
        QEL_SetText(m_OdbcPassword, inlineOdbcPassword.value.c_str());
        m_droppedSecrets.erase(std::remove(m_droppedSecrets.begin(), m_droppedSecrets.end(), std::string("ODBC")),
                               m_droppedSecrets.end());
    }
    struct Part {
        uint32_t flag;
        const char* name;
        ZOT_ConfigObj* content;
    } const copies[] = {{QEL_CONFIG_PART_ADVANCED, "AdvancedOptions", &m_advancedOptions},
                        {QEL_CONFIG_PART_EXIF, "ExifTags", &m_exifTags},
                        {QEL_CONFIG_PART_EXCLUDE_DIRS, "ExcludeDirs", &m_excludeDirs}};
    for (const Part& part : copies) {
        ZOT_ConfigObj* child = nullptr;
        // A part not asked for, or absent from the record, keeps its current content; only one
        // that is present and cannot be copied fails the call.
        if ((flags & part.flag) && obj->GetField(part.name, &child) && !part.content->SetContent(child))
            return 0;
    }
    ZOT_ConfigObj* child = nullptr;
    if ((flags & QEL_CONFIG_PART_PLUGINS) && obj->GetField("Plugins", &child) &&
        !DeserializePlugins(child, &m_plugins)) {
        ZOT_REPORT(5, "QEL_ConfigUser::Deserialize: invalid plug-in list");
        return 0;
    }
    // Users and disks open their own secrets with the same key, so m_secretKey must be the one
    // they were sealed with.
    if ((flags & QEL_CONFIG_PART_USERS) && obj->GetField("Users", &child) &&
        !m_users.Deserialize(child, m_secretKey.c_str()))
        return 0;
    if ((flags & QEL_CONFIG_PART_NET_DISKS) && obj->GetField("NetDisks", &child) &&
        !m_netDisks.Deserialize(child, m_secretKey.c_str()))
        return 0;
    // Log and e-mail settings are options like the scalars: always read, each whole or not at all.
    for (const LogPart& part : LogParts()) {
        // Read into a copy that starts from the current settings and is assigned back only on
        // success, so a bad part does not leave a half-changed member.
        ZOT_LogOptions read = this->*part.options;
        if (obj->GetField(part.name, &child) && !read.Deserialize(child)) return 0;
        this->*part.options = read;
    }
    for (const EmailPart& part : EmailParts()) {
        ZOT_EmailOptions read = this->*part.options;
        if (obj->GetField(part.name, &child) && !read.Deserialize(child)) return 0;
        this->*part.options = read;
    }
    if ((flags & QEL_CONFIG_PART_SHORTCUTS) && obj->GetField("Shortcuts", &child) &&
        !DeserializeShortcuts(child))
        return 0;
    // As with the other lists, the flag is tested first, so a rule list that was not asked for is
    // not even looked up.
    if ((flags & QEL_CONFIG_PART_RULES) && obj->GetField("Rules", &child) && !m_rules.Deserialize(child)) {
        ZOT_REPORT(5, "QEL_ConfigUser::Deserialize: invalid rule list");
        return 0;
    }
    if ((flags & QEL_CONFIG_PART_INPUT_STATS) && obj->GetField("InputStats", &child) &&
        !m_inputStats.Deserialize(child)) {
        ZOT_REPORT(5, "QEL_ConfigUser::Deserialize: invalid input statistics");
        return 0;
    }
    return 1;
}

const QEL_ConfigUser::LogPart (&QEL_ConfigUser::LogParts())[3] {
    // Pairs each saved name with a pointer to the member it fills. The table belongs to no single
    // object; callers apply it with this->*. Returning a reference to the array keeps its length,
    // which the range loops need.
    static const LogPart parts[3] = {{"ErrorLogOptions", &QEL_ConfigUser::m_errorLogOptions},
                                     {"TaskLogOptions", &QEL_ConfigUser::m_taskLogOptions},
                                     {"MessageLogOptions", &QEL_ConfigUser::m_messageLogOptions}};
    return parts;
}

const QEL_ConfigUser::EmailPart (&QEL_ConfigUser::EmailParts())[3] {
    // Works like the log table. The names are those in saved files, so with a changed name
    // Deserialize would not find the old part and would keep the current settings.
    static const EmailPart parts[3] = {
        {"ErrorNotificationsOptions", &QEL_ConfigUser::m_errorNotificationsOptions},
        {"StatusNotificationsOptions", &QEL_ConfigUser::m_statusNotificationsOptions},
        {"StatusReportsOptions", &QEL_ConfigUser::m_statusReportsOptions}};
    return parts;
}
