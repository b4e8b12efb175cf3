// ZOT_TrovixCln: the copies of the server's configuration, what the window keeps in the profile, and the
// backup and restore of the server's configuration.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libqeg/admin/QEL_OptionsDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"

#include <QByteArray>
#include <QString>
#include <QToolBar>

#include <memory>
#include <string>

namespace {

// The advanced options that belong to the GUI rather than to the server.
constexpr const char* kClnGuiOptions[] = {"Show Main Toolbar", "Save Last GUI Layout"};

// The port the server's web interface listens on now, from its status; 0 when it is stopped or the
// server does not say (an older one).
uint16_t RunningWebPort(ZOT_SearchInterface* interface) {
    ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
    const int read = interface->GetStatusEx(&server, &commands, &monitors);
    std::unique_ptr<ZOT_ConfigObj> status(server), commandList(commands), monitorList(monitors);
    uint32_t port = 0;
    if (!read || !status || !status->GetField("WebPort", &port) || port > 65535) return 0;
    return static_cast<uint16_t>(port);
}

} // namespace

int ZOT_TrovixCln::LoadServerConfig() {
    if (!m_interface) return 0;
    if (!m_interface->GetProductConfig(&m_serverConfig)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::LoadServerConfig: Cannot load server product configuration");
        return 0;
    }
    if (!m_interface->GetUserConfig(&m_serverConfig, &m_serverUser)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::LoadServerConfig: Cannot load server user configuration");
        return 0;
    }
    // The server sends its secrets empty, so the copy would keep the built-in defaults; sent back by a
    // later SetUserConfig they would replace the server's passwords. Empty ones keep them.
    m_serverUser.SetServerPassword("");
    m_serverUser.SetConnectPassword("");
    m_serverUser.SetEmailPassword("");
    // The database password this client was given in the Options dialog (kept sealed in the profile):
    // the browser of database reports and the results window's database export connect with it. It
    // goes back to the server only when the user types a new one.
    m_serverUser.SetOdbcPassword(m_profile.GetOdbcPassword());
    // The results window's columns are this user's choice, kept in the profile between sessions.
    m_serverUser.SetSearchColumns(m_profile.GetSearchColumns());
    return 1;
}

void ZOT_TrovixCln::KeepSearchColumns(uint32_t columns) {
    if (columns == m_profile.GetSearchColumns()) return;
    m_profile.SetSearchColumns(columns);
    uint32_t error = 0;
    if (!m_profile.SaveConfig(&error)) ZOT_REPORT(5, "Cannot save configuration file");
}

int ZOT_TrovixCln::SaveConfig() {
    if (m_sideBar) m_sideBar->SaveConfig();
    if (m_profile.GetAdvancedOption("Save Last GUI Layout")) m_profile.SetLayoutId(m_layoutId);
    SaveGeometry();
    return 1;
}

int ZOT_TrovixCln::CopyGuiOptions(QEL_ConfigUser* source, QEL_ConfigUser* target) {
    if (!source || !target) return 1;
    for (const char* name : kClnGuiOptions)
        target->SetAdvancedOption(name, source->GetAdvancedOption(name) ? 1 : 0); // existing ones only
    return 1;
}

