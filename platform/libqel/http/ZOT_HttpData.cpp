/*
 * Holds the body of an answer either as its own string in m_body or as a file shared with the
 * cache in m_static, and derives content types from file names. GetBody prefers the shared file,
 * so whatever fills m_body must reset m_static, or the old file would still be served. The loaders
 * return 0 on failure and then leave the earlier body and path as they were.
 */
#include "libqel/http/ZOT_HttpData.h"

#include "libkor/containers/ZOT_StringList.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/http/ZOT_HttpFileCache.h"
#include "libqel/http/ZOT_HttpServer.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int ZOT_HttpData::LoadFile(const char* path) {
    if (!path) return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct stat st;
    std::string body;
    // The size is tested before the string is resized, so an oversized file costs no memory.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) <= ZOT_HttpServer::MAX_BODY_SIZE;
    if (ok) {
        body.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may deliver less than asked, so the loop continues from done, and an interrupting
        // signal only repeats the call. Bytes added after fstat are not read.
        while (done < body.size()) {
            ssize_t n = read(fd, body.data() + done, body.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        body.resize(done); // a file that shrank meanwhile gives what it held
    }
    close(fd);
    if (!ok) return 0;
    m_body = std::move(body);
    m_static.reset();
    m_loadedPath = path;
    return 1;
}

int ZOT_HttpData::LoadStaticFile(const char* path) {
    if (!path) return 0;
    auto file = ZOT_HttpFileCache::Instance().Load(path, ZOT_HttpServer::MAX_BODY_SIZE);
    if (!file) return 0;
    m_static = std::move(file);
    m_body.clear();
    m_loadedPath = path;
    return 1;
}

const std::string& ZOT_HttpData::GetBody() const {
    return m_static ? m_static->body : m_body;
}

int ZOT_HttpData::SetData(const ZOT_StringList* list) {
    if (!list) return 0;
    m_body = list->Join("");
    m_static.reset();
    return 1;
}

int ZOT_HttpData::SetData(const char* data, uint32_t length) {
    // Null with length 0 is allowed and empties the body; null with a length is refused.
    if (!data && length) return 0;
    m_body.assign(data ? data : "", length);
    m_static.reset();
    return 1;
}

void ZOT_HttpData::SetContentType(const char* text) {
    ZOT_StrnCpy(m_contentType, text, sizeof(m_contentType));
}

void ZOT_HttpData::SetContentDisposition(const char* text) {
    ZOT_StrnCpy(m_contentDisposition, text, sizeof(m_contentDisposition));
}

const char* ZOT_HttpData::GetContentTypeByName(std::string_view name) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain; charset=utf-8"},
        {"xml", "text/xml; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
    };
    // The directories are cut off first, so the dot in "/v1.2/readme" is not taken for an
    // extension. The last dot counts: "a.min.js" gives js.
    size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return nullptr;
    std::string_view extension = name.substr(dot + 1);
    for (const auto& entry : kTypes)
        if (extension.size() == strlen(entry.extension) &&
            strncasecmp(extension.data(), entry.extension, extension.size()) == 0)
            return entry.type;
    return nullptr;
}
