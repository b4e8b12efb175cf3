#include "libqel/spacemon/ZOT_SpaceMonProvider.h"

#include <sys/statvfs.h>

#include <cerrno>

int ZOT_SpaceMonProvider::GetDiskSpace(const char* path, uint64_t* total, uint64_t* free, uint32_t* error) {
    struct statvfs vfs;
    if (!path || !*path || statvfs(path, &vfs) != 0) {
        if (error) *error = path && *path ? static_cast<uint32_t>(errno) : EINVAL;
        return 0;
    }
    if (total) *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (free) *free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (error) *error = 0;
    return 1;
}
