// Test helpers of the scanner and engine suites: a temporary tree with file and link makers, and an
// independent reference walk (nftw).
#pragma once

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace scantest {

// A TempDir with makers for the entries of a fixture tree.
class TempTree : public TempDir {
public:
    explicit TempTree(mode_t mode = 0700) : TempDir(mode) {}

    // Makes a directory (and its parents) below the root; rel uses '/' between names.
    void Dir(const std::string& rel, mode_t mode = 0755) const {
        std::string path = Path();
        size_t pos = 0;
        while (pos <= rel.size()) {
            size_t next = rel.find('/', pos);
            if (next == std::string::npos) next = rel.size();
            path += "/" + rel.substr(pos, next - pos);
            if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
                ADD_FAILURE() << "mkdir " << path << ": " << strerror(errno);
            pos = next + 1;
        }
    }
    // Writes a file with the given bytes (its directory must exist).
    void File(const std::string& rel, const std::string& bytes = "", mode_t mode = 0644) const {
        std::string path = Path() + "/" + rel;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0) {
            ADD_FAILURE() << "create " << path << ": " << strerror(errno);
            return;
        }
        if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "write " << path;
        close(fd);
    }
    // A sparse file of the given size.
    void Sparse(const std::string& rel, off_t size) const {
        std::string path = Path() + "/" + rel;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, size) != 0) ADD_FAILURE() << "sparse " << path << ": " << strerror(errno);
        if (fd >= 0) close(fd);
    }
    void Link(const std::string& target, const std::string& rel) const {
        std::string path = Path() + "/" + rel;
        if (symlink(target.c_str(), path.c_str()) != 0)
            ADD_FAILURE() << "symlink " << path << ": " << strerror(errno);
    }
};

// What a reference walk of a tree found: full paths of directories (roots included) and of every
// other entry, symbolic links not followed.
struct RefWalk {
    std::set<std::string> dirs;
    std::set<std::string> files;
};

inline RefWalk* g_refWalk = nullptr;

inline RefWalk ReferenceWalk(const std::string& root) {
    RefWalk walk;
    g_refWalk = &walk;
    nftw(
        root.c_str(),
        [](const char* path, const struct stat*, int type, FTW*) -> int {
            if (type == FTW_D || type == FTW_DNR)
                g_refWalk->dirs.insert(path);
            else
                g_refWalk->files.insert(path);
            return 0;
        },
        64, FTW_PHYS);
    g_refWalk = nullptr;
    return walk;
}

} // namespace scantest
