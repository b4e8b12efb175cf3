/*
 * Formats indented lines into memory and later joins them behind the XML declaration, for a string
 * or for a file. Saving builds the whole text first, then writes it and commits the replacement.
 */
#include "libqel/xml/ZOT_XmlExporter.h"

#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr const char* XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

ZOT_XmlExporter::ZOT_XmlExporter(QEL_Config* config) : m_config(config) {}

int ZOT_XmlExporter::AddString(uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = AddStringV(level, format, args);
    va_end(args);
    return result;
}

int ZOT_XmlExporter::AddStringV(uint32_t level, const char* format, va_list args) {
    if (!format) return 0;
    std::string line(static_cast<size_t>(level) * 2, ' ');
    va_list copy;
    va_copy(copy, args);
    // This pass only measures. It runs on a copy because vsnprintf uses up its argument list and
    // the second pass still needs args.
    int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return 0;
    size_t indent = line.size();
    // One extra byte holds the terminating NUL, and the next resize cuts it off. Level 2 with
    // "<a>" gives 4 + 3 = 7 characters, and m_length grows by 8 with the line end.
    line.resize(indent + static_cast<size_t>(needed) + 1);
    vsnprintf(line.data() + indent, static_cast<size_t>(needed) + 1, format, args);
    line.resize(indent + static_cast<size_t>(needed));
    m_length += static_cast<uint32_t>(line.size() + 1);
    m_lines.push_back(std::move(line));
    return 1;
}

std::string ZOT_XmlExporter::GetText() const {
    std::string text(XML_DECLARATION);
    text.reserve(text.size() + m_length);
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

int ZOT_XmlExporter::SaveFile(const char* path, uint32_t* error) const {
    if (!path || !*path) {
        if (error) *error = EINVAL;
        return 0;
    }
    std::string text = GetText();
    ZOT_ReplaceFile out;
    uint32_t code = 0;
    // Commit is reached only after a complete write. It returns its own code, while the other two
    // steps leave theirs in errno.
    if (!out.Open(path) || !ZOT_WriteAll(out.GetFd(), text.data(), text.size()))
        code = static_cast<uint32_t>(errno);
    else
        code = out.Commit();
    if (code) {
        if (error) *error = code;
        return 0;
    }
    return 1;
}
