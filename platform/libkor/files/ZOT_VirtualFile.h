// ZOT_VirtualFile: the platform's file interface, and ZOT_CreateFile, which makes one on POSIX I/O.
#pragma once

#include <cstdint>

// Open modes (bits). ZOT_FILE_MODE_WRITE_NEW (1556) is the mode writers use for a new output file.
enum : uint32_t {
    ZOT_FILE_READ = 0x0001,
    ZOT_FILE_WRITE = 0x0004,
    ZOT_FILE_APPEND = 0x0008,     // every write goes to the end
    ZOT_FILE_CREATE = 0x0010,     // create the file when it does not exist
    ZOT_FILE_EXCLUSIVE = 0x0020,  // with CREATE: fail when the file exists
    ZOT_FILE_TRUNCATE = 0x0200,   // empty an existing file
    ZOT_FILE_SEQUENTIAL = 0x0400, // access hint: read or written from start to end
    ZOT_FILE_NOFOLLOW = 0x1000,   // refuse a symbolic link as the last component
    ZOT_FILE_PRIVATE = 0x2000,    // a new file gets mode 0600 instead of 0644 (both less the umask)

    ZOT_FILE_MODE_READ = ZOT_FILE_READ | ZOT_FILE_SEQUENTIAL,
    ZOT_FILE_MODE_WRITE_NEW = ZOT_FILE_WRITE | ZOT_FILE_CREATE | ZOT_FILE_TRUNCATE | ZOT_FILE_SEQUENTIAL,
};
static_assert(ZOT_FILE_MODE_WRITE_NEW == 1556);

// A position that no file can have: what a failed 64-bit position query answers, so that it is
// never taken for the real position 4 GiB - 1 (0xFFFFFFFF).
constexpr uint64_t ZOT_FILE_INVALID_POS = UINT64_MAX;

// Operations return 1 on success and 0 on failure with an errno value as error. A file is read and
// written through a buffer; the position is the logical one (what was read or written so far).
class ZOT_VirtualFile {
public:
    virtual ~ZOT_VirtualFile() = default;
    virtual void Destroy() = 0;
    virtual int Open(const char* path, uint32_t mode, uint32_t* error) = 0;
    // Reads up to length bytes; *bytesRead 0 with result 1 means the end of the file.
    virtual int Read(void* buffer, uint32_t length, uint32_t* bytesRead, uint32_t* error) = 0;
    virtual int Write(const void* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t* error) = 0;
    // Reads one line without its LF or CR LF. A line longer than capacity - 1 comes in pieces over
    // several calls. 0 at the end of the file (error 0) or on failure.
    virtual int ReadString(char* buffer, uint32_t capacity, uint32_t* error) = 0;
    // Writes the text and then CR LF.
    virtual int WriteString(const char* text) = 0;
    // Moves to the absolute position (high << 32) | low.
    virtual int Seek(uint32_t high, uint32_t low, uint32_t* error) = 0;
    virtual int GetCurrentPos(uint64_t* position) = 0;
    virtual int GetCurrentPos(uint32_t* high, uint32_t* low) = 0;
    virtual int GetFileSize(uint64_t* size, uint32_t* error) = 0;
    virtual int SetFileSize(uint64_t size, uint32_t* error) = 0; // the position does not move
    // Attributes (ZOT_FileInfo), owner uid and modification time (100-ns units since 1601).
    virtual int GetProperties(uint32_t* attributes, uint32_t* owner, uint64_t* lastWriteTime) = 0;
    virtual uint32_t GetHardLinks() = 0;
    // Hands buffered data to the system and makes it durable (fdatasync).
    virtual int Flush() = 0;
    // 1 when the position is at or past the end of the file.
    virtual int IsEof() = 0;
    // printf-style, then CR LF.
    virtual int WriteStringEx(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // Writes what is buffered and closes; a failure of that last write is reported here.
    virtual int Close(uint32_t* error) = 0;
};

// A new file object (not open yet), or null when none can be made. The caller destroys it.
ZOT_VirtualFile* ZOT_CreateFile();
