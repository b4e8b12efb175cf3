#include "libkor/files/ZOT_ReplaceFile.h"

#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/system/ZOT_System.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Folder part of a path ("." when there is none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::atomic<uint32_t> g_failBeforeRename{0};

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// How often a chain of links is read again while other writers keep replacing the file it ends at.
constexpr int kMaxLooks = 100;

constexpr char kTempMark[] = ".tmp-";
constexpr size_t kTempSuffix = sizeof(kTempMark) - 1 + 6; // ".tmp-" and mkostemp's six characters

// Six characters of a temporary name, as mkostemp makes them. 0 when no random bytes came.
int RandomName(char* out) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) return 0;
    for (size_t i = 0; i < sizeof(bytes); ++i)
        out[i] = kChars[bytes[i] % (sizeof(kChars) - 1)];
    out[6] = '\0';
    return 1;
}

// The target a temporary name was made for, or empty when name is no temporary name.
std::string TargetOf(const char* name) {
    const size_t length = strlen(name);
    if (length <= kTempSuffix) return {};
    const char* suffix = name + length - kTempSuffix;
    if (memcmp(suffix, kTempMark, sizeof(kTempMark) - 1) != 0) return {};
    for (const char* p = suffix + sizeof(kTempMark) - 1; *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p))) return {};
    return std::string(name, length - kTempSuffix);
}

// Removes the temporary file name of folderFd unless it is no regular file or a live writer holds it
// (a writer holds its temporary file locked until it is renamed). 1 when removed.
uint32_t RemoveLeftover(int folderFd, const char* name) {
    struct stat st {};
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    const uint32_t removed = flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(folderFd, name, 0) == 0 ? 1 : 0;
    close(fd);
    return removed;
}

// The temporary names of a folder, by the target they were made for.
using LeftoverNames = std::unordered_map<std::string, std::vector<std::string>>;

LeftoverNames ListLeftovers(int folderFd) {
    LeftoverNames names;
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return names;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string of = TargetOf(entry->d_name);
        if (!of.empty()) names[std::move(of)].emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

struct FolderKey {
    uint32_t devMajor;
    uint32_t devMinor;
    uint64_t ino;
    int64_t bornSec;
    uint32_t bornNsec;
    bool operator<(const FolderKey& o) const {
        return std::tie(devMajor, devMinor, ino, bornSec, bornNsec) <
               std::tie(o.devMajor, o.devMinor, o.ino, o.bornSec, o.bornNsec);
    }
};

// The folders RemoveLeftoversOnce has read, with the leftovers found there not yet asked for.
constexpr size_t kMaxSweptFolders = 256;
std::mutex g_sweptMutex;
std::map<FolderKey, LeftoverNames> g_swept;

// 1 when the kernel would follow the link (as lstat-ed into link) at path: in a sticky folder that every
// account may write, only a link of the caller's own or of the folder's owner is followed, so that one
// account cannot send another's write through a link it planted there.
int MayFollow(const std::string& path, const struct stat& link) {
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) != 0) return 0;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid ? 1 : 0;
}

// Follows the symbolic links at the end of path to the first name that is none (or is missing). 1, or 0
// with errno (ELOOP for too many links, EACCES for a link the kernel would not follow, *path then naming
// it).
int FollowLinks(std::string* path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 1;
        if (!MayFollow(*path, st)) {
            errno = EACCES;
            return 0;
        }
        std::string next(PATH_MAX, '\0');
        const ssize_t n = readlink(path->c_str(), next.data(), next.size());
        if (n < 0) return 0;
        if (static_cast<size_t>(n) >= next.size()) {
            errno = ENAMETOOLONG;
            return 0;
        }
        next.resize(static_cast<size_t>(n));
        *path = next[0] == '/' ? next : FolderOf(*path) + "/" + next;
    }
    errno = ELOOP;
    return 0;
}

// The number of this process's own descriptor that path names (/dev/stdout, /dev/fd/N, /proc/self/fd/N),
// or -1: written through that descriptor, a save shares its offset, as a shell's redirection would.
int OwnDescriptor(const char* target) {
    char own[64];
    snprintf(own, sizeof(own), "/proc/%ld/fd", static_cast<long>(getpid()));
    std::string path = target;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        char folder[PATH_MAX];
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 8 &&
            realpath(FolderOf(path).c_str(), folder) && strcmp(folder, own) == 0)
            return atoi(name.c_str());
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        std::string next(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), next.data(), next.size());
        if (n <= 0 || static_cast<size_t>(n) >= next.size()) return -1;
        next.resize(static_cast<size_t>(n));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return -1;
}

