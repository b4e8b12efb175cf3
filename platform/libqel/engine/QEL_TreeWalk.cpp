#include "libqel/engine/QEL_TreeWalk.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_Sync.h"
#include "libqel/network/QEL_ShareAccess.h"
#include "libqel/network/QEL_SharePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr size_t LIST_BUFFER = 64 * 1024; // one getdents64 call reads up to this
constexpr int64_t DIR_REFRESH_MS = 50;
// Open directories kept for opening their subdirectories: at most this many, and a quarter of the
// process's descriptor limit.
constexpr uint64_t MAX_HELD_DIRS = 1024;

// Set once openat2 is refused (an old kernel, a filter): every directory is then stat'ed after opening.
std::atomic<bool> g_noOpenat2{false};

// File systems whose listing gives a subdirectory's own st_ino as d_ino and whose whole mount shares one
// st_dev: there a subdirectory opened without crossing a mount point needs no stat for the loop guard.
// (Not btrfs, whose subvolumes change st_dev without a mount; not network, FUSE or union file systems,
// whose listings may carry other numbers.)
enum : uint8_t {
    DIR_OWN_INODES = 0x1, // listings carry the subdirectories' own inode numbers
    DIR_EOF_COOKIE = 0x2, // the last offset of a complete hashed listing is INT64_MAX (ext4)
};

uint8_t KindOfFileSystem(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return 0;
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
        return DIR_OWN_INODES | DIR_EOF_COOKIE;
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return DIR_OWN_INODES;
    default:
        return 0;
    }
}

// Opens name below dirFd only when that crosses no mount point (bind mounts included); EXDEV otherwise.
int OpenSameMount(int dirFd, const char* name, int flags) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(syscall(SYS_openat2, dirFd, name, &how, sizeof(how)));
}

int64_t CoarseMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Errors that say the connection to a share's host is gone, not that one folder could not be read.
bool IsConnectionLost(int error) {
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ENETRESET: // what the share client says of a connection the host dropped
    case ECONNABORTED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ENETDOWN:
    case ENOTCONN:
    case EPIPE:
        return true;
    default:
        return false;
    }
}

// The "//host[:port]" part of a share path in its one form.
std::string HostOf(const char* path) {
    const char* end = path[0] == '/' && path[1] == '/' ? strchr(path + 2, '/') : nullptr;
    return end ? std::string(path, static_cast<size_t>(end - path)) : std::string(path);
}

uint8_t TypeOfMode(uint32_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return DT_REG;
    case S_IFDIR:
        return DT_DIR;
    case S_IFLNK:
        return DT_LNK;
    case S_IFIFO:
        return DT_FIFO;
    case S_IFSOCK:
        return DT_SOCK;
    case S_IFCHR:
        return DT_CHR;
    case S_IFBLK:
        return DT_BLK;
    default:
        return DT_UNKNOWN;
    }
}

} // namespace

// An open directory kept while subdirectories found in it wait to be opened relative to it (a short
// lookup instead of the whole path, and no race with a renamed ancestor). The last of them closes it.
struct QEL_TreeWalk::DirHandle {
    int fd;
    std::atomic<uint32_t> refs; // subdirectories still to open
};

// A directory waiting to be listed; its path follows the header in the same block.
struct QEL_TreeWalk::DirItem {
    DirHandle* parent; // its open parent, or null (an input root, or no handle could be kept)
    uint64_t rootDev;  // device of its input root (ONE_FILESYSTEM)
    uint64_t dev;      // device of its parent
    uint64_t ino;      // inode number from the parent's listing
    uint64_t upIno;    // a share folder's parent's file id (what its ".." names when it is no alias)
    uint32_t pathLength;
    uint32_t rootLength; // bytes of its input root's path at the start of path
    uint32_t nameOffset; // where its name starts in path
    uint32_t depth;
    uint8_t root;       // an input root
    uint8_t viaLink;    // reached through a symbolic link the walk follows
    uint8_t alias;      // reached by a way that may not be its real path: listed after every other folder
    uint8_t late;       // put back until every folder reached by its real path was listed
    uint8_t fsKind;     // DIR_* bits of the parent's file system
    uint8_t share;      // a folder of an SMB share
    char path[1];

