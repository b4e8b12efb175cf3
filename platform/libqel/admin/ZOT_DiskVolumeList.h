// ZOT_DiskVolumeList: the mounted volumes of this machine, read from /proc/self/mountinfo.
#pragma once

#include "libqel/admin/ZOT_DiskVolume.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>
#include <string>
#include <vector>

class ZOT_ConfigObj;

// One line of a mountinfo file, unescaped.
struct tagZOT_MOUNT_ENTRY {
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string root; // the mounted directory inside its file system ("/" unless a bind mount)
    std::string mountPoint;
    std::string mountOptions; // per mount ("rw,relatime")
    std::string fsType;
    std::string source;
    std::string superOptions; // per file system
};

// Items: data = the volume (owned), id = the position at the last Update, name = the mount point.
class ZOT_DiskVolumeList : public QEL_OwnedList<ZOT_DiskVolume> {
public:
    ZOT_DiskVolumeList() = default;

    int GetDiskVolume(const char* name, ZOT_DiskVolume** volume) const { return GetItem(name, volume); }

    // Replaces the list by the volumes mounted now: every mount of /proc/self/mountinfo but pseudo file
    // systems (proc, sysfs, cgroup, ...), RAM file systems under /proc, /sys, /dev and /run, snap images,
    // and mounts of single files; a mount point mounted over keeps its last mount. Sizes come from
    // statvfs (a volume whose statvfs fails keeps zero sizes and status ZOT_VOLUME_STATUS_ERROR), label
    // and UUID from libblkid (or the /dev/disk/by-label and by-uuid links when the device cannot be
    // read). 0 when the mount table cannot be read; *error (optional) receives errno.
    // statvfs of a network volume whose server does not answer can block like any access to it.
    int Update(uint32_t* error);
    // The same from another mountinfo file (tests); sizes and labels still come from the live system.
    int Update(const char* mountInfoPath, uint32_t* error);

    // The mount points of the local hard disks, in mount order: block-device mounts (a device number
    // of a block device, or a source that is one) that Update lists as fixed disks, without bind
    // duplicates (a mount of a folder, or of the same root, of a device listed already). 0 when the
    // mount table cannot be read; *error (optional) receives errno.
    static int GetLocalDisks(const char* mountInfoPath, std::vector<std::string>* paths, uint32_t* error);

    // "3 Volumes, Total: 1.8 TB, Free: 920.5 GB".
    int BuildStatusString(char* buffer, uint32_t capacity) const;

    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the volumes by those of obj; 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj);

    // Parses one mountinfo line; 0 for a malformed line.
    static int ParseMountInfoLine(const char* line, tagZOT_MOUNT_ENTRY* entry);
    // The kind of a mount, or ZOT_VOLUME_UNKNOWN for one that is not listed (pseudo file systems and the
    // other skipped mounts). removable: the device is marked removable.
    static uint32_t ClassifyMount(const tagZOT_MOUNT_ENTRY& entry, bool removable);
};

// Fills obj (the caller's "DiskLetters" object) with the free drive letters: none, as this system
// names no disks by letter, so obj is emptied. 0 for a null object.
int ZOT_GetAvailableDiskLetters(ZOT_ConfigObj* obj);
