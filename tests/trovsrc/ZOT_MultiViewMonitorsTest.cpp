/*
 * Feeds made-up polls to the disks panel and checks the rows of its tree, first with the panel
 * alone and then inside a side bar. A poll carries an id and a list of disks. When the id equals
 * the one already shown, the panel refreshes cells in the existing rows; otherwise it rebuilds the
 * rows. A disconnect empties the tree and makes the next poll rebuild whatever its id is.
 */
#include "trovsrc/sidebar/ZOT_MultiViewMonitors.h"

#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/sidebar/ZOT_MonitorsViewWidget.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace multi_view_monitors_test {

// One disk as a poll reports it, with sizes in bytes. In these tests status 10 hides the sizes and
// status 1 shows them, while repStatus goes with the icon.
struct PolledMonitor {
    uint32_t id;
    const char* path;
    uint32_t status, repStatus;
    uint64_t total, freeBytes;
};

// The two status objects of one poll.
struct MonitorsPoll {
    ZOT_ConfigObj server{"ServerStatus"};
    ZOT_ConfigObj monitors{"MonitorsStatus"};
    // The id goes into the server object, and each disk becomes a child of the other object, named
    // by its own id. The children keep the order of the list, which is the order the tree has to
    // show.
    MonitorsPoll(uint32_t statusId, const std::vector<PolledMonitor>& list) {
        server.AddField("MonitorsStatusId", statusId);
        for (const PolledMonitor& m : list) {
            ZOT_ConfigObj* child = monitors.AddConfigObj(std::to_string(m.id).c_str());
            child->AddField("Id", m.id);
            child->AddField("Enabled", int32_t(1));
            child->AddField("Path", m.path);
            child->AddField("Status", m.status);
            child->AddField("RepStatus", m.repStatus);
            child->AddField("Total", m.total);
            child->AddField("Free", m.freeBytes);
        }
    }
};

class MultiViewMonitorsTest : public ::testing::Test {
protected:
    // The view can be fetched only after SetViewType has succeeded, and the cast proves that it is
    // of the monitors kind. A failed ASSERT here keeps the test body from running, so the bodies
    // use m_view without a null check.
    void SetUp() override {
        m_panel = std::make_unique<ZOT_MultiView>(nullptr, nullptr, nullptr, ZOT_SideBarPlan::KIND_MONITORS);
        ASSERT_EQ(m_panel->SetViewType(ZOT_SideBarPlan::KIND_MONITORS, nullptr), 1);
        m_view = dynamic_cast<ZOT_MultiViewMonitors*>(m_panel->GetView());
        ASSERT_NE(m_view, nullptr);
    }
    // The poll objects are destroyed on return, so what the tests read afterwards comes from the
    // tree alone.
    void Poll(uint32_t id, const std::vector<PolledMonitor>& list) {
        MonitorsPoll poll(id, list);
        ASSERT_EQ(m_view->UpdateMonitors(&poll.server, &poll.monitors), 1);
    }
    QTreeWidgetItem* Row(int i) { return m_view->GetTree()->topLevelItem(i); }
    // Column 1 holds the path and column 3 the free space. Qt::UserRole data carries the disk's id
    // in column 0 and its report status in column 1.
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (int i = 0; i < m_view->GetTree()->topLevelItemCount(); ++i)
            paths.push_back(Row(i)->text(1).toStdString());
        return paths;
    }

    std::unique_ptr<ZOT_MultiView> m_panel;
    // Belongs to m_panel, so it is not deleted here and must not be used once the panel is gone.
    ZOT_MultiViewMonitors* m_view = nullptr;
};

// The 64-bit type matters: 100 * kGiB is 107,374,182,400, far beyond 32 bits.
constexpr uint64_t kGiB = 1ull << 30;

TEST_F(MultiViewMonitorsTest, SameIdRefreshesCellsANewIdRebuildsInTheServersOrder) {
    Poll(7, {{1, "/a", 1, 1, 100 * kGiB, 40 * kGiB}, {3, "/c", 1, 4, 10 * kGiB, 1 * kGiB}});
    ASSERT_EQ(Paths(), (std::vector<std::string>{"/a", "/c"}));
    // Items and texts are noted before the second poll to tell a refreshed cell from a replaced
    // row: going from 1 to 3 GiB free must change the text but not the pointer. The pointers are
    // not used after the poll with id 8, since a rebuild need not keep the items.
    QTreeWidgetItem* first = Row(0);
    QTreeWidgetItem* third = Row(1);
    const QString firstFree = first->text(3);
    const QString before = third->text(3);
    // Same id: monitor 3 has a new free value; only its cell changes and no row is replaced. A path
    // change is not shown until the next rebuild.
    Poll(7, {{1, "/a", 1, 1, 100 * kGiB, 40 * kGiB}, {3, "/renamed", 1, 4, 10 * kGiB, 3 * kGiB}});
    EXPECT_EQ(Row(0), first);
    EXPECT_EQ(Row(1), third);
    EXPECT_NE(third->text(3), before);
    EXPECT_EQ(first->text(3), firstFree);
    EXPECT_EQ(third->text(1), "/c");
    // A new id rebuilds in the status object's order.
    Poll(8, {{3, "/c", 1, 4, 10 * kGiB, 3 * kGiB}, {2, "/b", 1, 1, kGiB, kGiB}, {1, "/a", 1, 1, kGiB, kGiB}});
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/c", "/b", "/a"}));
    // The stored id moves with its row: the second row now carries disk 2, where disk 3 stood
    // before.
    EXPECT_EQ(Row(1)->data(0, Qt::UserRole).toULongLong(), 2u);
}

