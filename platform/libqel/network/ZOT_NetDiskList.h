// ZOT_NetDiskList: the network disks of a user configuration; owns its disks.
#pragma once

#include "libqel/admin/QEL_Secrets.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/network/ZOT_NetDisk.h"

#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the disk (owned), id = the disk id, name = the disk's name in the list (callers
// choose it; AddDisk uses the share name).
class ZOT_NetDiskList : public QEL_OwnedList<ZOT_NetDisk> {
public:
    ZOT_NetDiskList() = default;

    // By item name only (never by share name); 0 for a null name.
    int GetDisk(const char* name, ZOT_NetDisk** disk) const { return GetItem(name, disk); }
    int GetDisk(uint32_t id, ZOT_NetDisk** disk) const { return GetItem(id, disk); }
    [[nodiscard]] int IsDiskExists(const char* name) const { return GetListItem(name) != nullptr; }
    // The first disk whose share name equals shareName regardless of letter case (ASCII).
    int GetDiskNoCase(const char* shareName, ZOT_NetDisk** disk) const;

    // Appends the disk (taken over on success) named by its share name with the next id (its disk id).
    int AddDisk(ZOT_NetDisk* disk);

    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT,
                  const char* keyText = nullptr) const;
    // Replaces the disks by those of obj (item names from "ItemName"); a disk that arrives without
    // password keeps the password of the disk it replaces (same id). 0, list emptied, on a bad disk.
    int Deserialize(const ZOT_ConfigObj* obj, const char* keyText = nullptr);
};
