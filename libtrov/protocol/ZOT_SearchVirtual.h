// ZOT_SearchVirtual: the remote operations as one abstract interface, in protocol order. The client
// implements it by remote calls, the server's per-connection agent by doing the work.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libtrov/protocol/ZOT_SearchOperations.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZOT_ConfigObj;

// Every operation returns 1 on success and 0 on failure. Its parameters are the request values in the
// order of the request fields, then pointers for the reply outputs in the order of the reply fields
// (GetSpaceMonitorListObj alone takes its out-object first). A text output is a caller's buffer of at
// least 260 bytes. An object input stays the caller's; an object output receives a new object that the
// caller then owns and deletes.
class ZOT_SearchVirtual : public ZOT_Object {
public:
    ZOT_SearchVirtual() = default;
    ~ZOT_SearchVirtual() override = default;

    // 1 for an implementation that does the work in this process (the server's agent), 0 for a remote one.
    [[nodiscard]] virtual int IsLocal() { return 0; }

    // GetStatusEx's reply payload already encoded (ZOT_ConfigCodec's form: the nameless root holding
    // "ServerStatus", "CommandsStatus" and "MonitorsStatus"), for an agent that serves one encoding to
    // many pollers. 1 with *out set, 0 failed (the reply is "ERR"), -1 not offered: GetStatusEx is asked.
    virtual int GetStatusExEncoded(std::shared_ptr<const std::vector<uint8_t>>* /*out*/) { return -1; }

#define ZOT_SEARCH_VIRTUAL_DECL(Name, order, req, rep)                                                       \
    virtual int Name(ZOT_SEARCH_PARAMS(order, req, rep)) = 0;
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_VIRTUAL_DECL)
#undef ZOT_SEARCH_VIRTUAL_DECL

protected:
    ZOT_SearchVirtual(const ZOT_SearchVirtual&) = default;
    ZOT_SearchVirtual& operator=(const ZOT_SearchVirtual&) = default;
};

// Declares (in a class body) an override of every operation, for implementations.
#define ZOT_SEARCH_OVERRIDE_DECL(Name, order, req, rep) int Name(ZOT_SEARCH_PARAMS(order, req, rep)) override;
