// ZOT_ReplaceFile: a new file written beside its target ("<target>.tmp-XXXXXX", mode 0600) and renamed
// over the target only once complete, so a failed write leaves the old file whole. Write to GetFd()
// with ZOT_WriteAll.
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
    // As Commit, but only when the target does not exist yet: EEXIST otherwise (the file is removed).
    uint32_t CommitNew();
    // Closes and removes the file.
    void Discard();

    // Removes the temporary files that writers ended before Commit (a crash, a kill) left in folder:
    // regular files named "<target>.tmp-XXXXXX" for the file name target, or for any target when it is
    // null. A temporary file that a live writer still holds is left alone. The number removed.
    static uint32_t RemoveLeftovers(const char* folder, const char* target);

    // Test fault: while error is non-zero, every Commit stops as a process killed between the write and
    // the rename would: the synced temporary file is left behind, the target is untouched, and error is
    // returned. 0 restores normal commits.
    static void SetFailBeforeRename(uint32_t error);

private:
    uint32_t Finish(bool replace);

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};
