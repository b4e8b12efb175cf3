// ZOT_SearchAgentServer: the search server's control port — the protocol stub with the server's rule
// for file transfers.
#pragma once

#include "libtrov/protocol/ZOT_SearchServer.h"

#include <cstdint>

class ZOT_SearchFact;

// Transfers are decided by the connection's agent (ZOT_SearchAgent::CheckFileAccess): downloads of
// report files for users holding the report file right, uploads only to the report file name issued to
// the connection, at most kMaxUploadSize bytes. The factory must outlive the server.
class ZOT_SearchAgentServer : public ZOT_SearchServer {
public:
    // The largest report file a client may upload.
    static constexpr uint64_t kMaxUploadSize = 4ull << 30;

    ZOT_SearchAgentServer(ZOT_SearchFact* factory, uint16_t port, uint32_t* error,
                          const tagZOT_NET_SERVER_OPTIONS& options = {});
    ~ZOT_SearchAgentServer() override;
    ZOT_SearchAgentServer(const ZOT_SearchAgentServer&) = delete;
    ZOT_SearchAgentServer& operator=(const ZOT_SearchAgentServer&) = delete;

    int CheckFileAccess(ZOT_NetServerAgent* agent, const char* path, int forWrite, char* root, char* realPath,
                        uint32_t capacity) override;

private:
    static tagZOT_NET_SERVER_OPTIONS WithUploadLimit(tagZOT_NET_SERVER_OPTIONS options);

    ZOT_SearchFact* m_agents;
};
