/*
 * Fills an owning list of disk space monitors and converts it to and from configuration objects.
 * AddMonitor and Deserialize both make the item id equal the monitor's own id, because Serialize
 * names its children by the first and BuildStatusList by the second. None of these methods moves
 * the change counter, so a caller that wants pollers to notice must do that itself.
 */
#include "libqel/admin/ZOT_SpaceMonList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

int ZOT_SpaceMonList::AddMonitor(ZOT_SpaceMon* monitor) {
    if (!monitor || !monitor->GetPath()[0]) return 0;
    uint32_t id = 0;
    if (!AddItemToTail(monitor, monitor->GetPath(), &id)) return 0;
    // The id is known only once the item is in the list; after a failed add the monitor is
    // unchanged and still belongs to the caller.
    monitor->SetMonitorId(id);
    return 1;
}

int ZOT_SpaceMonList::Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const {
    return SerializeRecords(obj, [&](const ZOT_SpaceMon& monitor, ZOT_ConfigObj* child) {
        return monitor.Serialize(child, withRunTimeData);
    });
}

// A 0 can leave obj partly filled, since children added before the failure stay in it.
int ZOT_SpaceMonList::BuildStatusList(ZOT_ConfigObj* obj, int forPoll) const {
    if (!obj) return 0;
    for (const ZOT_ListItem<ZOT_SpaceMon*>* item = GetHead(); item; item = item->GetNext()) {
        const ZOT_SpaceMon& monitor = *item->GetData();
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, monitor.GetMonitorId());
        ZOT_ConfigObj* child = obj->AddConfigObj(name);
        if (!child) return 0;
        // The dialog form starts with ok at 1 without adding anything; after that the first failed
        // add skips the remaining ones.
        int ok = !forPoll || (child->AddField("Id", monitor.GetMonitorId()) &&
                              child->AddField("Path", monitor.GetPath()));
        ok = ok && child->AddField("Enabled", int32_t(monitor.IsEnabled())) &&
             child->AddField("Status", monitor.GetStatus()) &&
             child->AddField("RepStatus", monitor.GetRepStatus()) &&
             child->AddField("Total", monitor.GetTotalDiskSpace()) &&
             child->AddField("Free", monitor.GetFreeDiskSpace());
        if (ok && !forPoll) {
            char percent[64];
            snprintf(percent, sizeof(percent), "%f", monitor.GetFreeSpacePercent());
            ok = child->AddField("RepString", monitor.GetStatusString()) &&
                 child->AddField("Percent", percent);
        }
        if (!ok) return 0;
    }
    return 1;
}

int ZOT_SpaceMonList::Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData) {
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_SpaceMon> {
            auto monitor = std::unique_ptr<ZOT_SpaceMon>(new (std::nothrow) ZOT_SpaceMon());
            // LoadRecords empties the list first, so GetListItem finds only ids from this load: a
            // second child with id 7 fails, and the whole list is emptied.
            if (!monitor || !monitor->Deserialize(child, withRunTimeData) ||
                !ZOT_IsValidId(monitor->GetMonitorId()) || GetListItem(monitor->GetMonitorId()))
                return nullptr;
            // The name points into the monitor's own path, which stays valid because the record
            // outlives the add. An empty path gives an item without a name, found by id only.
            key = {monitor->GetPath()[0] ? monitor->GetPath() : nullptr, monitor->GetMonitorId()};
            return monitor;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_SpaceMonList::Deserialize: invalid space monitor - %s", child->GetName());
        });
}
