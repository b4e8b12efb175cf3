/*
 * Checks the server file browser at two levels. The static helpers for usage text, usage bar and
 * folder status are called directly with made-up volumes and counts, without a dialog or server.
 * The other tests open the dialog over a test server whose model lists two volumes and a real
 * temporary folder, press its buttons, and compare the view, the current path and the recorded
 * prompts. The view mode links these steps: 0 is the disk list and 1 a folder, and it decides what
 * Up and Refresh do next.
 */
#include "trovsrc/network/ZOT_SearchServerDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "trovsrc/AdminTestServer.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace search_server_dlg_test {

// Builds a volume from just the values the dialog draws from. Total and free only have to share a
// unit, because the usage is their ratio.
ZOT_DiskVolume ServerDlgVolume(const std::string& path, uint32_t type, uint64_t total, uint64_t free,
                               int readOnly = 0) {
    ZOT_DiskVolume volume;
    volume.SetPath(path.c_str());
    volume.SetType(type);
    volume.SetTotalDiskSpace(total);
    volume.SetFreeDiskSpace(free);
    volume.SetReadOnly(readOnly);
    return volume;
}

// Level by usage: exactly 95 stays blue, above 95 yellow, above 99 red; the fill ends at used/total x 98.
TEST(SearchServerDlgBar, LevelTextAndFillFollowTheUsage) {
    struct Row {
        uint64_t free; // of 1000
        const char* text;
        const char* border;
        int fillEnd;
    };
    // Used space is 1000 less free, and the fill end is cut, not rounded: 250 / 1000 x 98 = 24.5
    // gives 24, 950 gives 93.1 and so 93, 960 gives 94.08 and so 94, and 995 gives 97.51 and so
    // 97.
    const Row rows[] = {
        {750, "25.0 %", "#80a0c0", 24},
        {50, "95.0 %", "#80a0c0", 93},
        {40, "96.0 %", "#b08020", 94},
        {5, "99.5 %", "#f04030", 97},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ZOT_DiskVolume volume = ServerDlgVolume("/data", ZOT_VOLUME_FIXED, 1000, row.free);
        EXPECT_EQ(ZOT_SearchServerDlg::GetUsageText(volume), row.text);
        QPixmap pixmap;
        ZOT_SearchServerDlg::DrawUsageBar(volume, &pixmap);
        const QImage image = pixmap.toImage();
        // The picture is 100 pixels wide but the bar takes columns 0 to 98: both of those are
        // border, and column 99 stays transparent.
        ASSERT_EQ(image.size(), QSize(100, 14));
        EXPECT_EQ(image.pixelColor(0, 3).name(), row.border);
        EXPECT_EQ(image.pixelColor(98, 3).name(), row.border);
        EXPECT_EQ(image.pixelColor(99, 3).alpha(), 0);
        // Row 2 lies above the text: the fill against the light background beyond it.
        const QColor inFill = image.pixelColor(row.fillEnd, 2);
        // In the 99.5 % row, fillEnd + 1 is 98, the border column, so there the fill is compared
        // with the border colour.
        const QColor beyond = image.pixelColor(row.fillEnd + 1, 2);
        EXPECT_NE(inFill, beyond) << inFill.name().toStdString() << " " << beyond.name().toStdString();
        // The first inner column has the same colour as the last filled one, so the fill starts
        // right at the left border and is even along this row.
        EXPECT_EQ(image.pixelColor(1, 2), inFill);
    }
}

