#include "libqel/fileops/ZOT_TreeCopier.h"

#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpGate.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "libqel/fileops/ZOT_SourceLedger.h"

#include "libqel/fileops/ZOT_TreeRemover.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

struct CopierFd {
    int fd;
    explicit CopierFd(int f) : fd(f) {}
    ~CopierFd() {
        if (fd >= 0) close(fd);
    }
    CopierFd(const CopierFd&) = delete;
    CopierFd& operator=(const CopierFd&) = delete;
};

// The folder name of dir, opened without following a link, while it is still the entry st describes
// (opened gets its facts); -1 otherwise (errno from the open, or 0 when another entry took the name).
int OpenListedFolder(int dir, const char* name, const struct stat& st, struct stat* opened) {
    const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, opened) == 0 && opened->st_ino == st.st_ino && opened->st_dev == st.st_dev) return fd;
    close(fd);
    errno = 0;
    return -1;
}

std::string CopierJoin(const std::string& dir, const char* name) {
    std::string p(dir);
    if (p.empty() || p.back() != '/') p += '/';
    return p + name;
}

// Permission bits a copy may carry: never set-user-id or set-group-id.
mode_t CopierMode(mode_t mode) { return mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID); }

// Copies the bytes of in from..to to the same place of out: in the kernel where it can (*kernel goes
// false once it cannot), else through buf. Ends early at the end of in.
int CopierRange(int in, int out, off_t from, off_t to, bool* kernel, std::vector<char>* buf) {
    off_t inOff = from, outOff = from;
    while (inOff < to) {
        const size_t want = static_cast<size_t>(to - inOff > (1 << 26) ? (1 << 26) : to - inOff);
        if (*kernel) {
            ssize_t n = copy_file_range(in, &inOff, out, &outOff, want, 0);
            if (n > 0) continue;
            if (n == 0) return 1;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return 0;
            *kernel = false;
        }
        if (buf->empty()) buf->resize(1u << 20);
        ssize_t r = pread(in, buf->data(), want < buf->size() ? want : buf->size(), inOff);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return 0;
        if (r == 0) return 1;
        for (ssize_t off = 0; off < r;) {
            ssize_t w = pwrite(out, buf->data() + off, static_cast<size_t>(r - off), outOff + off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return 0;
            off += w;
        }
        inOff += r;
        outOff += r;
    }
    return 1;
}

// Copies the data of in to out, leaving its holes holes (a sparse file stays sparse), and gives out the
// length of in.
int CopierData(int in, int out, const struct stat& st) {
    bool kernel = true;
    std::vector<char> buf;
    // Blocks that cover the whole length leave no hole worth looking for: one run to the end.
    if (st.st_blocks * 512 >= st.st_size)
        return CopierRange(in, out, 0, std::numeric_limits<off_t>::max(), &kernel, &buf);
    for (off_t pos = 0;;) {
        off_t data = lseek(in, pos, SEEK_DATA);
        off_t hole;
        if (data < 0 && errno == ENXIO) break; // only a hole up to the end
        if (data < 0) {
            // A file system that cannot say where its holes are: all of it is data.
            data = pos;
            hole = std::numeric_limits<off_t>::max();
        } else {
            hole = lseek(in, data, SEEK_HOLE);
            if (hole < 0) hole = std::numeric_limits<off_t>::max();
        }
        if (!CopierRange(in, out, data, hole, &kernel, &buf)) return 0;
        if (hole == std::numeric_limits<off_t>::max()) break;
        pos = hole;
    }
    struct stat now;
    return fstat(in, &now) == 0 && ftruncate(out, now.st_size) == 0 ? 1 : 0;
}

// Copies every extended attribute of in to out (access and default ACLs are among them). 1, or 0 with
// the names that could not be copied in *lost, the first error in *error and *acl when the access ACL
// was one of them.
int CopierXattrs(int in, int out, std::string* lost, int* error, bool* acl) {
    std::vector<char> names;
    for (;;) {
        ssize_t n = flistxattr(in, nullptr, 0);
        if (n < 0 && (errno == ENOTSUP || errno == ENODATA)) return 1;
        if (n > 0) {
            names.resize(static_cast<size_t>(n));
            n = flistxattr(in, names.data(), names.size());
        }
        if (n < 0 && errno == ERANGE) continue; // one was added meanwhile
        if (n < 0) {
            *lost = "(list)";
            *error = errno;
            return 0;
        }
        names.resize(static_cast<size_t>(n));
        break;
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        ssize_t v = fgetxattr(in, name, nullptr, 0);
        if (v >= 0) {
            value.resize(static_cast<size_t>(v) + 1);
            v = fgetxattr(in, name, value.data(), value.size());
        }
        if (v < 0 && errno == ENODATA) continue; // removed meanwhile
        if (v >= 0 && fsetxattr(out, name, value.data(), static_cast<size_t>(v), 0) == 0) continue;
        if (!*error) *error = errno;
        if (!lost->empty()) *lost += ", ";
        *lost += name;
        if (strcmp(name, "system.posix_acl_access") == 0) *acl = true;
    }
    return lost->empty() ? 1 : 0;
}

// A name for a temporary file beside name in the same folder, unlikely to be taken.
std::string CopierTempName(const char* name) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char tail[32];
    snprintf(tail, sizeof tail, ".trov-%016llx", static_cast<unsigned long long>(rng()));
    std::string base(name);
    if (base.size() > 200) base.resize(200);
    return "." + base + tail;
}

