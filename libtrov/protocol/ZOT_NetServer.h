// ZOT_NetServer<T>: a command server that dispatches each request by its exact name to a member handler
// of T, through a 256-bucket name table (byte sum of the name).
#pragma once

#include "libkor/containers/ZOT_NameHashTable.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_VirtualCmdServer.h"
#include "libtrov/protocol/ZOT_FailureReason.h"
#include "libtrov/protocol/ZOT_ReplyNotes.h"

#include <cstdint>

// T supplies GetLoginMode(), which the hello announces; a T that derives from this class overrides
// ConnectEvent and DisconnectEvent itself.
// The table is filled before the accept thread starts (RegisterCommand is not thread-safe) and only read
// afterwards, so dispatch takes no lock.
template <class T> class ZOT_NetServer : public ZOT_VirtualCmdServer {
public:
    using Handler = int (T::*)(ZOT_NetServerAgent*, ZOT_NetMessage*, ZOT_NetMessage*);

    ZOT_NetServer(T* owner, const char* version, uint16_t port, uint32_t* error,
                  const tagZOT_NET_SERVER_OPTIONS& options = {})
        : ZOT_VirtualCmdServer(version, port, error, options), m_owner(owner) {}
    // No connection thread may call into the owner once it is being destroyed.
    ~ZOT_NetServer() override { StopAll(); }
    ZOT_NetServer(const ZOT_NetServer&) = delete;
    ZOT_NetServer& operator=(const ZOT_NetServer&) = delete;

    // Nodes a request that carries no object needs: its root and a handful of fields.
    static constexpr uint64_t PLAIN_REQUEST_NODES = 64;

    // Adds name -> handler. 0 (logged) for a null handler; a null name registers nothing and gives 1.
    // A name registered twice keeps its first handler in service. maxRequestNodes: the most nodes its
    // request's tree may hold (0: the server's codec limit, for requests that carry objects).
    int RegisterCommand(const char* name, Handler handler, uint64_t maxRequestNodes = 0) {
        if (!handler) {
            ZOT_REPORT(5, "Invalid callback function !!!");
            return 0;
        }
        if (!name) return 1;
        m_table.AddItem(Entry{handler, maxRequestNodes}, name);
        return 1;
    }

    // The registered budget; an unknown name gets a plain request's (it is refused anyway).
    uint64_t GetRequestNodeBudget(const char* name) override {
        Entry entry{};
        if (!m_table.GetItem(name, &entry)) return PLAIN_REQUEST_NODES;
        return entry.maxRequestNodes ? entry.maxRequestNodes
                                     : ZOT_VirtualCmdServer::GetRequestNodeBudget(name);
    }

    // Calls the handler registered under exactly the request's name; 0 (logged) when there is none. A
    // failed handler's reply goes out with one field only: "Reason", the first error the handler logged
    // for its user, when it logged one. A successful one carries the handler's notes, when it left any, as
    // "Notes".
    int DoCommand(ZOT_NetServerAgent* agent, ZOT_NetMessage* request, ZOT_NetMessage* reply) override {
        Entry entry{};
        const Handler handler = m_table.GetItem(request->GetCommandName(), &entry) ? entry.handler : nullptr;
        if (!handler) {
            ZOT_REPORT(5, "ZOT_NetServer::DoCommand: Invalid command - %s", request->GetCommandName());
            return 0;
        }
        ZOT_FailureReason reason;
        ZOT_ReplyNotes notes;
        const int result = (m_owner->*handler)(agent, request, reply);
        if (!result) {
            reply->SetEncodedData(nullptr);
            reply->GetData()->Clear();
            if (!reason.GetText().empty()) reply->GetData()->AddField("Reason", reason.GetText().c_str(), 0);
        } else if (!notes.GetText().empty()) {
            reply->GetData()->AddField("Notes", notes.GetText().c_str(), 0);
        }
        return result;
    }

    uint32_t GetServerLoginMode() override { return m_owner->GetLoginMode(); }

    [[nodiscard]] uint32_t GetBucketsInUse() const { return m_table.GetBucketsInUse(); }
    [[nodiscard]] static uint32_t BucketOf(const char* name) {
        return ZOT_NameHashTable<Entry>::BucketOf(name);
    }

private:
    struct Entry {
        Handler handler;
        uint64_t maxRequestNodes;
    };

    T* m_owner;
    ZOT_NameHashTable<Entry> m_table;
};
