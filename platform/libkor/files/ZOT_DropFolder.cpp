#include "libkor/files/ZOT_DropFolder.h"

#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/system/ZOT_System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kStagePrefix[] = ".trovix-stage-";
constexpr size_t kStagePrefixLength = sizeof(kStagePrefix) - 1;

std::function<void(int, const char*)>& StageMadeHook() {
    static std::function<void(int, const char*)> hook;
    return hook;
}

bool IsStageName(const char* name) {
    if (strncmp(name, kStagePrefix, kStagePrefixLength) != 0) return false;
    const char* rest = name + kStagePrefixLength;
    return strlen(rest) == 6 && strspn(rest, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") == 6;
}

// What opening a folder made a moment ago fails with when someone put another entry at its name (a link, a
// file) or took it away; other codes are faults of the system.
bool IsSwapSign(int code) {
    return code == ELOOP || code == ENOTDIR || code == ENOENT;
}

bool IsPlainName(const char* name) {
    return name && *name && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entries of a staging folder (files only: a writer makes nothing else there).
void EmptyStage(int stageFd) {
    const int listFd = openat(stageFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            unlinkat(stageFd, entry->d_name, 0);
    closedir(dir);
}

} // namespace

ZOT_DropFolder::~ZOT_DropFolder() {
    Close();
}

void ZOT_DropFolder::ClosePlaced() {
    if (m_placedFd >= 0) close(m_placedFd);
    m_placedFd = -1;
    m_placedName.clear();
}

void ZOT_DropFolder::Close() {
    ClosePlaced();
    if (m_stageFd >= 0) {
        EmptyStage(m_stageFd);
        // Only while the name still leads to this very folder (someone who may write the folder could
        // have moved it away and put another there).
        struct stat mine {}, named{};
        if (fstat(m_stageFd, &mine) == 0 &&
            fstatat(m_folderFd, m_stageName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named))
            unlinkat(m_folderFd, m_stageName.c_str(), AT_REMOVEDIR);
        close(m_stageFd);
        m_stageFd = -1;
    }
    if (m_folderFd >= 0) close(m_folderFd);
    m_folderFd = -1;
    m_stageName.clear();
    m_folder.clear();
}

int ZOT_DropFolder::Open(const char* folder) {
    Close();
    m_swappedStage.clear();
    if (!folder || !*folder) {
        errno = ENOENT;
        return 0;
    }
    m_folderFd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) return 0;
    m_folder = folder;
    RemoveLeftovers(m_folderFd);
    // Locked while in use, so that another writer's RemoveLeftovers leaves it alone; a remover that came
    // between the creation and the lock took it, so it is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path = "/proc/self/fd/" + std::to_string(m_folderFd) + "/" + kStagePrefix + "XXXXXX";
        if (!mkdtemp(path.data())) {
            const int code = errno;
            Close();
            errno = code;
            return 0;
        }
        const std::string name = path.substr(path.rfind('/') + 1);
        if (StageMadeHook()) StageMadeHook()(m_folderFd, name.c_str());
        const int fd = openat(m_folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && !IsSwapSign(errno)) {
            // The system failed, not someone in the folder: the folder just made goes again (only an empty
            // folder is removed), and the system's reason is the answer.
            const int code = errno;
            unlinkat(m_folderFd, name.c_str(), AT_REMOVEDIR);
            Close();
            errno = code;
            return 0;
        }
        struct stat mine {}, named{};
        // Ours only if nobody swapped another folder in before it was opened.
        if (fd >= 0 && fstat(fd, &mine) == 0 && mine.st_uid == geteuid() && (mine.st_mode & 077) == 0 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(m_folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named)) {
            m_stageFd = fd;
            m_stageName = name;
            return 1;
        }
        if (fd >= 0) close(fd);
        m_swappedStage = m_folder + "/" + name;
    }
    Close();
    errno = EAGAIN;
    return 0;
}

std::string ZOT_DropFolder::DescribeOpenError(int code) const {
    // Not the retry's bare EAGAIN ("Resource temporarily unavailable"): the user is to learn that
    // someone who may write the folder keeps changing it.
    if (code == EAGAIN && !m_swappedStage.empty())
        return "the staging folder " + m_swappedStage +
               " changed under the export each time it was made (someone else can write the folder)";
    return strerror(code);
}

void ZOT_DropFolder::SetStageMadeHook(std::function<void(int folderFd, const char* stageName)> hook) {
    StageMadeHook() = std::move(hook);
}

