// ZOT_HttpFileCache: static files of the web interface kept in memory with their validators.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// One file as it was read: never changed after, shared by every answer that sends it.
struct ZOT_HttpStaticFile {
    std::string body;
    std::string etag;         // strong, quoted: "size-mtime-hash"
    std::string lastModified; // the HTTP date of the modification time
    time_t modified = 0;
    // What tells a changed file: checked against lstat on every use.
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changeNs = 0;
    int64_t modifyNs = 0;
};

// Process-wide. Every Load looks the file up with lstat and reads it again when its identity, size or
// times changed, so that a replaced file is served at once. Links and other non-regular files are
// refused. Files over MAX_FILE_BYTES are read but not kept; when the kept bytes would pass
// MAX_TOTAL_BYTES the cache starts over. Thread-safe.
class ZOT_HttpFileCache {
public:
    static constexpr uint64_t MAX_FILE_BYTES = 1u << 20;
    static constexpr uint64_t MAX_TOTAL_BYTES = 32u << 20;

    static ZOT_HttpFileCache& Instance();

    // The file's current bytes, or null when it cannot be read, is not a regular file or is larger
    // than maxBytes.
    std::shared_ptr<const ZOT_HttpStaticFile> Load(const std::string& path, uint64_t maxBytes);

    // true when the request's validators (If-None-Match, else If-Modified-Since; either may be empty)
    // say that the browser holds this version.
    static bool IsCurrent(const ZOT_HttpStaticFile& file, const std::string& ifNoneMatch,
                          const std::string& ifModifiedSince);

private:
    std::mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<const ZOT_HttpStaticFile>> m_files;
    uint64_t m_bytes = 0;
};
