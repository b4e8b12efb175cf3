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
// run on the connection threads, any number at once. Its destructor calls StopAll first, so that no
// handler runs while its members go.
//
// What the layer decides for every answer: GET, HEAD and POST reach HandleRequest, other methods get
// 405; a request target over MAX_TARGET_LENGTH characters 414; a body over MAX_BODY_SIZE 413; a
// url-encoded body with a malformed escape 400; a handler result of 0 gives 404, a handler that throws
// 500 (logged). Every answer carries the security headers (Content-Security-Policy, X-Frame-Options,
// X-Content-Type-Options, Referrer-Policy); pages and data also Cache-Control: no-store.
class ZOT_HttpServer : public ZOT_ThreadObj {
public:
    static constexpr uint64_t MAX_BODY_SIZE = 16ull << 20;
    // A body over MAX_BODY_SIZE is still read (and dropped) up to this size, so that the client, which
    // may send all of it before reading, gets its 413; a longer one ends the connection.
    static constexpr uint64_t MAX_DRAINED_SIZE = 4 * MAX_BODY_SIZE;
    static constexpr uint32_t MAX_TARGET_LENGTH = 260;
    static constexpr uint32_t POOL_THREADS = 64;
    static constexpr uint32_t KEEP_ALIVE_REQUESTS = 1000;
    static constexpr uint32_t KEEP_ALIVE_SECONDS = 2;

    // Draws the form token key; a failed draw clears the valid flag.
    ZOT_HttpServer();
    // Stops the server first (StopAll).
    ~ZOT_HttpServer() override;

    // Settings read by StartProcess. The bind address defaults to 127.0.0.1. With both files set the
    // server speaks TLS only (PEM certificate and key).
    void SetBindAddress(const char* address);
    void SetTlsFiles(const char* certificateFile, const char* keyFile);
    [[nodiscard]] bool IsTls() const;

    // Binds the port (0: an ephemeral one, see GetPort) and starts the server thread. 0 with *error
    // (optional): EBUSY while running, EINVAL for TLS files that do not load, ENOMEM without a valid
    // token key, the bind's errno (EADDRINUSE, ...) or what ZOT_ThreadObj::Lock reports.
    int StartProcess(uint32_t port, uint32_t* error);
    // The bound port, 0 before StartProcess.
    [[nodiscard]] uint32_t GetPort() const;
    // Stops accepting, lets the requests in progress finish and returns once no handler runs; none
    // starts after (a request that arrives meanwhile gets 503). Idle keep-alive connections are
    // dropped within KEEP_ALIVE_SECONDS. Safe to call more than once and from any thread but a
    // handler's. 1.
    int StopAll();
    int Unlock(const char* caller = nullptr) override;
    // The accept loop: runs the library's listener and polls the stop event.
    uint32_t ThreadFunc() override;
    // True once StopAll (or a stop request) began; handlers that see it answer 503.
    [[nodiscard]] bool IsStopping() const;

    // ---- The application ----------------------------------------------------------------------------
    // 1 when the response is ready; 0 when nothing was built (the layer answers 404).
    virtual int HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) = 0;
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
