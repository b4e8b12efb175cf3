/*
 * Loops over write(2), moving on by what each call took: 10 bytes accepted as 4 and then 6 take
 * two rounds, and length 0 succeeds without a call.
 */
#include "libkor/files/ZOT_WriteAll.h"

#include <cerrno>
#include <unistd.h>

int ZOT_WriteAll(int fd, const void* data, size_t length) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (n == 0) {
            errno = EIO;
            return 0;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}
