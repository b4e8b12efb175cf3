// ZOT_HttpServer: the small HTTP(S) server every web page stands on, with its message pages and form
// tokens. The library behind it stays inside this folder.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/http/ZOT_HttpPage.h"
#include "libqel/http/ZOT_HttpRequest.h"
#include "libqel/http/ZOT_HttpResponse.h"
#include "libqel/http/ZOT_HttpWebData.h"

#include <cstdarg>
#include <cstdint>
#include <memory>

// An application derives from it and supplies HandleRequest, AddPageHeader and AddPageFooter, which
// run on the layer's worker threads, any number at once, and GetBodyLimit and HandleQuickRequest, which
// run on its network threads (HandleQuickRequest may call the other three). Its destructor calls StopAll
// first, so that no handler runs while its members go.
//
// Connections live on a few network threads that wait on all sockets at once: an idle or slow peer
// holds no thread, and a handler gets a worker only once its whole request has arrived.
//
// What the layer decides for every answer: a request head over MAX_HEAD_BYTES or MAX_HEAD_LINES
// header lines gets 431; a connection that has not sent a whole head within HEAD_SECONDS of its start
// or its previous answer is closed; an address holds MAX_CONNECTIONS_PER_ADDRESS connections (a peer on
// this machine counts as the user holding its socket, whatever loopback address it uses), all of them
// MAX_CONNECTIONS: a connection beyond either limit gets 503 with Retry-After to its request (and is
// closed after it, or after OVER_LIMIT_HEAD_MS without one), and what comes beyond twice the address's
// limit is closed unanswered. GET, HEAD and POST reach HandleRequest,
// other methods get 405; a request target over MAX_TARGET_LENGTH characters 414; a body over what
// GetBodyLimit allows 413 before any of it is read (a body of unstated length is cut off there); a
// url-encoded body with a malformed escape or a broken multipart body 400; a handler result of 0 gives
// 404, a handler that throws 500 (logged). Every answer the layer builds carries the security headers
// (Content-Security-Policy, X-Frame-Options, X-Content-Type-Options, Referrer-Policy); pages and data
// also Cache-Control: no-store, except static files (ZOT_HttpData::LoadStaticFile), which carry
// validators, a lifetime of STATIC_MAX_AGE_SECONDS and get 304 when the browser's copy is current.
class ZOT_HttpServer : public ZOT_ThreadObj {
public:
    // The largest body GetBodyLimit may allow.
    static constexpr uint64_t MAX_BODY_SIZE = 16ull << 20;
    // What GetBodyLimit allows unless the application says otherwise.
    static constexpr uint64_t DEFAULT_BODY_LIMIT = MAX_BODY_SIZE;
    static constexpr uint32_t MAX_TARGET_LENGTH = 260;
    static constexpr uint32_t MAX_HEAD_BYTES = 16 * 1024;
    static constexpr uint32_t MAX_HEAD_LINES = 100;
    static constexpr uint32_t HEAD_SECONDS = 10;
    // A connection that moves no byte for this long (a stalled body or reader) is closed.
    static constexpr uint32_t IDLE_SECONDS = 10;
    // A browser keeps six connections to a host, and the web interface binds loopback by default, where
    // every browser, tab and tool of one local user shares one count.
    static constexpr uint32_t MAX_CONNECTIONS_PER_ADDRESS = 64;
    static constexpr uint32_t OVER_LIMIT_HEAD_MS = 2000;
    static constexpr uint32_t MAX_CONNECTIONS = 1024;
    static constexpr uint32_t LISTEN_BACKLOG = 1024;
    // Network threads (at most: one a core the process may run on, two at the least), and the most
    // worker threads that run handlers at once.
    static constexpr uint32_t NETWORK_THREADS = 8;
    static constexpr uint32_t POOL_THREADS = 64;
    static constexpr uint32_t STATIC_MAX_AGE_SECONDS = 600;

    // The limits StartProcess applies; tests shorten the time-out and lower the caps.
    struct Limits {
        uint32_t headMs = HEAD_SECONDS * 1000;
        uint32_t perAddress = MAX_CONNECTIONS_PER_ADDRESS;
        uint32_t connections = MAX_CONNECTIONS;
    };

    // Draws the form token key; a failed draw clears the valid flag.
    ZOT_HttpServer();
    // Stops the server first (StopAll).
    ~ZOT_HttpServer() override;

