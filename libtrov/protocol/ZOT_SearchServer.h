// ZOT_SearchServer: the server stub on the control port — one handler per remote operation, each reading
// the request fields, calling the connection's agent and writing the reply.
#pragma once

#include "libtrov/protocol/ZOT_NetServer.h"
#include "libtrov/protocol/ZOT_SearchOperations.h"

#include <cstdint>

class ZOT_SearchVirtual;
class ZOT_SearchVirtualFactory;

// Every handler: reads the request fields in table order (a missing or over-long one refuses the request
// before the agent is asked), asks the factory for the connection's agent, calls the agent's operation
// of the same name with outputs preset to 0, "" and null, and on success writes the outputs in table
// order and renames the reply "OK". Objects the agent returns become the reply's; those not linked when
// a handler fails are deleted. The request's objects stay the request's.
//
// File transfers (report downloads and uploads) are refused until a derived server overrides
// CheckFileAccess with the rules of its reports directory.
//
// Lifecycle: the constructor listens, registers the 113 names in protocol order and starts the accept
// thread; IsValid() is 1 only when all of that worked. The factory is not owned and must outlive the
// server. A derived server that overrides a hook passes start = false and calls Start() at the end of
// its own constructor (and StopAll() first in its destructor), so the accept thread never meets a half
// built or half destroyed object.
class ZOT_SearchServer : public ZOT_NetServer<ZOT_SearchServer> {
public:
    static constexpr const char* kVersion = "18.4.12";

    ZOT_SearchServer(ZOT_SearchVirtualFactory* factory, uint16_t port, uint32_t* error,
                     const tagZOT_NET_SERVER_OPTIONS& options = {}, bool start = true);
    ~ZOT_SearchServer() override;

    // Starts the accept thread of a server constructed with start = false. 1 when it runs.
    int Start(uint32_t* error);

    // Creates the connection's agent; a connection without one is closed at once (0).
    int ConnectEvent(ZOT_NetServerAgent* agent) override;
    // Deletes the connection's agent. 1.
    int DisconnectEvent(ZOT_NetServerAgent* agent) override;
    // The factory's login mode.
    uint32_t GetLoginMode();
    // Before its login a connection may send the login and nothing else.
    int IsLoginRequest(const char* name) override;

#define ZOT_SEARCH_HANDLER_DECL(Name, order, req, rep)                                                       \
    int Name(ZOT_NetServerAgent* connection, ZOT_NetMessage* request, ZOT_NetMessage* reply);
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_HANDLER_DECL)
#undef ZOT_SEARCH_HANDLER_DECL

private:
    ZOT_SearchVirtual* GetConnectionAgent(ZOT_NetServerAgent* connection);

    ZOT_SearchVirtualFactory* m_factory;
    bool m_registered = false;
};
