/*
 * Checks how a saved configuration turns into the side bar's list of panels and how a panel's kind
 * selects its route. Load is given configurations built in memory, and its result is compared by
 * kind and order, then by the saved object each panel refers to.
 */
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <vector>

namespace side_bar_plan_test {

std::vector<uint32_t> Kinds(const std::vector<ZOT_SideBarPlan::Panel>& panels) {
    std::vector<uint32_t> kinds;
    for (const auto& panel : panels)
        kinds.push_back(panel.kind);
    return kinds;
}

// A "CustomConfigs" object with a "SideBar" of one child per entry; -1 leaves "ViewMode" out.
void AddSideBar(ZOT_ConfigObj* custom, const std::vector<int>& modes) {
    // Children are numbered by position, including those without a mode: {3, -1, 5} gives "0", "1"
    // and "2", where "1" holds just "ViewWidth".
    ZOT_ConfigObj* sideBar = custom->AddConfigObj("SideBar");
    uint32_t id = 0;
    for (int mode : modes) {
        ZOT_ConfigObj* child = sideBar->AddConfigObj(std::to_string(id++).c_str());
        if (mode >= 0) child->AddField("ViewMode", static_cast<uint32_t>(mode));
        child->AddField("ViewWidth", 140);
    }
}

// With no usable child the result is {0, 1, 4}. One or two usable panels get kind 4 appended, so
// {3, 5} becomes {3, 5, 4}, while three or more stay as stored, repeated kinds included.
TEST(SideBarPlan, LoadsStoredPanelsOrDefaults) {
    struct Case {
        const char* name;
        bool withSideBar;
        std::vector<int> stored;
        std::vector<uint32_t> kinds;
    };
    const Case cases[] = {
        {"no side bar", false, {}, {0, 1, 4}},
        {"empty side bar", true, {}, {0, 1, 4}},
        {"one kind 7", true, {7}, {7, 4}},
        {"child without ViewMode skipped", true, {3, -1, 5}, {3, 5, 4}},
        {"only children without ViewMode", true, {-1, -1}, {0, 1, 4}},
        {"five kept in order", true, {7, 6, 5, 3, 2}, {7, 6, 5, 3, 2}},
        {"three, none added", true, {2, 2, 9}, {2, 2, 9}},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj custom("CustomConfigs");
        if (c.withSideBar) AddSideBar(&custom, c.stored);
        auto panels = ZOT_SideBarPlan::Load(&custom);
        EXPECT_EQ(Kinds(panels), c.kinds) << c.name;
    }
    // A null configuration is accepted and gives the same defaults as one without a side bar.
    EXPECT_EQ(Kinds(ZOT_SideBarPlan::Load(nullptr)), (std::vector<uint32_t>{0, 1, 4}));
}

TEST(SideBarPlan, StoredPanelsKeepTheirSavedFields) {
    ZOT_ConfigObj custom("CustomConfigs");
    AddSideBar(&custom, {5});
    auto panels = ZOT_SideBarPlan::Load(&custom);
    ASSERT_EQ(panels.size(), 2u);
    ASSERT_NE(panels[0].stored, nullptr);
    int32_t width = 0;
    EXPECT_TRUE(panels[0].stored->GetField("ViewWidth", &width));
    EXPECT_EQ(width, 140);
    // The appended panel has no saved object behind it, so code that reads saved fields must check
    // for null first.
    EXPECT_EQ(panels[1].stored, nullptr);
}

// Kinds 2, 8 and 9 have no route, yet Load keeps 2 and 9 when they are stored.
TEST(SideBarPlan, RoutesByKind) {
    using P = ZOT_SideBarPlan;
    const std::pair<uint32_t, P::Route> cases[] = {
        {0, P::ROUTE_STATUS},   {1, P::ROUTE_MONITORS}, {2, P::ROUTE_NONE},   {3, P::ROUTE_STATUS},
        {4, P::ROUTE_MONITORS}, {5, P::ROUTE_STATUS},   {6, P::ROUTE_STATUS}, {7, P::ROUTE_STATUS},
        {8, P::ROUTE_NONE},     {9, P::ROUTE_NONE},
    };
    for (const auto& [kind, route] : cases)
        EXPECT_EQ(P::GetRoute(kind), route) << kind;
}

} // namespace side_bar_plan_test
