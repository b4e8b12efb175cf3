// SmtpListener: a minimal SMTP server on 127.0.0.1 (ephemeral port) that records every session and what
// clients deliver, one session at a time, every read with a time-out so a test can never hang on it.
// It offers AUTH PLAIN (accepted or refused as the test asks), never STARTTLS, and can play a server that
// greets and then stays silent.
#pragma once

#include "common/WaitFor.h"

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

inline std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A message split into its headers (lower-case names, unfolded values; the first of a repeated name)
// and its body.
struct Mail {
    std::map<std::string, std::string> headers;
    std::string body;
};

inline Mail ParseMail(const std::string& data) {
    Mail mail;
    const size_t split = data.find("\r\n\r\n");
    const std::string head = data.substr(0, split);
    mail.body = split == std::string::npos ? "" : data.substr(split + 4);
    std::string unfolded;
    for (size_t i = 0; i < head.size(); ++i) {
        // A folded line continues the header: drop the line break, keep the blank.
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
        if (colon != std::string::npos) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            mail.headers.emplace(Lower(line.substr(0, colon)),
                                 value == std::string::npos ? "" : line.substr(value));
        }
        pos = end + 2;
    }
    return mail;
}

// One SMTP session as the listener saw it: its commands, its login and the message it delivered (a
// session that sends a second message continues as a new entry).
struct Session {
    std::vector<std::string> commands;
    std::string authPlain; // the decoded AUTH PLAIN answer
    std::string mailFrom;
    std::vector<std::string> rcpt;
    std::string data; // as sent, dot-stuffing undone
    bool gotData = false;

    // The value of a header (name compared without case), unfolded; "" when absent.
    [[nodiscard]] std::string Header(const std::string& name) const {
        const Mail mail = ParseMail(data);
        const auto found = mail.headers.find(Lower(name));
        return found == mail.headers.end() ? "" : found->second;
    }
};
using Delivery = Session;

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

