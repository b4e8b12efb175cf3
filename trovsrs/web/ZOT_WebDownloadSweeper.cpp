/*
 * Deletes expired files from one folder on a background thread. Start stores the settings before
 * it creates the thread, which reads them without a lock, so they must not change while it runs.
 * Run then alternates between a sweep with the owner's callback and a timed wait, until Stop sets
 * m_stop, wakes it and joins. Sweep needs no object and takes the current time as an argument.
 */
#include "trovsrs/web/ZOT_WebDownloadSweeper.h"

#include "libkor/log/ZOT_Report.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

ZOT_WebDownloadSweeper::~ZOT_WebDownloadSweeper() {
    Stop();
}

int ZOT_WebDownloadSweeper::Start(const std::string& folder, const std::string& marker,
                                  const std::string& suffix, uint32_t lifetimeSeconds,
                                  std::function<void()> eachRound) {
    if (folder.empty() || marker.empty() || suffix.empty() || m_thread.joinable()) return 0;
    m_folder = folder;
    m_marker = marker;
    m_suffix = suffix;
    m_lifetime = lifetimeSeconds;
    m_eachRound = std::move(eachRound);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = false;
    }
    m_thread = std::thread([this] { Run(); });
    return 1;
}

void ZOT_WebDownloadSweeper::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock: otherwise it could change between the thread's test and its wait,
        // and the wake-up would be lost.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ZOT_WebDownloadSweeper::Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop) {
        guard.unlock();
        Sweep(m_folder, m_marker, m_suffix, m_lifetime, time(nullptr));
        if (m_eachRound) m_eachRound();
        guard.lock();
        m_wake.wait_for(guard, std::chrono::seconds(SWEEP_SECONDS), [this] { return m_stop; });
    }
}

uint32_t ZOT_WebDownloadSweeper::Sweep(const std::string& folder, const std::string& marker,
                                       const std::string& suffix, uint32_t lifetimeSeconds, time_t now) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // fdopendir takes over the descriptor only on success, when closedir closes it; here it is
        // still ours to close.
        close(fd);
        return 0;
    }
    uint32_t removed = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            name.find(marker) == std::string::npos)
            continue;
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // With a lifetime of 600 a file aged 599 seconds stays and one aged 600 goes.
        if (now - st.st_mtime < static_cast<time_t>(lifetimeSeconds)) continue;
        if (unlinkat(fd, name.c_str(), 0) == 0)
            ++removed;
        else
            ZOT_REPORT(4, "ZOT_WebDownloadSweeper: cannot remove an old download (%s)", strerror(errno));
    }
    closedir(dir);
    return removed;
}
