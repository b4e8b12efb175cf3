/*
 * Implements a file object over a POSIX descriptor with one buffer that serves reading and writing
 * in turn. m_state tells what the buffer holds: nothing, bytes read ahead, or bytes not yet
 * written. m_pos is the position the caller sees, and the descriptor's own offset may run ahead of
 * it while reading or lag behind while writing. Switching direction therefore goes through
 * FlushWrites or DropReads, which empty the buffer first. Open must succeed before the other calls
 * do useful work, and Close hands the last buffered bytes to the kernel.
 */
#include "libkor/files/ZOT_PosixFile.h"

#include "libkor/files/ZOT_WriteAll.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also the threshold for bypassing the buffer: requests of 65536 bytes or more that reach the
// descriptor go there directly.
constexpr size_t kBufferSize = 64 * 1024;

void SetError(uint32_t* error, int value) {
    if (error) *error = static_cast<uint32_t>(value);
}

} // namespace

ZOT_VirtualFile* ZOT_CreateFile() {
    // Gives null instead of throwing when memory runs out; the caller owns the object.
    return new (std::nothrow) ZOT_PosixFile();
}

ZOT_PosixFile::~ZOT_PosixFile() {
    // An error of the final flush is lost here, so a caller that must know whether its data was
    // written calls Close itself.
    Close(nullptr);
}

int ZOT_PosixFile::Open(const char* path, uint32_t mode, uint32_t* error) {
    SetError(error, 0);
    // The earlier file is closed before the arguments are checked, so a failed Open leaves the
    // object closed either way.
    if (m_fd >= 0) Close(nullptr);
    bool read = mode & ZOT_FILE_READ;
    bool write = mode & ZOT_FILE_WRITE;
    if (!path || !*path || (!read && !write) ||
        (!write && (mode & (ZOT_FILE_CREATE | ZOT_FILE_TRUNCATE | ZOT_FILE_APPEND | ZOT_FILE_EXCLUSIVE)))) {
        SetError(error, EINVAL);
        return 0;
    }
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (mode & ZOT_FILE_CREATE) flags |= O_CREAT;
    if (mode & ZOT_FILE_EXCLUSIVE) flags |= O_EXCL;
    if (mode & ZOT_FILE_TRUNCATE) flags |= O_TRUNC;
    if (mode & ZOT_FILE_APPEND) flags |= O_APPEND;
    if (mode & ZOT_FILE_NOFOLLOW) flags |= O_NOFOLLOW;
    // These count only when the file is created, and the process umask may still take bits away.
    mode_t permissions = (mode & ZOT_FILE_PRIVATE) ? 0600 : 0644;
    int fd;
    do
        fd = open(path, flags, permissions);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetError(error, errno);
        return 0;
    }
    struct stat st {};
    // A directory can be opened for reading, so it has to be refused here. st starts zeroed: if
    // fstat fails, S_ISDIR is false and its errno is kept, saved before close can change it.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        SetError(error, saved);
        return 0;
    }
    if (mode & ZOT_FILE_SEQUENTIAL) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Members change only after every check has passed, so a failure above leaves m_fd at -1.
    m_fd = fd;
    m_mode = mode;
    m_path = path;
    m_buffer.resize(kBufferSize);
    m_state = State::Idle;
    m_begin = m_end = 0;
    m_pos = (mode & ZOT_FILE_APPEND) ? static_cast<uint64_t>(st.st_size) : 0;
    m_eof = false;
    return 1;
}

int ZOT_PosixFile::WriteBytes(const char* data, size_t length, uint32_t* error) {
    if (ZOT_WriteAll(m_fd, data, length)) return 1;
    SetError(error, errno);
    return 0;
}

int ZOT_PosixFile::FlushWrites(uint32_t* error) {
    if (m_state != State::Writing) return 1;
    size_t pending = m_end;
    // The buffer is marked empty before the write, so a failed flush is not repeated by a later
    // call, which could write a part twice.
    m_state = State::Idle;
    m_begin = m_end = 0;
    return WriteBytes(m_buffer.data(), pending, error);
}

