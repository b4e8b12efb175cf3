#include "libqel/admin/ZOT_SpaceMonList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <memory>
#include <new>

int ZOT_SpaceMonList::AddMonitor(ZOT_SpaceMon* monitor) {
    if (!monitor || !monitor->GetPath()[0]) return 0;
    uint32_t id = 0;
    if (!AddItemToTail(monitor, monitor->GetPath(), &id)) return 0;
    monitor->SetMonitorId(id);
    return 1;
}

int ZOT_SpaceMonList::Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const {
    return SerializeRecords(obj, [&](const ZOT_SpaceMon& monitor, ZOT_ConfigObj* child) {
        return monitor.Serialize(child, withRunTimeData);
    });
}

int ZOT_SpaceMonList::Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData) {
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_SpaceMon> {
            auto monitor = std::unique_ptr<ZOT_SpaceMon>(new (std::nothrow) ZOT_SpaceMon());
            if (!monitor || !monitor->Deserialize(child, withRunTimeData) ||
                !ZOT_IsValidId(monitor->GetMonitorId()) || GetListItem(monitor->GetMonitorId()))
                return nullptr;
            key = {monitor->GetPath()[0] ? monitor->GetPath() : nullptr, monitor->GetMonitorId()};
            return monitor;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_SpaceMonList::Deserialize: invalid space monitor - %s", child->GetName());
        });
}
