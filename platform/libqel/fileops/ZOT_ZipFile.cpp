#include "libqel/fileops/ZOT_ZipFile.h"

#include "libqel/fileops/ZOT_FileOpGate.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "libqel/fileops/ZOT_ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ZipFd {
    int fd;
    explicit ZipFd(int f) : fd(f) {}
    ~ZipFd() {
        if (fd >= 0) close(fd);
    }
    ZipFd(const ZipFd&) = delete;
    ZipFd& operator=(const ZipFd&) = delete;
};

std::string ZipJoin(const std::string& dir, const char* name) {
    std::string p(dir);
    if (p.empty() || p.back() != '/') p += '/';
    return p + name;
}

// A name read back matches in the locale's form or in its UTF-8 form (null when a form is not known).
bool ZipSameText(const std::string& written, const char* local, const char* utf8) {
    return (local && written == local) || (utf8 && written == utf8);
}

// Sets a UTF-8 character type for the calling thread while it lives (nothing when there is none).
class ZipThreadUtf8 {
public:
    ZipThreadUtf8() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (m_locale) m_old = uselocale(m_locale);
    }
    ~ZipThreadUtf8() {
        if (!m_locale) return;
        uselocale(m_old);
        freelocale(m_locale);
    }
    ZipThreadUtf8(const ZipThreadUtf8&) = delete;
    ZipThreadUtf8& operator=(const ZipThreadUtf8&) = delete;

private:
    locale_t m_locale;
    locale_t m_old = static_cast<locale_t>(0);
};

} // namespace

ZOT_ZipFile::ZOT_ZipFile(uint32_t level, uint32_t bufferSize, uint64_t splitSize)
    : m_level(level > 9 ? 9 : level), m_bufferSize(bufferSize ? bufferSize : 49152), m_splitSize(splitSize) {}

ZOT_ZipFile::~ZOT_ZipFile() {
    if (!m_closed) Discard();
}

void ZOT_ZipFile::Discard() {
    m_writer.reset();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        if (!m_tempName.empty()) unlink(m_tempName.c_str());
    }
}

namespace {

// Removes the temporary archives (".trov-<16 hex digits>.tmp") that killed jobs left in dir: nobody holds
// their lock.
void ZipRemoveLeftovers(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        bool match = strlen(n) == 6 + 16 + 4 && strncmp(n, ".trov-", 6) == 0 && strcmp(n + 22, ".tmp") == 0;
        for (int k = 6; match && k < 22; ++k)
            match = isxdigit(static_cast<unsigned char>(n[k])) && !isupper(static_cast<unsigned char>(n[k]));
        if (match) found.emplace_back(n);
    }
    const int dirFd = dirfd(d);
    for (const std::string& name : found) {
        int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirFd, name.c_str(), 0);
        if (fd >= 0) close(fd);
    }
    closedir(d);
}

} // namespace

int ZOT_ZipFile::Create(const char* destDir, const char* fileName, uint32_t* error) {
    char dir[PATH_MAX];
    uint32_t err = 0;
    if (m_writer || m_fd >= 0 || m_closed) err = EBUSY;
    else if (!destDir || !ZOT_FileOpPath::CheckFolder(destDir, dir, sizeof dir)) err = EINVAL;
    else if (!ZOT_FileOpPath::IsPlainName(fileName)) err = EINVAL;
    if (!err) {
        m_destDir = dir;
        m_finalName = ZipJoin(m_destDir, fileName);
        struct stat st;
        if (m_finalName.size() >= NAME_SIZE) err = ENAMETOOLONG;
        else if (lstat(m_finalName.c_str(), &st) == 0) err = EEXIST;
    }
    if (!err) ZipRemoveLeftovers(m_destDir);
    if (!err) {
        std::mt19937_64 rng{std::random_device{}()};
        char tail[40];
        snprintf(tail, sizeof tail, ".trov-%016llx.tmp", static_cast<unsigned long long>(rng()));
        m_tempName = ZipJoin(m_destDir, tail);
        m_fd = open(m_tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) err = static_cast<uint32_t>(errno);
    }
    // Held while the archive is written: a job that finds it unlocked knows it was left by a killed one.
    if (!err) (void)flock(m_fd, LOCK_EX | LOCK_NB);
    if (!err) m_writer = std::make_unique<ZOT_ZipWriter>(m_fd, m_level, m_bufferSize);
    if (err) {
        Discard();
        if (error) *error = err;
        return 0;
    }
    snprintf(m_zipFileName, sizeof m_zipFileName, "%s", m_finalName.c_str());
    m_buffer.resize(m_bufferSize < 65536 ? 65536 : m_bufferSize);
    if (error) *error = 0;
    return 1;
}

