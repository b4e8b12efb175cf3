#include "trovsrc/reports/ZOT_ClnReportsGui.h"

#include "libkor/log/ZOT_ErrorCallback.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"
#include "trovsrc/reports/ZOT_ServerReportLoad.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrc/window/ZOT_ClnConnectErrorText.h"
#include "trovsrc/window/ZOT_ClnProductConfig.h"
#include "trovsrc/window/ZOT_ClnStderrPrompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstring>

ZOT_ClnReportsGui::ZOT_ClnReportsGui(QApplication* app, ZOT_ConfigObj* params)
    : m_serverUser(&m_serverConfig, params), m_profile(&m_profileProduct, params), m_params(params),
      m_app(app) {
    // Warnings and errors only: every informational line in a box would bury the window.
    ZOT_SetErrorCallback(&ZOT_ClnReportsGui::ShowMessage, this, 4);
}

ZOT_ClnReportsGui::~ZOT_ClnReportsGui() {
    ZOT_SetErrorCallback(nullptr, nullptr);
    Disconnect();
    if (m_profileLoaded) {
        // A column choice made in the results window is the user's, kept as the main window keeps it.
        if (m_columnsGiven && m_serverUser.GetSearchColumns() != *m_columnsGiven)
            m_profile.SetSearchColumns(m_serverUser.GetSearchColumns());
        // Only what this viewer changed: the main window may have saved the profile meanwhile.
        uint32_t error = 0;
        if (!m_profile.SaveConfig(&error)) ZOT_REPORT(5, "Cannot save configuration file");
    }
    std::fill(m_login.password.begin(), m_login.password.end(), '\0');
}

int ZOT_ClnReportsGui::Run() {
    std::string shot;
    if (m_params->GetField("screenshot", &shot)) m_screenshot = QString::fromStdString(shot);
    const bool browser = m_params->IsFieldExists("reports_mode");
    uint32_t reportId = 0;
    const bool report = !browser && m_params->IsFieldExists("vdr") && m_params->GetField("vdr", &reportId);
    int shown = 0;
    if (LoadConfig() && Connect()) {
        if (browser)
            shown = ViewReports();
        else if (report)
            shown = DoProcessViewReport(reportId);
    }
    if (!shown)
        ShowFailure(browser ? QString("The reports of Trovix Server cannot be shown.")
                            : QString("Report %1 of Trovix Server cannot be shown.").arg(reportId));
    // A picture that was asked for and not written is the one failure a caller must see.
    return m_screenshot.isEmpty() || m_screenshotResult ? 0 : 1;
}

void ZOT_ClnReportsGui::ShowFailure(const QString& headline) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(m_failuresLock);
        lines.swap(m_failures);
    }
    // A load the user cancelled logged nothing and has said so already.
    if (lines.empty()) return;
    QString text = headline + "\n";
    for (const std::string& line : lines) {
        const QString shown = UserText(QString::fromStdString(line));
        // Layers that log the same failure in the same words say it once.
        if (!text.contains("\n" + shown + "\n") && !text.endsWith("\n" + shown)) text += "\n" + shown;
    }
    ZOT_GuiPrompts::Get()->Critical(nullptr, text);
    if (auto* stderrPrompts = dynamic_cast<ZOT_ClnStderrPrompts*>(ZOT_GuiPrompts::Get()))
        m_screenshotResult = stderrPrompts->GetPictureResult();
}

int ZOT_ClnReportsGui::LoadConfig() {
    if (m_params->IsFieldExists("conf_name"))
        m_params->GetField("conf_name", m_configName, sizeof(m_configName));
    uint32_t error = 0;
    if (!ZOT_ClnLoadProductConfig(&m_config, m_configName, m_params)) {
        ZOT_REPORT(5, "Cannot load product configuration file");
        return 0;
    }
    // The profile stays the user's own even where the installed configuration is a server's.
    m_profileProduct = m_config;
    if (QEL_IsServer(m_profileProduct.GetProductType())) m_profileProduct.SetProductType(0xFFFFFFFFu);
    // The main window of the same user saves this profile too.
    m_profile.SetMergeOnSave(true);
    // As the main window: a profile that does not load gives way to its previous version (the loader
    // logs where the damaged copy was kept), and only without one to the defaults.
    if (!m_profile.LoadOrInitConfig(&m_profileProduct, "_client", &error)) {
        ZOT_GuiPrompts::Get()->Critical(nullptr, QString::fromStdString(m_profile.DescribeLoadFailure(error)));
        return 0;
    }
    m_profileLoaded = 1;
    return 1;
}

