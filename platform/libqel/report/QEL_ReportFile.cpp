#include "libqel/report/QEL_ReportFile.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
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
#include <sys/mman.h>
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
// Fewest bytes one entry of a section takes: a path (id, length), an owner (id, files, space, length), a
// result (its record and at least one name byte).
constexpr uint64_t kMinPathBytes = 8;
constexpr uint64_t kMinOwnerBytes = 20;
constexpr uint64_t kMinResultBytes = kRecordSize + 1;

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

bool WriteHead(const ZOT_SearchReport& report, Sink& sink) {
    ZOT_ConfigObj head("Report");
    std::vector<uint8_t> bytes;
    if (!report.SerializeHeader(&head) || !ZOT_ConfigCodec::Encode(head, bytes) ||
        bytes.size() > kMaxHeaderTree)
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

// The CRC of a mapped file, computed in chunks right behind the reader, while the bytes are still in
// the cache (one pass over the file instead of two).
class CrcTracker {
public:
    explicit CrcTracker(const uint8_t* start) : m_pos(start) {}
    void Advance(const uint8_t* upTo) {
        if (static_cast<size_t>(upTo - m_pos) >= kChunk) {
            m_crc = ZOT_Crc32(m_crc, m_pos, static_cast<size_t>(upTo - m_pos));
            m_pos = upTo;
        }
    }
    uint32_t Finish(const uint8_t* end) {
        m_crc = ZOT_Crc32(m_crc, m_pos, static_cast<size_t>(end - m_pos));
        m_pos = end;
        return m_crc;
    }

private:
    static constexpr size_t kChunk = 256u << 10;
    const uint8_t* m_pos;
    uint32_t m_crc = 0;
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
    MemorySource(const uint8_t* data, size_t length, CrcTracker* crc = nullptr)
        : m_data(data), m_left(length), m_crc(crc) {}
    const uint8_t* Take(size_t n) override {
        if (n > m_left) return nullptr;
        const uint8_t* p = m_data;
        m_data += n;
        m_left -= n;
        if (m_crc) m_crc->Advance(m_data);
        return p;
    }
    bool AtEnd() override { return m_left == 0; }
    [[nodiscard]] uint64_t MaxLeft() const override { return m_left; }

private:
    const uint8_t* m_data;
    size_t m_left;
    CrcTracker* m_crc;
};

class InflateSource : public Source {
public:
    InflateSource(const uint8_t* data, size_t length, CrcTracker* crc, uint64_t maxInflated)
        : m_in(data), m_inLeft(length), m_crc(crc), m_maxInflated(maxInflated) {}
    ~InflateSource() override {
        if (m_started) inflateEnd(&m_stream);
    }
    bool Init() {
        try {
            m_window.resize(kInflateWindow);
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
        if (m_pos != m_end) return false;
        // The stream must end here, with no compressed bytes after it.
        while (!m_finished) {
            m_pos = m_end = 0;
            if (!Inflate() || m_end != 0) return false;
        }
        return m_inLeft == 0;
    }
    [[nodiscard]] uint64_t MaxLeft() const override {
        return (m_end - m_pos) + (m_maxInflated > m_inflated ? m_maxInflated - m_inflated : 0);
    }
    [[nodiscard]] bool OverLimit() const override { return m_overLimit; }
    bool Fits(uint64_t n) override {
        if (n <= MaxLeft()) return true;
        // A stream that has not ended may really hold that much: the limit, not damage, stops it.
        m_overLimit = m_overLimit || !m_finished;
        return false;
    }

private:
    bool Inflate() {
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
        m_crc->Advance(m_in);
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

    const uint8_t* m_in;
    size_t m_inLeft;
    CrcTracker* m_crc;
    uint64_t m_maxInflated;
    uint64_t m_inflated = 0; // bytes the stream gave so far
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

bool ReadHead(ZOT_SearchReport* report, Source& source) {
    uint32_t tag = 0, length = 0;
    if (!source.TakeU32(&tag) || tag != kTagHead || !source.TakeU32(&length) || length > kMaxHeaderTree)
        return false;
    const uint8_t* bytes = source.Take(length);
    std::unique_ptr<ZOT_ConfigObj> head;
    return bytes && ZOT_ConfigCodec::Decode(bytes, length, &head) && report->DeserializeHeader(head.get());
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

bool ReadResults(ZOT_SearchReport* report, Source& source, ZOT_ProgressObj* progress) {
    uint32_t tag = 0, count = 0;
    if (!source.TakeU32(&tag) || tag != kTagResults || !source.TakeU32(&count) ||
        count > ZOT_SearchFilePool::MAX_RESULTS || !source.Fits(count * kMinResultBytes))
        return false;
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
                e.dataLength > ZOT_SearchFilePool::MAX_TEXT_LENGTH || r.type > ZOT_RESULT_TYPE_DIRECTORY ||
                !paths->GetPath(r.pathId))
                return false;
            textTotal += e.nameLength + e.ruleLength + e.dataLength;
        }
        uint32_t textLength = 0;
        if (!source.TakeU32(&textLength) || textLength != textTotal || textLength > kMaxBlockText)
            return false;
        const uint8_t* texts = source.Take(textLength);
        if (!texts) return false;
        for (uint32_t i = 0; i < n; ++i) {
            Entry& e = entries[i];
            tagZOT_FILE_FIND_RESULT& r = e.record;
            r.fileName = reinterpret_cast<const char*>(texts);
            texts += e.nameLength;
            if (r.ruleName) {
                r.ruleName = reinterpret_cast<const char*>(texts);
                texts += e.ruleLength;
            }
            if (r.ruleData) {
                r.ruleData = reinterpret_cast<const char*>(texts);
                texts += e.dataLength;
            }
            if (HasNul(reinterpret_cast<const uint8_t*>(r.fileName), e.nameLength) ||
                (r.ruleName && HasNul(reinterpret_cast<const uint8_t*>(r.ruleName), e.ruleLength)) ||
                (r.ruleData && HasNul(reinterpret_cast<const uint8_t*>(r.ruleData), e.dataLength)))
                return false;
            if (!pool->AddResult(r, e.nameLength, e.ruleLength, e.dataLength, nullptr)) return false;
        }
        done += n;
        Report(progress, done, count);
    }
    uint32_t endCount = 0;
    return source.TakeU32(&tag) && tag == kTagEnd && source.TakeU32(&endCount) && endCount == count;
}

bool ReadData(ZOT_SearchReport* report, Source& source, ZOT_ProgressObj* progress) {
    std::unordered_set<uint32_t> owners;
    try {
        return ReadDirs(report, source) && ReadOwners(report, source, &owners) &&
               ReadResults(report, source, progress) && source.AtEnd();
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "QEL_ReportFile: out of memory while reading a report");
        return false;
    }
}

// A read-only map of a whole file, unmapped and closed on destruction.
class MappedFile {
public:
    ~MappedFile() {
        if (m_data) munmap(m_data, m_size);
        if (m_fd >= 0) close(m_fd);
    }
    // 0 or the errno / ZOT_CFGFILE_ERR_* code.
    uint32_t Open(const char* path) {
        m_fd = open(path, O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return static_cast<uint32_t>(errno);
        struct stat info {};
        if (fstat(m_fd, &info) != 0) return static_cast<uint32_t>(errno);
        if (!S_ISREG(info.st_mode)) return EISDIR;
        m_size = static_cast<size_t>(info.st_size);
        if (m_size < kFileHeaderSize + kTrailerSize) return ZOT_CFGFILE_ERR_FORMAT;
        void* data = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_fd, 0);
        if (data == MAP_FAILED) return static_cast<uint32_t>(errno);
        m_data = static_cast<uint8_t*>(data);
        madvise(m_data, m_size, MADV_SEQUENTIAL);
        return 0;
    }
    [[nodiscard]] const uint8_t* Data() const { return m_data; }
    [[nodiscard]] size_t Size() const { return m_size; }

private:
    int m_fd = -1;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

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
        FileSink sink(out.GetFd(), compress != 0);
        uint8_t header[kFileHeaderSize];
        memcpy(header, kMagic, sizeof(kMagic));
        ZOT_PutU32(header + 8, FORMAT_VERSION);
        ZOT_PutU32(header + 12, compress ? FLAG_ZLIB : 0);
        bool ok = false;
        try {
            ok = sink.Init() && sink.Put(header, sizeof(header)) && sink.StartBody() &&
                 WriteHead(report, sink) && WriteData(report, sink, progress) && sink.Finish();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok) code = sink.GetErrno() ? static_cast<uint32_t>(sink.GetErrno()) : ZOT_CFGFILE_ERR_DATA;
    }
    if (code == 0) code = out.Commit();
    if (code != 0) {
        out.Discard();
        ZOT_REPORT(5, "QEL_ReportFile::Save: cannot write %s: %s (ERR:%" PRIu32 ")", path,
                   ZOT_GetErrorText(static_cast<uint32_t>(code)).c_str(), code);
        return Fail(error, code);
    }
    if (error) *error = 0;
    return 1;
}