void ZOT_ZipFile::SetRoot(const char* folder) {
    char dir[PATH_MAX];
    m_root = folder && ZOT_FileOpPath::CheckFolder(folder, dir, sizeof dir) ? dir : "";
}

bool ZOT_ZipFile::IsFree(const std::string& name, bool folder) const {
    if (m_names.count(name) || (!folder && m_impliedFolders.count(name))) return false;
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        auto it = m_names.find(name.substr(0, slash));
        if (it != m_names.end() && !it->second) return false;
    }
    return true;
}

std::string ZOT_ZipFile::FreeName(const std::string& wanted, bool folder) const {
    if (IsFree(wanted, folder)) return wanted;
    const size_t slash = wanted.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = folder ? std::string::npos : wanted.rfind('.');
    if (dot == std::string::npos || dot <= base) dot = wanted.size();
    for (uint32_t n = 2;; ++n) {
        std::string name = wanted.substr(0, dot) + " (" + std::to_string(n) + ")" + wanted.substr(dot);
        if (IsFree(name, folder)) return name;
    }
}

void ZOT_ZipFile::TakeName(const std::string& name, bool folder) {
    m_names.emplace(name, folder);
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        m_impliedFolders.insert(name.substr(0, slash));
}

int ZOT_ZipFile::AddInput(const char* path, uint32_t reportType, ZOT_FileOpSink* sink, const ZOT_FileOpFacts* facts) {
    uint32_t input = m_inputs++;
    if (!m_writer) {
        sink->EntryError(path ? path : "", "archive not open", EBADF);
        return 0;
    }
    // Reached as a delete reaches it: what the search never found (behind a folder swapped for a link,
    // a replaced file, a share's result read as a local path) is neither archived nor removed.
    ZOT_FileOpGate gate;
    const ZOT_FileOpGate::Outcome outcome = gate.Open(path, reportType, facts, sink);
    if (outcome == ZOT_FileOpGate::GONE) sink->EntryError(gate.GetPath(), "cannot stat", gate.GetError());
    if (outcome != ZOT_FileOpGate::OPENED) return 0;
    const char* checked = gate.GetPath();
    if (m_tempName == checked || m_finalName == checked) {
        sink->EntryError(checked, "the archive itself, skipped", 0);
        return 0;
    }
    // The removal opens the folders below the searched folder as the gate did.
    m_archived.SetRoot(input, gate.GetRoot());
    m_inputDev = gate.GetStat().st_dev;
    std::string entryName = gate.GetName();
    const size_t rootLen = m_root == "/" ? 0 : m_root.size();
    if (!m_root.empty() && strncmp(checked, m_root.c_str(), rootLen) == 0 && checked[rootLen] == '/')
        entryName = checked + rootLen + 1;
    return AddEntry(gate.GetFolderFd(), gate.GetName(), checked, entryName, input, sink);
}

