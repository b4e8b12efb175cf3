/*
 * Exercises the client's work with network shares and the server's file system, from the function
 * that connects one share to the share list, the drive dialog, the server browser and the network
 * search. The first test calls the connect function directly with a table of inputs; the others go
 * through a running window. Handlers for modal dialogs are registered before the window call that
 * opens them, as that call blocks. Results are checked on both sides: drives, logins and call
 * counts in the server model, prompts and titles in the client. A second logged-in client stands
 * for another user where the stored list matters.
 */
#include "common/FakeNetEnumBackend.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "libqeg/rules/ZOT_InputsWidget.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/network/ZOT_ServerPathChooser.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace trovix_cln_shares_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using cln_test::LogCapture;
using modal_driver::Fill;
using modal_driver::Press;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;

// The share list's control of one share: what reaches the server for every kind of entry.
TEST(TrovixClnNetShareCtrl, SendsTheEntrysOwnNamesAndLoginOnly) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    auto client = server.ConnectAndLogin<ZOT_SearchInterface>();
    ASSERT_TRUE(client);
    struct Row {
        int mapped;
        int ownLogin;
        uint32_t code;
        int result;
        const char* connected; // the drive the server holds afterwards ("" none)
        const char* login;     // the login sent with a connect
        const char* resource;  // the name sent with a disconnect
    };
    // Code 0 connects, 1 disconnects and 2 is refused. With mapped and ownLogin set, a connect
    // leaves "docs=//nas/docs" and sends "ann:pw"; with neither it leaves "=//nas/docs" and sends
    // ":". A disconnect names the drive, "docs", if mapped and the share, "//nas/docs", if not.
    const Row rows[] = {
        {0, 0, 0, 1, "=//nas/docs", ":", nullptr},     {1, 0, 0, 1, "docs=//nas/docs", ":", nullptr},
        {0, 1, 0, 1, "=//nas/docs", "ann:pw", nullptr}, {1, 1, 0, 1, "docs=//nas/docs", "ann:pw", nullptr},
        {0, 0, 1, 1, "", nullptr, "//nas/docs 1"},     {1, 1, 1, 1, "", nullptr, "docs 1"},
        {0, 0, 2, 0, "", nullptr, nullptr},            {1, 1, 2, 0, "", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mapped << row.ownLogin << row.code);
        server.Model().ResetCalls();
        ZOT_NetShareInfo share;
        share.SetShareName("//nas/docs");
        // Drive name, user and password are filled in for all rows, so the two flags alone decide
        // whether they are sent. A row with a flag at 0 fails if the value goes out anyway.
        share.SetAssignDriveLetter(row.mapped);
        share.SetDriveLetter("docs");
        share.SetUseCustomLogin(row.ownLogin);
        share.SetUserName("ann");
        share.SetPassword("pw");
        // A disconnect needs the drive connected first.
        if (row.code == 1) {
            ASSERT_EQ(TrovixClnNetShareCtrl(&share, 0, client.get()), 1);
        }
        // Counted after the preparing connect above, so that its login is not taken for one of the
        // call under test.
        const size_t logins = server.Model().DriveLogins().size();
        const size_t disconnects = server.Model().DriveDisconnects().size();
        LogCapture log;
        EXPECT_EQ(TrovixClnNetShareCtrl(&share, row.code, client.get()), row.result);
        const std::vector<std::string> drives = server.Model().ConnectedDrives();
        if (*row.connected) {
            EXPECT_EQ(drives, std::vector<std::string>{row.connected});
        } else {
            EXPECT_TRUE(drives.empty());
        }
        // A null login or resource means that the row makes no statement about it, so the lists
        // are not looked at.
        if (row.login) {
            ASSERT_EQ(server.Model().DriveLogins().size(), logins + 1);
            EXPECT_EQ(server.Model().DriveLogins().back(), row.login);
        }
        if (row.resource) {
            ASSERT_EQ(server.Model().DriveDisconnects().size(), disconnects + 1);
            EXPECT_EQ(server.Model().DriveDisconnects().back(), row.resource);
        }
        if (row.code == 2) {
            EXPECT_EQ(log.Count("TrovixClnNetShareCtrl: invalid net share control code - 2"), 1u);
            // The invalid code is turned down before anything is sent. This holds because the
            // record was reset at the top of the row and code 2 needs no preparing connect.
            EXPECT_EQ(server.Model().TotalCalls(), 0u);
        }
        // Leave no drive for the next row.
        if (row.code == 0) {
            ASSERT_EQ(TrovixClnNetShareCtrl(&share, 1, client.get()), 1);
        }
    }
    // A new capture for the two calls after the table, so lines logged by the rows are not counted
    // here.
    LogCapture log;
    ZOT_NetShareInfo share;
    // Without an interface the call returns 0 and logs the reason.
    EXPECT_EQ(TrovixClnNetShareCtrl(&share, 0, nullptr), 0);
    EXPECT_EQ(log.Count("TrovixClnNetShareCtrl: server control is not set"), 1u);
    // A disconnect of a drive the server does not hold is logged with the server's reason.
    share.SetShareName("//nas/none");
    EXPECT_EQ(TrovixClnNetShareCtrl(&share, 1, client.get()), 0);
    EXPECT_EQ(log.Count("Cannot disconnect network share (No such file or directory)."), 1u);
}

