/*
 * Restores and saves a main window's geometry, collects log records in a message console and opens
 * the configured web pages. A record passes from the logging thread through QueueRecord to
 * ErrorCallback on the GUI thread, which appends it to the console and, for an error, may open the
 * console. The console is built on first use, so records can be collected before it has been
 * shown. Installing the callback hands out a plain pointer to the window, so it has to be taken
 * back before the window goes.
 */
#include "libqeg/window/QEL_MainWindow.h"

#include "libkor/log/ZOT_ErrorCallback.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/window/ZOT_ClientLogView.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_UpdateManager.h"
#include "libqel/gui/QEL_GuiGeometry.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QIcon>
#include <QMetaObject>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <string>

namespace {

// Called on the logging thread: copies what the record says and queues it to the window's thread.
// The window is reached through a guarded pointer, so a record queued just before the window goes is
// dropped rather than delivered to a dead object.
void QueueRecord(const tagZOT_ERROR_DESCR* record, void* context) {
    auto* window = static_cast<QEL_MainWindow*>(context);
    // The lambda runs after this function has returned, so it needs a record of its own; the
    // shared pointer keeps the copy alive until the queued call is done or discarded.
    auto copy = std::make_shared<tagZOT_ERROR_DESCR>(*record);
    QPointer<QEL_MainWindow> guard(window);
    QMetaObject::invokeMethod(
        window,
        [guard, copy] {
            if (guard) guard->ErrorCallback(copy.get());
        },
        Qt::QueuedConnection);
}

} // namespace

QEL_MainWindow::QEL_MainWindow(QEL_Config* config, QEL_ConfigUser* profile, ZOT_ConfigObj* params,
                               QWidget* parent)
    : QMainWindow(parent), m_config(config), m_profile(profile), m_params(params) {}

QEL_MainWindow::~QEL_MainWindow() {
    // The callback carries this window as its context, so it is removed before any member is
    // destroyed. The update manager is stopped next, while it still exists; its unique_ptr deletes
    // it afterwards.
    RemoveErrorCallback();
    if (m_updateManager) m_updateManager->StopAll();
}

void QEL_MainWindow::SetUpdateManager(std::unique_ptr<QEL_UpdateManager> manager) {
    // The old manager is stopped before the assignment below deletes it. A null manager just
    // removes the present one.
    if (m_updateManager) m_updateManager->StopAll();
    m_updateManager = std::move(manager);
}

// The maximized state is only reported through maximized, not applied: the caller has to show the
// window accordingly.
int QEL_MainWindow::SetupGeometry(QApplication* app, int* maximized) {
    if (maximized) *maximized = 0;
    if (!m_profile) return 0;
    std::vector<tagQEL_RECT> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    QEL_GuiGeometry saved;
    if (!saved.Parse(m_profile->GetGuiGeometry())) {
        QScreen* primary = QGuiApplication::primaryScreen();
        const QRect r = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
        // A sixth of the screen is left free on each side: a primary screen of 1920 x 1080 at 0,0
        // gives 320,180 with 1280 x 720.
        saved.rect = {r.x() + r.width() / 6, r.y() + r.height() / 6, r.width() * 2 / 3, r.height() * 2 / 3};
    }
    // Applied to the default rectangle as well as to a parsed one, since a saved position may lie
    // on a screen that is no longer connected.
    saved.ClampToScreens(screens);
    setGeometry(saved.rect.x, saved.rect.y, saved.rect.width, saved.rect.height);
    if (maximized) *maximized = saved.maximized;
    (void)app;
    return 1;
}

int QEL_MainWindow::SaveGeometry() {
    if (!m_profile) return 0;
    QEL_GuiGeometry saved;
    // A maximized window saves the rectangle it returns to, not the full-screen one; otherwise
    // leaving the maximized state after the next start would not shrink it.
    const QRect r = isMaximized() ? normalGeometry() : geometry();
    saved.rect = {r.x(), r.y(), r.width(), r.height()};
    saved.maximized = isMaximized() ? 1 : 0;
    m_profile->SetGuiGeometry(saved.Format().c_str());
    return 1;
}

void QEL_MainWindow::InstallErrorCallback(uint32_t minLevel) {
    ZOT_SetErrorCallback(&QueueRecord, this, minLevel);
    m_callbackInstalled = true;
}