// Example: Fill read 65536 bytes from the start and the caller took 100. m_pos is 100 while the
// descriptor stands at 65536, so a write without the seek would land far too late.
int ZOT_PosixFile::DropReads(uint32_t* error) {
    if (m_state != State::Reading) return 1;
    m_state = State::Idle;
    m_begin = m_end = 0;
    // The descriptor read ahead of the logical position: bring it back.
    if (lseek(m_fd, static_cast<off_t>(m_pos), SEEK_SET) < 0) {
        SetError(error, errno);
        return 0;
    }
    return 1;
}

int ZOT_PosixFile::Settle(uint32_t* error) {
    return m_state == State::Writing ? FlushWrites(error) : DropReads(error);
}

// Refills the buffer once the old bytes are used up; unread ones would be lost. Success with m_end
// at 0 means the end of the file. m_pos stays untouched, as the callers advance it by what they
// hand out.
int ZOT_PosixFile::Fill(uint32_t* error) {
    if (m_state == State::Writing && !FlushWrites(error)) return 0;
    m_state = State::Reading;
    m_begin = m_end = 0;
    for (;;) {
        ssize_t n = read(m_fd, m_buffer.data(), m_buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, errno);
            return 0;
        }
        m_end = static_cast<size_t>(n);
        m_eof = n == 0;
        return 1;
    }
}

int ZOT_PosixFile::Read(void* buffer, uint32_t length, uint32_t* bytesRead, uint32_t* error) {
    SetError(error, 0);
    if (bytesRead) *bytesRead = 0;
    if (m_fd < 0 || (!buffer && length)) {
        SetError(error, m_fd < 0 ? EBADF : EINVAL);
        return 0;
    }
    if (!(m_mode & ZOT_FILE_READ)) {
        SetError(error, EBADF);
        return 0;
    }
    // Pending writes must reach the file first, both to free the shared buffer and so that this
    // read can see them.
    if (m_state == State::Writing && !FlushWrites(error)) return 0;
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        // Example: with 1000 bytes buffered, a read of 100000 copies those, then reads up to 99000
        // directly. If that brings 60000, the remaining 39000 are below the buffer size and come
        // through Fill.
        if (m_state == State::Reading && m_begin < m_end) {
            size_t take = std::min<size_t>(m_end - m_begin, length - done);
            memcpy(out + done, m_buffer.data() + m_begin, take);
            m_begin += take;
            done += take;
            continue;
        }
        if (length - done >= m_buffer.size()) {
            // Large reads skip the buffer.
            m_state = State::Idle;
            m_begin = m_end = 0;
            ssize_t n = read(m_fd, out + done, length - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                SetError(error, errno);
                // Bytes delivered before the error still count, so m_pos and *bytesRead stay in
                // step with what the caller received.
                m_pos += done;
                if (bytesRead) *bytesRead = static_cast<uint32_t>(done);
                return 0;
            }
            m_eof = n == 0;
            if (n == 0) break;
            done += static_cast<size_t>(n);
            continue;
        }
        if (!Fill(error)) {
            m_pos += done;
            if (bytesRead) *bytesRead = static_cast<uint32_t>(done);
            return 0;
        }
        // The end of the file is no error: the call returns 1 with fewer bytes, possibly 0.
        if (m_end == 0) break;
    }
    m_pos += done;
    if (bytesRead) *bytesRead = static_cast<uint32_t>(done);
    return 1;
}

int ZOT_PosixFile::Write(const void* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t* error) {
    SetError(error, 0);
    if (bytesWritten) *bytesWritten = 0;
    if (m_fd < 0 || (!buffer && length)) {
        SetError(error, m_fd < 0 ? EBADF : EINVAL);
        return 0;
    }
    if (!(m_mode & ZOT_FILE_WRITE)) {
        SetError(error, EBADF);
        return 0;
    }
    if (m_state == State::Reading && !DropReads(error)) return 0;
    const char* data = static_cast<const char*>(buffer);
    // With 60000 bytes pending, 10000 more would exceed 65536, so the old ones are flushed and the
    // new ones start at 0. A sum of exactly 65536 stays buffered.
    if (m_state == State::Writing && m_end + length > m_buffer.size() && !FlushWrites(error)) return 0;
    // A block this large is never copied. The check above has already flushed anything pending,
    // which keeps the bytes in order.
    if (length >= m_buffer.size()) {
        if (!WriteBytes(data, length, error)) return 0;
    } else {
        m_state = State::Writing;
        // In the idle state m_end is 0, so the first write after a flush, seek or dropped read
        // fills the buffer from its start.
        memcpy(m_buffer.data() + m_end, data, length);
        m_end += length;
    }
    m_pos += length;
    m_eof = false;
    if (bytesWritten) *bytesWritten = length;
    return 1;
}

