#include "libqelsmb/network/QEL_SmbSockets.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Calls each deadline's action once it passed, unless the call it guards returned first. One thread for
// the process, started at the first use and kept to its end; it only ever shuts sockets down.
class DeadlineWatcher {
public:
    static DeadlineWatcher& Get() {
        static auto* watcher = new DeadlineWatcher; // never destroyed: no thread to end at exit
        return *watcher;
    }

    uint64_t Add(std::chrono::steady_clock::time_point deadline, std::function<void()> action) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        const uint64_t id = ++m_lastId;
        m_pending.emplace(id, Pending{deadline, std::move(action)});
        m_wake.notify_one();
        return id;
    }

    // After it returns, the action of id is not running and never runs.
    void Remove(uint64_t id) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.erase(id);
    }

private:
    struct Pending {
        std::chrono::steady_clock::time_point deadline;
        std::function<void()> action;
    };

    void Run() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            if (m_pending.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto first = m_pending.begin();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->second.deadline < first->second.deadline) first = it;
            // A copy: the entry may be removed while the lock is let go.
            const auto deadline = first->second.deadline;
            if (std::chrono::steady_clock::now() < deadline) {
                m_wake.wait_until(lock, deadline);
                continue;
            }
            // Run under the lock, so that Remove waits for it; done once.
            first->second.action();
            m_pending.erase(first);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<uint64_t, Pending> m_pending;
    uint64_t m_lastId = 0;
    std::thread m_thread;
};

// The process's socket descriptors: (descriptor, inode).
std::vector<std::pair<int, ino_t>> OpenSockets() {
    std::vector<std::pair<int, ino_t>> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    const int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == dirFd) continue;
        // A descriptor closed or taken anew since it was listed is read as it is now: AddNew checks
        // what it keeps on its own duplicate.
        struct stat facts {};
        if (fstat(static_cast<int>(fd), &facts) == 0 && S_ISSOCK(facts.st_mode))
            found.emplace_back(static_cast<int>(fd), facts.st_ino);
    }
    closedir(dir);
    return found;
}

// A connected TCP socket whose peer's port is port (0: one of the SMB ports).
bool IsConnectionTo(int fd, uint16_t port) {
    int type = 0;
    socklen_t typeLength = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false;
    uint16_t peerPort = 0;
    if (peer.ss_family == AF_INET)
        peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        peerPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    else
        return false;
    return port ? peerPort == port : peerPort == 445 || peerPort == 139;
}

} // namespace

QEL_SmbSockets& QEL_SmbSockets::operator=(QEL_SmbSockets&& other) noexcept {
    if (this != &other) {
        CloseAll();
        m_held = std::move(other.m_held);
        other.m_held.clear();
    }
    return *this;
}

QEL_SmbSockets::Snapshot QEL_SmbSockets::Take() {
    Snapshot open;
    for (const auto& [fd, ino] : OpenSockets())
        open.insert(ino);
    return open;
}

void QEL_SmbSockets::AddNew(const Snapshot& before, uint16_t port) {
    const std::vector<std::pair<int, ino_t>> open = OpenSockets();
    std::map<ino_t, int> holders;
    for (const auto& [fd, ino] : open)
        ++holders[ino];
    // Only our duplicate left: the library closed that connection.
    std::erase_if(m_held, [&](const Held& held) {
        if (holders[held.ino] > 1) return false;
        close(held.fd);
        return true;
    });
    for (const auto& [fd, ino] : open) {
        if (before.count(ino)) continue;
        bool known = false;
        for (const Held& held : m_held)
            known = known || held.ino == ino;
        if (known) continue;
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        // The descriptor may have been closed and taken by another socket since it was read.
        struct stat facts {};
        if (fstat(copy, &facts) != 0 || facts.st_ino != ino || !IsConnectionTo(copy, port)) {
            close(copy);
            continue;
        }
        m_held.push_back({copy, ino});
    }
}

void QEL_SmbSockets::RunWithin(std::chrono::milliseconds limit, const std::function<void()>& call) {
    if (m_held.empty()) {
        call();
        return;
    }
    DeadlineWatcher& watcher = DeadlineWatcher::Get();
    const uint64_t id = watcher.Add(std::chrono::steady_clock::now() + limit, [this] { ShutDown(); });
    call();
    watcher.Remove(id);
}

// Only the receiving side: a waiting call sees the connection end at once, and a request the library
// still writes afterwards goes out without a SIGPIPE (nor is anything written on our side of it).
void QEL_SmbSockets::ShutDown() const {
    for (const Held& held : m_held)
        shutdown(held.fd, SHUT_RD);
}

void QEL_SmbSockets::CloseAll() {
    for (const Held& held : m_held)
        close(held.fd);
    m_held.clear();
}
