#include "libtrov/summary/ZOT_SummaryOutput.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

void AppendFormatV(std::string& out, const char* format, va_list args) {
    char local[1024];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(local, sizeof(local), format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof(local)) {
        out.append(local, static_cast<size_t>(n));
        return;
    }
    size_t start = out.size();
    out.resize(start + static_cast<size_t>(n) + 1);
    vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, args);
    out.resize(start + static_cast<size_t>(n));
}

} // namespace

std::string ZOT_SummaryFormat(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    AppendFormatV(out, format, args);
    va_end(args);
    return out;
}

void ZOT_SummaryOutput::Release::operator()(ZOT_File* file) const {
    file->Destroy(); // closes the file
}

ZOT_SummaryOutput::~ZOT_SummaryOutput() = default;

int ZOT_SummaryOutput::Open(const char* owner, const char* path, const char* method) {
    m_file.reset();
    uint32_t error = 0;
    std::unique_ptr<ZOT_File, Release> file(new (std::nothrow) ZOT_File());
    if (!path || !file || !ZOT_IsCreated(file.get()) || !file->Open(path, ZOT_FILE_MODE_WRITE_NEW, &error)) {
        ZOT_REPORT(5, "%s::%s: Cannot create report file - %s", owner, method, path ? path : "");
        file.reset();
        if (path && ZOT_IsFileExists(path)) ZOT_DeleteFile(path);
        return 0;
    }
    m_file = std::move(file);
    return 1;
}

int ZOT_SummaryOutput::AddHeaderUtf8(const char* owner, const char* path) {
    uint32_t error = 0;
    if (m_file && m_file->AddHeaderUtf8(&error)) return 1;
    ZOT_REPORT(5, "%s::Init: cannot add UTF-8 header (ERR:%" PRIu32 ") to - %s", owner, error,
               path ? path : "");
    m_file.reset();
    return 0;
}

int ZOT_SummaryOutput::WriteLine(std::string_view text) {
    if (!m_file) return 0;
    m_line.assign(m_indent, '\t');
    m_line += text;
    m_line += "\r\n";
    uint32_t written = 0;
    uint32_t error = 0;
    if (m_line.size() > UINT32_MAX) return 0;
    return m_file->Write(m_line.data(), static_cast<uint32_t>(m_line.size()), &written, &error);
}

int ZOT_SummaryOutput::WriteLineF(const char* format, ...) {
    if (!m_file || !format) return 0;
    std::string text;
    va_list args;
    va_start(args, format);
    AppendFormatV(text, format, args);
    va_end(args);
    return WriteLine(text);
}

int ZOT_SummaryOutput::Close() {
    if (!m_file) return 1;
    uint32_t error = 0;
    int closed = m_file->Close(&error);
    m_file.reset();
    return closed;
}
