/*
 * Builds a tabbed dialog from a page mask, fills it from a user configuration and copies the
 * edited values back. The constructor makes only the frame with OK and Cancel; FillDialog then
 * adds a tab for each known mask bit and keeps pointers to the input widgets. UpdateConfig is
 * steered by those pointers: one that is still null belongs to a page that was not built, and its
 * setting is left alone. The two port setters must be called before FillDialog, which reads them
 * while it builds the Ports page. OK goes through Confirm, which runs the save step but does not
 * call UpdateConfig itself.
 */
#include "libqeg/admin/QEL_OptionsDlg.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/dialogs/ZOT_SaveStepEnd.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/command/ZOT_KeyCommand.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The range is set before the value because a new QSpinBox allows only 0 to 99: the other way
// round, a port of 5000 would be cut to 99. A value outside low..high moves to the nearer limit,
// and UpdateConfig later writes back the number shown.
QSpinBox* OptionsDlgSpin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

// A non-zero checked ticks the box, so a stored 5 looks the same as a 1. The object name is more
// than a label for lookups: UpdateConfig reads the advanced options' names back from it.
QCheckBox* OptionsDlgCheck(QWidget* parent, const char* name, const QString& text, int checked) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked != 0);
    return box;
}

} // namespace

QEL_OptionsDlg::QEL_OptionsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, ZOT_ConfigObj* options,
                               uint32_t pageMask, uint32_t clientUserId)
    : QDialog(parent), m_config(config), m_user(user), m_options(options), m_pageMask(pageMask),
      m_clientUserId(clientUserId) {
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle("Advanced Options");
    auto* main = new QVBoxLayout(this);
    // Created here and not in FillDialog because FillDialog and GetPageTitles use m_pages without
    // a null check.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pages");
    main->addWidget(m_pages, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    // Connected to Confirm and not to QDialog::accept, so that the save step can refuse before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QEL_OptionsDlg::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(buttons);
    resize(640, 420);
}

void QEL_OptionsDlg::Confirm() {
    std::string why;
    // With no save step set the outcome counts as success and why stays empty. Otherwise the step
    // runs while the dialog is still open, with the typed values in its widgets.
    ZOT_EndSaveStep(this, !m_saveStep || m_saveStep(&why), why);
}

int QEL_OptionsDlg::FillDialog() {
    // Once tabs exist a further call returns 0, so no page is built twice and the shortcut and
    // advanced vectors get no second set of entries. A mask without a known bit adds no tab and
    // still ends with 1.
    if (!m_user || m_pages->count() > 0) return 0;
    if (m_pageMask & QEL_OPTIONS_PAGE_PORTS) {
        auto* page = new QWidget(m_pages);
        auto* form = new QFormLayout(page);
        m_controlPort = OptionsDlgSpin(page, "controlPort", 1, 65535, m_user->GetServerControlPort());
        form->addRow("Server Control Port:", m_controlPort);
        // The setting is what the server starts with unless a start parameter says otherwise: the
        // port in use now is shown beside it, so the page never passes a setting off as the live port.
        if (m_connectedPort && m_connectedPort != m_user->GetServerControlPort()) {
            // Reached only for a known port that differs: with 5000 configured and 6000 in use the
            // extra row names 6000; with 5000 for both there is no row. The label is for reading
            // only, so no member keeps it.
            auto* connected = new QLabel(QString("This connection uses port %1.").arg(m_connectedPort), page);
            connected->setObjectName("connectedPort");
            form->addRow("", connected);
        }
        // Unlike the control port, this one may be 0, so a stored 0 is shown and written back as
        // it is.
        m_webPort = OptionsDlgSpin(page, "webPort", 0, 65535, m_user->GetWebAccessPort());
        form->addRow("Web Access Port:", m_webPort);
        // The same for the web interface: it may run on a free port the system picked.
        if (m_runningWebPort && m_runningWebPort != m_user->GetWebAccessPort()) {
            auto* running =
                new QLabel(QString("The web interface runs on port %1.").arg(m_runningWebPort), page);
            running->setObjectName("runningWebPort");
            form->addRow("", running);
        }
        m_pages->addTab(page, "Ports");
    }
    if (m_pageMask & QEL_OPTIONS_PAGE_WEB) {
        auto* page = new QWidget(m_pages);
        auto* column = new QVBoxLayout(page);
        m_webServer = OptionsDlgCheck(page, "webServer", "Enable Web Server", m_user->GetEnableWebServer());
        column->addWidget(m_webServer);
        column->addStretch();
        m_pages->addTab(page, "Web Server");
    }
    if (m_pageMask & QEL_OPTIONS_PAGE_ADVANCED) {
        auto* scroll = new QScrollArea(m_pages);
        auto* page = new QWidget(scroll);
        auto* column = new QVBoxLayout(page);
        for (ZOT_Field* field = m_user->GetAdvancedOptions()->GetHead(); field; field = field->GetNext()) {
            // A missing value counts as off, and so does text that atol reads as 0, such as "0" or
            // "yes"; "2" counts as on. UpdateConfig passes back only 1 or 0, so that "2" is set as
            // 1 even if nobody touched the box.
            const int on = field->GetValue() && atol(field->GetValue()) != 0;
            auto* box = OptionsDlgCheck(page, field->GetName(), QString::fromUtf8(field->GetName()), on);
            m_advanced.push_back(box);
            column->addWidget(box);
        }
        column->addStretch();
        // The page has its layout and its boxes by now: QScrollArea expects the layout to be in
        // place before setWidget, or the page may not show. The scroll area then owns the page.
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        m_pages->addTab(scroll, "Advanced Options");
    }
    if (m_pageMask & QEL_OPTIONS_PAGE_SHORTCUTS) {
        auto* scroll = new QScrollArea(m_pages);
        auto* page = new QWidget(scroll);
        auto* form = new QFormLayout(page);
        int index = 0;
        for (auto* item = m_user->GetKeyboardShortcuts()->GetHead(); item; item = item->GetNext(), ++index) {
            const ZOT_KeyCommand* command = item->GetData();
            // The key text is parsed as NativeText, the same form UpdateConfig writes; the two
            // have to change together or stored shortcuts would not be read back.
            auto* edit = new QKeySequenceEdit(QKeySequence(QString::fromUtf8(command->GetKey()), QKeySequence::NativeText),
                                              page);
            edit->setObjectName(QString("shortcut%1").arg(index));
            // The place in this vector equals the command's place in the shortcut list, and that
            // is the only link UpdateConfig has from an editor back to its command.
            m_shortcuts.push_back(edit);
            form->addRow(QEL_OptionsDlg::GetShortcutCaption(command->GetCmdId(), command->GetName()), edit);
        }
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        m_pages->addTab(scroll, "Shortcuts");
    }
    if (m_pageMask & QEL_OPTIONS_PAGE_DATABASE) {
        auto* page = new QWidget(m_pages);
        auto* form = new QFormLayout(page);
        m_odbc = OptionsDlgCheck(page, "odbc", "Save Reports To Database", m_user->GetEnableOdbc());
        // The switch enables a database, it stores nothing by itself: say what it opens.
        m_odbc->setToolTip("Lets reports be saved to the data source below and read back from it: the \"SQL "
                           "Database\" format of Save, \"Export Results To SQL Database ...\", \"View SQL "
                           "Database Reports ...\" and the database step of post-search actions.\nSearches are "
                           "not stored there by themselves.");
        form->addRow(m_odbc);
        m_odbcSource = new QLineEdit(QString::fromUtf8(m_user->GetOdbcDataSource()), page);
        m_odbcSource->setObjectName("odbcSource");
        m_odbcSource->setMaxLength(259);
        form->addRow("Data Source:", m_odbcSource);
        m_odbcUser = new QLineEdit(QString::fromUtf8(m_user->GetOdbcUser()), page);
        m_odbcUser->setObjectName("odbcUser");
        m_odbcUser->setMaxLength(259);
        form->addRow("User Name:", m_odbcUser);
        // Never shown back: the field starts empty, and left empty it keeps the stored password.
        m_odbcPassword = new QLineEdit(page);
        m_odbcPassword->setObjectName("odbcPassword");
        m_odbcPassword->setEchoMode(QLineEdit::Password);
        m_odbcPassword->setMaxLength(259);
        m_odbcPassword->setPlaceholderText("Unchanged");
        form->addRow("Password:", m_odbcPassword);
        m_pages->addTab(page, "Database");
    }
    if (m_pageMask & QEL_OPTIONS_PAGE_LOGIN) {
        auto* page = new QWidget(m_pages);
        auto* form = new QFormLayout(page);
        m_logonMode = new QComboBox(page);
        m_logonMode->setObjectName("logonMode");
        m_logonMode->addItems({"Check The System Account First", "Password", "Signature Only"});
        // The entry's index is the stored mode, so the order of the three texts must not change. A
        // mode above 2 selects the last entry: a stored 7 shows "Signature Only", and UpdateConfig
        // then writes 2.
        m_logonMode->setCurrentIndex(m_user->GetServerLogonMode() <= 2 ? int(m_user->GetServerLogonMode()) : 2);
        form->addRow("Login Mode:", m_logonMode);
        m_osLogon = OptionsDlgCheck(page, "osLogon", "Allow System Accounts", m_user->GetEnableOsLogon());
        form->addRow(m_osLogon);
        m_pages->addTab(page, "Login");
    }
    if (m_pageMask & QEL_OPTIONS_PAGE_ADMIN) {
        auto* page = new QWidget(m_pages);
        auto* form = new QFormLayout(page);
        // Limited by the spin box to 1 to 64: a stored 0 appears as 1 and a stored 100 as 64, and
        // those are the numbers UpdateConfig writes.
        m_maxActiveTasks = OptionsDlgSpin(page, "maxActiveTasks", 1, 64, int(m_user->GetMaxActiveTasks()));
        form->addRow("Maximum Active Tasks:", m_maxActiveTasks);
        m_maxBatchTasks = OptionsDlgSpin(page, "maxBatchTasks", 1, 64, int(m_user->GetMaxBatchTasks()));
        form->addRow("Maximum Batch Tasks:", m_maxBatchTasks);
        m_debugLevel = OptionsDlgSpin(page, "debugLevel", 0, 9, int(m_user->GetDebugLevel()));
        form->addRow("Debug Level:", m_debugLevel);
        m_pages->addTab(page, "Administration");
    }
    return 1;
}

QString QEL_OptionsDlg::GetShortcutCaption(uint32_t commandId, const char* name) {
    // What each command does in the main window, by its id; an id without words shows its name.
    static const char* const kCaptions[] = {
        "About",           "Start Command",     "Pause Command",    "Continue Command", "Stop Command",
        "Save Report",     "Load Report",       "View Results",     "Charts",           "Reports",
        "Database Reports", "Search Network",   "Edit Command",     "Copy Command",     nullptr,
        "Rename Command",  "Delete Command",    "Options",          "Message Console",  "Error Log",
        "Switch Layout",   "Help",              "Exit",             "Periodic Jobs",
    };
    // The id is the index into the table, so a new caption has to go at its command's id. Id 1
    // gives "Start Command:", while id 14 has a null entry and ids from 24 up lie past the end;
    // both fall through to the name.
    if (commandId < sizeof(kCaptions) / sizeof(kCaptions[0]) && kCaptions[commandId])
        return QString(kCaptions[commandId]) + ":";
    // The fallback gets no colon, and a null name gives an empty caption.
    return QString::fromUtf8(name ? name : "");
}

// Changes only the configuration object in memory. It can run more than once, as it reads the
// widgets afresh and leaves them unchanged.
int QEL_OptionsDlg::UpdateConfig() {
    if (!m_user) return 0;
    // The cast to 16 bits loses nothing, since the spin box stops at 65535.
    if (m_controlPort) m_user->SetServerControlPort(static_cast<uint16_t>(m_controlPort->value()));
    if (m_webPort) m_user->SetWebAccessPort(static_cast<uint16_t>(m_webPort->value()));
    if (m_webServer) m_user->SetEnableWebServer(m_webServer->isChecked() ? 1 : 0);
    // Without the advanced page the vector is empty and no option is written.
    for (QCheckBox* box : m_advanced)
        m_user->SetAdvancedOption(box->objectName().toUtf8().constData(), box->isChecked() ? 1 : 0);
    // Walks the list and the editors in step, so the shortcut list must keep its order and length
    // between FillDialog and this call. The size check ends the loop at once when the Shortcuts
    // page was not built.
    size_t index = 0;
    for (auto* item = m_user->GetKeyboardShortcuts()->GetHead(); item && index < m_shortcuts.size();
         item = item->GetNext(), ++index) {
        // Stored as the platform's own key text, as the window matches key events against it.
        const QByteArray key = m_shortcuts[index]->keySequence().toString(QKeySequence::NativeText).toUtf8();
        // An editor that was cleared gives an empty text, which replaces the command's former key.
        item->GetData()->SetKey(key.constData());
    }
    if (m_odbc) m_user->SetEnableOdbc(m_odbc->isChecked() ? 1 : 0);
    if (m_odbcSource) m_user->SetOdbcDataSource(m_odbcSource->text().toUtf8().constData());
    if (m_odbcUser) m_user->SetOdbcUser(m_odbcUser->text().toUtf8().constData());
    // An empty field means "keep", so this page can replace the stored password but cannot clear
    // it.
    if (m_odbcPassword && !m_odbcPassword->text().isEmpty())
        m_user->SetOdbcPassword(m_odbcPassword->text().toUtf8().constData());
    // The index is 0, 1 or 2 here: the combo box is filled and set to an entry when it is created,
    // so the cast never meets the -1 of an empty selection.
    if (m_logonMode) m_user->SetServerLogonMode(static_cast<uint32_t>(m_logonMode->currentIndex()));
    if (m_osLogon) m_user->SetEnableOsLogon(m_osLogon->isChecked() ? 1 : 0);
    if (m_maxActiveTasks) m_user->SetMaxActiveTasks(static_cast<uint32_t>(m_maxActiveTasks->value()));
    if (m_maxBatchTasks) m_user->SetMaxBatchTasks(static_cast<uint32_t>(m_maxBatchTasks->value()));
    if (m_debugLevel) m_user->SetDebugLevel(static_cast<uint32_t>(m_debugLevel->value()));
    return 1;
}

// Reads the tabs themselves and not the mask, so the list is empty before FillDialog and later
// follows the order in which the pages were added.
QStringList QEL_OptionsDlg::GetPageTitles() const {
    QStringList titles;
    for (int i = 0; i < m_pages->count(); ++i)
        titles << m_pages->tabText(i);
    return titles;
}
