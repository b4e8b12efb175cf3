#include "libkor/files/ZOT_ReplaceFile.h"

#include "libkor/files/ZOT_WriteAll.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder part of a path ("." when there is none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::atomic<uint32_t> g_failBeforeRename{0};

constexpr char kTempMark[] = ".tmp-";
constexpr size_t kTempSuffix = sizeof(kTempMark) - 1 + 6; // ".tmp-" and mkostemp's six characters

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

} // namespace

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
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A live writer holds its temporary file locked until it is renamed: only what nobody writes
        // any more goes.
        const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

ZOT_ReplaceFile::~ZOT_ReplaceFile() {
    Discard();
}

int ZOT_ReplaceFile::Open(const char* target) {
    Discard();
    m_target = target;
    // Locked until renamed so that another process's RemoveLeftovers leaves it alone; a remover that
    // came between the creation and the lock took the name, so the file is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_temp = m_target + ".tmp-XXXXXX";
        m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_temp.clear();
            return 0;
        }
        struct stat mine {}, named {};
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
    uint32_t code = 0;
    if (fchmod(m_fd, 0600) != 0 || fsync(m_fd) != 0) code = static_cast<uint32_t>(errno);
    if (const uint32_t fault = g_failBeforeRename.load(); code == 0 && fault != 0) {
        close(m_fd);
        m_fd = -1;
        m_temp.clear(); // left behind, as after a kill
        return fault;
    }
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
    if (code != 0) return code;
    m_temp.clear();
    const int dir = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

void ZOT_ReplaceFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}
