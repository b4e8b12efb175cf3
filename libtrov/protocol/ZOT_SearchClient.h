// ZOT_SearchClient: the remote side of ZOT_SearchVirtual — every operation is one named request and one
// reply over a ZOT_NetTransport.
#pragma once

#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"

#include <cstdint>
#include <functional>
#include <string>

class ZOT_SearchCallRunner;

// Envelope of every operation: the request is named after the operation and carries the request fields
// in table order (an object argument is linked in under the field's name and keeps that name); the reply
// message is pre-named "ERR", and only a reply named exactly "ERR" is a failure. Outputs are read in
// table order; objects are handed over only when every output is present. The caller's object is
// unlinked from the request again on every path, so neither message keeps anything of the caller.
//
// Threads: one call at a time (two messages, reused, and no lock). A thread that must call while another
// call runs uses its own client and connection.
class ZOT_SearchClient : public ZOT_SearchVirtual {
public:
    static constexpr uint32_t kReplyTimeoutMs = 60000;

    ZOT_SearchClient();
    ~ZOT_SearchClient() override;
    // A live connection has one owner.
    ZOT_SearchClient(const ZOT_SearchClient&) = delete;
    ZOT_SearchClient& operator=(const ZOT_SearchClient&) = delete;

    // Connects the transport (setting: its connect time-out in ms). On failure returns 0, *error holds
    // the transport's code and name, full name and port stay as they were.
    int Connect(const char* host, uint16_t port, uint32_t setting, uint32_t* error);

    [[nodiscard]] const char* GetName() const { return m_hostName; }
    [[nodiscard]] const char* GetFullName() const { return m_fullName; }
    [[nodiscard]] uint16_t GetPort() const { return m_port; }
    // The transport's status of the last send or wait.
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode; }
    // Why the server refused the last call, as it said it ("Permission to 'Run Commands' has been denied."); empty
    // when the call succeeded or the server gave no reason.
    [[nodiscard]] const char* GetLastReason() const { return m_lastReason; }
    // What the server said beside the last call's success (one sentence a line; an import's users without
    // a password, say); empty when it said nothing, and from servers that never do.
    [[nodiscard]] const std::string& GetLastNotes() const { return m_lastNotes; }
    // On: every reason the server gives is also logged here as an error, for a tool that shows its
    // user the errors of its log.
    void SetLogReasons(int on) { m_logReasons = on; }
    [[nodiscard]] int IsLoggingReasons() const { return m_logReasons; }
    [[nodiscard]] ZOT_NetTransport* GetNetTransport() { return &m_transport; }
    // The runner of this client's exchanges (not owned; null: in the calling thread).
    void SetCallRunner(ZOT_SearchCallRunner* runner) { m_runner = runner; }
    [[nodiscard]] ZOT_SearchCallRunner* GetCallRunner() const { return m_runner; }
    // Runs one exchange of this client through its runner (Connect, every operation, transfers of the
    // typed wrappers); a caller's own transfer over GetNetTransport() goes through it the same way.
    int RunExchange(const std::function<int()>& exchange);

    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_OVERRIDE_DECL)

protected:
    // Runs the envelope of one operation. in: the address of each request parameter in field order
    // (uint32_t*, uint64_t*, const char**, ZOT_ConfigObj**); out: each output pointer in field order.
    int Call(ZOT_SearchOperationId op, const void* const* in, void* const* out);
    // 1 when the request Call would send with these arguments fits one message; otherwise 0 with the
    // reason a call would give (GetLastReason), and nothing sent.
    int FitsOneMessage(ZOT_SearchOperationId op, const void* const* in);

private:
    // The envelope itself, in whatever thread the runner chose.
    int DoCall(ZOT_SearchOperationId op, const void* const* in, void* const* out);
    // Fills m_request with the operation's fields; the objects lent to it are listed in linked.
    int BuildRequest(ZOT_SearchOperationId op, const void* const* in, ZOT_ConfigObj** linked,
                     uint32_t* linkedCount);
    // Takes the lent objects back out of m_request.
    void UnlinkRequest(ZOT_ConfigObj* const* linked, uint32_t linkedCount);
    void SetTooLargeReason();

private:
    ZOT_NetTransport m_transport;
    ZOT_NetMessage m_request;
    ZOT_NetMessage m_reply;
    char m_hostName[32] = {};
    char m_fullName[260] = {};
    uint16_t m_port = 0xFFFF;
    uint32_t m_statusCode = 0;
    char m_lastReason[ZOT_SEARCH_TEXT_CAPACITY] = {};
    std::string m_lastNotes;
    int m_logReasons = 0;
    ZOT_SearchCallRunner* m_runner = nullptr;
};
