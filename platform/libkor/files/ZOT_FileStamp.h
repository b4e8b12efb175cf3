// ZOT_FileStamp: what stat says of a file (device, inode, size, modification and change times), to know
// later that the file is still the one read: a save that replaces it by rename makes another inode, and
// a write in place changes its times.
#pragma once

#include <sys/stat.h>

class ZOT_FileStamp {
public:
    // The stamp of path now; one of a missing or unreadable file equals no other.
    static ZOT_FileStamp Of(const char* path) {
        ZOT_FileStamp stamp;
        stamp.m_known = path && stat(path, &stamp.m_stat) == 0;
        return stamp;
    }
    [[nodiscard]] bool IsKnown() const { return m_known; }
    // The same file, unchanged; false when either stamp is not known.
    [[nodiscard]] bool operator==(const ZOT_FileStamp& other) const {
        const struct stat& a = m_stat;
        const struct stat& b = other.m_stat;
        return m_known && other.m_known && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
               a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

private:
    bool m_known = false;
    struct stat m_stat {};
};
