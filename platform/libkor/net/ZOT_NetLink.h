// ZOT_NetLink: one TLS 1.3 connection over TCP — connect or accept with time-outs, and byte I/O whose
// every wait is bounded and polls an optional stop event.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct bio_st;
struct ssl_st;
struct ssl_ctx_st;
class ZOT_Event;

// Owns its socket and TLS state. Not thread-safe: one thread uses a link at a time (TLS state is not
// shared between a reader and a writer).
class ZOT_NetLink {
public:
    using Clock = std::chrono::steady_clock;

    ~ZOT_NetLink();
    ZOT_NetLink(const ZOT_NetLink&) = delete;
    ZOT_NetLink& operator=(const ZOT_NetLink&) = delete;

    // Resolves host, connects within connectTimeoutMs (0xFFFFFFFF: no limit) and runs the TLS client
    // handshake within handshakeTimeoutMs; both end (ZOT_NET_ERR_ABORTED) within 100 ms once stopEvent
    // (not owned; optional) is set. The peer's certificate is not judged here (the transport pins it). Null
    // with *error set (ZOT_NET_ERR_*) on failure.
    static std::unique_ptr<ZOT_NetLink> Connect(const char* host, uint16_t port, uint32_t connectTimeoutMs,
                                                uint32_t handshakeTimeoutMs, uint32_t* error,
                                                ZOT_Event* stopEvent = nullptr);
    // Whether a line about a peer's fault may be written now (a server's limit per source before the
    // login); *suppressed gets the lines left out since the last one. Empty: always.
    using LineGate = std::function<bool(uint32_t* suppressed)>;

    // Runs the TLS server handshake on an accepted socket (taken over in every case) until deadline. A
    // failed handshake is logged when allowLine lets it.
    static std::unique_ptr<ZOT_NetLink> Accept(ssl_ctx_st* context, int fd, Clock::time_point deadline,
                                               ZOT_Event* stopEvent, uint32_t* error,
                                               const LineGate& allowLine = {});

    // Tells the client of an accepted socket that the server holds as many connections from its address
    // as it allows (Connect's ZOT_NET_ERR_SOURCE_LIMIT), then closes it. Never waits.
    static void RefuseAtSourceLimit(int fd);

    // Writes all bytes and flushes them to the socket; each wait for the peer to take more is at most
    // timeoutMs. 1, or 0 with *error.
    int WriteAll(const void* data, size_t length, uint32_t timeoutMs, uint32_t* error);
    // Reads between 1 and length bytes, waiting up to timeoutMs for the first (0xFFFFFFFF: no limit).
    // 1 with *got, or 0 with *error (ZOT_NET_ERR_TIMEOUT when nothing came; the link stays usable).
    int ReadSome(void* data, size_t length, size_t* got, uint32_t timeoutMs, uint32_t* error);

    // Every wait also ends (ZOT_NET_ERR_ABORTED) within 100 ms of this event being set. Not owned.
    void SetStopEvent(ZOT_Event* event) { m_stopEvent = event; }
    // Every wait also ends (ZOT_NET_ERR_TIMEOUT) at this point; Clock::time_point::max() for none.
    void SetHardDeadline(Clock::time_point deadline) { m_hardDeadline = deadline; }

    // SHA-256 of the peer's certificate (DER) as 64 lower-case hex digits; empty when it sent none.
    [[nodiscard]] std::string GetPeerFingerprint() const;
    // "address:port" of the peer.
    [[nodiscard]] const std::string& GetPeerAddress() const { return m_peerAddress; }
    [[nodiscard]] int GetFd() const { return m_fd; }

private:
    ZOT_NetLink(int fd, ssl_st* ssl);
    // After a 100 ms step without progress: 1 to try again, 0 with *error once the stop event is set or
    // the earlier of deadline and the hard deadline has passed.
    int KeepWaiting(Clock::time_point deadline, uint32_t* error);
    static void SetSocketOptions(int fd);
    // Sends what the write buffer holds; each stall at most timeoutMs. 1, or 0 with *error.
    int Flush(uint32_t timeoutMs, uint32_t* error);
    // The socket's read callback: refuses reads past m_readDeadline.
    static long ReadGuard(bio_st* bio, int operation, const char* data, size_t length, int argi, long argl,
                          int result, size_t* processed);

    int m_fd;
    ssl_st* m_ssl;
    ZOT_Event* m_stopEvent = nullptr;
    Clock::time_point m_hardDeadline = Clock::time_point::max();
    // End of the read wait in progress (Accept, ReadSome); max() outside them.
    Clock::time_point m_readDeadline = Clock::time_point::max();
    std::string m_peerAddress;
};
