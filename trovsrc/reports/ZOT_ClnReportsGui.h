// ZOT_ClnReportsGui: the client as a stand-alone report viewer — the reports browser alone, or one
// stored report in the results window, each over a connection and login of its own.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QApplication;
class QWidget;
class ZOT_SearchInterface;
class ZOT_SearchReport;
class ZOT_SearchReportInfo;
struct tagZOT_ERROR_DESCR;

// GUI thread only, one per process. Owns its configurations and its connection; the options are the
// program's, borrowed.
class ZOT_ClnReportsGui : public QObject {
    Q_OBJECT
public:
    // Where the viewer logs in.
    struct Login {
        std::string host;
        uint16_t port = 0;
        std::string user;
        std::string password;
    };

    // How long a connect a person waits for may take (the viewer's, the window's first and asked-for
    // ones): a busy machine, or a server slow to accept, answers well within it.
    static constexpr uint32_t kPatientConnectMs = 5000;

    ZOT_ClnReportsGui(QApplication* app, ZOT_ConfigObj* params);
    ~ZOT_ClnReportsGui() override;

    // The whole mode. When no window could be shown, a box says why (the error lines logged on the
    // way); a cancelled load says only that. Answers 0 either way, as a desktop entry expects; 1 only
    // when a picture was asked ("screenshot") and could not be written.
    int Run();

    int LoadConfig();
    int Connect();
    int ConnectServer(const char* host, uint16_t port, const char* user, const char* password,
                      uint32_t timeout);
    int LoadServerConfig();
    int Disconnect();
    int ViewReports();
    int DoProcessViewReport(uint32_t reportId);
    int ViewReport(ZOT_SearchReportInfo* info);
    int LoadReport(ZOT_SearchReportInfo* info, ZOT_SearchReport* report);
    // Centres the window on the screen the option "screen" names.
    void PlaceWindow(QWidget* window);

    // Where a window of size goes on the screen of index among screens (available areas): centred when
    // it fits inside, else the area's top-left corner. false (unplaced) for an index out of range.
    static bool PlaceWindow(const std::vector<QRect>& screens, uint32_t index, const QSize& size,
                            QPoint* position);
    // The login from the options, falling back to the profile's stored connection field by field; the
    // password is read as one line of in when "user" is given without "password" (never from options:
    // the program refuses a password on its command line). The stored user and password are taken only
    // for the stored server and port.
    static Login ResolveLogin(const ZOT_ConfigObj* params, ZOT_SearchConfigUser* profile, FILE* in);

    // Opens connection's broken transport again and logs in anew with login (the same object, so those
    // that borrow it keep working). 1 when it is connected and logged in, at once when it still was.
    static int Reopen(ZOT_SearchInterface* connection, const Login& login, uint32_t* clientUserId,
                      uint32_t* permissions);

    // The error callback: a record logged while a window shows is shown in a box on the GUI thread, over
    // that window; errors logged before go to the failure box of a mode that shows none.
    static void ShowMessage(const tagZOT_ERROR_DESCR* record, void* context);
    // A log line as a box says it: without its "Class::Method: " beginning, first letter upper case.
    static QString UserText(const QString& line);

    [[nodiscard]] ZOT_SearchInterface* GetInterface() const { return m_interface; }
    [[nodiscard]] const Login& GetLogin() const { return m_login; }
    [[nodiscard]] ZOT_SearchConfigUser* GetServerUserConfig() { return &m_serverUser; }
    [[nodiscard]] ZOT_SearchConfigUser* GetClientProfile() { return &m_profile; }

private:
    Q_INVOKABLE void ShowRecord(uint level, const QString& text);
    // The box of a mode that showed no window: the headline and the error lines collected meanwhile.
    void ShowFailure(const QString& headline);
    // With the option "screenshot": draws window into the file once it shows, then closes it.
    void ShootWindow(QWidget* window);
    // Shows window modeless and runs the event loop until the last window closes.
    void RunWindow(QWidget* window);

    QEL_Config m_serverConfig{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser m_serverUser;
    QEL_Config m_config{0xFFFFFFFFu};
    QEL_Config m_profileProduct{0xFFFFFFFFu};
    ZOT_SearchConfigUser m_profile;
    ZOT_ConfigObj* m_params;
    QApplication* m_app;
    char m_configName[260] = "trovsr";
    QWidget* m_window = nullptr;
    ZOT_SearchInterface* m_interface = nullptr;
    uint32_t m_clientUserId = 0xFFFFFFFFu;
    uint32_t m_permissions = 0;
    int m_profileLoaded = 0;
    // The profile's column choice as handed to the windows, once connected.
    std::optional<uint32_t> m_columnsGiven;
    uint32_t m_serverProductType = 0;
    char m_serverVersion[260] = {};
    char m_serverHostName[260] = {};
    char m_serviceHostName[260] = {};
    char m_serviceUserName[260] = {};
    Login m_login;
    // Error lines logged while no window is shown (the callback may run on any thread).
    std::mutex m_failuresLock;
    std::vector<std::string> m_failures;
    std::atomic<bool> m_windowShown{false};
    bool m_loadNoticeShown = false; // the damaged profile's notice was put up
    QString m_screenshot;
    int m_screenshotResult = 0;
};
