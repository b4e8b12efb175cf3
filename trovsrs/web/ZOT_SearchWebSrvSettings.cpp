// ZOT_SearchWebSrv's settings pages: the menu, the server options, the ports, the server login, the
// restart request, and the backup and restore of the whole user configuration.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_SecretText.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/log/ZOT_ReportLevelCap.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_ConfigUploadParts.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_FailureReason.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "trovsrs/core/ZOT_FirstStartPassword.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/core/ZOT_ServerFolders.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebForm.h"
#include "trovsrs/web/ZOT_WebSettingsForm.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace {

using Form = ZOT_WebSettingsForm;

// The menu in display order; an entry whose label begins with '-' ends the first column.
struct MenuEntry {
    const char* label;
    const char* command;
    const char* image;
    const char* extra;
};

const MenuEntry kMenu[] = {
    {"Schedule Periodic Search", "periodic_jobs", "periodic_jobs_16px.png", "&ref=settings"},
    {"Advanced Server Options", "server_options", "console_16px.png", ""},
    {"View Message Console", "message_console", "actions_16px.png", ""},
    {nullptr, "about", "trovix_16px.png", ""}, // "About <product>"
    {"----------------------", nullptr, nullptr, nullptr},
    {"Configure Server Login", "setup_login", "login_16px.png", ""},
    {"Configure Server Ports", "setup_ports", "ports_16px.png", ""},
    {"Configure E-Mail Server", "setup_smtp", "email_16px.png", ""},
    {"Configure SQL Database", "setup_odbc", "database_16px.png", ""},
};

// Both report limits: a number of reports to keep.
constexpr uint64_t kMaxReportLimit = 1000000;

// Today's backup name: "<prefix>_backup_YYYYMMDD.qvk".
std::string BackupFileName(const char* prefix) {
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char name[300];
    snprintf(name, sizeof(name), "%s_backup_%.4d%.2d%.2d.qvk", prefix, local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday);
    return name;
}

} // namespace

// ---- The menu
// -----------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::Settings(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
    if (!page->OpenPage("Settings")) return 0;
    if (!AddPageHeader(webData)) return 0;
    const std::string sid = Form::Esc(webData->sessionId);
    const std::string product = Form::Esc(m_productConfig->GetProductName());
    page->AddString("<div class='caption' style='margin-top: 100px;'>%s Settings</div>", product.c_str());
    page->AddString("<table class='settings'><tr><td><ul class='settings'>");
    for (const MenuEntry& entry : kMenu) {
        const std::string label =
            entry.label ? entry.label : "About " + std::string(m_productConfig->GetProductName());
        if (label[0] == '-') {
            page->AddString("</ul></td><td><ul class='settings'>");
            continue;
        }
        page->AddString("<li><img align=top src='resources/%s'><a href='%s?sid=%s%s'>%s</a></li>",
                        entry.image ? entry.image : "trovix_16px.png", entry.command, sid.c_str(),
                        Form::Esc(entry.extra).c_str(), Form::Esc(label).c_str());
    }
    page->AddString("</ul></td></tr></table>");
    page->AddString("<div class='toolbar'><center>");
    page->AddString("<input type='button' value='Backup' data-href='backup_configuration?sid=%s'>",
                    sid.c_str());
    page->AddString("<input type='button' value='Restore' data-href='restore_configuration?sid=%s'>",
                    sid.c_str());
    page->AddString("<input type='button' value='Close' data-href='status?sid=%s'>", sid.c_str());
    page->AddString("</center></div>");
    return AddPageFooter(webData);
}

// ---- Advanced server options
// -------------------------------------------------------------------------------------

uint32_t ZOT_SearchWebSrv::SettingsRevisionShown() {
    if (!m_userConfig->GetSettingsRevision()) m_userConfig->SetSettingsRevision(1);
    return m_userConfig->GetSettingsRevision();
}

const std::string& ZOT_SearchWebSrv::StaleSettingsText() {
    static const std::string text =
        std::string("The server configuration ") + ZOT_EditRevision::CHANGED_MEANWHILE +
        ": your changes were not saved. Open it again to edit what is stored now.";
    return text;
}

