/*
 * Describes a file by its metadata and its first bytes. Both path-based methods start with lstat,
 * which is the only step whose failure makes them return 0 once the arguments are valid. Later
 * failures fall back to a plainer answer: the access list becomes the permission string, and the
 * program label is decided by the execute bits.
 */
#include "libqel/classify/ZOT_ClsFileFacts.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ZOT_ClsFileFacts::GetPermissionString(mode_t mode) {
    char text[11];
    switch (mode & S_IFMT) {
    case S_IFDIR:
        text[0] = 'd';
        break;
    case S_IFLNK:
        text[0] = 'l';
        break;
    case S_IFCHR:
        text[0] = 'c';
        break;
    case S_IFBLK:
        text[0] = 'b';
        break;
    case S_IFIFO:
        text[0] = 'p';
        break;
    case S_IFSOCK:
        text[0] = 's';
        break;
    default:
        text[0] = '-';
    }
    const char letters[] = "rwxrwxrwx";
    // The mask moves right one bit per letter: i = 0 tests 0400 (owner read), i = 4 tests 020
    // (group write).
    for (int i = 0; i < 9; ++i)
        text[1 + i] = (mode & (0400 >> i)) ? letters[i] : '-';
    // The special bits share the three execute positions, so they must be applied after the loop.
    // A capital letter means the execute bit beneath is off: 04755 gives "-rwsr-xr-x", 04644 gives
    // "-rwSr--r--".
    if (mode & S_ISUID) text[3] = (mode & S_IXUSR) ? 's' : 'S';
    if (mode & S_ISGID) text[6] = (mode & S_IXGRP) ? 's' : 'S';
    if (mode & S_ISVTX) text[9] = (mode & S_IXOTH) ? 't' : 'T';
    text[10] = 0;
    return text;
}

int ZOT_ClsFileFacts::GetAccessListText(const char* path, std::string* out) {
    struct stat st {};
    if (!path || !out || lstat(path, &st) != 0) return 0;
    *out = GetPermissionString(st.st_mode);
    if (S_ISLNK(st.st_mode)) return 1; // links carry no access list of their own
    // Only extended lists say more than the permission bits.
    if (acl_extended_file_nofollow(path) != 1) return 1;
    acl_t acl = acl_get_file(path, ACL_TYPE_ACCESS);
    if (!acl) return 1;
    // Both the text and the acl are allocated by the ACL library and need their own acl_free. If
    // no text comes back, out still holds the permission string.
    char* text = acl_to_any_text(acl, nullptr, ',', 0);
    if (text) {
        *out = text;
        acl_free(text);
    }
    acl_free(acl);
    return 1;
}

namespace {

// The result points into the argument's buffer, so the string must outlive it and stay unchanged.
const char* BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
}

} // namespace

int ZOT_ClsFileFacts::GetProgramLabel(const char* path, std::string* out) {
    struct stat st {};
    if (!path || !out || lstat(path, &st) != 0) return 0;
    if (!S_ISREG(st.st_mode)) {
        *out = "Not a Program";
        return 1;
    }
    unsigned char head[256] = {};
    ssize_t got = 0;
    // The path may have changed since lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a
    // pipe from blocking the open. A failed open leaves got at 0, and the execute bits decide.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        do
            got = read(fd, head, sizeof(head) - 1);
        while (got < 0 && errno == EINTR);
        close(fd);
    }
    if (got >= 2 && head[0] == '#' && head[1] == '!') {
        std::string line(reinterpret_cast<char*>(head) + 2, static_cast<size_t>(got - 2));
        line = line.substr(0, line.find('\n'));
        size_t start = line.find_first_not_of(" \t");
        std::string words = start == std::string::npos ? "" : line.substr(start);
        std::string interpreter = words.substr(0, words.find_first_of(" \t"));
        if (!strcmp(BaseName(interpreter), "env")) {
            // "#!/usr/bin/env [-S] name args": the program is the first word that is not an option.
            size_t at = interpreter.size();
            // For "/usr/bin/env -S python3 -u" the loop skips "-S" and stops at "python3". If only
            // options follow, interpreter keeps its value and the label is "env".
            while (at < words.size()) {
                size_t begin = words.find_first_not_of(" \t", at);
                if (begin == std::string::npos) break;
                size_t end = words.find_first_of(" \t", begin);
                std::string word =
                    words.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
                at = end == std::string::npos ? words.size() : end;
                if (!word.empty() && word[0] != '-') {
                    interpreter = word;
                    break;
                }
            }
        }
        const char* name = BaseName(interpreter);
        *out = *name ? name : "Script";
        return 1;
    }
    // 18 bytes are required because e_type occupies bytes 16 and 17.
    if (got >= 18 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        // e_type follows the 16-byte ident; its byte order is the ident's data encoding.
        unsigned type = head[5] == 2 ? (head[16] << 8) | head[17] : head[16] | (head[17] << 8);
        switch (type) {
        case 1:
            *out = "ELF Object";
            break;
        case 2:
            *out = "ELF Executable";
            break;
        case 3:
            // Position-independent executables are shared objects by type; the execute bit tells.
            *out = (st.st_mode & 0111) ? "ELF Executable" : "ELF Shared Object";
            break;
        case 4:
            *out = "ELF Core Dump";
            break;
        default:
            *out = "ELF File";
        }
        return 1;
    }
    *out = (st.st_mode & 0111) ? "Executable" : "Not a Program";
    return 1;
}
