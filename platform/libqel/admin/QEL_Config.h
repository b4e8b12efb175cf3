// QEL_Config: the product configuration — product id, directories, ports, web and update addresses.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>
#include <string>

// The product configuration file is "<folder>/<name>.cfg" (file type 1011). The folder is, in this
// order: the one given to SetConfigDir, the environment variable TROVIX_CONFIG_DIR, or /etc/trovix.
// A name that holds a '/' is taken as the file path itself. Programs that only read the configuration
// (trovix, the client) find it with FindConfigFile and read it with ReadConfig.
//
// Copies are deep (the signatures object is copied). Not thread-safe; the owner guards a shared one.
class QEL_Config : public ZOT_Object {
public:
    static constexpr uint32_t kTextSize = 260;

    // productId: the product this program is; 0xFFFFFFFF when only the loaded file will tell.
    // The defaults of that product are set (InitDefaults).
    explicit QEL_Config(uint32_t productId = 0xFFFFFFFF);
    ~QEL_Config() override;
    QEL_Config(const QEL_Config& other);
    QEL_Config& operator=(const QEL_Config& other);

    // ---- Fields ---------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetProductType() const { return m_productType; }
    void SetProductType(uint32_t type) { m_productType = type; }
    [[nodiscard]] int GetCommandMode() const { return m_commandMode; }
    void SetCommandMode(int mode) { m_commandMode = mode; }
    [[nodiscard]] uint64_t GetSaveTime() const { return m_saveTime; }
    void SetSaveTime(uint64_t time) { m_saveTime = time; }
    [[nodiscard]] const char* GetConfigFileName() const { return m_configFileName; }
    void SetConfigFileName(const char* text) { QEL_SetText(m_configFileName, text); }
    [[nodiscard]] const char* GetSavedProductVersion() const { return m_savedProductVersion; }
    void GetSavedProductVersion(const char* text) { QEL_SetText(m_savedProductVersion, text); }
    [[nodiscard]] const char* GetRootDir() const { return m_rootDir; }
    void SetRootDir(const char* text) {
        QEL_SetText(m_rootDir, text);
        UpdateDerivedPaths();
    }
    [[nodiscard]] const char* GetHttpdDir() const { return m_httpdDir; }
    void SetHttpdDir(const char* text) {
        QEL_SetText(m_httpdDir, text);
        UpdateDerivedPaths();
    }
    [[nodiscard]] const char* GetPluginsDir() const { return m_pluginsDir; }
    void SetPluginsDir(const char* text) { QEL_SetText(m_pluginsDir, text); }
    [[nodiscard]] const char* GetWebServerName() const { return m_webServerName; }
    void SetWebServerName(const char* text) { QEL_SetText(m_webServerName, text); }
    [[nodiscard]] const char* GetWebDirectory() const { return m_webDirectory; }
    void SetWebDirectory(const char* text) { QEL_SetText(m_webDirectory, text); }
    [[nodiscard]] uint16_t GetWebPortNumber() const { return m_webPortNumber; }
    void SetWebPortNumber(uint16_t port) { m_webPortNumber = port; }
    [[nodiscard]] const char* GetUpdateServerName() const { return m_updateServerName; }
    void SetUpdateServerName(const char* text) { QEL_SetText(m_updateServerName, text); }
    [[nodiscard]] const char* GetUpdateResourceName() const { return m_updateResourceName; }
    void SetUpdateResourceName(const char* text) { QEL_SetText(m_updateResourceName, text); }
    [[nodiscard]] uint16_t GetUpdatePortNumber() const { return m_updatePortNumber; }
    void SetUpdatePortNumber(uint16_t port) { m_updatePortNumber = port; }
    [[nodiscard]] const char* GetOnlineHelpUrl() const { return m_onlineHelpUrl; }
    void SetOnlineHelpUrl(const char* text) { QEL_SetText(m_onlineHelpUrl, text); }
    [[nodiscard]] const char* GetReleaseNotesUrl() const { return m_releaseNotesUrl; }
    void SetReleaseNotesUrl(const char* text) { QEL_SetText(m_releaseNotesUrl, text); }
    [[nodiscard]] const char* GetProductPageUrl() const { return m_productPageUrl; }
    void SetProductPageUrl(const char* text) { QEL_SetText(m_productPageUrl, text); }
    [[nodiscard]] uint16_t GetControlPort() const { return m_controlPort; }
    void SetControlPort(uint16_t port) { m_controlPort = port; }
    [[nodiscard]] uint16_t GetWebAccessPort() const { return m_webAccessPort; }
    void SetWebAccessPort(uint16_t port) { m_webAccessPort = port; }
    [[nodiscard]] const char* GetOemProductName() const { return m_oemProductName; }
    void SetOemProductName(const char* text) { QEL_SetText(m_oemProductName, text); }
    [[nodiscard]] const char* GetOemProductUrl() const { return m_oemProductUrl; }
    void SetOemProductUrl(const char* text) { QEL_SetText(m_oemProductUrl, text); }
    [[nodiscard]] const char* GetOemVendorName() const { return m_oemVendorName; }
    void SetOemVendorName(const char* text) { QEL_SetText(m_oemVendorName, text); }
    [[nodiscard]] const char* GetOemVendorUrl() const { return m_oemVendorUrl; }
    void SetOemVendorUrl(const char* text) { QEL_SetText(m_oemVendorUrl, text); }
    ZOT_ConfigObj* GetSignatures() { return &m_signatures; }
    [[nodiscard]] const ZOT_ConfigObj* GetSignatures() const { return &m_signatures; }

