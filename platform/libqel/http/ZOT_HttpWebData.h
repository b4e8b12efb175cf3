// tagZOT_HTTP_WEB_DATA: what one request hands to a page handler, the header and the form token.
#pragma once

#include <cstdint>

class ZOT_ConfigObj;
class ZOT_HttpRequest;
class ZOT_HttpResponse;

// Made per request; every pointer is borrowed for the request's duration. The HTTP layer makes a
// default one (no parameters, no session) that a response's page points at; an application that
// makes its own points the page at that one instead (ZOT_HttpPage::SetWebData), so that message pages
// get its header.
struct tagZOT_HTTP_WEB_DATA {
    ZOT_HttpRequest* request = nullptr;
    ZOT_HttpResponse* response = nullptr;
    ZOT_ConfigObj* urlParams = nullptr; // query-string pairs ("UrlParams"), or null
    uint32_t sessionFlag = 0;           // 1 after a valid session check
    char sessionId[260] = {};           // the session id after a valid check, else empty
    char accountName[260] = {};         // the account the session acts for, after a valid check
    uint32_t serverAccount = 0;         // 1 when that is the server's own account (every right)
};
