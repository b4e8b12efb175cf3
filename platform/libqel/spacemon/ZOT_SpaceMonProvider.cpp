#include "libqel/spacemon/ZOT_SpaceMonProvider.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

int ZOT_SpaceMonProvider::GetDiskSpace(const char* path, uint64_t* total, uint64_t* free,
                                       uint64_t* fileSystem, uint32_t* error) {
    struct statvfs vfs;
    struct stat st;
    // The device of the path: a disk mounted back keeps it, while statvfs's f_fsid is 0 on some file
    // systems and new at each mount on others (tmpfs).
    if (!path || !*path || stat(path, &st) != 0 || statvfs(path, &vfs) != 0) {
        if (error) *error = path && *path ? static_cast<uint32_t>(errno) : EINVAL;
        return 0;
    }
    if (total) *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (free) *free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (fileSystem) *fileSystem = static_cast<uint64_t>(st.st_dev);
    if (error) *error = 0;
    return 1;
}