// Reads one line without its LF or CR LF, going on across refills until the line ends or buffer is
// full. Pending writes need no step here because Fill flushes them.
int ZOT_PosixFile::ReadString(char* buffer, uint32_t capacity, uint32_t* error) {
    SetError(error, 0);
    if (!buffer || capacity == 0) {
        SetError(error, EINVAL);
        return 0;
    }
    buffer[0] = '\0';
    if (m_fd < 0 || !(m_mode & ZOT_FILE_READ)) {
        SetError(error, EBADF);
        return 0;
    }
    uint32_t used = 0;
    // Tells an empty line, which returns 1 with "", from the end of the file, which returns 0 with
    // *error at 0. A last line without LF still returns 1.
    bool any = false;
    for (;;) {
        if (m_state != State::Reading || m_begin >= m_end) {
            if (!Fill(error)) return 0;
            if (m_end == 0) break; // end of the file
        }
        const char* start = m_buffer.data() + m_begin;
        size_t available = m_end - m_begin;
        const char* lf = static_cast<const char*>(memchr(start, '\n', available));
        size_t lineBytes = lf ? static_cast<size_t>(lf - start) : available;
        size_t room = capacity - 1 - used;
        size_t take = std::min(lineBytes, room);
        memcpy(buffer + used, start, take);
        used += static_cast<uint32_t>(take);
        m_begin += take;
        m_pos += take;
        any = true;
        // A line that fits exactly still gives up its LF if that is already buffered: "abc\n" with
        // capacity 4 returns "abc" and the next call starts on the next line.
        if (take < lineBytes || (used == capacity - 1 && !lf))
            break; // the buffer is full: the rest of the line comes with the next call
        if (lf) {
            ++m_begin; // the LF
            ++m_pos;
            // The CR is looked for in the caller's buffer, since a refill may have come between it
            // and the LF.
            if (used > 0 && buffer[used - 1] == '\r') --used;
            break;
        }
    }
    buffer[used] = '\0';
    return any ? 1 : 0;
}

int ZOT_PosixFile::WriteString(const char* text) {
    uint32_t error = 0;
    uint32_t written = 0;
    size_t length = text ? strlen(text) : 0;
    // Keeps the text plus its two-byte line end within 32 bits. Null text counts as empty and
    // writes just the line end.
    if (length > UINT32_MAX - 2) return 0;
    if (length && !Write(text, static_cast<uint32_t>(length), &written, &error)) return 0;
    return Write("\r\n", 2, &written, &error);
}

int ZOT_PosixFile::WriteStringEx(const char* format, ...) {
    if (!format) return 0;
    char local[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(local, sizeof(local), format, args);
    va_end(args);
    if (n < 0) return 0;
    // n leaves out the terminator, so 1023 characters still fit in local and 1024 take the longer
    // way.
    if (static_cast<size_t>(n) < sizeof(local)) return WriteString(local);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up args, so the list must be started again before formatting a
    // second time.
    va_start(args, format);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(n));
    return WriteString(text.c_str());
}

int ZOT_PosixFile::Seek(uint32_t high, uint32_t low, uint32_t* error) {
    SetError(error, 0);
    if (m_fd < 0) {
        SetError(error, EBADF);
        return 0;
    }
    // high 1 and low 0 give 4294967296. off_t is signed, hence the limit at INT64_MAX.
    uint64_t position = (static_cast<uint64_t>(high) << 32) | low;
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        SetError(error, EINVAL);
        return 0;
    }
    if (m_state == State::Writing && !FlushWrites(error)) return 0;
    // Bytes read ahead can simply be dropped, without DropReads, because the seek below sets an
    // absolute offset.
    m_state = State::Idle;
    m_begin = m_end = 0;
    if (lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        SetError(error, errno);
        return 0;
    }
    m_pos = position;
    m_eof = false;
    return 1;
}

