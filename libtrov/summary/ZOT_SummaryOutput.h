// ZOT_SummaryOutput: the output file of the line-based summary writers (CSV, text, HTML, XML, JSON):
// written beside its target and renamed over it once complete (streamed to a pipe or terminal), every
// line ended with CR LF, lines of any length.
#pragma once

#include "libkor/files/ZOT_ReplaceFile.h"

#include <cstdint>
#include <string>
#include <string_view>

// 1 when path may receive a summary by the rules of ZOT_ReplaceFile (a link's file is written, a pipe or
// terminal streamed); 0 with errno for a folder, socket or block device, before any work is done.
int ZOT_SummaryCheckTarget(const char* path);

// Owns its file from Open to Close; destroyed before Close, it removes what it wrote and leaves the
// target as it was. Not thread-safe.
class ZOT_SummaryOutput {
public:
    ZOT_SummaryOutput() = default;
    ~ZOT_SummaryOutput();
    ZOT_SummaryOutput(const ZOT_SummaryOutput&) = delete;
    ZOT_SummaryOutput& operator=(const ZOT_SummaryOutput&) = delete;

    // Starts the file beside path (ZOT_ReplaceFile). On failure logs "<owner>::<method>: Cannot create
    // report file - <path>: <reason>" and returns 0; path is untouched.
    int Open(const char* owner, const char* path, const char* method = "Init");
    // The UTF-8 byte-order mark. On failure logs "<owner>::Init: cannot add UTF-8 header (ERR:n) to -
    // <path>", drops the file and returns 0.
    int AddHeaderUtf8(const char* owner, const char* path);
    // The indent, the text and CR LF; 0 when nothing is open or the write fails.
    int WriteLine(std::string_view text);
    // printf rules, then CR LF.
    int WriteLineF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is buffered and renames the file over its target: 0 when that fails (the target is
    // then untouched). 1 with no file.
    int Close();
    [[nodiscard]] bool IsOpen() const { return m_open; }
    // Tabs written in front of every line from now on (0 at first).
    [[nodiscard]] uint32_t GetIndent() const { return m_indent; }
    void SetIndent(uint32_t tabs) { m_indent = tabs; }

private:
    // Hands the buffer to the file: 0 on a write error (kept, so Close fails too).
    int Flush();

    ZOT_ReplaceFile m_file;
    bool m_open = false;
    uint32_t m_error = 0; // first write error
    std::string m_buffer; // lines not written yet
    uint32_t m_indent = 0;
};

// printf into a string (any length).
std::string ZOT_SummaryFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
