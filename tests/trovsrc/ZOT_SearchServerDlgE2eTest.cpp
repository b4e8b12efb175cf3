// The server file-system browser against the built trovsrs: a real folder of the server machine, the
// way up to the disk list, and a missing folder told with its reason.
#include "common/GuiPromptScript.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/network/ZOT_SearchServerDlg.h"
#include "trovsrs/ServerProcess.h"

#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace search_server_dlg_e2e_test {

using server_process::ServerProcess;

// Runs the whole path with a real server process: start, log in, list a folder, fail on a missing
// one, then climb out.
TEST(SearchServerDlgE2E, BrowsesAGeneratedFolderAndClimbsToTheDisks) {
    ServerProcess server{test_paths::kProgram};
    ASSERT_EQ(server.Start(), 1);
    // The login below needs the password the server made at its first start, so it can be read
    // only once Start has succeeded.
    const std::string password = server.FirstStartPassword();
    auto admin = server.Login(QEL_DEFAULT_LOGIN_USER, password.c_str());
    ASSERT_TRUE(admin);
    // Links in the temporary path are resolved first, so that the path can be compared as plain
    // text with GetCurrentPath later.
    const std::string folder = std::filesystem::canonical(server.Root()).string() + "/browse";
    std::filesystem::create_directories(folder + "/sub");
    std::ofstream(folder + "/one.txt") << "one";

    // The dialog gets plain pointers to config, user and admin, so all three are declared before
    // it and outlive it.
    QEL_Config config(129);
    ZOT_SearchConfigUser user(&config, nullptr);
    GuiPromptScript prompts;
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &config, &user, admin.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* view = dialog.findChild<QTreeWidget*>("view");
    ASSERT_GT(view->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.windowTitle().endsWith(" - Server File System"));

    auto* location = dialog.findChild<QLineEdit*>("location");
    location->setText(QString::fromStdString(folder));
    // Emitting the signal stands in for the Enter key and needs neither focus nor a visible
    // window.
    emit location->returnPressed();
    // On failure the first prompt is printed, since it usually holds the server's reason.
    ASSERT_EQ(dialog.GetViewMode(), 1u) << (prompts.GetAsked().empty() ? std::string()
                                                                        : prompts.GetAsked()[0].text.toStdString());
    ASSERT_EQ(view->topLevelItemCount(), 2);
    // Folders come before files: by name alone, "one.txt" would precede "sub".
    EXPECT_EQ(view->topLevelItem(0)->text(1), "sub");
    EXPECT_EQ(view->topLevelItem(1)->text(1), "one.txt");

    const std::string missing = folder + "/gone";
    location->setText(QString::fromStdString(missing));
    emit location->returnPressed();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    // Only the start and end of the message are compared; the reason in the brackets is left open.
    EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith("Cannot open directory (")) << prompts.GetAsked()[0].text.toStdString();
    EXPECT_TRUE(prompts.GetAsked()[0].text.endsWith(QString::fromStdString(") - " + missing)));
    EXPECT_EQ(dialog.GetCurrentPath(), folder);

    // Up climbs folder by folder; at "/" (or a mount point) the disks come back.
    auto* up = dialog.findChild<QToolButton*>("up");
    // The limit of 64 clicks keeps a stuck Up button from looping forever.
    for (int i = 0; i < 64 && dialog.GetViewMode() == 1; ++i)
        up->click();
    EXPECT_EQ(dialog.GetViewMode(), 0u);
    EXPECT_STREQ(dialog.GetCurrentPath(), "");
    EXPECT_GT(view->topLevelItemCount(), 0);
    // Still the one prompt from the missing folder, so climbing raised no error.
    EXPECT_EQ(prompts.GetAsked().size(), 1u);
}

} // namespace search_server_dlg_e2e_test
