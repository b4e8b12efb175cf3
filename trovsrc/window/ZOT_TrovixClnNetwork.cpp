// ZOT_TrovixCln: the connection to the server, the login, the 500 ms tick and the status poll.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/net/ZOT_NetPinStore.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqeg/dialogs/ZOT_ClientConnectDlg.h"
#include "libqeg/dialogs/ZOT_UpdateDlg.h"
#include "libqeg/window/ZOT_ClientLogView.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_UpdateManager.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrovg/update/ZOT_SearchCheckProductUpdate.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrc/window/ZOT_ClnTick.h"
#include "trovsrc/window/ZOT_CommandRowText.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// "major.minor.build" as one comparable number.
uint32_t ClnAbsVersion(const char* version) {
    unsigned major = 0, minor = 0, build = 0;
    if (!version || sscanf(version, "%u.%u.%u", &major, &minor, &build) < 1) return 0;
    return (major & 0xFF) << 24 | (minor & 0xFF) << 16 | (build & 0xFFFF);
}

// Permission bits of the login whose operations the window calls on its own: the server refuses them to a
// user without the bit, and such a user still works with the rest.
constexpr uint32_t kClnPermConfiguration = 16;
constexpr uint32_t kClnPermServerSetup = 32;
constexpr uint32_t kClnPermRun = 1024;

// A silent retry blocks the window while it waits, so after an attempt nobody answered (a dead address)
// it gives up soon: the tick tries again anyway.
constexpr uint32_t kClnQuickConnectMs = 100;
// A failed first connect (say, a server still starting) is tried again this soon, then by the tick.
constexpr int kClnFirstRetryMs = 1000;

// A stored password that every installation knows is never sent.
bool ClnHasStoredPassword(const char* password) {
    return password && *password && strcmp(password, QEL_DEFAULT_LOGIN_PASSWORD) != 0;
}

} // namespace

int ZOT_TrovixCln::OpenSession(ZOT_SearchInterface* link, const ZOT_ClnReportsGui::Login& login,
                               uint32_t connectTimeout, SessionFacts* facts) {
    const char* host = login.host.c_str();
    if (!link->Connect(host, login.port, connectTimeout, &facts->error)) {
        facts->failedStep = SessionFacts::kReach;
        return 0;
    }
    if (!link->Login(login.user.c_str(), login.password.c_str(), &facts->loginStatus, &facts->userId,
                     &facts->permissions) ||
        facts->loginStatus != 1) {
        facts->failedStep = SessionFacts::kLogin;
        return 0;
    }
    if (!link->GetServerInfo(&facts->productType, facts->version, facts->hostName)) {
        facts->failedStep = SessionFacts::kServerInfo;
        return 0;
    }
    if (!link->GetServiceInfo(facts->serviceHost, facts->serviceUser)) {
        facts->failedStep = SessionFacts::kServiceInfo;
        return 0;
    }
    facts->failedStep = SessionFacts::kNone;
    return 1;
}

int ZOT_TrovixCln::ConnectServer(const char* host, uint16_t port, const char* user, const char* password,
                                 int showErrors, uint32_t connectTimeout) {
    // Copied first: the arguments may be the login of the connection given up here.
    const ZOT_ClnReportsGui::Login login{host ? host : "", port, user ? user : "", password ? password : ""};
    StopSilentConnect();
    m_serverHostName[0] = '\0';
    if (m_interface) Disconnect();
    auto* link = new ZOT_SearchInterface();
    if (!m_pinFile.empty()) link->GetNetTransport()->SetPinFile(m_pinFile);
    // Every exchange on its own thread, the window answering meanwhile; a slow one shows Cancel.
    link->SetCallRunner(ZOT_ClnCallRunner::Get());
    m_interface = link;
    SessionFacts facts;
    OpenSession(link, login, connectTimeout, &facts);
    return ApplySession(login, facts, showErrors);
}