class TrovixClnShares : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        m_server.Model().AddNamedCommand("Documents");
        ClnConnection connection;
        connection.port = m_server.Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.PinFile()));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 1; }));
    }
    // One stored share on the server.
    void StoreShare() {
        // Stored over a connection of its own, as another client would do it, and before the
        // window opens its share list.
        auto other = m_server.ConnectAndLogin<ZOT_SearchInterface>();
        ASSERT_TRUE(other);
        ZOT_NetShareList shares;
        auto* share = new ZOT_NetShareInfo();
        share->SetShareName("//nas/docs");
        ASSERT_EQ(shares.AddShare(share), 1);
        ASSERT_EQ(other->SetNetShareList(&shares), 1);
    }

    // Destroyed in reverse order: first the prompt script, then the window, and last the server it
    // talks to.
    StatefulSearchServer m_server;
    ClnTestWindow m_window;
    GuiPromptScript m_prompts;
};

// Shares connected from the list stay connected, but a cancelled list is never stored.
TEST_F(TrovixClnShares, CancelledShareListStoresNothingEvenAfterConnecting) {
    StoreShare();
    // Cancel comes first: it stores nothing, so the OK round opens on the same single share.
    for (const char* ending : {"cancel", "ok"}) {
        SCOPED_TRACE(ending);
        // StoreShare has itself sent a SetNetShareList, and the rounds follow one another. Without
        // the reset these calls would be added to the counts below.
        m_server.Model().ResetCalls();
        int suspended = -1;
        WhenModal([&](QWidget* dialog) {
            suspended = m_window->GetSuspendCount();
            auto* list = dialog->findChild<QTreeWidget*>("shareList");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->topLevelItemCount(), 1);
            // The connect button works on the current row, so one is chosen first.
            list->setCurrentItem(list->topLevelItem(0));
            Press(dialog, "connect");
            Press(dialog, ending);
        });
        m_window->ManageNetworkShares();
        EXPECT_GT(suspended, 0);
        // One connect in both rounds, as the button acts on the server at once, while the list is
        // sent only by OK.
        EXPECT_EQ(m_server.Model().Calls("ConnectNetworkDrive"), 1u);
        EXPECT_EQ(m_server.Model().Calls("SetNetShareList"), std::string(ending) == "ok" ? 1u : 0u);
    }
}

