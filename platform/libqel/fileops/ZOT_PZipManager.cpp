/*
 * Runs file contents through zlib's raw deflate and counts the bytes that come out; the output
 * itself is overwritten, so only sizes and totals remain. DoWork takes the inputs in order, opens
 * the folder that holds each one and hands it to PreviewEntry, which recurses into folders and
 * measures regular files. A measured file goes into m_report, the result, and into the atomic
 * counters that the status and progress texts read. Init has to come before the job starts, since
 * it supplies the command and the inputs.
 */
#include "libqel/fileops/ZOT_PZipManager.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// PZIP_STATUSES is ZIP_STATUSES plus the bits for compressed and saved space: 0x20C6E | 0x8000 |
// 0x10000 = 0x38C6E.
ZOT_PZipManager::ZOT_PZipManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : ZOT_FileOpManager(config, userConfig, params, ZOT_ProcStatusCatalogue::PZIP_STATUSES) {}

int ZOT_PZipManager::Init(ZOT_PZipCommand* command) {
    // Refused during a run because DoWork and PreviewEntry read m_command while they work.
    if (!command || IsRunning()) return 0;
    m_command = *command;
    return SetInputs(command->GetInputs(), command->GetFileDelay());
}

uint64_t ZOT_PZipManager::GetSavedDiskSpace() const {
    // The counters are read one after the other, so a file may be added in between: processed read
    // as 0, then 1000 and 400 added, gives compressed 400. The comparison turns that into 0 where
    // the unsigned subtraction would wrap to a huge number.
    uint64_t processed = m_processedSpace.load();
    uint64_t compressed = m_compressedSpace.load();
    return processed > compressed ? processed - compressed : 0;
}

void ZOT_PZipManager::AddProcessSpace(uint64_t processed, uint64_t compressed) {
    m_processedSpace.fetch_add(processed);
    m_compressedSpace.fetch_add(compressed);
}

void ZOT_PZipManager::DoWork() {
    ScoutInputs();
    // A smaller request is raised to 64 KiB: 4096 becomes 65536, and the output buffer 66560. Both
    // buffers are sized once and reused for every file.
    m_in.resize(m_command.GetZipBuffer() < 65536 ? 65536 : m_command.GetZipBuffer());
    m_out.resize(m_in.size() + 1024);
    for (uint32_t i = 0; i < m_inputs.size(); ++i) {
        if (!KeepGoing()) break;
        char checked[PATH_MAX];
        uint32_t err = 0;
        if (!ZOT_FileOpPath::Check(m_inputs[i].path.c_str(), checked, sizeof checked, &err)) {
            EntryError(m_inputs[i].path.c_str(), "unusable path", static_cast<int>(err));
            continue;
        }
        char dir[PATH_MAX];
        const char* name = nullptr;
        ZOT_FileOpPath::Split(checked, dir, sizeof dir, &name);
        int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            EntryError(checked, "cannot open folder", errno);
            continue;
        }
        // An input is marked done only if this count is the same after its walk and the job was
        // not cancelled.
        uint32_t errorsBefore = m_errorFiles.load();
        PreviewEntry(fd, name, checked);
        close(fd);
        if (m_errorFiles.load() == errorsBefore && !m_canceled.load()) MarkDone(i);
    }
    m_report.SetProcessTime(GetProcessTime());
    RefreshSpeed();
    m_report.SetMBPerSec(m_mbPerSec.load());
}

