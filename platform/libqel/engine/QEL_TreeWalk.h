// QEL_TreeWalk: the parallel directory walk under the search engine ("directory scan threads").
#pragma once

#include "libqel/engine/QEL_DirGuard.h"
#include "libqel/engine/QEL_WalkVisitor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct statx;
class QEL_ShareAccess;

// Threads share one stack of directories still to list; each thread keeps one subdirectory of the
// directory it just listed for itself and pushes the others, so work spreads without a queue
// operation per directory in deep trees. A directory is listed with openat + getdents64 into the
// thread's own buffer; entries are handed to the visitor straight from that buffer (no heap
// allocation per entry, only one small block per directory queued). Nothing recurses.
//
// A subdirectory is opened relative to its parent, which stays open until the last of its queued
// subdirectories has been opened (a bounded number of directories is held so; beyond that, full paths).
//
// Every directory entered is recorded by (device, inode) and listed once. A folder reached a second time
// is reported as a loop only when it is one of the folders its path goes through; any other second way
// (a link or a bind mount to a folder elsewhere in the tree) is passed over in silence. So that a folder
// is listed under its real path, the ways that may not be one wait for a second round, which starts when
// everything else has been listed: followed links, mount points of the parent's own file system, and in
// shares (whose servers follow links themselves) a folder whose ".." is not the folder it was listed in,
// and all but the first of several names in one listing for one folder. The key comes from what the walk already knows where that is sound: on file
// systems whose listings carry the directories' own inode numbers (ext2/3/4, XFS, tmpfs), a
// subdirectory opened with openat2(RESOLVE_NO_XDEV) is on its parent's mount, so its key is the
// parent's device and its inode number from the listing. Input roots, mount points (bind mounts
// included), directories reached through followed links and every directory of other file systems
// are stat'ed once opened. Symbolic links are entries, not followed, unless FOLLOW_LINKS is set. No
// other stat is made on the walk's behalf except where the listing gives no type (DT_UNKNOWN) or a
// link must be followed; visitors stat what they need with StatEntry and the mask they need.
//
// One thread starts with the walk; another joins whenever a thread shares directories while none is
// idle, up to the thread count. A small or empty tree costs one thread, not the whole pool. Folders of
// SMB shares start helpers the same way; each thread lists through its own connection
// (QEL_ShareAccess::ForThread), taken over from an ended thread where one reached the share.
//
// A share host whose connection is gone (refused, reset, timed out, unreachable) is reported once, by
// its "//host[:port]" name, and none of its folders is asked for again in this walk: the others go on.
//
// Stop and Pause take effect at the next check point: between two entries, between two listing
// buffers, and wherever a visitor calls CheckPoint. Counters are atomics that pollers read without a
// lock while the walk runs.
//
// Configure (roots, threads, flags) before Start; the object can run again after Wait returned 1.
class QEL_TreeWalk {
public:
    static constexpr uint32_t PATH_SIZE = 4096; // paths must fit with their NUL
    static constexpr uint32_t MAX_THREADS = 256;
    static constexpr uint32_t NO_LIMIT = 0xFFFFFFFF;

    enum : uint32_t {
        FOLLOW_LINKS = 0x1,   // enter symbolic links to directories
        ONE_FILESYSTEM = 0x2, // do not enter directories on another device than their root
    };

    QEL_TreeWalk();
    // Stops and joins a walk that still runs.
    ~QEL_TreeWalk();
    QEL_TreeWalk(const QEL_TreeWalk&) = delete;
    QEL_TreeWalk& operator=(const QEL_TreeWalk&) = delete;

    // 0 chooses the number of processors; at most MAX_THREADS.
    void SetThreads(uint32_t threads);
    [[nodiscard]] uint32_t GetThreads() const { return m_threadCount; }
    // Threads the last (or current) walk has started so far: at most GetThreads().
    [[nodiscard]] uint32_t GetStartedThreads() const { return m_ran.load(std::memory_order_relaxed); }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    [[nodiscard]] uint32_t GetFlags() const { return m_flags; }
    // Deepest level entered below a root (0: only the roots are listed).
    void SetMaxDepth(uint32_t depth) { m_maxDepth = depth; }

    // An input directory; trailing '/' are dropped ("/" stays). 0 for a null, empty or too long path.
    // A share name (QEL_SharePath.h: \\host\share\dir, //host[:port]/share/dir, smb://...) is walked
    // through libsmbclient and named in its one form; 0 for a share name that is not one.
    int AddRoot(const char* path);
    void ClearRoots() {
        m_roots.clear();
        m_rootShares.clear();
    }
    [[nodiscard]] uint32_t GetRootCount() const { return static_cast<uint32_t>(m_roots.size()); }

    // Starts the threads on the roots; the visitor must outlive the walk. 0 while a walk runs, without
    // roots or when no thread could be started.
    int Start(QEL_WalkVisitor* visitor);
    // Waits for the walk to end and joins its threads: 1 ended (or never started), ZOT_WAIT_TIMEOUT time-out.
    // 0xFFFFFFFF waits without limit.
    uint32_t Wait(uint32_t timeoutMs);
    // Start, then Wait without limit. 1 when the walk ran to its end (not stopped).
    int Run(QEL_WalkVisitor* visitor);

    // Asks every thread to end; returns at once (Wait joins).
    void Stop();
    // Holds every thread at its next check point until Continue or Stop.
    void Pause();
    void Continue();
    [[nodiscard]] bool IsStopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    [[nodiscard]] bool IsPaused() const { return m_paused.load(std::memory_order_relaxed); }
    // 1 when paused and no thread is working any more (all wait or have ended).
    [[nodiscard]] int IsPauseEffective();
    // For visitors doing long work: blocks while paused; false once a stop was requested.
    bool CheckPoint();

