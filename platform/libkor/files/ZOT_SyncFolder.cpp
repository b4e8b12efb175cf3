/*
 * Syncs a folder with fsync and can report a chosen error in place of success. Both entry points
 * hand a readable descriptor to SyncOpen, which does the real sync first and then consults atomic
 * counters shared by the whole process. A real failure is returned as it is and uses up no
 * counter.
 */
#include "libkor/files/ZOT_SyncFolder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<uint32_t> g_fault{0};
std::atomic<uint32_t> g_pass{0};
std::atomic<uint32_t> g_failed{0};
std::atomic<uint32_t> g_failLeft{0};

uint32_t SyncOpen(int fd) {
    uint32_t code = fsync(fd) == 0 ? 0 : static_cast<uint32_t>(errno);
    // A file system that offers no folder sync keeps nothing back that a sync would write.
    if (code == EINVAL || code == EOPNOTSUPP) code = 0;
    const uint32_t fault = g_fault.load();
    if (code != 0 || fault == 0) return code;
    uint32_t pass = g_pass.load();
    // A failed exchange reloads pass, so concurrent syncs each use up one. With passFirst 2 and
    // failCount 1, the third sync fails and the fourth succeeds.
    while (pass > 0)
        if (g_pass.compare_exchange_weak(pass, pass - 1)) return 0;
    uint32_t left = g_failLeft.load();
    // UINT32_MAX is stored back unchanged, so that count never runs out.
    do
        if (left == 0) return 0;
    while (!g_failLeft.compare_exchange_weak(left, left == UINT32_MAX ? left : left - 1));
    g_failed.fetch_add(1);
    return fault;
}

} // namespace

uint32_t ZOT_SyncFolder(const char* folder) {
    if (!folder || !*folder) return ENOENT;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return static_cast<uint32_t>(errno);
    const uint32_t code = SyncOpen(fd);
    close(fd);
    return code;
}

uint32_t ZOT_SyncFolderFd(int folderFd) {
    if (folderFd < 0) return EBADF;
    // fsync refuses an O_PATH descriptor: the folder is opened again through it, for reading.
    const int flags = fcntl(folderFd, F_GETFL);
    if (flags < 0) return static_cast<uint32_t>(errno);
    if (!(flags & O_PATH)) return SyncOpen(folderFd);
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return static_cast<uint32_t>(errno);
    const uint32_t code = SyncOpen(fd);
    close(fd);
    return code;
}

void ZOT_SetSyncFolderFault(uint32_t error, uint32_t passFirst, uint32_t failCount) {
    // Cleared first and set last, so that a sync that reads the new error also finds the new
    // counters.
    g_fault.store(0);
    g_pass.store(passFirst);
    g_failLeft.store(failCount);
    g_failed.store(0);
    g_fault.store(error);
}

uint32_t ZOT_GetSyncFolderFaults() {
    return g_failed.load();
}
