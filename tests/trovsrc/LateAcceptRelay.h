// LateAcceptRelay: a loopback port in front of a server whose accept queue is full when a client's first
// connect comes, as a busy server's is: the client's SYN is dropped and only its retransmission (a second
// later) gets through. The queue is freed once that first SYN is seen waiting, then every connection is
// relayed to the server, one at a time. Tests of how long a connect waits.
#pragma once

#include "common/ClosedPort.h"
#include "common/WaitFor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

class LateAcceptRelay {
public:
    explicit LateAcceptRelay(uint16_t serverPort) : m_serverPort(serverPort) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_port = BindLoopback(m_listener);
        // A backlog of 0 holds one connection; the filler takes it, so the next SYN is dropped.
        if (!m_port || listen(m_listener, 0) != 0) ADD_FAILURE() << "cannot listen on 127.0.0.1";
        m_filler = ConnectLoopback(m_port);
        if (m_filler < 0) ADD_FAILURE() << "cannot fill the accept queue";
        m_thread = std::thread([this] { Run(); });
    }
    ~LateAcceptRelay() {
        m_stop = true;
        m_thread.join();
        for (int fd : {m_client, m_server, m_filler, m_listener})
            if (fd >= 0) close(fd);
    }
    LateAcceptRelay(const LateAcceptRelay&) = delete;
    LateAcceptRelay& operator=(const LateAcceptRelay&) = delete;

    [[nodiscard]] uint16_t Port() const { return m_port; }
    // True once a client's SYN waited in vain and the queue was freed for its retransmission.
    [[nodiscard]] bool SynWasDropped() const { return m_dropped; }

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
    // A socket of this network namespace in SYN_SENT towards 127.0.0.1:port (the kernel's socket table,
    // which prints the address as the number its bytes make in this machine's order).
    static bool SynSentTo(uint16_t port) {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line); // the header
        char remote[32];
        snprintf(remote, sizeof(remote), "%08X:%04X", unsigned(htonl(INADDR_LOOPBACK)), unsigned(port));
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            fields >> slot >> local >> peer >> state;
            if (state == "02" && peer == remote) return true;
        }
        return false;
    }
    static bool Pass(int from, int to) {
        char buffer[16384];
        const ssize_t n = recv(from, buffer, sizeof(buffer), 0);
        for (ssize_t done = 0; n > 0 && done < n;) {
            const ssize_t sent = send(to, buffer + done, size_t(n - done), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += sent;
        }
        return n > 0;
    }
    void CloseConnection() {
        if (m_client >= 0) close(m_client);
        if (m_server >= 0) close(m_server);
        m_client = m_server = -1;
    }
    void Run() {
        if (!test_wait::WaitFor([this] { return m_stop || SynSentTo(m_port); })) {
            ADD_FAILURE() << "no client tried the port";
            return;
        }
        m_dropped = !m_stop;
        // The filler leaves the queue: the retransmitted SYN finds room.
        if (const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) close(fd);
        while (!m_stop) {
            pollfd fds[3] = {{m_listener, POLLIN, 0},
                             {m_client, short(m_client >= 0 ? POLLIN : 0), 0},
                             {m_server, short(m_server >= 0 ? POLLIN : 0), 0}};
            if (poll(fds, 3, 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    CloseConnection();
                    m_client = client;
                    m_server = ConnectLoopback(m_serverPort);
                    if (m_server < 0) CloseConnection();
                }
                continue;
            }
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR) && !Pass(m_client, m_server)) ||
                (fds[2].revents & (POLLIN | POLLHUP | POLLERR) && !Pass(m_server, m_client)))
                CloseConnection();
        }
    }

    uint16_t m_serverPort;
    uint16_t m_port = 0;
    int m_listener = -1;
    int m_filler = -1;
    int m_client = -1;
    int m_server = -1;
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
