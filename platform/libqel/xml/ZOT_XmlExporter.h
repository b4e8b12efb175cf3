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
// Texts inserted into lines go through Escape, which keeps every byte recoverable by ZOT_XmlParser.
class ZOT_XmlExporter : public ZOT_Object {
public:
    explicit ZOT_XmlExporter(QEL_Config* config = nullptr);
    ZOT_XmlExporter(const ZOT_XmlExporter&) = delete;
    ZOT_XmlExporter& operator=(const ZOT_XmlExporter&) = delete;

    // Appends one line (printf-style); 1 on success, 0 for a null format.
    int AddString(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int AddStringV(uint32_t level, const char* format, va_list args);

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

    // Escapes a text for element content and for attribute values in either quote: & < > ' " become
    // entities, TAB LF CR and the other control bytes become character references (&#9; ... &#1;), every
    // other byte (UTF-8 or not) is kept as it is. A null text is empty.
    static std::string Escape(std::string_view text);
    static std::string Escape(const char* text) { return Escape(std::string_view(text ? text : "")); }

protected:
    QEL_Config* m_config;

private:
    std::vector<std::string> m_lines;
    uint32_t m_length = 0;
};
