#include "libkor/net/ZOT_VirtualCmdServer.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_LocalPeer.h"
#include "libkor/net/ZOT_NetLink.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace {

// Opens a listening socket on address (empty: every interface, IPv6 and IPv4) and port. -1 with *error.
int Listen(const std::string& address, uint16_t port, uint32_t* error) {
    addrinfo hints{};
    hints.ai_family = address.empty() ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 && address.empty()) { // no IPv6 on this machine
        hints.ai_family = AF_INET;
        rc = getaddrinfo(nullptr, service.c_str(), &hints, &found);
    }
    if (rc != 0 || !found) {
        *error = ZOT_NET_ERR_RESOLVE;
        return -1;
    }
    int fd = -1;
    for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) continue;
        const int on = 1, off = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
            *error = static_cast<uint32_t>(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Refusals are logged together, one line per interval at most.
constexpr auto kRefusalLogInterval = std::chrono::seconds(10);

// The refusal the client is told of (the others close without a word: the next try may find a slot).
constexpr char kSourceLimit[] = "limit per source";
// What per-source limits count by: an IPv4 address (also when mapped into IPv6), or the /64 network of
// an IPv6 address, since one IPv6 host commonly holds a whole /64; ::1 is this machine alone.
std::string AddressSourceOf(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN + 4] = "";
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof(text));
        return text;
    }
    if (address.ss_family != AF_INET6) return "?";
    in6_addr ip = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&ip)) {
        inet_ntop(AF_INET, ip.s6_addr + 12, text, sizeof(text));
        return text;
    }
    if (ZOT_IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&address))) return "::1";
    memset(ip.s6_addr + 8, 0, 8);
    inet_ntop(AF_INET6, &ip, text, sizeof(text));
    return std::string(text) + "/64";
}

// A peer on this machine counts by the local account holding its socket as well: one account's
// connections and failures never count against another account's on the same loopback address.
std::string SourceOf(const sockaddr_storage& address, int fd) {
    uint32_t uid = 0;
    if (ZOT_IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&address)) && ZOT_GetLocalPeerUid(fd, &uid))
        return AddressSourceOf(address) + " (local user " + std::to_string(uid) + ")";
    return AddressSourceOf(address);
}

} // namespace

