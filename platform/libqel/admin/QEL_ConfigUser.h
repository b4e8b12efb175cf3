// QEL_ConfigUser: the options of one user profile or of the server — limits, logging, e-mail, ODBC,
// login, ports, GUI state, shortcuts, advanced options and the lists that go with them.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/files/ZOT_FileStamp.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/admin/ZOT_CrashLog.h"
#include "libqel/admin/ZOT_EmailOptions.h"
#include "libqel/admin/ZOT_LogOptions.h"
#include "libqel/admin/ZOT_QelUserList.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/command/ZOT_KeyCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/network/ZOT_NetDiskList.h"
#include "libqel/report/ZOT_InputStats.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEL_Command;
class QEL_Config;

// A default advanced option as the product tables hand it out.
struct tagQEL_ADVANCED_OPTION {
    char name[64];
    int value;
};

// Deserialize flags that select the optional parts (0xFFFFFFFF selects everything).
enum : uint32_t {
    QEL_CONFIG_PART_SHORTCUTS = 0x1,
    QEL_CONFIG_PART_ADVANCED = 0x2,
    QEL_CONFIG_PART_COMMANDS = 0x4, // the product's command list
    QEL_CONFIG_PART_PLUGINS = 0x8,
    QEL_CONFIG_PART_USERS = 0x10,
    QEL_CONFIG_PART_NET_DISKS = 0x20,
    QEL_CONFIG_PART_CUSTOM = 0x40, // the product's custom values
    QEL_CONFIG_PART_EXIF = 0x80,
    QEL_CONFIG_PART_RULES = 0x100,
    QEL_CONFIG_PART_EXCLUDE_DIRS = 0x200,
    QEL_CONFIG_PART_INPUT_STATS = 0x400,
    QEL_CONFIG_PART_MONITORS = 0x2000, // the product's space monitors
    QEL_CONFIG_PART_ALL = 0xFFFFFFFF,
};

// Defaults of the server's login and of the client's connection (settings a user changes).
#define QEL_DEFAULT_LOGIN_USER "pobur"
#define QEL_DEFAULT_LOGIN_PASSWORD "pobur"
#define QEL_DEFAULT_CONNECT_HOST "localhost"