    static DirItem* Make(const char* path, uint32_t length) {
        auto* item = static_cast<DirItem*>(malloc(offsetof(DirItem, path) + length + 1));
        if (!item) return nullptr;
        memcpy(item->path, path, length);
        item->path[length] = 0;
        item->parent = nullptr;
        item->rootDev = 0;
        item->dev = 0;
        item->ino = 0;
        item->upIno = 0;
        item->pathLength = length;
        item->rootLength = length;
        item->nameOffset = 0;
        item->depth = 0;
        item->root = 0;
        item->viaLink = 0;
        item->alias = 0;
        item->late = 0;
        item->fsKind = 0;
        item->share = 0;
        return item;
    }
};

// The loop guard's key of an opened directory and what its listing can be trusted with.
struct QEL_TreeWalk::DirKey {
    uint64_t dev;
    uint64_t ino;
    uint8_t kind;  // DIR_* bits of its file system
    uint8_t mount; // a mount point below its parent (bind mounts included)
};

// Per-thread buffers, made once per thread.
struct QEL_TreeWalk::ThreadState {
    uint32_t index = 0;
    std::unique_ptr<char[]> list{new char[LIST_BUFFER]};
    char path[PATH_SIZE];
    char peeked[PATH_SIZE]; // a share entry read before its folder was entered
    std::vector<DirItem*> children;
};

QEL_TreeWalk::QEL_TreeWalk() {
    SetThreads(0);
}

QEL_TreeWalk::~QEL_TreeWalk() {
    Stop();
    Wait(NO_LIMIT);
}

void QEL_TreeWalk::SetThreads(uint32_t threads) {
    if (threads == 0) {
        threads = std::thread::hardware_concurrency();
        if (threads == 0) threads = 1;
    }
    m_threadCount = std::min(threads, MAX_THREADS);
}

int QEL_TreeWalk::AddRoot(const char* path) {
    if (!path || !*path) return 0;
    if (QEL_IsSharePath(path)) {
        char share[PATH_SIZE];
        if (!QEL_NormalizeSharePath(path, share, sizeof(share))) return 0;
        m_roots.emplace_back(share, share + strlen(share) + 1);
        m_rootShares.push_back(1);
        return 1;
    }
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/')
        --length;
    if (length >= PATH_SIZE) return 0;
    m_roots.emplace_back(path, path + length);
    m_roots.back().push_back(0);
    m_rootShares.push_back(0);
    return 1;
}

int QEL_TreeWalk::Start(QEL_WalkVisitor* visitor) {
    if (!visitor || m_roots.empty()) return 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_running) return 0;
    }
    JoinAll(); // threads of a previous walk
    m_visitor = visitor;
    m_guard.Clear();
    m_stop = false;
    m_paused = false;
    m_dirs = 0;
    m_files = 0;
    m_errors = 0;
    m_skipped = 0;
    m_ran = 0;
    {
        std::lock_guard<std::mutex> lock(m_lostLock);
        m_lostHosts.clear();
        m_anyLost = false;
    }
    struct rlimit limit {};
    uint64_t budget = MAX_HELD_DIRS;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        budget = std::min<uint64_t>(budget, limit.rlim_cur / 4);
    m_heldBudget = budget;
    m_held = 0;
    {
        std::lock_guard<std::mutex> lock(m_dirLock);
        m_currentDir[0] = 0;
    }
    m_currentDirStamp = 0;
    std::vector<DirItem*> items;
    // Pushed in reverse so the first root is listed first.
    for (size_t i = m_roots.size(); i-- > 0;) {
        DirItem* item = DirItem::Make(m_roots[i].data(), static_cast<uint32_t>(m_roots[i].size() - 1));
        if (!item) {
            FreeItems(items);
            ZOT_REPORT(5, "QEL_TreeWalk::Start: out of memory");
            return 0;
        }
        item->root = 1;
        item->share = m_rootShares[i];
        items.push_back(item);
    }
    // Each root may keep a thread busy from the start; more join as directories are shared.
    const uint32_t first = std::min<uint32_t>(m_threadCount, static_cast<uint32_t>(items.size()));
    try {
        m_threads.reserve(m_threadCount); // pushes under the lock never allocate
    } catch (const std::bad_alloc&) {
        FreeItems(items);
        ZOT_REPORT(5, "QEL_TreeWalk::Start: out of memory");
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stack = std::move(items);
        FreeItems(m_later);
        m_pending = m_stack.size();
        m_waiting = 0;
        m_exited = 0;
        m_started = first;
        m_running = true;
    }
    uint32_t running = 0;
    for (uint32_t i = 0; i < first; ++i)
        running += StartThread(i) ? 1 : 0;
    if (running == 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        FreeItems(m_stack);
        FreeItems(m_later);
        m_pending = 0;
        m_running = false;
        return 0;
    }
    return 1;
}

