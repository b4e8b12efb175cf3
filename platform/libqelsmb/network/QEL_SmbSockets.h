// QEL_SmbSockets: the TCP connections one libsmbclient context made, held through duplicates of their
// descriptors, so that a call into the library can be cut short when the host stopped answering.
//
// Freeing a context sends each of its connections a tree disconnect and waits for the answer with the
// library's time-out, one connection after another: a host that stalled after its shares were opened
// would hold the freeing thread (and the process-wide setup lock) that time-out for every share it
// reached. RunWithin shuts the sockets down after a short deadline instead: the library then sees its
// connections closed and gives up at once. The duplicates are ours alone, so a socket the library has
// closed meanwhile is never confused with a descriptor another thread opened since.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <sys/types.h>
#include <vector>

class QEL_SmbSockets {
public:
    // The sockets open in the process now (their inodes), taken before a call that may connect.
    using Snapshot = std::set<ino_t>;

    QEL_SmbSockets() = default;
    ~QEL_SmbSockets() { CloseAll(); }
    QEL_SmbSockets(QEL_SmbSockets&& other) noexcept : m_held(std::move(other.m_held)) {
        other.m_held.clear();
    }
    QEL_SmbSockets& operator=(QEL_SmbSockets&& other) noexcept;
    QEL_SmbSockets(const QEL_SmbSockets&) = delete;
    QEL_SmbSockets& operator=(const QEL_SmbSockets&) = delete;

    static Snapshot Take();
    // After a call that may have connected (made under the process-wide setup lock, so no other context
    // connects meanwhile): keeps the TCP sockets to port (0: the SMB ports 445 and 139) that were not
    // open at before. Lets go of those the library has closed since.
    void AddNew(const Snapshot& before, uint16_t port);
    // Runs call; if it has not returned within limit, every socket held is shut down, so that a library
    // call waiting on them ends. Only for a call after which the context's connections are not needed
    // (its free).
    void RunWithin(std::chrono::milliseconds limit, const std::function<void()>& call);
    // Ends every connection held for the library: its calls fail at once from now on (by the thread
    // that uses the context, or by RunWithin's watcher).
    void ShutDown() const;
    void CloseAll();
    [[nodiscard]] size_t GetCount() const { return m_held.size(); }

private:
    struct Held {
        int fd;    // our duplicate
        ino_t ino; // the socket's inode
    };

    std::vector<Held> m_held;
};
