// SmtpListener: a minimal SMTP server on 127.0.0.1 (ephemeral port) that records what clients deliver,
// one session at a time, every read with a time-out so a test can never hang on it.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace smtp_test {

// One delivered message: envelope, the data as sent (dot-stuffing undone) and its headers.
struct Delivery {
    std::string mailFrom;
    std::vector<std::string> rcpt;
    std::string data;

    // The value of a header (name compared without case), unfolded; "" when absent.
    [[nodiscard]] std::string Header(const std::string& name) const {
        const std::string head = data.substr(0, data.find("\r\n\r\n"));
        std::string unfolded;
        for (size_t i = 0; i < head.size(); ++i) {
            if (head.compare(i, 2, "\r\n") == 0 && i + 2 < head.size() &&
                (head[i + 2] == ' ' || head[i + 2] == '\t')) {
                ++i;
                continue;
            }
            unfolded += head[i];
        }
        size_t pos = 0;
        while (pos < unfolded.size()) {
            size_t end = unfolded.find("\r\n", pos);
            if (end == std::string::npos) end = unfolded.size();
            const std::string line = unfolded.substr(pos, end - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos && Lower(line.substr(0, colon)) == Lower(name)) {
                const size_t start = line.find_first_not_of(' ', colon + 1);
                return start == std::string::npos ? "" : line.substr(start);
            }
            pos = end + 2;
        }
        return "";
    }

    static std::string Lower(std::string text) {
        for (char& c : text)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// Base64 text (line breaks and padding ignored) back to bytes.
inline std::string DecodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Quoted-printable text (soft line breaks and =XX escapes) back to bytes.
inline std::string DecodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && text.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size() &&
                   isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A header of "=?UTF-8?B?...?=" words (separated by blanks) back to its text; other text as it is.
inline std::string DecodeHeaderWords(const std::string& text) {
    if (text.rfind("=?", 0) != 0) return text;
    std::string out;
    size_t pos = 0;
    while ((pos = text.find("=?UTF-8?B?", pos)) != std::string::npos) {
        const size_t end = text.find("?=", pos + 10);
        if (end == std::string::npos) break;
        out += DecodeBase64(text.substr(pos + 10, end - pos - 10));
        pos = end + 2;
    }
    return out;
}

class SmtpListener {
public:
    SmtpListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            listen(m_fd, 8) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        socklen_t len = sizeof(addr);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~SmtpListener() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }
    SmtpListener(const SmtpListener&) = delete;
    SmtpListener& operator=(const SmtpListener&) = delete;

    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] int Connections() const { return m_connections.load(); }
    [[nodiscard]] std::vector<Delivery> Deliveries() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_deliveries;
    }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++m_connections;
            Serve(client);
            close(client);
        }
    }

    static bool Send(int fd, const std::string& text) {
        return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Reads until the buffer holds the terminator; false on time-out, close or stop.
    bool ReadUntil(int fd, std::string& buffer, const std::string& terminator) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (buffer.find(terminator) == std::string::npos) {
            if (m_stop || std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(fd, chunk, sizeof(chunk));
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    void Serve(int fd) {
        Delivery delivery;
        std::string buffer;
        Send(fd, "220 trov-test ESMTP ready\r\n");
        while (ReadUntil(fd, buffer, "\r\n")) {
            const size_t eol = buffer.find("\r\n");
            const std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            const std::string verb = Delivery::Lower(line.substr(0, line.find(' ')));
            if (verb == "ehlo") {
                Send(fd, "250-trov-test\r\n250-8BITMIME\r\n250 SIZE 100000000\r\n");
            } else if (verb == "mail") {
                delivery.mailFrom = line.substr(10);
                Send(fd, "250 ok\r\n");
            } else if (verb == "rcpt") {
                delivery.rcpt.push_back(line.substr(8));
                Send(fd, "250 ok\r\n");
            } else if (verb == "data") {
                Send(fd, "354 go on\r\n");
                buffer.insert(0, "\r\n"); // the data may end on its very first line
                if (!ReadUntil(fd, buffer, "\r\n.\r\n")) return;
                const size_t end = buffer.find("\r\n.\r\n");
                const std::string raw = buffer.substr(2, end);
                buffer.erase(0, end + 5);
                std::string data;
                for (size_t pos = 0; pos < raw.size();) {
                    const size_t next = raw.find("\r\n", pos);
                    std::string l = raw.substr(pos, next - pos);
                    if (!l.empty() && l[0] == '.') l.erase(0, 1);
                    data += l + "\r\n";
                    pos = next + 2;
                }
                delivery.data = data;
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_deliveries.push_back(delivery);
                }
                delivery = Delivery();
                Send(fd, "250 queued\r\n");
            } else if (verb == "quit") {
                Send(fd, "221 bye\r\n");
                return;
            } else {
                Send(fd, "250 ok\r\n");
            }
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    std::vector<Delivery> m_deliveries;
    std::thread m_thread;
};

} // namespace smtp_test