// Entries are reached through dirFd and name; path serves the messages, the report and the
// attribute helpers.
void ZOT_PZipManager::PreviewEntry(int dirFd, const char* name, const std::string& path) {
    if (!KeepGoing()) return;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        EntryError(path.c_str(), "cannot stat", errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_report.AddTotalDirs();
        // O_NOFOLLOW makes the open fail if the folder was swapped for a link since fstatat. After
        // a successful fdopendir the descriptor belongs to d and closedir closes it; only after a
        // failed one must it be closed here.
        int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!d) {
            if (fd >= 0) close(fd);
            EntryError(path.c_str(), "cannot list folder", errno);
            return;
        }
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            PreviewEntry(dirfd(d), e->d_name, path + "/" + e->d_name);
            // Leaves the loop rather than the function, so that closedir still runs at each level
            // of the recursion.
            if (m_canceled.load()) break;
        }
        closedir(d);
        return;
    }
    if (!S_ISREG(st.st_mode)) return; // links and devices hold nothing to compress
    int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        EntryError(path.c_str(), "cannot open", errno);
        return;
    }
    // Zeroed so that zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream zs{};
    // deflateInit2 rejects levels above 9, so 12 becomes 9.
    int level = static_cast<int>(m_command.GetZipLevel() > 9 ? 9 : m_command.GetZipLevel());
    // Raw deflate, as a ZIP entry holds it.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        close(fd);
        EntryError(path.c_str(), "cannot start compression", ENOMEM);
        return;
    }
    uint64_t size = 0, compressed = 0;
    bool ok = true;
    for (;;) {
        ssize_t r = read(fd, m_in.data(), m_in.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ok = false;
            break;
        }
        size += static_cast<uint64_t>(r);
        zs.next_in = m_in.data();
        zs.avail_in = static_cast<uInt>(r);
        // A read of 0 bytes is the end of the file and triggers one last pass that brings out what
        // deflate still holds. An empty file goes straight to it: raw deflate gives 2 bytes, and
        // the cap below brings them back to 0.
        int flush = r == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // A full output buffer may mean that more is pending, so deflate is called again until it
        // leaves room; by then it has taken all its input and m_in can be refilled. When
        // finishing, the loop runs on until Z_STREAM_END.
        do {
            zs.next_out = m_out.data();
            zs.avail_out = static_cast<uInt>(m_out.size());
            rc = deflate(&zs, flush);
            compressed += m_out.size() - zs.avail_out;
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (r == 0) break;
    }
    deflateEnd(&zs);
    close(fd);
    if (!ok) {
        EntryError(path.c_str(), "cannot read", errno);
        return;
    }
    // An archive stores a file that would grow as it is.
    if (compressed > size) compressed = size;
    m_report.AddTotalFiles();
    m_report.AddTotalSpace(size);
    m_report.AddCompressedFiles();
    m_report.AddCompressedSpace(compressed);
    // With a maximum of 2 and three files, two are listed while the totals above include all
    // three.
    if (m_report.GetFileCount() < m_command.GetMaxResults()) {
        auto file = std::make_unique<tagZOT_PZIP_FILE>();
        file->path = path;
        file->size = size;
        file->compressedSize = compressed;
        file->modified = ZOT_AbsTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
        // Stays as the creation time if ZOT_GetFileInfo fails below.
        file->created = file->modified;
        file->accessed = ZOT_AbsTimeFromUnix(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
        file->uid = st.st_uid;
        file->gid = st.st_gid;
        file->attributes = ZOT_MapFileAttributes(name, path.c_str(), st.st_mode, false);
        // The birth time, where the file system keeps one, is only asked for listed files.
        tagZOT_FILE_INFO info{};
        uint32_t infoError = 0;
        if (ZOT_GetFileInfo(dirFd, name, path.c_str(), 0, &info, &infoError)) file->created = info.date.creationTime;
        m_report.AddFile(std::move(file));
    }
    // Reached only by files read to the end: one that failed returned earlier and is in neither
    // the report's file totals nor these counters.
    m_processedFiles.fetch_add(1);
    AddProcessSpace(size, compressed);
}

int ZOT_PZipManager::UpdateStatusString() {
    char size[64];
    char text[TEXT_SIZE];
    RefreshSpeed();
    ZOT_FormatSize(m_processedSpace.load(), size, sizeof size);
    snprintf(text, sizeof text, "Processed: %s, Files: %lu, Perf: %.0f Files/Sec, %.2f MB/sec", size,
             static_cast<unsigned long>(m_processedFiles.load()), m_filesPerSec.load(), m_mbPerSec.load());
    SetStatusText(text);
    return 1;
}

int ZOT_PZipManager::BuildProgressString(char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    char processed[64], compressed[64], saved[64];
    // Loaded once so that the number and its plural agree: 1 gives "1 File", 0 gives "0 Files".
    uint32_t files = m_processedFiles.load();
    ZOT_FormatSize(m_processedSpace.load(), processed, sizeof processed);
    ZOT_FormatSize(m_compressedSpace.load(), compressed, sizeof compressed);
    ZOT_FormatSize(GetSavedDiskSpace(), saved, sizeof saved);
    snprintf(buffer, capacity, "Processed: %lu File%s, %s - Compressed: %s - Saved: %s",
             static_cast<unsigned long>(files), files == 1 ? "" : "s", processed, compressed, saved);
    return 1;
}
