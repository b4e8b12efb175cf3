#include "libqel/http/ZOT_HttpServer.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_LocalPeer.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpAgent.h"
#include "libqel/http/ZOT_HttpStaticRoutes.h"
#include "libqel/http/ZOT_HttpWorkerPool.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One TCP connection, from the library's start notice to its close notice.
struct Connection {
    int fd = -1;
    std::string peer;
    int64_t localUid = -1; // the user holding the peer's socket when the peer is on this machine
    // What the per-address limits count it under: the peer's address, or on this machine the user holding
    // the peer's socket, so that one local account cannot take the slots of another.
    std::string holder;
    bool counted = false; // it holds a place in its holder's count (guarded by the server's connection lock)
    // The raw target of the request line that arrived last (the library hands the handler a decoded
    // path without the query).
    std::string target;
    // When the connection began to wait for a request head (its start, or its previous answer); -1
    // while a request is under way.
    std::atomic<int64_t> waitingSince{0};
    bool cut = false; // guarded by the server's connection lock
    // Taken beyond a limit (its address's or the server's): its request gets 503, and it is closed
    // sooner than others if none comes. Set before the connection's first request.
    bool over = false;
};

Connection* ConnectionOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

// The network threads never block: more of them than cores only adds switches between them.
uint32_t NetworkThreadCount() {
    cpu_set_t cores;
    const int count = sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 0;
    return std::clamp<uint32_t>(count > 0 ? static_cast<uint32_t>(count) : ZOT_HttpServer::NETWORK_THREADS, 2,
                                ZOT_HttpServer::NETWORK_THREADS);
}

bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    *text = out.str();
    return in.good() || in.eof();
}

} // namespace

struct ZOT_HttpServer::Impl {
    ZOT_HttpServer* owner = nullptr;
    MHD_Daemon* daemon = nullptr;
    int listenFd = -1;
    std::string bindAddress = "127.0.0.1";
    std::string certificateFile;
    std::string keyFile;
    std::string certificate; // PEM texts the library reads while it runs
    std::string key;
    Limits limits;
    bool tls = false;
    std::atomic<uint32_t> port{0};
    std::atomic<bool> stopping{false};
    unsigned char tokenKey[32] = {};
    bool tokenKeyValid = false;

    ZOT_HttpWorkerPool workers{POOL_THREADS};
    ZOT_HttpStaticRoutes staticRoutes;
    std::mutex connectionLock;
    std::unordered_set<Connection*> connections;
    // Open connections by holder (Connection::holder), guarded by connectionLock.
    std::unordered_map<std::string, uint32_t> perHolder;
    // Requests handed to a worker whose answer has not been sent yet.
    std::mutex dispatchLock;
    std::condition_variable dispatchDone;
    uint32_t dispatched = 0;
    std::mutex shutdownLock;

    void Sweep();
    void Shutdown();

    static MHD_Result OnAccept(void* cls, const sockaddr* address, socklen_t length);
    static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);
    static void* OnRequestLine(void* cls, const char* uri, MHD_Connection* connection);
    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* uploadData, size_t* uploadSize,
                                void** requestCls);
    static void OnCompleted(void* cls, MHD_Connection* connection, void** requestCls,
                            MHD_RequestTerminationCode code);
};

// Once stopping, a new connection is closed at once. (The library's own way to stop accepting races its
// network threads' use of the listener with a thread pool.)
MHD_Result ZOT_HttpServer::Impl::OnAccept(void* cls, const sockaddr*, socklen_t) {
    return static_cast<Impl*>(cls)->stopping ? MHD_NO : MHD_YES;
}

