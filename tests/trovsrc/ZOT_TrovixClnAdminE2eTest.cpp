// The backup and restore of the server configuration against the built trovsrs.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>

namespace trovix_cln_admin_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using server_process::ServerProcess;

// Runs a real server process and a client window connected to it, plus a separate administrator
// connection that makes changes behind the client's back. Members are destroyed in reverse order,
// so the window and the connection go before the server they talk to.
class TrovixClnAdminE2e : public ::testing::Test {
protected:
    // The order is fixed by what each step needs: the password exists once the server has started,
    // the login needs the password, and the profile needs the port. The command is added before
    // the window starts, so that seeing exactly one row proves the client has connected and loaded
    // its list.
    void SetUp() override {
        ASSERT_EQ(m_server.Start(), 1);
        m_password = m_server.FirstStartPassword();
        ASSERT_FALSE(m_password.empty());
        m_admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        ASSERT_TRUE(m_admin);
        uint32_t id = 0;
        ASSERT_EQ(m_admin->AddCommand("E2E Admin", &id), 1);
        ClnConnection connection;
        connection.port = m_server.GetPort();
        connection.user = QEL_DEFAULT_LOGIN_USER;
        connection.password = m_password;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.Root() + "/client-pins"));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 1; }));
    }
    // MaxActiveTasks as a fresh administrator connection reads it; 0 when none answers.
    uint32_t ServerMaxActiveTasks() {
        // Logs in anew at each call instead of using m_admin, so it also works after a server
        // restart has ended older connections. During the restart it returns 0, which lets a
        // waiting caller simply try again.
        auto admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        if (!admin) return 0;
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        return admin->GetUserConfig(&product, &user) ? user.GetMaxActiveTasks() : 0;
    }

    ServerProcess m_server{test_paths::kProgram};
    std::string m_password;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
    ClnTestWindow m_window;
};

TEST_F(TrovixClnAdminE2e, ARestoreBringsASettingBackAndTheClientReconnectsByItself) {
    const uint32_t before = ServerMaxActiveTasks();
    // 0 is what the helper returns on failure, so a usable starting value must be above it.
    ASSERT_GT(before, 0u);
    const std::string file = m_window.Dir() + "/server.qvk";
    {
        GuiPromptScript prompts;
        // The file choice is queued before the call that asks for it. It is not counted as a
        // prompt: the single entry expected below is the closing message.
        prompts.Choose(QString::fromStdString(file));
        m_window->BackupConfiguration();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        ASSERT_TRUE(prompts.GetAsked()[0].text.startsWith("Product configuration exported."));
    }
    // Another administrator changes a setting.
    {
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        // The whole configuration is read first and then sent back with one setting changed, so
        // the other settings go back as they were read.
        ASSERT_EQ(m_admin->GetUserConfig(&product, &user), 1);
        user.SetMaxActiveTasks(before + 3);
        user.SetServerPassword(""); // sent empty, the server keeps its own
        user.SetConnectPassword("");
        ASSERT_EQ(m_admin->SetUserConfig(&user, QEL_CONFIG_PART_ADVANCED), 1);
    }
    // Confirms that the change has arrived. Otherwise finding the old value later would not prove
    // that the restore did anything.
    ASSERT_EQ(ServerMaxActiveTasks(), before + 3);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_OK);
    prompts.Choose(QString::fromStdString(file));
    m_window->RestoreConfiguration();
    // The first prompt is the confirmation answered with OK, the second the result.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].text, "Server configuration imported.");
    // The setting is back, and the administrators can still log in.
    ASSERT_TRUE(WaitUntil([&] { return ServerMaxActiveTasks() == before; }));
    // The window is connected again after the restart, by itself.
    EXPECT_TRUE(WaitUntil(
        [&] { return m_window->GetInterface() && m_window->GetCommandView()->topLevelItemCount() == 1; }));
}

