// QEL_OptionsDlg: the options of a server's user configuration on pages chosen by a mask — ports, web
// server, the advanced options, keyboard shortcuts, database and login; the administration page only
// for users allowed to administer. The mask only shapes the dialog: the server checks every change.
#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QKeySequenceEdit;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class ZOT_ConfigObj;

// Page bits of the mask.
enum : uint32_t {
    QEL_OPTIONS_PAGE_PORTS = 0x001,
    QEL_OPTIONS_PAGE_WEB = 0x002,
    QEL_OPTIONS_PAGE_ADVANCED = 0x004,
    QEL_OPTIONS_PAGE_SHORTCUTS = 0x008,
    QEL_OPTIONS_PAGE_DATABASE = 0x010,
    QEL_OPTIONS_PAGE_LOGIN = 0x020,
    QEL_OPTIONS_PAGE_ADMIN = 0x400,
};

// Fields by object name: "controlPort", "webPort" (ports); "webServer" (web server); one check box per
// advanced option named after it; "shortcut<i>" per shortcut in list order; "odbc", "odbcSource",
// "odbcUser", "odbcPassword" (database; the password starts empty and an empty one keeps the stored one); "logonMode", "osLogon" (login); "maxActiveTasks", "maxBatchTasks", "debugLevel"
// (administration). Buttons "ok", "cancel".
class QEL_OptionsDlg : public QDialog {
    Q_OBJECT
public:
    // All borrowed; user is read by FillDialog and written by UpdateConfig only.
    QEL_OptionsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, ZOT_ConfigObj* options,
                   uint32_t pageMask, uint32_t clientUserId);

    // The control port this client's connection uses (0: none); before FillDialog. The Ports page names
    // it where it differs from the configured port, which a start parameter of the server may override.
    void SetConnectedPort(uint16_t port) { m_connectedPort = port; }
    // The port the server's web interface listens on now (0: stopped or unknown); before FillDialog.
    // The Ports page names it where it differs from the configured web port.
    void SetRunningWebPort(uint16_t port) { m_runningWebPort = port; }
    // Builds the pages of the mask from the user configuration; 0 without one.
    int FillDialog();
    // Writes the shown values back into the user configuration; 1.
    int UpdateConfig();
    // Called by OK, which closes the dialog only when it returns 1. A refusal with a reason (why) is said
    // in a box and the dialog stays with what was typed; one without closes it as Cancel does.
    using SaveStep = std::function<int(std::string* why)>;
    void SetSaveStep(SaveStep step) { m_saveStep = std::move(step); }

    [[nodiscard]] QStringList GetPageTitles() const;
    // The Shortcuts page's words for a keyboard command (its id), in place of its stored name.
    [[nodiscard]] static QString GetShortcutCaption(uint32_t commandId, const char* name);
    [[nodiscard]] uint32_t GetPageMask() const { return m_pageMask; }

private:
    void Confirm();

    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_ConfigObj* m_options;
    uint32_t m_pageMask;
    uint32_t m_clientUserId;
    uint16_t m_connectedPort = 0;
    uint16_t m_runningWebPort = 0;
    QTabWidget* m_pages;
    QSpinBox* m_controlPort = nullptr;
    QSpinBox* m_webPort = nullptr;
    QCheckBox* m_webServer = nullptr;
    std::vector<QCheckBox*> m_advanced;
    std::vector<QKeySequenceEdit*> m_shortcuts;
    QCheckBox* m_odbc = nullptr;
    QLineEdit* m_odbcSource = nullptr;
    QLineEdit* m_odbcUser = nullptr;
    QLineEdit* m_odbcPassword = nullptr;
    QComboBox* m_logonMode = nullptr;
    QCheckBox* m_osLogon = nullptr;
    QSpinBox* m_maxActiveTasks = nullptr;
    QSpinBox* m_maxBatchTasks = nullptr;
    QSpinBox* m_debugLevel = nullptr;
    SaveStep m_saveStep;
};
