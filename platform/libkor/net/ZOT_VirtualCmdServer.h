// ZOT_VirtualCmdServer: the command server under every control port — a TLS listener with an accept
// thread, one ZOT_NetServerAgent thread per connection, and the hooks a product server supplies.
#pragma once

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/log/ZOT_LogLineBudget.h"
#include "libkor/net/ZOT_NetCertificate.h"
#include "libkor/net/ZOT_NetFrameBudget.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZOT_NetMessage;
class ZOT_NetServerAgent;

// Where and how a command server listens; the defaults suit the product server.
struct tagZOT_NET_SERVER_OPTIONS {
    std::string configDir;   // key and certificate (made at first start); empty: "/etc/trovix"
    std::string bindAddress; // empty: every interface
    uint32_t maxConnections = 256;
    uint32_t maxConnectionsPerSource = 64; // from one IPv4 address or IPv6 /64 (and local account)
    // Slots that only a source without a connection may take (at most a quarter of maxConnections), so
    // that one busy source never takes the last ones.
    uint32_t reservedConnections = 16;
    // Connections that have not logged in (0: half of maxConnections), so the others are kept for clients
    // that have. When they are all taken, a new connection may push one of them out (see below); one that
    // has had preLoginGraceMs, or has said hello and then waited loginWaitGraceMs for its peer, gives way
    // more readily.
    uint32_t maxPreLoginConnections = 0;
    uint32_t preLoginGraceMs = 2000;
    uint32_t loginWaitGraceMs = 250; // far longer than a client takes from the hello to its login
    // A source whose connections end before their hello this many times in a row backs off (0: never),
    // first for backoffFirstMs, then twice as long with each further failure, up to backoffMaxMs.
    uint32_t backoffAfterFailures = 3;
    uint32_t backoffFirstMs = 250;
    uint32_t backoffMaxMs = 15000;
    uint32_t handshakeTimeoutMs = 5000; // from accept until the TLS handshake and the hello are done
    uint32_t loginWaitTimeoutMs = 5000; // from the hello until the first request (the login) has come
    uint32_t preLoginTimeoutMs = 30000; // from accept until the login handler authenticates the agent
    uint32_t idleTimeoutMs = 3600000;   // without a frame after login (0xFFFFFFFF: none)
    uint32_t frameTimeoutMs = ZOT_NET_FRAME_TIMEOUT_MS;
    uint32_t frameDeadlineMs = ZOT_NET_FRAME_DEADLINE_MS;
    uint32_t maxFrameSize = ZOT_NET_MAX_FRAME;
    uint32_t preLoginMaxFrameSize = ZOT_NET_PRELOGIN_MAX_FRAME;
    uint64_t frameBudget = 256ull << 20; // bytes all connections together hold for frames arriving
    uint64_t maxUploadSize = 0;          // largest file a client may upload; 0: no limit
    ZOT_CodecLimits codecLimits;
};

// A source is the peer's address; for a peer on this machine, its address and the local account holding its
// socket, so that one account's connections and failures never shut out another's.
//
// Slots: a connection is closed at accept when its source has maxConnectionsPerSource, or when its source
// has one already and only the reserved slots are left. When the server has maxConnections, or
// maxPreLoginConnections that have not logged in, a connection that has not logged in makes room: of the
// source with the worst standing (failing before its hello, then holding the most such slots, then
// holding one that has waited loginWaitGraceMs for its peer after the hello), the one that has waited
// longest for its peer after the hello, else its oldest. It gives way to a source that logged in before;
// to a source of better standing (one that is not failing against one that is, or one that would then
// still hold fewer slots); and, once it has had its grace time or has waited loginWaitGraceMs for its
// peer after the hello, to any source not failing more than it. A connection in its handshake or hello,
// whose request the server serves, or whose login is on its way, gives way to a new source only for its
// age or its source's standing. Without one the new connection is closed, so a flood that keeps the slots
// young and full shuts out neither known nor new clients; a flood of hellos that then wait makes room
// for them. The refusal is no failure of the new connection's source (its next try may find a slot),
// unless that source is failing already: then it counts as one more failure before the hello.
// Refusals are counted (GetRefusedCount) before the refused connection is closed, and logged together, at
// most one line per 10 s; pushed out connections are counted (GetEvictedCount).
//
// A source whose connections keep ending before their hello (closed at once, failed or stalled TLS
// handshakes, no hello, pushed out meanwhile, and then refused for want of a slot) backs off: from its
// backoffAfterFailures-th such connection in a row on, its new connections are closed at accept for a
// while (backoffFirstMs, doubling with each further failure up to backoffMaxMs), so that a flood of
// reconnecting strangers costs the server little and leaves room for new clients. A login from the source
// ends its backoff; so do kBackoffForgetSeconds without a failure. What comes after a hello is the login's to
// judge (its throttle).
//
// Before its login a connection may send only what IsLoginRequest allows; anything else (another request,
// a file transfer, an unknown frame) closes it, with one line per source every 10 s at most.
//
// Lifecycle: the constructor loads or makes the certificate and listens (valid flag 1 on success);
// Lock starts the accept thread; StopAll stops it and every connection. The reply of every command is
// named "ERR" before DoCommand runs and again when DoCommand returns 0, so only a handler that succeeds
// (and renames it "OK") answers with success.
//
// Threads: DoCommand, ConnectEvent, DisconnectEvent, GetServerLoginMode and CheckFileAccess run on the
// connection threads, several at once for different connections; one connection's calls come one after
// the other. A derived class MUST call StopAll() first thing in its destructor, so that no connection
// thread calls into it while it is being destroyed.
class ZOT_VirtualCmdServer : public ZOT_ThreadObj {
public:
    // port 0 picks a free port (GetPort tells which). *error: ZOT_NET_ERR_* or the errno of bind/listen.
    ZOT_VirtualCmdServer(const char* version, uint16_t port, uint32_t* error,
                         const tagZOT_NET_SERVER_OPTIONS& options = {});
    ~ZOT_VirtualCmdServer() override;