int ZOT_TrovixCln::ApplySession(const ZOT_ClnReportsGui::Login& login, const SessionFacts& facts,
                                int showErrors) {
    const char* host = login.host.c_str();
    const char* user = login.user.c_str();
    const uint16_t port = login.port;
    m_lastConnectError = facts.failedStep == SessionFacts::kReach ? facts.error : 0;
    if (facts.failedStep == SessionFacts::kReach) {
        const uint32_t error = facts.error;
        if (error == ZOT_NET_ERR_PIN_CHANGED) {
            // A changed certificate is never accepted silently, and silent retries stop here.
            m_autoConnect = 0;
            Disconnect();
            std::string pins = m_pinFile.empty() ? ZOT_NetPinStore::GetDefaultPath() : m_pinFile;
            ZOT_ClientUpdateLock lock(this);
            ZOT_GuiPrompts::Get()->Critical(
                this,
                QString("The certificate of Trovix Server %1:%2 has changed; the connection is refused.\n"
                        "If the server's certificate was renewed on purpose, remove the line for %1:%2 "
                        "from %3 and connect again.")
                    .arg(QString::fromUtf8(host))
                    .arg(port)
                    .arg(QString::fromStdString(pins)));
            return 0;
        }
        // A connect the user cancelled is no fault to report.
        if (showErrors && error != ZOT_NET_ERR_ABORTED)
            ZOT_REPORT(5, "Cannot connect to Trovix Server @ %s:%ld: %s", host, static_cast<long>(port),
                       ZOT_NetTransport::DescribeConnectError(error, host, port, m_pinFile).c_str());
        Disconnect();
        return 0;
    }
    auto failEnd = [this]() {
        m_autoConnect = 0;
        Disconnect();
        return 0;
    };
    switch (facts.failedStep) {
    case SessionFacts::kLogin:
        ZOT_REPORT(5, "Cannot login to Trovix Server @ %s as %s", host, user);
        return failEnd();
    case SessionFacts::kServerInfo:
        ZOT_REPORT(5, "Cannot get server info");
        return failEnd();
    case SessionFacts::kServiceInfo:
        ZOT_REPORT(5, "Cannot get Trovix server info from - %s", host);
        return failEnd();
    default:
        break;
    }
    m_clientUserId = facts.userId;
    m_permissions = facts.permissions;
    m_serverProductType = facts.productType;
    snprintf(m_serverVersion, sizeof(m_serverVersion), "%s", facts.version);
    snprintf(m_serverHostName, sizeof(m_serverHostName), "%s", facts.hostName);
    snprintf(m_serviceHostName, sizeof(m_serviceHostName), "%s", facts.serviceHost);
    snprintf(m_serviceUserName, sizeof(m_serviceUserName), "%s", facts.serviceUser);
    m_systemAccount = strcmp(m_serviceUserName, "SYSTEM") == 0 ? 1 : 0;
    // The server's settings are read only by a user who may see them; others work with the defaults.
    if ((m_permissions & kClnPermConfiguration) && !LoadServerConfig()) return failEnd();
    char localHost[260] = {};
    m_serverOnThisComputer =
        ZOT_GetHostName(localHost, sizeof(localHost)) && strcmp(localHost, m_serverHostName) == 0;
    snprintf(m_serverProductName, sizeof(m_serverProductName), "%s", QEL_GetProductName(m_serverProductType));
    // The port too: two servers on one host are told apart only by it.
    const QString hostText =
        strchr(host, ':') ? QString("[%1]").arg(QString::fromUtf8(host)) : QString::fromUtf8(host);
    SetConnectionState(":/images/ready_16px.png",
                       QString("Connected To: %1@%2:%3").arg(QString::fromUtf8(user), hostText).arg(port));
    m_lastDebugMessageId = 0xFFFFFFFFu;
    m_logView->ClearDebugLog();
    auto manager = std::make_unique<QEL_UpdateManager>(&m_serverConfig, &m_serverUser, &m_options);
    if (manager->IsValid()) {
        // Cleared first, so that a record of an earlier check is never read as this one's.
        *GetUpdate() = QEL_Update();
        GetUpdate()->SetUrl(m_config.GetUpdateResourceName());
        QEL_UpdateManager* raw = manager.get();
        SetUpdateManager(std::move(manager));
        raw->GetUpdateEx(GetUpdate());
    }
    if (m_permissions & kClnPermRun) m_interface->ResetTasksStatistics();
    m_autoConnect = 1;
    m_login = login;
    return 1;
}

