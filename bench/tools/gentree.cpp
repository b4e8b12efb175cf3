// gentree: writes a deterministic test tree for the search benchmarks — sparse files with mixed names,
// extensions, sizes and times (by default 1,000,000 files in about 27,000 directories).
//
//   gentree DIR [--files N] [--dirs N] [--seed S] [--threads T]
//
// The same arguments always give the same tree. Files are sparse (ftruncate), so a million of them
// take little more than their inodes. Prints what it made, with the number of names matching *.log
// (any letter case) and of files larger than 1 MiB, so that finders can be checked against it.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t Next() { return SplitMix(state); }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

const char* const WORDS[] = {
    "report", "data",  "image",   "backup",  "notes",  "invoice", "server",
    "build",  "cache", "temp",    "photo",   "track",  "mail",    "index",
    "config", "draft", "archive", "summary", "Budget", "Scan",    "r\xc3\xa9sum\xc3\xa9",
    "module", "test",  "release", "music",   "video",  "export",  "sample"};
const char* const DIR_WORDS[] = {"projects", "home",  "src",   "docs", "media", "var",    "shared", "team",
                                 "archive",  "2019",  "2020",  "2021", "2022",  "2023",   "2024",   "misc",
                                 "Photos",   "Music", "build", "out",  "lib",   "assets", "logs",   "tmp"};

struct Ext {
    const char* text;
    uint32_t weight;
};
// About 5 % of names end in a log extension, some of them in capitals.
const Ext EXTS[] = {{"txt", 12}, {"log", 4},  {"LOG", 1}, {"jpg", 10}, {"png", 6},   {"pdf", 6},
                    {"docx", 5}, {"xlsx", 4}, {"cpp", 6}, {"h", 5},    {"py", 4},    {"json", 4},
                    {"xml", 3},  {"dat", 3},  {"bin", 2}, {"gz", 2},   {"zip", 2},   {"mp3", 4},
                    {"mp4", 2},  {"html", 3}, {"csv", 3}, {"", 2},     {"log.1", 1}, {"JPG", 1}};

const char* PickExt(Rng& rng) {
    static const uint32_t total = [] {
        uint32_t t = 0;
        for (const Ext& e : EXTS)
            t += e.weight;
        return t;
    }();
    uint32_t r = rng.Below(total);
    for (const Ext& e : EXTS) {
        if (r < e.weight) return e.text;
        r -= e.weight;
    }
    return "txt";
}

// Mostly small files, a long tail, and about 1.5 % over 1 MiB (up to 4 GiB, sparse).
uint64_t PickSize(Rng& rng) {
    double u = rng.Unit();
    uint64_t size;
    if (u < 0.03)
        size = 0;
    else if (u < 0.985)
        size = static_cast<uint64_t>(std::exp2(rng.Unit() * 20.0)); // 1 B .. 1 MiB
    else
        size = (1ull << 20) + static_cast<uint64_t>(std::exp2(rng.Unit() * 32.0));
    // Never exactly 1 MiB: finders disagree on whether that is "over 1 MiB".
    if (size == (1ull << 20)) ++size;
    return size;
}

bool EndsWithLog(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return tail == ".log";
}

