/*
 * Checks the dialog that lists network servers and their shares, from its status text and sorting
 * to the searches and files it starts. Before each test the fixture fills a manager from a fake
 * backend, so a test only builds the dialog and calls FillDialog before it reads rows. Which
 * shares are selected is kept in the manager's servers, which rows are chosen is kept in the tree
 * view, and several tests turn on that difference. Message boxes and file choosers go through the
 * prompt script, while real modal windows are handled by callbacks queued before the call that
 * opens them.
 */
#include "trovsrc/network/ZOT_SearchNetDlg.h"

#include "common/ClippedWidgets.h"
#include "common/FakeNetEnumBackend.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/network/ZOT_NetEnumServer.h"
#include "trovsrc/AdminTestServer.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace search_net_dlg_test {

using modal_driver::Press;
using modal_driver::WhenModal;
using test_netenum::FakeNetEnumBackend;
using test_netenum::RunFakeEnumeration;

// One server or share takes the singular, zero shares become "No Selected Shares", and other
// counts take the plural.
TEST(SearchNetDlgStatus, CountsAndPlurals) {
    struct Row {
        uint32_t servers, shares;
        const char* text;
    };
    const Row rows[] = {
        {1, 1, "1 Network Server or NAS Storage Device, 1 Selected Share"},
        {3, 0, "3 Network Servers or NAS Storage Devices, No Selected Shares"},
        {2, 5, "2 Network Servers or NAS Storage Devices, 5 Selected Shares"},
    };
    for (const Row& row : rows) {
        // BuildStatus writes into the caller's buffer and is told its size. The result is compared
        // by content, as comparing char pointers would only compare addresses.
        char text[260];
        ZOT_SearchNetDlg::BuildStatus(row.servers, row.shares, text, sizeof(text));
        EXPECT_STREQ(text, row.text);
    }
}

class SearchNetDlgTest : public ::testing::Test {
public:
    // A fatal failure here keeps the test body from running, so the tests can use the connections
    // and the filled manager without checking them again.
    void SetUp() override {
        ASSERT_TRUE(s.gui && s.other);
        ASSERT_TRUE(RunFakeEnumeration(manager));
    }
    // The EXPECT records an unknown name but does not stop the caller, and callers use the pointer
    // unchecked, so pass only names the enumeration delivers: alpha, beta or gamma.
    ZOT_NetEnumServer* Server(const char* name) {
        ZOT_NetEnumServer* server = nullptr;
        EXPECT_EQ(manager.GetServer(name, &server), 1) << name;
        return server;
    }
    // The lookup goes by Qt object name, so renaming the tree in the dialog makes this return
    // null.
    static QTreeWidget* View(QWidget* dialog) { return dialog->findChild<QTreeWidget*>("servers"); }
    // Compares the whole text of column 1 and returns the first match, or null if no row has that
    // host. The tree keeps ownership of the item.
    static QTreeWidgetItem* Row(QWidget* dialog, const char* host) {
        QTreeWidget* view = View(dialog);
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(1) == host) return view->topLevelItem(i);
        return nullptr;
    }
    // Lists the hosts from top to bottom as displayed, which makes the current sort order
    // testable.
    static QStringList Hosts(QWidget* dialog) {
        QStringList hosts;
        for (int i = 0; i < View(dialog)->topLevelItemCount(); ++i)
            hosts << View(dialog)->topLevelItem(i)->text(1);
        return hosts;
    }

    AdminTestServer s;
    // The manager holds a pointer to the backend. Declared in this order, the backend is built
    // first and destroyed last.
    FakeNetEnumBackend backend;
    ZOT_NetEnumManager manager{&backend};
    GuiPromptScript prompts;
};

