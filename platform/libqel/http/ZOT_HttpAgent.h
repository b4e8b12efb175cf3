// ZOT_HttpAgent: the worker for one request on a thread of the library's pool — reads the body, builds
// the ZOT_HttpRequest, calls the application and writes its ZOT_HttpResponse back.
#pragma once

#include "libkor/base/ZOT_Object.h"

namespace httplib {
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

class ZOT_HttpResponse;
class ZOT_HttpServer;

// Lives for one request on the thread that serves it; the server outlives it (StopAll waits).
class ZOT_HttpAgent : public ZOT_Object {
public:
    explicit ZOT_HttpAgent(ZOT_HttpServer* server) : m_server(server) {}
    ZOT_HttpAgent(const ZOT_HttpAgent&) = delete;
    ZOT_HttpAgent& operator=(const ZOT_HttpAgent&) = delete;

    // reader: the library's body reader for methods that carry one, null when the library read it.
    void Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);

private:
    void Send(ZOT_HttpResponse& response, const httplib::Request& req, httplib::Response& res);

    ZOT_HttpServer* m_server;
};