void ZOT_TrovixCln::AdvancedOptions() {
    ZOT_ClientUpdateLock lock(this);
    ZOT_ConfigObj shortcuts("Shortcuts");
    if (!IsConnected(1) || !LoadServerConfig()) return;
    // The dialog shows the client's own GUI options and shortcuts on the server's configuration.
    CopyGuiOptions(&m_profile, &m_serverUser);
    if (!m_profile.SerializeShortcuts(&shortcuts) || !m_serverUser.DeserializeShortcuts(&shortcuts)) return;
    const uint16_t port = m_serverUser.GetServerControlPort();
    const uint16_t webPort = m_serverUser.GetWebAccessPort();
    const int webEnabled = m_serverUser.GetEnableWebServer();
    const uint32_t pageMask = (m_permissions & 0x40) ? 1791 : 767;
    std::string odbcPassword;
    bool portChanged = false, tried = false, saved = false;
    {
        QEL_OptionsDlg dialog(this, &m_serverConfig, &m_serverUser, &m_options, pageMask, m_clientUserId);
        dialog.SetConnectedPort(m_interface->GetPort());
        dialog.SetRunningWebPort(RunningWebPort(m_interface));
        // Saved while the dialog is open, so that a refusal is said there and what was typed stays.
        dialog.SetSaveStep([&](std::string* why) {
            // The field starts empty and keeps the password when left so: only a typed one is sent.
            m_serverUser.SetOdbcPassword("");
            dialog.UpdateConfig();
            odbcPassword = m_serverUser.GetOdbcPassword();
            portChanged = m_serverUser.GetServerControlPort() != port;
            if (portChanged && ZOT_GuiPrompts::Get()->Question(
                                   &dialog,
                                   "In order to apply the changed server control port, you need to restart "
                                   "the server.Press 'Ok' to save the new control port or press 'Cancel' to "
                                   "restore the last value.",
                                   ZOT_PROMPT_OK | ZOT_PROMPT_CANCEL, ZOT_PROMPT_OK) != ZOT_PROMPT_OK) {
                m_serverUser.SetServerControlPort(port);
                portChanged = false;
            }
            // The connection may have gone while the dialog was open.
            if (!IsConnected(0)) {
                *why = "Trovix Client is not connected: the settings were not saved.";
                return 0;
            }
            tried = true;
            saved = m_interface->SetUserConfig(&m_serverUser, 33795) != 0;
            // Said in the dialog, which keeps what was typed: another client's save since the settings were
            // read (the server's words), or why the save did not go through (the server stopped).
            if (!saved && ZOT_EditRevision::IsChangedMeanwhile(m_interface->GetLastReason()))
                *why = m_interface->GetLastReason();
            else if (!saved)
                *why = std::string("Cannot save server configuration file: ") +
                       (m_interface->GetLastReason()[0]
                            ? m_interface->GetLastReason()
                            : ZOT_NetTransport::DescribeCallError(m_interface->GetStatusCode())) +
                       ". What was typed is kept: press OK to try again, or Cancel.";
            return saved ? 1 : 0;
        });
        if (!dialog.FillDialog()) return;
        dialog.exec();
    }
    if (!tried) return;
    if (!odbcPassword.empty() && saved) m_profile.SetOdbcPassword(odbcPassword.c_str());
    m_serverUser.SetOdbcPassword(m_profile.GetOdbcPassword());
    // A failed save was said in the dialog: no second box.
    if (!saved) return;
    // The web interface starts anew only when its switch or port changed: an OK that changed neither
    // must not cut the sessions of its users.
    if (m_serverUser.GetEnableWebServer() != webEnabled || m_serverUser.GetWebAccessPort() != webPort) {
        if (m_serverUser.GetEnableWebServer())
            m_interface->StartWebServer();
        else
            m_interface->StopWebServer();
    }
    shortcuts.Clear();
    if (!m_serverUser.SerializeShortcuts(&shortcuts) || !m_profile.DeserializeShortcuts(&shortcuts)) return;
    CopyGuiOptions(&m_serverUser, &m_profile);
    // After a confirmed port change the next start connects on the new port; otherwise the profile
    // keeps the port the user typed. The login always stays the one the user typed.
    if (portChanged) m_profile.SetConnectControlPort(m_serverUser.GetServerControlPort());
    uint32_t error = 0;
    if (!m_profile.SaveConfig(&error)) {
        ZOT_REPORT(5, "Cannot save configuration file");
        return;
    }
    if (m_toolBar) m_toolBar->setVisible(m_profile.GetAdvancedOption("Show Main Toolbar") != 0);
    ZOT_REPORT(3, "Product configuration saved.");
}

