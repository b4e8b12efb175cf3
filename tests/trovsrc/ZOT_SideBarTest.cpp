/*
 * Builds a side bar from a profile that lists view kinds and checks the panels against that list
 * in both directions. One test goes from the profile to the screen: the kinds become panels, a
 * status object is passed through the bar, and the texts are read back from labels and lists. The
 * other goes back: a header menu action changes a panel's kind and the saved profile is read field
 * by field. The fixture has no side bar until Build has run, so Build comes first in a test and
 * Panel may be used only after it.
 */
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/labels/ZOT_DataLabelEx.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/sidebar/ZOT_DiskStatusLabel.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_MultiViewDisk.h"
#include "trovsrc/sidebar/ZOT_MultiViewHeader.h"
#include "trovsrc/sidebar/ZOT_MultiViewStatus.h"
#include "trovsrc/sidebar/ZOT_MultiViewTasks.h"
#include "trovsrc/sidebar/ZOT_MultiViewTasksView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace side_bar_test {

// A side bar on a profile whose "SideBar" holds the given kinds.
class SideBarOnProfile : public ::testing::Test {
protected:
    // Each kind becomes a child object named by its position, so {2, 9} gives "0" with ViewMode 2
    // and "1" with ViewMode 9. LoadConfig then makes one panel per child, in the same order.
    void Build(const std::vector<uint32_t>& kinds) {
        ZOT_ConfigObj* sideBar = m_profile.GetCustomConfigs()->AddConfigObj("SideBar");
        for (size_t i = 0; i < kinds.size(); ++i)
            sideBar->AddConfigObj(std::to_string(i).c_str())->AddField("ViewMode", kinds[i]);
        m_sideBar = std::make_unique<ZOT_SideBar>(nullptr, nullptr, &m_profile);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(m_sideBar->LoadConfig());
    }
    // at() throws for an index past the last panel instead of reading beyond the list.
    ZOT_MultiView* Panel(size_t i) { return m_sideBar->GetPanels().at(i); }

    // The order of these three members matters: the profile holds the product's address and the
    // side bar is given the profile's. Members are destroyed in reverse, so the bar goes first.
    QEL_Config m_product{0xFFFFFFFFu};
    ZOT_SearchConfigUser m_profile{&m_product, nullptr};
    std::unique_ptr<ZOT_SideBar> m_sideBar;
};

TEST_F(SideBarOnProfile, PanelsShowTheirKindsAndOnlyViewsAreFed) {
    // Kind 9 has no view of its own. Its panel still takes a place and an id, so the kinds after
    // it keep their positions.
    Build({2, 9, 5, 0});
    ASSERT_EQ(m_sideBar->GetPanels().size(), 4u);
    const char* titles[] = {"Tasks", "INV View Mode", "Disk Activity Monitor", "Process Status"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Panel(i)->GetHeader()->GetTitleLabel()->text(), titles[i]);
        EXPECT_EQ(Panel(i)->GetId(), i);
    }
    // A panel without a view answers 0 to SetDisconnected, yet the bar's own SetDisconnected
    // further down still succeeds with this panel in it.
    EXPECT_EQ(Panel(1)->GetView(), nullptr);
    EXPECT_EQ(Panel(1)->SetDisconnected(), 0);

    ZOT_ConfigObj status("ServerStatus");
    status.AddField("SysStatus", 3u);
    // Percentages arrive as text and are shown with one decimal: 12.34 becomes 12.3, 5 becomes 5.0
    // and 7.26 becomes 7.3.
    status.AddField("DiskAct", "12.34");
    status.AddField("ReadAct", "5");
    status.AddField("WriteAct", "7.26");
    status.AddField("TaskCount", 3u);
    status.AddField("RunningTasks", 1u);
    ZOT_ConfigObj monitors("MonitorsStatus");
    ASSERT_TRUE(m_sideBar->UpdateStatus(&status, &monitors));
    auto* disk = dynamic_cast<ZOT_MultiViewDisk*>(Panel(2)->GetView());
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->GetLabel()->GetCaption(), "Disk Activity Monitor");
    EXPECT_EQ(disk->GetLabel()->GetValueText(), "12.3 %");
    EXPECT_EQ(disk->GetLabel()->GetStatsText(), "Read: 5.0 %   Write: 7.3 %");
    auto* process = dynamic_cast<ZOT_MultiViewStatus*>(Panel(3)->GetView());
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->GetList()->GetValue(4), "3");
    EXPECT_EQ(process->GetList()->GetValue(5), "1");
    EXPECT_EQ(process->GetList()->GetValue(9), "0");
    auto* tasks = dynamic_cast<ZOT_MultiViewTasks*>(Panel(0)->GetView());
    ASSERT_NE(tasks, nullptr);
    // The status carries task counts but no task entries, so the tree has no rows.
    EXPECT_EQ(tasks->GetList()->topLevelItemCount(), 0);

    ASSERT_TRUE(m_sideBar->SetDisconnected());
    EXPECT_EQ(disk->GetLabel()->GetValueText(), "---");
    EXPECT_EQ(disk->GetLabel()->GetStatsText(), "Disconnected");
    // Rows count from 1. After a disconnect they are blank rather than "0", which would read as a
    // real count.
    for (uint32_t row = 1; row <= 9; ++row)
        EXPECT_EQ(process->GetList()->GetValue(row), "") << row;
}

