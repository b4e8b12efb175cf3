// ZOT_SpaceMonProvider: where the disk space monitors read the size and free space of a path; the
// default asks the file system (statvfs), tests put their own figures in its place.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

// Called from the monitor's sampling threads; an implementation must be safe to call from several.
class ZOT_SpaceMonProvider : public ZOT_Object {
public:
    // 1 with the size of the file system that holds path and the space an unprivileged user may still
    // use there (as df shows it), in bytes; 0 with an errno-style error when the path cannot be read
    // (for example a disk that was unmounted).
    virtual int GetDiskSpace(const char* path, uint64_t* total, uint64_t* free, uint32_t* error);
};
