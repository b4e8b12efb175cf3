#include "libkor/net/ZOT_NetLink.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/threads/ZOT_Event.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = ZOT_NetLink::Clock;

constexpr int kWaitStepMs = 100;

constexpr int kReadBuffer = 64 * 1024;
constexpr int kWriteBuffer = 256 * 1024;

// Partial writes let a write resume after a time-out step; read-ahead pulls several records per read.
// Records (16 KiB at most) are gathered in a write buffer, so that a large frame goes out in a few
// system calls instead of one per record; WriteAll flushes it before returning. 1, or 0 on failure.
int PrepareSsl(SSL* ssl) {
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_read_ahead(ssl, 1);
    SSL_set_default_read_buffer_len(ssl, kReadBuffer);
    BIO* socket = SSL_get_rbio(ssl);
    BIO* buffer = BIO_new(BIO_f_buffer());
    if (!socket || !buffer || BIO_set_write_buffer_size(buffer, kWriteBuffer) != 1 ||
        BIO_up_ref(socket) != 1) {
        BIO_free(buffer);
        return 0;
    }
    BIO_push(buffer, socket); // the chain holds its own reference to the socket
    SSL_set0_wbio(ssl, buffer);
    return 1;
}

Clock::time_point DeadlineAfter(uint32_t timeoutMs) {
    if (timeoutMs == 0xFFFFFFFFu) return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// A write to a peer that has gone must fail with EPIPE, not end the process: TLS writes go through
// write(2), which cannot be told MSG_NOSIGNAL.
void IgnoreBrokenPipe() {
    static const bool done = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// The client context: TLS 1.3 only; the certificate is judged by its pin, not by a CA.
SSL_CTX* ClientContext() {
    static SSL_CTX* context = [] {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (ctx) {
            SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
            SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
            SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
        }
        return ctx;
    }();
    return context;
}

std::string AddressText(const sockaddr* address) {
    char host[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof(host));
        port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof(host));
        port = ntohs(in6->sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

// Connects a non-blocking socket to one address within the deadline; -1 on failure.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline, ZOT_Event* stopEvent, uint32_t* error) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        *error = ZOT_NET_ERR_CONNECT;
        return -1;
    }
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        close(fd);
        *error = ZOT_NET_ERR_CONNECT;
        return -1;
    }
    for (;;) {
        // An owner that gives up (a user's Cancel) need not wait for an address that never answers.
        if (stopEvent && stopEvent->Wait(0) == 1) {
            close(fd);
            *error = ZOT_NET_ERR_ABORTED;
            return -1;
        }
        int waitMs = 100;
        // Past the deadline the socket is still looked at once: a connect that completed while this
        // thread was not running (a busy machine) is taken, not called a time-out.
        bool last = false;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            last = left <= 0;
            waitMs = last ? 0 : static_cast<int>(std::min<long long>(left, 100));
        }
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, waitMs);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) break;
        if (n < 0) {
            close(fd);
            *error = ZOT_NET_ERR_CONNECT;
            return -1;
        }
        if (last) {
            close(fd);
            *error = ZOT_NET_ERR_TIMEOUT;
            return -1;
        }
    }
    int soError = 0;
    socklen_t len = sizeof(soError);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
        close(fd);
        *error = ZOT_NET_ERR_CONNECT;
        return -1;
    }
    return fd;
}

} // namespace

// Called before every read from the socket. A blocking read returns as soon as a byte comes, so a peer
// that sends one byte now and then keeps TLS reading the rest of a record (or of a handshake) for as
// long as it likes; past the wait's deadline the read is answered "try again" instead, so that the
// wait ends (KeepWaiting reports the time-out) whatever the peer trickles.
long ZOT_NetLink::ReadGuard(BIO* bio, int operation, const char*, size_t, int, long, int result, size_t*) {
    if (operation != BIO_CB_READ) return result;
    const auto* link = reinterpret_cast<const ZOT_NetLink*>(BIO_get_callback_arg(bio));
    if (!link || link->m_readDeadline == Clock::time_point::max() || Clock::now() < link->m_readDeadline)
        return result;
    BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
    return -1;
}

ZOT_NetLink::ZOT_NetLink(int fd, ssl_st* ssl) : m_fd(fd), m_ssl(ssl) {
    IgnoreBrokenPipe();
    if (BIO* socket = SSL_get_rbio(ssl)) {
        BIO_set_callback_arg(socket, reinterpret_cast<char*>(this));
        BIO_set_callback_ex(socket, &ZOT_NetLink::ReadGuard);
    }
    sockaddr_storage peer{};
    socklen_t len = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
        m_peerAddress = AddressText(reinterpret_cast<sockaddr*>(&peer));
}