// True when target names an entry of a folder the caller holds open ("/proc/self/fd/<n>/<name>", as
// ZOT_ActionOutputPath pins one): such a name was chosen so that no link can redirect it.
bool InPinnedFolder(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string self = "/proc/self/fd/";
    const std::string own = "/proc/" + std::to_string(static_cast<long>(getpid())) + "/fd/";
    const std::string* prefix = folder.rfind(self, 0) == 0  ? &self
                                : folder.rfind(own, 0) == 0 ? &own
                                                            : nullptr;
    if (!prefix || folder.size() == prefix->size() ||
        folder.find_first_not_of("0123456789", prefix->size()) != std::string::npos)
        return false;
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsStreamMode(mode_t mode) {
    return S_ISFIFO(mode) || S_ISCHR(mode);
}

} // namespace

int ZOT_ReplaceFile::Resolve(const char* target, std::string* path, int* stream) {
    if (!target || !*target || !path || !stream) {
        errno = ENOENT;
        return 0;
    }
    *stream = 0;
    if (InPinnedFolder(target)) {
        // A link that appeared at a pinned name after the caller's check is refused, never followed.
        struct stat st {};
        if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode)) {
            errno = ELOOP;
            return 0;
        }
    }
    if (OwnDescriptor(target) >= 0) {
        *path = target;
        *stream = 1;
        return 1;
    }
    struct stat named {};
    const bool exists = stat(target, &named) == 0;
    if (!exists && errno != ENOENT) return 0;
    if (exists && IsStreamMode(named.st_mode)) {
        // By the name given: a link of /proc/<pid>/fd (/dev/stdout) to a pipe leads to no path.
        *path = target;
        *stream = 1;
        return 1;
    }
    if (exists && !S_ISREG(named.st_mode)) {
        errno = S_ISDIR(named.st_mode) ? EISDIR : S_ISSOCK(named.st_mode) ? ENXIO : EOPNOTSUPP;
        return 0;
    }
    std::string end;
    for (int look = 0;; ++look) {
        end = target;
        if (!FollowLinks(&end)) return 0;
        // A name that is no link is the file it names, even when another writer has renamed a new one
        // over it since the stat above.
        if (!exists || end == target) break;
        // A link of /proc/<pid>/fd to a deleted file names a path that is not that file. A link whose
        // file another writer replaced meanwhile ends at another file of the same name: read again.
        struct stat found {};
        if (lstat(end.c_str(), &found) != 0 || look == kMaxLooks) {
            errno = ENOENT;
            return 0;
        }
        if (found.st_dev == named.st_dev && found.st_ino == named.st_ino) break;
        if (stat(target, &named) != 0) return 0;
    }
    *path = std::move(end);
    return 1;
}

void ZOT_ReplaceFile::SetFailBeforeRename(uint32_t error) {
    g_failBeforeRename.store(error);
}

uint32_t ZOT_ReplaceFile::RemoveLeftovers(const char* folder, const char* target) {
    if (!folder || !*folder) return 0;
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    uint32_t removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string of = TargetOf(entry->d_name);
        if (of.empty() || (target && of != target)) continue;
        removed += RemoveLeftover(dirfd(dir), entry->d_name);
    }
    closedir(dir);
    return removed;
}

uint32_t ZOT_ReplaceFile::RemoveLeftoversOnce(const char* folder, const char* target) {
    if (!folder || !*folder || !target || !*target) return 0;
    const int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    // A folder is known by its inode and birth, so that a new folder on a freed inode is read anew.
    struct statx id {};
    if (statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &id) != 0) {
        close(folderFd);
        return 0;
    }
    const FolderKey key{id.stx_dev_major, id.stx_dev_minor, id.stx_ino,
                        (id.stx_mask & STATX_BTIME) ? id.stx_btime.tv_sec : 0,
                        (id.stx_mask & STATX_BTIME) ? id.stx_btime.tv_nsec : 0u};
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(g_sweptMutex);
        auto found = g_swept.find(key);
        if (found == g_swept.end()) {
            // Bounded: a process that writes into ever new folders forgets the old ones (read again if
            // asked again).
            if (g_swept.size() >= kMaxSweptFolders) g_swept.clear();
            found = g_swept.emplace(key, ListLeftovers(folderFd)).first;
        }
        auto targetNames = found->second.find(target);
        if (targetNames != found->second.end()) {
            names = std::move(targetNames->second);
            found->second.erase(targetNames);
        }
    }
    uint32_t removed = 0;
    for (const std::string& name : names)
        removed += RemoveLeftover(folderFd, name.c_str());
    close(folderFd);
    return removed;
}

ZOT_ReplaceFile::~ZOT_ReplaceFile() {
    Discard();
}

int ZOT_ReplaceFile::Open(const char* target) {
    Discard();
    int stream = 0;
    if (!Resolve(target, &m_target, &stream)) return 0;
    if (stream) return OpenStream(m_target.c_str());
    // Locked until renamed so that another process's RemoveLeftovers leaves it alone; a remover that
    // came between the creation and the lock took the name, so the file is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_temp = m_target + ".tmp-XXXXXX";
        m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_temp.clear();
            return 0;
        }
        struct stat mine {
        }, named{};
        if (flock(m_fd, LOCK_EX) == 0 && fstat(m_fd, &mine) == 0 && lstat(m_temp.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
            return 1;
        close(m_fd);
        m_fd = -1;
    }
    m_temp.clear();
    errno = EAGAIN;
    return 0;
}