bool QEL_TreeWalk::WantThread() {
    return m_started < m_threadCount && m_waiting == 0 && !m_stack.empty() && !m_paused && !m_stop;
}

bool QEL_TreeWalk::StartThread(uint32_t index) {
    try {
        std::thread thread(&QEL_TreeWalk::ThreadMain, this, index);
        std::lock_guard<std::mutex> lock(m_lock);
        m_threads.push_back(std::move(thread));
        m_ran.fetch_add(1, std::memory_order_relaxed);
        return true;
    } catch (const std::exception& e) {
        ZOT_REPORT(5, "QEL_TreeWalk::Start: cannot start thread %u: %s", index, e.what());
        // The threads already running finish the walk; the missing one counts as ended.
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_exited;
        m_doneCond.notify_all();
        return false;
    }
}

uint32_t QEL_TreeWalk::Wait(uint32_t timeoutMs) {
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto ended = [&] { return m_exited >= m_started || !m_running; };
        if (timeoutMs == NO_LIMIT) {
            m_doneCond.wait(lock, ended);
        } else if (!m_doneCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended)) {
            return ZOT_WAIT_TIMEOUT;
        }
    }
    JoinAll();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running) {
        FreeItems(m_stack); // left behind by a stop
        FreeItems(m_later);
        m_pending = 0;
        m_running = false;
    }
    return 1;
}

int QEL_TreeWalk::Run(QEL_WalkVisitor* visitor) {
    if (!Start(visitor)) return 0;
    Wait(NO_LIMIT);
    return IsStopRequested() ? 0 : 1;
}

void QEL_TreeWalk::JoinAll() {
    for (std::thread& t : m_threads) {
        if (t.joinable()) t.join();
    }
    m_threads.clear();
}

void QEL_TreeWalk::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    m_workCond.notify_all();
}

void QEL_TreeWalk::Pause() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = true;
}

void QEL_TreeWalk::Continue() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = false;
    m_workCond.notify_all();
}

int QEL_TreeWalk::IsPauseEffective() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_paused && m_waiting + m_exited >= m_started ? 1 : 0;
}

bool QEL_TreeWalk::CheckPoint() {
    if (m_paused.load(std::memory_order_relaxed)) {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_waiting;
        m_doneCond.notify_all();
        m_workCond.wait(lock, [&] { return !m_paused || m_stop; });
        --m_waiting;
    }
    return !m_stop.load(std::memory_order_relaxed);
}

void QEL_TreeWalk::GetCurrentDir(char* out, uint32_t capacity) {
    if (!out || capacity == 0) return;
    std::lock_guard<std::mutex> lock(m_dirLock);
    size_t length = strnlen(m_currentDir, capacity - 1);
    memcpy(out, m_currentDir, length);
    out[length] = 0;
}

void QEL_TreeWalk::NoteCurrentDir(const char* path, uint32_t length) {
    int64_t now = CoarseMs();
    int64_t last = m_currentDirStamp.load(std::memory_order_relaxed);
    if (now - last < DIR_REFRESH_MS || !m_currentDirStamp.compare_exchange_strong(last, now)) return;
    std::lock_guard<std::mutex> lock(m_dirLock);
    memcpy(m_currentDir, path, length + 1);
}

int QEL_TreeWalk::StatEntry(const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& entry, uint32_t mask,
                            struct statx* out) {
    if (entry.facts) {
        *out = *entry.facts;
        return 0;
    }
    int flags = AT_STATX_DONT_SYNC | (entry.linkFollowed ? 0 : AT_SYMLINK_NOFOLLOW);
    if (statx(dir.fd, entry.name, flags, mask, out) != 0) return errno;
    return 0;
}

