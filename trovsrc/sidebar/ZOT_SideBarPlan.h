// ZOT_SideBarPlan: which panels the side bar builds from the client profile and which status object
// each panel kind is fed, kept apart from the widgets.
#pragma once

#include <cstdint>
#include <vector>

class ZOT_ConfigObj;

class ZOT_SideBarPlan {
public:
    // Panel kinds (the stored "ViewMode").
    enum : uint32_t {
        KIND_PROCESS = 0,
        KIND_SPACE = 1,
        KIND_TASKS = 2,
        KIND_SYSTEM = 3,
        KIND_MONITORS = 4,
        KIND_DISK_ACTIVITY = 5,
        KIND_DISK_RATE = 6,
        KIND_DISK_IOPS = 7,
    };
    // What a poll hands a panel of a kind.
    enum Route { ROUTE_NONE, ROUTE_STATUS, ROUTE_MONITORS };

    struct Panel {
        uint32_t kind;
        const ZOT_ConfigObj* stored; // the panel's saved fields, null for a default panel
    };

    // From the custom configurations' "SideBar": each child with a "ViewMode", in order; none gives
    // kinds 0, 1, 4; fewer than three get one kind 4 more.
    [[nodiscard]] static std::vector<Panel> Load(const ZOT_ConfigObj* customConfigs);
    // Kinds 0, 3, 5, 6, 7 take "ServerStatus"; 1 and 4 both objects; 2 and kinds out of range nothing.
    [[nodiscard]] static Route GetRoute(uint32_t kind);
};
