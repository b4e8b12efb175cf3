/*
 * Writes a ZIP archive to a descriptor: each entry gets a local header and its data, and Finish
 * appends the central directory and end records built from m_entries. Bytes collect in m_out until
 * Flush, so the current archive position is m_flushed plus the buffer's size; Patch fills in the
 * CRC and sizes a header could not know. A file needs BeginFile, WriteData calls adding up to its
 * declared size, then EndFile, while AddDir and AddLink are complete in one call. The first error
 * stays in m_error and makes later entry calls and Finish fail. The descriptor is neither synced
 * nor closed here.
 */
#include "libqel/fileops/ZOT_ZipWriter.h"

#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kZipLocalSig = 0x04034b50;
constexpr uint32_t kZipCentralSig = 0x02014b50;
constexpr uint32_t kZipEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
// The upper byte names Unix as the host, which lets readers take the upper half of the external
// attributes as a Unix mode.
constexpr uint16_t kZipMadeBy = (3 << 8) | 63; // Unix, format 6.3
constexpr uint16_t kZipNeeded = 20;
constexpr uint16_t kZipNeeded64 = 45;
constexpr uint16_t kZipFlagUtf8 = 0x800;
constexpr size_t kZipDeflateChunk = 256 * 1024;

// Appends the low 16 bits, low byte first, and drops the rest: 0x12345 becomes the bytes 45 23.
// Callers must keep lengths within 0xFFFF.
void ZipPut16(std::vector<unsigned char>* v, uint32_t x) {
    v->push_back(static_cast<unsigned char>(x));
    v->push_back(static_cast<unsigned char>(x >> 8));
}
void ZipPut32(std::vector<unsigned char>* v, uint32_t x) {
    ZipPut16(v, x & 0xFFFF);
    ZipPut16(v, x >> 16);
}
void ZipPut64(std::vector<unsigned char>* v, uint64_t x) {
    ZipPut32(v, static_cast<uint32_t>(x));
    ZipPut32(v, static_cast<uint32_t>(x >> 32));
}
// Fills a fixed array for Patch, where the ZipPut functions append to a growing header.
void ZipLe32(unsigned char* p, uint32_t x) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(x >> (8 * i));
}
void ZipLe64(unsigned char* p, uint64_t x) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(x >> (8 * i));
}

// Names with bytes above 0x7F are flagged UTF-8 only when they are valid UTF-8; others stay raw bytes.
bool ZipNeedsUtf8Flag(const std::string& name) {
    bool high = false;
    const auto* p = reinterpret_cast<const unsigned char*>(name.c_str());
    while (*p) {
        // A single invalid sequence leaves the whole name unflagged, even after valid ones.
        uint32_t n = ZOT_Utf8SequenceLength(p);
        if (n == 0) return false;
        if (n > 1) high = true;
        p += n;
    }
    return high;
}

// MS-DOS date and time in local time, held to the years the fields can carry (1980-2107).
void ZipDosTime(int64_t seconds, uint16_t* dosTime, uint16_t* dosDate) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *dosTime = 0;
        *dosDate = (1 << 5) | 1;
        return;
    }
    // tm_year counts from 1900, so 207 is 2107, the last year seven bits can hold from 1980 on.
    // Seconds are stored halved: 14:30:10 on 5 March 2024 gives the time 28672 + 960 + 5 = 29637
    // and the date 22528 + 96 + 5 = 22629.
    if (tm.tm_year > 207) {
        *dosTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        *dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *dosTime = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *dosDate = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

} // namespace

ZOT_ZipWriter::ZOT_ZipWriter(int fd, uint32_t level, uint32_t bufferSize)
    : ZOT_ZipWriter(fd, level, bufferSize, Limits{}) {}