void ZOT_TrovixCln::StartSilentConnect(const ZOT_ClnReportsGui::Login& login, int showErrors,
                                       uint32_t connectTimeout, bool first) {
    if (m_connecting) return;
    auto* link = new ZOT_SearchInterface();
    if (!m_pinFile.empty()) link->GetNetTransport()->SetPinFile(m_pinFile);
    auto facts = std::make_shared<SessionFacts>();
    m_connecting = link;
    // The handshake and the login run in the background: a server that stopped holds no window.
    const int started = ZOT_ClnCallRunner::Get()->RunInBackground(
        link,
        [link, login, connectTimeout, facts] {
            return OpenSession(link, login, connectTimeout, facts.get());
        },
        [this, link, login, showErrors, first, facts](int, bool stopped) {
            m_connecting = nullptr;
            // A connection made meanwhile, or a dialog that took over, wins over this one.
            if (stopped || m_interface || m_suspend || m_connectDialog) {
                delete link;
                if (first) m_commandLoginDone = 1;
                return;
            }
            link->SetCallRunner(ZOT_ClnCallRunner::Get());
            m_interface = link;
            if (ApplySession(login, *facts, showErrors)) {
                // The first connection's login ends with the status it reads.
                m_firstPollPending = first;
                PollStatus();
            } else {
                Disconnect();
            }
            SilentConnectEnded(first);
        });
    if (!started) {
        m_connecting = nullptr;
        delete link;
    }
}

void ZOT_TrovixCln::StopSilentConnect() {
    // Its done deletes the interface it was making.
    if (m_connecting) ZOT_ClnCallRunner::Get()->StopBackground(m_connecting);
}

void ZOT_TrovixCln::FirstLoginEnded() {
    m_commandLoginDone = 1;
    update(); // the picture mode's picture, now that the window shows the connection and what it read
}

void ZOT_TrovixCln::SilentConnectEnded(bool first) {
    if (first && !m_firstPollPending) FirstLoginEnded();
    // A failed first connect is tried again soon, not only at the tick's first reconnect slot seconds later.
    if (first && !m_interface && m_autoConnect)
        QTimer::singleShot(kClnFirstRetryMs, this, &ZOT_TrovixCln::RetryConnect);
}

QString ZOT_TrovixCln::FirstPasswordHint() {
    // Where the file lies depends on how the server was installed: its state folder is named, not a path.
    return "A new Trovix Server writes the password of its account into the file\n"
           "\"first-start-password\" in its state folder, readable by its administrator.";
}

uint32_t ZOT_TrovixCln::SilentConnectPatience(bool first) const {
    // The first connect waits as long as a person would, and so does a retry after a refused one (a
    // refusal comes at once, and a server just started may be slow to accept); after an attempt that
    // timed out the address does not answer, and each retry would freeze the window that long.
    if (first || m_lastConnectError != ZOT_NET_ERR_TIMEOUT) return ZOT_ClnReportsGui::kPatientConnectMs;
    return kClnQuickConnectMs;
}

void ZOT_TrovixCln::DefaultConnect() {
    // A retry scheduled just before a dialog took the update lock must not replace the interface the
    // dialog borrows; the tick schedules the next one. One silent connect at a time.
    if (m_suspend || m_connectDialog || m_connecting || m_interface) return;
    const bool first = !m_firstConnectDone;
    m_firstConnectDone = 1;
    const uint32_t patience = SilentConnectPatience(first);
    if (m_commandLogin) {
        // The first attempt says why it failed; the tick's retries stay quiet.
        StartSilentConnect(ReconnectLogin(), first ? 1 : 0, patience, first);
        return;
    }
    if (!ClnHasStoredPassword(m_profile.GetConnectPassword())) {
        // No built-in login is ever sent: at start the user is asked instead, later nothing is tried.
        m_autoConnect = 0;
        ShowIdleState();
        if (first) ConnectToServer();
        return;
    }
    StartSilentConnect(ReconnectLogin(), 0, patience, first);
}

ZOT_ClnReportsGui::Login ZOT_TrovixCln::ReconnectLogin() const {
    ZOT_ClnReportsGui::Login login =
        m_commandLogin ? *m_commandLogin
                       : ZOT_ClnReportsGui::Login{m_profile.GetConnectHostName(), m_profile.GetConnectControlPort(),
                                                  m_profile.GetConnectUserName(), m_profile.GetConnectPassword()};
    if (!login.port) login.port = QEL_GetControlPort(QEL_PRODUCT_SERVER);
    return login;
}

void ZOT_TrovixCln::ShowIdleState() {
    if (!m_autoConnect) {
        SetConnectionState(":/images/idle_16px.png", "Press the 'Connect' button to connect to Trovix Server");
        return;
    }
    const ZOT_ClnReportsGui::Login login = ReconnectLogin();
    SetConnectionState(":/images/idle_16px.png", QString("Reconnecting to Trovix Server @ %1:%2 ...")
                                                     .arg(QString::fromStdString(login.host))
                                                     .arg(login.port));
}

