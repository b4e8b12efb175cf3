// ZOT_SearchWebSrv's e-mail and database settings pages: the SMTP server and the ODBC data source, each
// with its test.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_SecretText.h"
#include "libkor/mail/ZOT_SmtpClient.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/config/ZOT_SmtpSetupRules.h"
#include "trovsrs/web/ZOT_WebForm.h"
#include "trovsrs/web/ZOT_WebSettingsForm.h"

#include <cstring>
#include <string>

namespace {

using Form = ZOT_WebSettingsForm;

// The position in this table is the stored connect mode: 0, 1 or 2 becomes the option value in
// ShowSetupSmtp, comes back as smtp_connect_mode and is passed to the SMTP client. Reordering the
// entries would change the meaning of numbers already saved. A fourth entry also needs the loop
// bound of 3 in ShowSetupSmtp and the upper limit of 2 in SetupSmtp raised.
const char* const kConnectModes[] = {"If Available, Use Secure TLS Connection", "Use Secure TLS Connection",
                                     "Use Secure SSL Connection"};

} // namespace

// ---- SMTP
// ---------------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ShowSetupSmtp(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form) {
    // Serves both a first visit and a form that SetupSmtp sends back as stale. The stored settings
    // are copied into locals under the locks, and the page is then built from the copies with no
    // lock held. Each copy goes to Shown or ShownTicked next to its field name, so that a value
    // already typed can stand in its place on a redraw.
    ZOT_HttpPage* page = webData->response->GetPage();
    int enabled = 0, login = 0, secure = 0;
    uint32_t mode = 0;
    uint16_t port = 0;
    std::string server, user, address;
    {
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // The revision is read under the same locks as the values, so the number carried by the
        // form belongs to exactly the settings shown. Read outside this block, it could be newer
        // than the values, and the stale check on submit would then let an outdated form through.
        form->SetRevision(SettingsRevisionShown());
        enabled = m_userConfig->GetEnableEmail();
        server = m_userConfig->GetEmailServer();
        port = m_userConfig->GetEmailServerPort();
        login = m_userConfig->GetEmailLogin();
        user = m_userConfig->GetEmailAccount();
        secure = m_userConfig->GetEmailSecureConnect();
        mode = m_userConfig->GetEmailConnectMode();
        address = m_userConfig->GetEmailAddress();
    }
    // The mode is kept as text because a redraw may show what was posted. A stored 1 becomes "1",
    // and the loop below selects the option whose index prints as the same text; a text that
    // matches no index selects none.
    const std::string shownMode = form->Shown("smtp_connect_mode", std::to_string(mode));
    if (!form->OpenDialog("Setup SMTP E-Mail Server", "setup_smtp", " autocomplete='off'", " width=568"))
        return 0;
    page->AddString("<table class='dialog_data'>");
    page->AddString(
        "<tr><td><input type='checkbox' class='cenable' name='smtp_enable'%s>Enable SMTP Server:</td>",
        form->ShownTicked("smtp_enable", enabled) ? " checked" : "");
    page->AddString(
        "<td><input type='text' name='smtp_server' style='width: 160px;' maxlength=259 value='%s'> "
        "Port: <input type='text' name='smtp_port' style='width: 100px;' maxlength=5 "
        "value='%s'></td></tr>",
        Form::Esc(form->Shown("smtp_server", server)).c_str(),
        Form::Esc(form->Shown("smtp_port", std::to_string(port))).c_str());
    page->AddString(
        "<tr><td><input type='checkbox' class='cenable' name='smtp_login'%s>E-Mail User Name:</td>",
        form->ShownTicked("smtp_login", login) ? " checked" : "");
    // A password is never written into a page, not even the one typed.
    page->AddString("<td><input type='text' name='smtp_user' maxlength=259 value='%s'> Password: "
                    "<input type='password' name='smtp_password' maxlength=259 value=''></td></tr>",
                    Form::Esc(form->Shown("smtp_user", user)).c_str());
    page->AddString("<tr><td><input type='checkbox' class='cenable' name='smtp_secure_connect'%s>Use Secure "
                    "Connect:</td><td><select name='smtp_connect_mode' style='width: 356px;'>",
                    form->ShownTicked("smtp_secure_connect", secure) ? " checked" : "");
    for (uint32_t k = 0; k < 3; ++k)
        page->AddString("<option value='%u'%s>%s</option>", static_cast<unsigned>(k),
                        std::to_string(k) == shownMode ? " selected" : "", kConnectModes[k]);
    page->AddString("</select></td></tr>");
    page->AddString("<tr><td>Source E-Mail Address:</td><td><input type='text' name='smtp_email_address' "
                    "style='width: 351px;' maxlength=259 value='%s'></td></tr>",
                    Form::Esc(form->Shown("smtp_email_address", address)).c_str());
    return form->CloseDialog();
}

