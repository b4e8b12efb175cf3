#include "libqel/rules/ZOT_RuleFileReader.h"

#include "libkor/threads/ZOT_Event.h"
#include "libqel/network/QEL_ShareAccess.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileEntry.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

ZOT_RuleFileReader::~ZOT_RuleFileReader() {
    Close();
}

namespace {

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// O_NOATIME needs ownership of the file: refused with EPERM otherwise, then opened without it.
int OpenFile(int dirFd, const char* name, int extraFlags) {
    int fd = openat(dirFd, name, kOpenFlags | extraFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = openat(dirFd, name, kOpenFlags | extraFlags);
    return fd;
}

} // namespace

int ZOT_RuleFileReader::Open(const char* path, uint32_t* error) {
    if (!path || !*path) {
        if (error) *error = ENOENT;
        return 0;
    }
    Close();
    // Listed as a regular file by the walk: opened relative to its directory without a look by path
    // first; what was opened is checked once open. A link put in its place since the listing is not
    // followed here but looked at by its path like any other entry.
    tagZOT_RULE_FILE_ENTRY* entry = ZOT_RuleFileEntry::Find(path);
    if (entry && entry->type == DT_REG) {
        int fd = OpenFile(entry->dirFd, entry->name, O_NOFOLLOW);
        if (fd >= 0) return entry->facts ? AdoptEntry(fd, entry) : Adopt(fd);
        if (errno == ENOENT || errno == EACCES) {
            if (error) *error = static_cast<uint32_t>(errno);
            return 0;
        }
    }
    if (path[0] == '/' && path[1] == '/') return OpenShare(path, error);
    struct stat entryStat {};
    if (stat(path, &entryStat) != 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    if (!S_ISREG(entryStat.st_mode)) return 1;
    int fd = OpenFile(AT_FDCWD, path, 0);
    if (fd < 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    return Adopt(fd);
}

int ZOT_RuleFileReader::Adopt(int fd) {
    // The entry may have been replaced since it was listed or looked at: only a regular file is read.
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return 1;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(opened.st_size);
    m_done = 0;
    // Read-ahead matters only for files that take several reads.
    if (m_size > CHUNK_SIZE) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 1;
}

// As Adopt, with statx in place of fstat: the same single look also answers what the entry's
// publisher asked for.
int ZOT_RuleFileReader::AdoptEntry(int fd, tagZOT_RULE_FILE_ENTRY* entry) {
    struct statx* facts = entry->facts;
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
              entry->factsMask | STATX_TYPE | STATX_MODE | STATX_SIZE, facts) != 0 ||
        !S_ISREG(facts->stx_mode)) {
        close(fd);
        return 1;
    }
    entry->factsRead = true;
    m_fd = fd;
    m_size = facts->stx_size;
    m_done = 0;
    if (m_size > CHUNK_SIZE) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 1;
}

// Only regular files, as locally: the listing's type is asked again, since the entry may have changed.
int ZOT_RuleFileReader::OpenShare(const char* path, uint32_t* error) {
    int failure = 0;
    QEL_ShareAccess* context = QEL_ShareAccess::ForThread(&failure);
    struct statx facts {};
    if (!context || !context->StatFacts(path, &facts, &failure)) {
        if (error) *error = static_cast<uint32_t>(failure);
        return 0;
    }
    if (!S_ISREG(facts.stx_mode)) return 1;
    _SMBCFILE* file = context->OpenFile(path, &failure);
    if (!file) {
        if (error) *error = static_cast<uint32_t>(failure);
        return 0;
    }
    m_share = file;
    m_shareContext = context;
    m_size = facts.stx_size;
    m_done = 0;
    return 1;
}

void ZOT_RuleFileReader::Close() {
    if (m_share) m_shareContext->CloseFile(m_share);
    m_share = nullptr;
    m_shareContext = nullptr;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_done = 0;
}

ssize_t ZOT_RuleFileReader::Read(char* dest, size_t count, uint32_t* error) {
    if (m_stop && m_stop->IsSet()) {
        if (error) *error = ZOT_RULE_ERR_STOPPED;
        return -1;
    }
    if (m_share) {
        int failure = 0;
        ssize_t got = m_shareContext->Read(m_share, dest, count, &failure);
        if (got < 0) {
            if (error) *error = static_cast<uint32_t>(failure);
            return -1;
        }
        m_done += static_cast<uint64_t>(got);
        return got;
    }
    for (;;) {
        ssize_t got = read(m_fd, dest, count);
        if (got >= 0) {
            m_done += static_cast<uint64_t>(got);
            return got;
        }
        if (errno == EINTR) continue;
        if (error) *error = static_cast<uint32_t>(errno);
        return -1;
    }
}

ssize_t ZOT_RuleFileReader::ReadAt(char* dest, size_t count, uint64_t offset, uint32_t* error) {
    if (m_share) {
        int failure = 0;
        ssize_t got = m_shareContext->ReadAt(m_share, dest, count, offset, &failure);
        if (got < 0 && error) *error = static_cast<uint32_t>(failure);
        return got;
    }
    size_t done = 0;
    while (done < count) {
        ssize_t got = pread(m_fd, dest + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            if (error) *error = static_cast<uint32_t>(errno);
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

char* ZOT_RuleFileReader::GetBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new (std::nothrow) char[CHUNK_SIZE + CARRY_SIZE]);
    return buffer.get();
}