void ZOT_HttpServer::Impl::OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                                        MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* state = new Connection;
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            state->fd = info->connect_fd;
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            char text[INET6_ADDRSTRLEN] = "";
            const sockaddr* address = info->client_addr;
            if (address && address->sa_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                          sizeof(text));
            else if (address && address->sa_family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                          sizeof(text));
            state->peer = text;
        }
        uint32_t uid = 0;
        if (ZOT_GetLocalPeerUid(state->fd, &uid)) state->localUid = uid;
        state->holder = state->localUid >= 0 ? "uid " + std::to_string(uid) : state->peer;
        state->waitingSince = NowMs();
        *socketContext = state;
        std::lock_guard<std::mutex> lock(impl->connectionLock);
        uint32_t& held = impl->perHolder[state->holder];
        if (held >= 2 * impl->limits.perAddress) {
            // Far beyond its holder's limit: closed unanswered, and no request of it reaches the
            // application. It takes no place in the counts.
            shutdown(state->fd, SHUT_RDWR);
            state->cut = true;
            state->over = true;
            return;
        }
        state->counted = true;
        impl->connections.insert(state);
        state->over = ++held > impl->limits.perAddress || impl->connections.size() > impl->limits.connections;
        return;
    }
    auto* state = static_cast<Connection*>(*socketContext);
    if (!state) return;
    {
        // The library closes the socket after this notice: once the entry is gone, Sweep no longer
        // touches the descriptor.
        std::lock_guard<std::mutex> lock(impl->connectionLock);
        impl->connections.erase(state);
        const auto count = state->counted ? impl->perHolder.find(state->holder) : impl->perHolder.end();
        if (count != impl->perHolder.end() && --count->second == 0) impl->perHolder.erase(count);
    }
    delete state;
    *socketContext = nullptr;
}

void* ZOT_HttpServer::Impl::OnRequestLine(void*, const char* uri, MHD_Connection* connection) {
    Connection* state = ConnectionOf(connection);
    if (!state) return nullptr;
    state->target = uri ? uri : "";
    // The request slot starts out as the connection; the handler's first call replaces it.
    return state;
}

MHD_Result ZOT_HttpServer::Impl::OnRequest(void* cls, MHD_Connection* connection, const char* url,
                                           const char* method, const char* version, const char* uploadData,
                                           size_t* uploadSize, void** requestCls) {
    auto* impl = static_cast<Impl*>(cls);
    Connection* state = ConnectionOf(connection);
    auto queue = [connection](uint32_t status, MHD_Response* answer) {
        if (!answer) return MHD_NO;
        const MHD_Result queued = MHD_queue_response(connection, status, answer);
        MHD_destroy_response(answer);
        return queued;
    };
    if (!*requestCls || *requestCls == state) {
        // The whole head has arrived.
        if (state) state->waitingSince = -1;
        auto* agent = new ZOT_HttpAgent(impl->owner, &impl->staticRoutes, impl->tls);
        *requestCls = agent;
        std::string target =
            state && !state->target.empty() ? std::move(state->target) : std::string(url ? url : "");
        if (state) state->target.clear();
        // A connection beyond a limit is told so, and when to try again, rather than dropped unanswered.
        if (state && state->over) return queue(503, ZOT_HttpAgent::MakeStatusAnswer(503, true, impl->tls));
        const uint32_t refused =
            agent->ReadHead(connection, method ? method : "", version, target,
                            state ? state->peer.c_str() : "", state ? state->localUid : -1);
        if (refused) return queue(refused, ZOT_HttpAgent::MakeStatusAnswer(refused, true, impl->tls));
        const bool bodyFollows =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding") ||
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        // An answer from memory waits for the library's next call: one queued while the head is
        // still being taken ends the connection after it.
        agent->AnswerFromMemory(bodyFollows);
        return MHD_YES;
    }
    auto* agent = static_cast<ZOT_HttpAgent*>(*requestCls);
    if (*uploadSize) {
        // A body of unstated length that passes its limit ends the connection: no answer can be
        // queued while the body arrives, and reading it all is what the limit is there to prevent.
        if (!agent->AddBody(uploadData, *uploadSize)) return MHD_NO;
        *uploadSize = 0;
        return MHD_YES;
    }
    uint32_t status = 0;
    if (MHD_Response* answer = agent->TakeAnswer(&status)) return queue(status, answer);
    if (agent->IsDispatched()) return MHD_YES;
    if (impl->stopping) return queue(503, ZOT_HttpAgent::MakeStatusAnswer(503, true, impl->tls));
    if (agent->RunQuick()) {
        MHD_Response* answer = agent->TakeAnswer(&status);
        return queue(status, answer);
    }
    // The whole request is here: a worker runs the application while the connection waits off the
    // network thread.
    MHD_suspend_connection(connection);
    agent->SetDispatched();
    {
        std::lock_guard<std::mutex> lock(impl->dispatchLock);
        ++impl->dispatched;
    }
    if (!impl->workers.Post([agent, connection] {
            agent->Run();
            MHD_resume_connection(connection);
        })) {
        agent->Run(); // no worker: the pool is stopping, so the agent answers 503 at once
        MHD_resume_connection(connection);
    }
    return MHD_YES;
}

