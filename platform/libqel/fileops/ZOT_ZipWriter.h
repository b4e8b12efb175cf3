// ZOT_ZipWriter: writes the bytes of a ZIP archive to a file descriptor: deflated or stored files,
// folders and symbolic links with Unix modes and times, and ZIP64 records where sizes, offsets or the
// number of entries need them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// One deflate stream is reset for every file (no allocation per entry) and the output goes through one
// large buffer, so many small files cost little more than their bytes. A file's sizes and CRC-32 are
// written back into its local header once its data is complete, so the archive needs no data
// descriptors; the descriptor must therefore be seekable (a regular file) and start empty. Names are
// stored as given (bytes); valid UTF-8 names with non-ASCII bytes are flagged as UTF-8. Not
// thread-safe. The caller checks names (relative, no "..") and closes the descriptor.
class ZOT_ZipWriter {
public:
    // Sizes from which an entry or the archive takes ZIP64 records (the format's limits by default).
    struct Limits {
        uint64_t entrySize = 0xF0000000ull;   // file size (with room for deflate's growth)
        uint64_t offset = 0xFFFFFFFFull;      // local header or central directory offset
        uint32_t entryCount = 0xFFFF;         // entries in the archive
    };

    // level: 0 stores, 1-9 deflate.
    ZOT_ZipWriter(int fd, uint32_t level, uint32_t bufferSize);
    ZOT_ZipWriter(int fd, uint32_t level, uint32_t bufferSize, const Limits& limits);
    ~ZOT_ZipWriter();
    ZOT_ZipWriter(const ZOT_ZipWriter&) = delete;
    ZOT_ZipWriter& operator=(const ZOT_ZipWriter&) = delete;

    // Starts a file entry of exactly size bytes (the caller feeds that many to WriteData).
    int BeginFile(const std::string& name, uint32_t mode, int64_t mtime, uint64_t size);
    int WriteData(const void* data, size_t length);
    // Ends the file entry; its CRC-32 in *crc. 0 when fewer or more bytes came than announced.
    int EndFile(uint32_t* crc);
    // A folder entry (the name ends with '/') and a link entry (the target is its data).
    int AddDir(const std::string& name, uint32_t mode, int64_t mtime);
    int AddLink(const std::string& name, const std::string& target, uint32_t mode, int64_t mtime);
    // Writes the central directory and the end records, and everything still buffered. 1 when every
    // byte went out; after it the writer takes nothing more.
    int Finish();

    // errno of the first write that failed (0 when none); once set, every call fails.
    [[nodiscard]] int GetError() const { return m_error; }
    [[nodiscard]] uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_entries.size()); }

private:
    struct Entry {
        std::string name;
        uint64_t offset;     // of the local header
        uint64_t size;       // bytes before compression
        uint64_t compressed; // bytes stored
        uint32_t crc;
        uint32_t external;   // Unix mode << 16, plus the folder bit
        uint16_t method;
        uint16_t flags;
        uint16_t dosTime;
        uint16_t dosDate;
        uint32_t mtime;      // seconds, for the extended time field
        bool zip64Local;     // the local header carries a ZIP64 field
    };

    int Begin(const std::string& name, uint32_t mode, int64_t mtime, uint64_t size, uint16_t method);
    int Deflate(const void* data, size_t length, int flush);
    int Put(const void* data, size_t length);
    int Flush();
    // Writes len bytes at an absolute offset of the archive, in the buffer when still there.
    int Patch(uint64_t offset, const unsigned char* bytes, size_t length);
    int Fail(int error);

    int m_fd;
    uint32_t m_level;
    Limits m_limits;
    z_stream m_zs{};
    bool m_zsReady = false;
    std::vector<unsigned char> m_out;  // output not yet written
    std::vector<unsigned char> m_deflated;
    uint64_t m_flushed = 0;            // archive bytes already written to the descriptor
    std::vector<Entry> m_entries;
    bool m_inFile = false;
    uint64_t m_fileLeft = 0;
    uLong m_crc = 0;
    int m_error = 0;
    bool m_finished = false;
};
