// QEL_WalkVisitor: what the parallel directory walk hands out (directories, entries, errors) and the
// interface that receives them on the walk's threads.
#pragma once

#include <cstdint>

struct statx;

// A directory being listed. Valid only during the visitor calls made for it; fd stays open until
// LeaveDir returns, so a visitor can statx or open entries relative to it. A folder of an SMB share
// (path "//host[:port]/share/dir") has no descriptor: fd is -1 and its entries carry their facts.
struct tagQEL_WALK_DIR {
    const char* path;    // full path, NUL-terminated, no trailing '/' (except the root "/")
    uint32_t pathLength; // bytes of path
    uint32_t depth;      // 0 for an input root
    int fd;              // the open directory
    uint64_t dev;        // device and inode of the directory (the loop guard's key)
    uint64_t ino;
};

// One entry of a directory ("." and ".." are never handed out). The texts live in the walking
// thread's buffer and change with the next entry.
struct tagQEL_WALK_ENTRY {
    const char* fullPath;    // directory path + '/' + name, NUL-terminated
    const char* name;        // the name part of fullPath (any byte but '/' and NUL)
    uint32_t fullPathLength; // bytes of fullPath
    uint32_t nameLength;     // bytes of name
    uint64_t ino;            // inode number from the listing
    uint8_t type;            // DT_REG, DT_DIR, DT_LNK, ... (never DT_UNKNOWN: resolved with statx)
    uint8_t linkFollowed;    // 1: a symbolic link to a directory that the walk will enter (type DT_DIR)
    // What the listing told of the entry where it tells it all (shares: type, mode, size, times, ids;
    // stx_uid is 0xFFFFFFFF, no owner); null for local entries, which are stat'ed when needed.
    const struct statx* facts = nullptr;
};

// What failed, for the error callback.
enum : uint32_t {
    QEL_WALK_OP_OPEN = 1, // opening a directory (vanished, permission denied, ...)
    QEL_WALK_OP_READ = 2, // listing a directory
    QEL_WALK_OP_STAT = 3, // finding the type of an entry (it vanished)
    QEL_WALK_OP_LOOP = 4, // a directory reached again below itself (symbolic link or mount loop); ELOOP
    QEL_WALK_OP_NAME = 5, // a path too long for the 4096-byte buffers; error ENAMETOOLONG
    QEL_WALK_OP_HOST = 6, // the connection to a share host is gone (path "//host[:port]"): reported once,
                          // and the host's folders still to walk are dropped
    QEL_WALK_OP_SKIPPED = 7, // a folder given to the walk (a share) whose host was lost before it was
                             // reached: not searched at all; error ENOTCONN
    QEL_WALK_OP_BAD_NAME = 8, // a share folder whose listing the share client refused as a whole, as it
                              // does when the host sends a name it cannot take ('\' or '/' in it); EINVAL
};

// Every call runs on one of the walk's threads; thread is its index (0 .. threads - 1), so a visitor
// can keep per-thread state without locks. Calls for one directory come from one thread, in order:
// EnterDir, VisitEntry for each entry, LeaveDir.
class QEL_WalkVisitor {
public:
    virtual ~QEL_WalkVisitor() = default;

    // A directory has been opened. 0 skips its entries (it still counts as scanned).
    virtual int EnterDir(uint32_t thread, const tagQEL_WALK_DIR& dir) { return 1; }
    // One entry. For a directory entry the result decides whether the walk goes into it (1) or not (0:
    // excluded); for other entries it is ignored.
    virtual int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& entry) = 0;
    // Every entry of the directory has been handed out (or the walk is stopping).
    virtual void LeaveDir(uint32_t thread, const tagQEL_WALK_DIR& dir) {}
    // Something the walk could not do; path names the object (cut to 4095 bytes), error is an errno
    // value. The walk goes on with the next object.
    virtual void WalkError(uint32_t thread, const char* path, uint32_t op, int error) {}
};