    // Settings read by StartProcess. The bind address defaults to 127.0.0.1. With both files set the
    // server speaks TLS only (PEM certificate and key).
    void SetBindAddress(const char* address);
    void SetLimits(const Limits& limits);
    void SetTlsFiles(const char* certificateFile, const char* keyFile);
    [[nodiscard]] bool IsTls() const;

    // Binds the port (0: an ephemeral one, see GetPort) and starts the server thread. 0 with *error
    // (optional): EBUSY while running, EINVAL for TLS files that do not load, ENOMEM without a valid
    // token key, the bind's errno (EADDRINUSE, ...) or what ZOT_ThreadObj::Lock reports.
    int StartProcess(uint32_t port, uint32_t* error);
    // The bound port, 0 before StartProcess.
    [[nodiscard]] uint32_t GetPort() const;
    // Stops accepting, lets the handlers in progress finish and send their answers, and returns once
    // no handler runs; none starts after (a request that arrives meanwhile gets 503). Other
    // connections are closed. Safe to call more than once and from any thread but a handler's. 1.
    int StopAll();
    int Unlock(const char* caller = nullptr) override;
    // Closes the connections that overran HEAD_SECONDS until a stop is requested, then shuts down.
    uint32_t ThreadFunc() override;
    // True once StopAll (or a stop request) began; handlers that see it answer 503.
    [[nodiscard]] bool IsStopping() const;
    // The connections that take a place in the limits now. A connection the peer closed keeps its place
    // until the server has seen it go.
    [[nodiscard]] size_t GetConnectionCount() const;

    // ---- The application ----------------------------------------------------------------------------
    // 1 when the response is ready; 0 when nothing was built (the layer answers 404).
    virtual int HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) = 0;
    // A GET or HEAD without body that the application can answer at once, on the network thread that
    // read it, skipping the hand-off to a worker and back: the pages every open browser tab polls. It
    // must not wait on anything (no lock another thread may hold for long, no file, no network), since
    // the thread's other connections wait on it. 1 when the response is ready; 0 when the application
    // would have to wait or does not answer this request at once: the request then goes to
    // HandleRequest on a worker as usual. 0.
    virtual int HandleQuickRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response);
    // How many body bytes the request may send, decided from its head alone (method, target, cookies,
    // headers; no body yet); at most MAX_BODY_SIZE counts. Runs on a network thread while other
    // connections wait on it: no blocking work. DEFAULT_BODY_LIMIT.
    virtual uint64_t GetBodyLimit(const ZOT_HttpRequest* head);
    virtual int AddPageHeader(tagZOT_HTTP_WEB_DATA* webData) = 0;
    virtual int AddPageFooter(tagZOT_HTTP_WEB_DATA* webData) = 0;

    // ---- Message pages: the formatted text is escaped (a message is text, never markup). On a page
    // that is not open yet they build the whole page (OpenPage, the header, the block, the footer,
    // with the page's web data); on an open page only the block. topMargin: the block's top margin
    // in pixels. 1, or 0 when the page could not be opened or the header or footer refused.
    // An error or information block; backButton non-zero adds a Back button to the page's back link.
    int AddErrorMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    int AddInfoMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // A block of the style class ("error_message", "info_message") with a Back button to backLink
    // (relative; none when null or empty).
    int AddMessage(ZOT_HttpPage* page, uint32_t topMargin, const char* styleClass, const char* backLink,
                   const char* format, ...) __attribute__((format(printf, 6, 7)));
    // The warning that the server's account cannot reach network locations, with a Continue button to
    // continueLink; adds a block to the open page (the caller opened it with its header).
    int ShowSystemAccountWarning(ZOT_HttpPage* page, const char* productName, const char* continueLink);

    // ---- Form tokens: the hex HMAC-SHA256 of the web data's session id under this server's key.
    // 64 digits into buffer (capacity >= 65); 0 (buffer emptied) without a session id or room.
    int BuildPostToken(const tagZOT_HTTP_WEB_DATA* webData, char* buffer, uint32_t capacity, void* reserved);
    // 1 when token is the form token of the web data's session (constant-time comparison).
    int CheckPostToken(const tagZOT_HTTP_WEB_DATA* webData, const char* token);

private:
    struct Impl;
    int AddMessageV(ZOT_HttpPage* page, uint32_t topMargin, const char* styleClass, const char* backLink,
                    const char* format, va_list args) __attribute__((format(printf, 6, 0)));
    std::unique_ptr<Impl> m_impl;
};