// Quoted-printable text (soft line breaks and =XX escapes) back to bytes. A '=' that starts neither is
// kept as it is and, with valid given, clears *valid: a strict caller sees an encoder that left one raw.
inline std::string DecodeQuotedPrintable(const std::string& text, bool* valid = nullptr) {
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
            if (text[i] == '=' && valid) *valid = false;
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
    // acceptLogin: whether AUTH PLAIN succeeds.
    explicit SmtpListener(bool acceptLogin = true) : m_acceptLogin(acceptLogin) {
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
        for (const int held : m_held)
            close(held);
        if (m_fd >= 0) close(m_fd);
    }
    SmtpListener(const SmtpListener&) = delete;
    SmtpListener& operator=(const SmtpListener&) = delete;

    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] int Connections() const { return m_connections.load(); }
    // Every session so far, in order (with what it has sent up to now).
    [[nodiscard]] std::vector<Session> Sessions() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sessions;
    }
    // The sessions that delivered a message.
    [[nodiscard]] std::vector<Delivery> Deliveries() const {
        std::vector<Delivery> out;
        for (const Session& session : Sessions())
            if (session.gotData) out.push_back(session);
        return out;
    }
    // Greets and then stays silent, for time-out tests.
    void SetSilent(bool silent) { m_silent = silent; }
    // Takes a message's data and then stays silent (no reply to it, nor to a QUIT), as a stalled server;
    // with a recipient, only for messages to it. The stalled connection stays open until the listener
    // goes, while the next ones are served.
    void SetSilentAfterData(bool silent, const std::string& onlyTo = "") {
        std::lock_guard<std::mutex> lock(m_lock);
        m_silentAfterData = silent;
        m_silentOnlyTo = onlyTo;
    }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++m_connections;
            if (Serve(client))
                m_held.push_back(client);
            else
                close(client);
        }
    }

    size_t NewSession() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sessions.emplace_back();
        return m_sessions.size() - 1;
    }

    // Every change is visible before the reply goes out, so a client that got its answer can look.
    void Publish(size_t index, const Session& session) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sessions[index] = session;
    }

    static bool Send(int fd, const std::string& text) {
        return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Reads until the buffer holds the terminator; false on time-out, close or stop.
    bool ReadUntil(int fd, std::string& buffer, const std::string& terminator) {
        const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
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

    bool ReadLine(int fd, std::string& buffer, std::string& line) {
        if (!ReadUntil(fd, buffer, "\r\n")) return false;
        const size_t eol = buffer.find("\r\n");
        line = buffer.substr(0, eol);
        buffer.erase(0, eol + 2);
        return true;
    }

    // The data lines up to the lone dot, dot-stuffing undone; false when they never end.
    bool ReadData(int fd, std::string& buffer, std::string& data) {
        buffer.insert(0, "\r\n"); // the data may end on its very first line
        if (!ReadUntil(fd, buffer, "\r\n.\r\n")) return false;
        const size_t end = buffer.find("\r\n.\r\n");
        const std::string raw = buffer.substr(2, end);
        buffer.erase(0, end + 5);
        data.clear();
        for (size_t pos = 0; pos < raw.size();) {
            const size_t next = raw.find("\r\n", pos);
            std::string l = raw.substr(pos, next - pos);
            if (!l.empty() && l[0] == '.') l.erase(0, 1);
            data += l + "\r\n";
            pos = next + 2;
        }
        return true;
    }

    // Whether a message to these recipients gets no answer after its data.
    bool StallsAfterData(const std::vector<std::string>& rcpt) const {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_silentAfterData) return false;
        if (m_silentOnlyTo.empty()) return true;
        for (const std::string& to : rcpt)
            if (to.find(m_silentOnlyTo) != std::string::npos) return true;
        return false;
    }

    // True when the connection is to be held open, unanswered.
    bool Serve(int fd) {
        size_t index = NewSession();
        Session session;
        std::string buffer;
        std::string line;
        Send(fd, "220 trov-test ESMTP ready\r\n");
        if (m_silent) {
            ReadUntil(fd, buffer, "\r\nnever\r\n");
            return false;
        }
        while (ReadLine(fd, buffer, line)) {
            const std::string verb = Lower(line.substr(0, line.find(' ')));
            if (verb == "mail" && session.gotData) {
                // A second message on the connection: a new entry that keeps the login.
                Session next;
                next.authPlain = session.authPlain;
                session = next;
                index = NewSession();
            }
            session.commands.push_back(line);
            Publish(index, session);
            if (verb == "ehlo") {
                Send(fd, "250-trov-test\r\n250-AUTH PLAIN\r\n250-8BITMIME\r\n250 SIZE 100000000\r\n");
            } else if (verb == "helo" || verb == "noop" || verb == "rset") {
                Send(fd, "250 ok\r\n");
            } else if (verb == "auth") {
                std::string answer;
                if (line.size() > 11) {
                    answer = line.substr(11);
                } else {
                    Send(fd, "334 \r\n");
                    ReadLine(fd, buffer, answer);
                }
                session.authPlain = DecodeBase64(answer);
                Publish(index, session);
                Send(fd, m_acceptLogin ? "235 authenticated\r\n" : "535 authentication failed\r\n");
            } else if (verb == "mail") {
                session.mailFrom = line.substr(10);
                Publish(index, session);
                Send(fd, "250 ok\r\n");
            } else if (verb == "rcpt") {
                session.rcpt.push_back(line.substr(8));
                Publish(index, session);
                Send(fd, "250 ok\r\n");
            } else if (verb == "data") {
                Send(fd, "354 go on\r\n");
                if (!ReadData(fd, buffer, session.data)) return false;
                session.gotData = true;
                Publish(index, session);
                if (StallsAfterData(session.rcpt)) return true;
                Send(fd, "250 queued\r\n");
            } else if (verb == "quit") {
                Send(fd, "221 bye\r\n");
                return false;
            } else {
                Send(fd, "502 not implemented\r\n");
            }
        }
        return false;
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    const bool m_acceptLogin;
    std::atomic<bool> m_silent{false};
    bool m_silentAfterData = false; // under m_lock, with m_silentOnlyTo
    std::string m_silentOnlyTo;
    std::vector<int> m_held; // the stalled connections (listener thread)
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    std::vector<Session> m_sessions;
    std::thread m_thread;
};

} // namespace smtp_test