TEST_F(SearchNetDlgTest, StatusLineFollowsTheSelection) {
    ZOT_SearchNetDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* status = dialog.findChild<ZOT_StatusLabel*>("status");
    // Kind 7 goes with an empty selection and kind 3 with a non-empty one, so the label changes
    // more than its text.
    EXPECT_EQ(status->GetText(), "3 Network Servers or NAS Storage Devices, No Selected Shares");
    EXPECT_EQ(status->GetKind(), 7u);
    dialog.SelectAllShares();
    // The four shares are two on alpha and two on beta. Gamma adds none but still counts as one of
    // the three servers.
    EXPECT_EQ(status->GetText(), "3 Network Servers or NAS Storage Devices, 4 Selected Shares");
    EXPECT_EQ(status->GetKind(), 3u);
    EXPECT_EQ(Row(&dialog, "alpha")->text(4), "2");
    // gamma cannot be reached: the row says why, not an idle host with 0 shares.
    EXPECT_EQ(Row(&dialog, "gamma")->text(2), "No route to host");
    // The tooltip on the host column repeats the reason from column 2 and puts in front what could
    // not be done.
    EXPECT_EQ(Row(&dialog, "gamma")->toolTip(1), "Cannot list the shares: No route to host");
    EXPECT_FALSE(modal_driver::Shot(&dialog, "trovsrc", "network-servers").empty());
}

// Two hosts on one address differ only in their port: the Server column shows both names whole, and each
// row names its host whole on hover.
TEST_F(SearchNetDlgTest, HostsOnOneAddressShowWhole) {
    const std::vector<std::string> hosts = {"127.0.0.1:44501", "127.0.0.1:44502"};
    for (const std::string& host : hosts)
        backend.AddHost(host, {{"share", 100 * test_netenum::kGiB, 50 * test_netenum::kGiB, 0, ""}});
    // A second manager on the same backend is enumerated over these two names only, which leaves
    // the fixture's own manager as it was.
    ZOT_NetEnumManager local{&backend};
    ASSERT_TRUE(RunFakeEnumeration(local, hosts));
    for (int points : {9, 13}) {
        // Declared before the dialog, so the dialog is both built and destroyed while this font is
        // in force. Two sizes show that the column width follows the font and is not a fixed
        // number.
        clipped_widgets::AppFont font(points);
        ZOT_SearchNetDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &local);
        ASSERT_EQ(dialog.FillDialog(), 1);
        QTreeWidget* view = View(&dialog);
        for (const std::string& host : hosts) {
            QTreeWidgetItem* row = Row(&dialog, host.c_str());
            ASSERT_NE(row, nullptr) << host;
            EXPECT_EQ(row->toolTip(1).toStdString(), host);
            // The advance is the width of the bare text without cell margins, so this is the least
            // width at which the name can be shown whole.
            EXPECT_GE(view->columnWidth(1), view->fontMetrics().horizontalAdvance(row->text(1)))
                << points << " pt: " << host;
        }
        dialog.show();
        ASSERT_TRUE(modal_driver::WaitUntil([&] { return dialog.isVisible(); }));
        const std::string shot = "network-servers-one-address-" + std::to_string(points) + "pt";
        EXPECT_FALSE(modal_driver::Shot(&dialog, "trovsrc", shot.c_str()).empty());
    }
}

// The dialog opens in mode 7 (total, descending), so a first click on "Total" sorts ascending.
TEST_F(SearchNetDlgTest, HeaderClicksFollowTheSortTable) {
    ZOT_SearchNetDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    QHeaderView* header = View(&dialog)->header();
    struct Click {
        int section;
        uint32_t mode;
        Qt::SortOrder order;
    };
    // The rows depend on each other, as each click starts from the mode the last one left. Section
    // 5 goes from 7 to 6 and back to 7, section 0 changes nothing, section 1 gives 0 and then 1,
    // and section 3 starts descending with mode 3. In these rows even modes ascend and odd ones
    // descend.
    const Click clicks[] = {{5, 6, Qt::AscendingOrder},  {5, 7, Qt::DescendingOrder},
                            {0, 7, Qt::DescendingOrder}, {1, 0, Qt::AscendingOrder},
                            {1, 1, Qt::DescendingOrder}, {3, 3, Qt::DescendingOrder}};
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.section);
        emit header->sectionClicked(click.section);
        EXPECT_EQ(dialog.GetSortMode(), click.mode);
        if (click.section != 0) {
            EXPECT_EQ(header->sortIndicatorSection(), click.section);
            EXPECT_EQ(header->sortIndicatorOrder(), click.order);
        }
    }
    // The table ended in mode 3, so the first call selects mode 0, hosts ascending, and the second
    // mode 1, hosts descending.
    dialog.ViewSectionClicked(1);
    dialog.ViewSectionClicked(1);
    EXPECT_EQ(Hosts(&dialog), (QStringList{"gamma", "beta", "alpha"}));
}