TEST_F(MultiViewMonitorsTest, NoDataShowsDashesAndTheIconFollowsTheReportStatus) {
    // The poll does hold sizes, 5 GiB in total and 1 GiB free, so the dashes come from status 10
    // and not from missing numbers.
    Poll(1, {{4, "/x", 10, 4, 5 * kGiB, kGiB}});
    EXPECT_EQ(Row(0)->text(2), "--");
    EXPECT_EQ(Row(0)->text(3), "--");
    EXPECT_EQ(Row(0)->data(1, Qt::UserRole).toULongLong(), 4u);
    // A QIcon's cacheKey changes with its content, so equal keys mean that the icon was left
    // alone.
    const qint64 warning = Row(0)->icon(0).cacheKey();
    Poll(1, {{4, "/x", 10, 4, 5 * kGiB, kGiB}});
    EXPECT_EQ(Row(0)->icon(0).cacheKey(), warning); // unchanged status: not redrawn
    // The id is still 1, so sizes in place of dashes and the new icon must come from the refresh
    // and not from a rebuild.
    Poll(1, {{4, "/x", 1, 5, 5 * kGiB, kGiB}});
    EXPECT_EQ(Row(0)->data(1, Qt::UserRole).toULongLong(), 5u);
    EXPECT_NE(Row(0)->icon(0).cacheKey(), warning);
    EXPECT_NE(Row(0)->text(2), "--");
}

TEST_F(MultiViewMonitorsTest, AfterADisconnectTheFirstPollRebuildsEvenWithTheSameId) {
    Poll(5, {{1, "/a", 1, 1, kGiB, kGiB}});
    ASSERT_EQ(m_view->SetDisconnected(), 1);
    EXPECT_EQ(m_view->GetTree()->topLevelItemCount(), 0);
    // Id 5 is repeated on purpose. If the view still remembered it, this poll would count as a
    // refresh of rows that are no longer there.
    Poll(5, {{1, "/a", 1, 1, kGiB, kGiB}, {2, "/b", 1, 1, kGiB, kGiB}});
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/a", "/b"}));
    // Without a "MonitorsStatusId" the id reads as 0; an empty status object gives an empty tree.
    ZOT_ConfigObj server("ServerStatus"), monitors("MonitorsStatus");
    // The id shown last was 5, so the 0 read here counts as new and the rebuild clears both rows.
    ASSERT_EQ(m_view->UpdateMonitors(&server, &monitors), 1);
    EXPECT_EQ(m_view->GetTree()->topLevelItemCount(), 0);
    EXPECT_EQ(m_view->GetMonitorsStatusId(), 0u);
}

} // namespace multi_view_monitors_test

namespace multi_view_monitors_side_bar_test {

// The side bar with the disks panel among three others, fed by one poll.
TEST(MultiViewMonitorsSideBar, TheDisksPanelIsFedByTheSideBarsPoll) {
    // The order of declaration matters: the profile is given the address of product, and the side
    // bar that of profile. Locals are destroyed in reverse, so each outlives its user.
    QEL_Config product{0xFFFFFFFFu};
    ZOT_SearchConfigUser profile{&product, nullptr};
    ZOT_ConfigObj* plan = profile.GetCustomConfigs()->AddConfigObj("SideBar");
    // One child per panel, named "0" to "3", has to be in the profile before LoadConfig reads it.
    // The value 4 stands second, which is why the disks view is looked up at index 1 below.
    const uint32_t kinds[] = {0, 4, 1, 3};
    for (size_t i = 0; i < 4; ++i)
        plan->AddConfigObj(std::to_string(i).c_str())->AddField("ViewMode", kinds[i]);
    ZOT_SideBar sideBar(nullptr, nullptr, &profile);
    ASSERT_TRUE(sideBar.LoadConfig());
    ASSERT_EQ(sideBar.GetPanels().size(), 4u);
    auto* disks = dynamic_cast<ZOT_MultiViewMonitors*>(sideBar.GetPanels()[1]->GetView());
    ASSERT_NE(disks, nullptr);
    multi_view_monitors_test::MonitorsPoll poll(
        3, {{1, "/srv/data", 1, 1, 500ull << 30, 120ull << 30}, {2, "/srv/full", 1, 5, 100ull << 30, 1ull << 30}});
    ASSERT_TRUE(sideBar.UpdateStatus(&poll.server, &poll.monitors));
    ASSERT_EQ(disks->GetTree()->topLevelItemCount(), 2);
    EXPECT_EQ(disks->GetTree()->topLevelItem(1)->text(1), "/srv/full");
    // Sizing the bar before Shot keeps the picture independent of a default size.
    sideBar.resize(260, 640);
    modal_driver::Shot(&sideBar, "trovsrc", "side_bar_disks");
    // The side bar has to pass the disconnect on to its panels, which shows in the emptied disks
    // tree.
    ASSERT_TRUE(sideBar.SetDisconnected());
    EXPECT_EQ(disks->GetTree()->topLevelItemCount(), 0);
}

} // namespace multi_view_monitors_side_bar_test
