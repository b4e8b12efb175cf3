/*
 * Runs the control port and passes each file transfer question to the search agent with the asking
 * connection's id. The constructor sets the upload limit and m_agents before it calls Start,
 * because a connection can ask as soon as the port is open.
 */
#include "trovsrs/agent/ZOT_SearchAgentServer.h"

#include "libkor/net/ZOT_NetServerAgent.h"
#include "trovsrs/agent/ZOT_SearchAgent.h"
#include "trovsrs/agent/ZOT_SearchFact.h"

ZOT_SearchAgentServer::ZOT_SearchAgentServer(ZOT_SearchFact* factory, uint16_t port, uint32_t* error,
                                             const tagZOT_NET_SERVER_OPTIONS& options)
    : ZOT_SearchServer(factory, port, error, WithUploadLimit(options), false), m_agents(factory) {
    // The accept thread starts only now that the override exists.
    Start(error);
}

ZOT_SearchAgentServer::~ZOT_SearchAgentServer() {
    // Stopped here because a virtual call no longer reaches this class's CheckFileAccess once the
    // base destructor runs.
    StopAll();
}

tagZOT_NET_SERVER_OPTIONS ZOT_SearchAgentServer::WithUploadLimit(tagZOT_NET_SERVER_OPTIONS options) {
    // A limit of 0 or 5 GiB becomes 4 GiB, while 1 GiB stays as given.
    if (options.maxUploadSize == 0 || options.maxUploadSize > kMaxUploadSize)
        options.maxUploadSize = kMaxUploadSize;
    return options;
}

int ZOT_SearchAgentServer::CheckFileAccess(ZOT_NetServerAgent* agent, const char* path, int forWrite,
                                           char* root, char* realPath, uint32_t capacity) {
    if (!agent || !m_agents) return 0;
    // The factory makes only search agents.
    auto* searchAgent = static_cast<ZOT_SearchAgent*>(m_agents->GetAgent(agent->GetId()));
    // An id without an agent gets 0, the same refusal as a null agent.
    return searchAgent ? searchAgent->CheckFileAccess(path, forWrite, root, realPath, capacity) : 0;
}