// Another client stores the share list while the editor is open: OK is refused with the server's words
// and the other client's list stays.
TEST_F(TrovixClnShares, AListStoredByAnotherClientMeanwhileIsNotOverwritten) {
    // The handler runs with the editor already open, so the editor holds the list as it was before
    // the other client's change. That order is what makes the later OK out of date.
    WhenModal([&](QWidget* dialog) {
        auto other = m_server.ConnectAndLogin<ZOT_SearchInterface>();
        ASSERT_TRUE(other);
        ZOT_NetShareList theirs;
        // The other client starts from the list the server holds now and adds to it, so its own
        // store is accepted.
        ASSERT_EQ(other->GetNetShareList(&theirs), 1);
        auto* share = new ZOT_NetShareInfo();
        share->SetShareName("//nas/theirs");
        ASSERT_EQ(theirs.AddShare(share), 1);
        ASSERT_EQ(other->SetNetShareList(&theirs), 1);
        Press(dialog, "ok");
    });
    m_window->ManageNetworkShares();
    ASSERT_EQ(m_prompts.GetAsked().size(), 1u);
    // Compared with the shared constant and searched for within the text, so words around the
    // server's message do not matter.
    EXPECT_NE(m_prompts.GetAsked()[0].text.toStdString().find(ZOT_EditRevision::CHANGED_MEANWHILE),
              std::string::npos)
        << m_prompts.GetAsked()[0].text.toStdString();
    // Read back over a new connection, so the answer is what the server holds and not what one of
    // the two editors kept.
    auto reader = m_server.ConnectAndLogin<ZOT_SearchInterface>();
    ASSERT_TRUE(reader);
    ZOT_NetShareList stored;
    ASSERT_EQ(reader->GetNetShareList(&stored), 1);
    EXPECT_TRUE(stored.IsShareExists("//nas/theirs"));
}

TEST_F(TrovixClnShares, ConnectDriveTellsTheOutcome) {
    WhenModal([](QWidget* dialog) {
        Fill(dialog, "remoteName", "//nas/docs");
        // The server offers no free names: the mount name is typed.
        dialog->findChild<QComboBox*>("mountName")->setEditText("docs");
        Press(dialog, "ok");
    });
    EXPECT_EQ(m_window->DoConnectNetworkDrive(), 1);
    EXPECT_EQ(m_server.Model().ConnectedDrives(), std::vector<std::string>{"docs=//nas/docs"});
    ASSERT_FALSE(m_prompts.GetAsked().empty());
    // Only the last prompt is compared, as the check before it allows for more than one.
    EXPECT_EQ(m_prompts.GetAsked().back().text, "Network Drive Successfully Connected");

    WhenModal([](QWidget* dialog) { Press(dialog, "cancel"); });
    // A cancel returns 0 like a failure, but it sends nothing: the drive from the first round
    // remains the only one.
    EXPECT_EQ(m_window->DoConnectNetworkDrive(), 0);
    EXPECT_EQ(m_server.Model().ConnectedDrives().size(), 1u);

    // Set after the first two rounds, so the single failure meets the third connect. The drive
    // count then stays at 1 instead of rising to 2.
    ASSERT_EQ(m_server.Model().FailOperation("ConnectNetworkDrive", 1), 1);
    WhenModal([](QWidget* dialog) {
        Fill(dialog, "remoteName", "//nas/more");
        Press(dialog, "ok");
    });
    EXPECT_EQ(m_window->DoConnectNetworkDrive(), 0);
    EXPECT_EQ(m_prompts.GetAsked().back().text, "Cannot communicate with the Trovix Server.");
    EXPECT_EQ(m_server.Model().ConnectedDrives().size(), 1u);
}

TEST_F(TrovixClnShares, ViewServerOpensTheBrowserWithThePollSuspended) {
    QString title;
    int suspended = -1;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        // Read while the browser is open; the count has to be above zero here and back at zero
        // after ViewServer returns.
        suspended = m_window->GetSuspendCount();
        Press(dialog, "close");
    });
    m_window->ViewServer();
    EXPECT_EQ(title, "LOOPBACK-TEST-SERVER - Server File System");
    EXPECT_GT(suspended, 0);
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

