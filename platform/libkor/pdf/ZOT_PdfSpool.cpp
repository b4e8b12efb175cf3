/*
 * Keeps page data in a temporary file without a name, as segments that are stored plain or
 * deflated. The order of calls is Open, then BeginSegment, Write and EndSegment for each segment;
 * EndSegment hands out the offset and length that ReadAt takes later. Output passes through one
 * memory buffer, and ReadAt flushes it when the wanted range is not yet on disk. The first write
 * error is kept in m_errno and makes later segment calls fail until Open starts afresh.
 */
#include "libkor/pdf/ZOT_PdfSpool.h"

#include "libkor/files/ZOT_ReadAllAt.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr size_t kDeflateOut = 64 * 1024;

} // namespace

// The zlib state with its output buffer, kept from one segment to the next. The ready flag is set
// after a successful deflateInit2, so the destructor does not end a stream that never began.
struct ZOT_PdfSpool::Deflater {
    z_stream stream{};
    bool ready = false;
    unsigned char out[kDeflateOut];

    ~Deflater() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
};

ZOT_PdfSpool::ZOT_PdfSpool() = default;

ZOT_PdfSpool::~ZOT_PdfSpool() {
    Close();
}

// Records and logs the first error only; later failures just return 0. An error of 0 becomes EIO,
// since 0 in m_errno means that all is well.
int ZOT_PdfSpool::Fail(const char* caller, int error) {
    if (m_errno == 0) {
        m_errno = error ? error : EIO;
        ZOT_REPORT(5, "ZOT_PdfSpool::%s: cannot write the page spool in %s (%s)", caller, m_folder.c_str(),
                   strerror(m_errno));
    }
    return 0;
}

int ZOT_PdfSpool::Open(const char* folder) {
    // Lets a spool be opened again: the old file goes, and the counters and the kept error start
    // from zero.
    Close();
    m_errno = 0;
    m_size = m_flushed = m_segmentStart = 0;
    m_used = 0;
    m_inSegment = false;
    if (folder && *folder) {
        m_folder = folder;
    } else {
        const char* tmp = getenv("TMPDIR");
        m_folder = tmp && *tmp ? tmp : "/tmp";
    }
    m_fd = open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // Some file systems have no anonymous files: a named one, removed at once, does the same.
        std::string pattern = m_folder + "/.trov-pdfspool-XXXXXX";
        m_fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd >= 0) {
            unlink(pattern.c_str());
        }
    }
    if (m_fd < 0) {
        m_errno = errno;
        ZOT_REPORT(5, "ZOT_PdfSpool::Open: cannot create the page spool in %s (%s)", m_folder.c_str(),
                   strerror(m_errno));
        return 0;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique<unsigned char[]>(kBufferSize);
    }
    return 1;
}

// May be called repeatedly. Bytes still in the buffer are dropped, as the nameless file disappears
// with its descriptor.
void ZOT_PdfSpool::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_used = 0;
    m_inSegment = false;
}

int ZOT_PdfSpool::Flush() {
    if (m_used == 0) {
        return 1;
    }
    if (!ZOT_WriteAll(m_fd, m_buffer.get(), m_used)) {
        return Fail("Write", errno);
    }
    // While the spool is open, m_flushed + m_used equals m_size; ReadAt relies on this to tell
    // what is on disk.
    m_flushed += m_used;
    m_used = 0;
    return 1;
}

int ZOT_PdfSpool::Put(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // Flushes when more data meets a full buffer, not when it becomes full: 300 KiB put into
        // an empty buffer writes 256 KiB and leaves 44 KiB waiting.
        if (m_used == kBufferSize && !Flush()) {
            return 0;
        }
        size_t n = std::min(size, kBufferSize - m_used);
        memcpy(m_buffer.get() + m_used, bytes, n);
        m_used += n;
        m_size += n;
        bytes += n;
        size -= n;
    }
    return 1;
}

