// Pictures of the network dialogs of the GUI platform, over the fake three-server enumeration.
#include "common/FakeNetEnumBackend.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/network/ZOT_ConnectNetworkDriveDlg.h"
#include "libqeg/network/ZOT_NetEnumDlg.h"
#include "libqeg/network/ZOT_NetEnumModeDlg.h"
#include "libqeg/network/ZOT_NetShareListDlg.h"
#include "libqeg/network/ZOT_NetworkServerDlg.h"
#include "libqeg/network/ZOT_SelectCommandDlg.h"
#include "libqeg/network/ZOT_SharesDlg.h"
#include "libqel/network/ZOT_NetShareList.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

using namespace modal_driver;

namespace network_gallery_test {

using test_netenum::FakeNetEnumBackend;

// ASSERT_ ends just this function, so a dialog without a picture is reported and the gallery goes
// on to the next one. The order matters: an empty path is caught before QImage tries to load it,
// and an unreadable image before its size is measured.
void ExpectNetworkPicture(const std::string& path, const char* name) {
    ASSERT_FALSE(path.empty()) << name << ": no picture written";
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << path;
    EXPECT_GT(image.width(), 200) << path;
    EXPECT_GT(image.height(), 100) << path;
}

// The callback has to be registered before exec(), because exec() blocks in its own event loop
// until the dialog closes. The callback runs inside that loop, leaves the picture's path in the
// local variable it captured by reference, and closes the dialog so that exec() returns. The
// picture is checked afterwards, when the dialog is down.
void ShootNetworkModal(QDialog& dialog, const char* name) {
    std::string path;
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        path = Shot(d, "qeg", name);
        d->close();
    });
    dialog.exec();
    ExpectNetworkPicture(path, name);
}

TEST(DialogGallery, NetworkDialogs) {
    FakeNetEnumBackend backend;
    // The manager works on the backend's address, so the backend is declared first and outlives
    // it. The dialogs below share this one manager and the selection made here.
    ZOT_NetEnumManager manager(&backend);
    ASSERT_TRUE(test_netenum::RunFakeEnumeration(manager));
    manager.SelectAllShares(1);
    ZOT_NetEnumServer* beta = nullptr;
    ASSERT_EQ(manager.GetServer("beta", &beta), 1);
    // With all shares selected first, clearing the first share of beta leaves a mixed selection
    // for the pictures to show. The head of the list is used without a check, so the enumeration
    // must give beta at least one share.
    beta->GetShareList()->GetHead()->GetData()->SetSelected(0);
    {
        ZOT_NetEnumModeDlg dialog(nullptr);
        dialog.SetStoredShareCount(3);
        // The host text mixes both separators, comma and line break, and has a name, an address
        // and a name with a port.
        dialog.SetHostText("nas1.example.org, 192.168.1.20\nfiles:4455");
        dialog.FillDialog(1, ZOT_NETENUM_STORED_SHARES);
        ShootNetworkModal(dialog, "ZOT_NetEnumModeDlg");
    }
    {
        ZOT_NetEnumDlg dialog(nullptr, &manager, 0, 0);
        dialog.UpdateDialog();
        ShootNetworkModal(dialog, "ZOT_NetEnumDlg");
    }
    {
        ZOT_NetworkServerDlg dialog(nullptr, nullptr, nullptr, beta);
        ASSERT_EQ(dialog.FillDialog(), 1);
        ShootNetworkModal(dialog, "ZOT_NetworkServerDlg");
    }
    {
        ZOT_List<uint32_t> commands;
        commands.AddItemToTail(1u, "Large Video Files");
        commands.AddItemToTail(2u, "Office Documents");
        commands.AddItemToTail(3u, "Old Log Files");
        ZOT_List<uint32_t> preselect;
        // The preselection carries just the number 2 and no name. In the command list above, that
        // number belongs to "Office Documents".
        preselect.AddItemToTail(2u);
        ZOT_SelectCommandDlg dialog(nullptr, "Select One or More File Search Commands",
                                    ":/images/play_16px.png", "Start", 1);
        dialog.AddOption("Save Individual Report For Each Network Server");
        dialog.AddOption("Save Individual Report For Each Network Share");
        ASSERT_EQ(dialog.FillDialog(&commands, ":/images/search_16px.png", &preselect), 1);
        ShootNetworkModal(dialog, "ZOT_SelectCommandDlg");
    }
    {
        ZOT_SharesDlg dialog(nullptr, nullptr, nullptr, &manager, ":/images/search_16px.png", "Search ...",
                             "Search Files ...");
        dialog.AddControlButton(":/images/play_16px.png", "Batch ...", 1);
        ASSERT_EQ(dialog.FillDialog(), 1);
        ShootNetworkModal(dialog, "ZOT_SharesDlg");
    }
    {
        ZOT_ConnectNetworkDriveDlg dialog(nullptr, nullptr, nullptr);
        dialog.SetData("media", "//nas1.example.org/Media", "svc-search", 1, 1);
        ShootNetworkModal(dialog, "ZOT_ConnectNetworkDriveDlg");
    }
    {
        ZOT_NetShareList shares;
        // The rows differ in their optional parts. An empty mount turns the drive assignment off
        // and a null user turns the custom login off: the Documents row gets both flags as 0 and
        // an empty user name, while the other two rows get both as 1.
        const struct {
            const char* name;
            const char* mount;
            const char* user;
            uint32_t status;
        } rows[] = {{"//nas1.example.org/Media", "media", "svc-search", 26},
                    {"//nas1.example.org/Documents", "", nullptr, 10},
                    {"//192.168.1.20/backup", "backup", "admin", 0}};
        for (const auto& r : rows) {
            auto* share = new ZOT_NetShareInfo();
            share->SetShareName(r.name);
            share->SetDriveLetter(r.mount);
            share->SetAssignDriveLetter(r.mount[0] != 0);
            share->SetUseCustomLogin(r.user != nullptr);
            share->SetUserName(r.user ? r.user : "");
            share->SetAutoConnect(1);
            share->SetStatus(r.status);
            // The share was made with new and is not deleted in this test, so from here on it is
            // left to the list. The list is declared before the dialog that shows it and so
            // outlives it.
            ASSERT_EQ(shares.AddShare(share), 1);
        }
        ZOT_NetShareListDlg dialog(nullptr, nullptr, nullptr, &shares, nullptr, nullptr, nullptr);
        ASSERT_EQ(dialog.FillDialog(), 1);
        ShootNetworkModal(dialog, "ZOT_NetShareListDlg");
    }
}

} // namespace network_gallery_test