    // ---- Identity ---------------------------------------------------------------------------------------
    [[nodiscard]] bool IsLisvane() const {
        return m_productType == 101 || m_productType == 102 || m_productType == 112 || m_productType == 138;
    }
    [[nodiscard]] bool IsOmbrel() const {
        return m_productType == 107 || m_productType == 108 || m_productType == 109 || m_productType == 110 ||
               m_productType == 137;
    }
    // QEL_GetProductName of the product type.
    [[nodiscard]] const char* GetProductName() const;
    // The product page address (GetProductPageUrl).
    [[nodiscard]] const char* GetProductUrl() const { return m_productPageUrl; }
    // Prefix of the files the product writes for users ("trovsrs" for the server).
    [[nodiscard]] const char* GetReportFilePrefix() const;
    // "<httpd directory>/resources": the files the web interface serves under "resources".
    [[nodiscard]] const char* GetWebResourcesDir() const { return m_webResourcesDir; }
    // "<root directory>/reports".
    [[nodiscard]] const char* GetReportsDir() const { return m_reportsDir; }

    // The web files folder of a new configuration.
    static constexpr const char* DEFAULT_HTTPD_DIR = "/usr/share/trovix/httpd";

    // ---- Operations ------------------------------------------------------------------------------------
    // Defaults of a product: its ports, the Debian directories (/var/lib/trovix, /usr/share/trovix/...),
    // the product's web addresses; the OEM texts empty and the signatures emptied.
    void InitDefaults(uint32_t productId);
    // Names the configuration file (see the class comment). 0 for a null or empty name, or a path that
    // does not fit; *error (optional) receives 22 (EINVAL).
    int Init(const char* name, uint32_t* error);
    // Reads the named file. A missing file gives the defaults of the product, which are saved (a save
    // that fails is logged at level 4 and the defaults are used). A file that does not load is kept as
    // "<file>.bad-<time>" and replaced by the defaults. 0 only without a name (Init) or when the defaults
    // cannot be built; *error (optional) receives the load error when a bad file was replaced.
    int LoadConfig(uint32_t* error);
    // Writes the configuration to its file (0600, atomically). 0 without a name or on a write error.
    int SaveConfig(uint32_t* error);
    // Reads the named file and never writes anything: 1 when it loaded, else 0 with *error (optional;
    // the file's load error, or 22 for a field that does not hold a valid value) and the configuration
    // as it was.
    int ReadConfig(uint32_t* error);
    // The product configuration "<name>.cfg" of a program that reads it: in folder alone when one is
    // given, else in the first of $TROVIX_CONFIG_DIR, the installation's data folder (<program
    // folder>/../share/trovix) and /etc/trovix that holds it. "" when none does.
    static std::string FindConfigFile(const char* name, const char* folder);

    // Every field, the signatures as child object "Signatures"; plus "FileType" 1011.
    int Serialize(ZOT_ConfigObj* obj) const;
    // Fields present replace the configuration's; a field that does not parse fails it with 0.
    int Deserialize(const ZOT_ConfigObj* obj);

    // Folder of the product configuration for names without '/'; null or "" returns to the default.
    static void SetConfigDir(const char* folder);

private:
    void CopyFields(const QEL_Config& other);
    void UpdateDerivedPaths();

    uint32_t m_productType = 0xFFFFFFFF;
    int m_commandMode = 0;
    uint64_t m_saveTime = 0;
    char m_configFileName[kTextSize] = {};
    char m_savedProductVersion[kTextSize] = {};
    char m_rootDir[kTextSize] = {};
    char m_httpdDir[kTextSize] = {};
    char m_pluginsDir[kTextSize] = {};
    char m_webServerName[kTextSize] = {};
    char m_webDirectory[kTextSize] = {};
    uint16_t m_webPortNumber = 443;
    char m_updateServerName[kTextSize] = {};
    char m_updateResourceName[kTextSize] = {};
    uint16_t m_updatePortNumber = 443;
    char m_onlineHelpUrl[kTextSize] = {};
    char m_releaseNotesUrl[kTextSize] = {};
    char m_productPageUrl[kTextSize] = {};
    uint16_t m_controlPort = 0;
    uint16_t m_webAccessPort = 0;
    char m_oemProductName[kTextSize] = {};
    char m_oemProductUrl[kTextSize] = {};
    char m_oemVendorName[kTextSize] = {};
    char m_oemVendorUrl[kTextSize] = {};
    ZOT_ConfigObj m_signatures{"Signatures"};
    char m_webResourcesDir[4096] = {};
    char m_reportsDir[4096] = {};
};
