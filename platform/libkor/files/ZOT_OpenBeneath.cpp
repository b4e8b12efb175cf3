/*
 * Opens or locates a file beneath a root folder without letting its name lead outside. Both public
 * functions first open the root and cut the path down to its part below it, then hand the two to
 * Beneath, which asks openat2 or falls back to Walk. ZOT_OpenBeneath gives the resulting
 * descriptor to its caller, while ZOT_ResolveBeneath needs it just to read the path back from
 * /proc/self/fd. The helpers report failure through errno, which must be copied to *error before
 * another call can change it.
 */
#include "libkor/files/ZOT_OpenBeneath.h"

#include "libkor/files/ZOT_FileSystem.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Read by each lookup and set by ZOT_SetOpenBeneathWalk, possibly from another thread, hence
// atomic.
std::atomic<int> g_walk{0};

void SetError(uint32_t* error, int value) {
    if (error) *error = static_cast<uint32_t>(value);
}

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    // A copy would close the same number twice, and by then it could belong to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Opens root (trusted: links in it are followed) and tells the part of path below it; -1 with errno.
int OpenRoot(const char* root, const char* path, std::string* relative) {
    char normal[4096];
    if (!root || !*root || !path || !*path ||
        !ZOT_NormalizePath(root, normal, sizeof(normal), ZOT_NORMALIZE_ABSOLUTE)) {
        errno = EINVAL;
        return -1;
    }
    // This compares text and resolves nothing. The '/' ending prefix keeps siblings out: with root
    // "/srv/data", "/srv/data/a" gives "a", while "/srv/data2/a" fails with EXDEV. Any ".." stays
    // in relative for Beneath to judge.
    if (path[0] == '/') {
        const std::string prefix = strcmp(normal, "/") == 0 ? std::string("/") : std::string(normal) + "/";
        if (strncmp(path, prefix.c_str(), prefix.size()) != 0) {
            errno = EXDEV;
            return -1;
        }
        *relative = path + prefix.size();
    } else {
        *relative = path;
    }
    // Root's text plus '/' leaves nothing over; openat fails on an empty name, whereas "." opens
    // root itself.
    if (relative->empty()) *relative = ".";
    // O_PATH is enough for a starting point of lookups and needs no read permission on the folder.
    return open(normal, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// One component at a time, never through a link; ".." only back down to root. -1 with errno.
int Walk(int rootFd, const std::string& relative, int flags, uint32_t mode) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty and "." parts are dropped, so "a//b/./c/" becomes a, b, c. At the last part end equals
    // the size, so start moves past it and the loop ends.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    std::vector<int> opened; // the folders below root on the way, innermost last
    auto closeAll = [&opened] {
        // close may overwrite errno, and the callers want the one of the openat before it.
        const int saved = errno;
        for (int fd : opened)
            close(fd);
        opened.clear();
        errno = saved;
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        const int current = opened.empty() ? rootFd : opened.back();
        const bool last = i + 1 == parts.size();
        if (parts[i] == "..") {
            if (opened.empty()) {
                closeAll();
                errno = EXDEV;
                return -1;
            }
            // Going up returns to a descriptor already held, so ".." is never looked up on disk.
            // For "a/../b", a is opened and closed again, then b is opened from rootFd.
            close(opened.back());
            opened.pop_back();
            if (!last) continue;
            const int fd = openat(opened.empty() ? rootFd : opened.back(), ".", flags | O_CLOEXEC, mode);
            closeAll();
            return fd;
        }
        if (last) {
            const int fd = openat(current, parts[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            closeAll();
            return fd;
        }
        const int next = openat(current, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            closeAll();
            return -1;
        }
        opened.push_back(next);
    }
    // Reached only when parts is empty, as for "."; otherwise the last part has returned from
    // inside the loop.
    closeAll();
    return openat(rootFd, ".", flags | O_CLOEXEC, mode);
}

int Beneath(int rootFd, const std::string& relative, int flags, uint32_t mode) {
    if (!g_walk.load()) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof(how));
            if (fd >= 0) return static_cast<int>(fd);
            // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for a retry.
            if (errno != EAGAIN) break;
        }
        // Only a missing system call leads to Walk. Any other error, such as EXDEV or an EAGAIN
        // that outlasted eight attempts, is the final answer.
        if (errno != ENOSYS) return -1;
    }
    return Walk(rootFd, relative, flags, mode);
}

// The path the kernel holds for an open descriptor.
bool PathOf(int fd, std::string* path) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(link, buffer.data(), buffer.size());
    // readlink adds no terminator and cuts silently, so a completely filled buffer counts as too
    // long. Objects without a path, such as pipes, give text that does not start with '/'.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size() || buffer[0] != '/') {
        if (n > 0) errno = ENAMETOOLONG;
        return false;
    }
    path->assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

} // namespace

void ZOT_SetOpenBeneathWalk(int walk) {
    g_walk.store(walk);
}

int ZOT_OpenBeneath(const char* root, const char* path, int flags, uint32_t mode, uint32_t* error) {
    SetError(error, 0);
    std::string relative;
    Fd rootFd(OpenRoot(root, path, &relative));
    if (rootFd.fd < 0) {
        SetError(error, errno);
        return -1;
    }
    // rootFd closes itself on return; the new descriptor does not depend on it and belongs to the
    // caller.
    const int fd = Beneath(rootFd.fd, relative, flags, mode);
    if (fd < 0) SetError(error, errno);
    return fd;
}

int ZOT_ResolveBeneath(const char* root, const char* path, int mayBeNew, char* out, uint32_t capacity,
                       uint32_t* error) {
    SetError(error, 0);
    if (out && capacity) out[0] = '\0';
    if (!out || !capacity) {
        SetError(error, EINVAL);
        return 0;
    }
    std::string relative;
    Fd rootFd(OpenRoot(root, path, &relative));
    if (rootFd.fd < 0) {
        SetError(error, errno);
        return 0;
    }
    std::string resolved;
    // O_PATH finds the object without needing the right to read it, and with O_NOFOLLOW a link
    // yields a descriptor of the link itself.
    Fd found(Beneath(rootFd.fd, relative, O_PATH | O_NOFOLLOW, 0));
    if (found.fd >= 0) {
        if (!PathOf(found.fd, &resolved)) {
            SetError(error, errno);
            return 0;
        }
    } else {
        if (errno != ENOENT || !mayBeNew) {
            SetError(error, errno);
            return 0;
        }
        // A new name: its folder must resolve beneath root, the name itself be a plain one.
        const size_t slash = relative.rfind('/');
        // "sub/new.txt" splits into "sub" and "new.txt", and "new.txt" into "." and "new.txt". A
        // missing folder also gave ENOENT above; it fails again when opened as parent.
        const std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash);
        const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            SetError(error, EINVAL);
            return 0;
        }
        Fd parent(Beneath(rootFd.fd, folder.empty() ? "/" : folder, O_PATH | O_DIRECTORY, 0));
        if (parent.fd < 0 || !PathOf(parent.fd, &resolved)) {
            SetError(error, errno);
            return 0;
        }
        // The root folder already ends in '/', so adding another would give "//name".
        resolved += resolved == "/" ? name : "/" + name;
    }
    // The terminator needs a byte too: a path of 10 characters takes a capacity of 11.
    if (resolved.size() >= capacity) {
        SetError(error, ENAMETOOLONG);
        return 0;
    }
    memcpy(out, resolved.c_str(), resolved.size() + 1);
    return 1;
}