int ZOT_ReplaceFile::OpenStream(const char* target) {
    if (const int own = OwnDescriptor(target); own >= 0) {
        m_fd = fcntl(own, F_DUPFD_CLOEXEC, 0);
        m_stream = m_fd >= 0;
        return m_stream ? 1 : 0;
    }
    int fd = -1;
    do
        fd = open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC); // a FIFO waits here for its reader
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    // The name may have changed since it was looked at: only a stream is written in place.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsStreamMode(st.st_mode)) {
        close(fd);
        errno = EAGAIN;
        return 0;
    }
    m_fd = fd;
    m_stream = true;
    return 1;
}

int ZOT_ReplaceFile::Write(const void* data, size_t length) {
    if (m_fd < 0) {
        errno = EBADF;
        return 0;
    }
    return ZOT_WriteAll(m_fd, data, length);
}

uint32_t ZOT_ReplaceFile::Commit() {
    return Finish(true);
}

uint32_t ZOT_ReplaceFile::CommitNew() {
    return Finish(false);
}

uint32_t ZOT_ReplaceFile::Finish(bool replace) {
    if (m_fd < 0) return EBADF;
    if (m_stream) {
        // Nothing to rename: what was written is out. A device that reports a failure late does so here.
        const int fd = m_fd;
        m_fd = -1;
        m_stream = false;
        return close(fd) == 0 || errno == EINTR ? 0 : static_cast<uint32_t>(errno);
    }
    uint32_t code = 0;
    if (fchmod(m_fd, 0600) != 0 || fsync(m_fd) != 0) code = static_cast<uint32_t>(errno);
    if (const uint32_t fault = g_failBeforeRename.load(); code == 0 && fault != 0) {
        close(m_fd);
        m_fd = -1;
        m_temp.clear(); // left behind, as after a kill
        return fault;
    }
    Previous previous;
    if (code == 0 && replace) previous = HoldPrevious();
    previous.none = previous.none || !replace; // a link() lands only where nothing was
    if (code == 0) {
        // link() never replaces: of two writers racing for a new file, the second gets EEXIST. The
        // file stays open (and locked) until it has its name.
        int done =
            replace ? rename(m_temp.c_str(), m_target.c_str()) : link(m_temp.c_str(), m_target.c_str());
        if (done != 0) code = static_cast<uint32_t>(errno);
    }
    close(m_fd); // the data was synced before: a failing close loses nothing
    m_fd = -1;
    if (code != 0 || !replace) Discard(); // after link() the temporary name goes; the file stays
    if (code != 0) {
        ReleasePrevious(&previous);
        return code;
    }
    m_temp.clear();
    // The new name may not outlive a crash until the folder is synced: a save is done only then.
    const std::string folder = FolderOf(m_target);
    code = ZOT_SyncFolder(folder.c_str());
    if (code == 0) {
        ReleasePrevious(&previous);
        return 0;
    }
    // Called failed, the save must change nothing, now or after a crash: what the target was goes back
    // and lasts. When that cannot be made sure of either, nobody knows what a crash leaves.
    const bool back = previous.none            ? unlink(m_target.c_str()) == 0
                      : !previous.held.empty() ? rename(previous.held.c_str(), m_target.c_str()) == 0
                                               : false;
    if (back && !previous.none) previous.held.clear();
    ReleasePrevious(&previous);
    return back && ZOT_SyncFolder(folder.c_str()) == 0 ? code : ZOT_ERROR_OUTCOME_UNKNOWN;
}

ZOT_ReplaceFile::Previous ZOT_ReplaceFile::HoldPrevious() const {
    // A second name for the file that the rename replaces, so that it can be put back. Made as writers make
    // their temporary files, so that one left behind by a crash is removed as theirs are.
    Previous previous;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[7];
        if (!RandomName(suffix)) return previous;
        std::string name = m_target + kTempMark + suffix;
        if (link(m_target.c_str(), name.c_str()) == 0) {
            // Held locked (shared, as the file's own holders do) so that another process's removal of
            // leftovers leaves it alone; without the lock it stays a second name all the same.
            previous.fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (previous.fd >= 0 && flock(previous.fd, LOCK_SH | LOCK_NB) != 0) {
                close(previous.fd);
                previous.fd = -1;
            }
            previous.held = std::move(name);
            return previous;
        }
        if (errno == ENOENT) {
            previous.none = true;
            return previous;
        }
        if (errno != EEXIST) return previous;
    }
    return previous;
}

void ZOT_ReplaceFile::ReleasePrevious(Previous* previous) {
    if (!previous->held.empty()) unlink(previous->held.c_str());
    previous->held.clear();
    if (previous->fd >= 0) close(previous->fd);
    previous->fd = -1;
}

void ZOT_ReplaceFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_stream = false;
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}
