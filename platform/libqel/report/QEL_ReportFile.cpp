#include "libqel/report/QEL_ReportFile.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReadAllAt.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'Q', 'V', 'R', '0', '1'};
constexpr size_t kFileHeaderSize = 16;
constexpr size_t kTrailerSize = 4;
constexpr size_t kRecordSize = 64;
constexpr uint32_t kBlockRecords = 4096;
constexpr uint32_t kBlockTextLimit = 1u << 20;
// One block may exceed the text limit only by the texts of its single record.
constexpr uint32_t kMaxBlockText = kBlockTextLimit + 3 * ZOT_SearchFilePool::MAX_TEXT_LENGTH;
constexpr uint32_t kMaxHeaderTree = 16u << 20;
constexpr uint32_t kMaxPathLength = 65535;
constexpr uint32_t kMaxOwnerName = 65535;
constexpr size_t kWriteBuffer = 1u << 20;
constexpr size_t kInflateWindow = 64u << 10; // grows to the largest piece asked for
constexpr size_t kInflateInput = 256u << 10; // compressed bytes read at a time
constexpr size_t kReadPiece = 128u << 10;    // uncompressed bytes read at a time
// Fewest bytes one entry of a section takes: a path (id, length), an owner (id, files, space, length), a
// result (its record and at least one name byte).
constexpr uint64_t kMinPathBytes = 8;
constexpr uint64_t kMinOwnerBytes = 20;
constexpr uint64_t kMinResultBytes = kRecordSize + 1;
// The head field of a compressed file that says how many bytes the sections after the head inflate to.
constexpr char kDataBytesField[] = "DataBytes";
// No deflate stream inflates to more than this many times its own size (a 258-byte match in one bit
// or so): a larger claim is a lie, whatever the file's checksum says.
constexpr uint64_t kMaxDeflateRatio = 1032;

std::atomic<uint64_t> g_maxInflatedSize{QEL_ReportFile::DEFAULT_MAX_INFLATED_SIZE};

constexpr uint32_t Tag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}
constexpr uint32_t kTagHead = Tag("HEAD");
constexpr uint32_t kTagDirs = Tag("DIRS");
constexpr uint32_t kTagOwners = Tag("OWNR");
constexpr uint32_t kTagResults = Tag("RSLT");
constexpr uint32_t kTagEnd = Tag("END.");

// A result's name is one entry of its folder: no '/' and not "." or "..". Another name would show (and be
// acted on) as a file the search never found, so no report holds one: the writer refuses it as the reader
// does.
bool IsEntryName(const char* name, size_t length) {
    if (memchr(name, '/', length)) return false;
    return !(length == 1 && name[0] == '.') && !(length == 2 && name[0] == '.' && name[1] == '.');
}

int Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return 0;
}

void Report(ZOT_ProgressObj* progress, uint64_t done, uint64_t total) {
    if (progress) progress->SetProgress(total ? static_cast<uint32_t>(done * 100 / total) : 100);
}

// ---- Writing ---------------------------------------------------------------------------------------

// Where the body goes: a string (field trees) or a file (optionally deflated).
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Put(const void* data, size_t length) = 0;
    bool PutU32(uint32_t v) {
        uint8_t b[4];
        ZOT_PutU32(b, v);
        return Put(b, 4);
    }
    bool PutU64(uint64_t v) {
        uint8_t b[8];
        ZOT_PutU64(b, v);
        return Put(b, 8);
    }
};

// Counts the bytes a body would take, writing nothing: the size a compressed file declares.
class CountingSink : public Sink {
public:
    bool Put(const void*, size_t length) override {
        m_bytes += length;
        return true;
    }
    [[nodiscard]] uint64_t GetBytes() const { return m_bytes; }

private:
    uint64_t m_bytes = 0;
};

