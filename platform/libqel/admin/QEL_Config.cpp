/*
 * Keeps the product configuration in fixed-size texts and numbers and moves it between memory and
 * one file. The path must be set first, normally by Init; without it LoadConfig, ReadConfig and
 * SaveConfig fail with EINVAL. Reading goes from ZOT_ConfigObj::Load to Deserialize, saving from
 * Serialize to ZOT_ConfigObj::Save. Copying, writing and reading take the text fields from one
 * macro table, while the numbers are listed by hand in each. Two further paths are computed from
 * the root and httpd directories and not stored.
 */
#include "libqel/admin/QEL_Config.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/base/QEL_Fields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards g_configDir, which all configuration objects of the process share; an empty string there
// means that no folder was set.
std::mutex g_dirLock;
std::string g_configDir;

std::string ConfigDir() {
    {
        std::lock_guard<std::mutex> lock(g_dirLock);
        // The returned copy is made while the lock is still held, so a SetConfigDir in another
        // thread cannot change it midway.
        if (!g_configDir.empty()) return g_configDir;
    }
    const char* env = getenv("TROVIX_CONFIG_DIR");
    if (env && *env) return env;
    return "/etc/trovix";
}

// Every text field with its name, so that copy, Serialize and Deserialize cannot drift apart.
#define QEL_CONFIG_TEXTS(X)                                                                                  \
    X("SavedProductVersion", m_savedProductVersion)                                                          \
    X("RootDir", m_rootDir)                                                                                  \
    X("HttpdDir", m_httpdDir)                                                                                \
    X("PluginsDir", m_pluginsDir)                                                                            \
    X("WebServerName", m_webServerName)                                                                      \
    X("WebDirectory", m_webDirectory)                                                                        \
    X("UpdateServerName", m_updateServerName)                                                                \
    X("UpdateResourceName", m_updateResourceName)                                                            \
    X("OnlineHelpUrl", m_onlineHelpUrl)                                                                      \
    X("ReleaseNotesUrl", m_releaseNotesUrl)                                                                  \
    X("ProductPageUrl", m_productPageUrl)                                                                    \
    X("OemProductName", m_oemProductName)                                                                    \
    X("OemProductUrl", m_oemProductUrl)                                                                      \
    X("OemVendorName", m_oemVendorName)                                                                      \
    X("OemVendorUrl", m_oemVendorUrl)

} // namespace

// Affects later Init calls only: an object that has its path already keeps it.
void QEL_Config::SetConfigDir(const char* folder) {
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_configDir = folder ? folder : "";
}

QEL_Config::QEL_Config(uint32_t productId) {
    InitDefaults(productId);
}

QEL_Config::~QEL_Config() = default;

QEL_Config::QEL_Config(const QEL_Config& other) : ZOT_Object(other) {
    CopyFields(other);
}

QEL_Config& QEL_Config::operator=(const QEL_Config& other) {
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFields(other);
    }
    return *this;
}

// Shared by the copy constructor and the assignment. A new number has to be added here by hand, as
// well as in InitDefaults, Serialize and Deserialize; a new text goes into the macro table and
// InitDefaults.
void QEL_Config::CopyFields(const QEL_Config& other) {
    m_productType = other.m_productType;
    m_commandMode = other.m_commandMode;
    m_saveTime = other.m_saveTime;
    memcpy(m_configFileName, other.m_configFileName, sizeof(m_configFileName));
// Copies the whole array, which works because each member in the table is a char array and not a
// pointer.
#define QEL_COPY_TEXT(name, member) memcpy(member, other.member, sizeof(member));
    QEL_CONFIG_TEXTS(QEL_COPY_TEXT)
#undef QEL_COPY_TEXT
    m_webPortNumber = other.m_webPortNumber;
    m_updatePortNumber = other.m_updatePortNumber;
    m_controlPort = other.m_controlPort;
    m_webAccessPort = other.m_webAccessPort;
    // Neither caller can return an error, so a failed copy of the signatures shows only in the
    // object's valid flag.
    if (!m_signatures.SetContent(&other.m_signatures)) SetValid(0);
    UpdateDerivedPaths();
}

// Has to run after every change of m_rootDir or m_httpdDir. Root "/var/lib/trovix" gives
// "/var/lib/trovix/reports". The sources hold at most 259 bytes, so the 4096-byte targets cannot
// cut the result.
void QEL_Config::UpdateDerivedPaths() {
    snprintf(m_webResourcesDir, sizeof(m_webResourcesDir), "%s/resources", m_httpdDir);
    snprintf(m_reportsDir, sizeof(m_reportsDir), "%s/reports", m_rootDir);
}

const char* QEL_Config::GetProductName() const {
    return QEL_GetProductName(m_productType);
}

const char* QEL_Config::GetReportFilePrefix() const {
    return QEL_GetProductSName(m_productType);
}

