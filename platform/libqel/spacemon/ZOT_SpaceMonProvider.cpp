#include "libqel/spacemon/ZOT_SpaceMonProvider.h"

#include "libqel/admin/ZOT_DiskVolumeList.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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

int ZOT_SpaceMonProvider::GetMountPoint(const char* path, std::string* mountPoint) {
    char real[PATH_MAX];
    struct stat st;
    if (!path || !*path || !mountPoint || !realpath(path, real) || stat(real, &st) != 0) return 0;
    FILE* table = fopen("/proc/self/mountinfo", "re");
    if (!table) return 0;
    const std::string place = real;
    std::string best;
    bool bestOfDevice = false;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, table) > 0) {
        tagZOT_MOUNT_ENTRY entry;
        if (!ZOT_DiskVolumeList::ParseMountInfoLine(line, &entry)) continue;
        const std::string& at = entry.mountPoint;
        const bool holds =
            at == "/" || place == at || (place.compare(0, at.size(), at) == 0 && place[at.size()] == '/');
        if (!holds) continue;
        // The path's own device wins; where no mount names it (some file systems give their subvolumes
        // devices of their own) the deepest mount over the path does. A later mount over the same
        // point hides the earlier one.
        const bool ofDevice = makedev(entry.major, entry.minor) == st.st_dev;
        if ((ofDevice && !bestOfDevice) || (ofDevice == bestOfDevice && at.size() >= best.size())) {
            best = at;
            bestOfDevice = ofDevice;
        }
    }
    free(line);
    fclose(table);
    if (best.empty()) return 0;
    *mountPoint = best;
    return 1;
}
