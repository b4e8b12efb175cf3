// The client window against the built trovsrs: its commands listed, the idle state after the server
// is killed, and the silent reconnect once it runs again.
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include <csignal>
#include <dirent.h>
#include <fstream>

namespace trovix_cln_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;
using server_process::ServerProcess;

// The pid of the trovsrs that runs on the folder; -1 when none.
pid_t ServerPid(const std::string& stateDir) {
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find("trovsrs") != std::string::npos && cmdline.find(stateDir) != std::string::npos) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

class TrovixClnE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_server.Start(), 1);
        m_password = m_server.FirstStartPassword();
        ASSERT_FALSE(m_password.empty());
        auto admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        ASSERT_TRUE(admin);
        for (const char* name : {"E2E Documents", "E2E Pictures"}) {
            uint32_t id = 0;
            ASSERT_EQ(admin->AddCommand(name, &id), 1) << name;
        }
    }
    void StartWindow() {
        ClnConnection connection;
        connection.port = m_server.GetPort();
        connection.user = QEL_DEFAULT_LOGIN_USER;
        connection.password = m_password;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.Root() + "/client-pins"));
    }
    // The names in the command list.
    std::vector<std::string> Rows() {
        std::vector<std::string> names;
        ZOT_SearchCmdView* view = m_window->GetCommandView();
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            names.push_back(view->topLevelItem(i)->text(1).toStdString());
        return names;
    }
    bool HasBothCommands() {
        auto rows = Rows();
        return std::find(rows.begin(), rows.end(), "E2E Documents") != rows.end() &&
               std::find(rows.begin(), rows.end(), "E2E Pictures") != rows.end();
    }

    ServerProcess m_server{test_paths::kProgram};
    std::string m_password;
    ClnTestWindow m_window;
};

TEST_F(TrovixClnE2e, ListsTheServersCommands) {
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return HasBothCommands(); }));
    EXPECT_EQ(m_window->GetConnectionTextLabel()->text(),
              QString("Connected To: %1@127.0.0.1:%2").arg(QEL_DEFAULT_LOGIN_USER).arg(m_server.GetPort()));
    for (int i = 0; i < m_window->GetCommandView()->topLevelItemCount(); ++i)
        EXPECT_FALSE(m_window->GetCommandView()->topLevelItem(i)->text(4).isEmpty());
}

TEST_F(TrovixClnE2e, KilledServerGivesIdleStateAndARestartReconnects) {
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return HasBothCommands(); }));
    const pid_t pid = ServerPid(m_server.StateDir());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    m_server.WaitExit();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() == nullptr; }));
    EXPECT_EQ(m_window->GetConnectionIconName(), ":/images/idle_16px.png");
    EXPECT_TRUE(Rows().empty());
    // The same installation again (on a new port, which the profile now names).
    ASSERT_EQ(m_server.Start(), 1);
    m_window->GetClientProfile()->SetConnectControlPort(m_server.GetPort());
    ASSERT_TRUE(WaitUntil([&] { return HasBothCommands(); })) << "no reconnect";
    EXPECT_EQ(m_window->GetConnectionIconName(), ":/images/ready_16px.png");
}

// The server stopped (SIGSTOP): a double-click in the command list leaves the window serving its events
// while the call is out and shows the wait box, whose Cancel ends it; the reconnect after a disconnect
// runs in the background meanwhile; once the server runs on, the window connects and polls again.
TEST_F(TrovixClnE2e, AStoppedServerNeverHoldsTheWindow) {
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return HasBothCommands(); }));
    // The server's own process: a stopped child of it would hold its output open and the test would
    // fail waiting for the wrong process.
    const pid_t pid = m_server.Pid();
    ASSERT_GT(pid, 0);
    ZOT_ClnCallRunner* runner = ZOT_ClnCallRunner::Get();
    ASSERT_TRUE(WaitUntil([&] { return !runner->IsBusy(m_window->GetInterface()); }));
    // A failed check on the way never leaves the server stopped for the fixture's end to wait on.
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{pid};
    ASSERT_EQ(m_server.Pause(), 1);
    int beatsWhileOut = 0;
    bool boxShown = false;
    // The boxes pressed so far, as long as they live (a new box may come at a freed one's address).
    QList<QPointer<QWidget>> pressed;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (m_window->GetInterface() && runner->IsBusy(m_window->GetInterface())) ++beatsWhileOut;
        // Any other box (an error after the Cancel) is a failure, closed so that the test goes on.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && !modal->property("serverWait").toBool()) {
            ADD_FAILURE() << "a box after the Cancel: " << modal->windowTitle().toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
        // Every wait box of the road is cancelled as a user would (the step after a cancelled call may
        // make another call to the stopped server).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property("serverWait").toBool() &&
                !pressed.contains(QPointer<QWidget>(w))) {
                boxShown = true;
                pressed.removeAll(QPointer<QWidget>());
                pressed.append(w);
                EXPECT_TRUE(modal_driver::Press(w, "cancel"));
            }
    });
    beat.start();
    QTreeWidgetItem* row = m_window->GetCommandView()->topLevelItem(0);
    m_window->GetCommandView()->setCurrentItem(row);
    row->setSelected(true);
    m_window->CommandClicked(row, 1);
    beat.stop();
    EXPECT_GT(beatsWhileOut, 0) << "no timer ran while the call was out";
    EXPECT_TRUE(boxShown) << "no wait box with Cancel";
    // Disconnected while the server is still stopped: the reconnect waits on its handshake in the
    // background, and a posted event runs meanwhile.
    m_window->Disconnect();
    m_window->DefaultConnect();
    bool ran = false, connectingThen = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        connectingThen = m_window->IsConnecting();
    });
    ASSERT_TRUE(WaitUntil([&] { return ran; }));
    EXPECT_TRUE(connectingThen) << "the posted event ran only after the connect had ended";
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(WaitUntil([&] { return HasBothCommands(); })) << "no reconnect once the server ran on";
    EXPECT_EQ(m_window->UpdateStatus(), 1);
}

// The fixture's server lets the system pick its web port, so the web interface runs on another port than
// its configuration's: the Ports page names the running one beside the setting, and OK with nothing
// changed writes the setting back as it was (the next opening shows both again).
TEST_F(TrovixClnE2e, ThePortsPageNamesTheRunningWebPort) {
    std::smatch started;
    ASSERT_TRUE(m_server.WaitLine(R"(Web Interface Started on - \S+:(\d+)$)", &started));
    const QString running = QString::fromStdString(started[1].str());
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return HasBothCommands(); }));
    for (const char* pass : {"first", "after OK"}) {
        SCOPED_TRACE(pass);
        QString shown, setting;
        WhenModal([&](QWidget* dialog) {
            shown = modal_driver::TextOf(dialog, "runningWebPort");
            if (auto* spin = dialog->findChild<QSpinBox*>("webPort")) setting = spin->text();
            modal_driver::Shot(dialog, "trovsrc", "options_ports_web_running");
            modal_driver::Press(dialog, "ok");
        });
        m_window->AdvancedOptions();
        EXPECT_FALSE(setting.isEmpty());
        EXPECT_NE(setting, running);
        EXPECT_EQ(shown, QString("The web interface runs on port %1.").arg(running));
    }
}

} // namespace trovix_cln_e2e_test