bool ZOT_SearchWebSrv::IsStaleSettingsForm(const ZOT_WebForm& form, uint32_t* opened) {
    uint32_t stored = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        stored = m_userConfig->GetSettingsRevision();
    }
    return form.Number("revision", opened) && ZOT_EditRevision::IsStale(*opened, stored);
}

int ZOT_SearchWebSrv::ShowServerOptions(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form) {
    ZOT_HttpPage* page = webData->response->GetPage();
    std::string reportsDir;
    uint32_t maxFiles = 0, maxReports = 0;
    std::vector<std::pair<std::string, bool>> options;
    {
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // The form sends every box back: it carries the count of the settings it shows.
        form->SetRevision(SettingsRevisionShown());
        reportsDir = m_userConfig->GetReportsDirectory();
        maxFiles = m_userConfig->GetMaxReportFiles();
        maxReports = m_userConfig->GetMaxReportsInDatabase();
        ZOT_ConfigObj* advanced = m_userConfig->GetAdvancedOptions();
        for (uint32_t k = 0; k < advanced->GetFieldCount(); ++k) {
            ZOT_Field* field = nullptr;
            if (!advanced->GetFieldByIndex(k, &field) || !field) continue;
            options.emplace_back(field->GetName(), atol(field->GetValue() ? field->GetValue() : "0") != 0);
        }
    }
    if (!form->OpenDialog("Advanced Server Options", "server_options")) return 0;
    page->AddString("<table class='dialog_data'>");
    page->AddString("<tr><td>Report Files Directory:</td><td><input type='text' class='options_entry' "
                    "name='reports_dir' maxlength=4095 value='%s'></td></tr>",
                    Form::Esc(form->Shown("reports_dir", ZOT_FormShown(reportsDir))).c_str());
    // The store lists the reports of its folder only: a change leaves the old ones where they are.
    page->AddString("<tr><td></td><td class='options_note'>The reports stored in the current folder are not "
                    "shown after a change and the restart: they stay in that folder.</td></tr>");
    page->AddString("<tr><td>Keep Last Report Files:</td><td><input type='text' name='max_report_files' "
                    "maxlength=10 value='%s'></td></tr>",
                    Form::Esc(form->Shown("max_report_files", std::to_string(maxFiles))).c_str());
    page->AddString("<tr><td>Keep Last Database Reports:</td><td><input type='text' "
                    "name='max_database_reports' maxlength=10 value='%s'></td></tr>",
                    Form::Esc(form->Shown("max_database_reports", std::to_string(maxReports))).c_str());
    page->AddString("</table>");
    page->AddString("<table class='advanced_options'>");
    for (size_t k = 0; k < options.size(); ++k) {
        const char* style = k == 0                    ? " style='padding-top: 10px;'"
                            : k + 1 == options.size() ? " style='padding-bottom: 10px;'"
                                                      : "";
        const bool ticked =
            form->ShownTicked(("advanced_option_" + std::to_string(k)).c_str(), options[k].second);
        page->AddString("<tr><td width=16%s><center><input type='checkbox' name='advanced_option_%lu' "
                        "value='%lu'%s></center></td><td%s>%s</td></tr>",
                        style, static_cast<unsigned long>(k), static_cast<unsigned long>(k),
                        ticked ? " checked" : "", style, Form::Esc(options[k].first).c_str());
    }
    return form->CloseDialog();
}

