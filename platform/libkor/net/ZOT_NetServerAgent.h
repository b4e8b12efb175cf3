// ZOT_NetServerAgent: one client connection of a command server — its thread, its transport, its id
// and whether its peer has logged in.
#pragma once

#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class ZOT_VirtualCmdServer;
class ZOT_NetMessage;

// Created by the command server for an accepted socket. Its thread runs the TLS handshake and the
// hello (within the server's handshake time), calls the server's ConnectEvent, then serves frames one after
// the other: commands through the server's DoCommand, file transfers itself (after asking the server's
// CheckFileAccess), and ends with DisconnectEvent when the peer leaves, breaks the protocol, misses a
// time-out (the pre-login time before its login, the idle time after it) or the server stops.
//
// Threads: the transport and the issued names belong to the agent's thread (handlers run on it).
// GetId and IsAuthenticated may be read from any thread. The server owns the agent and deletes it only
// after its thread ended.
class ZOT_NetServerAgent : public ZOT_ThreadObj {
public:
    // Takes over the accepted socket fd.
    ZOT_NetServerAgent(ZOT_VirtualCmdServer* server, int fd);
    ~ZOT_NetServerAgent() override;

    [[nodiscard]] uint32_t GetId() const { return m_id.load(); }
    int SetId(uint32_t id) {
        m_id.store(id);
        return 1;
    }
    // Set by the login handler once the peer proved who it is; until then file transfers are refused,
    // frames are small, and the pre-login time-out runs.
    [[nodiscard]] int IsAuthenticated() const { return m_authenticated.load(); }
    void SetAuthenticated(int authenticated) { m_authenticated.store(authenticated ? 1 : 0); }
    // Lets the thread begin serving. 1.
    int Start();
    [[nodiscard]] ZOT_NetTransport* GetTransport() { return &m_transport; }
    // "address:port" of the peer (empty before the handshake).
    [[nodiscard]] std::string GetPeerAddress() const;
    // What the server's limits per source count this connection under; set before the thread starts.
    void SetSource(const std::string& source) { m_source = source; }
    [[nodiscard]] const std::string& GetSource() const { return m_source; }
    // When the server accepted the socket.
    [[nodiscard]] std::chrono::steady_clock::time_point GetAcceptedAt() const { return m_acceptedAt; }
    // Closes a connection that has not logged in, to make room for a new one: its thread ends soon. Any
    // thread.
    void Evict() {
        m_evicted.store(1);
        GetStopEvent()->Set();
    }
    [[nodiscard]] int IsEvicted() const { return m_evicted.load(); }
    // Since when a connection that has not logged in waits for its peer's next frame after the hello;
    // time_point::max() while it is not waiting (its handshake, its hello, a request it serves) or has
    // logged in. Any thread.
    [[nodiscard]] std::chrono::steady_clock::time_point GetWaitingSince() const {
        return m_waitingSince.load();
    }
    // 1 once the peer's hello has come (whatever came after). Any thread.
    [[nodiscard]] int HadHello() const { return m_hadHello.load(); }

    // Server file names issued to this connection for uploads (by the product's handlers, for its
    // CheckFileAccess to consult). Agent thread only. A connection keeps the latest kMaxIssuedNames:
    // one that keeps asking for names cannot grow the list without end.
    static constexpr size_t kMaxIssuedNames = 64;
    void AddIssuedName(const char* path);
    [[nodiscard]] int IsIssuedName(const char* path) const;
    void RemoveIssuedName(const char* path);

    // 1 for the transport's own message codes (2 to 10), 0 for operations and anything else.
    static int IsInternalCommand(uint32_t code) { return code >= 2 && code <= 10 ? 1 : 0; }

    uint32_t ThreadFunc() override;

private:
    int Serve();
    int ServeCommand(const tagZOT_NET_FRAME_HEADER& header);
    int ServeDownload(const tagZOT_NET_FRAME_HEADER& header);
    int ServeUpload(const tagZOT_NET_FRAME_HEADER& header);
    // Answers a get or put with "ERR" and the error code; 1 while the connection stands.
    int Refuse(uint32_t sequenceId, uint32_t code);
    // Closes a connection that sent what is not allowed before its login (what: its kind or name): 0,
    // after one line per source every so often.
    int RefuseBeforeLogin(const char* what);
    // Whether a line about this peer may be written now: always once it has logged in, before that as the
    // server's limit per source allows (*suppressed: the lines of the source left out since the last).
    bool AllowLine(uint32_t* suppressed);

    ZOT_VirtualCmdServer* m_server;
    int m_fd;
    std::atomic<uint32_t> m_id{0xFFFFFFFFu};
    std::atomic<int> m_authenticated{0};
    std::atomic<int> m_evicted{0};
    std::atomic<int> m_hadHello{0};
    std::atomic<std::chrono::steady_clock::time_point> m_waitingSince{
        std::chrono::steady_clock::time_point::max()};
    const std::chrono::steady_clock::time_point m_acceptedAt = std::chrono::steady_clock::now();
    ZOT_Event m_startEvent{1, 0};
    ZOT_NetTransport m_transport;
    mutable std::mutex m_peerLock;
    std::string m_peerAddress;
    std::string m_source;
    std::deque<std::string> m_issuedNames; // oldest first
    std::vector<uint8_t> m_body;
};
