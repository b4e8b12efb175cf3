#include "libqel/http/ZOT_HttpServer.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpAgent.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Sent with every answer, the library's own error answers included.
const httplib::Headers& SecurityHeaders() {
    static const httplib::Headers headers = {
        {"Content-Security-Policy",
         "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
         "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}

// Matches every path, line breaks included (the router reads the raw target, not the path).
constexpr const char* kAnyPath = "[\\s\\S]*";

} // namespace

struct ZOT_HttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::string bindAddress = "127.0.0.1";
    std::string certificateFile;
    std::string keyFile;
    std::atomic<uint32_t> port{0};
    std::atomic<bool> stopping{false};
    unsigned char tokenKey[32] = {};
    bool tokenKeyValid = false;
};

ZOT_HttpServer::ZOT_HttpServer() : m_impl(std::make_unique<Impl>()) {
    m_impl->tokenKeyValid = RAND_bytes(m_impl->tokenKey, sizeof(m_impl->tokenKey)) == 1;
    if (!m_impl->tokenKeyValid) {
        ZOT_REPORT(5, "ZOT_HttpServer::ZOT_HttpServer: cannot draw the form token key.");
        SetValid(0);
    }
}

ZOT_HttpServer::~ZOT_HttpServer() {
    StopAll();
    OPENSSL_cleanse(m_impl->tokenKey, sizeof(m_impl->tokenKey));
}

void ZOT_HttpServer::SetBindAddress(const char* address) {
    m_impl->bindAddress = address && *address ? address : "127.0.0.1";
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

int ZOT_HttpServer::StartProcess(uint32_t port, uint32_t* error) {
    uint32_t code = 0;
    auto fail = [&](uint32_t why) {
        if (error) *error = why;
        m_impl->server.reset();
        return 0;
    };
    // A running server keeps its listener: only a start that got nowhere drops what it made.
    if (IsRunning()) {
        if (error) *error = EBUSY;
        return 0;
    }
    if (!m_impl->tokenKeyValid) return fail(ENOMEM);
    if (port > 65535) return fail(EINVAL);

    std::unique_ptr<httplib::Server> server;
    if (IsTls()) {
        server = std::make_unique<httplib::SSLServer>(m_impl->certificateFile.c_str(), m_impl->keyFile.c_str());
        if (!server->is_valid()) {
            ZOT_REPORT(5, "ZOT_HttpServer::StartProcess: cannot load the certificate %s or the key %s.",
                       m_impl->certificateFile.c_str(), m_impl->keyFile.c_str());
            return fail(EINVAL);
        }
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // The library's compiled-in limits are lifted here: about eight pool threads and five requests
    // per connection otherwise. Bodies are read through the content reader, so its 8 KiB limit on
    // url-encoded bodies never applies.
    server->new_task_queue = [] { return new httplib::ThreadPool(POOL_THREADS); };
    server->set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
    server->set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    server->set_payload_max_length(MAX_DRAINED_SIZE);
    server->set_default_headers(SecurityHeaders());
    server->set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second server bind the same port and
    // take part of its connections; only SO_REUSEADDR is wanted (a restart within TIME_WAIT).
    server->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    auto serve = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        ZOT_HttpAgent agent(this);
        agent.Serve(req, res, reader);
    };
    auto withoutBody = [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, nullptr); };
    auto withBody = [serve](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        serve(req, res, &reader);
    };
    // Every method the library parses gets the one path (the agent answers 405 for the others), so
    // a body is always read and the connection stays in step.
    server->Get(kAnyPath, withoutBody);
    server->Post(kAnyPath, withBody);
    server->Put(kAnyPath, withBody);
    server->Patch(kAnyPath, withBody);
    server->Delete(kAnyPath, withBody);
    server->Options(kAnyPath, withoutBody);
    server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        static const char* const kRouted[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
        const bool withReader = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                                req.method == "DELETE";
        if (!withReader && (req.has_header("Transfer-Encoding") ||
                            req.get_header_value<uint64_t>("Content-Length") > MAX_BODY_SIZE)) {
            // The library would read such a body into memory before any handler runs.
            res.status = 413;
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        for (const char* method : kRouted)
            if (req.method == method) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        res.set_header("Allow", "GET, HEAD, POST");
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    server->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        const char* what = "unknown exception";
        std::string text;
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            text = e.what();
            what = text.c_str();
        } catch (...) {
        }
        ZOT_REPORT(5, "ZOT_HttpServer::HandleRequest: %s %s: %s", req.method.c_str(),
                   ZOT_EscapeJson(req.target.substr(0, MAX_TARGET_LENGTH)).c_str(), what);
        res.status = 500;
        res.body.clear();
    });

    errno = 0;
    if (port == 0) {
        int bound = server->bind_to_any_port(m_impl->bindAddress);
        if (bound <= 0) code = errno ? static_cast<uint32_t>(errno) : EADDRNOTAVAIL;
        else port = static_cast<uint32_t>(bound);
    } else if (!server->bind_to_port(m_impl->bindAddress, static_cast<int>(port))) {
        code = errno ? static_cast<uint32_t>(errno) : EADDRNOTAVAIL;
    }
    if (code) {
        ZOT_REPORT(5, "ZOT_HttpServer::StartProcess: cannot listen on %s port %u: %s", m_impl->bindAddress.c_str(),
                   port, strerror(static_cast<int>(code)));
        return fail(code);
    }
    m_impl->server = std::move(server);
    m_impl->port = port;
    m_impl->stopping = false;
    if (!Lock(&code)) return fail(code);
    SetThreadStatus(ZOT_THREAD_RUNNING);
    if (error) *error = 0;
    return 1;
}

