// HttpTestClient: a plain HTTP/1.1 client on raw sockets for the web layer's tests. It sends exactly
// the bytes a test gives (floods, slow heads, bodies of any framing) from a chosen loopback address and
// reads answers with a time-out that fails loudly.
#pragma once

#include "common/WaitFor.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http_test {

struct Reply {
    int status = 0; // 0: no answer (closed or timed out)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header ("" when absent), and how many times it came.
    [[nodiscard]] std::string Header(const char* name) const {
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name) == 0) return value;
        return {};
    }
    [[nodiscard]] size_t Count(const char* name) const {
        size_t n = 0;
        for (const auto& header : headers)
            n += strcasecmp(header.first.c_str(), name) == 0;
        return n;
    }
};

class Connection {
public:
    // Connects to 127.0.0.1:port from the given loopback source address.
    explicit Connection(uint32_t port, const char* source = "127.0.0.1") { Open(port, source); }
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Open(uint32_t port, const char* source = "127.0.0.1") {
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
            connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
            Close();
        m_buffer.clear();
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    [[nodiscard]] int Fd() const { return m_fd; }

    // false when the peer stopped taking bytes (closed, reset) or the time-out passed.
    bool Send(std::string_view bytes, int timeoutMs = static_cast<int>(test_wait::kPatienceMs)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!bytes.empty() && m_fd >= 0) {
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, Left(end)) <= 0) return false;
            const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return bytes.empty();
    }

    // Reads one answer. head: the answer to a HEAD request (no body). status 0 when the connection
    // ended or the time-out passed first.
    Reply Read(bool head = false, int timeoutMs = static_cast<int>(test_wait::kPatienceMs)) {
        Reply reply;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!Fill(end)) return reply;
        const std::string text = m_buffer.substr(0, headEnd);
        m_buffer.erase(0, headEnd + 4);
        size_t lineEnd = text.find("\r\n");
        const std::string statusLine = text.substr(0, lineEnd);
        if (statusLine.size() < 12 || statusLine.compare(0, 5, "HTTP/") != 0) return reply;
        while (lineEnd != std::string::npos) {
            const size_t next = text.find("\r\n", lineEnd + 2);
            const std::string line =
                text.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ')
                    ++v;
                reply.headers.emplace_back(line.substr(0, colon), line.substr(v));
            }
            lineEnd = next;
        }
        const int status = atoi(statusLine.c_str() + 9);
        const bool noBody = head || status == 304 || status == 204 || (status >= 100 && status < 200);
        if (!noBody) {
            if (strcasecmp(reply.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
                for (;;) {
                    size_t eol;
                    while ((eol = m_buffer.find("\r\n")) == std::string::npos)
                        if (!Fill(end)) return reply;
                    const size_t size = strtoul(m_buffer.c_str(), nullptr, 16);
                    m_buffer.erase(0, eol + 2);
                    while (m_buffer.size() < size + 2)
                        if (!Fill(end)) return reply;
                    reply.body.append(m_buffer, 0, size);
                    m_buffer.erase(0, size + 2);
                    if (size == 0) break;
                }
            } else if (!reply.Header("Content-Length").empty()) {
                const size_t size = strtoull(reply.Header("Content-Length").c_str(), nullptr, 10);
                while (m_buffer.size() < size)
                    if (!Fill(end)) return reply;
                reply.body = m_buffer.substr(0, size);
                m_buffer.erase(0, size);
            } else {
                while (Fill(end)) {
                }
                reply.body = std::move(m_buffer);
                m_buffer.clear();
            }
        }
        reply.status = status;
        return reply;
    }

    // true once the peer has ended the connection (end of stream or reset) within the time-out; bytes
    // that arrive meanwhile are kept for Read.
    bool WaitClosed(int timeoutMs = static_cast<int>(test_wait::kPatienceMs)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_fd >= 0 && std::chrono::steady_clock::now() < end)
            if (!Fill(end)) return !m_timedOut;
        return m_fd < 0;
    }

private:
    static int Left(std::chrono::steady_clock::time_point end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    // One read into the buffer; false at the end of the stream, an error or the time-out.
    bool Fill(std::chrono::steady_clock::time_point end) {
        m_timedOut = false;
        if (m_fd < 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, Left(end));
        if (ready <= 0) {
            m_timedOut = ready == 0;
            return false;
        }
        char chunk[65536];
        const ssize_t n = recv(m_fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) return true;
            Close();
            return false;
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    bool m_timedOut = false;
    std::string m_buffer;
};

// A request's bytes: the request line, Host, the extra header lines (each "Name: value") and the body
// with its Content-Length when there is one.
inline std::string Request(const std::string& method, const std::string& target,
                           const std::vector<std::string>& headers = {}, const std::string* body = nullptr) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& header : headers)
        text += header + "\r\n";
    if (body) text += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    text += "\r\n";
    if (body) text += *body;
    return text;
}

// One request on a fresh connection and its answer.
inline Reply Fetch(uint32_t port, const std::string& request, bool head = false,
                   const char* source = "127.0.0.1") {
    Connection connection(port, source);
    if (!connection.Send(request)) return {};
    return connection.Read(head);
}

} // namespace http_test
