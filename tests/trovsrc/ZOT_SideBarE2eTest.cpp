// The main window's side bar against the built trovsrs: four panels from the profile, fed by the
// server's status at every poll.
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_MultiViewHeader.h"
#include "trovsrc/sidebar/ZOT_MultiViewStatus.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <iterator>
#include <string>

namespace side_bar_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using server_process::ServerProcess;

// Two clients share one server here: the admin session changes the data, and the window under test
// must show the change without any action of its own.
TEST(SideBarE2e, FourPanelsFedByTheServer) {
    ServerProcess server{test_paths::kProgram};
    ASSERT_EQ(server.Start(), 1);
    // The login below needs this password, and the window's profile reuses it for the same user.
    const std::string password = server.FirstStartPassword();
    auto admin = server.Login(QEL_DEFAULT_LOGIN_USER, password.c_str());
    ASSERT_TRUE(admin);
    uint32_t id = 0;
    // The command is added before the window starts, so 1 is the count it should show first. The
    // id is filled in but not used.
    ASSERT_EQ(admin->AddCommand("E2E Side", &id), 1);
    // The order matters: panel i takes kinds[i] and is later compared with titles[i].
    const uint32_t kinds[] = {ZOT_SideBarPlan::KIND_PROCESS, ZOT_SideBarPlan::KIND_TASKS,
                              ZOT_SideBarPlan::KIND_SPACE, ZOT_SideBarPlan::KIND_DISK_ACTIVITY};
    ClnConnection connection;
    connection.port = server.GetPort();
    connection.user = QEL_DEFAULT_LOGIN_USER;
    connection.password = password;
    ClnTestWindow window;
    // The profile has to be written before Start so that the window comes up with these panels.
    // The children are named "0" to "3", each with its kind in "ViewMode".
    window.WriteProfile(connection, [&](ZOT_SearchConfigUser* profile) {
        ZOT_ConfigObj* plan = profile->GetCustomConfigs()->AddConfigObj("SideBar");
        for (size_t i = 0; i < std::size(kinds); ++i)
            plan->AddConfigObj(std::to_string(i).c_str())->AddField("ViewMode", kinds[i]);
    });
    ASSERT_TRUE(window.Start({}, server.Root() + "/client-pins"));
    // The connection is made while the window runs, so the test waits for the interface before it
    // looks at any panel.
    ASSERT_TRUE(WaitUntil([&] { return window->GetInterface() != nullptr; })) << "no connection";
    ZOT_SideBar* sideBar = window->GetSideBar();
    ASSERT_NE(sideBar, nullptr);
    ASSERT_EQ(sideBar->GetPanels().size(), 4u);
    const char* titles[] = {"Process Status", "Tasks", "Disk Space Monitor", "Disk Activity Monitor"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sideBar->GetPanels()[i]->GetHeader()->GetTitleLabel()->text(), titles[i]);
    // Panel 0 was stored as KIND_PROCESS and must hold a status view; a different view gives null
    // and ends the test here.
    auto* process = dynamic_cast<ZOT_MultiViewStatus*>(sideBar->GetPanels()[0]->GetView());
    ASSERT_NE(process, nullptr);
    // The "Commands" row follows the server: one command, then two once another administrator adds one.
    const uint32_t kCommandsRow = 1;
    // Seeing "1" first shows that the later "2" is a real update and not a value that was there
    // all along.
    EXPECT_TRUE(WaitUntil([&] { return process->GetList()->GetValue(kCommandsRow) == "1"; }))
        << process->GetList()->GetValue(kCommandsRow).toStdString();
    // Added through the other session, so the window can learn of it only from the server.
    ASSERT_EQ(admin->AddCommand("E2E Side Two", &id), 1);
    EXPECT_TRUE(WaitUntil([&] { return process->GetList()->GetValue(kCommandsRow) == "2"; }))
        << process->GetList()->GetValue(kCommandsRow).toStdString();
    EXPECT_FALSE(modal_driver::Shot(sideBar, "trovsrc", "side_bar_four_panels_e2e").empty());
    EXPECT_FALSE(modal_driver::Shot(window.Get(), "trovsrc", "main_window_e2e").empty());
}

} // namespace side_bar_e2e_test