int ZOT_ZipFile::AddEntry(int dirFd, const char* name, const std::string& source, const std::string& entryName,
                          uint32_t input, ZOT_FileOpSink* sink) {
    if (!sink->KeepGoing()) return 0;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        sink->EntryError(source.c_str(), "cannot stat", errno);
        return 0;
    }
    const bool folder = S_ISDIR(st.st_mode);
    // Left where it is, as a move leaves it: the ledger then keeps the folders that hold it.
    if (folder && m_oneFileSystem && st.st_dev != m_inputDev) {
        sink->EntryError(source.c_str(), "mount point, not crossed", 0);
        return 1;
    }
    Entry e{FreeName(entryName, folder), source, input, 0, 0, 0, {}};
    const uint32_t perm = st.st_mode & 0777;
    int fd = -1;
    if (S_ISREG(st.st_mode)) {
        fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened;
        if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino) {
            sink->EntryError(source.c_str(), "cannot open", errno);
            if (fd >= 0) close(fd);
            return 0;
        }
        e.size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlinkat(dirFd, name, target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            sink->EntryError(source.c_str(), "cannot read link", errno);
            return 0;
        }
        e.link.assign(target.data(), static_cast<size_t>(n));
        e.kind = 2;
    } else if (folder) {
        e.kind = 1;
    } else {
        sink->EntryError(source.c_str(), "not a file, link or folder, skipped", 0);
        // A move leaves it where it is and takes the rest, as a move from the results window does: the
        // ledger then keeps the folders that hold it.
        return m_oneFileSystem ? 1 : 0;
    }
    TakeName(e.name, folder);
    if (folder) e.name += '/';
    int ok = 1;
    const int64_t mtime = st.st_mtim.tv_sec;
    if (e.kind == 1) {
        ok = m_writer->AddDir(e.name, perm, mtime);
    } else if (e.kind == 2) {
        ok = m_writer->AddLink(e.name, e.link, perm, mtime);
    } else if (m_writer->BeginFile(e.name, perm, mtime, e.size)) {
        // Exactly the announced size goes in: a file that shrank meanwhile is padded and counted failed.
        uint64_t left = e.size;
        while (left > 0) {
            size_t want = left > m_buffer.size() ? m_buffer.size() : static_cast<size_t>(left);
            ssize_t r = read(fd, m_buffer.data(), want);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                sink->EntryError(source.c_str(), "file changed while archived", errno);
                memset(m_buffer.data(), 0, want);
                r = static_cast<ssize_t>(want);
                ok = 0;
            }
            if (!m_writer->WriteData(m_buffer.data(), static_cast<size_t>(r))) break;
            left -= static_cast<uint64_t>(r);
        }
        if (!m_writer->EndFile(&e.crc)) ok = 0;
        m_archivedBytes += e.size;
    } else {
        ok = 0;
    }
    if (m_writer->GetError()) {
        sink->EntryError(source.c_str(), "cannot write to the archive", m_writer->GetError());
        ok = 0;
    }
    if (fd >= 0) close(fd);
    // Recorded before the folder's contents, so that removal (newest first) empties folders first.
    m_entries.push_back(e);
    if (!ok) {
        m_entries.back().kind = 3; // written, but never removed
        return 0;
    }
    sink->EntryDone(e.kind == 0 ? e.size : 0, e.kind == 1);
    if (e.kind != 1) {
        m_archived.Record(input, source, st);
        return 1;
    }

    ZipFd sub(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (sub.fd < 0 || fstat(sub.fd, &opened) != 0 || opened.st_ino != st.st_ino) {
        sink->EntryError(source.c_str(), "cannot open folder", errno);
        m_entries.back().kind = 3;
        return 0;
    }
    DIR* d = fdopendir(dup(sub.fd));
    if (!d) {
        sink->EntryError(source.c_str(), "cannot list folder", errno);
        m_entries.back().kind = 3;
        return 0;
    }
    m_archived.Record(input, source, st);
    while (dirent* de = readdir(d)) {
        if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, "..")) continue;
        std::string child = ZipJoin(source, de->d_name);
        if (child == m_tempName) continue;
        if (!AddEntry(sub.fd, de->d_name, child, e.name + de->d_name, input, sink)) ok = 0;
        if (!sink->KeepGoing()) {
            ok = 0;
            break;
        }
    }
    closedir(d);
    return ok;
}