void ZOT_HttpServer::Impl::OnCompleted(void* cls, MHD_Connection* connection, void** requestCls,
                                       MHD_RequestTerminationCode) {
    auto* impl = static_cast<Impl*>(cls);
    Connection* state = ConnectionOf(connection);
    if (*requestCls && *requestCls != state) {
        auto* agent = static_cast<ZOT_HttpAgent*>(*requestCls);
        if (agent->IsDispatched()) {
            std::lock_guard<std::mutex> lock(impl->dispatchLock);
            --impl->dispatched;
            impl->dispatchDone.notify_all();
        }
        delete agent;
    }
    *requestCls = nullptr;
    if (state) state->waitingSince = NowMs();
}

void ZOT_HttpServer::Impl::Sweep() {
    const int64_t now = NowMs();
    std::lock_guard<std::mutex> lock(connectionLock);
    for (Connection* state : connections) {
        const int64_t since = state->waitingSince.load();
        const int64_t allowed =
            state->over ? std::min<int64_t>(limits.headMs, OVER_LIMIT_HEAD_MS) : limits.headMs;
        if (since < 0 || state->cut || now - since < allowed || state->fd < 0) continue;
        // The network thread sees the end of the stream and closes the connection itself.
        shutdown(state->fd, SHUT_RDWR);
        state->cut = true;
    }
}

void ZOT_HttpServer::Impl::Shutdown() {
    stopping = true;
    std::lock_guard<std::mutex> once(shutdownLock);
    if (!daemon) return;
    {
        // The library must not stop while a connection waits on a worker; the workers' answers also
        // go out before it does.
        std::unique_lock<std::mutex> lock(dispatchLock);
        dispatchDone.wait(lock, [this] { return dispatched == 0; });
    }
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    workers.Stop();
    port = 0;
}

ZOT_HttpServer::ZOT_HttpServer() : m_impl(std::make_unique<Impl>()) {
    m_impl->owner = this;
    m_impl->tokenKeyValid = RAND_bytes(m_impl->tokenKey, sizeof(m_impl->tokenKey)) == 1;
    if (!m_impl->tokenKeyValid) {
        ZOT_REPORT(5, "ZOT_HttpServer::ZOT_HttpServer: cannot draw the form token key.");
        SetValid(0);
    }
}

ZOT_HttpServer::~ZOT_HttpServer() {
    StopAll();
    OPENSSL_cleanse(m_impl->tokenKey, sizeof(m_impl->tokenKey));
    OPENSSL_cleanse(m_impl->key.data(), m_impl->key.size());
}

void ZOT_HttpServer::SetBindAddress(const char* address) {
    m_impl->bindAddress = address && *address ? address : "127.0.0.1";
}

void ZOT_HttpServer::SetLimits(const Limits& limits) {
    m_impl->limits = limits;
}

void ZOT_HttpServer::SetTlsFiles(const char* certificateFile, const char* keyFile) {
    m_impl->certificateFile = certificateFile ? certificateFile : "";
    m_impl->keyFile = keyFile ? keyFile : "";
}

