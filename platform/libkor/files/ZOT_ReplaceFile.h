// ZOT_ReplaceFile: writes a file so that a failed write leaves the old one whole. What the target is
// decides how:
// - a new name or a regular file: a new file written beside it ("<target>.tmp-XXXXXX", mode 0600) and
//   renamed over it only once complete;
// - a symbolic link: the same for the file its chain of links ends at, in that file's own folder; the
//   link stays. A link is followed only where the kernel would follow it: in a sticky folder that every
//   account may write (/tmp), only a link owned by the caller or by the folder's owner (else EACCES);
// - a FIFO or character device (a pipe, a terminal): written in place as a stream, which keeps nothing
//   to replace; a name of one of the process's own descriptors (/dev/stdout, /dev/fd/N) is written
//   through that descriptor, whatever it is open on;
// - anything else (a folder, a socket, a block device) is refused: EISDIR, ENXIO, EOPNOTSUPP;
// - a name in a folder the caller holds open ("/proc/self/fd/<n>/<name>", pinned against links, as the
//   server's action output is) follows no link: a link there is refused (ELOOP).
// Write to GetFd() with ZOT_WriteAll.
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

    // Where a write to target goes, by the rules above: 1 with *path the name that a new file replaces
    // (links followed) or the stream's name, and *stream 1 for a stream; 0 with errno for a refused
    // target. A check before the work that the writer's Open repeats.
    static int Resolve(const char* target, std::string* path, int* stream);
    // Creates the file beside the target, or opens the stream (waiting for a FIFO's reader). 1, or 0
    // with errno set.
    int Open(const char* target);
    // 1 while a stream is open.
    [[nodiscard]] int IsStream() const { return m_stream ? 1 : 0; }
    // Descriptor to write to; -1 when not open.
    [[nodiscard]] int GetFd() const { return m_fd; }
    // Writes all length bytes (retrying short writes). 1, or 0 with errno set.
    int Write(const void* data, size_t length);
    // Syncs and closes the file, renames it over the target and syncs the folder so that the rename
    // lasts. 0, or the errno of the step that failed (the file is then removed). A folder that does not
    // open or sync after the rename fails the commit too: the previous file (or no file, when there was
    // none) is put back and the folder synced again, so that a commit called failed changes nothing, now
    // or after a crash. When that fails too, ZOT_ERROR_OUTCOME_UNKNOWN: the target may hold either file,
    // and the caller must write what it holds again.
    uint32_t Commit();
    // As Commit, but only when the target does not exist yet: EEXIST otherwise (the file is removed). A
    // stream holds nothing to keep: as Commit.
    uint32_t CommitNew();
    // Closes and removes the file (a stream is closed; what it took is gone).
    void Discard();

    // Removes the temporary files that writers ended before Commit (a crash, a kill) left in folder:
    // regular files named "<target>.tmp-XXXXXX" for the file name target, or for any target when it is
    // null. A temporary file that a live writer still holds is left alone. The number removed.
    static uint32_t RemoveLeftovers(const char* folder, const char* target);
    // As RemoveLeftovers for one target, but a folder is read only the first time this process asks
    // about it; the leftovers found then are kept by target for the later calls. What a writer killed
    // since left waits for the next process. For writers that name many targets in one folder (a
    // download per file), whose cost must not grow with what the folder holds.
    static uint32_t RemoveLeftoversOnce(const char* folder, const char* target);

    // Test fault: while error is non-zero, every Commit stops as a process killed between the write and
    // the rename would: the synced temporary file is left behind, the target is untouched, and error is
    // returned. 0 restores normal commits.
    static void SetFailBeforeRename(uint32_t error);

private:
    // The file a rename replaces, under a second name until the new one lasts.
    struct Previous {
        std::string held;  // the second name; empty when none could be made
        int fd = -1;       // held open and locked
        bool none = false; // the target did not exist
    };

    uint32_t Finish(bool replace);
    [[nodiscard]] Previous HoldPrevious() const;
    static void ReleasePrevious(Previous* previous);
    int OpenStream(const char* target);

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_stream = false;
};
