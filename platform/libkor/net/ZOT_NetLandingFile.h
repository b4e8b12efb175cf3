// ZOT_NetLandingFile: where a file transfer lands — a ZOT_ReplaceFile whose announced size is checked
// or reserved before the bytes come, so that a full disk refuses a long transfer at its start rather
// than at its end, and whose bytes are handed to the disk as they arrive, so that the sync before the
// rename has little left to write.
#pragma once

#include "libkor/files/ZOT_ReplaceFile.h"

#include <cstddef>
#include <cstdint>

class ZOT_NetLandingFile {
public:
    // Creates the file beside target. 1, or 0 with errno set.
    int Open(const char* target) { return m_file.Open(target); }
    // Reserves size bytes. 1, or 0 with errno set when the disk cannot hold them (a file system that
    // cannot reserve counts as success: the writes will tell).
    int Reserve(uint64_t size);
    // For a size announced by a peer that may never send it: checks that the file system has size bytes
    // free (0 with errno ENOSPC when not), then reserves only as the bytes come, a step ahead of them
    // and never past size in all. 1, or 0 with errno set.
    int ReserveAlong(uint64_t size);
    // Writes all length bytes. 1, or 0 with errno set.
    int Write(const void* data, size_t length);
    // As ZOT_ReplaceFile::Commit: 0, or the errno of the step that failed.
    uint32_t Commit() { return m_file.Commit(); }
    void Discard() { m_file.Discard(); }

private:
    ZOT_ReplaceFile m_file;
    uint64_t m_written = 0;
    uint64_t m_reserveLimit = 0; // ReserveAlong's size; 0 when writes reserve nothing
    uint64_t m_reserved = 0;     // bytes reserved from the start of the file
    uint64_t m_handedOver = 0;   // bytes whose writeback was started
};