void QEL_TreeWalk::FreeItems(std::vector<DirItem*>& items) {
    for (DirItem* item : items) {
        ReleaseParent(item);
        free(item);
    }
    items.clear();
}

void QEL_TreeWalk::ReleaseParent(DirItem* item) {
    DirHandle* parent = item->parent;
    if (!parent) return;
    item->parent = nullptr;
    if (parent->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        close(parent->fd);
        delete parent;
        m_held.fetch_sub(1, std::memory_order_relaxed);
    }
}

int QEL_TreeWalk::OpenDir(DirItem& item, DirKey* key) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    // A plain subdirectory is opened without following a link: if it was replaced by one since it was
    // listed, the open fails instead of leaving the tree.
    if (!item.root && !item.viaLink) flags |= O_NOFOLLOW;
    const int base = item.parent ? item.parent->fd : AT_FDCWD;
    const char* name = item.parent ? item.path + item.nameOffset : item.path;
    int fd = -1;
    if (item.parent && (item.fsKind & DIR_OWN_INODES) && !item.viaLink && !g_noOpenat2.load(std::memory_order_relaxed)) {
        // On the parent's mount the listing already named the directory: its device and inode number.
        fd = OpenSameMount(base, name, flags);
        if (fd >= 0) {
            *key = {item.dev, item.ino, item.fsKind, 0};
            ReleaseParent(&item);
            return fd;
        }
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
            g_noOpenat2.store(true, std::memory_order_relaxed);
        } else if (errno != EXDEV) {
            int error = errno;
            ReleaseParent(&item);
            errno = error;
            return -1;
        }
        // A mount point: its root is another directory than the one listed, so it is asked.
        key->mount = 1;
    }
    fd = openat(base, name, flags);
    int error = errno;
    ReleaseParent(&item);
    if (fd < 0) {
        errno = error;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    key->dev = static_cast<uint64_t>(st.st_dev);
    key->ino = static_cast<uint64_t>(st.st_ino);
    // One device, one file system: the parent's answer holds; another device is asked once.
    key->kind = !item.root && key->dev == item.dev ? item.fsKind : KindOfFileSystem(fd);
    return fd;
}

void QEL_TreeWalk::Error(uint32_t thread, const char* path, uint32_t op, int error) {
    m_errors.fetch_add(1, std::memory_order_relaxed);
    m_visitor->WalkError(thread, path, op, error);
}

void QEL_TreeWalk::ShareError(ThreadState& state, const char* path, uint32_t op, int error, bool root) {
    // The share client drops a whole listing that holds one name it will not take, and says no more
    // than EINVAL: the folder is named for that, the walk goes on with the rest of the share.
    if (error == EINVAL && op != QEL_WALK_OP_STAT)
        Error(state.index, path, QEL_WALK_OP_BAD_NAME, error);
    else if (!LoseHostOf(state.index, path, error))
        Error(state.index, path, op, error);
    else if (root)
        Error(state.index, path, QEL_WALK_OP_SKIPPED, ENOTCONN);
}

bool QEL_TreeWalk::LoseHostOf(uint32_t thread, const char* path, int error) {
    if (!IsConnectionLost(error) || path[0] != '/' || path[1] != '/') return false;
    const std::string host = HostOf(path);
    {
        std::lock_guard<std::mutex> lock(m_lostLock);
        if (std::find(m_lostHosts.begin(), m_lostHosts.end(), host) != m_lostHosts.end()) return true;
        m_lostHosts.push_back(host);
        m_anyLost = true;
    }
    Error(thread, host.c_str(), QEL_WALK_OP_HOST, error);
    return true;
}

bool QEL_TreeWalk::IsHostLost(const char* path) {
    if (!m_anyLost.load(std::memory_order_relaxed)) return false;
    const std::string host = HostOf(path);
    std::lock_guard<std::mutex> lock(m_lostLock);
    return std::find(m_lostHosts.begin(), m_lostHosts.end(), host) != m_lostHosts.end();
}

std::vector<std::string> QEL_TreeWalk::GetLostHosts() {
    std::lock_guard<std::mutex> lock(m_lostLock);
    return m_lostHosts;
}