ZOT_VirtualCmdServer::ZOT_VirtualCmdServer(const char* version, uint16_t port, uint32_t* error,
                                           const tagZOT_NET_SERVER_OPTIONS& options)
    : m_options(options), m_frameBudget(options.frameBudget) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    SetValid(0);
    ZOT_StrnCpy(m_version, version, sizeof(m_version));
    ZOT_GetHostName(m_hostName, sizeof(m_hostName));
    m_startTime = ZOT_GetAbsTime();
    if (m_options.configDir.empty()) m_options.configDir = "/etc/trovix";
    if (!m_certificate.Init(m_options.configDir.c_str(), error)) return;
    m_listenFd = Listen(m_options.bindAddress, port, error);
    if (m_listenFd < 0) {
        ZOT_REPORT(5, "ZOT_VirtualCmdServer::ZOT_VirtualCmdServer: cannot listen on port %u (ERR:%u)",
                   unsigned(port), *error);
        return;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof(bound);
    if (getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
        m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    SetValid(1);
}

ZOT_VirtualCmdServer::~ZOT_VirtualCmdServer() {
    StopAll();
    if (m_listenFd >= 0) close(m_listenFd);
}

int ZOT_VirtualCmdServer::ConnectEvent(ZOT_NetServerAgent*) {
    return 1;
}

int ZOT_VirtualCmdServer::DisconnectEvent(ZOT_NetServerAgent*) {
    return 1;
}

uint32_t ZOT_VirtualCmdServer::GetServerLoginMode() {
    return 1;
}

uint64_t ZOT_VirtualCmdServer::GetRequestNodeBudget(const char*) {
    return m_options.codecLimits.maxNodes;
}

int ZOT_VirtualCmdServer::IsLoginRequest(const char*) {
    return 1;
}

int ZOT_VirtualCmdServer::AllowPreLoginLine(const std::string& source, uint32_t* suppressed) {
    return m_preLoginLines.Allow(source, suppressed);
}

int ZOT_VirtualCmdServer::CheckFileAccess(ZOT_NetServerAgent*, const char*, int, char* root, char* realPath,
                                          uint32_t capacity) {
    if (root && capacity) root[0] = '\0';
    if (realPath && capacity) realPath[0] = '\0';
    return 0;
}

uint32_t ZOT_VirtualCmdServer::GetAgentCount() const {
    std::lock_guard<std::mutex> guard(m_agentLock);
    uint32_t count = 0;
    for (const auto& agent : m_agents)
        if (agent->IsRunning()) ++count;
    return count;
}

void ZOT_VirtualCmdServer::ReapAgents(bool all) {
    std::vector<std::unique_ptr<ZOT_NetServerAgent>> done;
    {
        std::lock_guard<std::mutex> guard(m_agentLock);
        for (auto it = m_agents.begin(); it != m_agents.end();) {
            if (all || !(*it)->IsRunning()) {
                done.push_back(std::move(*it));
                it = m_agents.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!all)
        for (const auto& agent : done) {
            if (agent->HadHello()) continue;
            ++m_failedBeforeHelloCount;
            if (m_options.backoffAfterFailures) NoteFailureBeforeHello(agent->GetSource());
        }
    // Signal every one first, so that they wind down side by side, then join them.
    for (auto& agent : done)
        agent->GetStopEvent()->Set();
    done.clear();
}

void ZOT_VirtualCmdServer::NoteLoggedInSource(const std::string& source) {
    std::lock_guard<std::mutex> guard(m_knownLock);
    if (m_clearedBackoffs.size() < kMaxBackoffSources) m_clearedBackoffs.push_back(source);
    m_knownSources[source] = ++m_knownOrder;
    if (m_knownSources.size() <= kMaxKnownSources) return;
    auto oldest = std::min_element(m_knownSources.begin(), m_knownSources.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    m_knownSources.erase(oldest);
}

int ZOT_VirtualCmdServer::IsKnownSource(const std::string& source) {
    std::lock_guard<std::mutex> guard(m_knownLock);
    return m_knownSources.count(source) ? 1 : 0;
}

void ZOT_VirtualCmdServer::NoteFailureBeforeHello(const std::string& source) {
    const auto now = std::chrono::steady_clock::now();
    auto it = m_backoffs.find(source);
    if (it == m_backoffs.end()) {
        if (m_backoffs.size() >= kMaxBackoffSources)
            std::erase_if(m_backoffs, [&](const auto& e) {
                return e.second.until <= now && e.second.failures < m_options.backoffAfterFailures;
            });
        // Full of sources that back off: a new one waits for room.
        if (m_backoffs.size() >= kMaxBackoffSources) return;
        it = m_backoffs.emplace(source, Backoff{}).first;
    }
    Backoff& b = it->second;
    if (now - b.lastFailure >= std::chrono::seconds(kBackoffForgetSeconds)) b = Backoff{};
    ++b.failures;
    b.lastFailure = now;
    if (b.failures < m_options.backoffAfterFailures) return;
    const uint32_t doublings = std::min<uint32_t>(b.failures - m_options.backoffAfterFailures, 16);
    b.until = now + std::chrono::milliseconds(std::min<uint64_t>(
                        uint64_t{m_options.backoffFirstMs} << doublings, m_options.backoffMaxMs));
}

bool ZOT_VirtualCmdServer::IsBackingOff(const std::string& source) {
    std::vector<std::string> cleared;
    {
        std::lock_guard<std::mutex> guard(m_knownLock);
        cleared.swap(m_clearedBackoffs);
    }
    for (const std::string& s : cleared)
        m_backoffs.erase(s);
    const auto it = m_backoffs.find(source);
    return it != m_backoffs.end() && std::chrono::steady_clock::now() < it->second.until;
}

bool ZOT_VirtualCmdServer::IsFailing(const std::string& source,
                                     std::chrono::steady_clock::time_point now) const {
    const auto it = m_backoffs.find(source);
    return it != m_backoffs.end() && it->second.failures > 0 &&
           now - it->second.lastFailure < std::chrono::seconds(kBackoffForgetSeconds);
}

ZOT_NetServerAgent* ZOT_VirtualCmdServer::ChooseEvicted(const std::string& source, bool known,
                                                        std::chrono::steady_clock::time_point now) const {
    // Slots before the login held per source; agents are kept in accept order, so a source's first one
    // met is its oldest.
    struct Holder {
        uint32_t held = 0;
        bool failing = false;
        ZOT_NetServerAgent* oldest = nullptr;
        // The one that has waited longest for its peer after the hello, past the login wait grace, and
        // since when.
        ZOT_NetServerAgent* idle = nullptr;
        std::chrono::steady_clock::time_point idleSince = std::chrono::steady_clock::time_point::max();
        // What gives way for the source: a connection that only waits before one that is getting on.
        [[nodiscard]] ZOT_NetServerAgent* Victim() const { return idle ? idle : oldest; }
        [[nodiscard]] std::chrono::steady_clock::time_point Since() const {
            return idle ? idleSince : oldest->GetAcceptedAt();
        }
    };
    std::map<std::string, Holder> holders;
    // A client's login follows its hello within a round trip: until then it only looks idle.
    const auto waitedSince = now - std::chrono::milliseconds(m_options.loginWaitGraceMs);
    for (const auto& agent : m_agents) {
        if (!agent->IsRunning() || agent->IsEvicted() || agent->IsAuthenticated()) continue;
        Holder& h = holders[agent->GetSource()];
        if (!h.oldest) h = Holder{0, IsFailing(agent->GetSource(), now), agent.get()};
        ++h.held;
        const auto waiting = agent->GetWaitingSince();
        if (waiting <= waitedSince && waiting < h.idleSince) {
            h.idle = agent.get();
            h.idleSince = waiting;
        }
    }
    const auto own = holders.find(source);
    const uint32_t held = own == holders.end() ? 0 : own->second.held;
    const bool failing = IsFailing(source, now);
    const auto grace = std::chrono::milliseconds(m_options.preLoginGraceMs);
    // The worst standing gives way first: a source whose connections keep failing before an honest one,
    // then the one holding the most slots, then one that has long waited for its peer after the hello (a
    // flood of hellos from ever new addresses keeps every slot young), then the longest waiting.
    const Holder* chosen = nullptr;
    const auto standing = [](const Holder& h) {
        return std::make_tuple(h.failing, h.held, h.idle != nullptr);
    };
    for (const auto& [name, h] : holders) {
        if (name == source) continue;
        const bool fairer = (!failing && h.failing) || (failing == h.failing && held + 1 < h.held);
        const bool stale = (now - h.oldest->GetAcceptedAt() >= grace || h.idle) && (!failing || h.failing);
        if (!known && !fairer && !stale) continue;
        if (!chosen || standing(h) > standing(*chosen) ||
            (standing(h) == standing(*chosen) && h.Since() < chosen->Since()))
            chosen = &h;
    }
    if (chosen) return chosen->Victim();
    // A source may always replace its own stale or waiting attempt with a fresh one.
    if (own != holders.end() && (own->second.idle || now - own->second.oldest->GetAcceptedAt() >= grace))
        return own->second.Victim();
    return nullptr;
}

const char* ZOT_VirtualCmdServer::RefusalReason(const std::string& source, bool known,
                                                ZOT_NetServerAgent** evict) const {
    *evict = nullptr;
    // An agent whose thread ended has closed its socket already; it only waits to be reaped. One pushed
    // out is ending.
    size_t live = 0;
    size_t fromSource = 0;
    size_t waiting = 0;
    for (const auto& agent : m_agents) {
        if (!agent->IsRunning() || agent->IsEvicted()) continue;
        ++live;
        if (agent->GetSource() == source) ++fromSource;
        if (!agent->IsAuthenticated()) ++waiting;
    }
    if (fromSource >= m_options.maxConnectionsPerSource) return kSourceLimit;
    const uint32_t reserved = std::min(m_options.reservedConnections, m_options.maxConnections / 4);
    const uint32_t maxWaiting = m_options.maxPreLoginConnections ? m_options.maxPreLoginConnections
                                                                 : std::max(1u, m_options.maxConnections / 2);
    if (live >= m_options.maxConnections || waiting >= maxWaiting) {
        *evict = ChooseEvicted(source, known, std::chrono::steady_clock::now());
        if (!*evict) return live >= m_options.maxConnections ? "connection limit" : "limit before login";
        return nullptr;
    }
    if (fromSource > 0 && live + reserved >= m_options.maxConnections) return "slots kept for new sources";
    return nullptr;
}

uint32_t ZOT_VirtualCmdServer::TakeConnectionId() {
    uint32_t id = m_nextId;
    for (;;) {
        if (id == 0 || id == 0xFFFFFFFFu) id = 1;
        const bool used = std::any_of(m_agents.begin(), m_agents.end(),
                                      [&](const auto& agent) { return agent->GetId() == id; });
        if (!used) break;
        ++id;
    }
    m_nextId = id + 1;
    return id;
}

void ZOT_VirtualCmdServer::SetNextConnectionId(uint32_t id) {
    std::lock_guard<std::mutex> guard(m_agentLock);
    m_nextId = id;
}

void ZOT_VirtualCmdServer::NoteRefused(const std::string& source, const char* reason) {
    ++m_refusedCount;
    ++m_refusedUnlogged;
    m_lastRefusal = source + " (" + reason + ")";
    LogRefusals(false);
}

void ZOT_VirtualCmdServer::LogRefusals(bool force) {
    if (m_refusedUnlogged == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastRefusalLog < kRefusalLogInterval) return;
    ZOT_REPORT(4, "ZOT_VirtualCmdServer::ThreadFunc: %u connections refused, the last from %s",
               m_refusedUnlogged, m_lastRefusal.c_str());
    m_refusedUnlogged = 0;
    m_lastRefusalLog = now;
}

uint32_t ZOT_VirtualCmdServer::ThreadFunc() {
    while (!IsStopRequested()) {
        pollfd p{m_listenFd, POLLIN, 0};
        const int n = poll(&p, 1, 100);
        ReapAgents(false);
        LogRefusals(false);
        m_preLoginLines.LogLeftOut(false);
        if (n <= 0) continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof(peer);
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::string source = SourceOf(peer, fd);
        // A refusal is counted before its close: whoever sees the close finds it counted.
        if (IsBackingOff(source)) {
            NoteRefused(source, "backing off after failures before the hello");
            close(fd);
            continue;
        }
        const bool known = IsKnownSource(source) != 0;
        const char* refusal = nullptr;
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> guard(m_agentLock);
            ZOT_NetServerAgent* evict = nullptr;
            refusal = RefusalReason(source, known, &evict);
            if (!refusal) id = TakeConnectionId();
            if (evict) {
                evict->Evict();
                ++m_evictedCount;
            }
        }
        if (refusal) {
            NoteRefused(source, refusal);
            if (refusal == kSourceLimit)
                ZOT_NetLink::RefuseAtSourceLimit(fd);
            else
                close(fd);
            // Coming while the slots are full is no fault of a source, whose next try may find one; but
            // one whose connections keep ending before their hello and that keeps coming (a reconnect
            // flood) backs off further.
            if (m_options.backoffAfterFailures && IsFailing(source, std::chrono::steady_clock::now()))
                NoteFailureBeforeHello(source);
            continue;
        }
        auto agent = std::make_unique<ZOT_NetServerAgent>(this, fd);
        agent->SetId(id);
        agent->SetSource(source);
        uint32_t error = 0;
        if (!agent->Lock(&error)) {
            ZOT_REPORT(5, "ZOT_VirtualCmdServer::ThreadFunc: cannot start a connection thread (ERR:%u)",
                       error);
            continue;
        }
        ZOT_NetServerAgent* started = agent.get();
        {
            std::lock_guard<std::mutex> guard(m_agentLock);
            m_agents.push_back(std::move(agent));
        }
        started->Start();
    }
    LogRefusals(true);
    return 1;
}

int ZOT_VirtualCmdServer::StopAll() {
    StopThread("ZOT_VirtualCmdServer");
    ReapAgents(true);
    m_preLoginLines.LogLeftOut(true);
    return 1;
}