// "Browse Server ..." adds what the user picked in the server browser; closing it adds nothing.
TEST_F(TrovixClnShares, BrowseServerAddsThePickedDisks) {
    ZOT_DiskVolume volume;
    volume.SetPath("/srv/data");
    volume.SetType(ZOT_VOLUME_FIXED);
    // Added before the browser opens, so that it has one disk to list.
    m_server.Model().AddVolume(volume);
    ZOT_InputsWidget inputs(nullptr, nullptr, nullptr, nullptr, "Inputs", 0);
    // Attach gives the inputs widget its extra button and ties it to the window. The widget is
    // built on its own here, so the button cannot be looked up before this.
    ZOT_ServerPathChooser::Attach(&inputs, m_window.Get());
    auto* button = inputs.findChild<QToolButton*>("extraInput");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Browse Server ...");
    WhenModal([](QWidget* dialog) { Press(dialog, "close"); });
    button->click();
    // The first click ends with close, so nothing may be added. The second click then starts from
    // an empty list, and the count of 1 below comes from the pick alone.
    EXPECT_EQ(inputs.GetInputCount(), 0u);
    WhenModal([](QWidget* dialog) {
        auto* view = dialog->findChild<QTreeWidget*>("view");
        ASSERT_EQ(view->topLevelItemCount(), 1);
        view->setCurrentItem(view->topLevelItem(0));
        // The search button of the browser confirms the chosen row and ends the dialog, here used
        // to hand the disk to the inputs.
        Press(dialog, "search");
    });
    button->click();
    ZOT_List<uint32_t> shown;
    ASSERT_EQ(inputs.UpdateInputs(&shown), 1);
    ASSERT_EQ(shown.Count(), 1u);
    EXPECT_STREQ(shown.GetHead()->GetName(), "/srv/data");
}

// The network search lists the typed hosts through the backend and shows what it found, servers or shares.
TEST_F(TrovixClnShares, NetworkSearchShowsTheChosenView) {
    // Answers the search in place of the network, so the outcome does not depend on hosts that
    // exist where the test runs.
    test_netenum::FakeNetEnumBackend backend;
    m_window->SetNetEnumBackend(&backend);
    for (const char* view : {"serversView", "sharesView"}) {
        SCOPED_TRACE(view);
        QString title, status;
        // Three dialogs follow one another within a single SearchNetwork call: mode, progress,
        // result. The handler for the next one is registered from inside the one before, ahead of
        // the press or the end that brings it up.
        WhenModal([&](QWidget* mode) {
            mode->findChild<QPlainTextEdit*>("hosts")->setPlainText("alpha\nbeta");
            mode->findChild<QRadioButton*>(view)->setChecked(true);
            // The progress closes by itself when the run ends; then the result dialog comes up.
            WhenModal([&](QWidget* progress) {
                WhenModal([&](QWidget* result) {
                    title = result->windowTitle();
                    auto* label = result->findChild<QWidget*>("status");
                    // The label is looked up inside the status widget, and the text stays empty if
                    // the result dialog has none. Only the servers view is checked for it.
                    status = label ? label->findChild<QLabel*>("statusText")->text() : QString();
                    Press(result, "close");
                });
                (void)progress;
            });
            Press(mode, "ok");
        });
        m_window->SearchNetwork();
        if (std::string(view) == "serversView") {
            EXPECT_EQ(title, "Network Servers and NAS Storage Devices");
            // The two servers are the typed hosts alpha and beta; the 4 shares are the total the
            // backend reports for them.
            EXPECT_EQ(status, "2 Network Servers or NAS Storage Devices, 4 Selected Shares");
        } else {
            EXPECT_FALSE(title.isEmpty());
            EXPECT_NE(title, "Network Servers and NAS Storage Devices");
        }
        // Checked in both rounds: after three dialogs in a row no suspension may be left over.
        EXPECT_EQ(m_window->GetSuspendCount(), 0);
    }
}

} // namespace trovix_cln_shares_test
