/*
 * Reads one file's facts with statx and turns them into the attributes, times and identity of
 * tagZOT_FILE_INFO. ZOT_GetFileInfo asks about the name itself first and then, for a link that is
 * to be followed, about its target. The attribute word joins what name, path and mode tell with
 * what only statx fields tell. No state is kept between calls, and info is left untouched on
 * failure.
 */
#include "libkor/files/ZOT_FileInfo.h"

#include "libkor/system/ZOT_Clock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

uint64_t AbsTime(const struct statx_timestamp& ts) {
    return ZOT_AbsTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

int ZOT_IsSystemPath(const char* path) {
    // Asked for every file a search meets: most paths are told apart by their second byte.
    if (!path || path[0] != '/') return 0;
    const char* root;
    switch (path[1]) {
    case 'p':
        root = "proc";
        break;
    case 's':
        root = "sys";
        break;
    case 'd':
        root = "dev";
        break;
    case 'r':
        root = "run";
        break;
    default:
        return 0;
    }
    const size_t n = strlen(root);
    // The byte after the root must end the name: "/proc/1" has '/' at index 5 and matches,
    // "/process" has 'e' there and does not. Only the text is compared, so a relative path or a
    // link into /proc gives 0.
    return strncmp(path + 1, root, n) == 0 && (path[n + 1] == '\0' || path[n + 1] == '/') ? 1 : 0;
}

uint32_t ZOT_MapFileAttributes(const char* name, const char* path, uint32_t mode, bool isLink) {
    uint32_t attributes = 0;
    if (S_ISDIR(mode)) attributes |= ZOT_FILE_ATTRIBUTE_DIRECTORY;
    // Tests the owner's bit alone, which does not tell whether the calling user may write.
    if (!(mode & S_IWUSR)) attributes |= ZOT_FILE_ATTRIBUTE_READONLY;
    if (name && name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
        attributes |= ZOT_FILE_ATTRIBUTE_HIDDEN;
    if (isLink) attributes |= ZOT_FILE_ATTRIBUTE_REPARSE_POINT;
    if (ZOT_IsSystemPath(path)) attributes |= ZOT_FILE_ATTRIBUTE_SYSTEM;
    return attributes;
}

uint32_t ZOT_MapStatxAttributes(const struct statx& facts) {
    // A 1 MiB file with 8 blocks is sparse, as 8 is less than 2048. The division rounds down, so a
    // file under 512 bytes never is.
    uint32_t attributes = 0;
    // Blocks are counted in 512-byte units whatever the file system's block size.
    if (S_ISREG(facts.stx_mode) && (facts.stx_mask & STATX_BLOCKS) && facts.stx_blocks < facts.stx_size / 512)
        attributes |= ZOT_FILE_ATTRIBUTE_SPARSE_FILE;
    // The mask names the attributes the file system reports; a bit counts only when it is set in
    // both words.
    if (facts.stx_attributes_mask & facts.stx_attributes & STATX_ATTR_COMPRESSED)
        attributes |= ZOT_FILE_ATTRIBUTE_COMPRESSED;
    if (facts.stx_attributes_mask & facts.stx_attributes & STATX_ATTR_ENCRYPTED)
        attributes |= ZOT_FILE_ATTRIBUTE_ENCRYPTED;
    return attributes;
}

int ZOT_GetFileInfo(int dirFd, const char* name, const char* path, uint32_t flags, tagZOT_FILE_INFO* info,
                    uint32_t* error) {
    if (error) *error = 0;
    if (!name || !info) {
        if (error) *error = EINVAL;
        return 0;
    }
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_ATIME |
                          STATX_MTIME | STATX_CTIME | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_BLOCKS;
    // An empty name asks about dirFd itself.
    int atFlags = AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH);
    struct statx own {};
    // The link must not be followed here, or isLink could never become true.
    if (statx(dirFd, name, atFlags | AT_SYMLINK_NOFOLLOW, mask, &own) != 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    bool isLink = S_ISLNK(own.stx_mode);
    struct statx facts = own;
    if (isLink && (flags & ZOT_FILE_INFO_FOLLOW)) {
        struct statx target {};
        if (statx(dirFd, name, atFlags, mask, &target) == 0)
            facts = target; // a dangling link keeps its own facts
    }
    const char* fullPath = path ? path : name;
    // The mode may be the target's while the name and isLink are the link's own: a followed link
    // to a folder gets both the directory and the reparse bit.
    info->attributes = ZOT_MapFileAttributes(BaseName(fullPath), fullPath, facts.stx_mode, isLink) |
                       ZOT_MapStatxAttributes(facts);
    info->date.creationTime =
        (facts.stx_mask & STATX_BTIME) ? AbsTime(facts.stx_btime) : AbsTime(facts.stx_ctime);
    info->date.lastWriteTime = AbsTime(facts.stx_mtime);
    info->date.lastAccessTime = AbsTime(facts.stx_atime);
    info->size = S_ISDIR(facts.stx_mode) ? 0 : facts.stx_size;
    // Major 8, minor 1 gives 0x800000001. This is not the layout of st_dev, so compare it only
    // with other values built this way.
    info->device = (static_cast<uint64_t>(facts.stx_dev_major) << 32) | facts.stx_dev_minor;
    info->inode = facts.stx_ino;
    info->mode = facts.stx_mode;
    info->uid = facts.stx_uid;
    info->gid = facts.stx_gid;
    info->links = facts.stx_nlink;
    return 1;
}
