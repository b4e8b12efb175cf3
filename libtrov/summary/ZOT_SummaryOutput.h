// ZOT_SummaryOutput: the output file of the line-based summary writers (CSV, text, HTML, XML, JSON):
// created as a new file, every line ended with CR LF, lines of any length.
#pragma once

#include "libkor/files/ZOT_File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Owns its file object from Open to Close (or destruction, which closes it too). Not thread-safe.
class ZOT_SummaryOutput {
public:
    ZOT_SummaryOutput() = default;
    ~ZOT_SummaryOutput();
    ZOT_SummaryOutput(const ZOT_SummaryOutput&) = delete;
    ZOT_SummaryOutput& operator=(const ZOT_SummaryOutput&) = delete;

    // Creates (or empties) the file. On failure logs "<owner>::<method>: Cannot create report file -
    // <path>", removes a file left behind and returns 0.
    int Open(const char* owner, const char* path, const char* method = "Init");
    // The UTF-8 byte-order mark. On failure logs "<owner>::Init: cannot add UTF-8 header (ERR:n) to -
    // <path>", releases the file (which stays on disk) and returns 0.
    int AddHeaderUtf8(const char* owner, const char* path);
    // The indent, the text and CR LF; 0 when nothing is open or the write fails.
    int WriteLine(std::string_view text);
    // printf rules, then CR LF.
    int WriteLineF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is buffered and releases the file: 0 when that last write fails. 1 with no file.
    int Close();
    [[nodiscard]] bool IsOpen() const { return m_file != nullptr; }
    // Tabs written in front of every line from now on (0 at first).
    [[nodiscard]] uint32_t GetIndent() const { return m_indent; }
    void SetIndent(uint32_t tabs) { m_indent = tabs; }

private:
    struct Release {
        void operator()(ZOT_File* file) const;
    };
    std::unique_ptr<ZOT_File, Release> m_file;
    std::string m_line; // reused for every line
    uint32_t m_indent = 0;
};

// printf into a string (any length).
std::string ZOT_SummaryFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