class StringSink : public Sink {
public:
    explicit StringSink(std::string* out) : m_out(out) {}
    bool Put(const void* data, size_t length) override {
        try {
            m_out->append(static_cast<const char*>(data), length);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    std::string* m_out;
};

// Buffers, deflates when asked, keeps the CRC of the bytes written and writes to fd.
class FileSink : public Sink {
public:
    FileSink(int fd, bool compress) : m_fd(fd), m_compress(compress) {}
    ~FileSink() override {
        if (m_deflating) deflateEnd(&m_stream);
    }

    bool Init() {
        try {
            m_buffer.resize(kWriteBuffer);
            if (m_compress) m_out.resize(kWriteBuffer);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Starts deflating what follows (the body).
    bool StartBody() {
        if (!m_compress) return true;
        if (!FlushRaw(m_buffer.data(), m_used)) return false;
        m_used = 0;
        memset(&m_stream, 0, sizeof(m_stream));
        if (deflateInit(&m_stream, 1) != Z_OK) return false;
        m_deflating = true;
        return true;
    }
    bool Put(const void* data, size_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (length > 0) {
            const size_t room = m_buffer.size() - m_used;
            const size_t n = length < room ? length : room;
            memcpy(m_buffer.data() + m_used, bytes, n);
            m_used += n;
            bytes += n;
            length -= n;
            if (m_used == m_buffer.size() && !Flush(false)) return false;
        }
        return true;
    }
    // Ends the body and writes the trailer.
    bool Finish() {
        if (!Flush(true)) return false;
        uint8_t trailer[4];
        ZOT_PutU32(trailer, m_crc);
        return WriteAll(trailer, sizeof(trailer));
    }
    [[nodiscard]] int GetErrno() const { return m_errno; }

private:
    bool Flush(bool last) {
        if (!m_deflating) {
            const bool ok = FlushRaw(m_buffer.data(), m_used);
            m_used = 0;
            return ok;
        }
        m_stream.next_in = m_buffer.data();
        m_stream.avail_in = static_cast<uInt>(m_used);
        int rc;
        do {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            rc = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) return false;
            if (!FlushRaw(m_out.data(), m_out.size() - m_stream.avail_out)) return false;
        } while (m_stream.avail_out == 0 || (last && rc != Z_STREAM_END));
        m_used = 0;
        return true;
    }
    bool FlushRaw(const uint8_t* data, size_t length) {
        m_crc = ZOT_Crc32(m_crc, data, length);
        return WriteAll(data, length);
    }
    bool WriteAll(const uint8_t* data, size_t length) {
        if (ZOT_WriteAll(m_fd, data, length)) return true;
        m_errno = errno;
        return false;
    }

    int m_fd;
    bool m_compress;
    bool m_deflating = false;
    z_stream m_stream{};
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_out;
    size_t m_used = 0;
    uint32_t m_crc = 0;
    int m_errno = 0;
};

// dataBytes: what the sections after the head inflate to, declared in a compressed file (0: not declared).
bool WriteHead(const ZOT_SearchReport& report, uint64_t dataBytes, Sink& sink) {
    ZOT_ConfigObj head("Report");
    std::vector<uint8_t> bytes;
    if (!report.SerializeHeader(&head) || (dataBytes && !head.AddField(kDataBytesField, dataBytes)) ||
        !ZOT_ConfigCodec::Encode(head, bytes) || bytes.size() > kMaxHeaderTree)
        return false;
    return sink.PutU32(kTagHead) && sink.PutU32(static_cast<uint32_t>(bytes.size())) &&
           sink.Put(bytes.data(), bytes.size());
}

bool WriteDirs(const ZOT_SearchReport& report, Sink& sink) {
    const QEL_PathHash* paths = report.GetPathHash();
    const uint32_t count = paths->GetPathCount();
    if (!sink.PutU32(kTagDirs) || !sink.PutU32(count) || !sink.PutU32(paths->GetNextId())) return false;
    for (uint32_t pos = 0; pos < count; ++pos) {
        uint32_t id = 0;
        const char* path = paths->GetPathByPos(pos, &id);
        const size_t length = path ? strlen(path) : 0;
        if (!path || length > kMaxPathLength) return false;
        if (!sink.PutU32(id) || !sink.PutU32(static_cast<uint32_t>(length)) || !sink.Put(path, length))
            return false;
    }
    return true;
}

bool WriteOwners(const ZOT_SearchReport& report, Sink& sink) {
    const ZOT_UserList* users = report.GetUserList();
    if (!sink.PutU32(kTagOwners) || !sink.PutU32(users->Count()) || !sink.PutU32(users->GetNextItemId()) ||
        !sink.PutU32(users->GetReportId()))
        return false;
    for (const ZOT_UserList::Item* item = users->GetHead(); item; item = item->GetNext()) {
        const ZOT_UserInfo* info = item->GetData();
        const char* name = item->GetName() ? item->GetName() : info->GetUserName();
        const size_t length = strlen(name);
        if (length > kMaxOwnerName) return false;
        if (!sink.PutU32(item->GetId()) || !sink.PutU32(info->GetTotalFiles()) ||
            !sink.PutU64(info->GetTotalSpace()) || !sink.PutU32(static_cast<uint32_t>(length)) ||
            !sink.Put(name, length))
            return false;
    }
    return true;
}

void EncodeRecord(const tagZOT_FILE_FIND_RESULT& r, uint32_t nameLength, uint32_t ruleLength,
                  uint32_t dataLength, uint8_t* out) {
    ZOT_PutU32(out, r.pathId);
    ZOT_PutU32(out + 4, r.ownerId);
    ZOT_PutU32(out + 8, r.type);
    ZOT_PutU32(out + 12, r.attributes);
    ZOT_PutU32(out + 16, r.state);
    ZOT_PutU32(out + 20, static_cast<uint32_t>(r.filterMark));
    ZOT_PutU64(out + 24, r.size);
    ZOT_PutU64(out + 32, r.fileDate.creationTime);
    ZOT_PutU64(out + 40, r.fileDate.lastWriteTime);
    ZOT_PutU64(out + 48, r.fileDate.lastAccessTime);
    ZOT_PutU32(out + 56, nameLength);
    ZOT_PutU16(out + 60, static_cast<uint16_t>(r.ruleName ? ruleLength + 1 : 0));
    ZOT_PutU16(out + 62, static_cast<uint16_t>(r.ruleData ? dataLength + 1 : 0));
}

bool WriteResults(const ZOT_SearchReport& report, Sink& sink, ZOT_ProgressObj* progress) {
    const ZOT_SearchFilePool* pool = report.GetFilePool();
    const uint32_t count = pool->GetResultCount();
    if (!sink.PutU32(kTagResults) || !sink.PutU32(count)) return false;
    std::vector<uint8_t> records;
    std::string texts;
    try {
        records.resize(static_cast<size_t>(kBlockRecords) * kRecordSize);
        texts.reserve(kMaxBlockText);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t index = 0;
    while (index < count) {
        uint32_t n = 0;
        texts.clear();
        while (index < count && n < kBlockRecords && (n == 0 || texts.size() < kBlockTextLimit)) {
            const tagZOT_FILE_FIND_RESULT* r = pool->GetRecord(index);
            const size_t nameLength = strlen(r->fileName);
            const size_t ruleLength = r->ruleName ? strlen(r->ruleName) : 0;
            const size_t dataLength = r->ruleData ? strlen(r->ruleData) : 0;
            if (!IsEntryName(r->fileName, nameLength)) {
                ZOT_REPORT(5, "QEL_ReportFile: result %" PRIu32 " has no entry name of a folder", index);
                return false;
            }
            if (n > 0 && texts.size() + nameLength + ruleLength + dataLength > kBlockTextLimit) break;
            EncodeRecord(*r, static_cast<uint32_t>(nameLength), static_cast<uint32_t>(ruleLength),
                         static_cast<uint32_t>(dataLength),
                         records.data() + static_cast<size_t>(n) * kRecordSize);
            texts.append(r->fileName, nameLength);
            if (r->ruleName) texts.append(r->ruleName, ruleLength);
            if (r->ruleData) texts.append(r->ruleData, dataLength);
            ++n;
            ++index;
        }
        if (!sink.PutU32(n) || !sink.Put(records.data(), static_cast<size_t>(n) * kRecordSize) ||
            !sink.PutU32(static_cast<uint32_t>(texts.size())) || !sink.Put(texts.data(), texts.size()))
            return false;
        Report(progress, index, count);
    }
    return sink.PutU32(kTagEnd) && sink.PutU32(count);
}

bool WriteData(const ZOT_SearchReport& report, Sink& sink, ZOT_ProgressObj* progress) {
    return WriteDirs(report, sink) && WriteOwners(report, sink) && WriteResults(report, sink, progress);
}

// ---- Reading -----------------------------------------------------------------------------------------

// The checked part of a report file (header and body, not the checksum after them), read front to back
// through one reused buffer, with the CRC-32 of every byte read taken while it is in the cache. A memory
// map would cost a page fault per 4 KB page of the file on every load.
class FileReader {
public:
    ~FileReader() {
        if (m_fd >= 0) close(m_fd);
    }
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // 0 or the errno / ZOT_CFGFILE_ERR_* code; reads the header and the stored checksum.
    uint32_t Open(const char* path) {
        m_fd = open(path, O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return static_cast<uint32_t>(errno);
        struct stat info {};
        if (fstat(m_fd, &info) != 0) return static_cast<uint32_t>(errno);
        if (!S_ISREG(info.st_mode)) return EISDIR;
        if (static_cast<uint64_t>(info.st_size) < kFileHeaderSize + kTrailerSize)
            return ZOT_CFGFILE_ERR_FORMAT;
        m_end = static_cast<uint64_t>(info.st_size) - kTrailerSize;
        uint8_t trailer[kTrailerSize];
        if (!ReadAt(m_header, kFileHeaderSize, 0) || !ReadAt(trailer, kTrailerSize, m_end))
            return static_cast<uint32_t>(m_errno);
        m_stored = ZOT_GetU32(trailer);
        m_crc = ZOT_Crc32(0, m_header, kFileHeaderSize);
        m_offset = kFileHeaderSize;
        posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return 0;
    }
    [[nodiscard]] const uint8_t* Header() const { return m_header; }
    [[nodiscard]] uint32_t StoredCrc() const { return m_stored; }
    // Body bytes not read yet.
    [[nodiscard]] uint64_t Left() const { return m_end - m_offset; }
    // errno of a failed read, else 0.
    [[nodiscard]] int Errno() const { return m_errno; }

    // Reads up to max next body bytes into into: their count, 0 at the end of the body or on a read error.
    size_t Read(uint8_t* into, size_t max) {
        const size_t n = static_cast<size_t>(max < Left() ? max : Left());
        if (n == 0 || m_errno || !ReadAt(into, n, m_offset)) return 0;
        m_crc = ZOT_Crc32(m_crc, into, n);
        m_offset += n;
        return n;
    }
    // Reads what is left of the body (the checksum covers every byte) and returns the CRC of all;
    // check Errno() after.
    uint32_t FinishCrc() {
        std::vector<uint8_t> buffer(Left() < kReadPiece ? static_cast<size_t>(Left()) : kReadPiece);
        while (Read(buffer.data(), buffer.size()) > 0) {
        }
        return m_crc;
    }

private:
    bool ReadAt(uint8_t* into, size_t n, uint64_t offset) {
        if (ZOT_ReadAllAt(m_fd, into, n, offset)) return true;
        m_errno = errno; // EIO for a file cut short while it is read
        return false;
    }

    int m_fd = -1;
    uint8_t m_header[kFileHeaderSize] = {};
    uint64_t m_offset = 0;
    uint64_t m_end = 0;
    uint32_t m_crc = 0;
    uint32_t m_stored = 0;
    int m_errno = 0;
};

// Where the body comes from. Take hands out the next n bytes, valid until the next call; null when
// fewer are left (or the compressed stream is damaged).
class Source {
public:
    virtual ~Source() = default;
    virtual const uint8_t* Take(size_t n) = 0;
    // 1 when every byte was taken (and a compressed stream ended exactly there).
    virtual bool AtEnd() = 0;
    // The most bytes that can still be taken: a count that needs more is a lie.
    [[nodiscard]] virtual uint64_t MaxLeft() const = 0;
    // 1 when reading stopped at the inflated-size limit (not at damage).
    [[nodiscard]] virtual bool OverLimit() const { return false; }
    // 1 when n more bytes may be there (a count is checked so before anything is built for it).
    virtual bool Fits(uint64_t n) { return n <= MaxLeft(); }
    bool TakeU32(uint32_t* v) {
        const uint8_t* p = Take(4);
        if (!p) return false;
        *v = ZOT_GetU32(p);
        return true;
    }
    bool TakeU64(uint64_t* v) {
        const uint8_t* p = Take(8);
        if (!p) return false;
        *v = ZOT_GetU64(p);
        return true;
    }
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* data, size_t length) : m_data(data), m_left(length) {}
    const uint8_t* Take(size_t n) override {
        if (n > m_left) return nullptr;
        const uint8_t* p = m_data;
        m_data += n;
        m_left -= n;
        return p;
    }
    bool AtEnd() override { return m_left == 0; }
    [[nodiscard]] uint64_t MaxLeft() const override { return m_left; }

private:
    const uint8_t* m_data;
    size_t m_left;
};

// An uncompressed body, read from the file in pieces into a window that grows to the largest piece asked for.
class FileSource : public Source {
public:
    explicit FileSource(FileReader* file) : m_file(file) {}
    bool Init() {
        try {
            // A small file needs no more than its own size.
            m_window.resize(m_file->Left() < kReadPiece ? static_cast<size_t>(m_file->Left()) : kReadPiece);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    const uint8_t* Take(size_t n) override {
        if (m_end - m_pos < n && !Fill(n)) return nullptr;
        const uint8_t* p = m_window.data() + m_pos;
        m_pos += n;
        return p;
    }
    bool AtEnd() override { return m_pos == m_end && m_file->Left() == 0; }
    [[nodiscard]] uint64_t MaxLeft() const override { return (m_end - m_pos) + m_file->Left(); }

private:
    // Makes n bytes wait in the window, reading as much as it holds.
    bool Fill(size_t n) {
        if (n > MaxLeft()) return false;
        memmove(m_window.data(), m_window.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        if (n > m_window.size()) m_window.resize(n);
        while (m_end < n) {
            const size_t got = m_file->Read(m_window.data() + m_end, m_window.size() - m_end);
            if (got == 0) return false;
            m_end += got;
        }
        return true;
    }

    FileReader* m_file;
    std::vector<uint8_t> m_window;
    size_t m_pos = 0;
    size_t m_end = 0;
};

class InflateSource : public Source {
public:
    InflateSource(FileReader* file, uint64_t maxInflated) : m_file(file), m_maxInflated(maxInflated) {}
    ~InflateSource() override {
        if (m_started) inflateEnd(&m_stream);
    }
    bool Init() {
        try {
            m_window.resize(kInflateWindow);
            m_input.resize(kInflateInput);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (inflateInit(&m_stream) != Z_OK) return false;
        m_started = true;
        return true;
    }
    const uint8_t* Take(size_t n) override {
        if (!Fits(n)) return nullptr;
        if (n > m_window.size()) m_window.resize(n); // callers bound n (a block, the header tree)
        if (m_end - m_pos < n) {
            memmove(m_window.data(), m_window.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
            while (m_end < n && !m_finished) {
                if (!Inflate()) return nullptr;
            }
            if (m_end < n) return nullptr;
        }
        const uint8_t* p = m_window.data() + m_pos;
        m_pos += n;
        return p;
    }
    bool AtEnd() override {
        if (m_pos != m_end || (m_declared && Taken() != m_maxInflated)) return false;
        // The stream must end here, with no compressed bytes after it.
        while (!m_finished) {
            m_pos = m_end = 0;
            if (!Inflate() || m_end != 0) return false;
        }
        return m_inLeft == 0 && m_file->Left() == 0;
    }
    [[nodiscard]] uint64_t MaxLeft() const override {
        const uint64_t taken = Taken();
        return m_maxInflated > taken ? m_maxInflated - taken : 0;
    }
    // A file that declared its size and needs more is damaged, not too large.
    [[nodiscard]] bool OverLimit() const override { return m_overLimit && !m_declared; }
    // The file says that what follows inflates to dataBytes: that, exactly, replaces the process-wide
    // limit (the stream must end there).
    void Declare(uint64_t dataBytes) {
        m_maxInflated = Taken() + dataBytes;
        m_declared = true;
    }
    bool Fits(uint64_t n) override {
        if (n <= MaxLeft()) return true;
        // A stream that has not ended may really hold that much: the limit, not damage, stops it.
        m_overLimit = m_overLimit || !m_finished;
        return false;
    }

private:
    // Bytes handed out so far.
    [[nodiscard]] uint64_t Taken() const { return m_inflated - (m_end - m_pos); }
    bool Inflate() {
        if (m_inLeft == 0) {
            m_inLeft = m_file->Read(m_input.data(), m_input.size());
            m_in = m_input.data();
        }
        const uInt chunk = m_inLeft > (1u << 30) ? (1u << 30) : static_cast<uInt>(m_inLeft);
        m_stream.next_in = const_cast<Bytef*>(m_in);
        m_stream.avail_in = chunk;
        m_stream.next_out = m_window.data() + m_end;
        // Never inflate past the limit: what lies beyond it is not read.
        const uint64_t allowed = m_maxInflated > m_inflated ? m_maxInflated - m_inflated : 0;
        const size_t room = m_window.size() - m_end;
        m_stream.avail_out = static_cast<uInt>(allowed < room ? allowed : room);
        const size_t offered = m_stream.avail_out;
        const int rc = inflate(&m_stream, Z_NO_FLUSH);
        const size_t used = chunk - m_stream.avail_in;
        m_in += used;
        m_inLeft -= used;
        const size_t produced = offered - m_stream.avail_out;
        m_end += produced;
        m_inflated += produced;
        if (rc == Z_STREAM_END) {
            m_finished = true;
            return true;
        }
        if (allowed == 0 && rc != Z_DATA_ERROR) {
            m_overLimit = true; // the stream goes on past the limit
            return false;
        }
        // No progress with input left, or a damaged stream.
        return rc == Z_OK && (produced > 0 || used > 0);
    }

    FileReader* m_file;
    std::vector<uint8_t> m_input; // compressed bytes read from the file
    const uint8_t* m_in = nullptr;
    size_t m_inLeft = 0;
    uint64_t m_maxInflated;
    uint64_t m_inflated = 0; // bytes the stream gave so far
    bool m_declared = false; // m_maxInflated is what the file said
    bool m_overLimit = false;
    z_stream m_stream{};
    bool m_started = false;
    bool m_finished = false;
    std::vector<uint8_t> m_window;
    size_t m_pos = 0;
    size_t m_end = 0;
};

bool HasNul(const uint8_t* text, size_t length) {
    return memchr(text, 0, length) != nullptr;
}

// *dataBytes: what the head declares the sections after it to take, 0 when it says nothing.
bool ReadHead(ZOT_SearchReport* report, Source& source, uint64_t* dataBytes) {
    uint32_t tag = 0, length = 0;
    if (!source.TakeU32(&tag) || tag != kTagHead || !source.TakeU32(&length) || length > kMaxHeaderTree)
        return false;
    const uint8_t* bytes = source.Take(length);
    std::unique_ptr<ZOT_ConfigObj> head;
    if (!bytes || !ZOT_ConfigCodec::Decode(bytes, length, &head) || !report->DeserializeHeader(head.get()))
        return false;
    *dataBytes = 0;
    return !head->IsFieldExists(kDataBytesField) ||
           (head->GetField(kDataBytesField, dataBytes) && *dataBytes);
}

bool ReadDirs(ZOT_SearchReport* report, Source& source) {
    uint32_t tag = 0, count = 0, nextId = 0;
    if (!source.TakeU32(&tag) || tag != kTagDirs || !source.TakeU32(&count) || !source.TakeU32(&nextId) ||
        !source.Fits(count * kMinPathBytes))
        return false;
    QEL_PathHash* paths = report->GetPathHash();
    std::string path;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, length = 0;
        if (!source.TakeU32(&id) || !source.TakeU32(&length) || length > kMaxPathLength) return false;
        const uint8_t* bytes = source.Take(length);
        if (!bytes || HasNul(bytes, length) || paths->GetPath(id)) return false;
        path.assign(reinterpret_cast<const char*>(bytes), length);
        if (!paths->AddPath(id, path.c_str())) return false;
    }
    paths->RaiseNextId(nextId);
    return true;
}

bool ReadOwners(ZOT_SearchReport* report, Source& source, std::unordered_set<uint32_t>* ids) {
    uint32_t tag = 0, count = 0, nextId = 0, reportId = 0;
    if (!source.TakeU32(&tag) || tag != kTagOwners || !source.TakeU32(&count) || !source.TakeU32(&nextId) ||
        !source.TakeU32(&reportId) || !source.Fits(count * kMinOwnerBytes))
        return false;
    ZOT_UserList* users = report->GetUserList();
    std::string name;
    uint32_t maxId = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, files = 0, length = 0;
        uint64_t space = 0;
        if (!source.TakeU32(&id) || !source.TakeU32(&files) || !source.TakeU64(&space) ||
            !source.TakeU32(&length) || length > kMaxOwnerName)
            return false;
        const uint8_t* bytes = source.Take(length);
        // Owner id 0 means "no owner" in a record and 0xFFFFFFFF "no id": neither can name an owner.
        if (!bytes || HasNul(bytes, length) || id == 0 || id == ZOT_NO_ID || !ids->insert(id).second)
            return false;
        name.assign(reinterpret_cast<const char*>(bytes), length);
        auto info = std::make_unique<ZOT_UserInfo>(name.c_str());
        info->SetUserId(id);
        info->SetTotalFiles(files);
        info->SetTotalSpace(space);
        if (!users->AddItemToTail(info.get(), name.c_str(), id)) return false;
        info.release();
        if (id > maxId) maxId = id;
    }
    users->SetNextItemId(nextId > maxId ? nextId : maxId + 1);
    users->SetReportId(reportId);
    return true;
}

// The result figures of a header: the results not deleted, the files among them and their bytes.
struct Figures {
    uint64_t results = 0;
    uint64_t files = 0;
    uint64_t space = 0;
    bool operator==(const Figures&) const = default;
};

// A header whose figures are not those of the results after it is damage: every reader lists a report by
// its header, so it would be listed as what it is not.
bool Disagrees(const char* what, const Figures& claimed, const Figures& held) {
    ZOT_REPORT(5,
               "QEL_ReportFile: the header says %" PRIu64 " results, %" PRIu64 " files, %" PRIu64
               " bytes; the file %s %" PRIu64 " results, %" PRIu64 " files, %" PRIu64 " bytes",
               claimed.results, claimed.files, claimed.space, what, held.results, held.files, held.space);
    return false;
}

// claimed: the header's figures, which the results must bear out (null: not checked).
bool ReadResults(ZOT_SearchReport* report, Source& source, ZOT_ProgressObj* progress,
                 const Figures* claimed) {
    uint32_t tag = 0, count = 0;
    if (!source.TakeU32(&tag) || tag != kTagResults || !source.TakeU32(&count) ||
        count > ZOT_SearchFilePool::MAX_RESULTS || !source.Fits(count * kMinResultBytes))
        return false;
    Figures held;
    if (claimed && claimed->results > count) {
        ZOT_REPORT(5,
                   "QEL_ReportFile: the header says %" PRIu64 " results; the file holds %" PRIu32 " at most",
                   claimed->results, count);
        return false;
    }
    struct Entry {
        tagZOT_FILE_FIND_RESULT record;
        uint32_t nameLength;
        uint32_t ruleLength;
        uint32_t dataLength;
    };
    std::vector<Entry> entries;
    ZOT_SearchFilePool* pool = report->GetFilePool();
    const QEL_PathHash* paths = report->GetPathHash();
    uint32_t done = 0;
    bool knownPath = false;
    uint32_t lastPath = 0;
    while (done < count) {
        uint32_t n = 0;
        if (!source.TakeU32(&n) || n == 0 || n > kBlockRecords || n > count - done) return false;
        const uint8_t* bytes = source.Take(static_cast<size_t>(n) * kRecordSize);
        if (!bytes) return false;
        if (entries.size() < n) entries.resize(n);
        uint64_t textTotal = 0;
        for (uint32_t i = 0; i < n; ++i, bytes += kRecordSize) {
            Entry& e = entries[i];
            tagZOT_FILE_FIND_RESULT& r = e.record;
            r = tagZOT_FILE_FIND_RESULT{};
            r.pathId = ZOT_GetU32(bytes);
            r.ownerId = ZOT_GetU32(bytes + 4);
            r.type = ZOT_GetU32(bytes + 8);
            r.attributes = ZOT_GetU32(bytes + 12);
            r.state = ZOT_GetU32(bytes + 16);
            r.filterMark = static_cast<int32_t>(ZOT_GetU32(bytes + 20));
            r.size = ZOT_GetU64(bytes + 24);
            r.fileDate.creationTime = ZOT_GetU64(bytes + 32);
            r.fileDate.lastWriteTime = ZOT_GetU64(bytes + 40);
            r.fileDate.lastAccessTime = ZOT_GetU64(bytes + 48);
            e.nameLength = ZOT_GetU32(bytes + 56);
            const uint16_t rule = ZOT_GetU16(bytes + 60);
            const uint16_t data = ZOT_GetU16(bytes + 62);
            e.ruleLength = rule ? rule - 1u : 0;
            e.dataLength = data ? data - 1u : 0;
            r.ruleName = rule ? "" : nullptr; // marks presence until the texts are read
            r.ruleData = data ? "" : nullptr;
            if (e.nameLength == 0 || e.nameLength > ZOT_SearchFilePool::MAX_TEXT_LENGTH ||
                e.ruleLength > ZOT_SearchFilePool::MAX_TEXT_LENGTH ||
                e.dataLength > ZOT_SearchFilePool::MAX_TEXT_LENGTH || r.type > ZOT_RESULT_TYPE_DIRECTORY)
                return false;
            // Results come folder by folder: a folder already looked up needs no second look.
            if (!knownPath || r.pathId != lastPath) {
                if (!paths->GetPath(r.pathId)) return false;
                knownPath = true;
                lastPath = r.pathId;
            }
            textTotal += e.nameLength + e.ruleLength + e.dataLength;
            if (r.state != ZOT_RESULT_DELETED) {
                ++held.results;
                held.files += r.type == ZOT_RESULT_TYPE_FILE ? 1 : 0;
                held.space += r.size;
                // Refused at the first result past the header's count: a small header over a mass of
                // results costs no memory for them.
                if (claimed && held.results > claimed->results)
                    return Disagrees("holds more than", *claimed, held);
            }
        }
        uint32_t textLength = 0;
        if (!source.TakeU32(&textLength) || textLength != textTotal || textLength > kMaxBlockText)
            return false;
        const uint8_t* texts = source.Take(textLength);
        // No text may hold a NUL: one look over the block's texts checks them all.
        if (!texts || HasNul(texts, textLength)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            Entry& e = entries[i];
            tagZOT_FILE_FIND_RESULT& r = e.record;
            r.fileName = reinterpret_cast<const char*>(texts);
            if (!IsEntryName(r.fileName, e.nameLength)) return false;
            texts += e.nameLength;
            if (r.ruleName) {
                r.ruleName = reinterpret_cast<const char*>(texts);
                texts += e.ruleLength;
            }
            if (r.ruleData) {
                r.ruleData = reinterpret_cast<const char*>(texts);
                texts += e.dataLength;
            }
            if (!pool->AddResult(r, e.nameLength, e.ruleLength, e.dataLength, nullptr)) return false;
        }
        done += n;
        Report(progress, done, count);
    }
    uint32_t endCount = 0;
    if (!source.TakeU32(&tag) || tag != kTagEnd || !source.TakeU32(&endCount) || endCount != count)
        return false;
    return !claimed || held == *claimed || Disagrees("holds", *claimed, held);
}

// checkHeader: the header read before must agree with the results (a report file's does; a field tree's
// header is read apart from its data).
bool ReadData(ZOT_SearchReport* report, Source& source, ZOT_ProgressObj* progress, bool checkHeader) {
    std::unordered_set<uint32_t> owners;
    const Figures claimed{report->GetResultCount(), report->GetResultFiles(), report->GetResultSpace()};
    try {
        return ReadDirs(report, source) && ReadOwners(report, source, &owners) &&
               ReadResults(report, source, progress, checkHeader ? &claimed : nullptr) && source.AtEnd();
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "QEL_ReportFile: out of memory while reading a report");
        return false;
    }
}

} // namespace

int QEL_ReportFile::Save(const ZOT_SearchReport& report, const char* path, int compress,
                         ZOT_ProgressObj* progress, uint32_t* error) {
    if (!path || !*path || !report.GetFilePool()) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    ZOT_ReplaceFile out;
    if (!out.Open(path)) {
        const int code = errno;
        ZOT_REPORT(5, "QEL_ReportFile::Save: cannot create a temporary file for %s (%s)", path,
                   strerror(code));
        return Fail(error, static_cast<uint32_t>(code));
    }
    uint32_t code = 0;
    {
        // A compressed file says what its body inflates to, so that any reader takes it whole and no more.
        const uint64_t dataBytes = compress ? GetDataBytes(report) : 0;
        if (compress && !dataBytes) code = ZOT_CFGFILE_ERR_DATA;
        FileSink sink(out.GetFd(), compress != 0);
        uint8_t header[kFileHeaderSize];
        memcpy(header, kMagic, sizeof(kMagic));
        ZOT_PutU32(header + 8, FORMAT_VERSION);
        ZOT_PutU32(header + 12, compress ? FLAG_ZLIB : 0);
        bool ok = false;
        try {
            ok = code == 0 && sink.Init() && sink.Put(header, sizeof(header)) && sink.StartBody() &&
                 WriteHead(report, dataBytes, sink) && WriteData(report, sink, progress) && sink.Finish();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok && code == 0)
            code = sink.GetErrno() ? static_cast<uint32_t>(sink.GetErrno()) : ZOT_CFGFILE_ERR_DATA;
    }
    if (code == 0) code = out.Commit();
    if (code != 0) {
        out.Discard();
        ZOT_REPORT(5, "QEL_ReportFile::Save: cannot write %s: %s (ERR:%" PRIu32 ")", path,
                   GetErrorText(code).c_str(), code);
        return Fail(error, code);
    }
    if (error) *error = 0;
    return 1;
}

int QEL_ReportFile::Load(ZOT_SearchReport* report, const char* path, ZOT_ProgressObj* progress,
                         uint32_t* error) {
    if (!report || !path || !*path || !report->GetFilePool()) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    FileReader file;
    if (const uint32_t code = file.Open(path)) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: cannot read %s: %s (ERR:%" PRIu32 ")", path,
                   GetErrorText(code).c_str(), code);
        return Fail(error, code);
    }
    const uint8_t* header = file.Header();
    const uint32_t flags = ZOT_GetU32(header + 12);
    if (memcmp(header, kMagic, sizeof(kMagic)) != 0 || (flags & ~FLAG_ZLIB)) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: not a report file - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_FORMAT);
    }
    if (ZOT_GetU32(header + 8) != FORMAT_VERSION) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: a report file of version %" PRIu32 ", not %" PRIu32 " - %s",
                   ZOT_GetU32(header + 8), FORMAT_VERSION, path);
        return Fail(error, QEL_REPORTFILE_ERR_VERSION);
    }
    // The checksum is taken while reading; a file that does not parse is checked in full, so that damage
    // is reported as such whichever check meets it first.
    // A compressed file that says what it inflates to is read to exactly that; one that says nothing (an
    // older writer's) up to the process-wide limit.
    const uint64_t maxInflated = GetMaxInflatedSize();
    const uint64_t packed = file.Left();
    uint64_t dataBytes = 0;
    bool ok;
    bool overLimit = false;
    bool overMemory = false;
    try {
        if (flags & FLAG_ZLIB) {
            InflateSource source(&file, maxInflated);
            ok = source.Init() && ReadHead(report, source, &dataBytes);
            if (ok && dataBytes) {
                // More than deflate can give from these bytes is a lie; more than the machine holds cannot
                // be read here, and is refused before it is tried.
                const uint64_t memory = ZOT_GetPhysicalMemory();
                overMemory = memory && dataBytes > memory && dataBytes / kMaxDeflateRatio <= packed;
                ok = dataBytes / kMaxDeflateRatio <= packed && !overMemory;
                if (ok) source.Declare(dataBytes);
            }
            ok = ok && ReadData(report, source, progress, true);
            overLimit = !ok && source.OverLimit();
        } else {
            FileSource source(&file);
            ok = source.Init() && ReadHead(report, source, &dataBytes) &&
                 ReadData(report, source, progress, true);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    const uint32_t computed = file.FinishCrc();
    if (const int code = file.Errno()) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: cannot read %s: %s", path, strerror(code));
        return Fail(error, static_cast<uint32_t>(code));
    }
    if (computed != file.StoredCrc()) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: damaged file (checksum) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_CRC);
    }
    if (overMemory) {
        ZOT_REPORT(5,
                   "QEL_ReportFile::Load: report inflates to %" PRIu64 " bytes, more than the %" PRIu64
                   " bytes of this computer's memory - %s",
                   dataBytes, ZOT_GetPhysicalMemory(), path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    if (overLimit) {
        ZOT_REPORT(5,
                   "QEL_ReportFile::Load: report inflates beyond %" PRIu64
                   " bytes, the limit for report files - %s",
                   maxInflated, path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    if (!ok) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: damaged file (content) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_DATA);
    }
    if (error) *error = 0;
    return 1;
}

std::string QEL_ReportFile::GetErrorText(uint32_t error) {
    switch (error) {
    case ZOT_CFGFILE_ERR_FORMAT:
        return "not a report file";
    case QEL_REPORTFILE_ERR_VERSION:
        return "a report file of another version";
    case ZOT_CFGFILE_ERR_CRC:
        return "bad checksum, the file is damaged";
    case ZOT_CFGFILE_ERR_DATA:
        return "damaged content";
    case ZOT_CFGFILE_ERR_TOO_LARGE:
        return "too large for a report file";
    case ZOT_CFGFILE_ERR_ARGUMENT:
        return "no file name";
    default:
        return ZOT_GetErrorText(error);
    }
}

void QEL_ReportFile::SetMaxInflatedSize(uint64_t bytes) {
    g_maxInflatedSize.store(bytes, std::memory_order_relaxed);
}

uint64_t QEL_ReportFile::GetMaxInflatedSize() {
    return g_maxInflatedSize.load(std::memory_order_relaxed);
}

uint64_t QEL_ReportFile::GetDataBytes(const ZOT_SearchReport& report) {
    if (!report.GetFilePool()) return 0;
    CountingSink counter;
    try {
        return WriteData(report, counter, nullptr) ? counter.GetBytes() : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QEL_ReportFile::EncodeData(const ZOT_SearchReport& report, std::string* out) {
    if (!out || !report.GetFilePool()) return 0;
    StringSink sink(out);
    try {
        return WriteData(report, sink, nullptr) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QEL_ReportFile::DecodeData(ZOT_SearchReport* report, const char* data, size_t length) {
    if (!report || !data || !report->GetFilePool()) return 0;
    MemorySource source(reinterpret_cast<const uint8_t*>(data), length);
    return ReadData(report, source, nullptr, false) ? 1 : 0;
}