int ZOT_SearchWebSrv::ServerOptions(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_WebForm form(this, webData);
    form.SetBackTo("settings");
    if (!form.IsPost()) return ShowServerOptions(webData, &form);

    if (!CheckFormToken(webData)) return 1;
    ZOT_HttpRequest* request = webData->request;
    ZOT_ConfigObj* fields = request->GetPostData();
    std::string reportsDir;
    const bool hasDir = form.Field("reports_dir", &reportsDir) && !reportsDir.empty();
    // A relative folder would follow the server's working folder, which no user sees; a folder the
    // server cannot write to would fail every export later, with the reason only in the log.
    // The folder already in use is kept as it is when the form sends it back unchanged.
    std::string currentDir;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        currentDir = m_userConfig->GetReportsDirectory();
    }
    // Sent back as shown (a name that is not UTF-8 shows in the plain-text escape), the folder in use keeps
    // its bytes.
    if (hasDir) reportsDir = ZOT_FormTakeBack(reportsDir, currentDir);
    if (hasDir && reportsDir.size() > 4095) return form.Refuse("The report files directory is too long.");
    if (hasDir && reportsDir != currentDir) {
        const std::string fault = ZOT_WebSettingsForm::FolderFault(reportsDir);
        if (!fault.empty()) return form.Warn("Report Files Directory " + fault + ": " + reportsDir);
        // What the next start would refuse, refused now in its words.
        const std::string refusal = ZOT_ServerFolders(*m_productConfig).ReportsChangeRefusal(currentDir, reportsDir);
        if (!refusal.empty()) return form.Warn(refusal);
    }
    uint64_t maxFiles = 0, maxReports = 0;
    std::string text;
    const bool hasFiles = form.Field("max_report_files", &text);
    if (hasFiles && !ZOT_WebSettingsForm::ParseNumber(text, &maxFiles))
        return form.Refuse("The number of report files to keep is invalid.");
    const bool hasReports = form.Field("max_database_reports", &text);
    if (hasReports && !ZOT_WebSettingsForm::ParseNumber(text, &maxReports))
        return form.Refuse("The number of database reports to keep is invalid.");
    // Stored as given or refused by name: 0 (no report kept) or too many is never turned into another
    // number behind the user's back.
    if (hasFiles && (maxFiles == 0 || maxFiles > kMaxReportLimit))
        return form.Refuse("Keep Last Report Files must be a number from 1 to %" PRIu64 ".", kMaxReportLimit);
    if (hasReports && (maxReports == 0 || maxReports > kMaxReportLimit))
        return form.Refuse("Keep Last Database Reports must be a number from 1 to %" PRIu64 ".",
                           kMaxReportLimit);
    // A lower limit deletes the oldest reports at the next store: it needs the right to delete them.
    uint32_t filesBefore = 0, reportsBefore = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        filesBefore = m_userConfig->GetMaxReportFiles();
        reportsBefore = m_userConfig->GetMaxReportsInDatabase();
    }
    const bool lowers = (hasFiles && maxFiles < filesBefore) || (hasReports && maxReports < reportsBefore);
    uint32_t missing = 0;
    if (lowers && !HoldsPermission(webData, ZOT_RIGHT_LOWER_REPORT_LIMITS, &missing))
        return form.Refuse("Keep Last Report Files and Keep Last Database Reports can be lowered only with "
                           "permission to '%s', which the server user '%s' does not hold: a lower limit "
                           "deletes the oldest reports. Nothing was changed.",
                           QEL_GetUserPermissionName(missing), webData->accountName);
    // The ticked boxes by position; a number past the options is ignored below.
    std::vector<uint64_t> ticked;
    for (uint32_t k = 0; k < fields->GetFieldCount(); ++k) {
        ZOT_Field* field = nullptr;
        if (!fields->GetFieldByIndex(k, &field) || !field) continue;
        const char* at = strstr(field->GetName(), "advanced_option_");
        uint64_t index = 0;
        if (at && ZOT_WebSettingsForm::ParseNumber(at + 16, &index)) ticked.push_back(index);
    }

    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    change.AddUndo([this, currentDir] { m_userConfig->SetReportsDirectory(currentDir.c_str()); });
    // Saved by another session or client since this form was shown: every box would undo that save; the
    // form comes back with what was typed. The change's lock keeps other saves out.
    uint32_t opened = 0;
    if (IsStaleSettingsForm(form, &opened))
        return form.ShowAgain(StaleSettingsText(), opened), ShowServerOptions(webData, &form);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        if (hasDir) m_userConfig->SetReportsDirectory(reportsDir.c_str());
        if (hasFiles) m_userConfig->SetMaxReportFiles(static_cast<uint32_t>(maxFiles));
        if (hasReports) m_userConfig->SetMaxReportsInDatabase(static_cast<uint32_t>(maxReports));
        ZOT_ConfigObj* advanced = m_userConfig->GetAdvancedOptions();
        const uint32_t count = advanced->GetFieldCount();
        for (uint32_t k = 0; k < count; ++k) {
            ZOT_Field* field = nullptr;
            if (advanced->GetFieldByIndex(k, &field) && field) field->SetValue("0");
        }
        for (uint64_t index : ticked) {
            ZOT_Field* field = nullptr;
            if (index < count && advanced->GetFieldByIndex(static_cast<uint32_t>(index), &field) && field)
                field->SetValue("1");
        }
    }
    if (!SaveUserConfigFor(webData, &change)) return 1;
    return page->RedirectTo("restart_server?sid=%s", webData->sessionId);
}