ZOT_ZipWriter::ZOT_ZipWriter(int fd, uint32_t level, uint32_t bufferSize, const Limits& limits)
    : m_fd(fd), m_level(level > 9 ? 9 : level), m_limits(limits) {
    // Writes go out in blocks of at least 1 MiB: a write per small entry is what makes archiving slow.
    m_out.reserve(bufferSize > (1u << 20) ? bufferSize : (1u << 20));
    m_deflated.resize(kZipDeflateChunk);
    if (m_level > 0) {
        // Negative window bits ask zlib for a raw stream without its own header and checksum, the
        // form a ZIP entry holds.
        if (deflateInit2(&m_zs, static_cast<int>(m_level), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            m_error = ENOMEM;
        else
            m_zsReady = true;
    }
}

ZOT_ZipWriter::~ZOT_ZipWriter() {
    if (m_zsReady) deflateEnd(&m_zs);
}

// Keeps the first error so that its consequences do not hide it. An error of 0 is stored as EIO,
// since 0 in m_error means no failure.
int ZOT_ZipWriter::Fail(int error) {
    if (!m_error) m_error = error ? error : EIO;
    return 0;
}

int ZOT_ZipWriter::Flush() {
    size_t done = 0;
    while (done < m_out.size()) {
        ssize_t w = write(m_fd, m_out.data() + done, m_out.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return Fail(w < 0 ? errno : EIO);
        done += static_cast<size_t>(w);
    }
    // Moves the bytes from one term of the position to the other: m_flushed + m_out.size() is the
    // same before and after a flush.
    m_flushed += m_out.size();
    m_out.clear();
    return 1;
}

int ZOT_ZipWriter::Put(const void* data, size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    m_out.insert(m_out.end(), p, p + length);
    // Flushing at half the capacity leaves room for the next piece without a reallocation in the
    // usual case.
    return m_out.size() >= m_out.capacity() / 2 ? Flush() : 1;
}

// Overwrites bytes already put, wherever they are now. With m_flushed at 1000, 12 bytes for offset
// 994 go 6 to the file and 6 to the start of m_out. pwrite leaves the file position alone, so the
// next Flush still appends; on Linux this needs a descriptor opened without O_APPEND.
int ZOT_ZipWriter::Patch(uint64_t offset, const unsigned char* bytes, size_t length) {
    // The part already written goes to the file, the rest into the buffer.
    while (length > 0 && offset < m_flushed) {
        size_t n = static_cast<size_t>(m_flushed - offset < length ? m_flushed - offset : length);
        ssize_t w = pwrite(m_fd, bytes, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return Fail(w < 0 ? errno : EIO);
        bytes += w;
        offset += static_cast<uint64_t>(w);
        length -= static_cast<size_t>(w);
    }
    if (length > 0) {
        // A patch may only replace bytes, never extend the archive.
        if (offset - m_flushed + length > m_out.size()) return Fail(EINVAL);
        memcpy(m_out.data() + (offset - m_flushed), bytes, length);
    }
    return 1;
}

int ZOT_ZipWriter::Begin(const std::string& name, uint32_t mode, int64_t mtime, uint64_t size, uint16_t method) {
    if (m_error || m_finished || m_inFile) return Fail(m_error ? m_error : EINVAL);
    if (name.empty() || name.size() > 0xFFFF - 1) return Fail(ENAMETOOLONG);
    Entry e{};
    e.name = name;
    e.offset = m_flushed + m_out.size();
    e.size = size;
    e.method = method;
    e.flags = ZipNeedsUtf8Flag(name) ? kZipFlagUtf8 : 0;
    // The Unix mode goes into the upper half and the DOS folder bit into the lower: a folder with
    // mode 0755 gives 0x41ED0010.
    e.external = (mode & 0xFFFF) << 16 | (S_ISDIR(mode) ? 0x10 : 0);
    ZipDosTime(mtime, &e.dosTime, &e.dosDate);
    e.mtime = static_cast<uint32_t>(mtime < 0 ? 0 : (mtime > 0x7FFFFFFF ? 0x7FFFFFFF : mtime));
    // Must be settled now from the declared size, because the space for 64-bit sizes cannot be
    // inserted once data follows the header.
    e.zip64Local = size >= m_limits.entrySize;

    std::vector<unsigned char> h;
    h.reserve(30 + name.size() + 29);
    ZipPut32(&h, kZipLocalSig);
    ZipPut16(&h, e.zip64Local ? kZipNeeded64 : kZipNeeded);
    ZipPut16(&h, e.flags);
    ZipPut16(&h, e.method);
    ZipPut16(&h, e.dosTime);
    ZipPut16(&h, e.dosDate);
    ZipPut32(&h, 0); // CRC-32, written back at the end of the entry
    ZipPut32(&h, e.zip64Local ? 0xFFFFFFFF : 0);
    ZipPut32(&h, e.zip64Local ? 0xFFFFFFFF : 0);
    ZipPut16(&h, static_cast<uint32_t>(name.size()));
    // Extra field length: 9 bytes for the time (4 of header, 1 of flags, 4 of seconds) and, with
    // ZIP64, 20 more (4 of header, two sizes of 8).
    ZipPut16(&h, (e.zip64Local ? 20 : 0) + 9);
    h.insert(h.end(), name.begin(), name.end());
    if (e.zip64Local) {
        ZipPut16(&h, 0x0001);
        ZipPut16(&h, 16);
        ZipPut64(&h, 0);
        ZipPut64(&h, 0);
    }
    ZipPut16(&h, 0x5455); // extended time: the modification time in seconds
    ZipPut16(&h, 5);
    h.push_back(1);
    ZipPut32(&h, e.mtime);
    m_entries.push_back(std::move(e));
    if (!Put(h.data(), h.size())) return 0;
    m_inFile = true;
    m_fileLeft = size;
    m_crc = crc32(0L, Z_NULL, 0);
    if (method == 8 && deflateReset(&m_zs) != Z_OK) return Fail(ENOMEM);
    return 1;
}

int ZOT_ZipWriter::BeginFile(const std::string& name, uint32_t mode, int64_t mtime, uint64_t size) {
    return Begin(name, S_IFREG | (mode & 07777), mtime, size, m_zsReady ? 8 : 0);
}

// Runs deflate until the input is used up, passing each filled m_deflated on to Put. Z_BUF_ERROR
// is no failure here: it only says that a call had nothing left to do.
int ZOT_ZipWriter::Deflate(const void* data, size_t length, int flush) {
    m_zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_zs.avail_in = static_cast<uInt>(length);
    for (;;) {
        m_zs.next_out = m_deflated.data();
        m_zs.avail_out = static_cast<uInt>(m_deflated.size());
        int rc = deflate(&m_zs, flush);
        if (rc == Z_STREAM_ERROR) return Fail(EIO);
        size_t produced = m_deflated.size() - m_zs.avail_out;
        if (produced && !Put(m_deflated.data(), produced)) return 0;
        m_entries.back().compressed += produced;
        // A full output buffer may mean that more is pending, so without Z_FINISH the loop ends
        // only when room was left over. With Z_FINISH only Z_STREAM_END shows that the tail is
        // out.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (m_zs.avail_in == 0 && m_zs.avail_out != 0)) return 1;
    }
}

int ZOT_ZipWriter::WriteData(const void* data, size_t length) {
    if (m_error || !m_inFile) return Fail(m_error ? m_error : EINVAL);
    // The declared size is binding: one byte too many fails here, one too few in EndFile, and
    // either error ends the use of the writer.
    if (length > m_fileLeft) return Fail(EINVAL);
    m_fileLeft -= length;
    // A deflate call takes at most 4 GiB at once.
    const auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        size_t n = length > (1u << 30) ? (1u << 30) : length;
        m_crc = crc32(m_crc, p, static_cast<uInt>(n));
        if (m_entries.back().method == 8) {
            if (!Deflate(p, n, Z_NO_FLUSH)) return 0;
        } else {
            if (!Put(p, n)) return 0;
            m_entries.back().compressed += n;
        }
        p += n;
        length -= n;
    }
    return 1;
}

int ZOT_ZipWriter::EndFile(uint32_t* crc) {
    if (m_error || !m_inFile) return Fail(m_error ? m_error : EINVAL);
    if (m_fileLeft != 0) return Fail(EINVAL);
    Entry& e = m_entries.back();
    // Has to come before the sizes are written back, as the last compressed bytes are only counted
    // here.
    if (e.method == 8 && !Deflate(nullptr, 0, Z_FINISH)) return 0;
    m_inFile = false;
    e.crc = static_cast<uint32_t>(m_crc);
    // Compressed data can outgrow its source, so an entry begun with 32-bit sizes may still end up
    // too large for them.
    if (!e.zip64Local && (e.size >= 0xFFFFFFFF || e.compressed >= 0xFFFFFFFF)) return Fail(EFBIG);
    unsigned char fields[12];
    ZipLe32(fields, e.crc);
    ZipLe32(fields + 4, e.zip64Local ? 0xFFFFFFFF : static_cast<uint32_t>(e.compressed));
    ZipLe32(fields + 8, e.zip64Local ? 0xFFFFFFFF : static_cast<uint32_t>(e.size));
    // The CRC follows 14 bytes of signature, versions, flags, method and times; the compressed and
    // full sizes come right after it.
    if (!Patch(e.offset + 14, fields, sizeof fields)) return 0;
    if (e.zip64Local) {
        unsigned char sizes[16];
        ZipLe64(sizes, e.size);
        ZipLe64(sizes + 8, e.compressed);
        // Skips the fixed header of 30 bytes, the name and the 4-byte header of the extra field:
        // for a 3-byte name that is offset + 37.
        if (!Patch(e.offset + 30 + e.name.size() + 4, sizes, sizeof sizes)) return 0;
    }
    if (crc) *crc = e.crc;
    return 1;
}

// The name is stored as given; no final '/' is added here.
int ZOT_ZipWriter::AddDir(const std::string& name, uint32_t mode, int64_t mtime) {
    if (!Begin(name, S_IFDIR | (mode & 07777), mtime, 0, 0)) return 0;
    return EndFile(nullptr);
}

// The target is the entry's data, stored uncompressed, and the S_IFLNK mode is what marks it as a
// link.
int ZOT_ZipWriter::AddLink(const std::string& name, const std::string& target, uint32_t mode, int64_t mtime) {
    if (!Begin(name, S_IFLNK | (mode & 07777), mtime, target.size(), 0)) return 0;
    if (!WriteData(target.data(), target.size())) return 0;
    return EndFile(nullptr);
}

int ZOT_ZipWriter::Finish() {
    if (m_error || m_finished || m_inFile) return Fail(m_error ? m_error : EINVAL);
    // Set before anything is written, so a Finish that fails midway cannot be repeated and append
    // a second directory.
    m_finished = true;
    const uint64_t cdOffset = m_flushed + m_out.size();
    std::vector<unsigned char> h;
    for (const Entry& e : m_entries) {
        const bool sizes64 = e.zip64Local || e.size >= 0xFFFFFFFF || e.compressed >= 0xFFFFFFFF;
        const bool offset64 = e.offset >= m_limits.offset;
        // Only the values that do not fit are listed, in the fixed order size, compressed size,
        // offset. With all three that is 24 bytes, and the extra fields take 4 + 24 + 9 = 37.
        const uint32_t extra64 = (sizes64 ? 16 : 0) + (offset64 ? 8 : 0);
        h.clear();
        ZipPut32(&h, kZipCentralSig);
        ZipPut16(&h, kZipMadeBy);
        ZipPut16(&h, extra64 ? kZipNeeded64 : kZipNeeded);
        ZipPut16(&h, e.flags);
        ZipPut16(&h, e.method);
        ZipPut16(&h, e.dosTime);
        ZipPut16(&h, e.dosDate);
        ZipPut32(&h, e.crc);
        ZipPut32(&h, sizes64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.compressed));
        ZipPut32(&h, sizes64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.size));
        ZipPut16(&h, static_cast<uint32_t>(e.name.size()));
        ZipPut16(&h, (extra64 ? 4 + extra64 : 0) + 9);
        ZipPut16(&h, 0); // comment
        ZipPut16(&h, 0); // disk
        ZipPut16(&h, 0); // internal attributes
        ZipPut32(&h, e.external);
        ZipPut32(&h, offset64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.offset));
        h.insert(h.end(), e.name.begin(), e.name.end());
        if (extra64) {
            ZipPut16(&h, 0x0001);
            ZipPut16(&h, extra64);
            if (sizes64) {
                ZipPut64(&h, e.size);
                ZipPut64(&h, e.compressed);
            }
            if (offset64) ZipPut64(&h, e.offset);
        }
        ZipPut16(&h, 0x5455);
        ZipPut16(&h, 5);
        h.push_back(1);
        ZipPut32(&h, e.mtime);
        if (!Put(h.data(), h.size())) return 0;
    }
    const uint64_t cdEnd = m_flushed + m_out.size();
    const uint64_t cdSize = cdEnd - cdOffset;
    const uint64_t count = m_entries.size();
    const bool end64 = count >= m_limits.entryCount || count >= 0xFFFF || cdOffset >= m_limits.offset ||
                       cdOffset >= 0xFFFFFFFF || cdSize >= 0xFFFFFFFF;
    h.clear();
    if (end64) {
        ZipPut32(&h, kZip64EndSig);
        // Counts the record's bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        ZipPut64(&h, 44);
        ZipPut16(&h, kZipMadeBy);
        ZipPut16(&h, kZipNeeded64);
        ZipPut32(&h, 0);
        ZipPut32(&h, 0);
        ZipPut64(&h, count);
        ZipPut64(&h, count);
        ZipPut64(&h, cdSize);
        ZipPut64(&h, cdOffset);
        ZipPut32(&h, kZip64LocatorSig);
        ZipPut32(&h, 0);
        // The ZIP64 end record starts where the directory ends, so cdEnd is taken before the
        // record is put.
        ZipPut64(&h, cdEnd);
        ZipPut32(&h, 1);
    }
    ZipPut32(&h, kZipEndSig);
    ZipPut16(&h, 0);
    ZipPut16(&h, 0);
    // With ZIP64 in use, all four fields carry their maximum, which sends readers to the 64-bit
    // record.
    ZipPut16(&h, end64 ? 0xFFFF : static_cast<uint32_t>(count));
    ZipPut16(&h, end64 ? 0xFFFF : static_cast<uint32_t>(count));
    ZipPut32(&h, end64 ? 0xFFFFFFFF : static_cast<uint32_t>(cdSize));
    ZipPut32(&h, end64 ? 0xFFFFFFFF : static_cast<uint32_t>(cdOffset));
    ZipPut16(&h, 0);
    if (!Put(h.data(), h.size())) return 0;
    return Flush();
}
