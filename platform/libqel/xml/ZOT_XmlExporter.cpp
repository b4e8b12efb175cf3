#include "libqel/xml/ZOT_XmlExporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

int WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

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
    int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return 0;
    size_t indent = line.size();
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
    std::string temp(path);
    temp += ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    int ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    if (ok && rename(temp.c_str(), path) != 0) {
        ok = 0;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        if (error) *error = static_cast<uint32_t>(err ? err : EIO);
        return 0;
    }
    return 1;
}

std::string ZOT_XmlExporter::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char ref[8];
                snprintf(ref, sizeof(ref), "&#%u;", u);
                out += ref;
            } else {
                out += c;
            }
        }
    }
    return out;
}