// The name a replaced entry keeps beside its place until the move that replaced it is whole.
std::string CopierAsideName(const char* name) {
    return CopierTempName(name) + ".replaced";
}

// 1 for a name CopierTempName made, 2 for one of CopierAsideName, else 0.
int CopierLeftoverKind(const char* name) {
    const size_t n = strlen(name);
    const char* tag = strstr(name, ".trov-");
    if (name[0] != '.' || !tag) return 0;
    for (const char* t = tag; t; t = strstr(t + 1, ".trov-"))
        tag = t;
    const char* hex = tag + 6;
    for (int i = 0; i < 16; ++i)
        if (!isxdigit(static_cast<unsigned char>(hex[i])) || isupper(static_cast<unsigned char>(hex[i])))
            return 0;
    if (static_cast<size_t>(hex + 16 - name) == n) return 1;
    return strcmp(hex + 16, ".replaced") == 0 ? 2 : 0;
}

// What removes the job's own leftovers tells the job's sink only what failed: that is no work done, and
// it goes on after a stop (a stopped move takes back what it wrote).
struct CopierCleanupSink : ZOT_FileOpSink {
    explicit CopierCleanupSink(ZOT_FileOpSink* job) : m_job(job) {}
    void EntryDone(uint64_t, int) override {}
    void EntryError(const char* path, const char* what, int error) override {
        m_job->EntryError(path, what, error);
    }
    bool KeepGoing() override { return true; }
    ZOT_FileOpSink* m_job;
};

using CopierIds = std::set<std::pair<uint64_t, uint64_t>>;

CopierIds::value_type CopierId(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// 1 when the folder open at fd is one of the folders ids or lies below one, whatever links led to it.
int CopierLiesIn(int fd, const CopierIds& ids) {
    if (ids.empty()) return 0;
    int cur = dup(fd);
    struct stat st;
    // Up through "..", which is where the folder really is, not where a path said it was.
    for (int depth = 0; cur >= 0 && depth < PATH_MAX / 2 && fstat(cur, &st) == 0; ++depth) {
        if (ids.count(CopierId(st))) {
            close(cur);
            return 1;
        }
        int up = openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat above;
        close(cur);
        cur = up;
        if (up >= 0 && fstat(up, &above) == 0 && above.st_dev == st.st_dev && above.st_ino == st.st_ino)
            break;
    }
    if (cur >= 0) close(cur);
    return 0;
}

// 1 when a file system is mounted somewhere below the folder open at fd, 0 when none is, -1 when the
// mount table or the folder's place cannot be read.
int CopierMountBelow(int fd) {
    char link[64];
    char place[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, place, sizeof place - 1);
    if (n <= 0 || place[0] != '/') return -1;
    place[n] = '\0';
    std::string prefix(place);
    if (prefix.back() != '/') prefix += '/';
    FILE* table = fopen("/proc/self/mountinfo", "re");
    if (!table) return -1;
    int below = 0;
    char* line = nullptr;
    size_t capacity = 0;
    while (!below && getline(&line, &capacity, table) > 0) {
        tagZOT_MOUNT_ENTRY entry;
        below = ZOT_DiskVolumeList::ParseMountInfoLine(line, &entry) &&
                entry.mountPoint.compare(0, prefix.size(), prefix) == 0;
    }
    free(line);
    fclose(table);
    return below;
}

} // namespace

int ZOT_TreeCopier::Keep(const std::string& path, const char* what) {
    m_sink->EntryError(path.c_str(), what, 0);
    return 0;
}

int ZOT_TreeCopier::Fail(const std::string& path, const char* what, int error) {
    ++m_failures;
    m_sink->EntryError(path.c_str(), what, error);
    return 0;
}

bool ZOT_TreeCopier::Proceed() {
    // A move that failed is taken back: copying more of it is wasted.
    if (m_created && m_failures) return false;
    if (m_sink->KeepGoing()) return true;
    ++m_failures; // a cancelled move is undone, not left half way
    return false;
}