void ZOT_TrovixCln::RetryConnect() {
    if (m_interface || !m_autoConnect) return;
    DefaultConnect();
}

void ZOT_TrovixCln::ConnectToServer() {
    ZOT_ClientUpdateLock lock(this);
    m_connectDialog = 1;
    // The dialog offers the server the window connects to, which the command line may have named.
    const ZOT_ClnReportsGui::Login offered = ReconnectLogin();
    const uint16_t port = offered.port;
    // The profile's password belongs to the profile's server, not to one the command line named.
    const char* stored = m_profile.GetConnectPassword();
    int accepted = 0;
    char host[260] = {}, user[260] = {}, password[260] = {};
    uint16_t newPort = 0;
    {
        ZOT_ClientConnectDlg dialog(this, "Connect to Trovix Server", ":/images/connect_48px.png",
                                    offered.host.c_str(), port, offered.user.c_str(),
                                    !m_commandLogin && ClnHasStoredPassword(stored) ? stored : "");
        if (auto* top = qobject_cast<QBoxLayout*>(dialog.layout())) {
            QLayoutItem* column = top->count() > 1 ? top->itemAt(1) : nullptr;
            if (auto* box = column ? qobject_cast<QBoxLayout*>(column->layout()) : nullptr) {
                auto* hint = new QLabel(FirstPasswordHint(), &dialog);
                hint->setObjectName("passwordHint");
                hint->setTextFormat(Qt::PlainText);
                // Its own line breaks: a wrapped label under-reports its height and the dialog cut it.
                box->insertWidget(1, hint);
                dialog.adjustSize();
            }
        }
        accepted =
            dialog.exec() == QDialog::Accepted &&
            dialog.GetData(host, sizeof(host), &newPort, user, sizeof(user), password, sizeof(password));
    }
    m_connectDialog = 0;
    if (!accepted) return;
    if (ConnectServer(host, newPort, user, password, 1, ZOT_ClnReportsGui::kPatientConnectMs)) {
        // The server the user chose is the one a broken connection goes back to, not the command line's.
        if (m_commandLogin) {
            std::fill(m_commandLogin->password.begin(), m_commandLogin->password.end(), '\0');
            m_commandLogin.reset();
        }
        m_profile.SetConnectHostName(host);
        m_profile.SetConnectControlPort(newPort);
        m_profile.SetConnectUserName(user);
        m_profile.SetConnectPassword(password);
        // Saved at once: a report viewer started meanwhile logs in with it.
        uint32_t error = 0;
        if (!m_profile.SaveConfig(&error)) ZOT_REPORT(5, "Cannot save configuration file");
        UpdateStatus();
    } else {
        Disconnect();
    }
    memset(password, 0, sizeof(password));
}

int ZOT_TrovixCln::Disconnect() {
    // A poll still on its way ends first: it uses the interface.
    if (m_interface) ZOT_ClnCallRunner::Get()->StopBackground(m_interface);
    delete m_interface;
    m_interface = nullptr;
    SetUpdateManager(nullptr);
    ShowIdleState();
    if (m_sideBar) m_sideBar->SetDisconnected();
    if (m_updateButton) m_updateButton->hide();
    if (m_commandView) m_commandView->clear();
    if (m_logView) m_logView->ClearDebugLog();
    m_commandsStatusId = 0xFFFFFFFFu;
    m_permissions = 0;
    m_clientUserId = 0xFFFFFFFFu;
    m_serverHostName[0] = '\0';
    m_serverOnThisComputer = 0;
    std::fill(m_login.password.begin(), m_login.password.end(), '\0');
    m_login = {};
    return 1;
}

int ZOT_TrovixCln::IsConnected(int showMessage) {
    if (m_interface) return 1;
    if (showMessage) {
        ZOT_ClientUpdateLock lock(this);
        ZOT_GuiPrompts::Get()->Critical(
            this, "Trovix Client is not connected.\nPress the 'Connect' button to connect to a server.");
    }
    return 0;
}

