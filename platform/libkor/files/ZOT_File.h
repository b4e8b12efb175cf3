// ZOT_File: the file object that product code uses; it opens a platform file (ZOT_CreateFile) and
// forwards every operation to it.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/files/ZOT_VirtualFile.h"

class ZOT_File : public ZOT_VirtualFile, public ZOT_Object {
public:
    ZOT_File() = default;
    ~ZOT_File() override;
    ZOT_File(const ZOT_File&) = delete;
    ZOT_File& operator=(const ZOT_File&) = delete;

    void Destroy() override { delete this; }
    // Keeps the mode and opens a new platform file (a file open before is closed first). Without a
    // platform file the error is 100137 (ZOT_ERROR_NO_FILE_OBJECT).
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
    // Writes what is buffered, closes and releases the platform file.
    int Close(uint32_t* error) override;
    int Close() { return Close(nullptr); }

    // Splits the 64-bit position into its halves for the virtual Seek.
    int Seek(uint64_t position, uint32_t* error);
    int SetPos(uint64_t position, uint32_t* error) { return Seek(position, error); }
    // The position, or ZOT_FILE_INVALID_POS when it cannot be told (no file open).
    [[nodiscard]] uint64_t GetPos();
    // The high 32 bits of the position, or 0xFFFFFFFF when it cannot be told (no real position
    // reaches that high half).
    [[nodiscard]] uint32_t GetPosHigh();
    // Writes the UTF-8 byte-order mark EF BB BF.
    int AddHeaderUtf8(uint32_t* error);

    [[nodiscard]] ZOT_VirtualFile* GetVirtualFile() const { return m_file; }
    [[nodiscard]] uint32_t GetOpenMode() const { return m_mode; }

private:
    ZOT_VirtualFile* m_file = nullptr; // owned from Open to Close
    uint32_t m_mode = 0;
};
