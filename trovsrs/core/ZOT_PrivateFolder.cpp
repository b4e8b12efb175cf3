#include "trovsrs/core/ZOT_PrivateFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root's and the server's own accounts may hold the folders on the way to the server's files.
bool TrustedOwner(uid_t uid) {
    return uid == 0 || uid == geteuid();
}

// Why a folder on the way to path (each one that exists, from "/" down to path's parent, links followed)
// lets another account rename path's entry away and put its own folder or a link in its place: it belongs
// to another account, or others may write it — unless it is sticky (as /tmp is) and the entry on the way
// is root's or the server's, which others then cannot rename. Empty when none does.
std::string AncestorFault(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty()) return {};
    if (absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd))) return std::string("cannot be read: ") + strerror(errno);
        absolute = std::string(cwd) + "/" + absolute;
    }
    char text[PATH_MAX + 160];
    for (size_t end = 0; end != std::string::npos;) {
        const std::string folder = end == 0 ? "/" : absolute.substr(0, end);
        const size_t next = absolute.find('/', end + 1);
        const std::string entry =
            absolute.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        end = next;
        if (entry.empty() || entry == ".") continue;
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0)
            return errno == ENOENT ? std::string()
                                   : "lies in " + folder + ", which cannot be read: " + strerror(errno);
        if (!TrustedOwner(st.st_uid)) {
            snprintf(text, sizeof(text), "lies in %s, which is owned by another account (uid %lu)",
                     folder.c_str(), static_cast<unsigned long>(st.st_uid));
            return text;
        }
        if (!(st.st_mode & (S_IWGRP | S_IWOTH))) continue;
        struct stat named {};
        const std::string below = (folder == "/" ? "" : folder) + "/" + entry;
        if (st.st_mode & S_ISVTX) {
            // Others may not rename what is not theirs in a sticky folder; a missing entry the server makes.
            // An entry of another account's is said as that folder's own fault (its owner may swap it).
            if (lstat(below.c_str(), &named) != 0 || TrustedOwner(named.st_uid)) continue;
            snprintf(text, sizeof(text), "lies in %s, which is owned by another account (uid %lu)",
                     below.c_str(), static_cast<unsigned long>(named.st_uid));
            return text;
        }
        snprintf(text, sizeof(text), "lies in %s, which may be written by other accounts (mode %04o)",
                 folder.c_str(), static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    return {};
}

} // namespace

std::string ZOT_PrivateFolder::Fault(const char* path, bool rootMayOwn) {
    if (!path || !*path) return {};
    struct stat st {};
    if (stat(path, &st) != 0) {
        if (errno != ENOENT) return std::string("cannot be read: ") + strerror(errno);
        // The server makes it: the folders it goes into must be safe all the same.
        return AncestorFault(path);
    }
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    char text[96];
    if (st.st_uid != geteuid() && !(rootMayOwn && st.st_uid == 0)) {
        snprintf(text, sizeof(text), "is owned by another account (uid %lu)", static_cast<unsigned long>(st.st_uid));
        return text;
    }
    // A sticky folder (/tmp) still lets others put links and files in it.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        snprintf(text, sizeof(text), "may be written by other accounts (mode %04o)",
                 static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    // The way as named (each link on it lies in a folder checked), then the folder it leads to.
    if (std::string fault = AncestorFault(path); !fault.empty()) return fault;
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? AncestorFault(resolved) : std::string();
}
