#include "libqel/rules/ZOT_RuleFileReader.h"

#include "libkor/threads/ZOT_Event.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

ZOT_RuleFileReader::~ZOT_RuleFileReader() {
    if (m_fd >= 0) close(m_fd);
}

int ZOT_RuleFileReader::Open(const char* path, uint32_t* error) {
    if (!path || !*path) {
        if (error) *error = ENOENT;
        return 0;
    }
    struct stat entry {};
    if (stat(path, &entry) != 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    if (!S_ISREG(entry.st_mode)) return 1;
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = open(path, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path, flags); // O_NOATIME needs ownership
    if (fd < 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    // The entry may have been replaced between the two looks.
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

ssize_t ZOT_RuleFileReader::Read(char* dest, size_t count, uint32_t* error) {
    if (m_stop && m_stop->IsSet()) {
        if (error) *error = ZOT_RULE_ERR_STOPPED;
        return -1;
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
