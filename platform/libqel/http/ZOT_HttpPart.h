// ZOT_HttpPart: one part of a multipart form body, as it arrived.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>

// Texts are cut to 259 bytes; the data is kept whole (bounded by the layer's body limit).
class ZOT_HttpPart : public ZOT_Object {
public:
    ZOT_HttpPart() = default;

    [[nodiscard]] const char* GetData() const { return m_data.data(); }
    [[nodiscard]] uint32_t GetSize() const { return static_cast<uint32_t>(m_data.size()); }
    void SetData(const char* data, uint32_t size) { m_data.assign(data, size); }
    void AppendData(const char* data, size_t size) { m_data.append(data, size); }

    // The part's own Content-Type (empty when it sent none).
    [[nodiscard]] const char* GetContentType() const { return m_contentType; }
    void SetContentType(const char* text);
    // The Content-Disposition as the layer rebuilt it ("form-data; name=...; filename=...").
    [[nodiscard]] const char* GetContentDisposition() const { return m_contentDisposition; }
    void SetContentDisposition(const char* text);
    // The form field's name.
    [[nodiscard]] const char* GetContentName() const { return m_contentName; }
    void SetContentName(const char* text);
    // The file name the browser sent for a file field; empty for a plain field.
    [[nodiscard]] const char* GetFileName() const { return m_fileName; }
    void SetFileName(const char* text);

private:
    std::string m_data;
    char m_contentType[260] = {};
    char m_contentDisposition[260] = {};
    char m_contentName[260] = {};
    char m_fileName[260] = {};
};
