#include "libkor/net/ZOT_VirtualCmdServer.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

} // namespace

ZOT_VirtualCmdServer::ZOT_VirtualCmdServer(const char* version, uint16_t port, uint32_t* error,
                                           const tagZOT_NET_SERVER_OPTIONS& options)
    : m_options(options) {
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

int ZOT_VirtualCmdServer::CheckFileAccess(ZOT_NetServerAgent*, const char*, int, char* realPath,
                                          uint32_t capacity) {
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
    // Signal every one first, so that they wind down side by side, then join them.
    for (auto& agent : done)
        agent->GetStopEvent()->Set();
    done.clear();
}

uint32_t ZOT_VirtualCmdServer::ThreadFunc() {
    while (!IsStopRequested()) {
        pollfd p{m_listenFd, POLLIN, 0};
        const int n = poll(&p, 1, 100);
        ReapAgents(false);
        if (n <= 0) continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        size_t live = 0;
        {
            std::lock_guard<std::mutex> guard(m_agentLock);
            live = m_agents.size();
        }
        if (live >= m_options.maxConnections) {
            ZOT_REPORT(4, "ZOT_VirtualCmdServer::ThreadFunc: %u connections already; a new one is refused",
                       unsigned(live));
            close(fd);
            continue;
        }
        auto agent = std::make_unique<ZOT_NetServerAgent>(this, fd);
        agent->SetId(m_nextId++);
        if (m_nextId == 0xFFFFFFFFu) m_nextId = 1;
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
    return 1;
}

int ZOT_VirtualCmdServer::StopAll() {
    StopThread("ZOT_VirtualCmdServer");
    ReapAgents(true);
    return 1;
}
