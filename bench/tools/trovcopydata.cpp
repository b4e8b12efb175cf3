// trovcopydata: copies one file's data by one method, for timing the ways a copy can move its bytes
// beside each other (bench/fileops.sh):
//
//   trovcopydata kernel SRC DST      copy_file_range, as the copy manager does today
//   trovcopydata loop SRC DST        read and write through one 1 MiB buffer (its fallback)
//   trovcopydata stream N SRC DST    the copy stream with N writers and 1 MiB buffers
//
// DST must not exist. Exits 0 when every byte arrived and the sizes agree, 1 otherwise, 2 on bad
// arguments.
#include "libqel/fileops/ZOT_CopyStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCopyDataBuffer = 1u << 20;

int CopyKernel(int in, int out, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<uint64_t>(n);
    }
    return 1;
}

int CopyLoop(int in, int out) {
    std::vector<char> buf(kCopyDataBuffer);
    for (;;) {
        ssize_t r = read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return 0;
        if (r == 0) return 1;
        for (ssize_t off = 0; off < r;) {
            ssize_t w = write(out, buf.data() + off, static_cast<size_t>(r - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return 0;
            off += w;
        }
    }
}

int Usage() {
    fprintf(stderr, "usage: trovcopydata kernel|loop SRC DST | trovcopydata stream N SRC DST\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    std::string method = argv[1];
    uint32_t streams = 0;
    int first = 2;
    if (method == "stream") {
        if (argc != 5) return Usage();
        streams = static_cast<uint32_t>(strtoul(argv[2], nullptr, 10));
        if (streams < 1 || streams > 16) return Usage();
        first = 3;
    } else if ((method != "kernel" && method != "loop") || argc != 4) {
        return Usage();
    }
    int in = open(argv[first], O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        fprintf(stderr, "trovcopydata: %s: %s\n", argv[first], strerror(errno));
        return 1;
    }
    int out = open(argv[first + 1], O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        fprintf(stderr, "trovcopydata: %s: %s\n", argv[first + 1], strerror(errno));
        return 1;
    }
    int ok;
    if (method == "kernel") {
        ok = CopyKernel(in, out, static_cast<uint64_t>(st.st_size));
    } else if (method == "loop") {
        ok = CopyLoop(in, out);
    } else {
        ZOT_CopyStream stream(streams, kCopyDataBuffer, streams * 2 + 2, 4096);
        uint64_t copied = 0;
        int error = 0;
        ok = stream.Copy(in, out, &copied, &error);
    }
    struct stat written;
    if (ok && (fstat(out, &written) != 0 || written.st_size != st.st_size)) ok = 0;
    close(in);
    close(out);
    if (!ok) fprintf(stderr, "trovcopydata: the copy failed\n");
    return ok ? 0 : 1;
}
