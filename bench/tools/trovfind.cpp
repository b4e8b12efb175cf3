// trovfind: runs one search over a directory tree and prints how many files matched and how long it
// took — the benchmark driver that stands beside find, bfs and fdfind.
//
//   trovfind DIR... [-name PATTERN] [-size +N|-N] [-scanners N] [-print]
//
// -name takes a wildcard matched against file names, letter case ignored; -size takes bytes with an
// optional k, M or G suffix (powers of 1024), + for larger than, - for smaller than. Only files that
// are not directories count. Prints "matches: N" and the walk's counters on standard error.
#include "QEL_TreeWalk.h"
#include "ZOT_WildcardMatcher.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Query {
    ZOT_WildcardMatcher name;
    bool hasName = false;
    bool hasSize = false;
    bool larger = true;
    uint64_t size = 0;
    bool print = false;
};

// Counts per thread in their own cache lines; printing goes through one lock.
class CountVisitor : public QEL_WalkVisitor {
public:
    explicit CountVisitor(const Query& query) : m_query(query) {}

    int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& e) override {
        if (e.type == DT_DIR)
            return 1;
        if (m_query.hasName && !m_query.name.Match(e.name, e.nameLength))
            return 1;
        if (m_query.hasSize) {
            if (e.type != DT_REG)
                return 1;
            struct statx sx;
            if (QEL_TreeWalk::StatEntry(dir, e, STATX_SIZE, &sx) != 0) {
                m_counts[thread].errors++;
                return 1;
            }
            if (m_query.larger ? sx.stx_size <= m_query.size : sx.stx_size >= m_query.size)
                return 1;
        }
        m_counts[thread].matches++;
        if (m_query.print) {
            std::lock_guard<std::mutex> lock(m_printLock);
            fwrite(e.fullPath, 1, e.fullPathLength, stdout);
            fputc('\n', stdout);
        }
        return 1;
    }
    void WalkError(uint32_t, const char* path, uint32_t op, int error) override {
        fprintf(stderr, "trovfind: %s: %s\n", path, strerror(error));
    }

    uint64_t Matches() const {
        uint64_t total = 0;
        for (const Count& c : m_counts)
            total += c.matches;
        return total;
    }

private:
    struct alignas(64) Count {
        uint64_t matches = 0;
        uint64_t errors = 0;
    };
    const Query& m_query;
    Count m_counts[QEL_TreeWalk::MAX_THREADS];
    std::mutex m_printLock;
};

bool ParseSize(const char* text, Query& q) {
    if (*text == '+')
        q.larger = true;
    else if (*text == '-')
        q.larger = false;
    else
        return false;
    char* end = nullptr;
    q.size = strtoull(text + 1, &end, 10);
    if (end == text + 1)
        return false;
    switch (*end) {
    case 0: break;
    case 'k': case 'K': q.size <<= 10; break;
    case 'M': case 'm': q.size <<= 20; break;
    case 'G': case 'g': q.size <<= 30; break;
    default: return false;
    }
    q.hasSize = true;
    return true;
}

int Usage() {
    fprintf(stderr, "usage: trovfind DIR... [-name PATTERN] [-size +N|-N[k|M|G]] [-scanners N] [-print]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Query query;
    QEL_TreeWalk walk;
    uint32_t scanners = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-name" && i + 1 < argc) {
            query.name.Compile(argv[++i]);
            query.hasName = true;
        } else if (arg == "-size" && i + 1 < argc) {
            if (!ParseSize(argv[++i], query))
                return Usage();
        } else if (arg == "-scanners" && i + 1 < argc) {
            scanners = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
        } else if (arg == "-print") {
            query.print = true;
        } else if (arg[0] == '-') {
            return Usage();
        } else if (!walk.AddRoot(arg.c_str())) {
            return Usage();
        }
    }
    if (walk.GetRootCount() == 0)
        return Usage();
    walk.SetThreads(scanners);
    CountVisitor visitor(query);
    auto started = std::chrono::steady_clock::now();
    walk.Run(&visitor);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    fflush(stdout);
    if (!query.print)
        printf("matches: %" PRIu64 "\n", visitor.Matches());
    fprintf(stderr, "dirs: %" PRIu64 " files: %" PRIu64 " errors: %" PRIu64 " threads: %u time: %.1f ms\n",
            walk.GetDirCount(), walk.GetFileCount(), walk.GetErrorCount(), walk.GetThreads(), ms);
    return 0;
}
