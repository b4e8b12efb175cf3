// A fixture for the program's self-test: two folders of a few hundred files with chosen names (XML
// special characters, names that differ only in letter case, no extension, hidden), sizes from 0 to just
// over 1 GiB (sparse), several extensions, images and programs, and modification times spread over
// years (some in the future), with one busiest month whose files end on its 31st day.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trovix_test {

class SelfTestTree {
public:
    static constexpr int64_t kDay = 86400;

    explicit SelfTestTree(const std::string& root) : m_root(root) {
        std::filesystem::create_directories(A() + "/sub/deeper");
        std::filesystem::create_directories(B() + "/R&D");
        const time_t now = time(nullptr);
        // Day boundaries of the time windows, from both sides, and a file of tomorrow.
        const int64_t ages[] = {0, 1, 29, 30, 31, 179, 180, 181, 364, 365, 366, 1094, 1095, 1096, 2000, -1};
        int n = 0;
        for (int i = 0; i < 160; ++i) {
            const std::string dir = i % 3 == 0 ? A() + "/sub" : i % 5 == 0 ? A() + "/sub/deeper" : A();
            File(dir + "/note" + std::to_string(i) + ".txt", static_cast<off_t>(i * 13),
                 now - ages[n++ % 16] * kDay);
        }
        for (int i = 0; i < 60; ++i)
            File(B() + "/photo" + std::to_string(i) + (i % 2 ? ".JPG" : ".png"), static_cast<off_t>(100 + i),
                 now - (100 + i) * kDay);
        for (int i = 0; i < 20; ++i)
            File(B() + "/R&D/tool" + std::to_string(i) + (i % 2 ? ".sh" : ".exe"), 2048, now - 400 * kDay);
        // The busiest month whatever today is: 80 files of January 2025 at local noon, 50 on the 31st.
        for (int day = 1; day <= 31; ++day)
            File(B() + "/log" + std::to_string(day) + ".log", 10, LocalNoon(2025, 1, day));
        for (int day = 1; day <= 49; ++day)
            File(A() + "/sub/log-extra" + std::to_string(day) + ".log", 0, LocalNoon(2025, 1, 31));
        // Sizes at the unit boundaries; the large ones sparse.
        const off_t sizes[] = {0, 1024, 1025, 1048576, 1048577, 1073741824, 1073741825};
        for (off_t size : sizes)
            File(B() + "/size" + std::to_string(static_cast<long long>(size)) + ".bin", size,
                 now - 10 * kDay);
        // Names: XML special characters, letter case, no extension, hidden.
        for (const char* name : {"Tom & Jerry.txt", "it's <here>.txt", "say \"hi\".md", "README", ".profile",
                                 "archive.tar.gz", "Makefile", "trailing."})
            File(A() + "/" + name, 5, now - 3 * kDay);
        File(B() + "/readme", 6, now - 3 * kDay);
    }

    std::string A() const { return m_root + "/alpha"; }
    // A folder whose name holds XML special characters.
    std::string B() const { return m_root + "/b & c's"; }
    // The -test value.
    std::string TestValue() const { return A() + ";" + B(); }

    static time_t LocalNoon(int year, int month, int day) {
        struct tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return mktime(&t);
    }

    // A file of that size (sparse) and modification time.
    static void File(const std::string& path, off_t size, time_t mtime) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        if (size > 0) {
            ASSERT_EQ(0, ftruncate(fd, size)) << path;
        }
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(0, futimens(fd, times)) << path;
        close(fd);
    }

private:
    std::string m_root;
};

} // namespace trovix_test