uint32_t ZOT_HttpServer::ThreadFunc() {
    httplib::Server* server = m_impl->server.get();
    if (!server) return 1;
    ZOT_Event listenerDone(1, 0);
    std::thread listener([server, &listenerDone] {
        server->listen_after_bind();
        listenerDone.Set();
    });
    while (listenerDone.Wait(0) != ZOT_WAIT_OBTAINED && GetStopEvent()->Wait(100) != ZOT_WAIT_OBTAINED) {
    }
    if (!IsStopRequested())
        ZOT_REPORT(5, "ZOT_HttpServer::ThreadFunc: the listener on port %u ended by itself.", GetPort());
    m_impl->stopping = true;
    // stop() does nothing until the listener's loop has begun, so it is repeated until the listener
    // returns, which is after the library's pool has finished every request in progress.
    do {
        server->stop();
    } while (listenerDone.Wait(10) != ZOT_WAIT_OBTAINED);
    listener.join();
    SetThreadStatus(ZOT_THREAD_IDLE);
    return 0;
}

int ZOT_HttpServer::StopAll() {
    m_impl->stopping = true;
    StopThread("ZOT_HttpServer::StopAll");
    m_impl->server.reset();
    SetThreadStatus(ZOT_THREAD_IDLE);
    return 1;
}

int ZOT_HttpServer::Unlock(const char* caller) {
    (void)caller;
    return StopAll();
}

int ZOT_HttpServer::AddErrorMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton, const char* format,
                                    ...) {
    va_list args;
    va_start(args, format);
    int ok = AddMessageV(page, topMargin, "error_message", backButton && page ? page->GetBackLink() : nullptr,
                         format, args);
    va_end(args);
    return ok;
}

int ZOT_HttpServer::AddInfoMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton, const char* format,
                                   ...) {
    va_list args;
    va_start(args, format);
    int ok = AddMessageV(page, topMargin, "info_message", backButton && page ? page->GetBackLink() : nullptr, format,
                         args);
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

int ZOT_HttpServer::AddMessageV(ZOT_HttpPage* page, uint32_t topMargin, const char* styleClass,
                                const char* backLink, const char* format, va_list args) {
    if (!page || !format) return 0;
    // The message is formatted on its own first, so that it can be escaped as a whole.
    ZOT_HttpPage scratch;
    scratch.AddStringV(format, args);
    std::string block = "<div class='";
    ZOT_AppendHtml(block, styleClass && *styleClass ? styleClass : "info_message");
    block += "' style='margin-top:" + std::to_string(topMargin) + "px'><p>";
    ZOT_AppendHtml(block, scratch.GetDataBuffer());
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
        if (!page->OpenPage(nullptr)) return 0;
        if (webData && !AddPageHeader(webData)) return 0;
    }
    if (!page->AddString("%s", block.c_str())) return 0;
    if (whole && webData && !AddPageFooter(webData)) return 0;
    return 1;
}

int ZOT_HttpServer::ShowSystemAccountWarning(ZOT_HttpPage* page, const char* productName, const char* continueLink) {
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