// The scalar options: kind, name, default. Each has Get<Name>/Set<Name>; the table also drives the
// constructor's defaults, the copy in Serialize and Deserialize and the field names of the serialized
// form. Texts are 260 bytes unless the kind says 4096. SECRET texts follow QEL_Secrets.h.
// SettingsRevision counts the server's saved edits of these options and its users (ZOT_EditRevision), so
// that a copy read before another client's save is not saved over it; 0: not known, not checked.
#define QEL_CONFIG_USER_OPTIONS(INT, U32, U16, U64, TEXT, LONGTEXT, SECRET)                                  \
    INT(FirstStart, 1)                                                                                       \
    U32(StartCount, 0)                                                                                       \
    U64(SaveTime, 0)                                                                                         \
    U32(MaxLogMessage, 500)                                                                                  \
    U32(ErrorMode, 0)                                                                                        \
    U32(DebugLevel, 3)                                                                                       \
    INT(CheckFreeMemory, 1)                                                                                  \
    U32(MinFreeMemory, 256)                                                                                  \
    INT(CheckDiskSpace, 1)                                                                                   \
    U32(MinDiskSpace, 100)                                                                                   \
    U32(MaxTotalErrors, 10000)                                                                               \
    U32(MaxConsErrors, 1000)                                                                                 \
    U32(MaxBatchTasks, 4)                                                                                    \
    U32(MaxActiveTasks, 2)                                                                                   \
    U32(ConnectMode, 0)                                                                                      \
    TEXT(ProxyServer, "")                                                                                    \
    U16(ProxyPort, 8080)                                                                                     \
    TEXT(DefaultFont, "")                                                                                    \
    TEXT(CaptionFont, "")                                                                                    \
    INT(EnableEmail, 0)                                                                                      \
    TEXT(EmailServer, "")                                                                                    \
    U16(EmailServerPort, 25)                                                                                 \
    TEXT(EmailAccount, "")                                                                                   \
    SECRET(EmailPassword, "")                                                                                \
    TEXT(EmailAddress, "")                                                                                   \
    U32(EmailConnectMode, 0)                                                                                 \
    INT(EmailSecureConnect, 0)                                                                               \
    INT(EmailLogin, 0)                                                                                       \
    INT(EnableOdbc, 0)                                                                                       \
    TEXT(OdbcDataSource, "")                                                                                 \
    TEXT(OdbcUser, "")                                                                                       \
    SECRET(OdbcPassword, "")                                                                                 \
    U32(MaxReportFiles, 100)                                                                                 \
    U32(MaxReportsInDatabase, 1000000)                                                                       \
    U32(MaxExcelLevels, 5)                                                                                   \
    U32(MaxExcelLevelItems, 1000)                                                                            \
    U32(CsvReportsDelimiter, 0)                                                                              \
    U32(ReportsDateFormat, 0)                                                                                \
    U32(TotalTasks, 0)                                                                                       \
    U32(TotalFiles, 0)                                                                                       \
    U64(TotalSpace, 0)                                                                                       \
    U32(DiskSpaceError, 5)                                                                                   \
    U32(DiskSpaceWarning, 10)                                                                                \
    INT(SaveErrorLog, 0)                                                                                     \
    LONGTEXT(ErrorLogDirectory, "")                                                                          \
    INT(SaveTaskLog, 0)                                                                                      \
    LONGTEXT(TaskLogDirectory, "")                                                                           \
    INT(SaveMessageLog, 0)                                                                                   \
    LONGTEXT(MessageLogDirectory, "")                                                                        \
    INT(SendErrorNotifications, 0)                                                                           \
    TEXT(ErrorNotificationsAddress, "")                                                                      \
    INT(SendStatusNotifications, 0)                                                                          \
    TEXT(StatusNotificationsAddress, "")                                                                     \
    INT(SendStatusReports, 0)                                                                                \
    U32(StatusReportsInterval, 24)                                                                           \
    TEXT(StatusReportsAddress, "")                                                                           \
    TEXT(GuiGeometry, "")                                                                                    \
    U32(LayoutId, 0)                                                                                         \
    U32(LastCatMode, 100)                                                                                    \
    U32(LastRepFormat, 0)                                                                                    \
    U32(LastRepMode, 0)                                                                                      \
    U32(ChartTextColor, 0x000000)                                                                            \
    U32(ChartLineColor, 0x3070B0)                                                                            \
    U32(ChartFillColor, 0x80B0E0)                                                                            \
    U32(ChartGridColor, 0xD0D0D0)                                                                            \
    U32(ChartBorderColor, 0x808080)                                                                          \
    U32(ChartBackgroundColor, 0xFFFFFF)                                                                      \
    U32(SearchColumns, 23)                                                                                   \
    U32(CurrentCommandId, 0xFFFFFFFF)                                                                        \
    TEXT(ServerUserName, QEL_DEFAULT_LOGIN_USER)                                                             \
    SECRET(ServerPassword, QEL_DEFAULT_LOGIN_PASSWORD)                                                       \
    U16(ServerControlPort, 0)                                                                                \
    U32(ServerLogonMode, 2)                                                                                  \
    INT(EnableOsLogon, 0)                                                                                    \
    U16(WebAccessPort, 0)                                                                                    \
    INT(EnableWebServer, 1)                                                                                  \
    TEXT(ConnectHostName, QEL_DEFAULT_CONNECT_HOST)                                                          \
    TEXT(ConnectUserName, QEL_DEFAULT_LOGIN_USER)                                                            \
    SECRET(ConnectPassword, QEL_DEFAULT_LOGIN_PASSWORD)                                                      \
    U16(ConnectControlPort, 0)                                                                               \
    U32(SettingsRevision, 0)

// The record keeps two process-wide things beside the options: the secret key of its folder (Init
// loads it; see QEL_Secrets.h) and the pointers to the product configuration and the start parameters
// it was built with (not owned).
//
// Copies are not made by copy construction (the record owns lists and a crash log): a profile is
// duplicated by serializing it with QEL_SECRETS_PLAIN and deserializing that into another.
// Not thread-safe; the owner guards a shared profile.
class QEL_ConfigUser : public ZOT_Object {
public:
    QEL_ConfigUser(QEL_Config* config, ZOT_ConfigObj* params);
    ~QEL_ConfigUser() override;
    QEL_ConfigUser(const QEL_ConfigUser&) = delete;
    QEL_ConfigUser& operator=(const QEL_ConfigUser&) = delete;

    // ---- Product-specific operations -----------------------------------------------------------------
    virtual int SaveConfig(uint32_t* error) = 0;
    virtual int InitDefConfig(QEL_Config* config) = 0;
    virtual int ValidateShortcuts(uint32_t productId, int reset) = 0;
    // The first command whose shortcut key equals key; the base has no commands and answers 0.
    virtual int GetCommandByKey(const char* key, QEL_Command** command);
    // Copies the product's default advanced options; the base has none (count 0, result 1).
    virtual int GetDefaultAdvancedOptions(uint32_t productId, tagQEL_ADVANCED_OPTION* options,
                                          uint32_t capacity, uint32_t* count);
    virtual uint32_t GetCommandCount() = 0;
    virtual const char* GetKeyDescription(uint32_t shortcutId) { return ""; }

