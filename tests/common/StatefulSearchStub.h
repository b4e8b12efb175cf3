// StatefulSearchStub: the real server stub of the stateful test server, which also lets logged-in
// clients download the files of its reports folder (and nothing else), as the product server does.
#pragma once

#include "libkor/text/ZOT_Text.h"
#include "libtrov/protocol/ZOT_SearchServer.h"

#include <string>

class StatefulSearchStub : public ZOT_SearchServer {
public:
    StatefulSearchStub(ZOT_SearchVirtualFactory* factory, const tagZOT_NET_SERVER_OPTIONS& options,
                       std::string reportsDir)
        : ZOT_SearchServer(factory, 0, &m_error, options, false), m_reportsDir(std::move(reportsDir)) {
        Start(&m_error);
    }
    ~StatefulSearchStub() override { StopAll(); }

    // Reads beneath the reports folder only; the transfer itself refuses links and "..".
    int CheckFileAccess(ZOT_NetServerAgent*, const char* path, int forWrite, char* root, char* realPath,
                        uint32_t capacity) override {
        const std::string prefix = m_reportsDir + "/";
        if (forWrite || !path || std::string(path).rfind(prefix, 0) != 0) return 0;
        ZOT_StrnCpy(root, m_reportsDir.c_str(), capacity);
        ZOT_StrnCpy(realPath, path + prefix.size(), capacity);
        return 1;
    }

    uint32_t m_error = 0;

private:
    std::string m_reportsDir;
};
