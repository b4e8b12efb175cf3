#include "common/ClippedWidgets.h"
#include "common/ClosedPort.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/ScopedStdin.h"
#include "common/StatefulSearchServer.h"
#include "libqeg/window/ZOT_ClientLogView.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/LateAcceptRelay.h"
#include "trovsrc/reports/ZOT_ClnReportsGui.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_MultiViewStatus.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include "libqeg/labels/ZOT_StatusList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace trovix_cln_network_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using cln_test::LogCapture;
using modal_driver::WaitUntil;

ClnConnection ConnectionTo(StatefulSearchServer& server) {
    ClnConnection connection;
    connection.port = server.Port();
    connection.user = StatefulSearchServer::kUser;
    connection.password = StatefulSearchServer::kPassword;
    return connection;
}

class TrovixClnNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<StatefulSearchServer>();
        ASSERT_TRUE(m_server->Started());
        m_server->Model().AddNamedCommand("Documents");
        m_server->Model().AddNamedCommand("Pictures");
    }
    // Starts the window against the server and waits for the first rows.
    void StartConnected() {
        m_window.WriteProfile(ConnectionTo(*m_server));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
        // The first attempt runs 100 ms after start and polls at once.
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 2; }))
            << "no rows " << clock.elapsed() << " ms after start";
        ASSERT_NE(m_window->GetInterface(), nullptr);
    }

    std::unique_ptr<StatefulSearchServer> m_server;
    ClnTestWindow m_window;
};

TEST_F(TrovixClnNetwork, RowsAndConnectionStateAppearSoonAfterStart) {
    StartConnected();
    ZOT_SearchCmdView* view = m_window->GetCommandView();
    EXPECT_EQ(view->topLevelItem(0)->text(1), "Documents");
    EXPECT_EQ(view->topLevelItem(1)->text(1), "Pictures");
    EXPECT_TRUE(view->topLevelItem(0)->data(0, Qt::UserRole).isValid());
    EXPECT_FALSE(view->topLevelItem(0)->text(4).isEmpty());
    EXPECT_EQ(m_window->GetConnectionIconName(), ":/images/ready_16px.png");
    EXPECT_EQ(m_window->GetConnectionTextLabel()->text(),
              QString("Connected To: admin@127.0.0.1:%1").arg(m_server->Port()));
    EXPECT_EQ(m_window->GetClientUserId(), StatefulSearchServer::kUserId);
    EXPECT_EQ(m_window->GetSystemAccount(), 0);
    // The process status panel shows the poll's command count.
    auto* status = dynamic_cast<ZOT_MultiViewStatus*>(m_window->GetSideBar()->GetPanels()[0]->GetView());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetList()->GetValue(1), "2");
    EXPECT_FALSE(modal_driver::Shot(m_window.Get(), "trovsrc", "connected").empty());
}

TEST_F(TrovixClnNetwork, RefusedLoginLogsOnceAndStopsTheSilentAttempts) {
    LogCapture log;
    ClnConnection connection = ConnectionTo(*m_server);
    connection.password = "not-the-password";
    m_window.WriteProfile(connection);
    ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
    ASSERT_TRUE(
        WaitUntil([&] { return log.Count("Cannot login to Trovix Server @ 127.0.0.1 as admin") == 1; }));
    EXPECT_EQ(m_window->GetAutoConnect(), 0);
    // Ten seconds (the reconnect slots at ticks 6, 12 and 18) pass without a further attempt.
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetTickCount() >= 20; }));
    EXPECT_EQ(m_server->Model().Calls("LoginEx2"), 1u);
    EXPECT_EQ(log.Count("Cannot login"), 1u);
    EXPECT_EQ(m_window->GetInterface(), nullptr);
    EXPECT_EQ(m_window->GetClientUserId(), 0xFFFFFFFFu);
}

