// StallRelay: a loopback relay in front of a server that can stop passing the server's bytes on after a
// given number, as a server that stalled mid-reply (or its network) would, and pass them again later.
#pragma once

#include "common/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

class StallRelay {
public:
    // Relays every connection to 127.0.0.1:serverPort, one at a time.
    explicit StallRelay(uint16_t serverPort) : m_serverPort(serverPort) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_port = BindLoopback(m_listener);
        if (!m_port || listen(m_listener, 4) != 0) ADD_FAILURE() << "cannot listen on 127.0.0.1";
        m_thread = std::thread([this] { Run(); });
    }
    ~StallRelay() {
        m_stop = true;
        m_thread.join();
        CloseConnection();
        close(m_listener);
    }
    StallRelay(const StallRelay&) = delete;
    StallRelay& operator=(const StallRelay&) = delete;

    [[nodiscard]] uint16_t Port() const { return m_port; }
    // From now on at most bytes more of the server's bytes reach the client; the rest is held back.
    void StallAfter(uint64_t bytes) { m_budget = static_cast<int64_t>(bytes); }
    // The same for the connection open now only: the next one the relay takes passes everything (the old
    // one is then closed, as the relay serves one at a time).
    void StallConnectionAfter(uint64_t bytes) {
        m_freeNext = true;
        m_budget = static_cast<int64_t>(bytes);
    }
    // Passes everything again, what was held back first.
    void Release() { m_budget = -1; }
    // The connections taken so far.
    [[nodiscard]] uint32_t Accepted() const { return m_accepted; }
    // True once the stall holds: its budget is used up.
    [[nodiscard]] bool IsHolding() const { return m_budget == 0; }

private:
    static int ConnectLoopback(uint16_t port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    static bool WriteAll(int fd, const char* data, size_t length) {
        while (length) {
            const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            length -= size_t(n);
        }
        return true;
    }
    void CloseConnection() {
        if (m_client >= 0) close(m_client);
        if (m_server >= 0) close(m_server);
        m_client = m_server = -1;
    }
    // Moves what one side has to the other, at most limit bytes; false when the connection ended.
    static bool Pass(int from, int to, size_t limit, size_t* passed) {
        char buffer[16384];
        const ssize_t n = recv(from, buffer, std::min(sizeof(buffer), limit), 0);
        if (n <= 0 || !WriteAll(to, buffer, size_t(n))) return false;
        *passed = size_t(n);
        return true;
    }
    void Run() {
        while (!m_stop) {
            const int64_t budget = m_budget;
            pollfd fds[3] = {{m_listener, POLLIN, 0},
                             {m_client, short(m_client >= 0 ? POLLIN : 0), 0},
                             {m_server, short(m_server >= 0 && budget != 0 ? POLLIN : 0), 0}};
            if (poll(fds, 3, 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    CloseConnection();
                    if (m_freeNext.exchange(false)) m_budget = -1;
                    ++m_accepted;
                    m_client = client;
                    m_server = ConnectLoopback(m_serverPort);
                    if (m_server < 0) CloseConnection();
                }
                continue;
            }
            size_t passed = 0;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR) &&
                !Pass(m_client, m_server, SIZE_MAX, &passed)) {
                CloseConnection();
                continue;
            }
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
                const size_t limit = budget < 0 ? SIZE_MAX : size_t(budget);
                if (!Pass(m_server, m_client, limit, &passed)) {
                    CloseConnection();
                    continue;
                }
                // A Release meanwhile wins over the count.
                int64_t expected = budget;
                if (budget > 0) m_budget.compare_exchange_strong(expected, budget - int64_t(passed));
            }
        }
    }

    uint16_t m_serverPort;
    uint16_t m_port = 0;
    int m_listener = -1;
    int m_client = -1;
    int m_server = -1;
    std::atomic<int64_t> m_budget{-1}; // server bytes still passed; -1 for no limit
    std::atomic<bool> m_freeNext{false};
    std::atomic<uint32_t> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