ZOT_ClnReportsGui::Login ZOT_ClnReportsGui::ResolveLogin(const ZOT_ConfigObj* params,
                                                         ZOT_SearchConfigUser* profile, FILE* in) {
    Login login;
    params->GetField("host", &login.host);
    if (login.host.empty()) login.host = profile->GetConnectHostName();
    uint32_t port = 0;
    if (!params->GetField("port", &port) || port == 0 || port > 0xFFFF)
        port = profile->GetConnectControlPort();
    login.port = static_cast<uint16_t>(port);
    params->GetField("user", &login.user);
    if (login.user.empty()) {
        // The stored login belongs to the stored server: its password goes to no other.
        if (login.host != profile->GetConnectHostName() || login.port != profile->GetConnectControlPort())
            return login;
        login.user = profile->GetConnectUserName();
        login.password = profile->GetConnectPassword();
        return login;
    }
    // A named user brings the password on standard input: one line, its line end dropped.
    char line[260] = "";
    if (in && fgets(line, sizeof(line), in)) {
        line[strcspn(line, "\r\n")] = '\0';
        login.password = line;
    }
    memset(line, 0, sizeof(line));
    return login;
}

int ZOT_ClnReportsGui::Reopen(ZOT_SearchInterface* connection, const Login& login, uint32_t* clientUserId,
                              uint32_t* permissions) {
    if (!connection) return 0;
    if (connection->GetNetTransport()->IsConnected()) return 1;
    uint32_t error = 0;
    if (!connection->Connect(login.host.c_str(), login.port, 1000, &error)) {
        ZOT_REPORT(5, "Cannot connect to Trovix Server @ %s:%ld again (%s)", login.host.c_str(),
                   static_cast<long>(login.port), ZOT_ClnConnectErrorText(error));
        return 0;
    }
    uint32_t loginStatus = 0;
    if (!connection->Login(login.user.c_str(), login.password.c_str(), &loginStatus, clientUserId,
                           permissions) ||
        loginStatus != 1) {
        ZOT_REPORT(5, "Cannot login to Trovix Server @ %s as %s", login.host.c_str(), login.user.c_str());
        connection->GetNetTransport()->Disconnect();
        return 0;
    }
    return 1;
}

int ZOT_ClnReportsGui::Connect() {
    m_login = ResolveLogin(m_params, &m_profile, stdin);
    return ConnectServer(m_login.host.c_str(), m_login.port, m_login.user.c_str(), m_login.password.c_str(),
                         kPatientConnectMs);
}

int ZOT_ClnReportsGui::ConnectServer(const char* host, uint16_t port, const char* user, const char* password,
                                     uint32_t timeout) {
    m_serverHostName[0] = '\0';
    Disconnect();
    m_interface = new ZOT_SearchInterface();
    // The viewer's window goes on answering while its server is slow; a slow call offers Cancel.
    m_interface->SetCallRunner(ZOT_ClnCallRunner::Get());
    uint32_t error = 0;
    const auto fail = [this] {
        Disconnect();
        return 0;
    };
    if (!m_interface->Connect(host, port, timeout, &error)) {
        ZOT_REPORT(5, "Cannot connect to Trovix Server @ %s:%ld (%s)", host, static_cast<long>(port),
                   ZOT_ClnConnectErrorText(error));
        return fail();
    }
    uint32_t loginStatus = 0;
    if (!m_interface->Login(user, password, &loginStatus, &m_clientUserId, &m_permissions)) {
        // The exchange itself logged why it failed.
        ZOT_REPORT(5, "Cannot login to Trovix Server @ %s as %s", host, user);
        return fail();
    }
    if (loginStatus != 1) {
        // The server answers every refusal alike: the name and password did not pass.
        ZOT_REPORT(
            5,
            "Cannot login to Trovix Server @ %s as %s: the server did not accept the user name and password.",
            host, user);
        return fail();
    }
    if (!m_interface->GetServerInfo(&m_serverProductType, m_serverVersion, m_serverHostName)) {
        ZOT_REPORT(5, "Cannot get server info");
        return fail();
    }
    if (!m_interface->GetServiceInfo(m_serviceHostName, m_serviceUserName)) {
        ZOT_REPORT(5, "Cannot get Trovix server info from - %s", host);
        return fail();
    }
    // The server's settings are read only by a user who may see them (the configuration bit); others
    // view with the defaults.
    if (m_permissions & 16) return LoadServerConfig() ? 1 : fail();
    if (!m_serverUser.GetPluginList()->SetContent(*m_profile.GetPluginList())) return fail();
    m_serverUser.SetSearchColumns(m_profile.GetSearchColumns());
    m_columnsGiven = m_profile.GetSearchColumns();
    return 1;
}