TEST_F(TrovixClnNetwork, StoppedServerGivesIdleStateAndARestartReconnects) {
    StartConnected();
    const uint16_t port = m_server->Port();
    m_server.reset();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() == nullptr; }));
    EXPECT_EQ(m_window->GetConnectionIconName(), ":/images/idle_16px.png");
    // The window goes on trying by itself, and says so rather than asking for the button.
    EXPECT_EQ(m_window->GetConnectionTextLabel()->text(),
              QString("Reconnecting to Trovix Server @ 127.0.0.1:%1 ...").arg(port));
    EXPECT_EQ(m_window->GetCommandView()->topLevelItemCount(), 0);
    EXPECT_EQ(m_window->GetAutoConnect(), 1);
    // The server comes back (on a new port, which the profile now names).
    m_server = std::make_unique<StatefulSearchServer>();
    ASSERT_TRUE(m_server->Started());
    m_server->Model().AddNamedCommand("Again");
    m_window->GetClientProfile()->SetConnectControlPort(m_server->Port());
    m_window->SetPinFile(m_server->PinFile());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 1; }))
        << "not back after " << clock.elapsed() << " ms";
    EXPECT_EQ(m_window->GetConnectionIconName(), ":/images/ready_16px.png");
}

// A first connect that is refused, as while the server is still starting, is tried again soon: the window
// connects before the tick's first reconnect slot (decided at count 6, 3 s after start, the count 7 then).
TEST_F(TrovixClnNetwork, RefusedFirstConnectIsTriedAgainSoon) {
    ClosedPort starting;
    ClnConnection connection = ConnectionTo(*m_server);
    connection.port = starting.Port();
    m_window.WriteProfile(connection);
    // The server appears the moment the first attempt is refused: from then on the profile names it.
    cln_test::LogLineAction appears("cannot connect to 127.0.0.1:" + std::to_string(starting.Port()), [&] {
        m_window->GetClientProfile()->SetConnectControlPort(m_server->Port());
    });
    ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
    EXPECT_LT(m_window->GetTickCount(), 7u);
    EXPECT_EQ(m_server->Model().Calls("LoginEx2"), 1u);
}

// A server slow to accept, its queue full when the window's first connect comes (only the SYN sent again
// a second later gets through), is waited for: the first connect reaches it.
TEST_F(TrovixClnNetwork, FirstConnectWaitsForAServerSlowToAccept) {
    LateAcceptRelay busy(m_server->Port());
    ClnConnection connection = ConnectionTo(*m_server);
    connection.port = busy.Port();
    m_window.WriteProfile(connection);
    LogCapture log;
    ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
    EXPECT_TRUE(busy.SynWasDropped());
    EXPECT_EQ(log.Count("cannot connect"), 0u);
    EXPECT_EQ(m_server->Model().Calls("LoginEx2"), 1u);
}

TEST_F(TrovixClnNetwork, DialogHoldingTheLockSeesNoPoll) {
    StartConnected();
    // A poll on its way when the lock stops it may reach the server later and be counted: the lock is
    // taken between two polls (nothing runs between this wait's end and the lock).
    ASSERT_TRUE(WaitUntil([&] { return !ZOT_ClnCallRunner::Get()->IsBusy(m_window->GetInterface()); }));
    m_server->Model().ResetCalls();
    uint32_t tickBefore = 0, tickDuring = 0;
    {
        ZOT_ClientUpdateLock lock(m_window.Get());
        tickBefore = m_window->GetTickCount();
        QDialog dialog(m_window.Get());
        modal_driver::WhenModal([&](QWidget* shown) {
            // Open for three poll periods: how long the test looks, so a slow machine only sees fewer ticks.
            QTimer::singleShot(3000, shown, [shown, &tickDuring, this]() {
                tickDuring = m_window->GetTickCount();
                static_cast<QDialog*>(shown)->reject();
            });
        });
        dialog.exec();
    }
    EXPECT_EQ(m_server->Model().Calls("GetStatusEx"), 0u);
    EXPECT_EQ(tickDuring, tickBefore);
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_server->Model().Calls("GetStatusEx") > 0; }));
}

