// ZOT_SearchCallRunner: where a client's exchanges with its server run — in the caller's thread unless one
// is set; a GUI sets one that runs them on a thread of their own while its own thread serves events.
#pragma once

#include <functional>

class ZOT_SearchClient;

class ZOT_SearchCallRunner {
public:
    virtual ~ZOT_SearchCallRunner() = default;
    // Runs exchange, one exchange of client with its server (connect, request and reply, a transfer), and
    // answers its result once it ended. It may end early through the transport's stop event
    // (ZOT_NET_ERR_ABORTED), which the runner may set for the time of the exchange.
    virtual int Run(ZOT_SearchClient* client, const std::function<int()>& exchange) = 0;
};