int ZOT_PdfSpool::BeginSegment(bool deflate) {
    if (m_fd < 0) {
        return Fail("BeginSegment", EBADF);
    }
    if (m_errno) {
        return 0;
    }
    if (deflate) {
        if (!m_deflater) {
            m_deflater = std::make_unique<Deflater>();
        }
        // Raw deflate: the caller writes the zlib wrapper around one or more segments.
        int rc = m_deflater->ready ? deflateReset(&m_deflater->stream)
                                   : deflateInit2(&m_deflater->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15,
                                                  8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) {
            ZOT_REPORT(5, "ZOT_PdfSpool::BeginSegment: zlib error %d", rc);
            return Fail("BeginSegment", ENOMEM);
        }
        m_deflater->ready = true;
    }
    m_deflate = deflate;
    m_inSegment = true;
    // Offsets count from the start of the spool and include bytes still in the buffer.
    m_segmentStart = m_size;
    // The checksum's starting value is 1. Only deflated segments carry it further; a plain one
    // leaves it there.
    m_adler = static_cast<uint32_t>(adler32(0L, Z_NULL, 0));
    m_input = 0;
    return 1;
}

int ZOT_PdfSpool::Write(const void* data, size_t size) {
    if (!m_inSegment || m_errno) {
        // After an earlier error this fails quietly. A call outside a segment is itself recorded
        // as an error and so blocks the segments that follow.
        return m_errno ? 0 : Fail("Write", EINVAL);
    }
    // Counts bytes before compression, whereas m_size counts them as stored.
    m_input += size;
    if (!m_deflate) {
        return Put(data, size);
    }
    z_stream& z = m_deflater->stream;
    // zlib counts in uInt: feed large pieces in parts.
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        size_t part = std::min<size_t>(size, 1u << 30);
        // Taken over the uncompressed bytes, which is what the trailer of a zlib wrapper needs.
        m_adler = static_cast<uint32_t>(adler32(m_adler, bytes, static_cast<uInt>(part)));
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = static_cast<uInt>(part);
        // Each round offers an empty output buffer, until zlib has taken the whole part. It may
        // hold back some output, which EndSegment fetches.
        while (z.avail_in > 0) {
            z.next_out = m_deflater->out;
            z.avail_out = kDeflateOut;
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) {
                return Fail("Write", EIO);
            }
            if (!Put(m_deflater->out, kDeflateOut - z.avail_out)) {
                return 0;
            }
        }
        bytes += part;
        size -= part;
    }
    return 1;
}

int ZOT_PdfSpool::EndSegment(uint64_t* offset, uint64_t* length, bool final) {
    if (!m_inSegment || m_errno) {
        return m_errno ? 0 : Fail("EndSegment", EINVAL);
    }
    if (m_deflate) {
        z_stream& z = m_deflater->stream;
        z.next_in = nullptr;
        z.avail_in = 0;
        // A full flush ends on a byte boundary and leaves nothing for later data to refer back to.
        const int flush = final ? Z_FINISH : Z_FULL_FLUSH;
        bool done = false;
        while (!done) {
            z.next_out = m_deflater->out;
            z.avail_out = kDeflateOut;
            int rc = deflate(&z, flush);
            // Z_BUF_ERROR only means there was nothing more to do. It comes up when the previous
            // round ended exactly at the end of the output buffer.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                return Fail("EndSegment", EIO);
            }
            if (!Put(m_deflater->out, kDeflateOut - z.avail_out)) {
                return 0;
            }
            // A final segment runs until zlib reports the end of the stream. Otherwise unused room
            // in the output shows that the flush is complete: 150 KiB of pending output takes
            // rounds of 64, 64 and 22.
            done = final ? rc == Z_STREAM_END : z.avail_out > 0;
        }
    }
    m_inSegment = false;
    *offset = m_segmentStart;
    *length = m_size - m_segmentStart;
    return 1;
}

int ZOT_PdfSpool::ReadAt(uint64_t offset, void* buffer, size_t size) {
    if (m_fd < 0) {
        // Errors of the call itself go to errno and not to m_errno, so a bad range leaves the
        // spool usable.
        errno = EBADF;
        return 0;
    }
    if (offset + size > m_size) {
        errno = EINVAL;
        return 0;
    }
    // With 256 KiB on disk and 300 KiB in all, reading 80 KiB at 200 KiB needs the flush, while
    // reading 50 KiB there does not.
    if (offset + size > m_flushed && !Flush()) {
        errno = m_errno;
        return 0;
    }
    return ZOT_ReadAllAt(m_fd, buffer, size, offset);
}