struct DirPlan {
    std::string path;
    uint32_t files = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: gentree DIR [--files N] [--dirs N] [--seed S] [--threads T]\n");
        return 2;
    }
    std::string root = argv[1];
    uint64_t files = 1000000, dirs = 27000, seed = 1;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        uint64_t value = strtoull(argv[i + 1], nullptr, 10);
        if (opt == "--files")
            files = value;
        else if (opt == "--dirs")
            dirs = std::max<uint64_t>(value, 1);
        else if (opt == "--seed")
            seed = value;
        else if (opt == "--threads")
            threads = static_cast<unsigned>(std::max<uint64_t>(value, 1));
        else {
            fprintf(stderr, "gentree: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "gentree: cannot create %s: %s\n", root.c_str(), strerror(errno));
        return 1;
    }
    auto started = std::chrono::steady_clock::now();

    // Directories breadth first, up to 30 children each; the root counts as one of them.
    std::vector<DirPlan> plan;
    plan.push_back({root, 0});
    Rng dirRng(seed * 7919 + 1);
    for (size_t parent = 0; plan.size() < dirs; ++parent) {
        uint32_t children = 20 + dirRng.Below(11);
        for (uint32_t c = 0; c < children && plan.size() < dirs; ++c) {
            std::string name = DIR_WORDS[dirRng.Below(sizeof(DIR_WORDS) / sizeof(DIR_WORDS[0]))];
            name += "-" + std::to_string(c); // files use '_': no file can take a directory's name
            if (dirRng.Below(100) == 0) name = "." + name; // a few hidden directories
            plan.push_back({plan[parent].path + "/" + name, 0});
        }
    }
    for (size_t i = 1; i < plan.size(); ++i) {
        if (mkdir(plan[i].path.c_str(), 0755) != 0 && errno != EEXIST) {
            fprintf(stderr, "gentree: cannot create %s: %s\n", plan[i].path.c_str(), strerror(errno));
            return 1;
        }
    }

    // Files spread by random weights, a few directories much fuller than the rest; exact total.
    std::vector<double> weight(plan.size());
    double sum = 0;
    Rng weightRng(seed * 104729 + 3);
    for (double& w : weight) {
        w = 1 + weightRng.Below(100);
        if (weightRng.Below(200) == 0) w *= 40;
        sum += w;
    }
    double acc = 0;
    uint64_t given = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        acc += weight[i];
        uint64_t upTo = static_cast<uint64_t>(acc / sum * static_cast<double>(files) + 0.5);
        if (i + 1 == plan.size()) upTo = files;
        plan[i].files = static_cast<uint32_t>(upTo - given);
        given = upTo;
    }

    std::atomic<size_t> next{0};
    std::atomic<uint64_t> made{0}, logs{0}, large{0}, bytes{0}, failures{0};
    const time_t now = 1735689600; // fixed "now" (2025-01-01) keeps the times reproducible
    auto work = [&] {
        std::string path;
        for (;;) {
            size_t d = next.fetch_add(1);
            if (d >= plan.size()) break;
            Rng rng(seed * 0x100000001B3ull + d);
            for (uint32_t f = 0; f < plan[d].files; ++f) {
                std::string name = WORDS[rng.Below(sizeof(WORDS) / sizeof(WORDS[0]))];
                if (rng.Below(50) == 0) name = "." + name; // hidden files
                name += "_" + std::to_string(f);
                const char* ext = PickExt(rng);
                if (*ext) name += std::string(".") + ext;
                uint64_t size = PickSize(rng);
                path = plan[d].path + "/" + name;
                int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) {
                    ++failures;
                    continue;
                }
                if (size && ftruncate(fd, static_cast<off_t>(size)) != 0) ++failures;
                timespec times[2];
                times[1].tv_sec = now - static_cast<time_t>(rng.Below(10 * 365 * 86400));
                times[1].tv_nsec = rng.Below(1000000000);
                times[0].tv_sec = times[1].tv_sec + rng.Below(365 * 86400);
                times[0].tv_nsec = 0;
                futimens(fd, times);
                close(fd);
                ++made;
                bytes += size;
                if (EndsWithLog(name)) ++logs;
                if (size > (1ull << 20)) ++large;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("root: %s\n", root.c_str());
    printf("dirs: %zu\n", plan.size());
    printf("files: %" PRIu64 "\n", made.load());
    printf("bytes: %" PRIu64 "\n", bytes.load());
    printf("log names: %" PRIu64 "\n", logs.load());
    printf("over 1 MiB: %" PRIu64 "\n", large.load());
    printf("seconds: %.1f\n", seconds);
    fflush(stdout);
    if (failures) {
        fprintf(stderr, "gentree: %" PRIu64 " files could not be written\n", failures.load());
        return 1;
    }
    return 0;
}