TEST(SearchServerDlgBar, GreyBarsSayWhyThereIsNoUsage) {
    struct Row {
        uint32_t type;
        uint64_t total;
        int readOnly;
        const char* text;
    };
    // With a total of 0 there is no ratio to show, so the volume type picks the text. The last row
    // has a total and no free space, which would read as full, but the read-only flag comes first.
    const Row rows[] = {
        {ZOT_VOLUME_OPTICAL, 0, 0, "No Media"},     {ZOT_VOLUME_NO_MEDIA, 0, 0, "No Media"},
        {ZOT_VOLUME_REMOVABLE, 0, 0, "No Media"},   {ZOT_VOLUME_REMOTE, 0, 0, "Disconnected"},
        {ZOT_VOLUME_FIXED, 0, 0, "Offline"},        {ZOT_VOLUME_RAM, 0, 0, "Offline"},
        {ZOT_VOLUME_FIXED, 1000, 1, "Read Only"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ZOT_DiskVolume volume = ServerDlgVolume("/v", row.type, row.total, 0, row.readOnly);
        EXPECT_EQ(ZOT_SearchServerDlg::GetUsageText(volume), row.text);
        QPixmap pixmap;
        ZOT_SearchServerDlg::DrawUsageBar(volume, &pixmap);
        const QImage image = pixmap.toImage();
        EXPECT_EQ(image.pixelColor(0, 3).name(), "#a0a0a0");
        EXPECT_EQ(image.pixelColor(98, 3).name(), "#a0a0a0");
        // Just inside the left border the bar is still background, so a grey bar has no fill at
        // all, even for the read-only volume with 0 free.
        EXPECT_EQ(image.pixelColor(2, 2).name(), "#f0f0f0");
    }
    // More free than total space is an empty disk, not a negative one.
    EXPECT_EQ(ZOT_SearchServerDlg::GetUsageText(ServerDlgVolume("/v", ZOT_VOLUME_FIXED, 100, 200)), "0.0 %");
}

TEST(SearchServerDlgStatus, DirectoryCountsAndSize) {
    struct Row {
        uint32_t dirs, files;
        uint64_t size;
        const char* text;
    };
    // The size is left out when there are no files, and shown as soon as there is one, even if it
    // is 0 Bytes. Counts of 0 and 1 have their own wording, and 2048 / 1024 gives 2.00 KB.
    const Row rows[] = {
        {1, 0, 0, "1 Directory, No Files"},
        {0, 0, 0, "No Directories, No Files"},
        {3, 1, 0, "3 Directories, 1 File, 0 Bytes"},
        {0, 2, 2048, "No Directories, 2 Files, 2.00 KB"},
    };
    for (const Row& row : rows) {
        char text[260];
        ZOT_SearchServerDlg::BuildDirStatus(row.dirs, row.files, row.size, text, sizeof(text));
        EXPECT_STREQ(text, row.text);
    }
}

// Gives each test its own folder, server and prompt recorder, so refusals, lost links and prompts
// can't leak from one test into another.
class SearchServerDlgTest : public ::testing::Test {
public:
    void SetUp() override {
        // Both logins are needed: the dialog works through s.gui, while s.other acts as a second
        // client. A failed ASSERT here makes GoogleTest skip the test body.
        ASSERT_TRUE(s.gui && s.other);
        namespace fs = std::filesystem;
        fs::create_directories(Root() + "/docs/inner");
        std::ofstream(Root() + "/docs/a.txt") << "alpha";
        std::ofstream(Root() + "/top.txt") << "0123456789";
        s.Model().SetDirectoryRoot(fs::canonical(Root()).string());
        // The temporary folder is itself listed as a volume, which makes it a mount point: Up from
        // there leads to the disks and not to its parent folder.
        s.Model().AddVolume(ServerDlgVolume(Root(), ZOT_VOLUME_FIXED, 1000, 40));
        // A remote volume without any space, for the tests that need a network drive next to the
        // fixed disk.
        s.Model().AddVolume(ServerDlgVolume("/mnt/nas", ZOT_VOLUME_REMOTE, 0, 0));
    }
    // Resolved the same way as the root given to the model, so paths from the dialog can be
    // compared as text.
    std::string Root() { return std::filesystem::canonical(m_dir.Path()).string(); }
    static QTreeWidget* View(QWidget* dialog) { return dialog->findChild<QTreeWidget*>("view"); }
    static QToolButton* Button(QWidget* dialog, const char* name) {
        return dialog->findChild<QToolButton*>(name);
    }
    // Matches the name in column 1 and returns null if there is none. Look a row up again after
    // the view has been refilled, since an item from the earlier list may be gone.
    static QTreeWidgetItem* Row(QWidget* dialog, const QString& name) {
        QTreeWidget* view = View(dialog);
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(1) == name) return view->topLevelItem(i);
        return nullptr;
    }
    // Selects the row and double-clicks it as a user would.
    static void Open(QWidget* dialog, QTreeWidgetItem* row) {
        QTreeWidget* view = View(dialog);
        view->setCurrentItem(row);
        emit view->itemDoubleClicked(row, 1);
    }
    static QString Status(QWidget* dialog) { return dialog->findChild<ZOT_StatusLabel*>("status")->GetText(); }

    TempDir m_dir;
    AdminTestServer s;
    GuiPromptScript prompts;
};

