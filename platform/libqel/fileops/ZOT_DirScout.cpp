/*
 * Adds up folders, files and bytes by walking the inputs depth first, relative to open folder
 * descriptors. Scan goes through the input list; ScanPath opens an input through the gate and
 * hands a folder to ScanDir, which recurses. The totals only grow, so they can be read during the
 * walk, and a stop leaves them partial. Inputs, facts and options have to be set before the scan
 * starts, since they are read without a lock.
 */
#include "libqel/fileops/ZOT_DirScout.h"

#include "libqel/fileops/ZOT_FileOpGate.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int ZOT_DirScout::ScanPath(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts) {
    // Counted as the job will reach it: what the gate refuses is skipped, not counted.
    ZOT_FileOpGate& gate = m_gate;
    const ZOT_FileOpGate::Outcome outcome = gate.Open(path, reportType, facts, nullptr);
    if (outcome != ZOT_FileOpGate::OPENED) return outcome;
    const struct stat& st = gate.GetStat();
    if (!S_ISDIR(st.st_mode)) {
        m_totalFiles.fetch_add(1);
        if (S_ISREG(st.st_mode)) m_totalSpace.fetch_add(static_cast<uint64_t>(st.st_size));
        return outcome;
    }
    m_totalDirs.fetch_add(1);
    // The folder is already counted, even if it cannot be opened. O_NOFOLLOW makes the open fail
    // if the name has become a link since its stat was taken.
    int fd = openat(gate.GetFolderFd(), gate.GetName(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return outcome;
    ScanDir(fd, st.st_dev);
    close(fd);
    return outcome;
}

void ZOT_DirScout::SetFacts(std::vector<ZOT_FileOpFacts> facts) { m_facts = std::move(facts); }

void ZOT_DirScout::ScanDir(int fd, dev_t dev) {
    // closedir also closes the descriptor under it, so it gets a duplicate; fd stays open for
    // fstatat and openat and is closed by the caller.
    DIR* d = fdopendir(dup(fd));
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (Stopping()) break;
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
        // dev is the input's own device, passed down unchanged through the recursion.
        if (m_oneFileSystem && st.st_dev != dev) continue;
        m_totalDirs.fetch_add(1);
        int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        ScanDir(sub, dev);
        close(sub);
    }
    closedir(d);
}

namespace {

std::mutex g_inputHookLock;
std::function<void(uint32_t)> g_inputHook;

} // namespace

void ZOT_DirScout::SetInputHook(std::function<void(uint32_t index)> hook) {
    std::lock_guard<std::mutex> lock(g_inputHookLock);
    g_inputHook = std::move(hook);
}

int ZOT_DirScout::Scan() {
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard<std::mutex> lock(g_inputHookLock);
        // The copy is called outside the lock, so a hook that blocks does not hold up
        // SetInputHook.
        hook = g_inputHook;
    }
    uint32_t index = 0;
    for (auto* item = m_inputDirs.GetHead(); item; item = item->GetNext(), ++index) {
        if (hook) hook(index);
        if (Stopping()) return 0;
        const ZOT_FileOpFacts* facts = index < m_facts.size() ? &m_facts[index] : nullptr;
        if (ScanPath(item->GetName(), item->GetData(), facts) == ZOT_FileOpGate::REFUSED) m_refused.push_back(index);
        m_inputsDone.fetch_add(1);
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
    // Set after the status is stored, so a woken waiter reads the result and not
    // ZOT_THREAD_RUNNING.
    m_ready.Set();
    return ok ? 0 : 1;
}