void ZOT_TrovixCln::timerEvent(QTimerEvent* event) {
    if (!event || event->timerId() != m_timerId) return;
    if (GetErrorCount() > GetErrorShown() && !GetHoldConsole() && !QApplication::activeModalWidget()) {
        // The console is modeless and counted as shown first, so it never opens itself again. It waits
        // for a box or dialog the user has to answer, which it would hide.
        ViewMessageConsole();
    }
    if (QEL_UpdateManager* manager = GetUpdateManager(); manager && manager->GetProcessStatus() != 11) {
        const uint32_t status = manager->GetProcessStatus();
        if (status == 1 && GetUpdate()->GetAbsVersion() > ClnAbsVersion(ZOT_TROVSRC_VERSION)) {
            m_cornerStack->setCurrentWidget(m_updateButton);
            m_updateButton->show();
        }
        manager->StopAll();
        SetUpdateManager(nullptr);
        // The record's code decides whether anything is shown; the answer changes nothing here.
        ZOT_ClientUpdateLock lock(this);
        ZOT_SearchCheckProductUpdate(this, &m_serverConfig, &m_serverUser, GetUpdate(), m_interface);
    }
    ZOT_ClnTick::Input in;
    in.tick = m_tick;
    // A call still on its way holds the tick as a dialog does: nothing may replace its interface.
    in.suspended = m_suspend || (m_interface && ZOT_ClnCallRunner::Get()->IsBusy(m_interface));
    in.connected = m_interface != nullptr;
    in.autoConnect = m_autoConnect;
    in.connectDialogOpen = m_connectDialog;
    const ZOT_ClnTick::Decision decision = ZOT_ClnTick::Decide(in);
    if (!decision.advance) return;
    if (decision.poll) PollStatus();
    if (decision.reconnect) QTimer::singleShot(100, this, &ZOT_TrovixCln::RetryConnect);
    ++m_tick;
}

struct ZOT_TrovixCln::StatusAnswers {
    int read = 0;
    std::unique_ptr<ZOT_ConfigObj> server, commands, monitors;
    // The new lines of the server's log, when its counter moved and the user may read it.
    std::unique_ptr<ZOT_DebugLog> log;
    uint32_t logSessionId = 0;
};

void ZOT_TrovixCln::ReadStatus(ZOT_SearchInterface* link, uint32_t lastDebugMessageId, uint32_t permissions,
                               StatusAnswers* answers) {
    ZOT_ConfigObj* serverRaw = nullptr;
    ZOT_ConfigObj* commandsRaw = nullptr;
    ZOT_ConfigObj* monitorsRaw = nullptr;
    answers->read = link->GetStatusEx(&serverRaw, &commandsRaw, &monitorsRaw);
    answers->server.reset(serverRaw);
    answers->commands.reset(commandsRaw);
    answers->monitors.reset(monitorsRaw);
    if (!answers->read) return;
    uint32_t newest = 0;
    if (answers->server) answers->server->GetField("LastDebugMessageId", &newest);
    // The server's log is shown to a user who may read it; a refused read would itself add to the log.
    if (newest == lastDebugMessageId || !(permissions & kClnPermServerSetup)) return;
    auto log = std::make_unique<ZOT_DebugLog>(nullptr, 500);
    if (link->GetDebugLog(lastDebugMessageId, 500, &answers->logSessionId, log.get()))
        answers->log = std::move(log);
}

int ZOT_TrovixCln::UpdateStatus() {
    if (!IsConnected(1)) return 0;
    StatusAnswers answers;
    ReadStatus(m_interface, m_lastDebugMessageId, m_permissions, &answers);
    return ApplyStatus(&answers);
}

void ZOT_TrovixCln::PollStatus() {
    if (!m_interface) return;
    ZOT_SearchInterface* link = m_interface;
    auto answers = std::make_shared<StatusAnswers>();
    const uint32_t lastDebugMessageId = m_lastDebugMessageId;
    const uint32_t permissions = m_permissions;
    ZOT_ClnCallRunner::Get()->RunInBackground(
        link,
        [link, answers, lastDebugMessageId, permissions] {
            ReadStatus(link, lastDebugMessageId, permissions, answers.get());
            return answers->read;
        },
        [this, link, answers](int, bool stopped) {
            const bool first = m_firstPollPending;
            m_firstPollPending = false;
            // A poll given up for a user's call, or one of a connection that went, shows nothing.
            if (!stopped && link == m_interface) ApplyStatus(answers.get());
            if (first) FirstLoginEnded();
        });
}

int ZOT_TrovixCln::ApplyStatus(StatusAnswers* answers) {
    if (!answers->read) {
        Disconnect();
        return 0;
    }
    uint32_t commandsStatusId = 0;
    if (answers->server) answers->server->GetField("CommandsStatusId", &commandsStatusId);
    m_sideBar->UpdateStatus(answers->server.get(), answers->monitors.get());
    if (commandsStatusId == m_commandsStatusId)
        UpdateCommandView(answers->commands.get());
    else
        FillCommandView(answers->commands.get());
    m_commandsStatusId = commandsStatusId;
    // A failed read of the log shows nothing and keeps the stored id, so the next poll asks again.
    if (answers->log) m_logView->Update(answers->log.get(), answers->logSessionId, &m_lastDebugMessageId);
    return 1;
}