bool ZOT_HttpServer::IsTls() const {
    return !m_impl->certificateFile.empty() && !m_impl->keyFile.empty();
}

uint32_t ZOT_HttpServer::GetPort() const {
    return m_impl->port.load();
}

bool ZOT_HttpServer::IsStopping() const {
    return m_impl->stopping.load();
}

size_t ZOT_HttpServer::GetConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_impl->connectionLock);
    return m_impl->connections.size();
}

int ZOT_HttpServer::HandleQuickRequest(ZOT_HttpRequest*, ZOT_HttpResponse*) {
    return 0;
}

uint64_t ZOT_HttpServer::GetBodyLimit(const ZOT_HttpRequest* head) {
    (void)head;
    return DEFAULT_BODY_LIMIT;
}

int ZOT_HttpServer::StartProcess(uint32_t port, uint32_t* error) {
    Impl& impl = *m_impl;
    auto fail = [&](uint32_t why) {
        if (impl.daemon) MHD_stop_daemon(impl.daemon);
        impl.daemon = nullptr;
        if (impl.listenFd >= 0) close(impl.listenFd);
        impl.listenFd = -1;
        impl.port = 0;
        if (error) *error = why;
        return 0;
    };
    // A running server keeps its listener: only a start that got nowhere drops what it made.
    if (IsRunning() || impl.daemon) {
        if (error) *error = EBUSY;
        return 0;
    }
    if (!impl.tokenKeyValid) return fail(ENOMEM);
    if (port > 65535) return fail(EINVAL);
    impl.tls = IsTls();
    if (impl.tls) {
        if (!MHD_is_feature_supported(MHD_FEATURE_TLS) ||
            !ReadWhole(impl.certificateFile, &impl.certificate) || !ReadWhole(impl.keyFile, &impl.key)) {
            ZOT_REPORT(5, "ZOT_HttpServer::StartProcess: cannot load the certificate %s or the key %s.",
                       impl.certificateFile.c_str(), impl.keyFile.c_str());
            return fail(EINVAL);
        }
    }

    // The listener is made here rather than by the library, so that a failed bind reports its errno and
    // only SO_REUSEADDR is set (SO_REUSEPORT would let a second server share the port).
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(impl.bindAddress.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        ZOT_REPORT(5, "ZOT_HttpServer::StartProcess: cannot resolve the address %s",
                   impl.bindAddress.c_str());
        return fail(EADDRNOTAVAIL);
    }
    uint32_t code = 0;
    const int fd =
        socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    if (fd < 0)
        code = static_cast<uint32_t>(errno);
    else {
        impl.listenFd = fd;
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 ||
            listen(fd, static_cast<int>(LISTEN_BACKLOG)) != 0)
            code = errno ? static_cast<uint32_t>(errno) : EADDRNOTAVAIL;
    }
    freeaddrinfo(found);
    if (code) {
        ZOT_REPORT(5, "ZOT_HttpServer::StartProcess: cannot listen on %s port %u: %s",
                   impl.bindAddress.c_str(), port, strerror(static_cast<int>(code)));
        return fail(code);
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof(bound);
    if (getsockname(impl.listenFd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
        port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    impl.stopping = false;
    impl.dispatched = 0;
    {
        std::lock_guard<std::mutex> lock(impl.connectionLock);
        impl.perHolder.clear();
    }
    impl.staticRoutes.Clear();
    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (impl.tls) flags |= MHD_USE_TLS;
    const Limits& limits = impl.limits;
    MHD_OptionItem options[] = {
        {MHD_OPTION_LISTEN_SOCKET, impl.listenFd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, NetworkThreadCount(), nullptr},
        // The request head and its parsed lines live in this pool: a head that does not fit is refused
        // by the library (431) before it costs more.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 2 * MAX_HEAD_BYTES, nullptr},
        // Up to the limits the layer answers every connection (503 beyond them, see OnConnection); the
        // library's cap, which closes a connection unanswered, lies further out against floods. (The
        // library's cap by address cannot tell local users apart: OnConnection applies it by holder.)
        {MHD_OPTION_CONNECTION_LIMIT, limits.connections + limits.perAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, IDLE_SECONDS, nullptr},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, LISTEN_BACKLOG, nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection), &impl},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), &impl},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::OnRequestLine), &impl},
        {impl.tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, impl.certificate.data()},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, impl.key.data()},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")},
        {MHD_OPTION_END, 0, nullptr},
    };
    impl.daemon = MHD_start_daemon(flags, 0, &Impl::OnAccept, &impl, &Impl::OnRequest, &impl,
                                   MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    // The library owns the listener from here: it closes it when it stops, or at once when it cannot start.
    impl.listenFd = -1;
    if (!impl.daemon) {
        ZOT_REPORT(5, "ZOT_HttpServer::StartProcess: cannot start the server on %s port %u%s",
                   impl.bindAddress.c_str(), port, impl.tls ? " (the certificate or key does not load)" : "");
        return fail(impl.tls ? EINVAL : EIO);
    }
    impl.port = port;
    if (!Lock(&code)) {
        impl.Shutdown();
        return fail(code);
    }
    SetThreadStatus(ZOT_THREAD_RUNNING);
    if (error) *error = 0;
    return 1;
}

