// QEL_ExportSink: where an export's text goes — a file written beside its target and renamed over it
// once complete, or a string list of lines (e-mail bodies) — through one bounded buffer.
#pragma once

#include "libkor/files/ZOT_ReplaceFile.h"

#include <cstdint>
#include <string>
#include <string_view>

class ZOT_StringList;

// Writers append to Buffer() and call Flushed() now and then; the buffer is handed on once it holds
// FLUSH_SIZE bytes, so memory stays the same whatever the size of the report. Not thread-safe.
class QEL_ExportSink {
public:
    static constexpr size_t FLUSH_SIZE = 1 << 20;

    QEL_ExportSink() = default;
    // Removes a file that was not committed.
    ~QEL_ExportSink() = default;
    QEL_ExportSink(const QEL_ExportSink&) = delete;
    QEL_ExportSink& operator=(const QEL_ExportSink&) = delete;

    // Starts the file (mode 0600 until it is renamed). 0 with *error (errno).
    int OpenFile(const char* path, uint32_t* error);
    // Lines go to the list, one entry per line without its line end ("\n" or "\r\n").
    int OpenList(ZOT_StringList* list);

    std::string& Buffer() { return m_buffer; }
    void Append(std::string_view text) { m_buffer.append(text); }
    // Hands the buffer on when it is full: 0 with the first write error (kept for Commit).
    int Flushed() { return m_buffer.size() >= FLUSH_SIZE ? Flush() : m_error == 0; }
    int Flush();
    // Appends everything fd yields until its end (a finished file written elsewhere). 0 with *error.
    int CopyFrom(int fd, uint32_t* error);
    // Lands a finished file that a library wrote to a private temporary path (a workbook) at path, the
    // way every export lands: whole or not at all. The temporary file is left to its owner.
    static int LandFile(const char* temp, const char* path, uint32_t* error);

    // Writes the rest, then renames the file over its target (or adds the last line to the list).
    // 0 with *error: the first write error, or the rename's.
    int Commit(uint32_t* error);
    // Forgets the output; a file is removed.
    void Discard();

    [[nodiscard]] uint64_t GetBytesWritten() const { return m_written + m_buffer.size(); }
    // The first write error (errno), 0 while every write went through: the reason a writer's failed
    // Flushed() had.
    [[nodiscard]] uint32_t GetError() const { return m_error; }

private:
    int FlushLines(bool last);

    ZOT_ReplaceFile m_file;
    ZOT_StringList* m_list = nullptr;
    std::string m_buffer;
    std::string m_partialLine; // list target: the end of the buffer that is not a whole line yet
    uint64_t m_written = 0;
    uint32_t m_error = 0;
};