// A GET only draws the dialog. A POST runs in a fixed order: token, fields, change lock, stale
// check, store, save, and then the offer to run TestSmtp. The refusals all come before the first
// setter, so a rejected form leaves the configuration as it was.
int ZOT_SearchWebSrv::SetupSmtp(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_WebForm form(this, webData);
    // Escaped for use inside HTML attributes. The redirect further down takes the raw session id
    // instead, since its address is not HTML text.
    const std::string sid = Form::Esc(webData->sessionId);
    form.SetBackTo("settings");
    if (!form.IsPost()) return ShowSetupSmtp(webData, &form);

    if (!CheckFormToken(webData)) return 1;
    // Every field is checked in the form's order before anything is stored.
    const bool enabled = form.IsTicked("smtp_enable");
    std::string server, portText, user, address, modeText;
    ZOT_SecretString password;
    // The result has three cases, used the same way for the user name and the address: negative
    // ends the request here, zero means the field was not posted and the stored value stays, and
    // positive means server holds what was sent.
    const int serverSent = form.Text("smtp_server", "The SMTP server host name", &server);
    if (serverSent < 0) return 1;
    const bool hasServer = serverSent > 0;
    // Posted but empty is refused, while not posted at all is accepted and simply skips the setter
    // below.
    if (hasServer && server.empty()) return form.Refuse("The SMTP server host name is missing.");
    // Checked as the control port checks it.
    if (hasServer &&
        (server.size() != strlen(server.c_str()) || ZOT_SmtpSetupRules::CheckServerName(server.c_str())))
        return form.Refuse("%s", ZOT_SmtpSetupRules::BAD_SERVER);
    uint16_t port = 0;
    const bool hasPort = form.Field("smtp_port", &portText);
    if (hasPort) {
        if (portText.empty()) return form.Refuse("The SMTP server port number is missing.");
        // Parsed into 64 bits and compared before narrowing, because a cast alone would wrap:
        // 65561 would silently become port 25.
        uint64_t number = 0;
        if (!Form::ParseNumber(portText, &number) || number > 65535)
            return form.Refuse("The port number must be between 1 and 65535.");
        // Zero stands for the default SMTP port: "0" is stored as 25, "587" as 587, and "65536"
        // has already been refused.
        port = number == 0 ? 25 : static_cast<uint16_t>(number);
    }
    // A browser sends nothing for a cleared checkbox, so a missing box has to mean off. That is
    // why the three checkbox settings are stored on each submit, while a missing text field leaves
    // its setting alone.
    const bool login = form.IsTicked("smtp_login");
    const int userSent = form.Text("smtp_user", "The SMTP user name", &user);
    if (userSent < 0) return 1;
    const bool hasUser = userSent > 0;
    if (hasUser && user.empty()) return form.Refuse("The SMTP user name is missing.");
    const bool postedPassword = form.Field("smtp_password", &password.value);
    // The dialog always shows this field blank, so blank cannot mean "remove the password". It
    // counts as not typed, and the block below decides what happens to the stored one.
    const bool hasPassword = postedPassword && !password.value.empty();
    // The same limit as the field's maxlength, repeated here because a browser limit does not bind
    // a hand-made request.
    if (hasPassword && password.value.size() > 259) return form.Refuse("The SMTP user password is too long.");
    bool dropPassword = false;
    const bool secure = form.IsTicked("smtp_secure_connect");
    if (!hasPassword) {
        // An empty field keeps the stored password, and only for the server, port, account and TLS setting
        // it was typed for: it is never sent to another, nor in clear.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Only posted fields can count as a move, except for the TLS checkbox, whose absence
        // already means off. With 587 stored, posting 465 and a blank password gives moved = true;
        // posting the same four settings again gives false.
        const bool moved = (hasServer && server != m_userConfig->GetEmailServer()) ||
                           (hasPort && port != m_userConfig->GetEmailServerPort()) ||
                           (hasUser && user != m_userConfig->GetEmailAccount()) ||
                           secure != (m_userConfig->GetEmailSecureConnect() != 0);
        bool keepStored = false;
        // The shared rules answer with a message to refuse the form, or with null to go on, and in
        // that case keepStored tells whether the stored password may remain. Only its presence is
        // passed, as a test of its first character.
        if (const char* refusal = ZOT_SmtpSetupRules::CheckPassword(
                false, moved, login, m_userConfig->GetEmailPassword()[0] != 0, &keepStored))
            return form.Refuse("%s", refusal);
        // Only noted here. The password is cleared in the store block, after the remaining fields
        // and the stale check have passed, so a later refusal does not cost the user the stored
        // password.
        dropPassword = !keepStored;
    }
    uint64_t mode = 0;
    const bool hasMode = form.Field("smtp_connect_mode", &modeText);
    // Values above 2 are refused because the mode has to match one of the three entries of
    // kConnectModes; a missing field keeps the stored mode.
    if (hasMode && (!Form::ParseNumber(modeText, &mode) || mode > 2))
        return form.Refuse("The SMTP connect mode is invalid.");
    const int addressSent = form.Text("smtp_email_address", "The source E-Mail address", &address);
    if (addressSent < 0) return 1;
    const bool hasAddress = addressSent > 0;
    if (hasAddress && address.empty()) return form.Refuse("The source E-Mail address is missing.");
    if (hasAddress && !ZOT_SmtpClient::IsValidAddress(address.c_str()))
        return form.Refuse("The source E-Mail address is invalid.");

    // The change is opened before the stale check and stays open through the save, so the revision
    // that was checked is still the current one when the new values are written. The configuration
    // mutex is taken inside it, and that order must be kept.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    uint32_t opened = 0;
    // The comma runs ShowAgain first and returns what ShowSetupSmtp returns. The dialog is drawn
    // while the change is still open, so the saved-read guard taken in ShowSetupSmtp must be
    // usable under an open change.
    if (IsStaleSettingsForm(form, &opened))
        return form.ShowAgain(StaleSettingsText(), opened), ShowSetupSmtp(webData, &form);
    {
        // All setters run under one hold of the mutex, so a reader that takes it, such as
        // TestSmtp, cannot see the new server together with the old account or password.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->SetEnableEmail(enabled ? 1 : 0);
        if (hasServer) m_userConfig->SetEmailServer(server.c_str());
        if (hasPort) m_userConfig->SetEmailServerPort(port);
        m_userConfig->SetEmailLogin(login ? 1 : 0);
        if (hasUser) m_userConfig->SetEmailAccount(user.c_str());
        if (hasPassword) m_userConfig->SetEmailPassword(password.value.c_str());
        // This cannot undo the line above: dropPassword is set only when no password was typed, so
        // at most one of the two runs.
        if (dropPassword) m_userConfig->SetEmailPassword("");
        m_userConfig->SetEmailSecureConnect(secure ? 1 : 0);
        if (hasMode) m_userConfig->SetEmailConnectMode(static_cast<uint32_t>(mode));
        if (hasAddress) m_userConfig->SetEmailAddress(address.c_str());
    }
    if (!SaveUserConfigFor(webData, &change)) return 1;
    // With the server switched off there is nothing to offer, because TestSmtp refuses a disabled
    // server.
    if (!enabled) return page->RedirectTo("settings?sid=%s", webData->sessionId);
    page->AddCssFile(Form::STYLE_SHEET, "all");
    if (!page->OpenPage("Test E-Mail Server")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<form method='POST' action='test_smtp?sid=%s'>", sid.c_str());
    // TestSmtp checks this token, so the offer has to be a form that posts it; a plain link would
    // be turned away.
    page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
    page->AddString(
        "<div class='info_message' style='margin-top:200px'><p>SMTP Server Configuration Updated</p>"
        "<p>Would you like to test the SMTP server now?</p>");
    page->AddString("<p class='message_buttons'><input type='submit' value='Yes'>"
                    "<input type='button' value='No' data-href='settings?sid=%s'></p></div></form>",
                    sid.c_str());
    return AddPageFooter(webData);
}

// Tests the stored settings, not posted ones, so it is reached after SetupSmtp has saved. It
// copies the settings under the mutex, connects with the copies and reports only success or
// failure.
int ZOT_SearchWebSrv::TestSmtp(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = Form::Esc(webData->sessionId);
    form.SetBackTo("settings");
    // A test reaches out with the stored secret: only the page's own form (a POST with its token) asks.
    if (!CheckFormToken(webData)) return 1;
    std::string server, user;
    ZOT_SecretText<> password;
    uint16_t port = 0;
    int login = 0, secure = 0;
    uint32_t mode = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Checked under the same lock as the copies below, so the enabled flag and the settings
        // belong together, and a disabled server ends the request before the password is copied.
        if (!m_userConfig->GetEnableEmail()) return form.Refuse("The SMTP server is disabled.");
        server = m_userConfig->GetEmailServer();
        user = m_userConfig->GetEmailAccount();
        // The "%s" format keeps percent signs in the password from being read as conversions. A
        // password longer than the buffer is cut and still terminated.
        snprintf(password.text, sizeof(password.text), "%s", m_userConfig->GetEmailPassword());
        port = m_userConfig->GetEmailServerPort();
        login = m_userConfig->GetEmailLogin();
        secure = m_userConfig->GetEmailSecureConnect();
        mode = m_userConfig->GetEmailConnectMode();
    }
    // No lock is held while the server is reached; the client verifies certificate and host name.
    int connected = 0;
    {
        // The block ends the client's life before the page is built, so only the result outlives
        // the attempt. The timeout has to be set before Connect to apply to it.
        ZOT_SmtpClient client;
        client.SetTimeout(SMTP_TEST_TIMEOUT_MS);
        connected = client.Connect(server.c_str(), port, user.c_str(), password.text, login, secure, mode);
    }
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    if (connected)
        AddInfoMessage(page, 200, 0, "Successfully connected to the specified SMTP server.");
    else
        AddErrorMessage(page, 200, 0, "Unable to connect to the specified SMTP server.");
    page->AddString(
        "<div class='toolbar'><center><input type='button' value='Close' data-href='settings?sid=%s'>"
        "</center></div>",
        sid.c_str());
    return AddPageFooter(webData);
}