TEST_F(SearchNetDlgTest, StateIconByLowestFreePercent) {
    // alpha: shares 25 % and 75 % free; beta: one unknown and one 95 % free; gamma: unreachable.
    struct Row {
        const char* host;
        uint32_t error, warning;
        const char* icon;
    };
    // Alpha's lowest share has 25 % free: below 30 it is an error, between 20 and 30 a warning,
    // and with limits 5 and 10 it is ready. Beta stays ready because the unknown share is not
    // taken as 0 % free. Gamma shows the error icon whatever the limits are.
    const Row rows[] = {
        {"alpha", 30, 40, ":/images/error_16px.png"}, {"alpha", 20, 30, ":/images/warning_16px.png"},
        {"alpha", 5, 10, ":/images/ready_16px.png"},  {"beta", 5, 10, ":/images/ready_16px.png"},
        {"gamma", 5, 10, ":/images/error_16px.png"},  {"gamma", 100, 100, ":/images/error_16px.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.host << " " << row.error);
        // The icon comes from the enumerated server and the two limits alone, so no dialog is
        // needed.
        EXPECT_STREQ(ZOT_SearchNetDlg::GetServerIcon(Server(row.host), row.error, row.warning), row.icon);
    }
}

TEST_F(SearchNetDlgTest, SearchTakesTheSelectedRowsOrEveryRow) {
    ZOT_SearchNetDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    std::vector<std::string> handed;
    // Takes the place of the real search. The names are copied into strings, so the checks do not
    // need the share list after the handler returns.
    dialog.SetSearchHandler([&](ZOT_List<uint32_t>* shares) {
        for (auto* item = shares->GetHead(); item; item = item->GetNext())
            handed.emplace_back(item->GetName());
        return 1;
    });
    ASSERT_EQ(dialog.FillDialog(), 1);
    // No share is selected yet, so the dialog asks for one and the handler is not called.
    dialog.SearchFiles();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Please, select one or more network shares.");
    EXPECT_TRUE(handed.empty());

    dialog.SelectAllShares();
    // No row is chosen, so the search takes the selected shares of every server.
    dialog.SearchFiles();
    EXPECT_EQ(handed.size(), 4u);
    handed.clear();
    // Making an item current also selects its row in Qt, which narrows the search to beta's two
    // shares.
    View(&dialog)->setCurrentItem(Row(&dialog, "beta"));
    dialog.SearchFiles();
    EXPECT_EQ(handed, (std::vector<std::string>{"//beta/home", "//beta/pub"}));

    // Selecting shares per server needs a chosen row.
    View(&dialog)->clearSelection();
    dialog.UnselectNetworkShares();
    EXPECT_EQ(prompts.GetAsked().back().text, "Select one or more servers or NAS storage devices.");
    // The refused call must leave the selection alone. Only after alpha is chosen do its two
    // shares go, which leaves beta's two.
    EXPECT_EQ(manager.GetSelectedShares(), 4u);
    View(&dialog)->setCurrentItem(Row(&dialog, "alpha"));
    dialog.UnselectNetworkShares();
    EXPECT_EQ(manager.GetSelectedShares(), 2u);
}

// The batch command keeps the hosts in list order, only the selected shares, the chosen option as its
// process mode, and a name that is free on the server.
TEST_F(SearchNetDlgTest, BatchSearchStoresTheChosenSharesAndOpensTheRun) {
    ZOT_SearchNetDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.SelectAllShares();
    // Shares are selected but no command is stored yet, so the dialog asks for one.
    dialog.BatchSearch();
    EXPECT_EQ(prompts.GetAsked().back().text, "Pre-configure one or more search commands and try again.");

    const uint32_t logs = s.AddCommand("Logs");
    s.AddCommand("Mail");
    // This changes the share behind the dialog's back, hence the refill of the view that follows.
    Server("beta")->GetShareList()->GetHead()->GetData()->SetSelected(0); // //beta/home
    dialog.FillServersView();
    // With the clock held still both runs arrive at the same base name, which forces the second
    // one to take the suffix " (2)".
    ZOT_ScopedClockOverride clock(133000000000000000ull, 0);
    std::vector<QString> names;
    for (int option : {1, 0}) {
        // Both handlers are queued ahead of the windows they serve: this one before BatchSearch
        // blocks in the picker, the inner one before "ok" leads on to the process window.
        WhenModal([&, option](QWidget* picker) {
            auto* commands = picker->findChild<QTreeWidget*>("commands");
            ASSERT_EQ(commands->topLevelItemCount(), 2);
            commands->topLevelItem(0)->setCheckState(0, Qt::Checked);
            picker->findChild<QComboBox*>("options")->setCurrentIndex(option);
            WhenModal([&](QWidget* process) {
                names.push_back(process->windowTitle());
                Press(process, "close");
            });
            Press(picker, "ok");
        });
        dialog.BatchSearch();
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].startsWith("Batch Search Command (")) << names[0].toStdString();
    EXPECT_EQ(names[1], names[0] + " (2)");
    for (size_t i = 0; i < names.size(); ++i) {
        ZOT_BatchCommand stored;
        // Read back through the other connection, so the command must really have reached the
        // server.
        ASSERT_EQ(s.other->GetBatchCommand(names[i].toUtf8().constData(), &stored), 1);
        // The index chosen in the options box is stored as the process mode, 1 in the first run
        // and 0 in the second.
        EXPECT_EQ(stored.GetProcessMode(), i == 0 ? 1u : 0u);
        ASSERT_EQ(stored.GetCommandList()->Count(), 1u);
        EXPECT_EQ(stored.GetCommandList()->GetHead()->GetData(), logs);
        std::vector<std::string> hosts;
        // Flattens each host and its shares into one string, so that a single comparison covers
        // hosts, shares and the order of both.
        for (auto* host = stored.GetHostList()->GetHead(); host; host = host->GetNext()) {
            std::string text = host->GetName();
            for (auto* share = host->GetData()->GetShareList()->GetHead(); share; share = share->GetNext())
                text += std::string(" ") + share->GetName();
            hosts.push_back(text);
        }
        // Sorted by total space, descending: alpha before beta; gamma has no selected share.
        EXPECT_EQ(hosts, (std::vector<std::string>{"alpha //alpha/docs //alpha/media", "beta //beta/pub"}));
    }
}