    // ---- Options ------------------------------------------------------------------------------------
#define QEL_CU_INT(name, def)                                                                                \
    [[nodiscard]] int Get##name() const {                                                                    \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Set##name(int value) {                                                                              \
        m_##name = value;                                                                                    \
    }
#define QEL_CU_U32(name, def)                                                                                \
    [[nodiscard]] uint32_t Get##name() const {                                                               \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Set##name(uint32_t value) {                                                                         \
        m_##name = value;                                                                                    \
    }
#define QEL_CU_U16(name, def)                                                                                \
    [[nodiscard]] uint16_t Get##name() const {                                                               \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Set##name(uint16_t value) {                                                                         \
        m_##name = value;                                                                                    \
    }
#define QEL_CU_U64(name, def)                                                                                \
    [[nodiscard]] uint64_t Get##name() const {                                                               \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Set##name(uint64_t value) {                                                                         \
        m_##name = value;                                                                                    \
    }
#define QEL_CU_TEXT(name, def)                                                                               \
    [[nodiscard]] const char* Get##name() const {                                                            \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Set##name(const char* text) {                                                                       \
        QEL_SetText(m_##name, text);                                                                         \
    }
    QEL_CONFIG_USER_OPTIONS(QEL_CU_INT, QEL_CU_U32, QEL_CU_U16, QEL_CU_U64, QEL_CU_TEXT, QEL_CU_TEXT,
                            QEL_CU_TEXT)
