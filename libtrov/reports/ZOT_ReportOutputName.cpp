#include "libtrov/reports/ZOT_ReportOutputName.h"

#include "libkor/files/ZOT_FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uint32_t kMaxSuffix = 10000;
}

std::string ZOT_ReportOutputName::Reserve(const std::string& dir, uint32_t reportId, const char* extension) {
    for (uint32_t k = 0; k < kMaxSuffix; ++k) {
        char name[4096] = {};
        const int written =
            k == 0 ? snprintf(name, sizeof(name), "%s/trovix_report_%.6lu.%s", dir.c_str(),
                              static_cast<unsigned long>(reportId), extension)
                   : snprintf(name, sizeof(name), "%s/trovix_report_%.6lu-%lu.%s", dir.c_str(),
                              static_cast<unsigned long>(reportId), static_cast<unsigned long>(k), extension);
        char path[4096] = {};
        // A cut name would land somewhere else.
        if (written < 0 || static_cast<size_t>(written) >= sizeof(name) ||
            !ZOT_NormalizePath(name, path, sizeof(path), ZOT_NORMALIZE_ABSOLUTE)) {
            errno = ENAMETOOLONG;
            return std::string();
        }
        // O_EXCL fails on any name that is there, a dangling link as well, and follows none.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST) return std::string();
    }
    errno = EEXIST;
    return std::string();
}

void ZOT_ReportOutputName::Release(const std::string& path) {
    struct stat st {};
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        unlink(path.c_str());
}