TEST_F(TrovixClnNetwork, SilentConnectWaitsWhileADialogHoldsTheLock) {
    StartConnected();
    m_window->Disconnect();
    m_server->Model().ResetCalls();
    {
        ZOT_ClientUpdateLock lock(m_window.Get());
        m_window->DefaultConnect(); // as a retry that fires inside a dialog's event loop
        EXPECT_EQ(m_window->GetInterface(), nullptr);
        EXPECT_EQ(m_server->Model().Calls("LoginEx2"), 0u);
    }
    m_window->DefaultConnect();
    // The connect runs in the background; the window takes it over when it is done.
    EXPECT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
    EXPECT_EQ(m_server->Model().Calls("LoginEx2"), 1u);
}

TEST_F(TrovixClnNetwork, RowsStayWhileCommandsStatusIdStaysAndRebuildOnChange) {
    StartConnected();
    ZOT_SearchCmdView* view = m_window->GetCommandView();
    QTreeWidgetItem* first = view->topLevelItem(0);
    const uint32_t polls = m_server->Model().Calls("GetStatusEx");
    ASSERT_TRUE(WaitUntil([&] { return m_server->Model().Calls("GetStatusEx") >= polls + 2; }));
    EXPECT_EQ(view->topLevelItem(0), first);
    EXPECT_EQ(view->topLevelItemCount(), 2);
    // A new command changes the counter: the list is built anew.
    m_server->Model().AddNamedCommand("Music");
    ASSERT_TRUE(WaitUntil([&] { return view->topLevelItemCount() == 3; }));
    EXPECT_EQ(view->topLevelItem(2)->text(1), "Music");
}

TEST_F(TrovixClnNetwork, ServerLogMessagesReachTheLogView) {
    m_server->Model().AddLogMessage(3, "loopback server message");
    StartConnected();
    ASSERT_TRUE(WaitUntil([&] {
        return !m_window->GetLogView()->findItems("loopback server message", Qt::MatchExactly, 3).isEmpty();
    }));
}

TEST(TrovixClnProfile, StoredPasswordIsNeverTheBuiltInOne) {
    // A profile with the built-in password opens the connect dialog instead of a silent login.
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    ClnTestWindow window;
    ClnConnection connection = ConnectionTo(server);
    connection.password = QEL_DEFAULT_LOGIN_PASSWORD;
    window.WriteProfile(connection);
    QString hint, preset = "unset";
    std::vector<std::string> cut;
    modal_driver::WhenModal([&](QWidget* dialog) {
        hint = modal_driver::TextOf(dialog, "passwordHint");
        preset = modal_driver::TextOf(dialog, "password");
        WaitUntil([&] { return dialog->isVisible(); });
        QApplication::processEvents();
        modal_driver::Shot(dialog, "trovsrc", "connect");
        cut = clipped_widgets::ClippedControls(dialog);
        modal_driver::Press(dialog, "cancel");
    });
    ASSERT_TRUE(window.Start({}, server.PinFile()));
    ASSERT_TRUE(WaitUntil([&] { return preset != "unset"; }));
    EXPECT_EQ(preset, "");
    EXPECT_TRUE(hint.contains("first-start-password")) << hint.toStdString();
    // No system path that another installation would not have; no text or button cut.
    EXPECT_FALSE(hint.contains("/var/")) << hint.toStdString();
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    EXPECT_EQ(server.Model().Calls("LoginEx2"), 0u);
    EXPECT_EQ(window->GetAutoConnect(), 0);
}

