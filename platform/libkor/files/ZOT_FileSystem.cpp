/*
 * Tests, creates and deletes files and folders, and takes paths apart or joins them. Normalize,
 * ZOT_JoinPath and ZOT_GetDirName work on the text of a path, while ResolveExisting asks the
 * kernel where its links lead; ZOT_IsPathInside needs both. Results for a caller's buffer pass
 * through CopyOut, which delivers the whole string or an empty one, never a cut path. Error
 * pointers may be null; otherwise they are set to 0 first and to an errno value on failure.
 */
#include "libkor/files/ZOT_FileSystem.h"

#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void SetError(uint32_t* error, int value) {
    if (error) *error = static_cast<uint32_t>(value);
}

int CopyOut(const std::string& text, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    // The terminator needs a byte too: a capacity of 4 holds "/ab", but "/abc" fails.
    if (text.size() >= capacity) {
        out[0] = '\0';
        return 0;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

bool IsForbiddenNameChar(unsigned char c) {
    // strchr would also find the terminating zero, but the first test has already caught that
    // byte. Bytes from 0x80 up pass, so UTF-8 names stay whole.
    return c < 0x20 || c == 0x7F || strchr("/\\:*?\"<>|", c) != nullptr;
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.data();
        // Only ERANGE means the buffer was too small; it then doubles until it has passed 1 MiB.
        // An empty result means the folder is not known, and callers must check for it.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// A path that names a network share ("\\\\host\\share", "//host/share") may be written with '\\', which
// no share name holds; on a local path '\\' is an ordinary byte of a name.
void FoldShareSeparators(std::string& text) {
    const bool share = text.size() > 2 && text[0] == text[1] && (text[0] == '/' || text[0] == '\\');
    if (!share) return;
    for (char& c : text)
        if (c == '\\') c = '/';
}

// The normalised form as a string; empty when path is empty.
std::string Normalize(const char* path, uint32_t flags) {
    std::string text(path);
    FoldShareSeparators(text);
    if (text.empty()) return {};
    std::string prefix;
    if (text.size() > 2 && text[0] == '/' && text[1] == '/' && text[2] != '/')
        prefix = "//";
    else if (text[0] == '/')
        prefix = "/";
    else if (flags & ZOT_NORMALIZE_ABSOLUTE) {
        std::string cwd = CurrentDirectory();
        if (cwd.empty()) return {};
        return Normalize((cwd + "/" + text).c_str(), 0);
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes text.size() so that the last part is handled as well; a trailing '/' only
    // yields an empty part, which is skipped.
    while (i <= text.size()) {
        size_t end = text.find('/', i);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A share keeps its host as the first component.
            size_t floor = prefix == "//" ? 1 : 0;
            // ".." cancels the part before it as text, without looking at links.
            // "//host/share/../.." stops at "//host", "/../a" becomes "/a", and the relative
            // "../a/../.." keeps "../.." because nothing before it can be cancelled.
            if (parts.size() > floor && parts.back() != "..")
                parts.pop_back();
            else if (prefix.empty())
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string result = prefix;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) result += '/';
        result += parts[k];
    }
    // A relative path that cancels out, such as "a/..", is the current folder; an empty string
    // would be read as a failure.
    if (result.empty()) result = ".";
    return result;
}

// Resolves the links of the longest existing leading part of an absolute normalised path.
std::string ResolveExisting(const std::string& path) {
    // Moves names from head to tail until head resolves. With only "/srv" existing,
    // "/srv/new/a.txt" fails twice, tail grows to "new/a.txt", and the result is the real path of
    // "/srv" followed by "/new/a.txt".
    std::string head = path;
    std::string tail;
    for (;;) {
        char* real = realpath(head.c_str(), nullptr);
        if (real) {
            std::string resolved(real);
            free(real);
            if (tail.empty()) return resolved;
            return resolved == "/" ? "/" + tail : resolved + "/" + tail;
        }
        // A name that exists but does not resolve is a dangling link: where it leads is unknown.
        struct stat st {};
        if (lstat(head.c_str(), &st) == 0) return {};
        size_t slash = head.find_last_of('/');
        // Without this stop a root that does not resolve would be tried for ever.
        if (slash == std::string::npos || head == "/") return {};
        std::string last = head.substr(slash + 1);
        tail = tail.empty() ? last : last + "/" + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

} // namespace

// Links are followed, so a dangling link counts as absent. Anything but a folder counts as a file,
// a FIFO or device included.
int ZOT_IsFileExists(const char* path) {
    struct stat st {};
    return (path && *path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) ? 1 : 0;
}

int ZOT_IsPathExists(const char* path) {
    struct stat st {};
    return (path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

int ZOT_CreateDirectory(const char* path, uint32_t mode, uint32_t* error) {
    SetError(error, 0);
    if (!path || !*path) {
        SetError(error, EINVAL);
        return 0;
    }
    std::string text(path);
    // Create every missing component from the top; existing ones are left as they are.
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i != text.size() && text[i] != '/') continue;
        std::string part = text.substr(0, i);
        // Skips the root and doubled or trailing slashes: "/a//b/" makes "/a" and then "/a/b".
        if (part.empty() || part.back() == '/') continue;
        // The umask still narrows mode. Folders made before a failure stay.
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            SetError(error, errno);
            return 0;
        }
    }
    struct stat st {};
    // EEXIST was accepted above even if a plain file holds the name, so the end result is checked
    // here. A link to a folder passes.
    if (stat(path, &st) != 0) {
        SetError(error, errno);
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetError(error, ENOTDIR);
        return 0;
    }
    return 1;
}

int ZOT_DeleteFile(const char* path) {
    uint32_t error = 0;
    return ZOT_DeleteFileEx(path, 0xFFFFFFFF, &error);
}

int ZOT_DeleteFileEx(const char* path, uint32_t, uint32_t* error) {
    SetError(error, 0);
    if (!path || !*path) {
        SetError(error, EINVAL);
        return 0;
    }
    struct stat st {};
    // lstat does not follow the last name, so a link to a folder is no folder here and unlink
    // removes the link itself, leaving its target alone.
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        SetError(error, EISDIR);
        return 0;
    }
    if (unlink(path) != 0) {
        SetError(error, errno);
        return 0;
    }
    return 1;
}

int ZOT_RemoveDirectory(const char* path, uint32_t* error) {
    SetError(error, 0);
    if (!path || !*path || rmdir(path) != 0) {
        // errno means something only if rmdir ran, which it does not for a null or empty path.
        SetError(error, path && *path ? errno : EINVAL);
        return 0;
    }
    return 1;
}

int ZOT_NormalizePath(const char* path, char* out, uint32_t capacity, uint32_t flags) {
    if (!out || capacity == 0) return 0;
    if (!path || !*path) {
        out[0] = '\0';
        return 0;
    }
    std::string result = Normalize(path, flags);
    if (result.empty()) {
        out[0] = '\0';
        return 0;
    }
    return CopyOut(result, out, capacity);
}

// Slashes where the two meet are reduced to one, so an absolute name still lands under dir: "/a/"
// and "/b" give "/a/b". With an empty dir the name stays as it is, leading slash included. ".." is
// not resolved.
int ZOT_JoinPath(const char* dir, const char* name, char* out, uint32_t capacity) {
    std::string d = dir ? dir : "";
    std::string n = name ? name : "";
    while (!d.empty() && d.size() > 1 && d.back() == '/')
        d.pop_back();
    size_t skip = 0;
    while (skip < n.size() && n[skip] == '/' && !d.empty())
        ++skip;
    n.erase(0, skip);
    std::string result;
    if (d.empty())
        result = n;
    else if (d == "/")
        result = "/" + n;
    else
        result = d + "/" + n;
    return CopyOut(result, out, capacity);
}

const char* ZOT_GetFileName(const char* path) {
    if (!path) return "";
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Trailing slashes do not count as a name: "/a/b/" gives "/a", "/a" gives "/" and "a" gives ".".
int ZOT_GetDirName(const char* path, char* out, uint32_t capacity) {
    if (!path) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) return CopyOut(".", out, capacity);
    size_t end = slash;
    // Drops doubled slashes before the last name, so "a//b" gives "a".
    while (end > 0 && text[end - 1] == '/')
        --end;
    if (end == 0) return CopyOut("/", out, capacity);
    return CopyOut(text.substr(0, end), out, capacity);
}

const char* ZOT_GetExtension(const char* path) {
    const char* name = ZOT_GetFileName(path);
    const char* dot = strrchr(name, '.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives "", "a.tar.gz" gives
    // "gz". The result points into path and lives no longer than it.
    if (!dot || dot == name) return "";
    return dot + 1;
}

int ZOT_ValidateFileName(const char* name) {
    // "." and ".." hold no forbidden character, so they need their own test.
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (IsForbiddenNameChar(*p)) return 0;
    return 1;
}

uint32_t ZOT_NormalizeFileName(char* name) {
    if (!name) return 0;
    // Counts the bytes replaced, so 0 means the name was left as it came; ".." adds 2, and an
    // empty name adds 1.
    uint32_t replaced = 0;
    for (char* p = name; *p; ++p)
        if (IsForbiddenNameChar(static_cast<unsigned char>(*p))) {
            *p = '_';
            ++replaced;
        }
    if (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        // "_" fits in every buffer the name came in, "." and ".." alike.
        replaced += *name ? static_cast<uint32_t>(strlen(name)) : 1;
        name[0] = '_';
        name[1] = '\0';
    }
    return replaced;
}

int ZOT_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    char normal[4096];
    if (!ZOT_NormalizePath(path, normal, sizeof(normal), 0)) return 0;
    if (strcmp(normal, "/") == 0) return 1;
    if (strncmp(normal, "//", 2) == 0) {
        // A share's root is exactly host and share: "//host/share" gives 1, "//host" and
        // "//host/share/dir" give 0.
        const char* slash = strchr(normal + 2, '/');
        return (slash && slash[1] && !strchr(slash + 1, '/')) ? 1 : 0;
    }
    return 0;
}

int ZOT_IsPathInside(const char* dir, const char* path) {
    if (!dir || !*dir || !path || !*path) return 0;
    std::string base = ResolveExisting(Normalize(dir, ZOT_NORMALIZE_ABSOLUTE));
    // ".." is left to the kernel, after the links before it: "link/.." is the folder above the link's
    // target, not the folder that holds the link.
    std::string raw(path);
    FoldShareSeparators(raw);
    if (raw[0] != '/') {
        const std::string cwd = CurrentDirectory();
        if (cwd.empty()) return 0;
        raw = cwd + "/" + raw;
    }
    std::string target = ResolveExisting(raw);
    // What does not exist yet cannot climb back out of a link: a ".." there is refused outright.
    if (target.find("/../") != std::string::npos || target.ends_with("/..")) return 0;
    // A side that could not be resolved, for example through a dangling link, counts as not
    // inside.
    if (base.empty() || target.empty()) return 0;
    // "/" already ends in the separator that the test below expects after base, so it needs its
    // own case.
    if (base == "/") return target.size() > 1 ? 1 : 0;
    // The separator must follow base: for "/a/b", "/a/b/c" is inside but "/a/bc" is not. The
    // folder itself does not count as inside.
    return (target.size() > base.size() + 1 && target.compare(0, base.size(), base) == 0 &&
            target[base.size()] == '/')
               ? 1
               : 0;
}