#undef QEL_CU_INT
#undef QEL_CU_U32
#undef QEL_CU_U16
#undef QEL_CU_U64
#undef QEL_CU_TEXT

    void AddStartCount() {
        ++m_StartCount;
    }
    void AddTotalTasks() {
        ++m_TotalTasks;
    }
    void AddTotalFiles(uint32_t files) {
        m_TotalFiles += files;
    }
    void AddTotalSpace(uint64_t bytes) {
        m_TotalSpace += bytes;
    }

    // The profile's file; set by Init. SaveConfig writes nothing while it is empty.
    [[nodiscard]] const char* GetConfigFileName() const {
        return m_configFileName;
    }
    void SetConfigFileName(const char* text) {
        QEL_SetText(m_configFileName, text);
    }
    // The version the profile was saved with; the setter is the overload that takes a text.
    [[nodiscard]] const char* GetSavedProductVersion() const {
        return m_savedProductVersion;
    }
    void GetSavedProductVersion(const char* text) {
        QEL_SetText(m_savedProductVersion, text);
    }

    [[nodiscard]] QEL_Config* GetProductConfig() const {
        return m_config;
    }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const {
        return m_params;
    }
    // The product type of the product configuration (0xFFFFFFFF without one).
    [[nodiscard]] uint32_t GetProductType() const;

    // ---- Collections -------------------------------------------------------------------------------
    // One field per option: the option's name, valued "0" or "1".
    ZOT_ConfigObj* GetAdvancedOptions() {
        return &m_advancedOptions;
    }
    // One field per EXIF tag: the tag's description, valued by the tag number.
    ZOT_ConfigObj* GetExifTags() {
        return &m_exifTags;
    }
    // One child per excluded directory.
    ZOT_ConfigObj* GetExcludeDirs() {
        return &m_excludeDirs;
    }
    // The classification plug-ins.
    ZOT_ClsModuleList* GetPluginList() {
        return &m_plugins;
    }
    ZOT_QelUserList* GetUserList() {
        return &m_users;
    }
    ZOT_NetDiskList* GetNetDisks() {
        return &m_netDisks;
    }
    ZOT_CrashLog* GetCrashLog() {
        return &m_crashLog;
    }
    // The keyboard shortcuts: item data = the shortcut (owned), item id = its command id.
    ZOT_List<ZOT_KeyCommand*>* GetKeyboardShortcuts() {
        return &m_shortcuts;
    }
    // The rules the profile keeps for its tools (a rule list on this profile).
    ZOT_SearchRuleList* GetRules() {
        return &m_rules;
    }
    ZOT_InputStats* GetInputStats() {
        return &m_inputStats;
    }
    // Settings of the error, task and message log files.
    ZOT_LogOptions* GetErrorLogOptions() {
        return &m_errorLogOptions;
    }
    ZOT_LogOptions* GetTaskLogOptions() {
        return &m_taskLogOptions;
    }
    ZOT_LogOptions* GetMessageLogOptions() {
        return &m_messageLogOptions;
    }
    // E-mail settings of the error and status notifications and of the periodic status reports.
    ZOT_EmailOptions* GetErrorNotificationsOptions() {
        return &m_errorNotificationsOptions;
    }
    ZOT_EmailOptions* GetStatusNotificationsOptions() {
        return &m_statusNotificationsOptions;
    }
    ZOT_EmailOptions* GetStatusReportsOptions() {
        return &m_statusReportsOptions;
    }

    // ---- Keyboard shortcuts ------------------------------------------------------------------------------
    // 1 when a shortcut with the command id exists.
    [[nodiscard]] int IsKeyboardShortcutExists(uint32_t shortcutId) const;
    // Makes sure the shortcut exists: a missing one is added with the key, and with reset non-zero an
    // existing one takes the key. A user's own key is kept otherwise. A key that another shortcut already
    // uses is not given twice: the shortcut is then added without a key. 0 for a null key or when memory
    // runs out.
    int ValidateShortcut(uint32_t shortcutId, const char* key, int reset);
    // Deletes every shortcut. Always 1.
    int ClearShortcuts();
    // The shortcuts as one child object per shortcut (fields "CmdId" and "Key"), in list order.
    int SerializeShortcuts(ZOT_ConfigObj* obj) const;
    // Replaces the shortcuts by those of obj; on failure (logged) they are left as they were.
    int DeserializeShortcuts(const ZOT_ConfigObj* obj);

    // ---- Advanced options and EXIF tags ---------------------------------------------------------------
    // 1 when the option exists and its value reads as a non-zero number (atol); 0 otherwise.
    [[nodiscard]] int GetAdvancedOption(const char* name) const;
    // Stores "%d" of value into an existing option; 0 (nothing created) for an unknown or empty name.
    int SetAdvancedOption(const char* name, int value);
    // Sets 1 when the value reads as 0 (atoi), else 0; 0 for an unknown or empty name.
    int ToggleAdvancedOption(const char* name);
    // The name of the first EXIF tag valued tag (atoi); "Unknown" when none.
    [[nodiscard]] const char* GetExifTagDescription(uint32_t tag) const;
    // Replaces the advanced options by the product's defaults (GetDefaultAdvancedOptions), in table
    // order. 0 when an option cannot be added.
    int InitDefaultAdvancedOptions(uint32_t productId);
    // Replaces the plug-in list by the plug-in files of the product's plug-ins directory. 1 also when
    // the directory holds none; 0 without a product configuration.
    int InitDefaultPlugins();

    // ---- Platform operations -----------------------------------------------------------------------
    // Names the profile's file and loads the folder's secret key. Server products keep the server's
    // profile "<root directory>/<profile or 'trovsrs'>.cfg" (root directory of the product
    // configuration); the others "$XDG_CONFIG_HOME/trovix/<profile or 'default'>.cfg" (~/.config when
    // XDG_CONFIG_HOME is not set). The folder is created (0700) when missing. 0 when the folder or
    // the key file cannot be had.
    int Init(QEL_Config* config, const char* profile);
    // Why the last Init failed, in the user's words ("Cannot create the key file F: No space left on
    // device"); empty after one that worked, or when it failed for a reason of the program.
    [[nodiscard]] const std::string& GetInitFailure() const {
        return m_initFailure;
    }
    // The key text that seals this profile's secrets; empty before Init.
    [[nodiscard]] const char* GetSecretKey() const {
        return m_secretKey.c_str();
    }
    // For tests and tools that keep a profile elsewhere: the key of a given folder.
    int LoadSecretKey(const char* folder);
    // The key of folder for the profile file path. A missing key file is made only when neither path
    // nor its ".bak" holds sealed secrets, and a key that does not open them all is refused (logged by
    // name): a save would otherwise write the file again without them.
    int LoadSecretKeyFor(const char* folder, const char* path);

    // Writes every option and the platform's collections into obj, plus "FileType" 1011 and
    // "ProductType". Secrets in the given form (QEL_Secrets.h): QEL_SECRETS_OMIT toward a client,
    // QEL_SECRETS_SEALED for the file (sealed with GetSecretKey()), QEL_SECRETS_PLAIN for a client
    // sending values to its server or an in-process copy.
    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT) const;
    // Reads the options present in obj (a field that does not parse fails with 0, logged) and the
    // collections that flags select (QEL_CONFIG_PART_*). A secret that arrives empty keeps the stored
    // one only while the server, port, account or data source it was typed for stays the same; otherwise
    // it is emptied and named by GetDroppedSecrets. A sealed one is opened with GetSecretKey(). Stores
    // the saved product version.
    int Deserialize(QEL_Config* config, const ZOT_ConfigObj* obj, uint32_t flags);
    // What the last Deserialize emptied, for a message ("SMTP", "ODBC", ...); empty when nothing.
    [[nodiscard]] const std::vector<std::string>& GetDroppedSecrets() const {
        return m_droppedSecrets;
    }

    // What the secret of field ("EmailPassword", "OdbcPassword", "ServerPassword", "ConnectPassword") is
    // for: the server, port, account or data source the record names now, as one text; empty for another
    // field. A secret is sealed with it and opens only where the record still names the same.
    [[nodiscard]] std::string GetSecretEndpoint(const char* field) const;

