// tagZOT_SEARCH_WEB_CMD: one route of the web interface — its name, whether it needs a session, and the
// page handler that answers it.
#pragma once

#include <cstdint>

class ZOT_SearchWebSrv;
struct tagZOT_HTTP_WEB_DATA;

using ZOT_SearchWebHandler = int (ZOT_SearchWebSrv::*)(tagZOT_HTTP_WEB_DATA* webData);

struct tagZOT_SEARCH_WEB_CMD {
    char name[260];               // the route: the first path segment, lower case
    ZOT_SearchWebHandler handler; // 1: response ready; 0: nothing built (the layer answers 404)
    uint32_t sessionRequired;     // 1: the request must carry an open session
    uint32_t permissions;         // the bits (ZOT_PERM_*) the session's account must hold; 0: none
};
