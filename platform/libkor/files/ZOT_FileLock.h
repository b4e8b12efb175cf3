// ZOT_FileLock: an exclusive lock on "<path>.lock" (flock, created 0600) held for the object's life, so
// that a read-modify-write of path by one process or thread waits for another's to end.
#pragma once

#include <string>

class ZOT_FileLock {
public:
    // Waits for the lock; Held() tells whether it was had (the lock file may be impossible to create).
    explicit ZOT_FileLock(const std::string& path);
    ~ZOT_FileLock();
    ZOT_FileLock(const ZOT_FileLock&) = delete;
    ZOT_FileLock& operator=(const ZOT_FileLock&) = delete;

    [[nodiscard]] bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
