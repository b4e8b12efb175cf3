// TempDir: a fresh private folder under $TMPDIR (or /tmp), removed with everything in it at the end,
// however deep or locked its contents got.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem> // suites that take a TempDir also walk it
#include <string>

namespace test_dir {

// Removes everything below the open directory fd, giving locked directories their permissions back
// first. Works relative to descriptors, so paths longer than PATH_MAX are no obstacle.
inline void RemoveBelow(int fd) {
    DIR* dir = fdopendir(dup(fd));
    if (!dir) return;
    while (dirent* d = readdir(dir)) {
        if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, "..")) continue;
        struct stat st;
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            fchmodat(fd, d->d_name, 0700, 0);
            int sub = openat(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                RemoveBelow(sub);
                close(sub);
            }
            unlinkat(fd, d->d_name, AT_REMOVEDIR);
        } else {
            unlinkat(fd, d->d_name, 0);
        }
    }
    closedir(dir);
}

} // namespace test_dir

class TempDir {
public:
    // mode: the folder's permissions (0700; 0755 where another account must reach the fixture).
    explicit TempDir(mode_t mode = 0700) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trovix-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
            return;
        }
        m_path = pattern;
        if (mode != 0700) chmod(m_path.c_str(), mode);
    }
    ~TempDir() {
        if (m_path.empty()) return;
        int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            test_dir::RemoveBelow(fd);
            close(fd);
        }
        rmdir(m_path.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made (the test has failed already).
    [[nodiscard]] const std::string& Path() const { return m_path; }
    // The path of a name inside the folder.
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }
    [[nodiscard]] std::string operator/(const std::string& name) const { return File(name); }

private:
    std::string m_path;
};