int ZOT_ClnReportsGui::LoadServerConfig() {
    if (!m_interface->GetProductConfig(&m_serverConfig)) {
        ZOT_REPORT(5, "Cannot get server product configuration");
        return 0;
    }
    if (!m_interface->GetUserConfig(&m_serverConfig, &m_serverUser)) {
        ZOT_REPORT(5, "Cannot get server user configuration");
        return 0;
    }
    // The viewer classifies with the plug-ins of this client, not with the server's list. A copy of
    // the descriptions, as a serialised round trip would give.
    if (!m_serverUser.GetPluginList()->SetContent(*m_profile.GetPluginList())) {
        ZOT_REPORT(5, "Cannot load client GUI plug-in list");
        return 0;
    }
    // The server never sends its secrets; the results window's database export uses this client's.
    m_serverUser.SetOdbcPassword(m_profile.GetOdbcPassword());
    m_serverUser.SetSearchColumns(m_profile.GetSearchColumns());
    m_columnsGiven = m_profile.GetSearchColumns();
    return 1;
}

int ZOT_ClnReportsGui::Disconnect() {
    delete m_interface;
    m_interface = nullptr;
    m_clientUserId = 0xFFFFFFFFu;
    m_permissions = 0;
    return 1;
}

void ZOT_ClnReportsGui::RunWindow(QWidget* window) {
    m_window = window;
    m_windowShown = true;
    window->show();
    // A profile that gave way to its backup is said once, over the window, as the main window says it:
    // before the window shows, warnings are not shown.
    if (!m_profile.GetLoadNotice().empty() && !m_loadNoticeShown) {
        m_loadNoticeShown = true;
        QTimer::singleShot(0, window, [this, window] {
            ZOT_GuiPrompts::Get()->Warning(window, QString::fromStdString(m_profile.GetLoadNotice()));
        });
    }
    if (!m_screenshot.isEmpty()) ShootWindow(window);
    QApplication::exec();
    m_window = nullptr;
}

void ZOT_ClnReportsGui::ShootWindow(QWidget* window) {
    // Drawn once its first layout and paint are through, at most a few seconds on; then the window closes.
    auto* poll = new QTimer(window);
    auto* clock = new QElapsedTimer();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, window, [this, window, poll, clock] {
        if (!window->isVisible() && clock->elapsed() < 5000) return;
        if (clock->elapsed() < 300) return;
        poll->stop();
        delete clock;
        const QPixmap picture = window->grab();
        m_screenshotResult = !picture.isNull() && picture.save(m_screenshot, "PNG") ? 1 : 0;
        if (!m_screenshotResult) ZOT_REPORT(5, "Cannot write the picture %s", qPrintable(m_screenshot));
        window->close();
    });
    poll->start(50);
}

int ZOT_ClnReportsGui::ViewReports() {
    ZOT_SearchReportsDlg dialog(nullptr, &m_serverConfig, &m_serverUser, &m_profile, m_params, m_configName,
                                m_interface, m_serverHostName);
    // A detached viewer started from here logs in as this one did.
    dialog.SetViewerLogin(m_login.host.c_str(), m_login.port, m_login.user.c_str(), m_login.password.c_str());
    dialog.SetReconnect([this] { return Reopen(m_interface, m_login, &m_clientUserId, &m_permissions); });
    PlaceWindow(&dialog);
    if (!dialog.FillDialog()) return 0;
    RunWindow(&dialog);
    return 1;
}

