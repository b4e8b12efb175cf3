/*
 * Advances pointer, remaining length and offset together after each pread, so the next pass asks
 * only for what is missing.
 */
#include "libkor/files/ZOT_ReadAllAt.h"

#include <cerrno>
#include <unistd.h>

int ZOT_ReadAllAt(int fd, void* data, size_t length, uint64_t offset) {
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = pread(fd, p, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        // pread sets no errno at the end of the file, so one is set here.
        if (n == 0) {
            errno = EIO; // a file cut short
            return 0;
        }
        p += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 1;
}