int ZOT_PosixFile::GetCurrentPos(uint64_t* position) {
    if (m_fd < 0 || !position) return 0;
    *position = m_pos;
    return 1;
}

int ZOT_PosixFile::GetCurrentPos(uint32_t* high, uint32_t* low) {
    uint64_t position = 0;
    if (!high || !low || !GetCurrentPos(&position)) return 0;
    *high = static_cast<uint32_t>(position >> 32);
    *low = static_cast<uint32_t>(position & 0xFFFFFFFFu);
    return 1;
}

int ZOT_PosixFile::GetFileSize(uint64_t* size, uint32_t* error) {
    SetError(error, 0);
    if (m_fd < 0 || !size) {
        SetError(error, m_fd < 0 ? EBADF : EINVAL);
        return 0;
    }
    // Buffered bytes are not yet part of the size fstat reports, so they are written first.
    if (!FlushWrites(error)) return 0;
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
        SetError(error, errno);
        return 0;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return 1;
}

int ZOT_PosixFile::SetFileSize(uint64_t size, uint32_t* error) {
    SetError(error, 0);
    if (m_fd < 0 || size > static_cast<uint64_t>(INT64_MAX)) {
        SetError(error, m_fd < 0 ? EBADF : EINVAL);
        return 0;
    }
    // Pending writes must land before the size is set, and bytes read ahead may no longer exist
    // after it. m_pos is left alone and can end up beyond the new end.
    if (!Settle(error)) return 0;
    int rc;
    do
        rc = ftruncate(m_fd, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        SetError(error, errno);
        return 0;
    }
    m_eof = false;
    return 1;
}

int ZOT_PosixFile::GetProperties(uint32_t* attributes, uint32_t* owner, uint64_t* lastWriteTime) {
    if (m_fd < 0) return 0;
    tagZOT_FILE_INFO info{};
    // Nothing is flushed first, so writes still in the buffer have not touched the file at this
    // point. Each out pointer may be null.
    if (!ZOT_GetFileInfo(m_fd, "", m_path.c_str(), 0, &info, nullptr)) return 0;
    if (attributes) *attributes = info.attributes;
    if (owner) *owner = info.uid;
    if (lastWriteTime) *lastWriteTime = info.date.lastWriteTime;
    return 1;
}

uint32_t ZOT_PosixFile::GetHardLinks() {
    struct stat st {};
    // 0 stands for failure, but also for an open file whose last name has been removed.
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
    return static_cast<uint32_t>(st.st_nlink);
}

int ZOT_PosixFile::Flush() {
    if (m_fd < 0) return 0;
    uint32_t error = 0;
    if (!FlushWrites(&error)) return 0;
    // fdatasync waits until the data is on the device, which Close does not do. A file opened only
    // for reading has nothing to sync and succeeds.
    return (m_mode & ZOT_FILE_WRITE) ? (fdatasync(m_fd) == 0 ? 1 : 0) : 1;
}

int ZOT_PosixFile::IsEof() {
    if (m_fd < 0) return 1;
    if (m_state == State::Reading && m_begin < m_end) return 0;
    struct stat st {};
    if (fstat(m_fd, &st) != 0) return 1;
    uint64_t end = static_cast<uint64_t>(st.st_size);
    // Pending bytes may lie past the size on disk: with 100 bytes there and 20 more buffered at
    // the end, m_pos is 120, end becomes 120 and the answer is 1. Asking fstat on each call also
    // notices a file that has grown meanwhile.
    if (m_state == State::Writing && m_pos > end) end = m_pos;
    return m_pos >= end ? 1 : 0;
}

int ZOT_PosixFile::Close(uint32_t* error) {
    SetError(error, 0);
    // Closing twice is harmless, which the destructor relies on after an explicit Close.
    if (m_fd < 0) return 1;
    int ok = FlushWrites(error);
    // The descriptor is closed even when the flush failed, and the flush error, being the first,
    // is the one reported.
    if (close(m_fd) != 0 && ok) {
        SetError(error, errno);
        ok = 0;
    }
    // Linux releases the descriptor even if close reports an error, so it must not be closed
    // again.
    m_fd = -1;
    m_state = State::Idle;
    m_begin = m_end = 0;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    return ok;
}
