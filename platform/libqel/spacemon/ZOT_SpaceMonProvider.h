// ZOT_SpaceMonProvider: where the disk space monitors read the size and free space of a path; the
// default asks the file system (statvfs), tests put their own figures in its place.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>

// Called from the monitor's sampling threads; an implementation must be safe to call from several.
class ZOT_SpaceMonProvider : public ZOT_Object {
public:
    // 1 with the size of the file system that holds path and the space an unprivileged user may still
    // use there (as df shows it), in bytes, and the id of that file system (the device of path), which
    // tells a disk unmounted under a mount point that stays from the disk that was mounted there; 0 with
    // an errno-style error when the path cannot be read.
    virtual int GetDiskSpace(const char* path, uint64_t* total, uint64_t* free, uint64_t* fileSystem,
                             uint32_t* error);
    // 1 with the mount point of the file system that holds path, as the mount table names it (the
    // deepest mount over the path's real place, of the path's device where the table tells it), which
    // stays the same across restarts and reboots where device ids do not; 0 when it cannot be told.
    virtual int GetMountPoint(const char* path, std::string* mountPoint);
};
