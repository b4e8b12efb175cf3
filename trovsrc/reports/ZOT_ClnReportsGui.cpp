#include "trovsrc/reports/ZOT_ClnReportsGui.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/log/ZOT_ErrorCallback.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"
#include "trovsrc/reports/ZOT_ServerReportLoad.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <sys/stat.h>

ZOT_ClnReportsGui::ZOT_ClnReportsGui(QApplication* app, ZOT_ConfigObj* params)
    : m_serverUser(&m_serverConfig, params), m_profile(&m_profileProduct, params), m_params(params), m_app(app) {
    // Warnings and errors only: every informational line in a box would bury the window.
    ZOT_SetErrorCallback(&ZOT_ClnReportsGui::ShowMessage, this, 4);
}

ZOT_ClnReportsGui::~ZOT_ClnReportsGui() {
    ZOT_SetErrorCallback(nullptr, nullptr);
    Disconnect();
    if (m_profileLoaded) {
        uint32_t error = 0;
        m_profile.SaveConfig(&error);
    }
    std::fill(m_login.password.begin(), m_login.password.end(), '\0');
}

int ZOT_ClnReportsGui::Run() {
    if (!LoadConfig() || !Connect()) return 1;
    if (m_params->IsFieldExists("reports_mode")) return ViewReports() ? 0 : 1;
    uint32_t reportId = 0;
    if (m_params->IsFieldExists("vdr") && m_params->GetField("vdr", &reportId))
        return DoProcessViewReport(reportId) ? 0 : 1;
    return 1;
}

int ZOT_ClnReportsGui::LoadConfig() {
    if (m_params->IsFieldExists("conf_name")) m_params->GetField("conf_name", m_configName, sizeof(m_configName));
    uint32_t error = 0;
    if (!m_config.Init(m_configName, &error) || !m_config.LoadConfig(&error)) {
        ZOT_REPORT(5, "Cannot load product configuration file (ERR:%lu)", static_cast<unsigned long>(error));
        return 0;
    }
    // The profile stays the user's own even where the installed configuration is a server's.
    m_profileProduct = m_config;
    if (QEL_IsServer(m_profileProduct.GetProductType())) m_profileProduct.SetProductType(0xFFFFFFFFu);
    if (!m_profile.Init(&m_profileProduct, "_client")) {
        ZOT_GuiPrompts::Get()->Critical(nullptr, "Unable to load user configuration file.");
        return 0;
    }
    struct stat st {};
    const bool exists = stat(m_profile.GetConfigFileName(), &st) == 0;
    if (exists && m_profile.LoadConfig(&m_profileProduct, &error)) {
        m_profileLoaded = 1;
        return 1;
    }
    if (exists) {
        ZOT_REPORT(4, "User configuration is corrupted.");
        ZOT_REPORT(4, "Reseting the current user profile to the default configuration.");
        // The unreadable file is kept aside, never overwritten.
        std::string keptAs;
        if (!ZOT_ConfigFile::KeepBadFile(m_profile.GetConfigFileName(), &keptAs)) {
            ZOT_REPORT(5, "Cannot reset user configuration.");
            return 0;
        }
    }
    if (!m_profile.Init(&m_profileProduct, "_client") || !m_profile.InitDefConfig(&m_profileProduct) ||
        !m_profile.SaveConfig(&error)) {
        ZOT_REPORT(5, "Cannot reset user configuration.");
        return 0;
    }
    m_profileLoaded = 1;
    return 1;
}

ZOT_ClnReportsGui::Login ZOT_ClnReportsGui::ResolveLogin(const ZOT_ConfigObj* params, ZOT_SearchConfigUser* profile,
                                                         FILE* in) {
    Login login;
    params->GetField("host", &login.host);
    if (login.host.empty()) login.host = profile->GetConnectHostName();
    uint32_t port = 0;
    if (!params->GetField("port", &port) || port == 0 || port > 0xFFFF) port = profile->GetConnectControlPort();
    login.port = static_cast<uint16_t>(port);
    params->GetField("user", &login.user);
    if (login.user.empty()) {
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

int ZOT_ClnReportsGui::Connect() {
    m_login = ResolveLogin(m_params, &m_profile, stdin);
    return ConnectServer(m_login.host.c_str(), m_login.port, m_login.user.c_str(), m_login.password.c_str(), 1000);
}

int ZOT_ClnReportsGui::ConnectServer(const char* host, uint16_t port, const char* user, const char* password,
                                     uint32_t timeout) {
    m_serverHostName[0] = '\0';
    Disconnect();
    m_interface = new ZOT_SearchInterface();
    uint32_t error = 0;
    const auto fail = [this] {
        Disconnect();
        return 0;
    };
    if (!m_interface->Connect(host, port, timeout, &error)) {
        ZOT_REPORT(5, "Cannot connect to Trovix Server @ %s:%ld", host, static_cast<long>(port));
        return fail();
    }
    uint32_t loginStatus = 0;
    if (!m_interface->Login(user, password, &loginStatus, &m_clientUserId, &m_permissions) || loginStatus != 1) {
        ZOT_REPORT(5, "Cannot login to Trovix Server @ %s as %s", host, user);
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
    if (!LoadServerConfig()) return fail();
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
    window->show();
    QApplication::exec();
    m_window = nullptr;
}

int ZOT_ClnReportsGui::ViewReports() {
    ZOT_SearchReportsDlg dialog(nullptr, &m_serverConfig, &m_serverUser, &m_profile, m_params, m_configName,
                                m_interface, m_serverHostName);
    // A detached viewer started from here logs in as this one did.
    dialog.SetViewerLogin(m_login.host.c_str(), m_login.port, m_login.user.c_str(), m_login.password.c_str());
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
    return ZOT_LoadServerReport(nullptr, "ZOT_ClnReportsGui::LoadReport", &m_serverConfig, &m_serverUser, m_params,
                                m_interface, info->GetReportId(), info->GetResultCount(), report);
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

void ZOT_ClnReportsGui::ShowMessage(const tagZOT_ERROR_DESCR* record, void* context) {
    auto* self = static_cast<ZOT_ClnReportsGui*>(context);
    if (!self || !record) return;
    // Called with the logger's lock held, maybe off the GUI thread: the box is shown later, there.
    QMetaObject::invokeMethod(self, "ShowRecord", Qt::QueuedConnection, Q_ARG(uint, record->level),
                              Q_ARG(QString, QString::fromUtf8(record->message)));
}

void ZOT_ClnReportsGui::ShowRecord(uint level, const QString& text) {
    // Before a window is up (and after it closed) the mode ends on a failure: the log carries it.
    if (!m_window) return;
    if (level == 3)
        ZOT_GuiPrompts::Get()->Information(m_window, text);
    else if (level == 4)
        ZOT_GuiPrompts::Get()->Warning(m_window, text);
    else
        ZOT_GuiPrompts::Get()->Critical(m_window, text);
}