int QEL_ReportFile::Load(ZOT_SearchReport* report, const char* path, ZOT_ProgressObj* progress,
                         uint32_t* error) {
    if (!report || !path || !*path || !report->GetFilePool()) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    MappedFile file;
    if (const uint32_t code = file.Open(path)) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: cannot read %s: %s (ERR:%" PRIu32 ")", path,
                   ZOT_GetErrorText(static_cast<uint32_t>(code)).c_str(), code);
        return Fail(error, code);
    }
    const uint8_t* data = file.Data();
    const size_t size = file.Size();
    const uint32_t flags = ZOT_GetU32(data + 12);
    if (memcmp(data, kMagic, sizeof(kMagic)) != 0 || ZOT_GetU32(data + 8) != FORMAT_VERSION ||
        (flags & ~FLAG_ZLIB)) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: not a report file of this version - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_FORMAT);
    }
    // The checksum is taken while reading; a file that does not parse is checked in full, so that damage
    // is reported as such whichever check meets it first.
    const size_t covered = size - kTrailerSize;
    const uint8_t* body = data + kFileHeaderSize;
    const size_t bodyLength = covered - kFileHeaderSize;
    CrcTracker crc(data);
    const uint64_t maxInflated = GetMaxInflatedSize();
    bool ok;
    bool overLimit = false;
    try {
        if (flags & FLAG_ZLIB) {
            InflateSource source(body, bodyLength, &crc, maxInflated);
            ok = source.Init() && ReadHead(report, source) && ReadData(report, source, progress);
            overLimit = !ok && source.OverLimit();
        } else {
            MemorySource source(body, bodyLength, &crc);
            ok = ReadHead(report, source) && ReadData(report, source, progress);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    const uint32_t computed = ok ? crc.Finish(data + covered) : CrcTracker(data).Finish(data + covered);
    if (computed != ZOT_GetU32(data + covered)) {
        ZOT_REPORT(5, "QEL_ReportFile::Load: damaged file (checksum) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_CRC);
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

void QEL_ReportFile::SetMaxInflatedSize(uint64_t bytes) {
    g_maxInflatedSize.store(bytes, std::memory_order_relaxed);
}

uint64_t QEL_ReportFile::GetMaxInflatedSize() {
    return g_maxInflatedSize.load(std::memory_order_relaxed);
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
    return ReadData(report, source, nullptr) ? 1 : 0;
}