    uint32_t ThreadFunc() override;

    // Runs one request on a connection's thread; the reply arrives named "ERR". 1 success, 0 failure.
    virtual int DoCommand(ZOT_NetServerAgent* agent, ZOT_NetMessage* request, ZOT_NetMessage* reply) = 0;
    // After the hello of a new connection, and when it ends. Return 1; a ConnectEvent that returns 0
    // closes the connection at once, without a DisconnectEvent.
    virtual int ConnectEvent(ZOT_NetServerAgent* agent);
    virtual int DisconnectEvent(ZOT_NetServerAgent* agent);
    // The login mode announced in the hello.
    virtual uint32_t GetServerLoginMode();
    // Whether this connection may read (forWrite 0) or write (forWrite 1) the server file named path,
    // the served folder it must stay beneath (root) and its name there (realPath: absolute under root
    // or relative to it); both buffers hold capacity bytes. Asked only for authenticated agents. The
    // transfer opens realPath beneath root (ZOT_OpenBeneath), so no link or ".." in it leads outside.
    // The default answer is no: a product server grants what its rules allow (its reports folder for
    // names to read, the agent's issued names for uploads).
    virtual int CheckFileAccess(ZOT_NetServerAgent* agent, const char* path, int forWrite, char* root,
                                char* realPath, uint32_t capacity);
    // Most nodes the tree of a request named name may hold: what that request needs, so that an
    // ordinary request costs far less than a configuration upload. Default: codecLimits.maxNodes.
    virtual uint64_t GetRequestNodeBudget(const char* name);
    // Whether a connection that has not logged in may send the request named name. Default: any.
    virtual int IsLoginRequest(const char* name);
    // 1 when a line about a connection from source that has not logged in may be written now: one per
    // source every 10 s, and from all sources together within the budget of ZOT_LogLineBudget, so that a
    // flood from many addresses cannot wash the message log out. *suppressed gets the source's lines left
    // out since its last one. Any thread. What is left out is summed up in one line every 10 s (and when
    // the server stops).
    int AllowPreLoginLine(const std::string& source, uint32_t* suppressed);
    // Remembers that a connection from source logged in (the latest kMaxKnownSources). Any thread.
    void NoteLoggedInSource(const std::string& source);
    [[nodiscard]] int IsKnownSource(const std::string& source);
    static constexpr size_t kMaxKnownSources = 1024;
    static constexpr uint32_t kBackoffForgetSeconds = 300;
    static constexpr size_t kMaxBackoffSources = 4096;

    // Stops the accept thread, then every connection (DisconnectEvent runs for each), and frees them. 1.
    int StopAll();