// ---- ODBC
// ---------------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ShowSetupOdbc(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form) {
    // Follows the pattern of ShowSetupSmtp: values and revision are copied under the locks, and
    // the page is written afterwards. The data source needs an extra step, because its text can
    // itself carry a password.
    ZOT_HttpPage* page = webData->response->GetPage();
    int enabled = 0;
    std::string source, user;
    {
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        form->SetRevision(SettingsRevisionShown());
        enabled = m_userConfig->GetEnableOdbc();
        source = m_userConfig->GetOdbcDataSource();
        user = m_userConfig->GetOdbcUser();
    }
    // A data source typed with a password in it shows without it: a password is never written into a page.
    std::string shownSource = form->Shown("odbc_data_source", source);
    ZOT_SecretString typedPassword;
    // Runs on the text about to be shown, whether stored or typed, and cuts the password out of
    // it. The part removed lands in a secret string that is not used again.
    ZOT_SqlInterface::TakePassword(&shownSource, &typedPassword.value);
    if (!form->OpenDialog("Setup ODBC Database Interface", "setup_odbc", " autocomplete='off'", " width=412"))
        return 0;
    page->AddString(
        "<p><input type='checkbox' class='cenable' name='odbc_enable'%s>Use ODBC Interface to Save "
        "Reports to SQL Database</p>",
        form->ShownTicked("odbc_enable", enabled) ? " checked" : "");
    page->AddString("<table class='dialog_data'>");
    page->AddString("<tr><td>ODBC Data Source:</td><td><input type='text' name='odbc_data_source' "
                    "style='width: 218px;' maxlength=259 value='%s'></td></tr>",
                    Form::Esc(shownSource).c_str());
    page->AddString("<tr><td>ODBC User Name:</td><td><input type='text' name='odbc_user' maxlength=259 "
                    "value='%s'></td></tr>",
                    Form::Esc(form->Shown("odbc_user", user)).c_str());
    page->AddString(
        "<tr><td>ODBC Password:</td><td><input type='password' name='odbc_password' maxlength=259 "
        "value=''></td></tr>");
    return form->CloseDialog();
}