uint32_t ZOT_HttpServer::ThreadFunc() {
    const uint32_t step = std::max<uint32_t>(10, std::min<uint32_t>(100, m_impl->limits.headMs / 4));
    while (GetStopEvent()->Wait(step) != ZOT_WAIT_OBTAINED)
        m_impl->Sweep();
    m_impl->Shutdown();
    SetThreadStatus(ZOT_THREAD_IDLE);
    return 0;
}

int ZOT_HttpServer::StopAll() {
    m_impl->stopping = true;
    StopThread("ZOT_HttpServer::StopAll");
    // A start whose thread never ran leaves the library running.
    m_impl->Shutdown();
    SetThreadStatus(ZOT_THREAD_IDLE);
    return 1;
}

int ZOT_HttpServer::Unlock(const char* caller) {
    (void)caller;
    return StopAll();
}

int ZOT_HttpServer::AddErrorMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton,
                                    const char* format, ...) {
    va_list args;
    va_start(args, format);
    int ok = AddMessageV(page, topMargin, "error_message", backButton && page ? page->GetBackLink() : nullptr,
                         format, args);
    va_end(args);
    return ok;
}

int ZOT_HttpServer::AddInfoMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton,
                                   const char* format, ...) {
    va_list args;
    va_start(args, format);
    int ok = AddMessageV(page, topMargin, "info_message", backButton && page ? page->GetBackLink() : nullptr,
                         format, args);
    va_end(args);
    return ok;
}

int ZOT_HttpServer::AddMessage(ZOT_HttpPage* page, uint32_t topMargin, const char* styleClass,
                               const char* backLink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int ok = AddMessageV(page, topMargin, styleClass, backLink, format, args);
    va_end(args);
    return ok;
}

// The word a message page's title begins with.
static const char* MessageKind(const char* styleClass) {
    if (styleClass && strcmp(styleClass, "error_message") == 0) return "Error";
    if (styleClass && strcmp(styleClass, "warning_message") == 0) return "Warning";
    return "Message";
}

// The text a user reads of a message: a leading "Class::Function: " names the code that said it, which is
// the log's business, not the page's.
static std::string_view ShownMessage(std::string_view text) {
    const auto word = [&](size_t at) {
        size_t end = at;
        while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        return end;
    };
    const size_t owner = word(0);
    if (owner == 0 || text.substr(owner, 2) != "::") return text;
    const size_t function = word(owner + 2);
    if (function == owner + 2 || text.substr(function, 2) != ": ") return text;
    return text.substr(function + 2);
}

