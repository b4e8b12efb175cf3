/*
 * Normalises absolute paths as text and opens their folders without following links below a given
 * root. Check brings a path into one form, on which CommonFolder and OpenFolderBelow rely when
 * they compare paths by component. Only OpenFolderBelow touches the file system, so passing the
 * text checks says nothing about whether a path exists.
 */
#include "libqel/fileops/ZOT_FileOpPath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns "//a///b/" into "/a/b". On failure out becomes an empty string and error tells the kind:
// EPERM stands for the root alone, which CheckFolder depends on.
int ZOT_FileOpPath::Check(const char* path, char* out, uint32_t capacity, uint32_t* error) {
    uint32_t err = 0;
    if (!path || !out || capacity == 0) err = EINVAL;
    else if (path[0] != '/') err = EINVAL;
    size_t len = 0;
    if (!err) {
        // Fold the separators and look at every component as it goes by.
        const char* p = path;
        while (*p) {
            while (*p == '/') ++p;
            if (!*p) break;
            const char* start = p;
            while (*p && *p != '/') ++p;
            size_t n = static_cast<size_t>(p - start);
            if ((n == 1 && start[0] == '.') || (n == 2 && start[0] == '.' && start[1] == '.')) {
                err = EINVAL;
                break;
            }
            // Slash, component and terminator must all fit: with 4 characters written and a
            // component of 3, a capacity of 9 is just enough.
            if (len + 1 + n + 1 > capacity || len + 1 + n >= PATH_MAX) {
                err = ENAMETOOLONG;
                break;
            }
            out[len++] = '/';
            memcpy(out + len, start, n);
            len += n;
        }
        if (!err && len == 0) err = EPERM; // the root itself is never acted on
    }
    if (err) {
        if (out && capacity) out[0] = '\0';
        if (error) *error = err;
        return 0;
    }
    out[len] = '\0';
    if (error) *error = 0;
    return 1;
}

int ZOT_FileOpPath::CheckFolder(const char* path, char* out, uint32_t capacity) {
    uint32_t err = 0;
    if (Check(path, out, capacity, &err)) return 1;
    if (err != EPERM || capacity < 2) return 0;
    out[0] = '/';
    out[1] = '\0';
    return 1;
}

int ZOT_FileOpPath::IsPlainName(const char* name) {
    if (!name || !*name || strchr(name, '/')) return 0;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int ZOT_FileOpPath::Split(const char* path, char* dir, uint32_t capacity, const char** name) {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    if (!slash || !dir || capacity < 2) return 0;
    // For "/a" the only slash is the first character and has to stay, giving "/"; for "/a/b" n is
    // 2, giving "/a".
    size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (n + 1 > capacity) return 0;
    memcpy(dir, path, n);
    dir[n] = '\0';
    if (name) *name = slash + 1;
    return 1;
}

int ZOT_FileOpPath::TypeMatches(uint32_t reportType, uint32_t mode) {
    bool isDir = S_ISDIR(mode);
    return reportType == ZOT_FILEOP_INPUT_DIR ? isDir : !isDir;
}

std::string ZOT_FileOpPath::CommonFolder(const std::vector<std::string>& paths) {
    std::string common;
    bool any = false;
    char checked[PATH_MAX];
    char dir[PATH_MAX];
    for (const std::string& path : paths) {
        if (!Check(path.c_str(), checked, sizeof checked, nullptr) || !Split(checked, dir, sizeof dir, nullptr)) continue;
        if (!any) {
            common = dir;
            any = true;
            continue;
        }
        // Shorten to the longest run of whole components both share (each ends in '/').
        std::string a = common == "/" ? common : common + "/";
        std::string b = std::string(dir) == "/" ? std::string(dir) : std::string(dir) + "/";
        size_t last = 0;
        // The added slashes keep a match on whole components: "/a/b/" and "/a/bc/" part at index
        // 4, the last shared slash is at 2, and the result is "/a".
        for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
            if (a[i] == '/') last = i;
        common = last == 0 ? "/" : a.substr(0, last);
    }
    return common;
}

int ZOT_FileOpPath::OpenFolderBelow(const std::string& root, const char* dir, std::string* link) {
    char checkedRoot[PATH_MAX];
    std::string start = "/";
    if (!root.empty() && CheckFolder(root.c_str(), checkedRoot, sizeof checkedRoot)) {
        const size_t n = strlen(checkedRoot);
        // The root counts only at a component boundary: "/data" covers "/data/x" but not
        // "/database". A folder outside the root is walked from "/".
        if (n == 1 || (strncmp(dir, checkedRoot, n) == 0 && (dir[n] == '/' || dir[n] == '\0')))
            start = checkedRoot;
    }
    // Opened without O_NOFOLLOW, so links in the root's own path are followed.
    int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string walked = start;
    for (const char* p = dir + (start.size() == 1 ? 0 : start.size()); fd >= 0 && *p;) {
        while (*p == '/')
            ++p;
        if (!*p) break;
        const char* end = strchr(p, '/');
        std::string name(p, end ? static_cast<size_t>(end - p) : strlen(p));
        p += name.size();
        if (walked.back() != '/') walked += '/';
        walked += name;
        // O_NOFOLLOW guards only the last component of a path, which is why each name is opened
        // singly, relative to the folder before it.
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept because close may overwrite errno, which callers read after a failure.
        const int error = errno;
        close(fd);
        fd = next;
        if (fd < 0) {
            if ((error == ELOOP || error == ENOTDIR) && link) *link = walked;
            errno = error;
        }
    }
    return fd;
}