TEST_F(TrovixClnAdminE2e, AMonitorAddedInTheDialogShowsItsSizes) {
    const std::string folder = m_window.Dir() + "/watched";
    std::filesystem::create_directories(folder);
    // Gives the watched folder some content, 64 KiB.
    std::ofstream(folder + "/data.bin") << std::string(64 * 1024, 'x');
    ZOT_SpaceMonitorsDlg dialog(m_window.Get(), m_window->GetServerProductConfig(), m_window->GetServerUserConfig(),
                                nullptr, "trovsr", m_window->GetInterface(), "127.0.0.1");
    // Looks up the window's interface whenever the dialog asks for it, instead of keeping the one
    // from construction, which a reconnect can replace.
    dialog.SetInterfaceSource([&] { return m_window->GetInterface(); });
    ASSERT_EQ(dialog.FillDialog(), 1);
    // Registered first, because AddMonitor does not return until the editor has closed.
    modal_driver::WhenModal([&](QWidget* editor) {
        EXPECT_TRUE(modal_driver::Fill(editor, "path", QString::fromStdString(folder)));
        EXPECT_TRUE(modal_driver::Fill(editor, "enabled", "1"));
        // A small interval, so that the wait below for the first measured sizes stays short.
        EXPECT_TRUE(modal_driver::Fill(editor, "frequency", "1"));
        modal_driver::Press(editor, "ok");
    });
    dialog.AddMonitor();
    auto* rows = dialog.findChild<QTreeWidget*>("monitors");
    // AddMonitor has already put the new row into the list; the test has not filled it again.
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(1).toStdString(), folder);
    // Rebuilt from the server's list with its run-time data (the server's status object carries no
    // sizes, so the once-a-second refresh cannot show them).
    EXPECT_TRUE(WaitUntil([&] { return dialog.FillMonitorList() && rows->topLevelItem(0)->text(3) != "--"; }))
        << rows->topLevelItem(0)->text(2).toStdString();
    // Column 3 is what the wait looked at. The free space in column 5 must have come with the same
    // data.
    EXPECT_NE(rows->topLevelItem(0)->text(5), "--");
}

// Two clients edit one monitor: A opens its editor and sets Check Every, B sets Maximum Errors and saves;
// A's OK is refused in its editor by name, A's editor keeps what was typed, and B's change stays.
TEST_F(TrovixClnAdminE2e, TwoEditorsOfOneMonitorNeverUndoEachOther) {
    // Only the path is set. The frequency keeps its initial value, which the last checks rely on.
    ZOT_SpaceMon added;
    added.SetPath(m_window.Dir().c_str());
    ASSERT_EQ(m_admin->AddSpaceMonitor(&added), 1);
    // A second login, so that the two dialogs work over separate connections like two clients. It
    // is declared before the dialogs and therefore outlives them.
    auto other = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
    ASSERT_TRUE(other);
    // Returns a filled dialog with its single row both current and selected, ready for
    // EditMonitor. EXPECT is used because the lambda returns a value.
    auto open = [&](ZOT_SearchInterface* link) {
        auto dialog = std::make_unique<ZOT_SpaceMonitorsDlg>(
            m_window.Get(), m_window->GetServerProductConfig(), m_window->GetServerUserConfig(), nullptr,
            "trovsr", link, "127.0.0.1");
        // Always hands back the connection given to this dialog; looking it up in the window would
        // put both dialogs on the same one.
        dialog->SetInterfaceSource([link] { return link; });
        EXPECT_EQ(dialog->FillDialog(), 1);
        auto* rows = dialog->findChild<QTreeWidget*>("monitors");
        EXPECT_EQ(rows->topLevelItemCount(), 1);
        rows->setCurrentItem(rows->topLevelItem(0));
        rows->topLevelItem(0)->setSelected(true);
        return dialog;
    };
    auto a = open(m_window->GetInterface());
    auto b = open(other.get());
    GuiPromptScript prompts;
    bool stayed = false;
    int typed = 0;
    // The handlers are nested to fix the order. A's editor is open and filled in when B's handler
    // is registered; b->EditMonitor() then blocks until B has saved and closed; after that A
    // presses OK. B's save thus falls between A's read and A's save.
    modal_driver::WhenModal([&](QWidget* editorA) {
        EXPECT_TRUE(modal_driver::Fill(editorA, "frequency", "120"));
        modal_driver::WhenModal([&](QWidget* editorB) {
            EXPECT_TRUE(modal_driver::Fill(editorB, "maxErrors", "33"));
            EXPECT_TRUE(modal_driver::Press(editorB, "ok"));
        });
        b->EditMonitor();
        EXPECT_TRUE(modal_driver::Press(editorA, "ok"));
        // Read before Cancel, which closes the editor.
        stayed = editorA->isVisible();
        typed = editorA->findChild<QSpinBox*>("frequency")->value();
        EXPECT_TRUE(modal_driver::Press(editorA, "cancel"));
    });
    a->EditMonitor();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(typed, 120);
    // One prompt for both editors together: A's refusal. B's save went through without a message.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_NE(prompts.GetAsked()[0].text.toStdString().find(ZOT_EditRevision::CHANGED_MEANWHILE),
              std::string::npos)
        << prompts.GetAsked()[0].text.toStdString();
    ZOT_SpaceMonList monitors;
    ASSERT_EQ(m_admin->GetSpaceMonitorList(&monitors, 0), 1);
    ASSERT_EQ(monitors.Count(), 1u);
    // 60 is the untouched starting value and 33 is B's change, so nothing of A's 120 was stored,
    // and B's field was not put back either.
    EXPECT_EQ(monitors.GetHead()->GetData()->GetFrequency(), 60u);
    EXPECT_EQ(monitors.GetHead()->GetData()->GetMaxErrorCount(), 33u);
}