ZOT_NetLink::~ZOT_NetLink() {
    if (m_ssl) {
        // One non-blocking attempt to say goodbye; a peer that is gone does not hold us up.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    if (m_fd >= 0) close(m_fd);
}

void ZOT_NetLink::SetSocketOptions(int fd) {
    // Blocking I/O that gives up every 100 ms: a round trip costs one read and one write, and every
    // wait still sees the stop event and its deadline within a step.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const timeval step{0, kWaitStepMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof(step));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof(step));
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // Keepalive finds a peer that vanished without closing (power loss, cable) within about two minutes.
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    const int idle = 60, interval = 10, count = 6;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count));
}

int ZOT_NetLink::KeepWaiting(Clock::time_point deadline, uint32_t* error) {
    if (m_stopEvent && m_stopEvent->Wait(0) == 1) {
        *error = ZOT_NET_ERR_ABORTED;
        return 0;
    }
    if (Clock::now() >= std::min(deadline, m_hardDeadline)) {
        *error = ZOT_NET_ERR_TIMEOUT;
        return 0;
    }
    return 1;
}

namespace {

// A fatal TLS alert in clear, sent instead of the handshake: a description no TLS library sends (the
// private range), so that the client tells this refusal from a failed handshake.
constexpr uint8_t kSourceLimitAlert = 240;

bool IsSourceLimitAlert(unsigned long sslError) {
    return ERR_GET_LIB(sslError) == ERR_LIB_SSL &&
           ERR_GET_REASON(sslError) == SSL_AD_REASON_OFFSET + kSourceLimitAlert;
}

} // namespace

void ZOT_NetLink::RefuseAtSourceLimit(int fd) {
    if (fd < 0) return;
    const uint8_t alert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, kSourceLimitAlert};
    (void)send(fd, alert, sizeof(alert), MSG_DONTWAIT | MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    // What the client sent already is read away, so that the close sends no reset that could take the
    // alert with it.
    char drain[4096];
    while (recv(fd, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
    }
    close(fd);
}

std::unique_ptr<ZOT_NetLink> ZOT_NetLink::Connect(const char* host, uint16_t port, uint32_t connectTimeoutMs,
                                                  uint32_t handshakeTimeoutMs, uint32_t* error,
                                                  ZOT_Event* stopEvent) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    if (!host || !*host) {
        *error = ZOT_NET_ERR_INVALID;
        return nullptr;
    }
    SSL_CTX* context = ClientContext();
    if (!context) {
        *error = ZOT_NET_ERR_TLS;
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) {
        *error = ZOT_NET_ERR_RESOLVE;
        return nullptr;
    }
    const Clock::time_point connectDeadline = DeadlineAfter(connectTimeoutMs);
    int fd = -1;
    for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next)
        fd = ConnectOne(ai, connectDeadline, stopEvent, error);
    freeaddrinfo(found);
    if (fd < 0) return nullptr;
    SetSocketOptions(fd);

    SSL* ssl = SSL_new(context);
    if (!ssl || SSL_set_fd(ssl, fd) != 1 || !PrepareSsl(ssl)) {
        if (ssl) SSL_free(ssl);
        close(fd);
        *error = ZOT_NET_ERR_TLS;
        return nullptr;
    }
    std::unique_ptr<ZOT_NetLink> link(new ZOT_NetLink(fd, ssl));
    link->SetStopEvent(stopEvent);
    const Clock::time_point deadline = DeadlineAfter(handshakeTimeoutMs);
    for (;;) {
        ERR_clear_error();
        const int r = SSL_connect(ssl);
        if (r == 1) break;
        const int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!link->KeepWaiting(deadline, error)) return nullptr;
            continue;
        }
        const unsigned long sslError = ERR_get_error();
        if (IsSourceLimitAlert(sslError)) {
            ZOT_REPORT(4,
                       "ZOT_NetLink::Connect: %s:%u holds as many connections from this address as it allows",
                       host, unsigned(port));
            *error = ZOT_NET_ERR_SOURCE_LIMIT;
            return nullptr;
        }
        char text[256] = "";
        ERR_error_string_n(sslError, text, sizeof(text));
        ZOT_REPORT(4, "ZOT_NetLink::Connect: TLS handshake with %s:%u failed - %s", host, unsigned(port),
                   text);
        *error = ZOT_NET_ERR_TLS;
        return nullptr;
    }
    return link;
}

