/*
 * Holds the side bar's decisions without any widgets. Load turns the stored children into an
 * ordered list of kinds and fills it up when it is short, and GetRoute says what a kind is fed.
 * The returned entries point into the configuration object passed in, so they are valid only as
 * long as its children are.
 */
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"

#include "libkor/base/ZOT_ConfigObj.h"

std::vector<ZOT_SideBarPlan::Panel> ZOT_SideBarPlan::Load(const ZOT_ConfigObj* customConfigs) {
    std::vector<Panel> panels;
    ZOT_ConfigObj* sideBar = nullptr;
    if (customConfigs && customConfigs->GetField("SideBar", &sideBar) && sideBar) {
        for (ZOT_Field* child = sideBar->GetHead(); child; child = child->GetNext()) {
            if (!child->IsConfigObj()) continue;
            const auto* stored = static_cast<const ZOT_ConfigObj*>(child);
            uint32_t kind = 0;
            // The kind is not checked against the enum: an unknown one stays in the list, counts
            // towards the three below and gets ROUTE_NONE.
            if (!stored->GetField("ViewMode", &kind)) continue;
            panels.push_back({kind, stored});
        }
    }
    if (panels.empty()) {
        panels.push_back({KIND_PROCESS, nullptr});
        panels.push_back({KIND_SPACE, nullptr});
        panels.push_back({KIND_MONITORS, nullptr});
    }
    // Adds one panel at most: stored kinds 0 and 1 become 0, 1, 4, but a lone kind 0 becomes just
    // 0, 4. The defaults above are already three.
    if (panels.size() < 3) panels.push_back({KIND_MONITORS, nullptr});
    return panels;
}

ZOT_SideBarPlan::Route ZOT_SideBarPlan::GetRoute(uint32_t kind) {
    switch (kind) {
    case KIND_PROCESS:
    case KIND_SYSTEM:
    case KIND_DISK_ACTIVITY:
    case KIND_DISK_RATE:
    case KIND_DISK_IOPS:
        return ROUTE_STATUS;
    case KIND_SPACE:
    case KIND_MONITORS:
        return ROUTE_MONITORS;
    default:
        return ROUTE_NONE;
    }
}