protected:
    // A copy of another profile opens the sealed secrets that profile opens.
    void CopySecretKey(const QEL_ConfigUser& other) {
        m_secretKey = other.m_secretKey;
    }
    // The content of the profile file path as the last Init read it to check its secrets, while the
    // file is still the one read, so that the load that follows reads it no second time; null otherwise.
    // Given once: it is no longer kept afterwards.
    std::unique_ptr<ZOT_ConfigObj> TakeCheckedContent(const char* path, uint32_t* fileType);

private:
    // The embedded log and e-mail settings and the child names they are stored under.
    struct LogPart {
        const char* name;
        ZOT_LogOptions QEL_ConfigUser::*options;
    };
    struct EmailPart {
        const char* name;
        ZOT_EmailOptions QEL_ConfigUser::*options;
    };
    static const LogPart (&LogParts())[3];
    static const EmailPart (&EmailParts())[3];
    // Logs text as the user's reason of a failed Init and keeps it for GetInitFailure.
    void SayInitFailure(const std::string& text);

    QEL_Config* m_config;
    ZOT_ConfigObj* m_params;
    char m_configFileName[4096] = {};
    char m_savedProductVersion[260] = {};
    std::string m_secretKey;
    std::vector<std::string> m_droppedSecrets;
    std::string m_initFailure;
    // A file LoadSecretKeyFor found opened by its key, so that the Init of a start, repeated, reads it
    // once: known by what stat says of it (a save puts a new file in its place).
    struct CheckedFile {
        std::string path;
        ZOT_FileStamp identity;
        std::string key;                     // the key text that opened every sealed record
        uint32_t fileType = 0;               // as saved
        std::unique_ptr<ZOT_ConfigObj> tree; // the profile file's content, until the load takes it
    };
    std::vector<CheckedFile> m_checkedFiles;

#define QEL_CU_INT(name, def) int m_##name = def;
#define QEL_CU_U32(name, def) uint32_t m_##name = def;
#define QEL_CU_U16(name, def) uint16_t m_##name = def;
#define QEL_CU_U64(name, def) uint64_t m_##name = def;
#define QEL_CU_TEXT(name, def) char m_##name[260] = def;
#define QEL_CU_LONGTEXT(name, def) char m_##name[4096] = def;
    QEL_CONFIG_USER_OPTIONS(QEL_CU_INT, QEL_CU_U32, QEL_CU_U16, QEL_CU_U64, QEL_CU_TEXT, QEL_CU_LONGTEXT,
                            QEL_CU_TEXT)
#undef QEL_CU_INT
#undef QEL_CU_U32
#undef QEL_CU_U16
#undef QEL_CU_U64
#undef QEL_CU_TEXT
#undef QEL_CU_LONGTEXT

    ZOT_ConfigObj m_advancedOptions{"AdvancedOptions"};
    ZOT_ConfigObj m_exifTags{"ExifTags"};
    ZOT_ConfigObj m_excludeDirs{"ExcludeDirs"};
    ZOT_ClsModuleList m_plugins;
    ZOT_QelUserList m_users;
    ZOT_NetDiskList m_netDisks;
    ZOT_List<ZOT_KeyCommand*> m_shortcuts;
    ZOT_SearchRuleList m_rules{this};
    ZOT_InputStats m_inputStats;
    ZOT_LogOptions m_errorLogOptions;
    ZOT_LogOptions m_taskLogOptions;
    ZOT_LogOptions m_messageLogOptions;
    ZOT_EmailOptions m_errorNotificationsOptions;
    ZOT_EmailOptions m_statusNotificationsOptions;
    ZOT_EmailOptions m_statusReportsOptions;
    ZOT_CrashLog m_crashLog;
};
