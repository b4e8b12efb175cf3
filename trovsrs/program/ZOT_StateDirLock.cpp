#include "trovsrs/program/ZOT_StateDirLock.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_WriteAll.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The process id written in the lock file; 0 when it holds none (a holder that has not written yet).
pid_t ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = strtol(text, &end, 10);
    return pid > 0 && end != text ? static_cast<pid_t>(pid) : 0;
}

} // namespace

ZOT_StateDirLock::~ZOT_StateDirLock() {
    Release();
}

ZOT_StateDirLock::Result ZOT_StateDirLock::Take(const char* folder, pid_t* holder, int* error) {
    if (holder) *holder = 0;
    if (error) *error = 0;
    auto fail = [error](int code) {
        if (error) *error = code;
        return FAILED;
    };
    if (!folder || !*folder) return fail(EINVAL);
    const std::string path = std::string(folder) + "/" + kFileName;
    if (m_fd >= 0) return path == m_path ? TAKEN : fail(EBUSY);
    if (!ZOT_IsPathExists(folder)) {
        uint32_t made = 0;
        if (!ZOT_CreateDirectory(folder, 0700, &made) && !ZOT_IsPathExists(folder))
            return fail(made ? static_cast<int>(made) : ENOENT);
    }
    // Opened without truncation: the holder's id stays readable until the lock is ours.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK) {
            if (holder) *holder = ReadHolder(fd);
            close(fd);
            return IN_USE;
        }
        close(fd);
        return fail(code);
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || !ZOT_WriteAll(fd, pid.data(), pid.size())) {
        const int code = errno ? errno : EIO;
        close(fd);
        return fail(code);
    }
    m_fd = fd;
    m_path = path;
    return TAKEN;
}

void ZOT_StateDirLock::Release() {
    if (m_fd < 0) return;
    // The file stays: removing it would let a server that opened it a moment ago lock an unlinked file
    // while a third makes a new one.
    close(m_fd);
    m_fd = -1;
}