TEST(TrovixClnProfile, ConnectDialogStoresOnlyAWorkingLogin) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    ClosedPort closed;
    ClnTestWindow window;
    ClnConnection stored;
    stored.port = closed.Port();
    window.WriteProfile(stored);
    ASSERT_TRUE(window.Start({}, server.PinFile()));
    auto runDialog = [&](const char* password) {
        modal_driver::WhenModal([&](QWidget* dialog) {
            modal_driver::Fill(dialog, "port", QString::number(server.Port()));
            modal_driver::Fill(dialog, "password", password);
            modal_driver::Press(dialog, "connect");
        });
        window->ConnectToServer();
    };
    runDialog("wrong");
    EXPECT_EQ(window->GetInterface(), nullptr);
    auto onDisk = window.ReadProfile();
    for (ZOT_SearchConfigUser* profile : {window->GetClientProfile(), &onDisk->profile}) {
        EXPECT_EQ(profile->GetConnectControlPort(), closed.Port());
        EXPECT_STREQ(profile->GetConnectPassword(), stored.password.c_str());
    }
    runDialog(StatefulSearchServer::kPassword);
    EXPECT_NE(window->GetInterface(), nullptr);
    // Stored at once, not at the window's end: a report viewer started now logs in with it.
    onDisk = window.ReadProfile();
    for (ZOT_SearchConfigUser* profile : {window->GetClientProfile(), &onDisk->profile}) {
        EXPECT_EQ(profile->GetConnectControlPort(), server.Port());
        EXPECT_STREQ(profile->GetConnectPassword(), StatefulSearchServer::kPassword);
    }
    EXPECT_EQ(window->GetCommandView()->topLevelItemCount(), 0); // the server has no commands
    // The password is written sealed, never in clear.
    const std::string file = window.ProfilePath();
    window.Close();
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(StatefulSearchServer::kPassword), std::string::npos);
}

// Started with a login on its command line, then connected by the user to another server: when that
// connection breaks, the window goes back to the server the user chose, and says which one by its port.
TEST(TrovixClnProfile, BrokenConnectionGoesBackToTheServerTheUserChose) {
    StatefulSearchServer given, chosen;
    ASSERT_TRUE(given.Started());
    ASSERT_TRUE(chosen.Started());
    given.Model().AddNamedCommand("Given");
    chosen.Model().AddNamedCommand("Chosen");
    ClnTestWindow window;
    window.WriteProfile({"", 0, "", ""});
    // Both certificates are pinned on first use in a file of the test's own.
    const std::string pins = window.Dir() + "/pins";
    auto onlyRow = [&](const char* name) {
        return window->GetInterface() && window->GetCommandView()->topLevelItemCount() == 1 &&
               window->GetCommandView()->topLevelItem(0)->text(1) == name;
    };
    {
        ScopedStdin input(std::string(StatefulSearchServer::kPassword) + "\n");
        ASSERT_TRUE(window.Start({"-host", "127.0.0.1", "-port", std::to_string(given.Port()), "-user",
                                  StatefulSearchServer::kUser},
                                 pins));
        ASSERT_TRUE(WaitUntil([&] { return onlyRow("Given"); }));
    }
    EXPECT_EQ(window->GetConnectionTextLabel()->text(),
              QString("Connected To: admin@127.0.0.1:%1").arg(given.Port()));
    // The Connect dialog offers the server of the window, not the empty profile's default.
    QString offeredHost, offeredPort, offeredUser;
    modal_driver::WhenModal([&](QWidget* dialog) {
        offeredHost = modal_driver::TextOf(dialog, "host");
        offeredPort = modal_driver::TextOf(dialog, "port");
        offeredUser = modal_driver::TextOf(dialog, "user");
        modal_driver::Press(dialog, "cancel");
    });
    window->ConnectToServer();
    EXPECT_EQ(offeredHost + ":" + offeredPort + " " + offeredUser,
              QString("127.0.0.1:%1 %2").arg(given.Port()).arg(StatefulSearchServer::kUser));
    ASSERT_TRUE(onlyRow("Given"));
    modal_driver::WhenModal([&](QWidget* dialog) {
        modal_driver::Fill(dialog, "host", "127.0.0.1");
        modal_driver::Fill(dialog, "port", QString::number(chosen.Port()));
        modal_driver::Fill(dialog, "user", StatefulSearchServer::kUser);
        modal_driver::Fill(dialog, "password", StatefulSearchServer::kPassword);
        modal_driver::Press(dialog, "connect");
    });
    window->ConnectToServer();
    ASSERT_TRUE(WaitUntil([&] { return onlyRow("Chosen"); }));
    EXPECT_EQ(window->GetConnectionTextLabel()->text(),
              QString("Connected To: admin@127.0.0.1:%1").arg(chosen.Port()));
    // The chosen server stops answering one poll, as a server that restarts: the window lets go of the
    // connection and its tick connects again.
    const uint32_t givenLogins = given.Model().Calls("LoginEx2");
    ASSERT_EQ(chosen.Model().Calls("LoginEx2"), 1u);
    chosen.Model().FailOperation("GetStatusEx", 1);
    ASSERT_TRUE(WaitUntil([&] { return window->GetAutoConnect() && chosen.Model().Calls("LoginEx2") == 2; }))
        << "logins at the command line's server: " << given.Model().Calls("LoginEx2") - givenLogins;
    ASSERT_TRUE(WaitUntil([&] { return onlyRow("Chosen"); }));
    EXPECT_EQ(given.Model().Calls("LoginEx2"), givenLogins);
    EXPECT_EQ(window->GetConnectionTextLabel()->text(),
              QString("Connected To: admin@127.0.0.1:%1").arg(chosen.Port()));
}