// ---- Ports
// --------------------------------------------------------------------------------------------------------

void ZOT_SearchWebSrv::AddPortInUse(ZOT_HttpPage* page, const char* option, uint16_t saved, uint16_t inUse) {
    // The fields hold what is saved: the port in use is said beside them, and so is a start option
    // that overrides the saved port (a save and a restart would change nothing while it is given).
    std::string given;
    const bool started = m_params && m_params->GetField(option, &given);
    if (!started && (inUse == 0 || inUse == saved)) return;
    std::string text = inUse ? "In use now: port " + std::to_string(inUse) + "." : "Not listening now.";
    if (started)
        text += " The server was started with -" + std::string(option) + " " + given +
                ", which overrides the port saved here: a port saved here is used only when the server is "
                "started without that option.";
    page->AddString("<tr><td></td><td class='options_note'>%s</td></tr>", Form::Esc(text).c_str());
}

int ZOT_SearchWebSrv::ShowSetupPorts(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint16_t controlPort = 0, webPort = 0;
    {
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        form->SetRevision(SettingsRevisionShown());
        controlPort = m_userConfig->GetServerControlPort();
        webPort = m_userConfig->GetWebAccessPort();
    }
    if (!form->OpenDialog("Setup Server Ports", "setup_ports")) return 0;
    page->AddString("<table class='dialog_data'>");
    page->AddString("<tr><td>Server Control Port:</td><td><input type='text' class='port' "
                    "name='control_port' maxlength=6 value='%s'></td></tr>",
                    Form::Esc(form->Shown("control_port", std::to_string(controlPort))).c_str());
    AddPortInUse(page, "control_port", controlPort, m_controller->GetControlPort());
    page->AddString("<tr><td>Web Access Port:</td><td><input type='text' class='port' "
                    "name='web_access_port' maxlength=6 value='%s'></td></tr>",
                    Form::Esc(form->Shown("web_access_port", std::to_string(webPort))).c_str());
    AddPortInUse(page, "web_access_port", webPort, m_controller->GetWebPort());
    return form->CloseDialog();
}

int ZOT_SearchWebSrv::SetupPorts(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_WebForm form(this, webData);
    form.SetBackTo("settings");
    if (!form.IsPost()) return ShowSetupPorts(webData, &form);
    uint16_t controlPort = 0, webPort = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        controlPort = m_userConfig->GetServerControlPort();
        webPort = m_userConfig->GetWebAccessPort();
    }

    if (!CheckFormToken(webData)) return 1;
    // Both ports are read, defaulted and compared before either is stored.
    struct PortField {
        const char* name;
        uint16_t productDefault;
        uint16_t* value;
    };
    const PortField ports[] = {{"control_port", m_productConfig->GetControlPort(), &controlPort},
                               {"web_access_port", m_productConfig->GetWebAccessPort(), &webPort}};
    for (const PortField& port : ports) {
        std::string text;
        if (!form.Field(port.name, &text)) continue;
        uint64_t number = 0;
        if (!ZOT_WebSettingsForm::ParseNumber(text, &number) || number > 65535)
            return form.Refuse("The port number must be between 1 and 65535.");
        *port.value = number == 0 ? port.productDefault : static_cast<uint16_t>(number);
    }
    if (controlPort == webPort) return form.Refuse("The control port and the web access port must differ.");
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    uint32_t opened = 0;
    if (IsStaleSettingsForm(form, &opened))
        return form.ShowAgain(StaleSettingsText(), opened), ShowSetupPorts(webData, &form);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->SetServerControlPort(controlPort);
        m_userConfig->SetWebAccessPort(webPort);
    }
    if (!SaveUserConfigFor(webData, &change)) return 1;
    return page->RedirectTo("restart_server?sid=%s", webData->sessionId);
}