std::unique_ptr<ZOT_NetLink> ZOT_NetLink::Accept(ssl_ctx_st* context, int fd, Clock::time_point deadline,
                                                 ZOT_Event* stopEvent, uint32_t* error,
                                                 const LineGate& allowLine) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    if (fd < 0) {
        *error = ZOT_NET_ERR_INVALID;
        return nullptr;
    }
    SetSocketOptions(fd);
    SSL* ssl = context ? SSL_new(context) : nullptr;
    if (!ssl || SSL_set_fd(ssl, fd) != 1 || !PrepareSsl(ssl)) {
        if (ssl) SSL_free(ssl);
        close(fd);
        *error = ZOT_NET_ERR_TLS;
        return nullptr;
    }
    std::unique_ptr<ZOT_NetLink> link(new ZOT_NetLink(fd, ssl));
    link->SetStopEvent(stopEvent);
    link->m_readDeadline = deadline;
    for (;;) {
        ERR_clear_error();
        const int r = SSL_accept(ssl);
        if (r == 1) {
            link->m_readDeadline = Clock::time_point::max();
            break;
        }
        const int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!link->KeepWaiting(deadline, error)) return nullptr;
            continue;
        }
        uint32_t suppressed = 0;
        if (!allowLine || allowLine(&suppressed))
            ZOT_REPORT(2, "ZOT_NetLink::Accept: TLS handshake with %s failed (%u such lines left out)",
                       link->GetPeerAddress().c_str(), suppressed);
        *error = ZOT_NET_ERR_TLS;
        return nullptr;
    }
    return link;
}

int ZOT_NetLink::WriteAll(const void* data, size_t length, uint32_t timeoutMs, uint32_t* error) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The time-out bounds each stall, not the whole write: a large frame on a slow link is fine.
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    while (length > 0) {
        size_t written = 0;
        ERR_clear_error();
        const int r = SSL_write_ex(m_ssl, bytes, length, &written);
        if (r == 1) {
            bytes += written;
            length -= written;
            deadline = DeadlineAfter(timeoutMs);
            continue;
        }
        const int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
            if (!KeepWaiting(deadline, error)) return 0;
            continue;
        }
        *error =
            (e == SSL_ERROR_ZERO_RETURN || e == SSL_ERROR_SYSCALL) ? ZOT_NET_ERR_CLOSED : ZOT_NET_ERR_TLS;
        return 0;
    }
    return Flush(timeoutMs, error);
}

int ZOT_NetLink::Flush(uint32_t timeoutMs, uint32_t* error) {
    BIO* out = SSL_get_wbio(m_ssl);
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (long pending = BIO_wpending(out); pending > 0;) {
        ERR_clear_error();
        if (BIO_flush(out) == 1) return 1;
        if (!BIO_should_retry(out)) {
            *error = ZOT_NET_ERR_CLOSED;
            return 0;
        }
        const long left = BIO_wpending(out);
        if (left < pending) {
            deadline = DeadlineAfter(timeoutMs); // progress: the time-out bounds each stall
            pending = left;
            continue;
        }
        if (!KeepWaiting(deadline, error)) return 0;
    }
    return 1;
}

int ZOT_NetLink::ReadSome(void* data, size_t length, size_t* got, uint32_t timeoutMs, uint32_t* error) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    *got = 0;
    // Whatever TLS itself queued (an answer to the peer's key update) must not wait behind the read.
    if (BIO_wpending(SSL_get_wbio(m_ssl)) > 0 && !Flush(timeoutMs, error)) return 0;
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    m_readDeadline = std::min(deadline, m_hardDeadline);
    struct EndWait {
        Clock::time_point& readDeadline;
        ~EndWait() { readDeadline = Clock::time_point::max(); }
    } endWait{m_readDeadline};
    for (;;) {
        ERR_clear_error();
        const int r = SSL_read_ex(m_ssl, data, length, got);
        if (r == 1) return 1;
        const int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!KeepWaiting(deadline, error)) return 0;
            continue;
        }
        *error =
            (e == SSL_ERROR_ZERO_RETURN || e == SSL_ERROR_SYSCALL) ? ZOT_NET_ERR_CLOSED : ZOT_NET_ERR_TLS;
        return 0;
    }
}

std::string ZOT_NetLink::GetPeerFingerprint() const {
    X509* cert = SSL_get1_peer_certificate(m_ssl);
    if (!cert) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string text;
    if (X509_digest(cert, EVP_sha256(), digest, &size) == 1) {
        static const char hex[] = "0123456789abcdef";
        for (unsigned int k = 0; k < size; ++k) {
            text += hex[digest[k] >> 4];
            text += hex[digest[k] & 15];
        }
    }
    X509_free(cert);
    return text;
}
