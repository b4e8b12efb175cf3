// ZOT_PdfSpool: a private temporary file that finished page content is moved to, so a long document
// keeps only its current page in memory. The file has no name (unlinked at once): it disappears with
// its descriptor, also when the process dies. Content is appended in segments (optionally deflated on
// the way) and read back by offset when the document is written.
//
// Deflated segments are raw deflate data (no zlib header or checksum). A segment ended as not final
// stops on a byte boundary with nothing open, so a later segment can continue it: the two read one
// after the other are one deflate stream. The caller wraps them in the zlib header and the Adler-32
// of all their input (adler32_combine of the segments' checksums) to make a /FlateDecode stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ZOT_PdfSpool {
public:
    ZOT_PdfSpool();
    ~ZOT_PdfSpool();
    ZOT_PdfSpool(const ZOT_PdfSpool&) = delete;
    ZOT_PdfSpool& operator=(const ZOT_PdfSpool&) = delete;

    // Creates the file in the folder (TMPDIR, else /tmp, when folder is null or empty). 1, or 0 with a
    // log line; the errno is kept for GetErrno.
    int Open(const char* folder);
    // Closes the file, which frees its space. Reads fail afterwards.
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

    // A segment is BeginSegment, any number of Write calls, EndSegment. Each returns 1, or 0 with a log
    // line once writing failed; after a failure every later call fails too.
    int BeginSegment(bool deflate);
    int Write(const void* data, size_t size);
    // Where the stored bytes of the segment are and how many there are; final ends the deflate data
    // (its last block), else it may be continued by another segment.
    int EndSegment(uint64_t* offset, uint64_t* length, bool final = true);
    // Of the last segment ended: the Adler-32 and the size of what was written into it.
    [[nodiscard]] uint32_t GetSegmentAdler() const { return m_adler; }
    [[nodiscard]] uint64_t GetSegmentInput() const { return m_input; }

    // Reads exactly size stored bytes at offset. 1, or 0 with errno kept (short file: EIO).
    int ReadAt(uint64_t offset, void* buffer, size_t size);

    // Bytes stored so far.
    [[nodiscard]] uint64_t GetSize() const { return m_size; }
    // errno of the first failure, 0 while all went well.
    [[nodiscard]] int GetErrno() const { return m_errno; }
    [[nodiscard]] const std::string& GetFolder() const { return m_folder; }

private:
    int Fail(const char* caller, int error);
    int Put(const void* data, size_t size);
    int Flush();

    struct Deflater;
    int m_fd = -1;
    int m_errno = 0;
    std::string m_folder;
    uint64_t m_size = 0;         // bytes stored, those still in m_buffer included
    uint64_t m_flushed = 0;      // bytes already in the file
    uint64_t m_segmentStart = 0; // offset of the open segment
    bool m_inSegment = false;
    uint32_t m_adler = 1;
    uint64_t m_input = 0;
    bool m_deflate = false;
    std::unique_ptr<unsigned char[]> m_buffer; // pending bytes, written in large pieces
    size_t m_used = 0;
    std::unique_ptr<Deflater> m_deflater; // kept between segments: zlib's state is costly to set up
};
