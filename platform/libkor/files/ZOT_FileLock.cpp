/*
 * Takes a blocking flock on a side file that stays after release, so that later holders lock the
 * same inode.
 */
#include "libkor/files/ZOT_FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ZOT_FileLock::ZOT_FileLock(const std::string& path) {
    m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

ZOT_FileLock::~ZOT_FileLock() {
    if (m_fd >= 0) close(m_fd); // closing releases the lock
}
