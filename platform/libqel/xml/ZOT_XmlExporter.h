// ZOT_XmlExporter: a line-oriented XML writer — indented lines collected in memory, saved in one go.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QEL_Config;

// Lines are indented by two blanks per level and end with LF; SaveFile puts the XML declaration first.
// Texts inserted into lines go through ZOT_EscapeXml(text, ZOT_XML_EXACT), which keeps every byte
// recoverable by ZOT_XmlParser.
class ZOT_XmlExporter : public ZOT_Object {
public:
    explicit ZOT_XmlExporter(QEL_Config* config = nullptr);
    ZOT_XmlExporter(const ZOT_XmlExporter&) = delete;
    ZOT_XmlExporter& operator=(const ZOT_XmlExporter&) = delete;

    // Appends one line (printf-style); 1 on success, 0 for a null format.
    int AddString(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int AddStringV(uint32_t level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    // Writes the declaration and every line to path through a temporary file in the same folder that
    // replaces the old file only once complete (mode 0600). On failure *error (optional) gets the errno.
    int SaveFile(const char* path, uint32_t* error) const;
    // The whole document as SaveFile writes it.
    [[nodiscard]] std::string GetText() const;

    [[nodiscard]] const std::vector<std::string>& GetStringList() const { return m_lines; }
    // Bytes of the collected lines, line ends included.
    [[nodiscard]] uint32_t GetDataLength() const { return m_length; }
    void Clear() {
        m_lines.clear();
        m_length = 0;
    }

protected:
    QEL_Config* m_config;

private:
    std::vector<std::string> m_lines;
    uint32_t m_length = 0;
};
