// ZOT_TrovixCln: start-up — command line, product configuration, single instance, client profile,
// widgets, layout, geometry, status timer and the first connection attempt — and the picture mode.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "trovsrc/window/ZOT_ClnProductConfig.h"
#include "trovsrc/window/ZOT_ClnSingleInstance.h"
#include "trovsrc/window/ZOT_ParseParams.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int ZOT_TrovixCln::Run(QApplication* app, int argc, char** argv) {
    ParseArgs(argc, argv);
    if (!LoadConfig()) return 0;
    if (!Start(app)) return 0;
    m_running = 1;
    QApplication::exec();
    m_running = 0;
    return 1;
}

int ZOT_TrovixCln::ParseArgs(int argc, char** argv) {
    return ZOT_ParseCommandLine(&m_options, argc, argv, "ZOT_TrovixCln::ParseArgs");
}

int ZOT_TrovixCln::LoadConfig() {
    m_options.GetField("conf_name", m_configName, sizeof(m_configName));
    uint32_t error = 0;
    if (!ZOT_ClnLoadProductConfig(&m_config, m_configName, &m_options)) {
        ZOT_GuiPrompts::Get()->Critical(this, "Unable to load product configuration.");
        return 0;
    }
    if (ActivateRunningInstance()) return 0;
    setWindowTitle("Trovix Client");
    m_profileProduct = m_config;
    if (QEL_IsServer(m_profileProduct.GetProductType())) m_profileProduct.SetProductType(0xFFFFFFFFu);
    // Report viewers of the same user save this profile too: each save writes only what this window
    // changed.
    m_profile.SetMergeOnSave(true);
    // A profile that does not load is kept aside and its previous version taken; only without one do
    // the defaults stand in.
    if (!m_profile.LoadOrInitConfig(&m_profileProduct, "_client", &error)) {
        ZOT_GuiPrompts::Get()->Critical(this, QString::fromStdString(m_profile.DescribeLoadFailure(error)));
        return 0;
    }
    if (!m_profile.GetLoadNotice().empty())
        ZOT_GuiPrompts::Get()->Warning(this, QString::fromStdString(m_profile.GetLoadNotice()));
    // The client manages a server: its command shortcuts are there even in an older profile.
    m_profile.ValidateShortcuts(QEL_PRODUCT_SERVER, 0);
    m_profileLoaded = 1;
    return 1;
}

int ZOT_TrovixCln::ActivateRunningInstance() {
    m_instance = std::make_unique<ZOT_ClnSingleInstance>();
    if (m_instance->Claim() == 1) {
        m_instance.reset();
        // Started from a terminal or a script, the user learns where the client went.
        fprintf(stderr,
                "Trovix Client is already running for this user: its window was brought to the front.\n");
        return 1;
    }
    connect(m_instance.get(), &ZOT_ClnSingleInstance::RestoreRequested, this, [this]() { RestoreWindow(); });
    return 0;
}

int ZOT_TrovixCln::Start(QApplication* app) {
    InitGui();
    std::string update;
    if (m_options.GetField("update", &update) && !update.empty() && ZOT_IsFileExists(update.c_str())) {
        uint32_t error = 0;
        ZOT_DeleteFileEx(update.c_str(), 0xFFFFFFFFu, &error);
    }
    InitLayout(m_profile.GetLayoutId());
    int maximized = 0;
    SetupGeometry(app, &maximized);
    if (m_profile.GetAdvancedOption("Start Minimized")) showMinimized();
    if (maximized)
        showMaximized();
    else
        show();
    m_timerId = startTimer(500);
    if (m_timerId == 0) {
        m_timerId = -1;
        ZOT_REPORT(5, "Cannot start update timer");
        return 0;
    }
    // Information and up: debug records (a configuration compare at every connect) belong to the log,
    // not to the user's console.
    InstallErrorCallback(3);
    SetStarted(true);
    std::string shot;
    if (m_options.GetField("screenshot", &shot)) SetScreenshotFile(QString::fromStdString(shot));
    // A login on the command line connects at once, as the viewer modes do; in the picture mode the
    // picture then waits for that connection.
    if (m_options.IsFieldExists("user"))
        m_commandLogin = ZOT_ClnReportsGui::ResolveLogin(&m_options, &m_profile, stdin);
    // Otherwise the picture mode never connects, not even by the tick's retries.
    if (m_screenshotFile.isEmpty() || m_commandLogin)
        QTimer::singleShot(100, this, &ZOT_TrovixCln::DefaultConnect);
    else
        m_autoConnect = 0;
    ZOT_REPORT(3, "Trovix Client v%s Started ...", ZOT_TROVSRC_VERSION);
    return 1;
}

bool ZOT_TrovixCln::event(QEvent* event) {
    const bool result = QEL_MainWindow::event(event);
    // Closing the main window ends the program even while the modeless message console is open.
    if (event->type() == QEvent::Close && event->isAccepted() && m_running)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    if (event->type() == QEvent::Paint && !m_screenshotFile.isEmpty() && !m_screenshotTaken &&
        (!m_commandLogin || m_commandLoginDone)) {
        m_screenshotTaken = 1;
        // After this paint's children have drawn too.
        QTimer::singleShot(0, this, &ZOT_TrovixCln::TakeScreenshot);
    }
    return result;
}

void ZOT_TrovixCln::TakeScreenshot() {
    QPixmap picture;
    QScreen* shown = screen();
    // Under a real X server what the screen shows of the window, with the window manager's frame and
    // any box over it; the rest of the screen is left out.
    if (QGuiApplication::platformName() == "xcb" && shown) {
        // Everything painted so far must have reached the X server, or the picture shows an older frame.
        repaint();
        QGuiApplication::sync();
        const QRect frame = frameGeometry().intersected(shown->geometry());
        picture = shown->grabWindow(0, frame.x() - shown->geometry().x(), frame.y() - shown->geometry().y(),
                                    frame.width(), frame.height());
    } else {
        picture = grab();
    }
    m_screenshotResult = !picture.isNull() && picture.save(m_screenshotFile, "PNG") ? 1 : 0;
    if (!m_screenshotResult)
        ZOT_REPORT(5, "ZOT_TrovixCln::TakeScreenshot: cannot write %s", qPrintable(m_screenshotFile));
    close();
}
