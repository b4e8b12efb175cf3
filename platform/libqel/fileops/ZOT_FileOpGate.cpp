/*
 * Runs a result path through a fixed series of checks and ends with its folder open and its name
 * and lstat at hand. Open rejects share paths, has ZOT_FileOpPath validate and split the rest,
 * opens the folder or reuses the one held, then compares type and facts with the entry. The gate
 * owns the descriptor, so callers may use it only until the next Open or the gate's end.
 */
#include "libqel/fileops/ZOT_FileOpGate.h"

#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "libqel/network/QEL_SharePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ZOT_FileOpGate::~ZOT_FileOpGate() { Close(); }

const std::string ZOT_FileOpGate::kNoRoot;

void ZOT_FileOpGate::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_dir[0] = '\0';
}

int ZOT_FileOpGate::IsShareResult(const char* path) { return path && QEL_IsSharePath(path) ? 1 : 0; }

ZOT_FileOpGate::Outcome ZOT_FileOpGate::Open(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts,
                                             ZOT_FileOpSink* sink) {
    m_error = 0;
    m_name = "";
    const char* shown = path ? path : "";
    // The kernel reads "//host/share/f" as "/host/share/f": a local file that is not the one found.
    if (IsShareResult(path)) {
        if (sink) sink->EntryError(shown, "a result on a share, not acted on as a local path, skipped", 0);
        return REFUSED;
    }
    uint32_t err = 0;
    if (!ZOT_FileOpPath::Check(path, m_path, sizeof m_path, &err)) {
        m_error = static_cast<int>(err);
        if (sink) sink->EntryError(shown, "unusable path", m_error);
        return REFUSED;
    }
    char dir[PATH_MAX];
    // m_name points into m_path, so it holds only until the next Open overwrites that buffer.
    ZOT_FileOpPath::Split(m_path, dir, sizeof dir, &m_name);
    const std::string& root = facts ? facts->searchRoot : kNoRoot;
    // Results of one folder follow each other: the folder opened for the last one, checked as this one
    // would be, is the same folder.
    if (m_fd < 0 || root != m_root || strcmp(dir, m_dir) != 0) {
        Close();
        m_root = root;
        memcpy(m_dir, dir, strlen(dir) + 1);
        std::string link;
        m_fd = ZOT_FileOpPath::OpenFolderBelow(m_root, m_dir, &link);
        if (m_fd < 0) {
            // Saved before other calls can change errno; ENOENT is later told apart from failures
            // that are reported.
            m_error = errno;
            m_dir[0] = '\0';
            if (!link.empty()) {
                if (sink)
                    sink->EntryError(
                        m_path, ("a link or no folder on its path, not followed: " + link + ", skipped").c_str(), 0);
                // A refusal by rule leaves error 0, so the errno of the walk is not taken for a
                // system failure.
                m_error = 0;
                return REFUSED;
            }
            if (m_error == ENOENT) return GONE;
            if (sink) sink->EntryError(m_path, "cannot open folder", m_error);
            return REFUSED;
        }
    }
    if (fstatat(m_fd, m_name, &m_st, AT_SYMLINK_NOFOLLOW) != 0) {
        m_error = errno;
        if (m_error == ENOENT) return GONE;
        if (sink) sink->EntryError(m_path, "cannot stat", m_error);
        return REFUSED;
    }
    if (!ZOT_FileOpPath::TypeMatches(reportType, m_st.st_mode)) {
        if (sink) sink->EntryError(m_path, "type changed since the report, skipped", 0);
        return REFUSED;
    }
    // Without facts the entry passes on its type alone.
    if (facts && !facts->Matches(m_fd, m_name, m_st)) {
        if (sink) sink->EntryError(m_path, "changed since the search (size or modification time), skipped", 0);
        return REFUSED;
    }
    return OPENED;
}