TEST(TrovixClnProfile, ChangedServerCertificateIsShownAndStopsTheRetries) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    ClnTestWindow window;
    window.WriteProfile(ConnectionTo(server));
    // A pin of another certificate for this server's address, as after a server was replaced.
    const std::string pins = window.Dir() + "/pins";
    {
        std::ofstream out(pins);
        out << "127.0.0.1:" << server.Port() << " " << std::string(64, 'a') << "\n";
    }
    GuiPromptScript prompts;
    ASSERT_TRUE(window.Start({}, pins));
    ASSERT_TRUE(WaitUntil([&] { return !prompts.GetAsked().empty(); }));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Error");
    EXPECT_TRUE(prompts.GetAsked()[0].text.contains("has changed"))
        << prompts.GetAsked()[0].text.toStdString();
    EXPECT_TRUE(prompts.GetAsked()[0].text.contains(QString::fromStdString(pins)));
    EXPECT_EQ(window->GetAutoConnect(), 0);
    EXPECT_EQ(window->GetInterface(), nullptr);
    // No silent retry follows: the next reconnect slot (tick 6) passes without a login or a box.
    ASSERT_TRUE(WaitUntil([&] { return window->GetTickCount() >= 8; }));
    EXPECT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(server.Model().Calls("LoginEx2"), 0u);
}

// The copy of the profile that was kept aside ("_client.cfg.bad-..."), empty when there is none.
std::string KeptProfile(const std::string& file) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        if (entry.path().filename().string().rfind("_client.cfg.bad-", 0) == 0) return entry.path().string();
    return {};
}

TEST(TrovixClnProfile, CorruptProfileWarnsAndStartsWithDefaults) {
    ClnTestWindow window;
    window.WriteProfile(ClnConnection());
    const std::string file = window.ProfilePath();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "TRVCFG01 not a configuration";
    }
    GuiPromptScript prompts;
    ASSERT_EQ(window.Load(), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Warning");
    // Defaults were written and the damaged file kept aside, where the warning says.
    const std::string kept = KeptProfile(file);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              "User configuration file is corrupted. It was kept as " + kept +
                  ".\nResetting the current user profile to the default configuration.");
    EXPECT_TRUE(window->IsProfileLoaded());
    QEL_Config product(0xFFFFFFFFu);
    ZOT_SearchConfigUser reread(&product, nullptr);
    ASSERT_TRUE(reread.Init(&product, "_client"));
    EXPECT_TRUE(reread.LoadConfig(&product));
}

