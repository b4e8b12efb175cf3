/*
 * Keeps a list of generated files in one folder, each tied to the session that asked for it. Add
 * lets a caller's writer fill a randomly named file without holding the lock, then takes the lock
 * to list it; Find later turns a served name back into a path for the same session. Entries leave
 * through RemoveIf, which unlinks the file as it erases the entry. It rebuilds paths from
 * m_folder, so SetFolder empties the list before changing the folder.
 */
#include "trovsrs/web/ZOT_WebDownloads.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

// A name the browser may be given in a Content-Disposition and that ends in an extension: no folder,
// quote, backslash or control byte, not hidden.
bool IsPlainName(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    // Refuses ".txt" (hidden), "log" (no dot) and "log." (nothing after the dot).
    if (name.empty() || name.front() == '.' || dot == std::string::npos || dot + 1 == name.size())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Bytes from 0x80 up would be negative in a signed char and pass for control bytes, so
        // UTF-8 names need the cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '"';
    });
}

bool EndsWithNoCase(const char* name, const char* suffix) {
    const size_t n = strlen(name), s = strlen(suffix);
    // The strict comparison keeps n - s from wrapping and leaves out a file named just ".txt".
    return n > s && strcasecmp(name + n - s, suffix) == 0;
}

void Remove(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        ZOT_REPORT(4, "ZOT_WebDownloads: cannot remove a download (%s)", strerror(errno));
}

} // namespace

void ZOT_WebDownloads::SetFolder(const std::string& folder) {
    // RemoveIf builds paths from m_folder, so the old files must go before the new folder is set.
    DropAll();
    ZOT_MutexLock lock(m_lock);
    m_folder = folder;
    if (folder.empty()) return;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        // fdopendir takes over fd only when it succeeds; after that closedir closes it.
        if (fd >= 0) close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if ((EndsWithNoCase(entry->d_name, ".txt") || EndsWithNoCase(entry->d_name, ".qvk")) &&
            fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

int ZOT_WebDownloads::Add(const std::string& sessionId, uint32_t permissions, const std::string& shownName,
                          const Writer& write, std::string* servedName) {
    std::string folder;
    {
        ZOT_MutexLock lock(m_lock);
        folder = m_folder;
    }
    if (folder.empty() || sessionId.empty() || !IsPlainName(shownName) || !write) return 0;
    char random[33];
    if (!ZOT_RandomHex(16, random, sizeof(random))) return 0;
    const size_t dot = shownName.find_last_of('.');
    // The split is at the last dot: "a.tar.gz" is served as "a.tar-", 32 hex digits and ".gz".
    const std::string served = shownName.substr(0, dot) + "-" + random + shownName.substr(dot);
    const std::string path = folder + "/" + served;
    if (!write(path) || chmod(path.c_str(), 0600) != 0) {
        Remove(path);
        return 0;
    }
    // Takes the lock itself and asks m_isOpen outside it, so it must run before the lock below.
    DropEnded();
    ZOT_MutexLock lock(m_lock);
    if (m_folder != folder) { // the folder changed meanwhile: this file belongs to no list
        Remove(path);
        return 0;
    }
    RemoveIf([&](const Entry& e) { return e.sessionId == sessionId && e.shownName == shownName; });
    m_entries.push_back({sessionId, permissions, shownName, served});
    const auto own = std::count_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.sessionId == sessionId; });
    // One entry is added per call, so a single removal is enough: the 17th drops the first, as
    // push_back keeps the oldest in front.
    if (own > static_cast<std::ptrdiff_t>(MAX_PER_SESSION)) {
        // A copy, not a reference: erase_if moves entries while the predicate still compares with
        // this name.
        const std::string oldest = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
                                       return e.sessionId == sessionId;
                                   })->servedName;
        RemoveIf([&](const Entry& e) { return e.servedName == oldest; });
    }
    if (servedName) *servedName = served;
    return 1;
}

int ZOT_WebDownloads::Find(const std::string& sessionId, const std::string& servedName, Entry* entry,
                           std::string* path) {
    ZOT_MutexLock lock(m_lock);
    for (const Entry& e : m_entries)
        if (e.servedName == servedName) {
            // Another session's name gets the same answer as an unknown one.
            if (!ZOT_ConstantTimeEquals(e.sessionId.c_str(), sessionId.c_str())) return 0;
            if (entry) *entry = e;
            if (path) *path = m_folder + "/" + e.servedName;
            return 1;
        }
    return 0;
}

uint32_t ZOT_WebDownloads::EndSession(const std::string& sessionId) {
    ZOT_MutexLock lock(m_lock);
    return RemoveIf([&](const Entry& e) { return e.sessionId == sessionId; });
}

uint32_t ZOT_WebDownloads::DropEnded() {
    std::set<std::string> sessions;
    {
        ZOT_MutexLock lock(m_lock);
        for (const Entry& e : m_entries)
            sessions.insert(e.sessionId);
    }
    std::set<std::string> ended;
    // Without m_isOpen every session counts as ended.
    for (const std::string& session : sessions)
        if (!m_isOpen || !m_isOpen(session)) ended.insert(session);
    if (ended.empty()) return 0;
    ZOT_MutexLock lock(m_lock);
    return RemoveIf([&](const Entry& e) { return ended.count(e.sessionId) != 0; });
}

void ZOT_WebDownloads::DropAll() {
    ZOT_MutexLock lock(m_lock);
    RemoveIf([](const Entry&) { return true; });
}

uint32_t ZOT_WebDownloads::GetCount() {
    ZOT_MutexLock lock(m_lock);
    return static_cast<uint32_t>(m_entries.size());
}

uint32_t ZOT_WebDownloads::RemoveIf(const std::function<bool(const Entry&)>& drop) {
    uint32_t removed = 0;
    // The predicate runs once per entry, so each file is unlinked and counted once; an entry goes
    // even when its unlink fails.
    std::erase_if(m_entries, [&](const Entry& e) {
        if (!drop(e)) return false;
        Remove(m_folder + "/" + e.servedName);
        ++removed;
        return true;
    });
    return removed;
}
