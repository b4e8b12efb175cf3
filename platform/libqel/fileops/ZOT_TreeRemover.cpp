/*
 * Deletes one input depth first, naming each entry relative to an open folder descriptor instead
 * of walking its full path again. Remove has the gate check the input and open its folder, then
 * RemoveAt deletes that single entry. For a folder, RemoveAt and RemoveDirContents call each other
 * down the tree, and a folder is unlinked only once its contents are gone. A 0 from below travels
 * up, so whatever stays also keeps the folders above it, while its siblings are still tried.
 */
#include "libqel/fileops/ZOT_TreeRemover.h"

#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpGate.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes its descriptor on every return path; copying is deleted because two owners would close
// the same number twice.
struct RemoverFd {
    int fd;
    explicit RemoverFd(int f) : fd(f) {}
    ~RemoverFd() {
        if (fd >= 0) close(fd);
    }
    RemoverFd(const RemoverFd&) = delete;
    RemoverFd& operator=(const RemoverFd&) = delete;
};

// Adds a slash only where one is missing: "/" and "a" give "/a", "/x" and "a" give "/x/a".
std::string RemoverJoin(const char* dir, const char* name) {
    std::string p(dir);
    if (p.empty() || p.back() != '/') p += '/';
    return p + name;
}

} // namespace

int ZOT_TreeRemover::Remove(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts) {
    ZOT_FileOpGate gate;
    const ZOT_FileOpGate::Outcome outcome = gate.Open(path, reportType, facts, m_sink);
    // Already gone (with a folder selected beside it): nothing left to delete.
    if (outcome != ZOT_FileOpGate::OPENED) return outcome == ZOT_FileOpGate::GONE ? 1 : 0;
    // The type the gate saw goes along, so an entry that turns from file to folder (or back)
    // before RemoveAt looks is skipped.
    return RemoveAt(gate.GetFolderFd(), gate.GetName(), gate.GetPath(), S_ISDIR(gate.GetStat().st_mode) ? 1 : 0);
}

int ZOT_TreeRemover::RemoveAt(int dirFd, const char* name, const char* path, int expectDir) {
    if (!m_sink->KeepGoing()) return 0;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 1; // removed meanwhile (by a worker taking an input inside this one)
        m_sink->EntryError(path, "cannot stat", errno);
        return 0;
    }
    bool isDir = S_ISDIR(st.st_mode);
    if (expectDir >= 0 && isDir != (expectDir == 1)) {
        m_sink->EntryError(path, "type changed, skipped", 0);
        return 0;
    }
    if (!isDir) {
        // A file of several names keeps its data under the others: wiping it would destroy them.
        if (m_wipe && S_ISREG(st.st_mode) && st.st_nlink > 1)
            m_sink->EntryError(path, "has other names, only this name is deleted, not wiped", 0);
        else if (m_wipe && S_ISREG(st.st_mode) && !WipeFile(dirFd, name, path))
            return 0;
        // Without AT_REMOVEDIR this removes a link itself, and fails on a folder put here since
        // the stat.
        if (unlinkat(dirFd, name, 0) != 0) {
            if (errno == ENOENT) return 1;
            m_sink->EntryError(path, "cannot delete", errno);
            return 0;
        }
        m_sink->EntryDone(S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0, 0);
        return 1;
    }
    RemoverFd fd(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0 && errno == ENOENT) return 1;
    if (fd.fd < 0) {
        m_sink->EntryError(path, "cannot open folder", errno);
        return 0;
    }
    struct stat opened;
    // The folder opened must be the one just looked at, not something swapped in since.
    if (fstat(fd.fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        m_sink->EntryError(path, "folder changed, skipped", 0);
        return 0;
    }
    // Each level hands down its own folder's device, against which the subfolders are compared.
    int ok = RemoveDirContents(fd.fd, st.st_dev, path);
    if (!ok) return 0;
    if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
        if (errno == ENOENT) return 1;
        m_sink->EntryError(path, "cannot delete folder", errno);
        return 0;
    }
    m_sink->EntryDone(0, 1);
    return 1;
}

int ZOT_TreeRemover::RemoveDirContents(int fd, uint64_t dev, const char* path) {
    // closedir closes the descriptor the stream was given, so it gets a duplicate: fd stays the
    // caller's to close.
    DIR* d = fdopendir(dup(fd));
    if (!d) {
        m_sink->EntryError(path, "cannot list folder", errno);
        return 0;
    }
    int ok = 1;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string child = RemoverJoin(path, e->d_name);
        if (!m_sink->KeepGoing()) {
            ok = 0;
            break;
        }
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            m_sink->EntryError(child.c_str(), "cannot stat", errno);
            ok = 0;
            continue;
        }
        // Refusing here keeps ok at 0, so the folders leading to the mount point stay too.
        if (S_ISDIR(st.st_mode) && st.st_dev != dev) {
            m_sink->EntryError(child.c_str(), "mount point, not crossed", 0);
            ok = 0;
            continue;
        }
        if (!RemoveAt(fd, e->d_name, child.c_str(), S_ISDIR(st.st_mode) ? 1 : 0)) ok = 0;
    }
    closedir(d);
    return ok;
}

// Returns 1 when the caller may unlink the name, which includes a file left unwiped for its other
// names. The open must not truncate: the size read next would be 0 and nothing would be
// overwritten.
int ZOT_TreeRemover::WipeFile(int dirFd, const char* name, const char* path) {
    RemoverFd fd(openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_sink->EntryError(path, "cannot open for wiping", errno);
        return 0;
    }
    // Looked at again through the descriptor: a name added since the first look is spared too.
    if (st.st_nlink > 1) {
        m_sink->EntryError(path, "has other names, only this name is deleted, not wiped", 0);
        return 1;
    }
    static const char zeros[65536] = {};
    off_t left = st.st_size;
    off_t pos = 0;
    while (left > 0) {
        // A file of 150000 bytes takes writes of 65536, 65536 and 18928; a short write only
        // advances pos by what was written.
        size_t n = left > static_cast<off_t>(sizeof zeros) ? sizeof zeros : static_cast<size_t>(left);
        ssize_t w = pwrite(fd.fd, zeros, n, pos);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            m_sink->EntryError(path, "cannot wipe", errno);
            return 0;
        }
        pos += w;
        left -= w;
    }
    // Synced before the caller unlinks: zeros still in the page cache could be dropped with the
    // file and never reach the disk.
    if (fsync(fd.fd) != 0) {
        m_sink->EntryError(path, "cannot sync the wiped file", errno);
        return 0;
    }
    return 1;
}
