#include "libkor/files/ZOT_FifoOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

ZOT_FifoOpen::ZOT_FifoOpen(std::string path)
    : m_path(std::move(path)), m_status("Waiting for a program to read the pipe " + m_path + " ...") {}

ZOT_FifoOpen::~ZOT_FifoOpen() {
    if (m_fd >= 0) close(m_fd);
}

int ZOT_FifoOpen::IsFifo(const char* path) {
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISFIFO(st.st_mode) ? 1 : 0;
}

int ZOT_FifoOpen::TryOpen() {
    if (m_state != 0) return m_state;
    // Without a reader a non-blocking open for writing fails with ENXIO instead of waiting.
    int fd = -1;
    do
        fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO) return m_state = 0;
        m_error = static_cast<uint32_t>(errno);
        return m_state = -1;
    }
    // The name may have changed since it was looked at; the writer then blocks as any file writer does.
    struct stat st {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        m_error = S_ISFIFO(st.st_mode) ? static_cast<uint32_t>(errno) : EAGAIN;
        close(fd);
        return m_state = -1;
    }
    m_fd = fd;
    return m_state = 1;
}

int ZOT_FifoOpen::TakeFd() {
    return std::exchange(m_fd, -1);
}

uint32_t ZOT_FifoOpen::GetProcessStatus() {
    const int state = m_state == 0 ? TryOpen() : m_state;
    return state == 0 ? ZOT_STATUS_RUNNING : state > 0 ? ZOT_STATUS_FINISHED : 0;
}
