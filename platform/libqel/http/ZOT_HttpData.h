// ZOT_HttpData: a raw response body with its content type and disposition (files, XML replies).
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ZOT_StringList;
struct ZOT_HttpStaticFile;

class ZOT_HttpData : public ZOT_Object {
public:
    ZOT_HttpData() = default;

    // Loads the whole regular file as the body (links are not followed). 0 with the body unchanged
    // when it cannot be opened, is not a regular file or is larger than the layer's body limit.
    int LoadFile(const char* path);
    // The same for a static file of the application (style sheets, scripts, images): served from the
    // layer's memory (ZOT_HttpFileCache) and sent with validators and a cache lifetime instead of
    // no-store. Never for files that belong to one session: an answer of such a file alone (no status,
    // header or cookie of the handler's) stands for its target, which the layer then answers from the
    // file without the handler while the file exists (ZOT_HttpStaticRoutes).
    int LoadStaticFile(const char* path);
    // The texts of the list joined without separator become the body; 0 for a null list.
    int SetData(const ZOT_StringList* list);
    int SetData(const char* data, uint32_t length);

    [[nodiscard]] const char* GetData() const { return GetBody().data(); }
    [[nodiscard]] uint32_t GetLength() const { return static_cast<uint32_t>(GetBody().size()); }
    [[nodiscard]] const std::string& GetBody() const;
    // The body to send; a static file's bytes stay shared and are not in it (GetStaticFile).
    [[nodiscard]] std::string TakeBody() { return std::move(m_body); }
    // The static file LoadStaticFile loaded (null otherwise).
    [[nodiscard]] const std::shared_ptr<const ZOT_HttpStaticFile>& GetStaticFile() const { return m_static; }

    // The path LoadFile loaded last (empty otherwise): its extension gives the default content type.
    [[nodiscard]] const std::string& GetLoadedPath() const { return m_loadedPath; }

    // Empty means "decided by the layer": the XML flag, the loaded file's extension, then
    // application/octet-stream.
    [[nodiscard]] const char* GetContentType() const { return m_contentType; }
    void SetContentType(const char* text);
    [[nodiscard]] const char* GetContentDisposition() const { return m_contentDisposition; }
    void SetContentDisposition(const char* text);

    // Content type of a file by its extension (case-insensitive): css, js, png, gif, ico, svg, txt,
    // xml, html; null for any other.
    static const char* GetContentTypeByName(std::string_view name);

private:
    std::string m_body;
    std::shared_ptr<const ZOT_HttpStaticFile> m_static;
    std::string m_loadedPath;
    char m_contentType[260] = {};
    char m_contentDisposition[4096] = {};
};