// Has the same order of steps as SetupSmtp, with one difference: the data source and user name are
// always written, so a field that was not posted is either refused or stored as empty, never
// silently kept.
int ZOT_SearchWebSrv::SetupOdbc(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_WebForm form(this, webData);
    const std::string sid = Form::Esc(webData->sessionId);
    form.SetBackTo("settings");
    if (!form.IsPost()) return ShowSetupOdbc(webData, &form);

    if (!CheckFormToken(webData)) return 1;
    const bool enabled = form.IsTicked("odbc_enable");
    std::string source, user;
    ZOT_SecretString password;
    // Required even when the checkbox is cleared, since the source is stored on each accepted
    // submit.
    if (!form.Field("odbc_data_source", &source) || source.empty())
        return form.Refuse("ODBC Data source is missing.");
    // A driver without a login (SQLite's database file) needs neither a user name nor a password.
    const bool needsLogin = ZOT_SqlInterface::NeedsLogin(source.c_str()) != 0;
    const int userSent = form.Text("odbc_user", "The ODBC user name", &user);
    if (userSent < 0) return 1;
    // A missing and an empty user name are treated alike. For a driver without a login, user stays
    // empty, and that empty name is what gets stored.
    if ((userSent == 0 || user.empty()) && needsLogin) return form.Refuse("ODBC User name is missing.");
    bool hasPassword = form.Field("odbc_password", &password.value) && !password.value.empty();
    // A password written into the connection string is the data source's password, as if typed in its
    // field (the field wins): never kept in the data source's text.
    ZOT_SecretString inlinePassword;
    // TakePassword must stay on the left of the &&. It strips the password from source as a side
    // effect, and with the operands swapped a password typed in its own field would skip the call
    // and leave the inline one in the stored text.
    if (ZOT_SqlInterface::TakePassword(&source, &inlinePassword.value) && !hasPassword) {
        // Swapping moves the text between the two secret strings without creating a further copy
        // in an ordinary string.
        password.value.swap(inlinePassword.value);
        hasPassword = !password.value.empty();
    }
    // Its size counts without the password it carried: that is kept apart.
    if (source.size() > ZOT_WebForm::TEXT_BYTES)
        return form.Refuse("The ODBC data source is too long (at most %zu bytes); nothing was saved.",
                           ZOT_WebForm::TEXT_BYTES);
    // Placed after the merge above, so the limit also covers a password that came from the
    // connection string.
    if (hasPassword && password.value.size() > 259) return form.Refuse("ODBC Password is too long.");
    // Opened ahead of the stale check and held through the save, for the same reason as in
    // SetupSmtp.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    uint32_t opened = 0;
    if (IsStaleSettingsForm(form, &opened))
        return form.ShowAgain(StaleSettingsText(), opened), ShowSetupOdbc(webData, &form);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // The stored password goes only to the data source and user it was typed for.
        const bool moved = source != m_userConfig->GetOdbcDataSource() || user != m_userConfig->GetOdbcUser();
        // Stands before the first setter, so a refusal leaves the stored settings unchanged. For a
        // driver with a login, changing the user from "reports" to "audit" with a blank password
        // is refused, as is a blank password when none is stored; a resubmit with nothing changed
        // passes.
        if (!hasPassword && (moved || !m_userConfig->GetOdbcPassword()[0]) && needsLogin)
            return form.Refuse("ODBC Password is missing.");
        m_userConfig->SetEnableOdbc(enabled ? 1 : 0);
        m_userConfig->SetOdbcDataSource(source.c_str());
        m_userConfig->SetOdbcUser(user.c_str());
        if (hasPassword) m_userConfig->SetOdbcPassword(password.value.c_str());
        // Reached only for a driver without a login, because the check above has refused this case
        // for the others. It relies on moved having been worked out before the setters ran;
        // compared now, the source and user would always be equal.
        if (!hasPassword && moved) m_userConfig->SetOdbcPassword("");
    }
    if (!SaveUserConfigFor(webData, &change)) return 1;
    if (!enabled) return page->RedirectTo("settings?sid=%s", webData->sessionId);
    page->AddCssFile(Form::STYLE_SHEET, "all");
    if (!page->OpenPage("Test ODBC Database Interface")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<form method='POST' action='test_odbc?sid=%s'>", sid.c_str());
    page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
    page->AddString(
        "<div class='info_message' style='margin-top:200px'><p>ODBC Database Interface Configuration "
        "Updated</p><p>Would you like to test the ODBC database interface now?</p>");
    page->AddString("<p class='message_buttons'><input type='submit' value='Yes'>"
                    "<input type='button' value='No' data-href='settings?sid=%s'></p></div></form>",
                    sid.c_str());
    return AddPageFooter(webData);
}