int ZOT_HttpServer::AddMessageV(ZOT_HttpPage* page, uint32_t topMargin, const char* styleClass,
                                const char* backLink, const char* format, va_list args) {
    if (!page || !format) return 0;
    // The message is formatted on its own first, so that it can be escaped as a whole.
    ZOT_HttpPage scratch;
    scratch.AddStringV(format, args);
    const std::string text(ShownMessage(scratch.GetDataBuffer()));
    std::string block = "<div class='";
    ZOT_AppendHtml(block, styleClass && *styleClass ? styleClass : "info_message");
    block += "' style='margin-top:" + std::to_string(topMargin) + "px'><p>";
    ZOT_AppendHtml(block, text.c_str());
    block += "</p>";
    if (backLink && *backLink) {
        block += "<p class='message_buttons'><a class='button' href='";
        ZOT_AppendHtml(block, backLink);
        block += "'>Back</a></p>";
    }
    block += "</div>\n";

    const bool whole = !page->IsOpen();
    tagZOT_HTTP_WEB_DATA* webData = page->GetWebData();
    if (whole) {
        // A page of its own is titled with what it says, so that a tab or the history tells it apart.
        const std::string preset = page->GetTitle();
        std::string title = MessageKind(styleClass) + std::string(": ") + text.substr(0, text.find('\n'));
        if (!preset.empty()) title += " - " + preset;
        page->SetTitle(title.c_str());
        if (!page->OpenPage(nullptr)) return 0;
        if (webData && !AddPageHeader(webData)) return 0;
    }
    if (!page->AddString("%s", block.c_str())) return 0;
    if (whole && webData && !AddPageFooter(webData)) return 0;
    return 1;
}

int ZOT_HttpServer::ShowSystemAccountWarning(ZOT_HttpPage* page, const char* productName,
                                             const char* continueLink) {
    if (!page) return 0;
    std::string block = "<div class='warning_message'><p>The ";
    ZOT_AppendHtml(block, productName ? productName : "");
    block += " server runs under the system account, which cannot reach network locations with a user's "
             "credentials. Searches of network locations need the server to run under an account that can "
             "reach them.</p>";
    if (continueLink && *continueLink) {
        block += "<p class='message_buttons'><a class='button' href='";
        ZOT_AppendHtml(block, continueLink);
        block += "'>Continue</a></p>";
    }
    block += "</div>\n";
    return page->AddString("%s", block.c_str());
}

int ZOT_HttpServer::BuildPostToken(const tagZOT_HTTP_WEB_DATA* webData, char* buffer, uint32_t capacity,
                                   void* reserved) {
    (void)reserved;
    if (!buffer || capacity == 0) return 0;
    buffer[0] = '\0';
    if (!webData || !webData->sessionId[0] || capacity < 65 || !m_impl->tokenKeyValid) return 0;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    const size_t idLength = strnlen(webData->sessionId, sizeof(webData->sessionId));
    if (!HMAC(EVP_sha256(), m_impl->tokenKey, sizeof(m_impl->tokenKey),
              reinterpret_cast<const unsigned char*>(webData->sessionId), idLength, mac, &macLength) ||
        macLength != 32)
        return 0;
    static const char hex[] = "0123456789abcdef";
    for (unsigned int k = 0; k < 32; ++k) {
        buffer[2 * k] = hex[mac[k] >> 4];
        buffer[2 * k + 1] = hex[mac[k] & 15];
    }
    buffer[64] = '\0';
    return 1;
}

int ZOT_HttpServer::CheckPostToken(const tagZOT_HTTP_WEB_DATA* webData, const char* token) {
    char expected[65];
    if (!token || !BuildPostToken(webData, expected, sizeof(expected), nullptr)) return 0;
    int same = ZOT_ConstantTimeEquals(expected, token);
    OPENSSL_cleanse(expected, sizeof(expected));
    return same;
}