TEST_F(SearchServerDlgTest, DisksThenFoldersThenBackUp) {
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    EXPECT_EQ(dialog.windowTitle(), "LOOPBACK-TEST-SERVER - Server File System");
    QTreeWidget* view = View(&dialog);
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->headerItem()->text(6), "Disk Usage");
    // Column 0 carries a number whose meaning depends on the view mode: the volume type in the
    // disk list, and in a folder the kind of entry, where 1 is a file.
    EXPECT_EQ(view->topLevelItem(0)->data(0, Qt::UserRole).toUInt(), ZOT_VOLUME_FIXED);
    EXPECT_EQ(view->topLevelItem(1)->data(0, Qt::UserRole).toUInt(), ZOT_VOLUME_REMOTE);
    // The disk list is the top level, so neither Home nor Up has anywhere to go.
    EXPECT_FALSE(Button(&dialog, "home")->isEnabled());
    EXPECT_FALSE(Button(&dialog, "up")->isEnabled());
    EXPECT_FALSE(modal_driver::Shot(&dialog, "trovsrc", "server-file-system-disks").empty());

    Open(&dialog, view->topLevelItem(0));
    ASSERT_EQ(dialog.GetViewMode(), 1u);
    EXPECT_EQ(dialog.GetCurrentPath(), Root());
    EXPECT_EQ(modal_driver::TextOf(&dialog, "location"), QString::fromStdString(Root()));
    EXPECT_TRUE(Button(&dialog, "home")->isEnabled());
    EXPECT_TRUE(Button(&dialog, "up")->isEnabled());
    ASSERT_EQ(view->topLevelItemCount(), 2);
    // The server's folder holds "docs" and "top.txt"; directories show "--" in the size column.
    EXPECT_EQ(view->topLevelItem(0)->text(1), "docs"); // folders first
    EXPECT_EQ(view->topLevelItem(0)->text(2), "Directory");
    EXPECT_EQ(view->topLevelItem(0)->text(3), "--");
    EXPECT_EQ(view->topLevelItem(1)->text(2), "File");
    EXPECT_EQ(view->topLevelItem(1)->data(0, Qt::UserRole).toUInt(), 1u);
    EXPECT_TRUE(Status(&dialog).startsWith("1 Directory, 1 File, ")) << Status(&dialog).toStdString();
    EXPECT_FALSE(modal_driver::Shot(&dialog, "trovsrc", "server-file-system-folder").empty());

    // A file row does nothing; a folder row opens.
    Open(&dialog, Row(&dialog, "top.txt"));
    EXPECT_EQ(dialog.GetCurrentPath(), Root());
    Open(&dialog, Row(&dialog, "docs"));
    EXPECT_EQ(dialog.GetCurrentPath(), Root() + "/docs");
    EXPECT_TRUE(Status(&dialog).startsWith("1 Directory, 1 File")) << Status(&dialog).toStdString();
    Open(&dialog, Row(&dialog, "inner"));
    EXPECT_EQ(Status(&dialog), "No Directories, No Files");

    // Up climbs to the mount point, and Up there gives the disks.
    Button(&dialog, "up")->click();
    // The dialog is in docs/inner at this point: the first click leads to docs and this one to the
    // volume's root. The third, below, leaves the folder view.
    Button(&dialog, "up")->click();
    EXPECT_EQ(dialog.GetCurrentPath(), Root());
    Button(&dialog, "up")->click();
    EXPECT_EQ(dialog.GetViewMode(), 0u);
    EXPECT_STREQ(dialog.GetCurrentPath(), "");
    EXPECT_EQ(View(&dialog)->topLevelItemCount(), 2);
    EXPECT_FALSE(Button(&dialog, "up")->isEnabled());
    // The recorder also catches unexpected messages, so an empty list shows that the whole walk
    // ran without an error.
    EXPECT_TRUE(prompts.GetAsked().empty());
}

