#include "libqel/fileops/ZOT_SourceLedger.h"

#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ZOT_SourceLedger::Record(uint32_t group, const std::string& path, const struct stat& st) {
    m_entries.push_back({path, group, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_dev),
                         static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                         st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
}

int ZOT_SourceLedger::Holds(uint32_t group) const {
    for (const Entry& e : m_entries)
        if (e.group == group) return 1;
    return 0;
}

bool ZOT_SourceLedger::Unchanged(const Entry& e, const struct stat& st) const {
    if (static_cast<uint64_t>(st.st_dev) != e.dev || static_cast<uint64_t>(st.st_ino) != e.ino ||
        S_ISDIR(st.st_mode) != e.folder)
        return false;
    // A folder's own times change as its entries go; what it still holds keeps it (it must be empty).
    if (e.folder) return true;
    if (static_cast<uint64_t>(st.st_size) != e.size) return false;
    if (m_unlinkedShared.count({e.dev, e.ino}))
        return st.st_mtim.tv_sec == e.mtimeSec && st.st_mtim.tv_nsec == e.mtimeNsec;
    return st.st_ctim.tv_sec == e.ctimeSec && st.st_ctim.tv_nsec == e.ctimeNsec;
}

int ZOT_SourceLedger::RemoveOne(const Entry& e, ZOT_FileOpSink* sink) {
    char dir[PATH_MAX];
    const char* name = nullptr;
    if (!ZOT_FileOpPath::Split(e.path.c_str(), dir, sizeof dir, &name)) return 0;
    int parent = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (parent < 0 || fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (parent >= 0) close(parent);
        if (error == ENOENT) return 1;
        sink->EntryError(e.path.c_str(), "cannot stat", error);
        return 0;
    }
    int ok = 1;
    const std::string taken = m_taken;
    if (!Unchanged(e, st)) {
        sink->EntryError(e.path.c_str(), ("changed since it was " + taken + ", kept").c_str(), 0);
        ok = 0;
    } else if (unlinkat(parent, name, e.folder ? AT_REMOVEDIR : 0) != 0) {
        const int error = errno;
        ok = error == ENOENT ? 1 : 0;
        if (e.folder && (error == ENOTEMPTY || error == EEXIST))
            sink->EntryError(e.path.c_str(), ("holds entries that were not " + taken + ", kept").c_str(), 0);
        else if (!ok)
            sink->EntryError(e.path.c_str(), "cannot delete", error);
    } else if (!e.folder && st.st_nlink > 1) {
        m_unlinkedShared.insert({e.dev, e.ino});
    }
    close(parent);
    return ok;
}

int ZOT_SourceLedger::RemoveUnchanged(uint32_t group, ZOT_FileOpSink* sink) {
    int ok = 1;
    for (size_t k = m_entries.size(); k-- > 0;) {
        if (m_entries[k].group != group) continue;
        if (!RemoveOne(m_entries[k], sink)) ok = 0;
    }
    return ok;
}