// The counterpart of TestSmtp for the stored data source: token check, copy under the mutex,
// connection without the lock, result page. On failure it also shows the text that the connection
// attempt left in driverText.
int ZOT_SearchWebSrv::TestOdbc(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = Form::Esc(webData->sessionId);
    form.SetBackTo("settings");
    if (!CheckFormToken(webData)) return 1;
    std::string source, user;
    ZOT_SecretText<> password;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Refused under the lock, so the enabled state and the copied login belong to the same
        // saved settings.
        if (!m_userConfig->GetEnableOdbc()) return form.Refuse("The ODBC interface is disabled.");
        source = m_userConfig->GetOdbcDataSource();
        user = m_userConfig->GetOdbcUser();
        snprintf(password.text, sizeof(password.text), "%s", m_userConfig->GetOdbcPassword());
    }
    // Starts as an empty string, so a failure that leaves no text still prints a valid, empty line
    // in the error message.
    char driverText[4096] = "";
    int connected = 0;
    {
        // The connection object lives only in this block and is gone before the page is written.
        ZOT_SqlInterface sql;
        connected = sql.Connect(source.c_str(), user.c_str(), password.text, driverText, sizeof(driverText));
    }
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    if (connected) {
        AddInfoMessage(page, 200, 0, "Successfully connected to the specified ODBC data source.");
    } else {
        // The driver's text goes after a line break, escaped: it may quote what the data source holds.
        page->AddString(
            "<div class='error_message' style='margin-top:200px'><p>Unable to connect to the specified "
            "ODBC data source.<br>%s</p></div>",
            Form::Esc(driverText).c_str());
    }
    page->AddString(
        "<div class='toolbar'><center><input style='margin-top: 20px;' type='button' value='Close' "
        "data-href='settings?sid=%s'></center></div>",
        sid.c_str());
    return AddPageFooter(webData);
}