TEST_F(SearchServerDlgTest, LocationFieldOpensAndAMissingFolderIsToldWithItsReason) {
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* location = dialog.findChild<QLineEdit*>("location");
    // The doubled and the trailing slash are removed, so the path becomes Root() + "/docs". Up and
    // later comparisons get one spelling for each folder.
    location->setText(QString::fromStdString(Root() + "//docs/"));
    emit location->returnPressed();
    EXPECT_EQ(dialog.GetCurrentPath(), Root() + "/docs");

    const std::string missing = Root() + "/gone";
    location->setText(QString::fromStdString(missing));
    emit location->returnPressed();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text,
              QString::fromStdString("Cannot open directory (No such file or directory) - " + missing));
    // A failed open keeps the last good folder and mode; the wrong path stays out of the dialog's
    // state.
    EXPECT_EQ(dialog.GetCurrentPath(), Root() + "/docs");
    EXPECT_EQ(dialog.GetViewMode(), 1u);

    // An empty location means the disk list, so this is a second way back besides Up and Home.
    location->clear();
    emit location->returnPressed();
    EXPECT_EQ(dialog.GetViewMode(), 0u);
    EXPECT_EQ(View(&dialog)->topLevelItemCount(), 2);
}

// Browsing is the server's to refuse; a refusal and a lost connection are both shown, never hidden.
TEST_F(SearchServerDlgTest, RefusalsAndLossAreShown) {
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    ASSERT_EQ(s.Model().FailOperation("GetDirectory", 1), 1);
    Open(&dialog, View(&dialog)->topLevelItem(0));
    // The refused open must leave the dialog in the disk list. The next step relies on that: in
    // mode 0, Refresh asks for the disks and so meets the second refusal.
    EXPECT_EQ(dialog.GetViewMode(), 0u);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_TRUE(prompts.GetAsked()[0].text.contains("refused")) << prompts.GetAsked()[0].text.toStdString();

    ASSERT_EQ(s.Model().FailOperation("GetDiskVolumeList", 1), 1);
    Button(&dialog, "refresh")->click();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].text, "Cannot get the disks of the Trovix Server.");

    // The same button press now gives another message, because a closed link is told apart from a
    // server that answers with a refusal.
    s.Lose(AdminTestServer::Loss::kLinkClosed);
    Button(&dialog, "refresh")->click();
    ASSERT_EQ(prompts.GetAsked().size(), 3u);
    EXPECT_EQ(prompts.GetAsked()[2].text, "The connection to the server was lost.");
}

