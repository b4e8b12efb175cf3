/*
 * Deletes recorded entries after comparing each with its record. RemoveUnchanged picks the entries
 * of a group and gives them to RemoveOne, which opens the parent folder below the group's root,
 * asks Unchanged and then unlinks. WhatStays words the message for a folder that is not empty. A
 * removal can add to m_unlinkedShared, which changes how later entries are compared.
 */
#include "libqel/fileops/ZOT_SourceLedger.h"

#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ZOT_SourceLedger::Record(uint32_t group, const std::string& path, const struct stat& st) {
    m_entries.push_back({path, group, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_dev),
                         static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                         st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
}

// Entries are not dropped when removed, so this still gives 1 after RemoveUnchanged, until Clear.
int ZOT_SourceLedger::Holds(uint32_t group) const {
    for (const Entry& e : m_entries)
        if (e.group == group) return 1;
    return 0;
}

bool ZOT_SourceLedger::Unchanged(const Entry& e, const struct stat& st) const {
    // A new file under the old name but with another inode fails here, even if its size and times
    // are equal.
    if (static_cast<uint64_t>(st.st_dev) != e.dev || static_cast<uint64_t>(st.st_ino) != e.ino ||
        S_ISDIR(st.st_mode) != e.folder)
        return false;
    // A folder's own times change as its entries go; what it still holds keeps it (it must be empty).
    if (e.folder) return true;
    if (static_cast<uint64_t>(st.st_size) != e.size) return false;
    // Unlinking one name of a file changes the change time of its inode. With a and b naming one
    // file, removing b would make a look changed, so from then on the modification time is
    // compared instead.
    if (m_unlinkedShared.count({e.dev, e.ino}))
        return st.st_mtim.tv_sec == e.mtimeSec && st.st_mtim.tv_nsec == e.mtimeNsec;
    return st.st_ctim.tv_sec == e.ctimeSec && st.st_ctim.tv_nsec == e.ctimeNsec;
}

int ZOT_SourceLedger::RemoveOne(const Entry& e, ZOT_FileOpSink* sink) {
    char dir[PATH_MAX];
    const char* name = nullptr;
    if (!ZOT_FileOpPath::Split(e.path.c_str(), dir, sizeof dir, &name)) return 0;
    const auto root = m_roots.find(e.group);
    std::string link;
    int parent =
        ZOT_FileOpPath::OpenFolderBelow(root == m_roots.end() ? std::string() : root->second, dir, &link);
    struct stat st;
    // Handled first, so that this case is reported as kept and never reaches the ENOENT test
    // below, which would count it as gone.
    if (parent < 0 && !link.empty()) {
        sink->EntryError(e.path.c_str(),
                         ("a link or no folder on its path, not followed: " + link + ", kept").c_str(), 0);
        return 0;
    }
    if (parent < 0 || fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved first because close may overwrite errno. ENOENT counts as success, so a repeated
        // call does not fail on entries already removed.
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
        // AT_REMOVEDIR refuses a folder that is not empty, so entries that were never recorded are
        // not lost with it.
        const int error = errno;
        ok = error == ENOENT ? 1 : 0;
        if (e.folder && (error == ENOTEMPTY || error == EEXIST))
            sink->EntryError(e.path.c_str(), WhatStays(parent, name, e).c_str(), 0);
        else if (!ok)
            sink->EntryError(e.path.c_str(), "cannot delete", error);
    } else if (!e.folder && st.st_nlink > 1) {
        // st was read before the unlink, so a link count of 2 means that one other name was left.
        m_unlinkedShared.insert({e.dev, e.ino});
    }
    close(parent);
    return ok;
}

int ZOT_SourceLedger::RemoveUnchanged(uint32_t group, ZOT_FileOpSink* sink) {
    int ok = 1;
    // k is tested before it is lowered: with 3 entries the body sees 2, 1, 0 and no wrapped index.
    // A failure does not end the loop, it only makes the result 0.
    for (size_t k = m_entries.size(); k-- > 0;) {
        if (m_entries[k].group != group) continue;
        if (!RemoveOne(m_entries[k], sink)) ok = 0;
    }
    return ok;
}

std::string ZOT_SourceLedger::WhatStays(int parent, const char* name, const Entry& e) const {
    std::set<std::string> taken;
    // The trailing slash keeps /a from matching /ab, and the search for a further slash leaves out
    // /a/b/x: only direct children count, as readdir gives only those.
    const std::string prefix = e.path + "/";
    for (const Entry& other : m_entries)
        if (other.path.size() > prefix.size() && other.path.compare(0, prefix.size(), prefix) == 0 &&
            other.path.find('/', prefix.size()) == std::string::npos)
            taken.insert(other.path.substr(prefix.size()));
    std::string kept, stuck;
    uint32_t keptCount = 0, stuckCount = 0;
    auto add = [](std::string* list, uint32_t* count, const char* entry) {
        // Names at most three entries: with five, the list reads "v, w, x, ...".
        if (++*count > 3) {
            if (*count == 4) *list += ", ...";
            return;
        }
        if (!list->empty()) *list += ", ";
        *list += entry;
    };
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    // After a failed fdopendir the descriptor is still owned here. With d null the loop is skipped
    // and both lists stay empty, which leads to the general text at the end.
    if (!d && fd >= 0) close(fd);
    while (dirent* entry = d ? readdir(d) : nullptr) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        if (taken.count(entry->d_name))
            add(&stuck, &stuckCount, entry->d_name);
        else
            add(&kept, &keptCount, entry->d_name);
    }
    if (d) closedir(d);
    std::string text;
    if (!kept.empty()) text = "holds entries that were not " + m_taken + ", kept: " + kept;
    if (!stuck.empty())
        text += (text.empty() ? "" : "; ") + std::string("holds entries that were ") + m_taken +
                " but could not be deleted, kept: " + stuck;
    return text.empty() ? "could not be deleted, kept" : text;
}