// Leaves m_configFileName alone, which lets LoadConfig save the defaults under the path set
// before.
void QEL_Config::InitDefaults(uint32_t productId) {
    m_productType = productId;
    m_commandMode = 0;
    m_saveTime = 0;
    QEL_SetText(m_savedProductVersion, QEL_PRODUCT_VERSION);
    QEL_SetText(m_rootDir, "/var/lib/trovix");
    QEL_SetText(m_httpdDir, DEFAULT_HTTPD_DIR);
    QEL_SetText(m_pluginsDir, "/usr/share/trovix/plugins");
    QEL_SetText(m_webServerName, "www.trovix.org");
    QEL_SetText(m_webDirectory, "/help");
    m_webPortNumber = 443;
    QEL_SetText(m_updateServerName, "update.trovix.org");
    QEL_SetText(m_updateResourceName, "/version.xml");
    m_updatePortNumber = 443;
    QEL_SetText(m_onlineHelpUrl, "https://www.trovix.org/help/");
    QEL_SetText(m_releaseNotesUrl, "https://www.trovix.org/release-notes/");
    QEL_SetText(m_productPageUrl, "https://www.trovix.org/");
    m_controlPort = QEL_GetControlPort(productId);
    m_webAccessPort = QEL_GetWebAccessPort(productId);
    m_oemProductName[0] = 0;
    m_oemProductUrl[0] = 0;
    m_oemVendorName[0] = 0;
    m_oemVendorUrl[0] = 0;
    m_signatures.Clear();
    UpdateDerivedPaths();
}

int QEL_Config::Init(const char* name, uint32_t* error) {
    if (!name || !*name) {
        if (error) *error = EINVAL;
        return 0;
    }
    // With the default folder, "server" becomes "/etc/trovix/server.cfg", while "./server" is
    // taken as it stands, without ".cfg" added.
    std::string path = strchr(name, '/') ? std::string(name) : ConfigDir() + "/" + name + ".cfg";
    // The longest path is 259 bytes plus the NUL. A longer one is refused, since a shortened path
    // would name a different file.
    if (path.size() >= sizeof(m_configFileName)) {
        if (error) *error = EINVAL;
        ZOT_REPORT(5, "QEL_Config::Init: configuration path too long - %s", path.c_str());
        return 0;
    }
    QEL_SetText(m_configFileName, path.c_str());
    return 1;
}

int QEL_Config::LoadConfig(uint32_t* error) {
    if (!m_configFileName[0]) {
        if (error) *error = EINVAL;
        return 0;
    }
    ZOT_ConfigObj root("ProductConfig");
    uint32_t loadError = 0;
    struct stat st {};
    const int found = stat(m_configFileName, &st) == 0;
    // A file (or folder) that may not be read is no damaged file: it is named with the reason, and
    // nothing is set aside or written in its place.
    const auto unreadable = [&](uint32_t code) {
        if (error) *error = code;
        ZOT_REPORT(5, "Cannot read the product configuration %s: %s", m_configFileName,
                   ZOT_GetErrorText(code).c_str());
        return 0;
    };
    // errno still holds the result of stat here; a call placed in between could overwrite it.
    // ENOENT alone goes on to the defaults.
    if (!found && errno != ENOENT) return unreadable(static_cast<uint32_t>(errno));
    if (found) {
        // On this path *error is not written, so a caller that reads it after a return of 1 must
        // set it to 0 beforehand.
        if (root.Load(m_configFileName, &loadError) && Deserialize(&root)) return 1;
        // These codes say that the file could not be reached or read, not that its content is bad,
        // so it must not be replaced by defaults.
        if (loadError == EACCES || loadError == EPERM || loadError == EIO || loadError == ELOOP)
            return unreadable(loadError);
        std::string keptAs;
        // Must come before SaveConfig, which writes to the same path.
        ZOT_ConfigFile::KeepBadFile(m_configFileName, &keptAs);
        ZOT_REPORT(4, "QEL_Config::LoadConfig: %s does not load (%s); kept as %s, defaults written",
                   m_configFileName, ZOT_ConfigFile::GetErrorText(loadError).c_str(), keptAs.c_str());
        // Set although the method goes on to return 1: this is how a caller learns that defaults
        // took the place of its file.
        if (error) *error = loadError;
    }
    // Deserialize writes straight into the members, so a file rejected halfway may have left some
    // of its values behind; this puts the defaults over them.
    InitDefaults(m_productType);
    uint32_t saveError = 0;
    if (!SaveConfig(&saveError))
        ZOT_REPORT(4, "QEL_Config::LoadConfig: cannot write default configuration %s (%s)", m_configFileName,
                   ZOT_ConfigFile::GetErrorText(saveError).c_str());
    return 1;
}

int QEL_Config::ReadConfig(uint32_t* error) {
    if (!m_configFileName[0]) {
        if (error) *error = EINVAL;
        return 0;
    }
    ZOT_ConfigObj root("ProductConfig");
    uint32_t loadError = 0;
    if (!root.Load(m_configFileName, &loadError)) {
        if (error) *error = loadError;
        return 0;
    }
    // Taken whole or not at all.
    QEL_Config read(*this);
    // The copy starts with the current values, so fields absent from the file keep them. A failure
    // spoils only the copy, which is why *this is assigned last.
    if (!read.Deserialize(&root)) {
        if (error) *error = EINVAL;
        return 0;
    }
    *this = read;
    return 1;
}

