/*
 * Compares two regular files byte by byte at equal offsets and records each stretch of differing
 * bytes as one change with its start and length. Compare reads both in 64 KiB blocks, and an open
 * run outlives its block, so a difference across a block edge stays one change. Nothing is
 * realigned: an inserted byte shifts all that follows. Init must have stored both names first;
 * ThreadFunc runs the same comparison and then signals m_ready.
 */
#include "libqel/fileops/ZOT_FileComparator.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads up to n bytes (fewer only at the end of the file); -1 on error.
ssize_t ComparatorRead(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

int ZOT_FileComparator::Init(const char* file1, const char* file2) {
    if (!file1 || !file2) return 0;
    int a = snprintf(m_name1, sizeof m_name1, "%s", file1);
    int b = snprintf(m_name2, sizeof m_name2, "%s", file2);
    // A name cut short by its buffer gives 0, as it could denote another file.
    return a >= 0 && b >= 0 && static_cast<size_t>(a) < sizeof m_name1 && static_cast<size_t>(b) < sizeof m_name2;
}

int ZOT_FileComparator::Compare() {
    m_status.store(ZOT_THREAD_RUNNING);
    m_list.clear();
    m_changes.store(0);
    m_progress.store(0);
    int fd1 = open(m_name1, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int fd2 = open(m_name2, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat s1, s2;
    // The code is passed by value, so errno is read before the closes here can change it.
    auto fail = [&](int code) {
        if (fd1 >= 0) close(fd1);
        if (fd2 >= 0) close(fd2);
        m_code.store(static_cast<uint32_t>(code));
        m_status.store(0);
        return 0;
    };
    if (fd1 < 0 || fd2 < 0) return fail(errno);
    if (fstat(fd1, &s1) != 0 || fstat(fd2, &s2) != 0) return fail(errno);
    if (!S_ISREG(s1.st_mode) || !S_ISREG(s2.st_mode)) return fail(EINVAL);
    uint64_t longer = static_cast<uint64_t>(s1.st_size > s2.st_size ? s1.st_size : s2.st_size);
    std::vector<unsigned char> b1(1u << 16), b2(1u << 16);
    uint64_t pos = 0, equal = 0, changes = 0;
    bool inRun = false;
    tagZOT_FILE_CHANGES run{0, 0};
    auto endRun = [&]() {
        if (!inRun) return;
        inRun = false;
        ++changes;
        // Runs past MAX_LISTED are still counted, only no longer listed.
        if (m_list.size() < MAX_LISTED) m_list.push_back(run);
    };
    for (;;) {
        if (IsStopRequested()) return fail(ECANCELED);
        ssize_t n1 = ComparatorRead(fd1, b1.data(), b1.size());
        ssize_t n2 = ComparatorRead(fd2, b2.data(), b2.size());
        if (n1 < 0 || n2 < 0) return fail(errno);
        size_t common = static_cast<size_t>(n1 < n2 ? n1 : n2);
        // abcdef against abXYef gives one run at 2 of length 2 and 4 equal bytes, a similarity of
        // 4/6.
        for (size_t i = 0; i < common; ++i) {
            if (b1[i] == b2[i]) {
                ++equal;
                endRun();
            } else if (!inRun) {
                inRun = true;
                run = {pos + i, 1};
            } else {
                ++run.length;
            }
        }
        pos += common;
        if (n1 != n2) {
            // One file ends here: the rest of the other is one change, joined to a run in progress.
            uint64_t tail = longer - pos;
            // With files of 10 and 13 bytes alike up to 10, pos is 10 and tail 3: the run is {10,
            // 3}. A run already open grows by 3 instead.
            if (inRun) {
                run.length += tail;
            } else {
                inRun = true;
                run = {pos, tail};
            }
            endRun();
            break;
        }
        if (n1 == 0) break;
        if (longer) m_progress.store(static_cast<uint32_t>(pos * 100 / longer));
    }
    // Closes a run that reaches the end of two files of equal length; after a tail it does
    // nothing.
    endRun();
    close(fd1);
    close(fd2);
    m_changes.store(changes);
    m_similarity.store(longer ? static_cast<double>(equal) / static_cast<double>(longer) : 1.0);
    m_progress.store(100);
    m_code.store(0);
    // Stored last, so whoever polls the status and sees 1 finds the other results in place.
    m_status.store(1);
    return 1;
}

int ZOT_FileComparator::StartProcess() {
    m_ready.Reset();
    if (!Lock()) {
        m_ready.Set();
        return 0;
    }
    return 1;
}

uint32_t ZOT_FileComparator::ThreadFunc() {
    int ok = Compare();
    m_ready.Set();
    return ok ? 0 : 1;
}