QEL_TreeWalk::DirItem* QEL_TreeWalk::PopWork() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_stop) return nullptr;
        if (!m_paused && !m_stack.empty()) {
            DirItem* item = m_stack.back();
            m_stack.pop_back();
            return item;
        }
        if (m_pending == 0 && !m_later.empty()) {
            // Every folder reached by its real path has been listed: now those put back.
            m_stack.swap(m_later);
            m_pending = m_stack.size();
            m_workCond.notify_all();
            continue;
        }
        if (m_pending == 0) return nullptr;
        ++m_waiting;
        m_doneCond.notify_all();
        m_workCond.wait(lock);
        --m_waiting;
    }
}

void QEL_TreeWalk::FinishDir(ThreadState& state, DirItem** next) {
    std::vector<DirItem*>& children = state.children;
    *next = nullptr;
    if (m_stop.load(std::memory_order_relaxed)) {
        FreeItems(children);
        return;
    }
    size_t count = children.size();
    if (count == 1) {
        // Goes on with its only subdirectory: nothing to share, pending unchanged.
        *next = children.back();
        children.clear();
        return;
    }
    uint32_t helper = NO_LIMIT;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (count == 0) {
            if (--m_pending == 0) m_workCond.notify_all(); // the walk is complete
            return;
        }
        *next = children.back();
        children.pop_back();
        m_stack.insert(m_stack.end(), children.begin(), children.end());
        m_pending += count - 1;
        children.clear();
        if (m_waiting)
            m_workCond.notify_all();
        else if (WantThread())
            helper = m_started++;
    }
    // Started outside the lock: the others go on sharing work meanwhile.
    if (helper != NO_LIMIT) StartThread(helper);
}

void QEL_TreeWalk::ThreadMain(uint32_t index) {
    ThreadState state;
    state.index = index;
    state.children.reserve(256);
    DirItem* item = nullptr;
    for (;;) {
        if (!item) item = PopWork();
        if (!item) break;
        if (item->share)
            ScanShareDir(state, *item);
        else
            ScanDir(state, *item);
        ReleaseParent(item);
        free(item);
        FinishDir(state, &item);
    }
    FreeItems(state.children);
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_exited;
    m_workCond.notify_all();
    m_doneCond.notify_all();
}

void QEL_TreeWalk::PutBack(ThreadState& state, const DirItem& item) {
    DirItem* later = DirItem::Make(item.path, item.pathLength);
    if (!later) {
        Error(state.index, item.path, QEL_WALK_OP_OPEN, ENOMEM);
        return;
    }
    memcpy(static_cast<void*>(later), &item, offsetof(DirItem, path));
    later->parent = nullptr; // opened by its full path
    later->late = 1;
    std::lock_guard<std::mutex> lock(m_lock);
    m_later.push_back(later);
}