    // Live counters.
    [[nodiscard]] uint64_t GetDirCount() const { return m_dirs.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t GetFileCount() const { return m_files.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t GetErrorCount() const { return m_errors.load(std::memory_order_relaxed); }
    // Directory entries the visitor refused to enter.
    [[nodiscard]] uint64_t GetSkippedDirCount() const { return m_skipped.load(std::memory_order_relaxed); }
    // The share hosts ("//host[:port]") this walk lost, in the order they were lost; read after Wait.
    [[nodiscard]] std::vector<std::string> GetLostHosts();
    // For visitors reading the files of a share: an error that means the connection to the file's host
    // is gone loses the host, said to the visitor the first time only (as a folder's loss is), and gives
    // true; false leaves any other error to the caller.
    bool LoseHostOf(uint32_t thread, const char* path, int error);
    // Whether the host of a share path was lost in this walk: its files left are not worth a try each.
    bool IsHostLost(const char* path);
    // A directory being listed (refreshed about every 50 ms), bounded copy into out.
    void GetCurrentDir(char* out, uint32_t capacity);

    // statx of an entry relative to its directory, for visitors: mask as statx takes it; a followed
    // link is stat'ed through, anything else not. An entry that carries its facts gives those. 0 or
    // the errno value.
    static int StatEntry(const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& entry, uint32_t mask,
                         struct statx* out);

private:
    struct DirHandle;
    struct DirItem;
    struct DirKey;
    struct ThreadState;

    void ThreadMain(uint32_t index);
    DirItem* PopWork();
    // Shares the directories found in the one just listed and starts a helper where none is idle.
    void FinishDir(ThreadState& state, DirItem** next);
    void ScanDir(ThreadState& state, DirItem& item);
    // The same for a folder of an SMB share, listed through the thread's libsmbclient context.
    void ScanShareDir(ThreadState& state, DirItem& item);
    // Opens the item's directory and finds its guard key; gives up the item's hold on its parent.
    // -1 with errno set when it cannot be opened.
    int OpenDir(DirItem& item, DirKey* key);
    // The listed directory stays open for the subdirectories found in it (within the budget), else closes.
    void KeepForChildren(ThreadState& state, int fd);
    void ReleaseParent(DirItem* item);
    // Keeps a copy of the item for the walk's next round: it is listed once every folder queued now or
    // found from them has been, opened by its full path.
    void PutBack(ThreadState& state, const DirItem& item);
    // A folder met a second time: named as a loop when it is one of the folders its path goes through
    // (share folders by file id), else passed over in silence (it was listed under another name).
    void ReachedAgain(ThreadState& state, const DirItem& item, uint64_t dev, uint64_t ino,
                      QEL_ShareAccess* share);
    bool IsAroundItself(ThreadState& state, const DirItem& item, uint64_t dev, uint64_t ino,
                        QEL_ShareAccess* share);
    // Subfolders of one share listing with one file id: all but the first listed wait for the next round.
    static void MarkSameFolders(std::vector<DirItem*>& children);
    void Error(uint32_t thread, const char* path, uint32_t op, int error);
    // An error of a share folder: one that means its host's connection is gone loses the host (reported
    // the first time), and a folder given to the walk (unopened: root) is then named as not searched;
    // any other is reported as Error does.
    void ShareError(ThreadState& state, const char* path, uint32_t op, int error, bool root = false);
    void NoteCurrentDir(const char* path, uint32_t length);
    void JoinAll();
    // With m_lock held: reserves the next thread when work waits and no thread is idle.
    bool WantThread();
    // Starts a reserved thread (m_lock not held); false when it could not be started.
    bool StartThread(uint32_t index);
    void FreeItems(std::vector<DirItem*>& items);

    uint32_t m_threadCount;
    uint32_t m_flags = 0;
    uint32_t m_maxDepth = NO_LIMIT;
    std::vector<std::vector<char>> m_roots;
    std::vector<uint8_t> m_rootShares; // 1 for a root that names an SMB share
    QEL_WalkVisitor* m_visitor = nullptr;
    QEL_DirGuard m_guard;
    std::vector<std::thread> m_threads;

    // Work stack and thread coordination, all under m_lock.
    std::mutex m_lock;
    std::condition_variable m_workCond; // work pushed, pause lifted, stop, walk done
    std::condition_variable m_doneCond; // a thread ended or started waiting
    std::vector<DirItem*> m_stack;
    std::vector<DirItem*> m_later; // put back until the stack and every folder being listed are done
    uint64_t m_pending = 0; // directories queued or being listed
    uint32_t m_waiting = 0; // threads waiting for work or held by a pause
    uint32_t m_exited = 0;  // threads that have ended
    uint32_t m_started = 0; // threads reserved or started for this walk
    bool m_running = false;

    std::atomic<uint32_t> m_ran{0}; // threads started by this walk
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::atomic<uint64_t> m_dirs{0};
    std::atomic<uint64_t> m_files{0};
    std::atomic<uint64_t> m_errors{0};
    std::atomic<uint64_t> m_skipped{0};
    std::atomic<uint64_t> m_held{0}; // directories kept open for their subdirectories
    uint64_t m_heldBudget = 0;

    std::mutex m_lostLock;                // guards m_lostHosts
    std::vector<std::string> m_lostHosts; // "//host[:port]" of the share hosts lost
    std::atomic<bool> m_anyLost{false};   // m_lostHosts is not empty: worth the lock

    std::mutex m_dirLock; // guards m_currentDir
    char m_currentDir[PATH_SIZE] = {};
    std::atomic<int64_t> m_currentDirStamp{0}; // ms of the last refresh
};
