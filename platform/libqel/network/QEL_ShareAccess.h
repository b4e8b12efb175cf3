// QEL_ShareAccess: what the engine needs of SMB shares — list a folder with its entries' facts, look at
// a path, read a file — behind an interface, so that programs without share support (the benchmark
// finder) do not load the SMB client library and its start-up cost.
#pragma once

#include <cstdint>
#include <sys/types.h>

struct _SMBCFILE;
struct statx;

// Paths are share names in the one form of QEL_SharePath.h; errors are errno values. An access object
// belongs to one thread (ForThread); the program's share support (libqelsmb, QEL_SmbContext.h)
// registers itself when it is linked in.
class QEL_ShareAccess {
public:
    virtual ~QEL_ShareAccess() = default;

    // The calling thread's access; null with ENOTSUP when the program has no share support, or with
    // ENOMEM when the client cannot be set up.
    static QEL_ShareAccess* ForThread(int* error);
    // Installed by the share support: gives the calling thread's access, or null.
    using Provider = QEL_ShareAccess* (*)();
    static void SetProvider(Provider provider);

    virtual _SMBCFILE* OpenDir(const char* path, int* error) = 0;
    // The next entry (name valid until the next call) with its facts as statx gives them: type, mode,
    // links, size, blocks, inode, device, times (birth time where the server has it); uid and gid
    // 0xFFFFFFFF, as a share tells no owner; a reparse point is a symbolic link. 1, or 0 at the end
    // (error 0) or on a failure. "." and ".." are passed on as the server sends them.
    virtual int ReadDirFacts(_SMBCFILE* dir, const char** name, struct statx* facts, int* error) = 0;
    virtual void CloseDir(_SMBCFILE* dir) = 0;
    // Facts of a path, as ReadDirFacts gives them. 1 or 0 with error.
    virtual int StatFacts(const char* path, struct statx* facts, int* error) = 0;
    virtual _SMBCFILE* OpenFile(const char* path, int* error) = 0;
    // Bytes read, 0 at the end, -1 with error.
    virtual ssize_t Read(_SMBCFILE* file, void* buffer, size_t count, int* error) = 0;
    // As pread: bytes at an offset, short only at the end of the file; the position of Read is kept.
    virtual ssize_t ReadAt(_SMBCFILE* file, void* buffer, size_t count, uint64_t offset, int* error) = 0;
    virtual void CloseFile(_SMBCFILE* file) = 0;
};