// Looks at neither the folder of SetConfigDir nor an object's path. With a folder given, the path
// is returned without a check that the file exists, so the caller finds out when reading it.
std::string QEL_Config::FindConfigFile(const char* name, const char* folder) {
    const std::string file = std::string(name ? name : "") + ".cfg";
    // A folder the user names is the one: nothing else is looked at.
    if (folder && *folder) return std::string(folder) + "/" + file;
    // Three slots are enough: the environment variable, the program's prefix and /etc/trovix each
    // add at most one.
    std::string folders[3];
    uint32_t count = 0;
    const char* env = getenv("TROVIX_CONFIG_DIR");
    if (env && *env) folders[count++] = env;
    const std::string prefix = ZOT_GetExePrefix();
    if (!prefix.empty()) folders[count++] = prefix + "/share/trovix";
    folders[count++] = "/etc/trovix";
    for (uint32_t i = 0; i < count; ++i) {
        const std::string path = folders[i] + "/" + file;
        struct stat st {};
        // A directory of that name is passed over; a symbolic link to a regular file counts,
        // because stat follows links.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return std::string();
}

int QEL_Config::SaveConfig(uint32_t* error) {
    if (!m_configFileName[0]) {
        if (error) *error = EINVAL;
        return 0;
    }
    // Time and version are stamped before Serialize so that they reach the file; they stay changed
    // in memory even if the save then fails.
    m_saveTime = static_cast<uint64_t>(time(nullptr));
    QEL_SetText(m_savedProductVersion, QEL_PRODUCT_VERSION);
    ZOT_ConfigObj root("ProductConfig");
    if (!Serialize(&root)) {
        if (error) *error = ENOMEM;
        return 0;
    }
    return root.Save(m_configFileName, ZOT_CONFIG_FILE_CONFIGURATION, 9, error);
}

// Once one field fails, the && chain skips the rest. FileType and ConfigFileName are written but
// not read back by Deserialize, so a file copied elsewhere does not bring its old path along.
int QEL_Config::Serialize(ZOT_ConfigObj* obj) const {
    if (!obj) return 0;
    int ok = obj->AddField("FileType", ZOT_CONFIG_FILE_CONFIGURATION) &&
             obj->AddField("ProductType", m_productType) &&
             obj->AddField("CommandMode", int32_t(m_commandMode)) && obj->AddField("SaveTime", m_saveTime) &&
             obj->AddField("ConfigFileName", m_configFileName);
#define QEL_WRITE_TEXT(name, member) ok = ok && obj->AddField(name, member);
    QEL_CONFIG_TEXTS(QEL_WRITE_TEXT)
#undef QEL_WRITE_TEXT
    ok = ok && obj->AddField("WebPortNumber", uint32_t(m_webPortNumber)) &&
         obj->AddField("UpdatePortNumber", uint32_t(m_updatePortNumber)) &&
         obj->AddField("ControlPort", uint32_t(m_controlPort)) &&
         obj->AddField("WebAccessPort", uint32_t(m_webAccessPort));
    // The child object is created only if all fields before it were added; otherwise the null
    // pointer makes the result 0.
    ZOT_ConfigObj* signatures = ok ? obj->AddConfigObj("Signatures") : nullptr;
    return signatures && signatures->SetContent(&m_signatures);
}

// Changes the members as it reads and stops at the first field that fails, leaving the earlier
// ones replaced. ReadConfig therefore runs it on a copy, and LoadConfig resets to defaults
// afterwards.
int QEL_Config::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    int ok = QEL_ReadField(obj, "ProductType", &m_productType) &&
             QEL_ReadField(obj, "CommandMode", &m_commandMode) && QEL_ReadField(obj, "SaveTime", &m_saveTime);
#define QEL_READ_TEXT(name, member) ok = ok && QEL_ReadField(obj, name, member);
    QEL_CONFIG_TEXTS(QEL_READ_TEXT)
#undef QEL_READ_TEXT
    ok = ok && QEL_ReadField(obj, "WebPortNumber", &m_webPortNumber) &&
         QEL_ReadField(obj, "UpdatePortNumber", &m_updatePortNumber) &&
         QEL_ReadField(obj, "ControlPort", &m_controlPort) &&
         QEL_ReadField(obj, "WebAccessPort", &m_webAccessPort);
    ZOT_ConfigObj* signatures = nullptr;
    // The signatures are optional: without the child object the present ones stay and the result
    // is still 1.
    if (ok && obj->GetField("Signatures", &signatures)) ok = m_signatures.SetContent(signatures);
    // Runs after a failure too, because the directories may have been replaced before the field
    // that failed.
    UpdateDerivedPaths();
    if (!ok) ZOT_REPORT(5, "QEL_Config::Deserialize: invalid product configuration");
    return ok;
}