void ZOT_TrovixCln::FillCommandView(ZOT_ConfigObj* commandsStatus) {
    m_commandView->clear();
    for (ZOT_Field* child = commandsStatus ? commandsStatus->GetHead() : nullptr; child;
         child = child->GetNext()) {
        if (!child->IsConfigObj()) continue;
        auto* status = static_cast<ZOT_ConfigObj*>(child);
        auto* row = new QTreeWidgetItem(m_commandView);
        uint32_t id = 0, code = 0;
        std::string name;
        if (status->GetField("Id", &id)) row->setData(0, Qt::UserRole, id);
        if (status->GetField("Name", &name)) {
            // Shown in its one spelling (two names that are not UTF-8 never read alike); the row keeps the
            // name's bytes for what is done with the command.
            row->setText(1, QString::fromStdString(ZOT_ShownName(name)));
            row->setData(1, COMMAND_NAME_ROLE, QByteArray::fromStdString(name));
            row->setToolTip(1, row->text(1)); // the whole name, however narrow the column
        }
        if (status->GetField("Status", &code)) row->setData(1, Qt::UserRole, code);
        UpdateCommandItem(row, status, 1);
    }
}

void ZOT_TrovixCln::UpdateCommandView(ZOT_ConfigObj* commandsStatus) {
    if (!commandsStatus) return;
    for (int i = 0; i < m_commandView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_commandView->topLevelItem(i);
        bool ok = false;
        const uint32_t id = row->data(0, Qt::UserRole).toUInt(&ok);
        if (!ok) continue;
        ZOT_Field* child = nullptr;
        if (commandsStatus->GetFieldById(id, &child) && child && child->IsConfigObj())
            UpdateCommandItem(row, static_cast<ZOT_ConfigObj*>(child), 0);
    }
}

void ZOT_TrovixCln::UpdateCommandItem(QTreeWidgetItem* row, ZOT_ConfigObj* status, int rebuild) {
    if (!row || !status) return;
    row->setText(2, QString::fromStdString(ZOT_CommandRowText::GetLastSearchText(status)));
    row->setText(3, QString::fromStdString(ZOT_CommandRowText::GetResultsText(status)));
    uint32_t code = 0;
    if (!status->GetField("Status", &code)) return;
    row->setText(4, ZOT_CommandRowText::GetStatusString(code));
    const QVariant shown = row->data(1, Qt::UserRole);
    if (!rebuild && shown.isValid() && shown.toUInt() == code) return;
    row->setData(1, Qt::UserRole, code);
    const char* icon = ZOT_CommandRowText::GetStatusIcon(code);
    row->setIcon(0, QIcon(icon));
    row->setData(0, Qt::UserRole + 1, QString(icon));
}

int ZOT_TrovixCln::RefreshCommandView() {
    m_commandView->clear();
    if (!IsConnected(0)) return 1;
    ZOT_ConfigObj* list = nullptr;
    const int result = m_interface->GetCommandStatusList(&m_commandsStatusId, &list);
    std::unique_ptr<ZOT_ConfigObj> owned(list);
    if (result) FillCommandView(owned.get());
    return result;
}

int ZOT_TrovixCln::RefreshCommandStatus() {
    if (!IsConnected(0)) return 1;
    ZOT_ConfigObj* list = nullptr;
    const int result = m_interface->GetCommandStatusList(&m_commandsStatusId, &list);
    std::unique_ptr<ZOT_ConfigObj> owned(list);
    if (result) UpdateCommandView(owned.get());
    return result;
}

void ZOT_TrovixCln::ClearServerDebugLog() {
    if (IsConnected(0)) m_interface->ClearDebugLog();
    m_lastDebugMessageId = 0xFFFFFFFFu;
}

void ZOT_TrovixCln::CheckServerUpdates() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    bool closeWindow = false;
    {
        ZOT_UpdateDlg dialog(this, &m_serverConfig, &m_serverUser, &m_options, m_serverHostName);
        // The dialog also tells when there is nothing to install.
        const int found = dialog.GetUpdate();
        closeWindow = dialog.exec() == QDialog::Accepted && found;
    }
    if (closeWindow) close();
}