TEST_F(SideBarOnProfile, HeaderMenuSwitchesTheKindAndTheProfileRecordsIt) {
    Build({2, 7, 1});
    QMenu* menu = Panel(0)->GetHeader()->GetMenuButton()->menu();
    ASSERT_NE(menu, nullptr);
    std::vector<int> offered;
    for (QAction* action : menu->actions())
        offered.push_back(action->data().toInt());
    // The menu leaves out kind 2, which this panel shows already. From there on position and kind
    // differ by one: position 2 holds kind 3 and position 6 holds kind 7.
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Panel(0)->GetHeader()->GetMenuButton()->toolTip(), "Select View Type");

    // Switching to the kind already shown builds a fresh view.
    // Marked rather than compared by address: the fresh view may take the freed one's memory.
    Panel(1)->GetView()->setProperty("oldView", true);
    // Position 6 carries kind 7, the kind panel 1 was built with. The action comes from panel 0's
    // menu and is handed to panel 1's header, which goes by the action's data.
    QAction* iops = menu->actions().at(6);
    Panel(1)->GetHeader()->ViewSelected(iops);
    ASSERT_NE(Panel(1)->GetView(), nullptr);
    EXPECT_FALSE(Panel(1)->GetView()->property("oldView").isValid());
    Panel(0)->GetHeader()->ViewSelected(menu->actions().at(2)); // System Status Monitor
    EXPECT_EQ(Panel(0)->GetKind(), 3u);
    EXPECT_EQ(Panel(0)->GetHeader()->GetTitleLabel()->text(), "System Status Monitor");

    Panel(2)->resize(140, 200);
    ASSERT_TRUE(m_sideBar->SaveConfig());
    ZOT_ConfigObj* saved = nullptr;
    ASSERT_TRUE(m_profile.GetCustomConfigs()->GetField("SideBar", &saved));
    // Three children before and three after: saving replaces the old entries and does not append
    // to them.
    ASSERT_EQ(saved->GetFieldCount(), 3u);
    const uint32_t kinds[] = {3, 7, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        ZOT_ConfigObj* child = nullptr;
        ASSERT_TRUE(saved->GetField(std::to_string(i).c_str(), &child)) << i;
        // 99 is none of the expected kinds, so a field that was not read cannot pass for a match.
        uint32_t kind = 99;
        EXPECT_TRUE(child->GetField("ViewMode", &kind));
        EXPECT_EQ(kind, kinds[i]);
    }
    ZOT_ConfigObj* third = nullptr;
    ASSERT_TRUE(saved->GetField("2", &third));
    int32_t width = 0, height = 0;
    EXPECT_TRUE(third->GetField("ViewWidth", &width));
    EXPECT_TRUE(third->GetField("ViewHeight", &height));
    EXPECT_EQ(width, 140);
    EXPECT_EQ(height, 200);
}

} // namespace side_bar_test
