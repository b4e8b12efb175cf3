// ZOT_SearchVirtualFactory: how the server stub reaches the server core — one agent per connection.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_NetServerAgent;
class ZOT_SearchVirtual;

// Implemented by the server core, created before the server stub and kept until after it is destroyed.
// Threads: GetAgent is called from every connection thread at once, also while other connections
// connect and disconnect; an implementation serialises access to its agents. A connection's agent serves
// one request at a time.
class ZOT_SearchVirtualFactory : public ZOT_Object {
public:
    ~ZOT_SearchVirtualFactory() override = default;

    // Creates and keeps the agent of a new connection (kept under connection->GetId()); null when it
    // cannot, and the connection is then closed.
    virtual ZOT_SearchVirtual* CreateAgent(ZOT_NetServerAgent* connection) = 0;
    // The connection's agent, still owned by the factory; null when there is none.
    virtual ZOT_SearchVirtual* GetAgent(uint32_t connectionId) = 0;
    // Removes and deletes the connection's agent; 0 when there is none.
    virtual int DeleteAgent(uint32_t connectionId) = 0;
    // The login mode clients of this server must use (1 password, 2 signature).
    virtual uint32_t GetLoginMode() = 0;
};