// The Advanced Options opened, another administrator saves a setting, OK: the dialog says the refusal in
// a box and stays with what was typed, and the other's change stays, where OK sent the whole configuration
// read at the opening and undid it.
TEST_F(TrovixClnAdminE2e, OptionsReadBeforeAnotherSaveAreRefusedAndKeepWhatWasTyped) {
    const uint32_t before = ServerMaxActiveTasks();
    ASSERT_GT(before, 0u);
    GuiPromptScript prompts;
    bool stayed = false;
    QString typed;
    // The dialog has read the configuration before this handler runs, so the save made first thing
    // in here makes that copy out of date.
    modal_driver::WhenModal([&](QWidget* dialog) {
        {
            QEL_Config product(QEL_PRODUCT_SERVER);
            ZOT_SearchConfigUser user(&product, nullptr);
            ASSERT_EQ(m_admin->GetUserConfig(&product, &user), 1);
            // Neither setting changed here is the one typed below: the refusal concerns the
            // configuration as a whole, not two edits of one field.
            user.SetMaxReportFiles(55);
            user.SetAdvancedOption("Save Compressed Report Files", 1);
            ASSERT_EQ(m_admin->SetUserConfig(&user, QEL_CONFIG_PART_ADVANCED), 1);
        }
        EXPECT_TRUE(modal_driver::Fill(dialog, "maxActiveTasks", QString::number(before + 1)));
        EXPECT_TRUE(modal_driver::Press(dialog, "ok"));
        // Taken before Cancel closes the dialog.
        stayed = dialog->isVisible();
        typed = modal_driver::TextOf(dialog, "maxActiveTasks");
        // The picture shows the page of the typed value.
        auto* pages = dialog->findChild<QTabWidget*>("pages");
        auto* spin = dialog->findChild<QSpinBox*>("maxActiveTasks");
        // Finds the tab that contains the field by asking each page whether it is an ancestor of
        // the field. If the tabs or the field are not found, the loop does not run and the page
        // stays as it is.
        for (int i = 0; pages && spin && i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(spin)) pages->setCurrentIndex(i);
        modal_driver::Shot(dialog, "trovsrc", "options_refused_stale");
        EXPECT_TRUE(modal_driver::Press(dialog, "cancel"));
    });
    m_window->AdvancedOptions();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(typed, QString::number(before + 1));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_NE(prompts.GetAsked()[0].text.toStdString().find(ZOT_EditRevision::CHANGED_MEANWHILE),
              std::string::npos)
        << prompts.GetAsked()[0].text.toStdString();
    QEL_Config product(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&product, nullptr);
    ASSERT_EQ(m_admin->GetUserConfig(&product, &user), 1);
    EXPECT_EQ(user.GetMaxReportFiles(), 55u);
    EXPECT_EQ(user.GetAdvancedOption("Save Compressed Report Files"), 1);
    // The typed before + 1 was not stored, while both of the other administrator's settings were.
    EXPECT_EQ(user.GetMaxActiveTasks(), before);
    // Opened again, it shows what is stored now and saves.
    modal_driver::WhenModal([&](QWidget* dialog) {
        // The same value as in the refused attempt. It is accepted now because this opening read
        // the configuration after the other save.
        EXPECT_TRUE(modal_driver::Fill(dialog, "maxActiveTasks", QString::number(before + 1)));
        EXPECT_TRUE(modal_driver::Press(dialog, "ok"));
    });
    m_window->AdvancedOptions();
    EXPECT_EQ(ServerMaxActiveTasks(), before + 1);
    ASSERT_EQ(m_admin->GetUserConfig(&product, &user), 1);
    // Still 55: the second save sent a copy that already contained the other administrator's
    // change.
    EXPECT_EQ(user.GetMaxReportFiles(), 55u);
}

} // namespace trovix_cln_admin_e2e_test
