/*
 * Keeps network disks in an owning list, finds them by share name and stores the list as one
 * "Disk" child per entry. Loading moves the present disks aside and builds each new one on a copy
 * of the old disk with the same id, so that ZOT_NetDisk::Deserialize can decide whether the old
 * password still applies.
 */
#include "libqel/network/ZOT_NetDiskList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <memory>
#include <new>
#include <string>
#include <strings.h>

int ZOT_NetDiskList::GetDiskNoCase(const char* shareName, ZOT_NetDisk** disk) const {
    if (!shareName) return 0;
    for (Item* item = GetHead(); item; item = item->GetNext())
        if (item->GetData() && strcasecmp(item->GetData()->GetShareName(), shareName) == 0) {
            if (disk) *disk = item->GetData();
            return 1;
        }
    return 0;
}

int ZOT_NetDiskList::AddDisk(ZOT_NetDisk* disk) {
    if (!disk || !disk->GetShareName()[0]) return 0;
    uint32_t id = 0;
    // On failure the disk still belongs to the caller.
    if (!AddItemToTail(disk, disk->GetShareName(), &id)) return 0;
    disk->SetDiskId(id);
    return 1;
}

int ZOT_NetDiskList::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    if (!obj) return 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* child = obj->AddConfigObj("Disk");
        // A failure part way leaves the children already added in obj.
        if (!child || !item->GetData() || !item->GetData()->Serialize(child, secretForm, keyText) ||
            !child->AddField("ItemId", item->GetId()))
            return 0;
        if (item->GetName() && !child->AddField("ItemName", item->GetName())) return 0;
    }
    return 1;
}

int ZOT_NetDiskList::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    ZOT_NetDiskList previous;
    if (!MoveRecordsTo(previous)) return 0;
    // Declared outside the callback because key keeps a pointer to its text after the callback has
    // returned.
    std::string name;
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_NetDisk> {
            uint32_t id = ZOT_NO_ID;
            child->GetField("ItemId", &id);
            ZOT_NetDisk* old = nullptr;
            auto disk =
                std::unique_ptr<ZOT_NetDisk>(previous.GetDisk(id, &old) ? new (std::nothrow) ZOT_NetDisk(*old)
                                                                        : new (std::nothrow) ZOT_NetDisk());
            bool named = child->GetField("ItemName", &name);
            // An id already in the new list makes the record invalid, so two records with the same
            // valid id fail the load.
            if (!disk || !disk->Deserialize(child, keyText) || (ZOT_IsValidId(id) && GetListItem(id)))
                return nullptr;
            key = {named ? name.c_str() : nullptr, id};
            return disk;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_NetDiskList::Deserialize: invalid network disk - %s", child->GetName());
        });
}
