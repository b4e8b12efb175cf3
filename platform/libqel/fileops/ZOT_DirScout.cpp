#include "libqel/fileops/ZOT_DirScout.h"

#include "libqel/fileops/ZOT_FileOpGate.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ZOT_DirScout::ScanPath(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts) {
    // Counted as the job will reach it: what the gate refuses is skipped, not counted.
    ZOT_FileOpGate gate;
    if (gate.Open(path, reportType, facts, nullptr) != ZOT_FileOpGate::OPENED) return;
    const struct stat& st = gate.GetStat();
    if (!S_ISDIR(st.st_mode)) {
        m_totalFiles.fetch_add(1);
        if (S_ISREG(st.st_mode)) m_totalSpace.fetch_add(static_cast<uint64_t>(st.st_size));
        return;
    }
    m_totalDirs.fetch_add(1);
    int fd = openat(gate.GetFolderFd(), gate.GetName(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    ScanDir(fd, st.st_dev);
    close(fd);
}

void ZOT_DirScout::ScanDir(int fd, dev_t dev) {
    DIR* d = fdopendir(dup(fd));
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (IsStopRequested()) break;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            m_totalFiles.fetch_add(1);
            if (S_ISREG(st.st_mode))
                m_totalSpace.fetch_add(static_cast<uint64_t>(st.st_size));
            else if (!S_ISLNK(st.st_mode))
                m_totalSpecial.fetch_add(1);
            continue;
        }
        if (m_oneFileSystem && st.st_dev != dev) continue;
        m_totalDirs.fetch_add(1);
        int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        ScanDir(sub, dev);
        close(sub);
    }
    closedir(d);
}

int ZOT_DirScout::Scan() {
    for (auto* item = m_inputDirs.GetHead(); item; item = item->GetNext()) {
        if (IsStopRequested()) return 0;
        ScanPath(item->GetName(), item->GetData());
    }
    return 1;
}

int ZOT_DirScout::StartProcess() {
    m_ready.Reset();
    m_processStatus.store(ZOT_THREAD_RUNNING);
    if (!Lock()) {
        m_processStatus.store(0);
        m_ready.Set();
        return 0;
    }
    return 1;
}

uint32_t ZOT_DirScout::ThreadFunc() {
    int ok = Scan();
    m_processStatus.store(ok ? 1 : 0);
    m_ready.Set();
    return ok ? 0 : 1;
}