    [[nodiscard]] uint32_t GetAgentCount() const;
    [[nodiscard]] const char* GetServerHostName() const { return m_hostName; }
    [[nodiscard]] const char* GetServerVersion() const { return m_version; }
    [[nodiscard]] uint16_t GetPort() const { return m_port; }
    [[nodiscard]] uint64_t GetServerStartTime() const { return m_startTime; }
    // What clients pin: SHA-256 of the server certificate.
    [[nodiscard]] const std::string& GetCertificateFingerprint() const {
        return m_certificate.GetFingerprint();
    }
    [[nodiscard]] const tagZOT_NET_SERVER_OPTIONS& GetOptions() const { return m_options; }
    [[nodiscard]] ssl_ctx_st* GetTlsContext() const { return m_certificate.GetContext(); }
    // What every connection's frames still arriving take from (options.frameBudget bytes).
    [[nodiscard]] ZOT_NetFrameBudget* GetFrameBudget() { return &m_frameBudget; }
    // Connections closed at accept because a limit was reached, since the start.
    [[nodiscard]] uint64_t GetRefusedCount() const { return m_refusedCount.load(); }
    // Connections that had not logged in and were closed to make room, since the start.
    [[nodiscard]] uint64_t GetEvictedCount() const { return m_evictedCount.load(); }
    // Connections that ended before their hello, since the start (counted once they are reaped).
    [[nodiscard]] uint64_t GetFailedBeforeHelloCount() const { return m_failedBeforeHelloCount.load(); }

protected:
    // The id the next connection gets (ids in use are skipped); lets tests reach the wrap.
    void SetNextConnectionId(uint32_t id);

private:
    // Joins and frees agents whose thread ended; all of them when all is set.
    void ReapAgents(bool all);
    // Why a connection from source may not have a slot now, or null when it may; *evict gets a connection
    // that must make room for it first (or null). m_agentLock held.
    [[nodiscard]] const char* RefusalReason(const std::string& source, bool known,
                                            ZOT_NetServerAgent** evict) const;
    // The connection before its login that must make room for one from source, or null when none need.
    // m_agentLock held, accept thread.
    [[nodiscard]] ZOT_NetServerAgent* ChooseEvicted(const std::string& source, bool known,
                                                    std::chrono::steady_clock::time_point now) const;
    // Whether source's latest connections ended before their hello (not yet forgotten). Accept thread.
    [[nodiscard]] bool IsFailing(const std::string& source, std::chrono::steady_clock::time_point now) const;
    // A free id from m_nextId on: never 0, never 0xFFFFFFFF, never one a connection holds. m_agentLock held.
    uint32_t TakeConnectionId();
    // A connection from source ended before its hello: the source's backoff grows. Accept thread only.
    void NoteFailureBeforeHello(const std::string& source);
    // Whether source is backing off now. Accept thread only.
    [[nodiscard]] bool IsBackingOff(const std::string& source);
    // Counts a refused connection; LogRefusals writes the count when the last line is old enough.
    void NoteRefused(const std::string& source, const char* reason);
    void LogRefusals(bool force);

    tagZOT_NET_SERVER_OPTIONS m_options;
    ZOT_NetCertificate m_certificate;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    uint64_t m_startTime = 0;
    char m_hostName[260] = {};
    char m_version[64] = {};
    ZOT_NetFrameBudget m_frameBudget;
    mutable std::mutex m_agentLock; // guards m_agents and m_nextId
    uint32_t m_nextId = 1;
    std::vector<std::unique_ptr<ZOT_NetServerAgent>> m_agents;
    std::atomic<uint64_t> m_refusedCount{0};
    std::atomic<uint64_t> m_evictedCount{0};
    std::atomic<uint64_t> m_failedBeforeHelloCount{0};
    // Sources whose connections end before their hello (accept thread only; a login's note clears
    // m_clearedBackoffs' sources from it).
    struct Backoff {
        uint32_t failures = 0; // in a row
        std::chrono::steady_clock::time_point lastFailure;
        std::chrono::steady_clock::time_point until;
    };
    std::map<std::string, Backoff> m_backoffs;
    std::mutex m_knownLock;                         // guards m_knownSources and m_clearedBackoffs
    std::vector<std::string> m_clearedBackoffs;     // sources that logged in since the accept thread looked
    std::map<std::string, uint64_t> m_knownSources; // source -> order of its last login
    uint64_t m_knownOrder = 0;
    // Lines about connections before their login: one per source every 10 s, within one budget for all.
    ZOT_LogLineBudget m_preLoginLines{"ZOT_VirtualCmdServer::ThreadFunc",
                                      "lines about connections before their login", 10};
    // Refusals not yet logged (accept thread only).
    uint32_t m_refusedUnlogged = 0;
    std::string m_lastRefusal;
    std::chrono::steady_clock::time_point m_lastRefusalLog{};
};
