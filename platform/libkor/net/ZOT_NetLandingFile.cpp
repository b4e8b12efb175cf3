#include "libkor/net/ZOT_NetLandingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/statvfs.h>

namespace {

// Writeback starts once this much has gathered: large enough to cost nothing, small enough that dirty
// pages never pile up to the size of the file.
constexpr uint64_t kWritebackStep = 8u << 20;
// How far ReserveAlong reserves ahead of the bytes written.
constexpr uint64_t kReserveStep = 8u << 20;

} // namespace

int ZOT_NetLandingFile::Reserve(uint64_t size) {
    if (size == 0) return 1;
    if (size > static_cast<uint64_t>(INT64_MAX)) {
        errno = EFBIG;
        return 0;
    }
    // fallocate(2), not posix_fallocate: where reserving is not supported it must not write zeros.
    if (fallocate(m_file.GetFd(), 0, 0, static_cast<off_t>(size)) == 0) return 1;
    return errno == ENOSPC || errno == EFBIG || errno == EBADF ? 0 : 1;
}

int ZOT_NetLandingFile::ReserveAlong(uint64_t size) {
    if (size > static_cast<uint64_t>(INT64_MAX)) {
        errno = EFBIG;
        return 0;
    }
    struct statvfs room {};
    if (fstatvfs(m_file.GetFd(), &room) == 0 && room.f_frsize &&
        size / room.f_frsize > static_cast<uint64_t>(room.f_bavail)) {
        errno = ENOSPC;
        return 0;
    }
    m_reserveLimit = size;
    return 1;
}

int ZOT_NetLandingFile::Write(const void* data, size_t length) {
    const uint64_t end = m_written + length;
    if (end > m_reserved && m_reserved < m_reserveLimit) {
        const uint64_t target = std::min(m_reserveLimit, end + kReserveStep);
        if (fallocate(m_file.GetFd(), 0, static_cast<off_t>(m_reserved),
                      static_cast<off_t>(target - m_reserved)) == 0)
            m_reserved = target;
        else if (errno == ENOSPC || errno == EFBIG)
            return 0;
        else
            m_reserveLimit = 0; // the file system cannot reserve: the writes will tell
    }
    if (!m_file.Write(data, length)) return 0;
    m_written += length;
    if (m_written - m_handedOver >= kWritebackStep) {
        // Starts writing the range out without waiting for it; errors show at the final sync.
        sync_file_range(m_file.GetFd(), static_cast<off_t>(m_handedOver),
                        static_cast<off_t>(m_written - m_handedOver), SYNC_FILE_RANGE_WRITE);
        m_handedOver = m_written;
    }
    return 1;
}
