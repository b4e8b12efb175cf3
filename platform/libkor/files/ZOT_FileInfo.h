// ZOT_FileInfo: the facts of one file as the interfaces see them (attributes, three times in 100-ns
// units since 1601, size, owner), read with statx.
//
// Attributes: directory; read-only when the owner has no write bit; hidden when the name starts with
// '.'; reparse point for a symbolic link; system for everything under /proc, /sys, /dev and /run;
// sparse file for a regular file with fewer blocks allocated than its size (holes; also a file the
// file system compresses or keeps in its inode); compressed and encrypted where the file system says
// so (statx attributes: btrfs and ext4 compression, fscrypt). Archive, temporary and offline have no
// meaning on Linux and are never set. Times: creation is the birth time where the file system records it,
// else the change time; then the modification and the last access time.
#pragma once

#include <cstdint>

struct statx;

enum : uint32_t {
    ZOT_FILE_ATTRIBUTE_READONLY = 0x0001,
    ZOT_FILE_ATTRIBUTE_HIDDEN = 0x0002,
    ZOT_FILE_ATTRIBUTE_SYSTEM = 0x0004,
    ZOT_FILE_ATTRIBUTE_DIRECTORY = 0x0010,
    ZOT_FILE_ATTRIBUTE_ARCHIVE = 0x0020,
    ZOT_FILE_ATTRIBUTE_SPARSE_FILE = 0x0200,
    ZOT_FILE_ATTRIBUTE_REPARSE_POINT = 0x0400,
    ZOT_FILE_ATTRIBUTE_COMPRESSED = 0x0800,
    ZOT_FILE_ATTRIBUTE_ENCRYPTED = 0x4000,
};

// The three file times: creation, modification (the second), last access.
struct tagZOT_FILE_DATE {
    uint64_t creationTime;
    uint64_t lastWriteTime;
    uint64_t lastAccessTime;
};

struct tagZOT_FILE_INFO {
    tagZOT_FILE_DATE date;
    uint64_t size;   // bytes, 0 for a directory; a link that is not followed gives its own size
    uint64_t device; // (device, inode) identify the file, e.g. against directory loops
    uint64_t inode;
    uint32_t attributes; // ZOT_FILE_ATTRIBUTE_*
    uint32_t mode;       // st_mode bits
    uint32_t uid;
    uint32_t gid;
    uint32_t links; // hard links
};

enum : uint32_t {
    ZOT_FILE_INFO_FOLLOW = 0x1, // report the target of a symbolic link (the reparse attribute stays set)
};

// Reads the facts of name relative to dirFd (AT_FDCWD for a path; "" for dirFd itself). path is the full
// path, used for the system attribute (null: name is taken as the full path). Returns 1, or 0 with errno as
// error.
int ZOT_GetFileInfo(int dirFd, const char* name, const char* path, uint32_t flags, tagZOT_FILE_INFO* info,
                    uint32_t* error);

// The attribute word for a file of this name, full path and st_mode; isLink for a symbolic link.
uint32_t ZOT_MapFileAttributes(const char* name, const char* path, uint32_t mode, bool isLink);

// The attributes only statx tells (sparse file, compressed, encrypted) of facts read with at least
// STATX_TYPE | STATX_SIZE | STATX_BLOCKS (without the blocks, a file is not taken for sparse).
uint32_t ZOT_MapStatxAttributes(const struct statx& facts);

// 1 when the path lies under /proc, /sys, /dev or /run (or is one of them).
int ZOT_IsSystemPath(const char* path);