TEST_F(SearchServerDlgTest, DisconnectTakesOnlyANetworkDrive) {
    uint32_t status = 0, error = 0;
    // The drive is connected by the other client before the dialog loads its list, so the dialog
    // has to work with a drive it did not connect itself.
    ASSERT_EQ(s.other->ConnectNetworkDrive("/mnt/nas", "//nas/docs", "", "", &status, &error), 1);
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    QTreeWidget* view = View(&dialog);
    view->setCurrentItem(Row(&dialog, QString::fromStdString(Root())));
    Button(&dialog, "disconnect")->click();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select a network drive to disconnect and try again.");
    // The fixed disk is turned down with a message and the server still has its one drive, so the
    // selection is checked before anything is disconnected.
    EXPECT_EQ(s.Model().ConnectedDrives().size(), 1u);

    view->setCurrentItem(Row(&dialog, "/mnt/nas"));
    Button(&dialog, "disconnect")->click();
    // The count stays at 1: a successful disconnect asks and reports nothing.
    EXPECT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_TRUE(s.Model().ConnectedDrives().empty());
    EXPECT_EQ(s.Model().DriveDisconnects(), std::vector<std::string>{"/mnt/nas 0"});
    // The disk list was fetched again; a second try is refused by the server with its reason.
    view->setCurrentItem(Row(&dialog, "/mnt/nas"));
    // The volume is still listed although its drive is gone, which is what lets this second try
    // get as far as the server.
    Button(&dialog, "disconnect")->click();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].text, "Cannot disconnect network drive (No such file or directory) - ");
}

TEST_F(SearchServerDlgTest, SearchHandsTheSelectedLocationsWithTheirKinds) {
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    std::vector<std::pair<std::string, uint32_t>> handed;
    int calls = 0;
    // Names and kinds are copied out during the call, so the checks further down don't depend on
    // how long the list lives.
    dialog.SetSearchHandler([&](ZOT_List<uint32_t>* locations) {
        ++calls;
        for (auto* item = locations->GetHead(); item; item = item->GetNext())
            handed.emplace_back(item->GetName(), item->GetData());
        return 1;
    });
    ASSERT_EQ(dialog.FillDialog(), 1);
    // With nothing selected, the dialog asks for a selection and does not call the handler.
    Button(&dialog, "search")->click();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more disks or directories.");
    EXPECT_EQ(calls, 0);

    Open(&dialog, Row(&dialog, QString::fromStdString(Root())));
    QTreeWidget* view = View(&dialog);
    view->setCurrentItem(Row(&dialog, "top.txt"));
    // Adds a second row to the selection; another setCurrentItem would replace the first one.
    Row(&dialog, "docs")->setSelected(true);
    Button(&dialog, "search")->click();
    EXPECT_EQ(calls, 1);
    // The locations come in view order and not in the order of selection: docs was selected last
    // but is handed over first. The number is 0 for a directory and 1 for a file.
    const std::vector<std::pair<std::string, uint32_t>> expected = {{Root() + "/docs", 0}, {Root() + "/top.txt", 1}};
    EXPECT_EQ(handed, expected);
}

TEST_F(SearchServerDlgTest, ConnectShowsTheNewDriveOnlyWhenOneWasConnected) {
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    // The handler captures this by reference, so changing it between the clicks switches from
    // "nothing connected" to "connected" without setting a new handler.
    int answer = 0;
    dialog.SetConnectHandler([&] {
        // The volume is added before the handler returns 1, because the dialog fetches the disk
        // list after that answer.
        if (answer) s.Model().AddVolume(ServerDlgVolume("/mnt/new", ZOT_VOLUME_REMOTE, 10, 5));
        return answer;
    });
    Open(&dialog, View(&dialog)->topLevelItem(0));
    Button(&dialog, "connect")->click();
    // An answer of 0 leaves the open folder as it is; a 1 switches to a freshly fetched disk list,
    // where the new drive can be seen.
    EXPECT_EQ(dialog.GetViewMode(), 1u);
    answer = 1;
    Button(&dialog, "connect")->click();
    EXPECT_EQ(dialog.GetViewMode(), 0u);
    EXPECT_NE(Row(&dialog, "/mnt/new"), nullptr);
}

} // namespace search_server_dlg_test
