// ZOT_ReplaceFile: a new file written beside its target ("<target>.tmp-XXXXXX", mode 0600) and renamed
// over the target only once complete, so a failed write leaves the old file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ZOT_ReplaceFile {
public:
    ZOT_ReplaceFile() = default;
    // Closes and removes a file that was not committed.
    ~ZOT_ReplaceFile();
    ZOT_ReplaceFile(const ZOT_ReplaceFile&) = delete;
    ZOT_ReplaceFile& operator=(const ZOT_ReplaceFile&) = delete;

    // Creates the file beside the target. 1, or 0 with errno set.
    int Open(const char* target);
    // Descriptor to write to; -1 when not open.
    [[nodiscard]] int GetFd() const { return m_fd; }
    // Writes all length bytes (retrying short writes). 1, or 0 with errno set.
    int Write(const void* data, size_t length);
    // Syncs and closes the file, renames it over the target and syncs the folder so that the rename
    // lasts. 0, or the errno of the step that failed (the file is then removed).
    uint32_t Commit();
    // Closes and removes the file.
    void Discard();

    // Test fault: while error is non-zero, every Commit stops as a process killed between the write and
    // the rename would: the synced temporary file is left behind, the target is untouched, and error is
    // returned. 0 restores normal commits.
    static void SetFailBeforeRename(uint32_t error);

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};
