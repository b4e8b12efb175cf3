// ZOT_RuleFileReader: reads one file for the content, pattern and hash rules — in pieces into a
// per-thread buffer, never the whole file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class QEL_ShareAccess;
class ZOT_Event;
struct _SMBCFILE;

// Only regular files are read: a FIFO, device or socket could block, never end or change state when
// opened, so Open looks at the entry first and leaves those alone (IsRegular 0, no error). Reading does
// not change the file's last access time where the caller may avoid it (O_NOATIME). The stop event is
// looked at before every piece.
class ZOT_RuleFileReader {
public:
    // Size of one read; content rules carry at most CARRY_SIZE bytes from one piece into the next (a
    // text or pattern that straddles two reads, the unfinished part of a regular expression match).
    static constexpr size_t CHUNK_SIZE = 256 * 1024;
    // The first read of a file is smaller: most text files fit in it, and a search that stops at an
    // early match copies no more than it needs.
    static constexpr size_t FIRST_READ_SIZE = 64 * 1024;
    static constexpr size_t CARRY_SIZE = 64 * 1024;

    explicit ZOT_RuleFileReader(ZOT_Event* stop = nullptr) : m_stop(stop) {}
    ~ZOT_RuleFileReader();
    ZOT_RuleFileReader(const ZOT_RuleFileReader&) = delete;
    ZOT_RuleFileReader& operator=(const ZOT_RuleFileReader&) = delete;

    // 1 when the entry was looked at: opened when it is a regular file. 0 with an errno value. When
    // this thread published the entry of path (ZOT_RuleFileEntry), it is opened relative to its
    // directory. A file of an SMB share (path "//host[:port]/share/...") is read through the thread's
    // share access. A file opened before is closed first.
    int Open(const char* path, uint32_t* error);
    [[nodiscard]] bool IsRegular() const { return m_fd >= 0 || m_share; }
    [[nodiscard]] uint64_t GetSize() const { return m_size; }
    // Read has delivered the size the file had when it was opened (a file that grows meanwhile is
    // searched as it was; one that shrinks ends when read finds its end). A size of 0 says nothing:
    // files of /proc and the like show it and hold text, so those are read until read finds the end.
    [[nodiscard]] bool AtEnd() const { return m_size > 0 && m_done >= m_size; }
    // How much the next piece should ask for: FIRST_READ_SIZE at the start, CHUNK_SIZE after it.
    [[nodiscard]] size_t GetPieceSize() const { return m_done ? CHUNK_SIZE : FIRST_READ_SIZE; }

    // Bytes read (0 at the end of the file) or -1 with *error (an errno value, or ZOT_RULE_ERR_STOPPED).
    ssize_t Read(char* dest, size_t count, uint32_t* error);
    // Reads count bytes at offset as far as the file holds them.
    ssize_t ReadAt(char* dest, size_t count, uint64_t offset, uint32_t* error);

    // The calling thread's buffer of CHUNK_SIZE + CARRY_SIZE bytes; null when memory runs out.
    static char* GetBuffer();

private:
    // Keeps fd when it is a regular file (1 either way).
    int Adopt(int fd);
    int AdoptEntry(int fd, struct tagZOT_RULE_FILE_ENTRY* entry);
    int OpenShare(const char* path, uint32_t* error);
    void Close();

    int m_fd = -1;
    uint64_t m_size = 0;
    uint64_t m_done = 0;                       // bytes Read delivered
    _SMBCFILE* m_share = nullptr;              // an open share file (m_fd is then -1)
    QEL_ShareAccess* m_shareContext = nullptr; // the thread's share access that opened it
    ZOT_Event* m_stop;
};