int ZOT_ClnReportsGui::DoProcessViewReport(uint32_t reportId) {
    ZOT_SearchReportInfo info;
    if (!m_interface->GetReportInfoObj(reportId, &info)) {
        ZOT_REPORT(5, "ZOT_ClnReportsGui::DoProcessViewReport: cannot get report info - %lu",
                   static_cast<unsigned long>(reportId));
        // The usual reason, said plainly when the server's index shows it.
        ZOT_SearchReportIndex index(&m_serverConfig, &m_serverUser, m_params);
        uint32_t status = 0;
        ZOT_SearchReportInfo* known = nullptr;
        if (m_interface->GetReportIndex(0, &status, &index) && !index.GetReportInfo(0, reportId, &known))
            ZOT_REPORT(5, "Trovix Server @ %s has no report %lu.", m_login.host.c_str(),
                       static_cast<unsigned long>(reportId));
        return 0;
    }
    return ViewReport(&info);
}

int ZOT_ClnReportsGui::ViewReport(ZOT_SearchReportInfo* info) {
    ZOT_SearchReport report(&m_serverConfig, &m_serverUser, m_params);
    if (!LoadReport(info, &report)) return 0;
    ZOT_SearchResultsDlg results(nullptr, &m_serverConfig, &m_serverUser, m_params, &report, nullptr);
    PlaceWindow(&results);
    results.FillDialog();
    RunWindow(&results);
    return 1;
}

int ZOT_ClnReportsGui::LoadReport(ZOT_SearchReportInfo* info, ZOT_SearchReport* report) {
    return ZOT_LoadServerReport(nullptr, "ZOT_ClnReportsGui::LoadReport", &m_serverConfig, &m_serverUser,
                                m_params, m_interface, info->GetReportId(), info->GetResultCount(), report);
}

bool ZOT_ClnReportsGui::PlaceWindow(const std::vector<QRect>& screens, uint32_t index, const QSize& size,
                                    QPoint* position) {
    if (index >= screens.size()) return false;
    const QRect& area = screens[index];
    if (size.width() < area.width() && size.height() < area.height())
        *position = QPoint(area.left() + area.width() / 2 - size.width() / 2,
                           area.top() + area.height() / 2 - size.height() / 2);
    else
        *position = area.topLeft();
    return true;
}

void ZOT_ClnReportsGui::PlaceWindow(QWidget* window) {
    window->setWindowIcon(QIcon(":/images/trovsr_16px.png"));
    uint32_t index = 0;
    if (!m_params->IsFieldExists("screen") || !m_params->GetField("screen", &index)) return;
    std::vector<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    QPoint position;
    if (PlaceWindow(areas, index, window->size(), &position)) window->move(position);
}

QString ZOT_ClnReportsGui::UserText(const QString& line) {
    QString shown = line;
    // "Class::Method: " beginnings are for the log, not for the user.
    const int colon = shown.indexOf(": ");
    if (colon > 0 && shown.left(colon).contains("::") && !shown.left(colon).contains(' '))
        shown = shown.mid(colon + 2);
    if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
    return shown;
}

void ZOT_ClnReportsGui::ShowMessage(const tagZOT_ERROR_DESCR* record, void* context) {
    auto* self = static_cast<ZOT_ClnReportsGui*>(context);
    if (!self || !record) return;
    // What is logged before a window shows belongs to the start: an error is kept for the failure box
    // of a mode that shows no window, and nothing of it pops up over a window that does show.
    if (!self->m_windowShown.load()) {
        if (record->level >= 5) {
            std::lock_guard<std::mutex> guard(self->m_failuresLock);
            self->m_failures.emplace_back(record->message);
        }
        return;
    }
    // Called with the logger's lock held, maybe off the GUI thread: the box is shown later, there.
    QMetaObject::invokeMethod(self, "ShowRecord", Qt::QueuedConnection, Q_ARG(uint, record->level),
                              Q_ARG(QString, UserText(QString::fromUtf8(record->message))));
}

void ZOT_ClnReportsGui::ShowRecord(uint level, const QString& text) {
    // After the window closed the mode ends: the log carries the rest.
    if (!m_window) return;
    if (level == 3)
        ZOT_GuiPrompts::Get()->Information(m_window, text);
    else if (level == 4)
        ZOT_GuiPrompts::Get()->Warning(m_window, text);
    else
        ZOT_GuiPrompts::Get()->Critical(m_window, text);
}