std::string ZOT_DropFolder::GetStagePath(const char* name) const {
    if (m_stageFd < 0 || !IsPlainName(name)) return std::string();
    return "/proc/self/fd/" + std::to_string(m_stageFd) + "/" + name;
}

void ZOT_DropFolder::Unstage(const char* name) {
    if (m_stageFd >= 0 && IsPlainName(name)) unlinkat(m_stageFd, name, 0);
}

uint32_t ZOT_DropFolder::Place(const char* name, const std::function<std::string(uint32_t)>& nameOf,
                               uint32_t tries, std::string* placed) {
    ClosePlaced();
    if (m_stageFd < 0) return EBADF;
    if (!IsPlainName(name)) return EINVAL;
    // Held open from here: what the folder's new name is checked against, and read through.
    const int fd = openat(m_stageFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return static_cast<uint32_t>(errno);
    struct stat staged {};
    if (fstat(fd, &staged) != 0 || !S_ISREG(staged.st_mode)) {
        close(fd);
        return EINVAL;
    }
    uint32_t code = EEXIST;
    std::string chosen;
    for (uint32_t k = 0; k < tries && code == EEXIST; ++k) {
        chosen = nameOf(k);
        if (!IsPlainName(chosen.c_str())) break;
        // link() never replaces, and a link at the name is an entry like any other.
        if (linkat(m_stageFd, name, m_folderFd, chosen.c_str(), 0) == 0) {
            code = 0;
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
            // A file system without hard links: a rename that replaces nothing does the same.
            code = renameat2(m_stageFd, name, m_folderFd, chosen.c_str(), RENAME_NOREPLACE) == 0
                       ? 0
                       : static_cast<uint32_t>(errno);
        } else {
            code = static_cast<uint32_t>(errno);
        }
    }
    const bool named = code == 0;
    if (named) code = ZOT_SyncFolderFd(m_folderFd);
    if (code != 0) {
        // A name given but not lasting goes again, while it is still this file, and its going is made to
        // last: otherwise a crash could bring back a name the caller was told failed.
        // A name that cannot be taken back, or whose going does not last, may be there: not known.
        struct stat entry {};
        if (named && fstatat(m_folderFd, chosen.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(entry, staged) &&
            (unlinkat(m_folderFd, chosen.c_str(), 0) != 0 || ZOT_SyncFolderFd(m_folderFd) != 0))
            code = ZOT_ERROR_OUTCOME_UNKNOWN;
        Unstage(name);
        close(fd);
        return code;
    }
    Unstage(name);
    m_placedFd = fd;
    m_placedName = chosen;
    if (placed) *placed = m_folder + "/" + chosen;
    return 0;
}

int ZOT_DropFolder::IsStillPlaced() const {
    if (m_placedFd < 0) return 0;
    struct stat mine {}, named{};
    return fstat(m_placedFd, &mine) == 0 &&
                   fstatat(m_folderFd, m_placedName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                   SameFile(mine, named)
               ? 1
               : 0;
}

std::string ZOT_DropFolder::GetPlacedReadPath() const {
    if (m_placedFd < 0) return std::string();
    return "/proc/self/fd/" + std::to_string(m_placedFd);
}

std::string ZOT_DropFolder::GetShownPath(const std::string& path) {
    static const std::string self = "/proc/self/fd/";
    if (path.rfind(self, 0) != 0) return path;
    const size_t slash = path.find('/', self.size());
    const std::string link = path.substr(0, slash);
    char real[4096];
    const ssize_t length = readlink(link.c_str(), real, sizeof(real) - 1);
    if (length <= 0 || real[0] != '/') return path;
    std::string folder(real, static_cast<size_t>(length));
    // A staged file is shown where it is placed.
    const size_t base = folder.rfind('/');
    if (IsStageName(folder.c_str() + base + 1)) folder = base == 0 ? std::string("/") : folder.substr(0, base);
    if (slash == std::string::npos) return folder;
    return (folder == "/" ? std::string() : folder) + path.substr(slash);
}

uint32_t ZOT_DropFolder::RemoveLeftovers(int folderFd) {
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return 0;
    }
    uint32_t removed = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsStageName(entry->d_name)) continue;
        const int fd = openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Only our own, and only what no live writer holds.
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            EmptyStage(fd);
            if (unlinkat(folderFd, entry->d_name, AT_REMOVEDIR) == 0) ++removed;
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}
