/*
 * Turns the path of a report file into a name that goes through an open folder descriptor, or
 * refuses it with an errno code. Open resolves the root, takes the part of the path below it, then
 * opens folder after folder with openat, each relative to the one before. The last descriptor
 * stays in m_dirFd and the name built on its number in m_pinned, so the two hold only together:
 * Close, the destructor and a further Open end both.
 */
#include "libtrov/actions/ZOT_ActionOutputPath.h"

#include "libkor/files/ZOT_FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Gives back 0, so that a check can set the code and leave in one statement; error may be null.
int Fail(uint32_t* error, int code) {
    if (error) *error = static_cast<uint32_t>(code);
    return 0;
}

// The part of file below prefix ("" when file is the prefix itself); false when file is not below it.
bool Below(const std::string& file, const std::string& prefix, std::string* rest) {
    // "/" already ends in the slash that the general case looks for after the prefix: "/a/b" gives
    // "a/b".
    if (prefix == "/") {
        *rest = file.substr(1);
        return true;
    }
    if (file.compare(0, prefix.size(), prefix) != 0) return false;
    if (file.size() == prefix.size()) {
        rest->clear();
        return true;
    }
    // Keeps out a neighbour whose name only starts like the prefix: "/out2/a" matches "/out" for
    // four characters, but '2' follows instead of a slash.
    if (file[prefix.size()] != '/') return false;
    *rest = file.substr(prefix.size() + 1);
    return true;
}

} // namespace

ZOT_ActionOutputPath::~ZOT_ActionOutputPath() {
    Close();
}

void ZOT_ActionOutputPath::Close() {
    if (m_dirFd >= 0) close(m_dirFd);
    m_dirFd = -1;
    m_pinned.clear();
}

int ZOT_ActionOutputPath::Open(const char* root, const char* file, uint32_t* error, int newFile) {
    Close();
    if (!root || !*root || !file || file[0] != '/') return Fail(error, EACCES);
    char normalRoot[4096];
    if (!ZOT_NormalizePath(root, normalRoot, sizeof(normalRoot), 0) || normalRoot[0] != '/')
        return Fail(error, EACCES);
    char realRoot[PATH_MAX];
    if (!realpath(normalRoot, realRoot)) return Fail(error, errno);

    // The file may be named through the root as configured or through its resolved form.
    const std::string path = file;
    std::string rest;
    if (!Below(path, normalRoot, &rest) && !Below(path, realRoot, &rest)) return Fail(error, EACCES);

    std::vector<std::string> parts;
    // Running while pos <= size gives at least one part, so back() is valid: "a/b" gives "a" and
    // "b", "a/" gives "a" and "", and "" gives one empty name, refused below.
    for (size_t pos = 0; pos <= rest.size();) {
        size_t end = rest.find('/', pos);
        if (end == std::string::npos) end = rest.size();
        parts.push_back(rest.substr(pos, end - pos));
        pos = end + 1;
    }
    const std::string name = parts.back();
    parts.pop_back();
    if (name.empty() || name == "." || name == "..") return Fail(error, EISDIR);

    int fd = open(realRoot, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(error, errno);
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            close(fd);
            return Fail(error, EACCES);
        }
        // O_PATH with O_NOFOLLOW opens a link as itself, so fstat tells a link from a folder.
        const int next = openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        // Taken before close, which may change errno.
        const int code = errno;
        close(fd);
        if (next < 0) return Fail(error, code);
        struct stat info {};
        if (fstat(next, &info) != 0 || !S_ISDIR(info.st_mode)) {
            const int kind = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
            close(next);
            return Fail(error, kind);
        }
        fd = next;
    }
    struct stat info {};
    // When fstatat fails, as for a name that does not exist yet, nothing is refused here.
    if (!newFile && fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        const int code = S_ISLNK(info.st_mode) ? ELOOP : S_ISDIR(info.st_mode) ? EISDIR : 0;
        if (code) {
            close(fd);
            return Fail(error, code);
        }
    }
    m_dirFd = fd;
    m_pinned = "/proc/self/fd/" + std::to_string(fd) + "/" + name;
    return 1;
}
