#include "libkor/files/ZOT_ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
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

} // namespace

void ZOT_ReplaceFile::SetFailBeforeRename(uint32_t error) {
    g_failBeforeRename.store(error);
}

ZOT_ReplaceFile::~ZOT_ReplaceFile() {
    Discard();
}

int ZOT_ReplaceFile::Open(const char* target) {
    Discard();
    m_target = target;
    m_temp = m_target + ".tmp-XXXXXX";
    m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return 0;
    }
    return 1;
}

int ZOT_ReplaceFile::Write(const void* data, size_t length) {
    if (m_fd < 0) {
        errno = EBADF;
        return 0;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(m_fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) {
            errno = EIO;
            return 0;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

uint32_t ZOT_ReplaceFile::Commit() {
    if (m_fd < 0) return EBADF;
    uint32_t code = 0;
    if (fchmod(m_fd, 0600) != 0 || fsync(m_fd) != 0) code = static_cast<uint32_t>(errno);
    if (close(m_fd) != 0 && code == 0) code = static_cast<uint32_t>(errno);
    m_fd = -1;
    if (const uint32_t fault = g_failBeforeRename.load(); code == 0 && fault != 0) {
        m_temp.clear(); // left behind, as after a kill
        return fault;
    }
    if (code == 0 && rename(m_temp.c_str(), m_target.c_str()) != 0) code = static_cast<uint32_t>(errno);
    if (code != 0) {
        Discard();
        return code;
    }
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
