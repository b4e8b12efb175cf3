// ZOT_PosixFile: the ZOT_VirtualFile that ZOT_CreateFile makes, on a POSIX file descriptor with one
// 64 KiB buffer for reading or writing.
#pragma once

#include "libkor/files/ZOT_VirtualFile.h"

#include <string>
#include <vector>

class ZOT_PosixFile : public ZOT_VirtualFile {
public:
    ZOT_PosixFile() = default;
    ~ZOT_PosixFile() override;
    ZOT_PosixFile(const ZOT_PosixFile&) = delete;
    ZOT_PosixFile& operator=(const ZOT_PosixFile&) = delete;

    void Destroy() override { delete this; }
    int Open(const char* path, uint32_t mode, uint32_t* error) override;
    int Read(void* buffer, uint32_t length, uint32_t* bytesRead, uint32_t* error) override;
    int Write(const void* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t* error) override;
    int ReadString(char* buffer, uint32_t capacity, uint32_t* error) override;
    int WriteString(const char* text) override;
    int Seek(uint32_t high, uint32_t low, uint32_t* error) override;
    int GetCurrentPos(uint64_t* position) override;
    int GetCurrentPos(uint32_t* high, uint32_t* low) override;
    int GetFileSize(uint64_t* size, uint32_t* error) override;
    int SetFileSize(uint64_t size, uint32_t* error) override;
    int GetProperties(uint32_t* attributes, uint32_t* owner, uint64_t* lastWriteTime) override;
    uint32_t GetHardLinks() override;
    int Flush() override;
    int IsEof() override;
    int WriteStringEx(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    int Close(uint32_t* error) override;

    [[nodiscard]] int GetDescriptor() const { return m_fd; }

private:
    enum class State { Idle, Reading, Writing };

    int FlushWrites(uint32_t* error); // writes the buffered bytes; the state becomes Idle
    int DropReads(uint32_t* error);   // forgets read-ahead and puts the descriptor at the position
    int Settle(uint32_t* error);      // either of the two, so that the descriptor is at the position
    int Fill(uint32_t* error);        // reads the next block into the buffer; 0 bytes at the end
    int WriteBytes(const char* data, size_t length, uint32_t* error);

    int m_fd = -1;
    uint32_t m_mode = 0;
    std::string m_path;
    std::vector<char> m_buffer;
    State m_state = State::Idle;
    size_t m_begin = 0; // reading: next unread byte in the buffer
    size_t m_end = 0;   // reading: end of the valid bytes; writing: bytes waiting
    uint64_t m_pos = 0; // logical position
    bool m_eof = false; // the last read from the descriptor returned nothing
};
