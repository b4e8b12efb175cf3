// The client window against a server that stopped answering (a relay that holds back every byte the
// server sends): each road that calls the server leaves the window serving its events while the call is
// out, a call that takes more than a moment shows a wait box whose Cancel ends it, and the background
// poll and reconnect never hold the window. Shown by events: a timer of the GUI thread runs while the
// call is still out.
#include "trovsrc/window/ZOT_ClnCallRunner.h"

#include "common/ClippedWidgets.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StallRelay.h"
#include "common/StatefulSearchServer.h"
#include "libkor/threads/ZOT_Event.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/window/ZOT_ClnWaitDlg.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

namespace cln_call_runner_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;

// The wait box of a call, when one shows.
QWidget* WaitBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("serverWait").toBool()) return w;
    return nullptr;
}

class ClnCallRunner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        m_server.Model().AddNamedCommand("Big");
        ClnConnection connection;
        connection.port = m_relay.Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.PinFile()));
        ASSERT_TRUE(WaitUntil([&] {
            return m_window->GetInterface() && m_window->GetCommandView()->topLevelItemCount() == 1;
        }));
    }
    void TearDown() override { m_relay.Release(); }
    [[nodiscard]] bool CallOut() {
        return m_window.Get() && m_window->GetInterface() &&
               ZOT_ClnCallRunner::Get()->IsBusy(m_window->GetInterface());
    }

    StatefulSearchServer m_server;
    StallRelay m_relay{m_server.Port()};
    ClnTestWindow m_window;
};

// Each road's first call meets the stopped server: the GUI thread's timer keeps running while the call
// is out, the wait box shows, Cancel ends the road, and once the server answers again so does the window.
TEST_F(ClnCallRunner, EveryRoadLeavesTheWindowServingAndCancelEndsIt) {
    struct Road {
        const char* name;
        std::function<void(ZOT_TrovixCln*)> run;
    };
    const Road roads[] = {
        {"double-click in the command list",
         [](ZOT_TrovixCln* w) {
             QTreeWidgetItem* row = w->GetCommandView()->topLevelItem(0);
             w->GetCommandView()->setCurrentItem(row);
             row->setSelected(true);
             w->CommandClicked(row, 1);
         }},
        {"options", [](ZOT_TrovixCln* w) { w->AdvancedOptions(); }},
        {"batch commands", [](ZOT_TrovixCln* w) { w->ManageBatchCommands(); }},
        {"periodic jobs", [](ZOT_TrovixCln* w) { w->SchedulePeriodicJobs(); }},
        {"disk space monitors", [](ZOT_TrovixCln* w) { w->ManageSpaceMonitors(); }},
        {"network shares", [](ZOT_TrovixCln* w) { w->ManageNetworkShares(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // No poll of the window's own is out when the road begins.
        ASSERT_TRUE(WaitUntil([&] { return !CallOut(); }));
        GuiPromptScript prompts;
        int beatsWhileOut = 0;
        bool boxShown = false;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            if (CallOut()) ++beatsWhileOut;
            QWidget* box = WaitBox();
            if (box && !boxShown) {
                boxShown = true;
                EXPECT_TRUE(modal_driver::Press(box, "cancel"));
            }
        });
        beat.start();
        const uint32_t errorsBefore = m_window->GetErrorCount();
        m_relay.StallAfter(0);
        road.run(m_window.Get());
        beat.stop();
        m_relay.Release();
        EXPECT_GT(beatsWhileOut, 0) << "no timer ran while the call was out";
        EXPECT_TRUE(boxShown) << "no wait box with Cancel";
        // What the road logged reaches the window through posted events, which this one follows.
        bool logged = false;
        QTimer::singleShot(0, [&] { logged = true; });
        ASSERT_TRUE(WaitUntil([&] { return logged; }));
        EXPECT_EQ(m_window->GetErrorCount(), errorsBefore) << "a cancel the user chose was told as an error";
        EXPECT_EQ(WaitBox(), nullptr);
        // The same connection answers again once the server does.
        ASSERT_NE(m_window->GetInterface(), nullptr);
        EXPECT_EQ(m_window->UpdateStatus(), 1);
    }
}

// The side bar's status poll runs in the background: with the server stopped the window's events go on
// while the poll is out, and no box shows for it.
TEST_F(ClnCallRunner, TheStatusPollNeverHoldsTheWindow) {
    const uint32_t before = m_server.Model().Calls("GetStatusEx");
    m_relay.StallAfter(0);
    // A poll went out and its answer is held back.
    ASSERT_TRUE(WaitUntil([&] { return m_server.Model().Calls("GetStatusEx") > before && CallOut(); }));
    bool ran = false, outThen = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        outThen = CallOut();
    });
    ASSERT_TRUE(WaitUntil([&] { return ran; }));
    EXPECT_TRUE(outThen) << "the posted event ran only after the poll had ended";
    // Looked for while the window serves its events: how long says nothing of the machine's speed.
    EXPECT_FALSE(WaitUntil([] { return WaitBox() != nullptr; }, 1000)) << "a wait box for the poll";
    // The answer comes once the server sends again, and the list is read anew.
    m_relay.Release();
    ASSERT_TRUE(WaitUntil([&] { return !CallOut(); }));
    EXPECT_NE(m_window->GetInterface(), nullptr);
}

// The reconnect (TCP, TLS handshake, login) runs in the background: the window's events go on while the
// handshake waits on a server that says nothing, and the window takes the connection once it answers.
TEST_F(ClnCallRunner, TheReconnectRunsInTheBackground) {
    m_window->Disconnect();
    m_relay.StallAfter(0);
    m_window->DefaultConnect();
    EXPECT_TRUE(m_window->IsConnecting());
    EXPECT_EQ(m_window->GetInterface(), nullptr);
    bool ran = false, connectingThen = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        connectingThen = m_window->IsConnecting();
    });
    ASSERT_TRUE(WaitUntil([&] { return ran; }));
    EXPECT_TRUE(connectingThen) << "the posted event ran only after the connect had ended";
    m_relay.Release();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
    EXPECT_FALSE(m_window->IsConnecting());
}

// The wait box whole at the font sizes of ordinary desktops; Cancel sets the call's stop at once and the
// box stays until the call has ended.
TEST(ZOT_ClnWaitDlg, WholeAtEverySizeAndCancelStopsTheCall) {
    for (int points : {9, 13}) {
        clipped_widgets::AppFont font(points);
        ZOT_Event cancel;
        ZOT_ClnWaitDlg box(nullptr, &cancel);
        box.show();
        ASSERT_TRUE(WaitUntil([&] { return box.isVisible(); }));
        const auto cut = clipped_widgets::ClippedControls(&box);
        EXPECT_TRUE(cut.empty()) << points << " pt: " << ::testing::PrintToString(cut);
        const std::string shot = "server-wait-" + std::to_string(points) + "pt";
        EXPECT_FALSE(modal_driver::Shot(&box, "trovsrc", shot.c_str()).empty());
        EXPECT_TRUE(modal_driver::Press(&box, "cancel"));
        EXPECT_EQ(cancel.IsSet(), 1);
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(modal_driver::TextOf(&box, "waitText"), "Cancelling ...");
    }
}

} // namespace cln_call_runner_test