void ZOT_TrovixCln::BackupConfiguration() {
    ZOT_ClientUpdateLock lock(this);
    ZOT_ConfigObj backup("ServerConfig");
    if (!IsConnected(1) || !LoadServerConfig()) return;
    ZOT_GuiPrompts* prompts = ZOT_GuiPrompts::Get();
    const QString directory = ZOT_GuiPrompts::DefaultDirectory();
    const QString defaultName = QString("%1/%2 Config.qvk").arg(directory, QEL_GetProductName(m_serverProductType));
    const QString path = prompts->GetSaveFileName(this, "Backup Server Configuration", defaultName, "(*.qvk)");
    if (path.isEmpty()) return;
    // The server sends no secrets, and none are written even if a copy held one.
    const QByteArray file = path.toUtf8();
    uint32_t error = 0;
    // The file names the product the server reported, which is what a restore checks it against
    // (the copy's own product configuration is built for the usual server product).
    ZOT_Field* productType = nullptr;
    if (!m_serverUser.Serialize(&backup, QEL_SECRETS_OMIT) || !backup.GetFieldByName("ProductType", &productType) ||
        !productType->SetValue(std::to_string(m_serverProductType).c_str()) ||
        !backup.Save(file.constData(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::BackupConfiguration: Cannot backup product configuration");
        prompts->Critical(this, "Cannot backup product configuration.");
        return;
    }
    prompts->Information(this, "Product configuration exported.\nThe backup holds no passwords.");
}

void ZOT_TrovixCln::RestoreConfiguration() {
    ZOT_ClientUpdateLock lock(this);
    ZOT_ConfigObj backup("ServerConfig");
    if (!IsConnected(1)) return;
    ZOT_GuiPrompts* prompts = ZOT_GuiPrompts::Get();
    if (prompts->Question(this,
                          "The current server configuration will be lost.\nAre you sure you want to continue?",
                          ZOT_PROMPT_OK | ZOT_PROMPT_CANCEL, ZOT_PROMPT_CANCEL) != ZOT_PROMPT_OK)
        return;
    const QString path = prompts->GetOpenFileName(this, "Restore Server Configuration",
                                                  ZOT_GuiPrompts::DefaultDirectory(), "(*.qvk)");
    if (path.isEmpty()) return;
    const QByteArray file = path.toUtf8();
    uint32_t error = 0, fileType = 0;
    if (!backup.Load(file.constData(), &error, &fileType)) {
        ZOT_REPORT(5, "Error loading server configuration file - %s", file.constData());
        prompts->Critical(this, QString("Error loading server configuration file - %1").arg(path));
        return;
    }
    // Checked before anything reaches the server: a file of another product, or not a server
    // configuration at all, must change nothing.
    std::string reason;
    if (!ZOT_ConfigImport::CheckBackup(backup, fileType, m_serverProductType, &reason)) {
        const QString text = QString("The specified configuration file is invalid (%1) - %2")
                                 .arg(QString::fromStdString(reason), path);
        ZOT_REPORT(5, "%s", text.toUtf8().constData());
        prompts->Critical(this, text);
        return;
    }
    // The connection may have gone while the boxes were up.
    if (!IsConnected(1)) return;
    // Why a call to the server failed: its own reason, or the connection's (the server gone meanwhile).
    const auto withReason = [this](const std::string& what) {
        if (m_interface->GetLastReason()[0]) return what + ": " + m_interface->GetLastReason();
        if (m_interface->GetStatusCode())
            return what + ": " + ZOT_NetTransport::DescribeCallError(m_interface->GetStatusCode()) + ".";
        return what + ".";
    };
    std::string failedText;
    const bool loaded = LoadServerConfig();
    if (!loaded)
        failedText = withReason("Cannot get the server's configuration, so nothing was restored");
    else if (!m_serverUser.DeserializeIntact(&m_serverConfig, &backup, 0xFFFFFFFFu))
        failedText = "Cannot read the configuration file - " + std::string(file.constData());
    const char* failed = failedText.empty() ? nullptr : failedText.c_str();
    // The server keeps its stored passwords: this client's database password is not one to restore.
    m_serverUser.SetOdbcPassword("");
    // A restore replaces the settings whatever they are now: the file's edit count is not checked.
    m_serverUser.SetSettingsRevision(0);
    // Everything but the user list: the backup holds no passwords, and a user list without them would
    // lock every user out of the server.
    const uint32_t parts = 0xFFFFFFFFu & ~static_cast<uint32_t>(QEL_CONFIG_PART_USERS);
    if (!failed && !m_interface->CanSendUserConfig(&m_serverUser, parts)) {
        // Nothing was stopped: the reason (too large to send) is the one to show.
        failed = m_interface->GetLastReason()[0] ? m_interface->GetLastReason() : "Cannot save server configuration file";
    } else if (!failed && (!m_interface->StopAllTasks() || !m_interface->SetUserConfig(&m_serverUser, parts))) {
        failedText = withReason("Cannot save server configuration file");
        failed = failedText.c_str();
    }
    // What the server said of the import (periodic jobs it disabled), before the restart ends the call.
    const std::string notes = failed ? std::string() : m_interface->GetLastNotes();
    if (!failed && !m_interface->RestartServer()) failed = "Cannot restart Trovix Server.";
    if (failed) {
        ZOT_REPORT(5, "ZOT_TrovixCln::RestoreConfiguration: %s", failed);
        prompts->Critical(this, failed);
        return;
    }
    RefreshCommandView();
    prompts->Information(
        this, QString("Server configuration imported.\n%1").arg(QString::fromStdString(notes)).trimmed());
}