int ZOT_ZipFile::Close(ZOT_FileOpSink* sink) {
    if (!m_writer || m_closed) return 0;
    // An archive of nothing would read as the work done: every input was skipped (each named already).
    if (m_entries.empty()) {
        sink->EntryError(m_finalName.c_str(), "nothing went into the archive: no archive made", 0);
        Discard();
        m_ready.Set();
        return 0;
    }
    int ok = m_writer->Finish();
    if (!ok) sink->EntryError(m_finalName.c_str(), "cannot finish the archive", m_writer->GetError());
    m_writer.reset();
    if (ok && fsync(m_fd) != 0) {
        sink->EntryError(m_finalName.c_str(), "cannot sync the archive", errno);
        ok = 0;
    }
    if (ok) ok = Verify(sink);
    if (ok && fchmod(m_fd, 0644) != 0) ok = 0;
    if (ok && renameat2(AT_FDCWD, m_tempName.c_str(), AT_FDCWD, m_finalName.c_str(), RENAME_NOREPLACE) != 0) {
        sink->EntryError(m_finalName.c_str(), "cannot name the archive", errno);
        ok = 0;
    }
    if (ok) {
        close(m_fd);
        m_fd = -1;
        int dfd = open(m_destDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
    } else {
        Discard();
    }
    m_closed = ok;
    if (!ok) {
        m_entries.clear();
        m_archived.Clear();
    }
    m_ready.Set();
    return ok;
}

int ZOT_ZipFile::Verify(ZOT_FileOpSink* sink) {
    // Names flagged UTF-8 are shown by the reader in the locale's character set: in the "C" locale it
    // cannot show them at all. This thread reads in a UTF-8 locale for the check (raw-byte names are
    // not converted either way); the process's locale stays as it is.
    ZipThreadUtf8 utf8;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    int dup = ::dup(m_fd);
    if (dup < 0 || lseek(dup, 0, SEEK_SET) < 0 || archive_read_open_fd(a, dup, 65536) != ARCHIVE_OK) {
        sink->EntryError(m_finalName.c_str(), "cannot read the archive back", errno);
        archive_read_free(a);
        if (dup >= 0) close(dup);
        return 0;
    }
    int ok = 1;
    size_t i = 0;
    archive_entry* ae = nullptr;
    int r;
    // A warning is the reader failing to show a UTF-8 name in the process's locale; the name itself is
    // then compared in its UTF-8 form.
    while ((r = archive_read_next_header(a, &ae)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        if (i >= m_entries.size()) {
            ok = 0;
            break;
        }
        const Entry& e = m_entries[i++];
        if (!ZipSameText(e.name, archive_entry_pathname(ae), archive_entry_pathname_utf8(ae))) {
            ok = 0;
            break;
        }
        if (e.kind == 2) {
            if (!ZipSameText(e.link, archive_entry_symlink(ae), archive_entry_symlink_utf8(ae))) ok = 0;
            continue;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        uint64_t size = 0;
        for (;;) {
            la_ssize_t n = archive_read_data(a, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                ok = 0;
                break;
            }
            if (n == 0) break;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(m_buffer.data()), static_cast<uInt>(n));
            size += static_cast<uint64_t>(n);
        }
        if (e.kind == 0 || e.kind == 3) {
            if (size != e.size || static_cast<uint32_t>(crc) != e.crc) ok = 0;
        }
        if (!ok) break;
    }
    if (r != ARCHIVE_EOF && ok) ok = 0;
    if (ok && i != m_entries.size()) ok = 0;
    archive_read_free(a);
    close(dup);
    if (!ok) sink->EntryError(m_finalName.c_str(), "the archive read back differs from what was written", EIO);
    return ok;
}

int ZOT_ZipFile::RemoveArchived(uint32_t index, ZOT_FileOpSink* sink) {
    if (!m_closed || !m_archived.Holds(index)) return 0;
    return m_archived.RemoveUnchanged(index, sink);
}
