// TempDir: a fresh private folder under $TMPDIR (or /tmp), removed with everything in it at the end,
// however deep or locked its contents got.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// Where a folder that other accounts must reach is made: base when every folder on its way lets them
// through, otherwise /tmp (a private base, as mktemp -d makes one, shuts them out whatever the folder's
// own mode says).
inline std::string ReachableBase(const std::string& base) {
    char resolved[PATH_MAX];
    if (!realpath(base.c_str(), resolved)) return "/tmp";
    const std::string path = resolved;
    auto passable = [](const std::string& folder) {
        struct stat st {};
        return stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH);
    };
    for (size_t end = 0; end != std::string::npos; end = path.find('/', end + 1))
        if (!passable(end == 0 ? "/" : path.substr(0, end))) return "/tmp";
    return passable(path) ? path : "/tmp";
}

} // namespace test_dir

class TempDir {
public:
    // mode: the folder's permissions (0700; 0755 where another account must reach the fixture). A mode
    // that lets other accounts in also puts the folder where they can reach it (test_dir::ReachableBase).
    explicit TempDir(mode_t mode = 0700) {
        const char* env = getenv("TMPDIR");
        std::string base = env && *env ? env : "/tmp";
        if (mode & S_IXOTH) base = test_dir::ReachableBase(base);
        std::string pattern = base + "/trovix-test-XXXXXX";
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
