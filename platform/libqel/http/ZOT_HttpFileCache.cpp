/*
 * Serves files out of memory for as long as lstat shows them unchanged. Load compares the file on
 * disk with the kept copy, reads it anew through ReadFile when they differ, and stores the result
 * in the map that m_lock guards together with the byte count. ReadFile also prepares the entity
 * tag and date that IsCurrent holds against a request's validators. Copies go out as shared
 * pointers to const data, so one dropped from the map lives on while an answer still holds it.
 */
#include "libqel/http/ZOT_HttpFileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SameFile(const ZOT_HttpStaticFile& file, const struct stat& st) {
    // The change time is compared too, because a program can set the modification time back after
    // rewriting a file.
    return file.device == st.st_dev && file.inode == st.st_ino &&
           file.body.size() == static_cast<uint64_t>(st.st_size) &&
           file.modifyNs == Nanoseconds(st.st_mtim) && file.changeNs == Nanoseconds(st.st_ctim);
}

std::string HttpDate(time_t when) {
    struct tm parts {};
    gmtime_r(&when, &parts);
    char text[64];
    strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::shared_ptr<ZOT_HttpStaticFile> ReadFile(const std::string& path, uint64_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat st;
    // fstat asks about the opened descriptor, so these checks hold for the very file that is read,
    // even if the path was replaced after Load's lstat.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return nullptr;
    }
    auto file = std::make_shared<ZOT_HttpStaticFile>();
    file->body.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < file->body.size()) {
        const ssize_t n = read(fd, file->body.data() + done, file->body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file before the expected size, or a read error, leaves done short, and the copy
        // is dropped below.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    // A file that changed while it was read is not kept: the next request reads it again.
    if (done != file->body.size()) return nullptr;
    // These values were taken before the first read, so a later write shows up as a difference at
    // the next Load.
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->modifyNs = Nanoseconds(st.st_mtim);
    file->changeNs = Nanoseconds(st.st_ctim);
    file->modified = st.st_mtim.tv_sec;
    // FNV-1a of the bytes: a file rewritten within one time stamp with the same size still changes tag.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : file->body)
        hash = (hash ^ c) * 1099511628211ull;
    char tag[96];
    snprintf(tag, sizeof(tag), "\"%zx-%llx-%016llx\"", file->body.size(),
             static_cast<unsigned long long>(file->modifyNs), static_cast<unsigned long long>(hash));
    file->etag = tag;
    file->lastModified = HttpDate(file->modified);
    return file;
}

// The entity tags of an If-None-Match list, compared as the weak comparison asks ("W/" ignored).
bool TagListHas(std::string_view list, std::string_view tag) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item == "*") return true;
        // Splitting at commas is enough because tags made by ReadFile hold none: W/"5-a-b", "x"
        // yields "5-a-b" and then "x".
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        if (item == tag) return true;
    }
    return false;
}

} // namespace

ZOT_HttpFileCache& ZOT_HttpFileCache::Instance() {
    static ZOT_HttpFileCache cache;
    return cache;
}

std::shared_ptr<const ZOT_HttpStaticFile> ZOT_HttpFileCache::Load(const std::string& path,
                                                                  uint64_t maxBytes) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes)
        return nullptr;
    {
        // The lock is released before the disk read, so two threads may read the same file at
        // once; the one that stores last replaces the other's entry.
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_files.find(path);
        if (found != m_files.end() && SameFile(*found->second, st)) return found->second;
    }
    std::shared_ptr<const ZOT_HttpStaticFile> file = ReadFile(path, maxBytes);
    if (!file || file->body.size() > MAX_FILE_BYTES) return file;
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_files.find(path);
    if (found != m_files.end()) {
        // The size must be taken off before erase, which invalidates found.
        m_bytes -= found->second->body.size();
        m_files.erase(found);
    }
    // With 31.5 MiB kept, a new 1 MiB file empties the map, and the count restarts at 1 MiB.
    if (m_bytes + file->body.size() > MAX_TOTAL_BYTES) {
        m_files.clear();
        m_bytes = 0;
    }
    m_files.emplace(path, file);
    m_bytes += file->body.size();
    return file;
}

bool ZOT_HttpFileCache::IsCurrent(const ZOT_HttpStaticFile& file, const std::string& ifNoneMatch,
                                  const std::string& ifModifiedSince) {
    // A present If-None-Match decides alone, even when the date would match.
    if (!ifNoneMatch.empty()) return TagListHas(ifNoneMatch, file.etag);
    if (ifModifiedSince.empty()) return false;
    struct tm parts {};
    const char* end = strptime(ifModifiedSince.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end || *end) return false;
    // Both sides are whole seconds, so the date sent as lastModified compares equal and counts as
    // current.
    return timegm(&parts) >= file.modified;
}