int ZOT_TreeCopier::DestinationInside(const char* path, const char* destDir) {
    char src[PATH_MAX];
    char dest[PATH_MAX];
    uint32_t err = 0;
    struct stat st;
    if (!ZOT_FileOpPath::Check(path, src, sizeof src, &err) || !destDir ||
        !ZOT_FileOpPath::CheckFolder(destDir, dest, sizeof dest) || lstat(src, &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return 0;
    const size_t n = strlen(src);
    if (strncmp(dest, src, n) == 0 && (dest[n] == '/' || dest[n] == '\0')) return 1;
    // The deepest folder of the destination that exists already tells where the rest would be made.
    std::string existing = dest;
    for (;;) {
        CopierFd fd(open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.fd >= 0) return CopierLiesIn(fd.fd, {CopierId(st)});
        const size_t slash = existing.rfind('/');
        if (existing.size() <= 1 || slash == std::string::npos) return 0;
        existing.resize(slash ? slash : 1);
    }
}

void ZOT_TreeCopier::NoteInput(const char* path) {
    struct stat st;
    if (!path || lstat(path, &st) != 0) return;
    m_inputs.insert(CopierId(st));
    if (S_ISDIR(st.st_mode)) m_inputFolders.insert(CopierId(st));
}

int ZOT_TreeCopier::MayNotReplace(int dstDir, const char* name, const struct stat& src,
                                  const std::string& srcPath) {
    struct stat st;
    if (fstatat(dstDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    // Two inputs of one job never replace each other: Replace covers what was there before.
    if (m_written.count(CopierId(st))) {
        Keep(srcPath, "another input of this job took its name in the destination, kept");
        return 1;
    }
    // A rename onto another name of the same file does nothing: it must not count as moved.
    if (st.st_dev == src.st_dev && st.st_ino == src.st_ino) {
        Keep(srcPath, "the destination entry of its name is this same file, kept");
        return 1;
    }
    if (m_insideInput || m_inputs.count(CopierId(st))) {
        Keep(srcPath, "the destination entry of its name is an input of this job or lies inside one, kept");
        return 1;
    }
    // Replace replaces files and links; a folder is merged into, never replaced by a file.
    if (S_ISDIR(st.st_mode) && !S_ISDIR(src.st_mode)) {
        Keep(srcPath, "a folder of its name is in the destination, kept");
        return 1;
    }
    return 0;
}

void ZOT_TreeCopier::Wrote(int dstDir, const char* name, const std::string& dstPath, int created) {
    // What lands inside a folder this job created goes with that folder when a move is taken back.
    const bool record = created && m_created && !m_inNewFolder;
    // Without Replace nothing asks what this job wrote: only a move's record of what it created.
    if (!m_overwrite && !record) return;
    struct stat st;
    if (fstatat(dstDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (m_overwrite) m_written.insert(CopierId(st));
    if (record) m_created->Record(0, dstPath, st);
}

void ZOT_TreeCopier::RemoveLeftovers(int dirFd, const std::string& dirPath) {
    struct stat st;
    if (fstat(dirFd, &st) != 0 || !m_cleaned.insert(CopierId(st)).second) return;
    DIR* d = fdopendir(dup(dirFd));
    if (!d) return;
    std::vector<std::pair<std::string, int>> found;
    while (dirent* e = readdir(d))
        if (int kind = CopierLeftoverKind(e->d_name)) found.emplace_back(e->d_name, kind);
    closedir(d);
    for (const auto& [name, kind] : found) {
        const std::string path = CopierJoin(dirPath, name.c_str());
        if (kind == 2) {
            Keep(path, "the entry a stopped move replaced, kept aside: its new version is in its place");
            continue;
        }
        // A job still writing holds its temporary entry locked; one nobody holds was left by a job that
        // was killed.
        CopierFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat left;
        if (fd.fd < 0 || fstat(fd.fd, &left) != 0 || flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd.fd < 0 && errno == ENOENT) continue;
            if (fd.fd < 0 || errno != EWOULDBLOCK) Keep(path, "left by an interrupted copy or move, kept");
            continue;
        }
        if (S_ISDIR(left.st_mode)) {
            CopierCleanupSink quiet(m_sink);
            ZOT_TreeRemover remover(&quiet, 0);
            remover.RemoveAt(dirFd, name.c_str(), path.c_str(), 1);
        } else if (S_ISREG(left.st_mode)) {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

int ZOT_TreeCopier::Transfer(const char* path, uint32_t reportType, const char* destDir, int move,
                             int holdsSpecial, const ZOT_FileOpFacts* facts) {
    char destChecked[PATH_MAX];
    if (!destDir || !ZOT_FileOpPath::CheckFolder(destDir, destChecked, sizeof destChecked)) {
        m_sink->EntryError(destDir ? destDir : "", "unusable destination", EINVAL);
        return 0;
    }
    // The source's folders are opened as a delete opens them: no link below the searched folder (from
    // "/" on without one), so that a folder swapped for a link since the search leads nowhere.
    ZOT_FileOpGate gate;
    const ZOT_FileOpGate::Outcome outcome = gate.Open(path, reportType, facts, m_sink);
    if (outcome == ZOT_FileOpGate::GONE) m_sink->EntryError(gate.GetPath(), "cannot stat", gate.GetError());
    if (outcome != ZOT_FileOpGate::OPENED) return 0;
    const char* checked = gate.GetPath();
    const char* name = gate.GetName();
    const struct stat& st = gate.GetStat();
    const std::string& root = gate.GetRoot();
    const int srcFd = gate.GetFolderFd();
    CopierFd dst(open(destChecked, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dst.fd < 0) {
        m_sink->EntryError(destChecked, "cannot open destination", errno);
        return 0;
    }
    std::string srcPath(checked);
    std::string dstPath = CopierJoin(destChecked, name);
    if (S_ISDIR(st.st_mode)) {
        // A folder copied into itself would never end: the destination is compared as the folder it
        // is, so that a link leading into the source is refused as the source's own path is.
        std::string prefix = srcPath + "/";
        if (dstPath == srcPath || strncmp(destChecked, prefix.c_str(), prefix.size()) == 0 ||
            strcmp(destChecked, srcPath.c_str()) == 0 || CopierLiesIn(dst.fd, {CopierId(st)})) {
            m_sink->EntryError(checked, "destination lies inside the source, skipped", 0);
            return 0;
        }
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))
        return Keep(srcPath, "not a file, link or folder, skipped");
    m_failures = 0;
    m_undone = 0;
    m_incomplete = false;
    m_inNewFolder = false;
    m_srcDev = static_cast<uint64_t>(st.st_dev);
    m_srcRoot = root;
    m_dstReal = destChecked;
    m_insideInput = m_overwrite && CopierLiesIn(dst.fd, m_inputFolders);
    RemoveLeftovers(dst.fd, destChecked);
    if (!move) return CopyEntry(srcFd, name, srcPath, dst.fd, dstPath, 0) && !m_incomplete;
    struct stat destSt;
    const bool sameFs = fstat(dst.fd, &destSt) == 0 && destSt.st_dev == st.st_dev;
    // On one file system a move renames and never copies data: a folder holding special files or a
    // mount point (they stay; a rename would take them along) is moved entry by entry. Special files a
    // caller did not count are looked for here, so that every caller leaves them.
    Tally below;
    const bool walked = S_ISDIR(st.st_mode) && sameFs && holdsSpecial < 0;
    if (walked) holdsSpecial = HoldsSpecial(srcFd, name, st.st_dev, &below);
    if (S_ISDIR(st.st_mode) && sameFs && !holdsSpecial) holdsSpecial = MountBelow(srcFd, name, st);
    if (S_ISDIR(st.st_mode) && holdsSpecial && sameFs)
        return MoveByRename(srcFd, name, st, srcPath, dst.fd, dstPath);
    if (!S_ISDIR(st.st_mode) || !holdsSpecial) {
        unsigned flags = RENAME_NOREPLACE;
        if (m_overwrite && !S_ISDIR(st.st_mode)) {
            if (MayNotReplace(dst.fd, name, st, srcPath)) return 0;
            flags = 0;
        }
        if (renameat2(srcFd, name, dst.fd, name, flags) == 0) {
            if (!S_ISDIR(st.st_mode) && (st.st_mode & (S_ISUID | S_ISGID)))
                fchmodat(dst.fd, name, CopierMode(st.st_mode), 0);
            if (m_overwrite) m_written.insert(CopierId(st));
            m_sink->EntryDone(S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0, S_ISDIR(st.st_mode));
            // Counted here when this walk counted it; else the caller knows its counts.
            if (walked) m_sink->TreeDone(below.files, below.dirs, below.bytes);
            return 1;
        }
        if (errno != EXDEV) {
            const int error = errno;
            // Replace merges a folder into one of its name, on one file system as across two.
            struct stat existing;
            if (error == EEXIST && m_overwrite && S_ISDIR(st.st_mode) &&
                fstatat(dst.fd, name, &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
                return MoveByRename(srcFd, name, st, srcPath, dst.fd, dstPath);
            if (error == EEXIST) return Keep(srcPath, "destination exists, kept");
            m_sink->EntryError(checked, "cannot move", error);
            return 0;
        }
    }
    // Another file system, or special files that must stay: copy, then remove what was copied.
    return MoveByCopy(srcFd, name, srcPath, dst.fd, dstPath);
}

int ZOT_TreeCopier::MoveByCopy(int srcDir, const char* name, const std::string& srcPath, int dstDir,
                               const std::string& dstPath) {
    ZOT_SourceLedger copied("copied");
    ZOT_SourceLedger created("written by the failed move");
    // What the move removes is reached as its source was: no link below the searched folder (from "/"
    // on without one); what it wrote lies below the destination the user chose.
    char chosen[PATH_MAX];
    copied.SetRoot(0, m_srcRoot);
    if (ZOT_FileOpPath::Split(dstPath.c_str(), chosen, sizeof chosen, nullptr)) created.SetRoot(0, chosen);
    m_copied = &copied;
    m_created = &created;
    m_asides.clear();
    m_newFolders.clear();
    int ok = CopyEntry(srcDir, name, srcPath, dstDir, dstPath, 1);
    m_copied = nullptr;
    m_created = nullptr;
    if (!m_failures && fsync(dstDir) != 0) Fail(dstPath, "cannot sync destination", errno);
    if (m_failures) {
        // Nothing is removed from the source; what the move wrote goes and what it replaced comes back,
        // so that a retry starts clean.
        created.RemoveUnchanged(0, m_sink);
        for (size_t k = m_newFolders.size(); k-- > 0;) {
            char parent[PATH_MAX];
            const char* leaf = nullptr;
            if (!ZOT_FileOpPath::Split(m_newFolders[k].path.c_str(), parent, sizeof parent, &leaf)) continue;
            CopierFd fd(open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat now;
            if (fd.fd < 0 || fstatat(fd.fd, leaf, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                static_cast<uint64_t>(now.st_dev) != m_newFolders[k].dev ||
                static_cast<uint64_t>(now.st_ino) != m_newFolders[k].ino)
                continue;
            CopierCleanupSink quiet(m_sink);
            ZOT_TreeRemover remover(&quiet, 0);
            remover.RemoveAt(fd.fd, leaf, m_newFolders[k].path.c_str(), 1);
        }
        for (size_t k = m_asides.size(); k-- > 0;)
            if (rename(m_asides[k].first.c_str(), m_asides[k].second.c_str()) != 0)
                m_sink->EntryError(
                    m_asides[k].second.c_str(),
                    ("cannot put back what the move replaced; it is kept as " + m_asides[k].first).c_str(),
                    errno);
        m_asides.clear();
        m_newFolders.clear();
        m_undone = 1;
        m_sink->EntryError(srcPath.c_str(), "not moved, the source is kept whole", 0);
        return 0;
    }
    // The move is whole: what it replaced goes for good.
    for (const auto& aside : m_asides)
        unlink(aside.first.c_str());
    m_asides.clear();
    m_newFolders.clear();
    return copied.RemoveUnchanged(0, m_sink) && ok;
}

int ZOT_TreeCopier::MoveByRename(int srcDir, const char* name, const struct stat& st,
                                 const std::string& srcPath, int dstDir, const std::string& dstPath) {
    if (!m_sink->KeepGoing()) return 0;
    struct stat opened;
    CopierFd in(OpenListedFolder(srcDir, name, st, &opened));
    if (in.fd < 0) return Fail(srcPath, "cannot open folder", errno);
    struct stat existing;
    const bool exists = fstatat(dstDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && (!m_overwrite || !S_ISDIR(existing.st_mode)))
        return Keep(srcPath, "destination exists, kept");
    if (exists && m_written.count(CopierId(existing)))
        return Keep(srcPath, "another input of this job took its name in the destination, kept");
    // Entries are renamed into it one by one: it is made under its name at once, since what was renamed
    // into it is no copy that a later job could throw away.
    if (!exists && mkdirat(dstDir, name, 0700) != 0) return Fail(dstPath, "cannot create folder", errno);
    CopierFd out(openat(dstDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out.fd < 0) return Fail(dstPath, "cannot open folder", errno);
    struct stat made;
    if (fstat(out.fd, &made) != 0 ||
        (exists && (made.st_dev != existing.st_dev || made.st_ino != existing.st_ino)))
        return Keep(srcPath, "destination changed, kept");
    if (m_overwrite) m_written.insert(CopierId(made));
    const bool wasInside = m_insideInput;
    if (exists && m_overwrite && !m_insideInput) m_insideInput = m_inputFolders.count(CopierId(made)) != 0;
    DIR* d = fdopendir(dup(in.fd));
    if (!d) return Fail(srcPath, "cannot list folder", errno);
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    closedir(d);
    int ok = 1;
    for (const std::string& child : names) {
        if (!m_sink->KeepGoing()) {
            ok = 0;
            break;
        }
        const std::string childSrc = CopierJoin(srcPath, child.c_str());
        const std::string childDst = CopierJoin(dstPath, child.c_str());
        struct stat cs;
        if (fstatat(in.fd, child.c_str(), &cs, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) ok = Fail(childSrc, "cannot stat", errno);
            continue;
        }
        if (!S_ISREG(cs.st_mode) && !S_ISLNK(cs.st_mode) && !S_ISDIR(cs.st_mode)) {
            ok = Keep(childSrc, "not a file, link or folder, skipped");
            continue;
        }
        if (S_ISDIR(cs.st_mode) && cs.st_dev != opened.st_dev) {
            ok = Keep(childSrc, "mount point, not crossed");
            continue;
        }
        struct stat there;
        const bool taken = fstatat(out.fd, child.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        // A folder goes whole unless something in it must stay or a folder of its name takes it in.
        Tally below;
        if (S_ISDIR(cs.st_mode) && (taken || ZOT_TreeCopier::HoldsSpecial(in.fd, child.c_str(), cs.st_dev, &below))) {
            if (!MoveByRename(in.fd, child.c_str(), cs, childSrc, out.fd, childDst)) ok = 0;
            continue;
        }
        unsigned flags = RENAME_NOREPLACE;
        if (taken && m_overwrite && !S_ISDIR(cs.st_mode)) {
            if (MayNotReplace(out.fd, child.c_str(), cs, childSrc)) {
                ok = 0;
                continue;
            }
            flags = 0;
        }
        if (renameat2(in.fd, child.c_str(), out.fd, child.c_str(), flags) != 0) {
            ok = errno == EEXIST ? Keep(childSrc, "destination exists, kept")
                                 : Fail(childSrc, "cannot move", errno);
            continue;
        }
        if (!S_ISDIR(cs.st_mode) && (cs.st_mode & (S_ISUID | S_ISGID)))
            fchmodat(out.fd, child.c_str(), CopierMode(cs.st_mode), 0);
        if (m_overwrite) m_written.insert(CopierId(cs));
        m_sink->EntryDone(S_ISREG(cs.st_mode) ? static_cast<uint64_t>(cs.st_size) : 0, S_ISDIR(cs.st_mode));
        // What the folder held went with it, as its walk counted it.
        if (S_ISDIR(cs.st_mode)) m_sink->TreeDone(below.files, below.dirs, below.bytes);
    }
    m_insideInput = wasInside;
    if (!exists && !KeepMeta(in.fd, out.fd, opened, srcPath)) ok = 0;
    // The source folder goes when all it held went; what stayed in it was named.
    if (unlinkat(srcDir, name, AT_REMOVEDIR) != 0) {
        if (errno != ENOTEMPTY && errno != EEXIST) Fail(srcPath, "cannot delete folder", errno);
        return 0;
    }
    if (ok) m_sink->EntryDone(0, 1);
    return ok;
}

int ZOT_TreeCopier::MountBelow(int dirFd, const char* name, const struct stat& st) {
    struct stat opened;
    CopierFd fd(OpenListedFolder(dirFd, name, st, &opened));
    const int below = fd.fd >= 0 ? CopierMountBelow(fd.fd) : -1;
    // Without the mount table the folder is walked for another device.
    return below >= 0 ? below : HoldsSpecial(dirFd, name, st.st_dev);
}

int ZOT_TreeCopier::HoldsSpecial(int dirFd, const char* name, dev_t dev, Tally* below) {
    CopierFd fd(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR* d = fd.fd >= 0 ? fdopendir(dup(fd.fd)) : nullptr;
    if (!d) return 1; // not known: moved entry by entry, which is never wrong
    int holds = 0;
    while (!holds) {
        dirent* e = readdir(d);
        if (!e) break;
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (fstatat(fd.fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (below) ++below->dirs;
            holds = st.st_dev != dev || HoldsSpecial(fd.fd, e->d_name, dev, below);
        } else {
            holds = !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
            if (below && !holds) {
                ++below->files;
                if (S_ISREG(st.st_mode)) below->bytes += static_cast<uint64_t>(st.st_size);
            }
        }
    }
    closedir(d);
    return holds;
}

int ZOT_TreeCopier::CopyEntry(int srcDir, const char* name, const std::string& srcPath, int dstDir,
                              const std::string& dstPath, int sync) {
    if (!Proceed()) return 0;
    struct stat st;
    if (fstatat(srcDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(srcPath, "cannot stat", errno);
    if (S_ISREG(st.st_mode)) return CopyFile(srcDir, name, st, srcPath, dstDir, dstPath, sync);
    if (S_ISLNK(st.st_mode)) return CopyLink(srcDir, name, st, srcPath, dstDir, dstPath);
    if (S_ISDIR(st.st_mode)) {
        // A move leaves another file system mounted inside its source where it is, as a delete does.
        if (m_copied && static_cast<uint64_t>(st.st_dev) != m_srcDev)
            return Keep(srcPath, "mount point, not crossed");
        return CopyDir(srcDir, name, st, srcPath, dstDir, dstPath, sync);
    }
    return Keep(srcPath, "not a file, link or folder, skipped");
}

int ZOT_TreeCopier::KeepMeta(int in, int out, const struct stat& st, const std::string& srcPath,
                             const struct stat* copy) {
    const bool move = m_created != nullptr;
    struct stat now;
    if (copy)
        now = *copy;
    else if (fstat(out, &now) != 0)
        return Fail(srcPath, "cannot stat the copy", errno);
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && fchown(out, st.st_uid, st.st_gid) != 0) {
        const int error = errno;
        // Without the right to give a file away, its group may still be one of this account's.
        if (now.st_gid != st.st_gid) (void)fchown(out, static_cast<uid_t>(-1), st.st_gid);
        // A move keeps the owner or fails; a copy by a plain user becomes the user's, as with cp -a.
        if (move && (fstat(out, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid))
            return Fail(srcPath, "cannot keep the owner and group", error);
    }
    if (fchmod(out, CopierMode(st.st_mode)) != 0) return Fail(srcPath, "cannot set permissions", errno);
    std::string lost;
    int error = 0;
    bool acl = false;
    if (!CopierXattrs(in, out, &lost, &error, &acl)) {
        if (move) return Fail(srcPath, ("cannot keep the extended attributes " + lost).c_str(), error);
        // Without its access list the mode's group bits would grant the mask's rights to the group.
        if (acl) (void)fchmod(out, CopierMode(st.st_mode) & ~static_cast<mode_t>(077));
        m_incomplete = true;
        m_sink->EntryError(srcPath.c_str(),
                           ("copied without the extended attributes " + lost +
                            (acl ? " (group and others get no access to the copy)" : ""))
                               .c_str(),
                           error);
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0 && move) return Fail(srcPath, "cannot keep the times", errno);
    return 1;
}

int ZOT_TreeCopier::KeepLinkMeta(int dstDir, const char* name, const struct stat& st,
                                 const std::string& srcPath) {
    struct stat now;
    if (fstatat(dstDir, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(srcPath, "cannot stat the copy", errno);
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        fchownat(dstDir, name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 && m_created)
        return Fail(srcPath, "cannot keep the owner and group", errno);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)utimensat(dstDir, name, times, AT_SYMLINK_NOFOLLOW);
    return 1;
}

int ZOT_TreeCopier::CopyFile(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                             int dstDir, const std::string& dstPath, int sync) {
    CopierFd in(openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (in.fd < 0) return Fail(srcPath, "cannot open", errno);
    if (fstat(in.fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
        return Keep(srcPath, "file changed, skipped");
    if (m_overwrite && MayNotReplace(dstDir, name, opened, srcPath)) return 0;
    struct stat existing;
    if (!m_overwrite && fstatat(dstDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Keep(srcPath, "destination exists, kept");
    // Written under a hidden name and given its own only when whole: a stopped or killed job never
    // leaves a cut file under a real name.
    const std::string temp = CopierTempName(name);
    const char* target = temp.c_str();
    // Another name of a file this job copied already becomes another name of that copy. A move may have
    // taken the other names away meanwhile (the link count says 1 then), so the copy is looked for
    // whatever the count; the same size and modification time say it is still the file that was copied.
    const auto first = m_linked.find(CopierId(opened));
    if (first != m_linked.end() && first->second.size == opened.st_size &&
        first->second.mtime.tv_sec == opened.st_mtim.tv_sec &&
        first->second.mtime.tv_nsec == opened.st_mtim.tv_nsec) {
        struct stat linked;
        if (linkat(AT_FDCWD, first->second.path.c_str(), dstDir, target, 0) == 0) {
            if (fstatat(dstDir, target, &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
                static_cast<uint64_t>(linked.st_dev) == first->second.dev &&
                static_cast<uint64_t>(linked.st_ino) == first->second.ino)
                return Land(dstDir, target, name, dstPath, srcPath, opened);
            unlinkat(dstDir, target, 0); // not the copy any more: copied again below
        }
    }
    // The copy starts private (0600) and gets its final bits once complete.
    CopierFd out(openat(dstDir, target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return Fail(dstPath, "cannot create", errno);
    // Held while it is written: a job that finds it unlocked knows it was left by a killed one.
    (void)flock(out.fd, LOCK_EX | LOCK_NB);
    auto fail = [&](const char* what) {
        int e = errno;
        unlinkat(dstDir, target, 0);
        return Fail(dstPath, what, e);
    };
    if (m_beforeData) m_beforeData(srcPath.c_str());
    if (!CopierData(in.fd, out.fd, opened)) return fail("cannot copy data");
    struct stat written, after;
    if (fstat(out.fd, &written) != 0 || fstat(in.fd, &after) != 0) return fail("cannot stat the copy");
    // Written to while its data was read: the copy may be a mix of old and new, so it is not kept.
    if (written.st_size != opened.st_size || after.st_size != opened.st_size ||
        after.st_mtim.tv_sec != opened.st_mtim.tv_sec || after.st_mtim.tv_nsec != opened.st_mtim.tv_nsec) {
        unlinkat(dstDir, target, 0);
        return Fail(srcPath, "changed while copied, not copied", 0);
    }
    if (!KeepMeta(in.fd, out.fd, opened, srcPath, &written)) {
        unlinkat(dstDir, target, 0);
        return 0;
    }
    if (sync || m_overwrite) {
        if (fsync(out.fd) != 0) return fail("cannot sync");
    }
    if (opened.st_nlink > 1)
        m_linked[CopierId(opened)] = {CopierJoin(m_dstReal, name), static_cast<uint64_t>(written.st_dev),
                                      static_cast<uint64_t>(written.st_ino), opened.st_size, opened.st_mtim};
    return Land(dstDir, target, name, dstPath, srcPath, opened);
}

int ZOT_TreeCopier::Land(int dstDir, const char* target, const char* name, const std::string& dstPath,
                         const std::string& srcPath, const struct stat& source) {
    struct stat existing;
    // A folder is never put in the place of an entry: one that appeared meanwhile keeps its name.
    const bool replaces =
        m_overwrite && !S_ISDIR(source.st_mode) && fstatat(dstDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
    auto drop = [&] {
        if (S_ISDIR(source.st_mode)) {
            CopierCleanupSink quiet(m_sink);
            ZOT_TreeRemover remover(&quiet, 0);
            remover.RemoveAt(dstDir, target, CopierJoin(m_dstReal, target).c_str(), 1);
        } else {
            unlinkat(dstDir, target, 0);
        }
    };
    if (!replaces) {
        // Without Replace a name that appeared meanwhile is not replaced either.
        if (renameat2(dstDir, target, dstDir, name, RENAME_NOREPLACE) != 0) {
            const int error = errno;
            drop();
            if (error == EEXIST) return Keep(srcPath, "destination exists, kept");
            return Fail(dstPath, "cannot give the copy its name", error);
        }
    } else if (m_created) {
        // A move keeps what it replaces aside until it is whole, to put it back if it is not.
        const std::string aside = CopierAsideName(name);
        if (renameat2(dstDir, name, dstDir, aside.c_str(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            drop();
            return Fail(dstPath, "cannot replace", error);
        }
        if (renameat2(dstDir, target, dstDir, name, RENAME_NOREPLACE) != 0) {
            const int error = errno;
            renameat(dstDir, aside.c_str(), dstDir, name);
            drop();
            return Fail(dstPath, "cannot replace", error);
        }
        m_asides.emplace_back(CopierJoin(m_dstReal, aside.c_str()), CopierJoin(m_dstReal, name));
    } else if (renameat(dstDir, target, dstDir, name) != 0) {
        const int error = errno;
        drop();
        return Fail(dstPath, "cannot replace", error);
    }
    if (S_ISDIR(source.st_mode)) {
        // What was noted below the folder's hidden name is below its real name now.
        const std::string from = CopierJoin(m_dstReal, target) + "/";
        const std::string to = CopierJoin(m_dstReal, name) + "/";
        for (auto& linked : m_linked)
            if (linked.second.path.compare(0, from.size(), from) == 0)
                linked.second.path = to + linked.second.path.substr(from.size());
        struct stat landed;
        if (m_created && !m_inNewFolder && fstatat(dstDir, name, &landed, AT_SYMLINK_NOFOLLOW) == 0)
            m_newFolders.push_back(
                {dstPath, static_cast<uint64_t>(landed.st_dev), static_cast<uint64_t>(landed.st_ino)});
        if (m_overwrite && fstatat(dstDir, name, &landed, AT_SYMLINK_NOFOLLOW) == 0)
            m_written.insert(CopierId(landed));
        m_sink->EntryDone(0, 1);
        return 1;
    }
    Wrote(dstDir, name, dstPath, !replaces);
    if (m_copied) m_copied->Record(0, srcPath, source);
    m_sink->EntryDone(S_ISREG(source.st_mode) ? static_cast<uint64_t>(source.st_size) : 0, 0);
    return 1;
}

int ZOT_TreeCopier::CopyLink(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                             int dstDir, const std::string& dstPath) {
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = readlinkat(srcDir, name, target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return Fail(srcPath, "cannot read link", errno);
    target[static_cast<size_t>(n)] = '\0';
    if (m_overwrite && MayNotReplace(dstDir, name, st, srcPath)) return 0;
    struct stat existing;
    if (!m_overwrite && fstatat(dstDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Keep(srcPath, "destination exists, kept");
    const std::string temp = CopierTempName(name);
    if (symlinkat(target.data(), dstDir, temp.c_str()) != 0)
        return Fail(dstPath, "cannot create link", errno);
    if (!KeepLinkMeta(dstDir, temp.c_str(), st, srcPath)) {
        unlinkat(dstDir, temp.c_str(), 0);
        return 0;
    }
    return Land(dstDir, temp.c_str(), name, dstPath, srcPath, st);
}

int ZOT_TreeCopier::CopyDir(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                            int dstDir, const std::string& dstPath, int sync) {
    struct stat opened;
    CopierFd in(OpenListedFolder(srcDir, name, st, &opened));
    if (in.fd < 0) return Fail(srcPath, "cannot open folder", errno);
    struct stat existing;
    const bool exists = fstatat(dstDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && (!m_overwrite || !S_ISDIR(existing.st_mode)))
        return Keep(srcPath, "destination exists, kept");
    // Replace merges into a folder that was there before, never into one of another input.
    if (exists && m_written.count(CopierId(existing))) {
        Keep(srcPath, "another input of this job took its name in the destination, kept");
        return 0;
    }
    // A new folder is made and filled under a hidden name and gets its own when whole.
    const std::string temp = exists ? std::string() : CopierTempName(name);
    if (!exists && mkdirat(dstDir, temp.c_str(), 0700) != 0)
        return Fail(dstPath, "cannot create folder", errno);
    CopierFd out(
        openat(dstDir, exists ? name : temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out.fd < 0) return Fail(dstPath, "cannot open new folder", errno);
    if (!exists) (void)flock(out.fd, LOCK_EX | LOCK_NB);
    struct stat merged;
    if (exists &&
        (fstat(out.fd, &merged) != 0 || merged.st_dev != existing.st_dev || merged.st_ino != existing.st_ino))
        return Keep(srcPath, "destination changed, kept");
    if (m_copied) m_copied->Record(0, srcPath, opened);
    DIR* d = fdopendir(dup(in.fd));
    if (!d) {
        if (!exists) {
            CopierCleanupSink quiet(m_sink);
            ZOT_TreeRemover remover(&quiet, 0);
            remover.RemoveAt(dstDir, temp.c_str(), CopierJoin(m_dstReal, temp.c_str()).c_str(), 1);
        }
        return Fail(srcPath, "cannot list folder", errno);
    }
    if (exists) RemoveLeftovers(out.fd, dstPath);
    const uint32_t failures = m_failures;
    // What lies in an input folder (merged into, not created) is never replaced.
    const bool wasInside = m_insideInput;
    if (exists && m_overwrite && !m_insideInput) m_insideInput = m_inputFolders.count(CopierId(merged)) != 0;
    const bool wasInNew = m_inNewFolder;
    m_inNewFolder = wasInNew || !exists;
    const std::string parentReal = m_dstReal;
    m_dstReal = CopierJoin(parentReal, exists ? name : temp.c_str());
    int ok = 1;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (!Proceed()) {
            ok = 0;
            break;
        }
        if (!CopyEntry(in.fd, e->d_name, CopierJoin(srcPath, e->d_name), out.fd, CopierJoin(dstPath, e->d_name),
                       sync))
            ok = 0;
    }
    closedir(d);
    m_dstReal = parentReal;
    m_inNewFolder = wasInNew;
    m_insideInput = wasInside;
    if (exists) {
        // A folder that was there before keeps its mode, owner and times.
        if (sync && fsync(out.fd) != 0) ok = Fail(dstPath, "cannot sync folder", errno);
        if (ok) m_sink->EntryDone(0, 1);
        return ok;
    }
    // A move that failed inside leaves nothing of the new folder behind.
    if (m_created && m_failures != failures) {
        CopierCleanupSink quiet(m_sink);
        ZOT_TreeRemover remover(&quiet, 0);
        remover.RemoveAt(dstDir, temp.c_str(), CopierJoin(m_dstReal, temp.c_str()).c_str(), 1);
        return 0;
    }
    if (!KeepMeta(in.fd, out.fd, opened, srcPath)) ok = 0;
    if (sync && fsync(out.fd) != 0) ok = Fail(dstPath, "cannot sync folder", errno);
    if (m_created && m_failures != failures) {
        CopierCleanupSink quiet(m_sink);
        ZOT_TreeRemover remover(&quiet, 0);
        remover.RemoveAt(dstDir, temp.c_str(), CopierJoin(m_dstReal, temp.c_str()).c_str(), 1);
        return 0;
    }
    return Land(dstDir, temp.c_str(), name, dstPath, srcPath, opened) && ok;
}
