/*
 * Forwards file operations to a platform file that Open gets from ZOT_CreateFile and Close
 * destroys. The two share m_file, and the other calls test it first: without a file, reads,
 * writes, seeks and size calls fail with EBADF. The position helpers, the 64-bit Seek and
 * AddHeaderUtf8 go through the forwarding calls and so need no test of their own.
 */
#include "libkor/files/ZOT_File.h"

#include "libkor/system/ZOT_System.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void SetError(uint32_t* error, uint32_t value) {
    if (error) *error = value;
}

} // namespace

ZOT_File::~ZOT_File() {
    Close(nullptr);
}

int ZOT_File::Open(const char* path, uint32_t mode, uint32_t* error) {
    m_mode = mode;
    // The result of closing an earlier file is dropped here, as it is in the destructor. A caller
    // that must know whether its last writes succeeded has to call Close itself first.
    Close(nullptr);
    m_file = ZOT_CreateFile();
    if (!m_file) {
        SetError(error, ZOT_ERROR_NO_FILE_OBJECT);
        return 0;
    }
    // When this fails m_file stays set, so later calls still go to that platform file until Close
    // or the next Open releases it.
    return m_file->Open(path, mode, error);
}

int ZOT_File::Read(void* buffer, uint32_t length, uint32_t* bytesRead, uint32_t* error) {
    if (!m_file) {
        if (bytesRead) *bytesRead = 0;
        SetError(error, EBADF);
        return 0;
    }
    return m_file->Read(buffer, length, bytesRead, error);
}

int ZOT_File::Write(const void* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t* error) {
    if (!m_file) {
        if (bytesWritten) *bytesWritten = 0;
        SetError(error, EBADF);
        return 0;
    }
    return m_file->Write(buffer, length, bytesWritten, error);
}

int ZOT_File::ReadString(char* buffer, uint32_t capacity, uint32_t* error) {
    if (!m_file) {
        if (buffer && capacity) buffer[0] = '\0';
        SetError(error, EBADF);
        return 0;
    }
    return m_file->ReadString(buffer, capacity, error);
}

int ZOT_File::WriteString(const char* text) {
    return m_file ? m_file->WriteString(text) : 0;
}

int ZOT_File::WriteStringEx(const char* format, ...) {
    if (!m_file || !format) return 0;
    char local[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text needs, without its terminator: 1023 still fits
    // in local, 1024 takes the longer way below.
    int n = vsnprintf(local, sizeof(local), format, args);
    va_end(args);
    if (n < 0) return 0;
    if (static_cast<size_t>(n) < sizeof(local)) return m_file->WriteString(local);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up args, so the list has to be started again before a second pass.
    va_start(args, format);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Drops the byte that was added for the terminator.
    text.resize(static_cast<size_t>(n));
    return m_file->WriteString(text.c_str());
}

int ZOT_File::Seek(uint32_t high, uint32_t low, uint32_t* error) {
    if (!m_file) {
        SetError(error, EBADF);
        return 0;
    }
    return m_file->Seek(high, low, error);
}

int ZOT_File::Seek(uint64_t position, uint32_t* error) {
    // Position 0x100000005 goes on as high 1 and low 5.
    return Seek(static_cast<uint32_t>(position >> 32), static_cast<uint32_t>(position & 0xFFFFFFFFu), error);
}

int ZOT_File::GetCurrentPos(uint64_t* position) {
    return m_file ? m_file->GetCurrentPos(position) : 0;
}

int ZOT_File::GetCurrentPos(uint32_t* high, uint32_t* low) {
    return m_file ? m_file->GetCurrentPos(high, low) : 0;
}

uint64_t ZOT_File::GetPos() {
    uint64_t position = 0;
    return GetCurrentPos(&position) ? position : ZOT_FILE_INVALID_POS;
}

uint32_t ZOT_File::GetPosHigh() {
    uint32_t high = 0, low = 0;
    return GetCurrentPos(&high, &low) ? high : 0xFFFFFFFFu;
}

int ZOT_File::GetFileSize(uint64_t* size, uint32_t* error) {
    if (!m_file) {
        SetError(error, EBADF);
        return 0;
    }
    return m_file->GetFileSize(size, error);
}

int ZOT_File::SetFileSize(uint64_t size, uint32_t* error) {
    if (!m_file) {
        SetError(error, EBADF);
        return 0;
    }
    return m_file->SetFileSize(size, error);
}

int ZOT_File::GetProperties(uint32_t* attributes, uint32_t* owner, uint64_t* lastWriteTime) {
    return m_file ? m_file->GetProperties(attributes, owner, lastWriteTime) : 0;
}

uint32_t ZOT_File::GetHardLinks() {
    return m_file ? m_file->GetHardLinks() : 0;
}

int ZOT_File::Flush() {
    return m_file ? m_file->Flush() : 0;
}

int ZOT_File::IsEof() {
    // No file counts as the end, so a loop that reads until IsEof stops.
    return m_file ? m_file->IsEof() : 1;
}

int ZOT_File::Close(uint32_t* error) {
    SetError(error, 0);
    // Closing twice, or without an Open, succeeds with error 0.
    if (!m_file) return 1;
    // The result is taken before Destroy, after which the platform file must not be touched.
    int ok = m_file->Close(error);
    m_file->Destroy();
    m_file = nullptr;
    return ok;
}

int ZOT_File::AddHeaderUtf8(uint32_t* error) {
    static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
    uint32_t written = 0;
    // The mark goes to the current position, so call this straight after opening an empty file,
    // before other writes.
    return Write(bom, sizeof(bom), &written, error);
}