// ---- Server login
// -------------------------------------------------------------------------------------------------

void ZOT_SearchWebSrv::ForgetFirstStartPassword() {
    // The first start's file would keep a password that no longer logs in.
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_FirstStartPassword::Ensure(m_userConfig, m_productConfig->GetRootDir());
}

int ZOT_SearchWebSrv::ShowSetupLogin(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form) {
    ZOT_HttpPage* page = webData->response->GetPage();
    {
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        form->SetRevision(SettingsRevisionShown());
    }
    if (!form->OpenDialog("Setup User Name and Password", "setup_login", " autocomplete='off'")) return 0;
    page->AddString("<table class='dialog_data'>");
    // The fields take what the configuration stores: a password typed is the password stored. A form
    // shown again keeps the name typed, never a password.
    const unsigned long most = MAX_LOGIN_TEXT;
    page->AddString("<tr><td>User Name:</td><td><input type='text' class='entry' name='username' "
                    "maxlength=%lu value='%s'></td></tr>",
                    most, Form::Esc(form->Shown("username", "")).c_str());
    page->AddString("<tr><td>Password:</td><td><input type='password' class='entry' name='password' "
                    "maxlength=%lu value=''></td></tr>",
                    most);
    page->AddString("<tr><td>Confirm Password:</td><td><input type='password' class='entry' "
                    "name='cpassword' maxlength=%lu value=''></td></tr>",
                    most);
    return form->CloseDialog();
}

int ZOT_SearchWebSrv::SetupLogin(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_WebForm form(this, webData);
    form.SetBackTo("settings");
    // Only the server account changes the server account.
    if (!webData->serverAccount)
        return webData->response->SetStatus(403),
               form.Refuse("Only the server account changes the server account's name and password.");
    if (!form.IsPost()) return ShowSetupLogin(webData, &form);

    if (!CheckFormToken(webData)) return 1;
    ZOT_ConfigObj* fields = webData->request->GetPostData();
    std::string user;
    ZOT_SecretString password, confirmation;
    if (!fields->GetField("username", &user) || user.empty()) return form.Refuse("User name is missing.");
    if (!fields->GetField("password", &password.value) || password.value.empty())
        return form.Refuse("Password is missing.");
    if (!fields->GetField("cpassword", &confirmation.value) || confirmation.value.empty())
        return form.Refuse("Password confirmation is missing.");
    if (password.value != confirmation.value) return form.Refuse("The specified passwords do not match.");
    // Stored cut, a password would no longer log in as typed.
    if (user.size() > MAX_LOGIN_TEXT || password.value.size() > MAX_LOGIN_TEXT)
        return form.Warn(std::string(user.size() > MAX_LOGIN_TEXT ? "The user name" : "The password") +
                         " is too long (at most " + std::to_string(MAX_LOGIN_TEXT) + " bytes); nothing was saved.");
    // The account reaches every setting from any browser that can reach the port.
    if (password.value.size() < MIN_PASSWORD_LENGTH)
        return form.Warn("The password must be at least " + std::to_string(MIN_PASSWORD_LENGTH) +
                         " characters long.");
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    uint32_t opened = 0;
    if (IsStaleSettingsForm(form, &opened))
        return form.ShowAgain(StaleSettingsText(), opened), ShowSetupLogin(webData, &form);
    std::string before;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // A login of the account's name is the account's: a listed user of that name would lose its login.
        if (m_userConfig->GetUserList()->IsUserExists(user.c_str()))
            return form.Refuse("The user name %s belongs to a listed user; choose another one.",
                               ZOT_EscapePlain(user).c_str());
        before = m_userConfig->GetServerUserName();
        m_userConfig->SetServerUserName(user.c_str());
        m_userConfig->SetServerPassword(password.value.c_str());
    }
    // A login that was not saved changes nothing: the sessions end only after the save.
    if (!SaveUserConfigFor(webData, &change)) return 1;
    ForgetFirstStartPassword();
    // Every other browser must log in again; this one goes on under a new session.
    ClearSessions();
    ZOT_WebSessions::Account account;
    snprintf(account.name, sizeof(account.name), "%s", user.c_str());
    account.server = 1;
    if (!BuildSessionId(webData->sessionId, sizeof(webData->sessionId), account)) return 0;
    webData->sessionFlag = 1;
    webData->response->SetCookie(SESSION_COOKIE, webData->sessionId);
    ZOT_REPORT(3, "The server account '%s' was set to '%s' with a new password on the web from %s",
               ZOT_EscapeLogName(before.c_str()).c_str(), ZOT_EscapeLogName(user.c_str()).c_str(),
               ZOT_EscapeLogName(webData->request->GetPeerAddress()).c_str());
    return page->RedirectTo("settings?sid=%s", webData->sessionId);
}