TEST_F(SearchNetDlgTest, SavesWriteTheChosenFileOnly) {
    TempDir dir;
    ZOT_SearchNetDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    prompts.Choose("");
    dialog.SaveShareListJson();
    EXPECT_TRUE(prompts.GetAsked().empty());
    const std::string json = dir.Path() + "/shares.json";
    const std::string csv = dir.Path() + "/servers.csv";
    // The answers are used up in the order they are queued, so the first path goes to the JSON
    // save and the second to the CSV save.
    prompts.Choose(QString::fromStdString(json));
    prompts.Choose(QString::fromStdString(csv));
    dialog.SaveShareListJson();
    dialog.SaveServerListCsv();
    EXPECT_EQ(prompts.GetChooserCaptions().back(), "Save Servers to Excel CSV Report");
    // One message for each completed save; the very first call added none.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Successfully Completed");
    std::stringstream jsonText, csvText;
    // A file that was not written leaves the text empty, and the search for the host or share name
    // then fails.
    jsonText << std::ifstream(json).rdbuf();
    csvText << std::ifstream(csv).rdbuf();
    EXPECT_NE(jsonText.str().find("//alpha/docs"), std::string::npos);
    EXPECT_NE(csvText.str().find("gamma"), std::string::npos);
}

} // namespace search_net_dlg_test
