/*
 * Buffers report lines in memory and passes them in blocks to a replace file, which takes the
 * target's place only when Close commits it. The order is Open, optionally AddHeaderUtf8, the
 * lines, then Close. The first write error sticks in m_error: later lines are refused and Close
 * discards the file, so a writer may ignore single results and test Close alone.
 */
#include "libtrov/summary/ZOT_SummaryOutput.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// Lines are handed to the file in blocks of about this size.
constexpr size_t kFlushSize = 64u << 10;

} // namespace

std::string ZOT_SummaryFormat(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    ZOT_AppendFormatV(out, format, args);
    va_end(args);
    return out;
}

int ZOT_SummaryCheckTarget(const char* path) {
    std::string resolved;
    int stream = 0;
    return ZOT_ReplaceFile::Resolve(path, &resolved, &stream);
}

ZOT_SummaryOutput::~ZOT_SummaryOutput() = default;

int ZOT_SummaryOutput::Open(const char* owner, const char* path, const char* method) {
    // Reopening drops an unfinished file and its buffered lines; the indent carries over.
    m_file.Discard();
    m_open = false;
    m_error = 0;
    m_buffer.clear();
    if (!path || !*path || !m_file.Open(path)) {
        // A null or empty path never reaches m_file.Open, so errno would be stale and ENOENT is
        // used instead.
        const uint32_t code = path && *path ? static_cast<uint32_t>(errno) : uint32_t(ENOENT);
        ZOT_REPORT(5, "%s::%s: Cannot create report file - %s: %s", owner, method, path ? path : "",
                   ZOT_GetErrorText(code).c_str());
        return 0;
    }
    m_open = true;
    return 1;
}

int ZOT_SummaryOutput::AddHeaderUtf8(const char* owner, const char* path) {
    if (m_open && m_error == 0) {
        // Goes into the buffer without indent or line end. It has to come before the first line to
        // stand at the start of the file.
        m_buffer += "\xEF\xBB\xBF";
        return 1;
    }
    const uint32_t code = m_open ? m_error : uint32_t(EBADF);
    ZOT_REPORT(5, "%s::Init: cannot add UTF-8 header: %s (ERR:%" PRIu32 ") to - %s", owner,
               ZOT_GetErrorText(code).c_str(), code, path ? path : "");
    m_file.Discard();
    m_open = false;
    return 0;
}

int ZOT_SummaryOutput::Flush() {
    // EIO replaces an errno of 0, because m_error == 0 means that no error happened.
    if (m_error == 0 && !m_buffer.empty() && !m_file.Write(m_buffer.data(), m_buffer.size()))
        m_error = static_cast<uint32_t>(errno ? errno : EIO);
    m_buffer.clear();
    return m_error == 0;
}

int ZOT_SummaryOutput::WriteLine(std::string_view text) {
    if (!m_open || m_error != 0) return 0;
    m_buffer.append(m_indent, '\t');
    m_buffer += text;
    m_buffer += "\r\n";
    // The line is added whole before the size is tested, so a block can exceed 65536 bytes but
    // never splits a line.
    return m_buffer.size() < kFlushSize || Flush();
}

int ZOT_SummaryOutput::WriteLineF(const char* format, ...) {
    if (!m_open || !format) return 0;
    std::string text;
    va_list args;
    va_start(args, format);
    ZOT_AppendFormatV(text, format, args);
    va_end(args);
    return WriteLine(text);
}

int ZOT_SummaryOutput::Close() {
    if (!m_open) return 1;
    // Cleared first, so whatever the outcome, further lines are refused and a second Close does
    // nothing.
    m_open = false;
    if (!Flush()) {
        m_file.Discard();
        return 0;
    }
    if (const uint32_t code = m_file.Commit(); code != 0) {
        m_error = code;
        return 0;
    }
    return 1;
}
