// LinkSwapper: plays someone who may write a folder and swaps a link to a file outside in for every
// name a writer takes there before its data is in (an empty regular file whose name starts with a
// prefix), as soon as it appears; with finished on, for every such regular file, whole ones too.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class LinkSwapper {
public:
    // Watches folder from now on; the links point at target and are made in scratch (another folder of
    // the same file system) before they are renamed over a name.
    LinkSwapper(const std::string& folder, const std::string& prefix, const std::string& target,
                const std::string& scratch, bool finished = false)
        : m_folder(folder), m_prefix(prefix), m_target(target), m_scratch(scratch), m_finished(finished) {
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watch >= 0 && inotify_add_watch(m_watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~LinkSwapper() { Stop(); }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    // 1 when the folder is watched.
    [[nodiscard]] int IsWatching() const { return m_thread.joinable() ? 1 : 0; }
    // Ends the watch; the number of names swapped.
    int Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_watch >= 0) close(m_watch);
        m_watch = -1;
        return m_swapped.load();
    }

private:
    void Run() {
        alignas(inotify_event) char buffer[4096];
        while (!m_stop.load()) {
            pollfd ready{m_watch, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const ssize_t n = read(m_watch, buffer, sizeof(buffer));
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len ? event->name : "";
                const std::string path = m_folder + "/" + name;
                struct stat st {};
                if (name.rfind(m_prefix, 0) != 0 || name.find(".tmp-") != std::string::npos ||
                    lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size != 0 && !m_finished))
                    continue;
                const std::string link = m_scratch + "/swap-" + std::to_string(m_swapped.load());
                if (symlink(m_target.c_str(), link.c_str()) == 0 && rename(link.c_str(), path.c_str()) == 0)
                    ++m_swapped;
            }
        }
    }

    std::string m_folder, m_prefix, m_target, m_scratch;
    bool m_finished;
    int m_watch = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swapped{0};
    std::thread m_thread;
};