bool QEL_TreeWalk::IsAroundItself(ThreadState& state, const DirItem& item, uint64_t dev, uint64_t ino,
                                  QEL_ShareAccess* share) {
    // Only met when a folder comes a second time: each folder the path goes through is asked once.
    char* prefix = state.path;
    for (uint32_t length = item.rootLength; length < item.pathLength; ++length) {
        if (length != item.rootLength && item.path[length] != '/') continue;
        memcpy(prefix, item.path, length);
        prefix[length] = 0;
        if (share) {
            struct statx facts;
            int error = 0;
            if (share->StatFacts(prefix, &facts, &error) && facts.stx_ino == ino) return true;
        } else {
            struct stat st;
            if (stat(prefix, &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev &&
                static_cast<uint64_t>(st.st_ino) == ino)
                return true;
        }
    }
    return false;
}

void QEL_TreeWalk::ReachedAgain(ThreadState& state, const DirItem& item, uint64_t dev, uint64_t ino,
                                QEL_ShareAccess* share) {
    // Overlapping inputs and a folder met again beside itself (its real path, or another name of the
    // same folder) are no error: it was listed once. Only a way back into a folder around itself loops.
    if (!item.root && IsAroundItself(state, item, dev, ino, share))
        Error(state.index, item.path, QEL_WALK_OP_LOOP, ELOOP);
}

void QEL_TreeWalk::ScanDir(ThreadState& state, DirItem& item) {
    // A followed link is listed once every folder reachable without one has been: a folder inside the
    // tree is so met first by its real path.
    if (item.alias && !item.late) {
        PutBack(state, item);
        return;
    }
    DirKey key{};
    int fd = OpenDir(item, &key);
    if (fd < 0) {
        Error(state.index, item.path, QEL_WALK_OP_OPEN, errno);
        return;
    }
    uint64_t rootDev = item.root ? key.dev : item.rootDev;
    if ((m_flags & ONE_FILESYSTEM) && key.dev != rootDev) {
        close(fd);
        return;
    }
    // A mount of the parent's own file system (a bind mount) shows a folder that may have a path of
    // its own in the tree, which goes first.
    if (key.mount && key.dev == item.dev && !item.late && !item.root) {
        close(fd);
        PutBack(state, item);
        return;
    }
    int guard = m_guard.Enter(key.dev, key.ino, item.root != 0);
    if (guard != QEL_DirGuard::FIRST) {
        ReachedAgain(state, item, key.dev, key.ino, nullptr);
        close(fd);
        return;
    }

    m_dirs.fetch_add(1, std::memory_order_relaxed);
    NoteCurrentDir(item.path, item.pathLength);
    tagQEL_WALK_DIR dir{item.path, item.pathLength, item.depth, fd, key.dev, key.ino};
    if (!m_visitor->EnterDir(state.index, dir)) {
        m_visitor->LeaveDir(state.index, dir);
        close(fd);
        return;
    }

    // Entries are built in the thread's path buffer behind the directory's own path.
    uint32_t base = item.pathLength;
    memcpy(state.path, item.path, base);
    if (!(base == 1 && item.path[0] == '/')) state.path[base++] = '/';
    const bool follow = (m_flags & FOLLOW_LINKS) != 0;
    const bool descend = item.depth < m_maxDepth;
    bool stopped = false;

    while (!stopped) {
        ssize_t got = getdents64(fd, state.list.get(), LIST_BUFFER);
        if (got <= 0) {
            if (got < 0) Error(state.index, item.path, QEL_WALK_OP_READ, errno);
            break;
        }
        uint64_t files = 0;
        int64_t lastOffset = 0;
        for (ssize_t pos = 0; pos < got;) {
            auto* d = reinterpret_cast<struct dirent64*>(state.list.get() + pos);
            pos += d->d_reclen;
            lastOffset = d->d_off;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            uint32_t nameLength = static_cast<uint32_t>(strlen(name));
            if (base + nameLength >= PATH_SIZE) {
                // Cannot be named in the fixed buffers: reported with as much of the path as fits.
                uint32_t fit = PATH_SIZE - 1 - base;
                memcpy(state.path + base, name, fit);
                state.path[PATH_SIZE - 1] = 0;
                Error(state.index, state.path, QEL_WALK_OP_NAME, ENAMETOOLONG);
                continue;
            }
            memcpy(state.path + base, name, nameLength + 1);
            tagQEL_WALK_ENTRY entry{
                state.path, state.path + base, base + nameLength, nameLength, d->d_ino, d->d_type, 0};
            if (entry.type == DT_UNKNOWN || (follow && entry.type == DT_LNK)) {
                struct statx sx;
                if (statx(fd, name, AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0) {
                    Error(state.index, state.path, QEL_WALK_OP_STAT, errno);
                    continue;
                }
                entry.type = TypeOfMode(sx.stx_mode);
                // A link whose target cannot be reached (dangling, or a chain of links) stays a link.
                if (follow && entry.type == DT_LNK &&
                    statx(fd, name, AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0 &&
                    (sx.stx_mode & S_IFMT) == S_IFDIR) {
                    entry.type = DT_DIR;
                    entry.linkFollowed = 1;
                }
            }
            if (entry.type == DT_DIR) {
                if (m_visitor->VisitEntry(state.index, dir, entry)) {
                    if (descend) {
                        DirItem* child = DirItem::Make(state.path, entry.fullPathLength);
                        if (!child) {
                            Error(state.index, state.path, QEL_WALK_OP_OPEN, ENOMEM);
                        } else {
                            child->rootDev = rootDev;
                            child->dev = key.dev;
                            child->ino = d->d_ino;
                            child->rootLength = item.rootLength;
                            child->nameOffset = base;
                            child->depth = item.depth + 1;
                            child->viaLink = entry.linkFollowed;
                            child->alias = entry.linkFollowed;
                            child->fsKind = key.kind;
                            state.children.push_back(child);
                        }
                    }
                } else {
                    m_skipped.fetch_add(1, std::memory_order_relaxed);
                }
            } else {
                ++files;
                m_visitor->VisitEntry(state.index, dir, entry);
            }
            // Two relaxed loads per entry: a visitor that is slow per entry still stops at once.
            if ((m_stop.load(std::memory_order_relaxed) || m_paused.load(std::memory_order_relaxed)) &&
                !CheckPoint()) {
                stopped = true;
                break;
            }
        }
        m_files.fetch_add(files, std::memory_order_relaxed);
        if (!stopped && !CheckPoint()) stopped = true;
        // ext4 marks the end of a hashed listing with this offset and answers the next call with
        // nothing: that call is saved. (A listing cut short by an error ends on another offset.)
        if ((key.kind & DIR_EOF_COOKIE) && lastOffset == INT64_MAX) break;
    }
    m_visitor->LeaveDir(state.index, dir);
    KeepForChildren(state, fd);
}

void QEL_TreeWalk::KeepForChildren(ThreadState& state, int fd) {
    std::vector<DirItem*>& children = state.children;
    if (children.empty() || m_held.fetch_add(1, std::memory_order_relaxed) >= m_heldBudget) {
        if (!children.empty()) m_held.fetch_sub(1, std::memory_order_relaxed);
        close(fd); // the subdirectories are opened by their full paths
        return;
    }
    auto* handle = new (std::nothrow) DirHandle{fd, {static_cast<uint32_t>(children.size())}};
    if (!handle) {
        m_held.fetch_sub(1, std::memory_order_relaxed);
        close(fd);
        return;
    }
    for (DirItem* child : children)
        child->parent = handle;
}

void QEL_TreeWalk::MarkSameFolders(std::vector<DirItem*>& children) {
    if (children.size() < 2) return;
    // Two names in one folder for one folder: the server follows a link beside it, and which name is
    // the link it does not say. The first listed is taken; the others wait, and are then met again.
    std::vector<DirItem*> byId(children);
    std::stable_sort(byId.begin(), byId.end(), [](const DirItem* a, const DirItem* b) {
        return a->ino != b->ino ? a->ino < b->ino : a->dev < b->dev;
    });
    for (size_t i = 1; i < byId.size(); ++i)
        if (byId[i]->ino != 0 && byId[i]->ino == byId[i - 1]->ino && byId[i]->dev == byId[i - 1]->dev)
            byId[i]->alias = 1;
}

// A share folder is listed through the thread's share access (the SMB client): the listing brings every
// entry's facts, so visitors stat nothing. The loop guard keys on the server's device and file ids
// (a share root is stat'ed once); entries the server marks as links are files, never entered.
void QEL_TreeWalk::ScanShareDir(ThreadState& state, DirItem& item) {
    // A folder of a host already lost is not asked for: that would cost a connection attempt each. A
    // share the walk was given is named, though: nothing else would tell that none of it was searched.
    if (IsHostLost(item.path)) {
        if (item.root) Error(state.index, item.path, QEL_WALK_OP_SKIPPED, ENOTCONN);
        return;
    }
    if (item.alias && !item.late) {
        PutBack(state, item);
        return;
    }
    int error = 0;
    QEL_ShareAccess* context = QEL_ShareAccess::ForThread(&error);
    if (!context) {
        Error(state.index, item.path, QEL_WALK_OP_OPEN, error);
        return;
    }
    DirKey key{item.dev, item.ino, 0, 0};
    if (item.root) {
        struct statx facts;
        if (!context->StatFacts(item.path, &facts, &error)) {
            ShareError(state, item.path, QEL_WALK_OP_OPEN, error, item.root != 0);
            return;
        }
        if (!S_ISDIR(facts.stx_mode)) {
            Error(state.index, item.path, QEL_WALK_OP_OPEN, ENOTDIR);
            return;
        }
        key = {makedev(facts.stx_dev_major, facts.stx_dev_minor), facts.stx_ino, 0, 0};
    }
    _SMBCFILE* listing = context->OpenDir(item.path, &error);
    if (!listing) {
        ShareError(state, item.path, QEL_WALK_OP_OPEN, error, item.root != 0);
        return;
    }
    // A server sends "." and ".." first, and ".." is the folder this one really is in. One whose ".."
    // is not the folder it was listed in was reached through a link the server follows: it waits until
    // every other folder was listed, so that a folder of the share is met first by its real path.
    const char* name = nullptr;
    struct statx facts;
    bool peeked = false;
    uint64_t up = 0;
    while (context->ReadDirFacts(listing, &name, &facts, &error)) {
        if (name[0] == '.' && name[1] == 0) continue;
        if (name[0] == '.' && name[1] == '.' && name[2] == 0) {
            up = facts.stx_ino;
            continue;
        }
        peeked = true;
        snprintf(state.peeked, sizeof(state.peeked), "%s", name);
        break;
    }
    if (!item.root && !item.late && up != 0 && item.upIno != 0 && up != item.upIno) {
        context->CloseDir(listing);
        PutBack(state, item);
        return;
    }
    // Servers that give no file ids (0) cannot be guarded; they have no links to loop through either.
    if (key.ino != 0) {
        int guard = m_guard.Enter(key.dev, key.ino, item.root != 0);
        if (guard != QEL_DirGuard::FIRST) {
            ReachedAgain(state, item, key.dev, key.ino, context);
            context->CloseDir(listing);
            return;
        }
    }
    m_dirs.fetch_add(1, std::memory_order_relaxed);
    NoteCurrentDir(item.path, item.pathLength);
    tagQEL_WALK_DIR dir{item.path, item.pathLength, item.depth, -1, key.dev, key.ino};
    if (!m_visitor->EnterDir(state.index, dir)) {
        m_visitor->LeaveDir(state.index, dir);
        context->CloseDir(listing);
        return;
    }
    uint32_t base = item.pathLength;
    memcpy(state.path, item.path, base);
    state.path[base++] = '/';
    const bool descend = item.depth < m_maxDepth;
    uint64_t files = 0;
    while (peeked || (!error && context->ReadDirFacts(listing, &name, &facts, &error))) {
        if (peeked) {
            name = state.peeked;
            peeked = false;
        }
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        uint32_t nameLength = static_cast<uint32_t>(strlen(name));
        if (base + nameLength >= PATH_SIZE) {
            uint32_t fit = PATH_SIZE - 1 - base;
            memcpy(state.path + base, name, fit);
            state.path[PATH_SIZE - 1] = 0;
            Error(state.index, state.path, QEL_WALK_OP_NAME, ENAMETOOLONG);
            continue;
        }
        memcpy(state.path + base, name, nameLength + 1);
        tagQEL_WALK_ENTRY entry{state.path,
                                state.path + base,
                                base + nameLength,
                                nameLength,
                                facts.stx_ino,
                                TypeOfMode(facts.stx_mode),
                                0,
                                &facts};
        if (entry.type == DT_DIR) {
            if (m_visitor->VisitEntry(state.index, dir, entry)) {
                if (descend) {
                    DirItem* child = DirItem::Make(state.path, entry.fullPathLength);
                    if (!child) {
                        Error(state.index, state.path, QEL_WALK_OP_OPEN, ENOMEM);
                    } else {
                        child->dev = makedev(facts.stx_dev_major, facts.stx_dev_minor);
                        child->ino = facts.stx_ino;
                        child->upIno = key.ino;
                        child->rootLength = item.rootLength;
                        child->nameOffset = base;
                        child->depth = item.depth + 1;
                        child->share = 1;
                        state.children.push_back(child);
                    }
                }
            } else {
                m_skipped.fetch_add(1, std::memory_order_relaxed);
            }
        } else {
            ++files;
            m_visitor->VisitEntry(state.index, dir, entry);
        }
        if ((m_stop.load(std::memory_order_relaxed) || m_paused.load(std::memory_order_relaxed)) &&
            !CheckPoint())
            break;
    }
    if (error) ShareError(state, item.path, QEL_WALK_OP_READ, error);
    MarkSameFolders(state.children);
    m_files.fetch_add(files, std::memory_order_relaxed);
    m_visitor->LeaveDir(state.index, dir);
    context->CloseDir(listing);
}