void QEL_MainWindow::RemoveErrorCallback() {
    // A window that installed no callback must not clear one that somebody else has set.
    if (!m_callbackInstalled) return;
    ZOT_SetErrorCallback(nullptr, nullptr);
    m_callbackInstalled = false;
}

// Builds the console once, as a child that Qt deletes with the window. m_console is a guarded
// pointer: if the dialog is destroyed earlier it turns null, and the next call builds dialog and
// view again.
QDialog* QEL_MainWindow::GetConsole() {
    if (!m_console) {
        auto* console = new QDialog(this);
        console->setObjectName("messageConsole");
        console->setWindowTitle("Message Console");
        console->setWindowIcon(QIcon(":/images/console_16px.png"));
        console->setModal(false);
        console->resize(720, 360);
        auto* layout = new QVBoxLayout(console);
        m_consoleView = new ZOT_ClientLogView(console);
        layout->addWidget(m_consoleView);
        // The view's menu only emits ClearLog; here the view is wired to itself, so the request
        // empties its own rows.
        connect(m_consoleView, &ZOT_ClientLogView::ClearLog, m_consoleView,
                &ZOT_ClientLogView::ClearDebugLog);
        m_console = console;
    }
    return m_console;
}

ZOT_ClientLogView* QEL_MainWindow::GetConsoleView() {
    // m_consoleView is a plain pointer, valid only as long as the dialog lives, so GetConsole must
    // run first to renew both if needed.
    GetConsole();
    return m_consoleView;
}

bool QEL_MainWindow::IsConsoleVisible() const {
    return m_console && m_console->isVisible();
}

void QEL_MainWindow::ViewMessageConsole() {
    QDialog* console = GetConsole();
    console->show();
    console->raise();
    // Opening the console counts every error so far as seen.
    m_errorShown = m_errorCount;
}

void QEL_MainWindow::SetStatusString(const char* text) {
    statusBar()->showMessage(QString::fromUtf8(text ? text : ""));
}

void QEL_MainWindow::PlayNotificationSound() {
    QApplication::beep();
}

// Every record is appended, even while the console is hidden; only level 5 and above is counted
// and can open it. If an error arrives while the console is held back, m_errorShown stays behind:
// three such errors from a fresh start leave a count of 3 and 0 shown.
void QEL_MainWindow::ErrorCallback(const tagZOT_ERROR_DESCR* record) {
    if (!record) return;
    GetConsoleView()->AddMessage(record);
    if (record->level < 5) return;
    // Counted before the console opens, because ViewMessageConsole copies the count into
    // m_errorShown and has to include this error.
    ++m_errorCount;
    if (IsConsoleVisible()) {
        m_errorShown = m_errorCount;
    } else if (!m_holdConsole && m_started && !QApplication::activeModalWidget()) {
        // Never over a box or dialog that waits for the user (it would hide it): the tick opens the
        // console once that is closed.
        ViewMessageConsole();
    }
}

bool QEL_MainWindow::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void QEL_MainWindow::OpenConfiguredUrl(const char* url, const char* what) {
    const QUrl target(QString::fromUtf8(url ? url : ""), QUrl::StrictMode);
    // Only web and local documents: a configured text never names a program to run.
    const QString scheme = target.scheme().toLower();
    // A text without a scheme, such as help.html, is a valid relative URL but is refused here too,
    // because its scheme is empty.
    if (!target.isValid() || (scheme != "https" && scheme != "http" && scheme != "file")) {
        ZOT_GuiPrompts::Get()->Warning(this, QString("No address of the %1 is configured.").arg(what));
        return;
    }
    if (!OpenUrl(target)) {
        ZOT_REPORT(5, "QEL_MainWindow::OpenUrl: cannot open %s", target.toString().toUtf8().constData());
        ZOT_GuiPrompts::Get()->Critical(this,
                                        QString("Cannot open the %1:\n%2").arg(what, target.toString()));
    }
}

void QEL_MainWindow::OnlineHelp() {
    OpenConfiguredUrl(m_config ? m_config->GetOnlineHelpUrl() : "", "online help");
}

void QEL_MainWindow::ProductWebPage() {
    OpenConfiguredUrl(m_config ? m_config->GetProductPageUrl() : "", "product web page");
}

void QEL_MainWindow::ReleaseNotes() {
    OpenConfiguredUrl(m_config ? m_config->GetReleaseNotesUrl() : "", "release notes");
}
