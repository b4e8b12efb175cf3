// ZOT_HttpAgent: one request from its head to its answer. A network thread reads the head and the
// body into it, a worker runs the application and builds the answer, the network thread sends it.
#pragma once

#include "libqel/http/ZOT_HttpRequest.h"

#include <cstdint>
#include <memory>
#include <string>

struct MHD_Connection;
struct MHD_Response;
class ZOT_HttpResponse;
class ZOT_HttpServer;
class ZOT_HttpStaticRoutes;
struct ZOT_HttpStaticFile;

// Owned by the network library's request slot; the server outlives it (StopAll waits). ReadHead,
// AddBody and RunQuick run on the connection's network thread, Run on a worker while the connection is
// suspended, so that no two threads use it at once.
class ZOT_HttpAgent {
public:
    ZOT_HttpAgent(ZOT_HttpServer* server, ZOT_HttpStaticRoutes* routes, bool tls)
        : m_server(server), m_routes(routes), m_tls(tls) {}
    ~ZOT_HttpAgent();
    ZOT_HttpAgent(const ZOT_HttpAgent&) = delete;
    ZOT_HttpAgent& operator=(const ZOT_HttpAgent&) = delete;

    // Takes the head: 0 when the request goes on to its body, otherwise the status that refuses it (400
    // for framing that a proxy in front could read otherwise). version: "HTTP/1.1" and the like. localUid:
    // the user holding the peer's socket when the peer is on this machine, or -1.
    uint32_t ReadHead(MHD_Connection* connection, const char* method, const char* version,
                      const std::string& target, const char* peer, int64_t localUid);
    // A GET or HEAD without body whose target the application answered with a static file before gets
    // that file's answer at once, on the network thread (ZOT_HttpStaticRoutes); true when it did.
    bool AnswerFromMemory(bool bodyFollows);
    // One piece of the body; false once the body passes the limit its head was given.
    bool AddBody(const char* data, size_t size);
    // On a worker: the body's fields, the application, the answer.
    void Run();
    // On the network thread, for a GET or HEAD without body: the application's quick answer. False,
    // with nothing built, when it has none (the request goes to a worker).
    bool RunQuick();

    // The answer Run built (the caller owns it), or null before; *status gets its status.
    MHD_Response* TakeAnswer(uint32_t* status);
    // An answer without body for a status, with the security headers (tls: those of HTTPS too); close asks
    // the client to end the connection after it. Null when out of memory.
    static MHD_Response* MakeStatusAnswer(uint32_t status, bool close, bool tls = false);

    [[nodiscard]] bool IsDispatched() const { return m_dispatched; }
    void SetDispatched() { m_dispatched = true; }

private:
    void SetStatusAnswer(uint32_t status, bool close = false);
    // The application's answer, quick or whole; false when the quick handler declined.
    bool Answer(bool quick);
    void BuildAnswer(ZOT_HttpResponse& response);
    void SetStaticAnswer(const std::shared_ptr<const ZOT_HttpStaticFile>& file, const char* type,
                         uint32_t status);

    ZOT_HttpServer* m_server;
    ZOT_HttpStaticRoutes* m_routes;
    bool m_tls;
    bool m_dispatched = false;
    ZOT_HttpRequest m_request;
    std::string m_target;
    std::string m_contentType;
    std::string m_ifNoneMatch;
    std::string m_ifModifiedSince;
    std::string m_body;
    uint64_t m_bodyLimit = 0;
    MHD_Response* m_answer = nullptr;
    uint32_t m_status = 0;
};
