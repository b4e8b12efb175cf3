// QEL_SharePath: names of SMB shares — \\host\share\dir, //host[:port]/share/dir and
// smb://host[:port]/share/dir — brought to one form, and the URL libsmbclient takes for them.
#pragma once

#include <cstdint>

// The one form is "//host[:port]/share/dir": '/' separators, the host in lower case, no empty, "." or
// ".." components (".." never climbs above the share), no trailing '/'. "//host[:port]" alone names a
// host (its shares are listed). A host is letters, digits, '-', '.', '_' or a bracketed IPv6 address;
// anything else there (user names, options, '%') is refused, so no input can smuggle a login or an
// option into the URL. Share and folder names may hold any byte but '/', '\\' and NUL.

// 1 when path starts like a share name (two '\\' or '/', or "smb://" in any case). Plain absolute
// paths ("/dir") are local folders.
int QEL_IsSharePath(const char* path);

// Brings a share name to the one form. 1; 0 (out empty) for a path that is no share name, has a bad
// host or port, or does not fit.
int QEL_NormalizeSharePath(const char* path, char* out, uint32_t capacity);

// The parts of a share name in the one form. host and share are cut to their capacities' worth.
struct tagQEL_SHARE_PARTS {
    char host[260];    // without the port
    uint32_t port;     // 0: the default port
    char share[260];   // empty when the path names only a host
    const char* rest;  // the folder path below the share in the given text ("" or "/a/b")
};
// 1 when path (already in the one form) splits; 0 otherwise.
int QEL_SplitSharePath(const char* path, tagQEL_SHARE_PARTS* parts);

// "smb://host[:port]/share/dir" for a path in the one form, every byte of the names that the URL
// would read otherwise ('%', '?', '@', ';', ':', blanks and controls) percent-encoded. 1, or 0 when it
// does not fit.
int QEL_SharePathToUrl(const char* path, char* out, uint32_t capacity);

// The text of a share name to show or log: a login written into its host part ("smb://user:pw@host")
// becomes "***@". Cut to capacity.
void QEL_RedactSharePath(const char* path, char* out, uint32_t capacity);