// ---- Restart
// ------------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::AddRestartQuestion(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = Form::Esc(webData->sessionId);
    page->AddString("<form method='POST' action='restart_server?sid=%s'>%s", sid.c_str(),
                    FormTokenField(webData).c_str());
    page->AddString("<div class='error_message'>");
    page->AddString("<p><b>Warning</b>: %s should be restarted.</p>",
                    Form::Esc(m_productConfig->GetProductName()).c_str());
    page->AddString("<p>Would you like to restart the server now?</p>");
    page->AddString("<p class='message_buttons'><input type='submit' value='Yes'>"
                    "<input type='button' value='No' data-href='settings?sid=%s'></p>",
                    sid.c_str());
    page->AddString("</div></form>");
    return AddPageFooter(webData);
}

int ZOT_SearchWebSrv::RestartServer(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = Form::Esc(webData->sessionId);
    form.SetBackTo("settings");
    if (!form.IsPost()) {
        page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
        if (!page->OpenPage("Restart")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<div style='margin-top:200px'></div>");
        return AddRestartQuestion(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    // The restart ends every session; ending them now means the very next request asks for a login,
    // which this page leads to rather than to a page of the ended session.
    ClearSessions();
    m_controller->RequestRestart();
    webData->sessionFlag = 0;
    webData->sessionId[0] = '\0';
    webData->response->SetCookie(SESSION_COOKIE, RESTARTED);
    page->SetBackLink(nullptr);
    page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
    if (!page->OpenPage("Restarting")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString(
        "<div class='info_message restarting' style='margin-top:200px'>"
        "<p>%s restarts now. The restart ends every session: log in again once it is back, in "
        "a few seconds.</p><p class='message_buttons'><a class='button' href='login'>Login</a></p>"
        "</div>",
        Form::Esc(m_productConfig->GetProductName()).c_str());
    return AddPageFooter(webData);
}

// ---- Backup
// -------------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::BackupConfiguration(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    form.SetBackTo("settings");
    if (m_downloadsDir.empty()) return form.Refuse("Cannot save backup configuration file");
    ZOT_ConfigObj tree("UserConfig");
    {
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Sealed under this server's key: a backup never holds a password in clear.
        if (!m_userConfig->Serialize(&tree, QEL_SECRETS_SEALED))
            return form.Refuse("Cannot backup product configuration");
    }
    const std::string name = BackupFileName(m_productConfig->GetReportFilePrefix());
    std::string served;
    if (!AddDownload(
            webData, "backup_configuration", name,
            [&](const std::string& path) {
                uint32_t error = 0;
                return tree.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error);
            },
            &served))
        return form.Refuse("Cannot save backup configuration file");
    ZOT_WebDownloadSweeper::Sweep(m_downloadsDir, "_backup_", ".qvk", BACKUP_LIFETIME_SECONDS, time(nullptr));

    page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    const std::string link = "resources/" + ZOT_EscapeUrlComponent(served) + "?sid=" + webData->sessionId;
    page->AddString("<div class='info_message' style='margin-top:200px'><p>Download Backup File: "
                    "<a href='%s'>%s</a></p>",
                    Form::Esc(link).c_str(), Form::Esc(name).c_str());
    page->AddString("<p class='message_buttons'><a class='button' href='settings?sid=%s'>Back</a></p></div>",
                    Form::Esc(webData->sessionId).c_str());
    return AddPageFooter(webData);
}

// ---- Restore
// ------------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::RestoreConfiguration(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = Form::Esc(webData->sessionId);
    form.SetBackTo("settings");
    if (!form.IsPost()) {
        page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
        if (!page->OpenPage("Restore Product Configuration")) return 0;
        if (!AddPageHeader(webData)) return 0;
        // The token also rides in the target: the server checks it before it takes a large upload.
        page->AddString("<form method='POST' enctype='multipart/form-data' "
                        "action='restore_configuration?sid=%s&amp;token=%s'>%s",
                        sid.c_str(), Form::Esc(BuildFormToken(webData)).c_str(),
                        FormTokenField(webData).c_str());
        page->AddString(
            "<table class='dialog' width=420><tr><th>Restore Product Configuration</th></tr><tr><td>");
        page->AddString("<table class='dialog_data'><tr><td>Backup File:</td><td><input type='file' "
                        "name='backup_file'></td></tr></table>");
        page->AddString("</td></tr></table>");
        page->AddString("<div class='toolbar'><center><input type='submit' value='Restore'>"
                        "<input type='button' value='Cancel' data-href='settings?sid=%s'></center></div>",
                        sid.c_str());
        page->AddString("</form>");
        return AddPageFooter(webData);
    }

    if (!CheckFormToken(webData)) return 1;
    ZOT_HttpPart* part = nullptr;
    for (auto* item = webData->request->GetPartList()->GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->GetFileName()[0]) {
            part = item->GetData();
            break;
        }
    if (!part || strcmp(part->GetContentName(), "backup_file") != 0 || part->GetSize() == 0 ||
        part->GetSize() > MAX_RESTORE_SIZE)
        return form.Refuse("Cannot access backup file data.");

    const std::string file = part->GetFileName();
    // An uploaded file that does not read is the user's to mend: what the loaders say of it is logged as
    // warnings, not counted among the server's errors in the header.
    std::optional<ZOT_ReportLevelCap> userFile(std::in_place, 4);
    // The upload goes to a private file of its own for the load and is gone again before anything changes.
    ZOT_ConfigObj tree("UserConfig");
    uint32_t savedType = 0;
    {
        if (m_downloadsDir.empty()) return form.Refuse("Cannot create restore file.");
        std::string temp = m_downloadsDir + "/restore-XXXXXX";
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return form.Refuse("Cannot create restore file %s: %s", temp.c_str(), strerror(errno));
        const int written = ZOT_WriteAll(fd, part->GetData(), part->GetSize());
        const int writeError = written ? 0 : errno;
        close(fd);
        uint32_t error = 0;
        const int loaded = written && tree.Load(temp.c_str(), &error, &savedType);
        unlink(temp.c_str());
        if (!written)
            return form.Refuse("Cannot save restore file %s: %s", temp.c_str(), strerror(writeError));
        if (!loaded)
            return form.Refuse("The specified configuration file is invalid (%s) - %s",
                               ZOT_ConfigFile::GetErrorText(error).c_str(), file.c_str());
    }
    std::string reason;
    if (!ZOT_ConfigImport::CheckBackup(tree, savedType, m_productConfig->GetProductType(), &reason))
        return form.Refuse("The specified configuration file is invalid (%s) - %s", reason.c_str(),
                           file.c_str());

    // A restore replaces every part: its caller holds every part's bits.
    uint32_t partBits = 0, missing = 0;
    for (const ZOT_ConfigUploadPart& p : ZOT_GetConfigUploadParts())
        partBits |= ZOT_GetUploadPartPermissions(p, tree);
    if (!HoldsPermission(webData, partBits, &missing)) return RefusePermission(webData, missing);

    // The whole configuration is read into a copy first: a file that does not read changes nothing and
    // stops nothing. The lists it does not hold go, but periodic jobs stay on the commands they named.
    ZOT_ConfigImport import(m_productConfig, m_userConfig);
    if (!webData->serverAccount) import.KeepServerAccount();
    if (!import.Read(&tree, QEL_CONFIG_PART_ALL, true)) {
        if (!import.GetSizeRefusal().empty())
            return form.Refuse("Cannot restore product configuration from - %s: %s", file.c_str(),
                               import.GetSizeRefusal().c_str());
        // What in the file does not read is the user's to mend: the page names it.
        std::string why;
        for (const std::string& error : userFile->GetLoweredErrors())
            if (!ZOT_FailureReason::IsInternal(error.c_str())) {
                why = ": " + error;
                break;
            }
        return form.Refuse("Cannot restore product configuration: the file does not read - %s%s", file.c_str(),
                           why.c_str());
    }
    ZOT_WebSettingsForm::ConfinePlugins(import.GetCopy(), m_productConfig->GetPluginsDir());
    userFile.reset();
    {
        std::string currentDir;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            currentDir = m_userConfig->GetReportsDirectory();
        }
        // What the next start would refuse is not restored now.
        const std::string refusal = ZOT_ServerFolders(*m_productConfig)
                                        .ReportsChangeRefusal(currentDir, import.GetCopy()->GetReportsDirectory());
        if (!refusal.empty()) return form.Refuse("Cannot restore product configuration from - %s: %s", file.c_str(),
                                                 refusal.c_str());
    }

    const uint32_t running = m_taskManager ? m_taskManager->GetRunningTasks() : 0;

    if (!RunTaskRequest(ZOT_TASK_CMD_STOP_ALL, 0xFFFFFFFF, 0, 10000, nullptr))
        return form.Refuse("Cannot Stop Running Tasks");
    {
        // The restore replaces what runs by the backup: a change made while the searches stopped goes too.
        ZOT_FailureReason why;
        if (!import.Commit()) {
            // Nothing else changed, but the searches it stopped stay stopped: the user is told.
            const std::string stopped = running
                                            ? " The searches that were running (" + std::to_string(running) +
                                                  ") were stopped for the restore: start them again."
                                            : std::string();
            return form.Refuse("Cannot restore product configuration from - %s: %s%s", file.c_str(),
                               why.GetText().empty() ? "it cannot be put in place. Nothing was changed."
                                                     : why.GetText().c_str(),
                               stopped.c_str());
        }
    }
    if (import.ChangedAccount()) {
        ForgetFirstStartPassword();
        // The sessions opened with the old account end; this browser goes on under a new one, as the
        // server account it logged in with (only that account brings another one in).
        ClearSessions();
        ZOT_WebSessions::Account account;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex(), ZOT_MutexLock::ReadOnly{});
            snprintf(account.name, sizeof(account.name), "%s", m_userConfig->GetServerUserName());
        }
        account.server = webData->serverAccount;
        if (!BuildSessionId(webData->sessionId, sizeof(webData->sessionId), account)) return 0;
        webData->sessionFlag = 1;
        webData->response->SetCookie(SESSION_COOKIE, webData->sessionId);
    }
    const std::string notes = import.GetNotes();
    if (!notes.empty()) ZOT_REPORT(3, "%s", notes.substr(0, notes.size() - 1).c_str());
    page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
    if (!page->OpenPage("Restore Product Configuration")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString(
        "<div class='info_message restored' style='margin-top:100px'><p>Configuration restored from - "
        "%s</p>",
        Form::Esc(file).c_str());
    size_t from = 0;
    for (size_t end = notes.find('\n'); end != std::string::npos;
         from = end + 1, end = notes.find('\n', from))
        page->AddString("<p class='restore_note'>%s</p>", Form::Esc(notes.substr(from, end - from)).c_str());
    page->AddString("</div>");
    return AddRestartQuestion(webData);
}
