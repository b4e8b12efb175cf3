// SilentPort: a loopback port that takes connections and never answers, so that a client's call to it
// hangs until the test closes it (or the client's own time-out ends it).
#pragma once

#include "common/ClosedPort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class SilentPort {
public:
    SilentPort() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_port = BindLoopback(m_listener);
        if (!m_port || listen(m_listener, 4) != 0) ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    ~SilentPort() { Close(); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    [[nodiscard]] uint16_t Port() const { return m_port; }
    // Takes the next connection; false when none came within the time-out.
    bool Accept(int timeoutMs) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1) return false;
        m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_peer >= 0;
    }
    // Closes the connection and the port: the call fails, and so does any retry.
    void Close() {
        if (m_peer >= 0) close(m_peer);
        if (m_listener >= 0) close(m_listener);
        m_peer = m_listener = -1;
    }

private:
    int m_listener = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};