// A profile cut short while its previous version is whole: the main window and the reports viewer
// alike take the previous version, say where the damaged copy went, and their saves at exit leave a
// backup of what the user had, never of defaults.
TEST(TrovixClnProfile, DamagedProfileGivesWayToItsBackupInEveryMode) {
    for (const bool viewer : {false, true}) {
        SCOPED_TRACE(viewer ? "reports viewer" : "main window");
        ClnTestWindow window;
        ClnConnection earlier;
        earlier.host = "earlier.example";
        window.WriteProfile(earlier);
        ClnConnection later;
        later.host = "later.example";
        window.WriteProfile(later); // the earlier one becomes "_client.cfg.bak"
        const std::string file = window.ProfilePath();
        std::filesystem::resize_file(file, 100);
        GuiPromptScript prompts;
        ZOT_ConfigObj params("Params");
        std::unique_ptr<ZOT_ClnReportsGui> reports;
        ZOT_SearchConfigUser* profile = nullptr;
        if (viewer) {
            reports = std::make_unique<ZOT_ClnReportsGui>(qApp, &params);
            ASSERT_EQ(reports->LoadConfig(), 1);
            profile = reports->GetClientProfile();
        } else {
            ASSERT_EQ(window.Load(), 1);
            profile = window->GetClientProfile();
        }
        EXPECT_STREQ(profile->GetConnectHostName(), "earlier.example");
        const std::string kept = KeptProfile(file);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(std::filesystem::file_size(kept), 100u);
        if (!viewer) {
            ASSERT_EQ(prompts.GetAsked().size(), 1u);
            EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
                      "User configuration file does not load. It was kept as " + kept +
                          ".\nThe previous version " + file + ".bak was loaded.");
        }
        // A change saved, then the exit's save.
        profile->SetConnectUserName("changed");
        uint32_t error = 0;
        ASSERT_TRUE(profile->SaveConfig(&error)) << error;
        reports.reset();
        window.Close();
        QEL_Config product(0xFFFFFFFFu);
        ZOT_SearchConfigUser backup(&product, nullptr);
        ASSERT_TRUE(backup.Init(&product, "_client"));
        backup.SetConfigFileName((file + ".bak").c_str());
        ASSERT_TRUE(backup.LoadConfig(&product, &error)) << error;
        EXPECT_STREQ(backup.GetConnectHostName(), "earlier.example");
    }
}

TEST(TrovixClnProfile, MissingProfileStartsQuietlyWithDefaults) {
    ClnTestWindow window;
    GuiPromptScript prompts;
    ASSERT_EQ(window.Load(), 1);
    EXPECT_TRUE(prompts.GetAsked().empty());
    EXPECT_TRUE(std::filesystem::exists(window.ProfilePath()));
}

TEST(TrovixClnProfile, ServersProductConfigurationKeepsTheProfileInTheUsersFolder) {
    ClnTestWindow window;
    // The installed product configuration is the server's (product 129), as beside a running server.
    QEL_Config server(QEL_PRODUCT_SERVER);
    server.SetRootDir((window.Dir() + "/server-root").c_str());
    uint32_t error = 0;
    ASSERT_TRUE(server.Init((window.Dir() + "/trovsr.cfg").c_str(), &error));
    ASSERT_TRUE(server.SaveConfig(&error)) << error;
    GuiPromptScript prompts;
    ASSERT_EQ(window.Load(), 1);
    EXPECT_TRUE(prompts.GetAsked().empty());
    EXPECT_EQ(std::string(window->GetClientProfile()->GetConfigFileName()), window.ProfilePath());
    EXPECT_TRUE(std::filesystem::exists(window.ProfilePath()));
    EXPECT_FALSE(std::filesystem::exists(window.Dir() + "/server-root/_client.cfg"));
}

TEST(TrovixClnProfile, UnusableProductConfigurationStops) {
    ClnTestWindow window;
    GuiPromptScript prompts;
    EXPECT_EQ(window.Load({"-conf_name"}), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Error");
    EXPECT_EQ(prompts.GetAsked()[0].text, "Unable to load product configuration.");
    EXPECT_FALSE(window->IsProfileLoaded());
}

} // namespace trovix_cln_network_test
