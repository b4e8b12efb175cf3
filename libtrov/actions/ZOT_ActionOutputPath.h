// ZOT_ActionOutputPath: where a post-search action may write a report file — a name whose folder lies
// below the output root, reached without following any link, and pinned while the file is written.
#pragma once

#include <cstdint>
#include <string>

// Open walks from the resolved root to the file's folder one component at a time with O_NOFOLLOW and
// keeps that folder open; GetPinnedPath names the file through the open folder
// ("/proc/self/fd/<n>/<name>"), so a folder swapped for a link after the check changes nothing.
// The file itself is written by the caller beside its target and renamed over it (a link at the target
// name would be replaced, never followed; Open refuses one anyway).
class ZOT_ActionOutputPath {
public:
    ZOT_ActionOutputPath() = default;
    ~ZOT_ActionOutputPath();
    ZOT_ActionOutputPath(const ZOT_ActionOutputPath&) = delete;
    ZOT_ActionOutputPath& operator=(const ZOT_ActionOutputPath&) = delete;

    // root: the output root (a link in the root itself is resolved: it is configuration). file: an
    // absolute, lexically normal path. 1 when the file's folder lies below the root (or is the root);
    // 0 with an errno-style error: EACCES outside the root or for a relative path, ELOOP for a link on
    // the way or at the name, ENOENT/ENOTDIR for a missing folder, EISDIR when the name is a folder.
    // newFile: the file gets a new name of its own (ZOT_DropFolder), so what the name holds now is no
    // matter and is not checked.
    int Open(const char* root, const char* file, uint32_t* error, int newFile = 0);
    // The name to write to after a successful Open; "" before.
    [[nodiscard]] const std::string& GetPinnedPath() const { return m_pinned; }
    void Close();

private:
    int m_dirFd = -1;
    std::string m_pinned;
};
