// A search server on 127.0.0.1 whose connections get a recording agent: the agent checks every input
// against a sentinel value of its operation and field, answers with sentinels of its own, and counts
// its calls. Clients connect with a private pin file.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libtrov/protocol/ZOT_SearchClient.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"
#include "libtrov/protocol/ZOT_SearchVirtualFactory.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace search_test {

// Distinct values per operation, field and direction ("in" sent by the client, "out" by the agent).
inline uint32_t SentinelU32(uint32_t op, const char* field, const char* dir) {
    uint32_t hash = 2166136261u;
    const std::string key = std::string(g_zotSearchOperations[op].name) + "." + field + "." + dir;
    for (unsigned char c : key)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

// Above 2^32, so that a 64-bit field that lost its high half shows.
inline uint64_t SentinelU64(uint32_t op, const char* field, const char* dir) {
    return (uint64_t(SentinelU32(op, field, dir)) << 32 | 0x80000001u) | (uint64_t(1) << 63);
}

// Texts carry a non-ASCII letter; a PATH text is longer than the 260 bytes of the other texts.
inline std::string SentinelText(uint32_t op, const char* field, const char* dir, ZOT_SearchFieldKind kind) {
    // ImportReport takes only a name issued to the connection: the one GetNextReportFileName gives.
    if (op == ZOT_SEARCH_OP_ImportReport && std::string_view(field) == "FileName" &&
        std::string_view(dir) == "in")
        return SentinelText(ZOT_SEARCH_OP_GetNextReportFileName, "ReportFileName", "out", kind);
    std::string text = std::string(g_zotSearchOperations[op].name) + "." + field + "." + dir + "-\xC3\xA9";
    if (kind == ZOT_SEARCH_KIND_PATH)
        while (text.size() < 300)
            text += "/deeper";
    return text;
}

// An object tagged with its sentinel, with a nested child so that whole trees travel.
inline std::unique_ptr<ZOT_ConfigObj> SentinelObject(uint32_t op, const char* field, const char* dir,
                                                     const char* name) {
    auto object = std::make_unique<ZOT_ConfigObj>(name);
    object->AddField("Tag", SentinelText(op, field, dir, ZOT_SEARCH_KIND_OBJ).c_str());
    object->AddConfigObj("Nested")->AddField("Depth", uint32_t(2));
    return object;
}

// "" when object carries the sentinel of (op, field, dir), else what differs.
inline std::string CheckObject(const ZOT_ConfigObj* object, uint32_t op, const char* field, const char* dir) {
    if (!object) return "no object";
    std::string tag;
    if (!object->GetField("Tag", &tag)) return "no Tag";
    if (tag != SentinelText(op, field, dir, ZOT_SEARCH_KIND_OBJ)) return "Tag " + tag;
    ZOT_ConfigObj* nested = nullptr;
    uint32_t depth = 0;
    if (!object->GetField("Nested", &nested) || !nested->GetField("Depth", &depth) || depth != 2)
        return "no nested child";
    return "";
}

// Checks the inputs (addresses as the client packs them) against the "in" sentinels; "" when all match.
inline std::string CheckInputs(uint32_t op, const void* const* in) {
    const tagZOT_SEARCH_OPERATION& operation = g_zotSearchOperations[op];
    std::string errors;
    for (uint32_t k = 0; k < operation.requestCount; ++k) {
        const tagZOT_SEARCH_FIELD& f = operation.request[k];
        std::string problem;
        switch (f.kind) {
        case ZOT_SEARCH_KIND_U32:
            if (*static_cast<const uint32_t*>(in[k]) != SentinelU32(op, f.name, "in")) problem = "value";
            break;
        case ZOT_SEARCH_KIND_U64:
            if (*static_cast<const uint64_t*>(in[k]) != SentinelU64(op, f.name, "in")) problem = "value";
            break;
        case ZOT_SEARCH_KIND_TXT:
        case ZOT_SEARCH_KIND_PATH: {
            const char* text = *static_cast<const char* const*>(in[k]);
            if (!text || text != SentinelText(op, f.name, "in", f.kind)) problem = "text";
            break;
        }
        case ZOT_SEARCH_KIND_OBJ:
            problem = CheckObject(*static_cast<ZOT_ConfigObj* const*>(in[k]), op, f.name, "in");
            break;
        }
        if (!problem.empty()) errors += std::string(operation.name) + "." + f.name + ": " + problem + "; ";
    }
    return errors;
}

// How the agent answers.
enum class AgentMode {
    kAnswer,         // sentinels in every output
    kRefuse,         // returns 0
    kLeaveUnset,     // returns 1 and writes nothing
    kNullLastObject, // sentinels, but the last object output stays null
};

// Implements every operation through Serve, generated from the table.
class RecordingAgent : public ZOT_SearchVirtual {
public:
    int IsLocal() override { return 1; }

#define SEARCH_TEST_ADDR_IN(kind, name) , static_cast<const void*>(&in##name)
#define SEARCH_TEST_ADDR_OUT(kind, name) , static_cast<void*>(out##name)
#define SEARCH_TEST_AGENT_METHOD(Name, order, req, rep)                                                      \
    int Name(ZOT_SEARCH_PARAMS(order, req, rep)) override {                                                  \
        const void* const in[] = {nullptr ZOT_PP_FOR_EACH(SEARCH_TEST_ADDR_IN, ZOT_PP_UNPAREN req)};         \
        void* const out[] = {nullptr ZOT_PP_FOR_EACH(SEARCH_TEST_ADDR_OUT, ZOT_PP_UNPAREN rep)};             \
        return Serve(ZOT_SEARCH_OP_##Name, in + 1, out + 1);                                                 \
    }
    ZOT_SEARCH_OPERATIONS(SEARCH_TEST_AGENT_METHOD)
#undef SEARCH_TEST_AGENT_METHOD

    std::atomic<AgentMode> m_mode{AgentMode::kAnswer};
    ZOT_NetServerAgent* m_connection = nullptr; // the server's side of the connection
    // Optional: replaces Serve for one test (login checks and the like).
    std::function<int(uint32_t op, const void* const* in, void* const* out)> m_override;

    int Serve(uint32_t op, const void* const* in, void* const* out) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_calls[op];
            m_errors += CheckInputs(op, in);
        }
        if (m_override) return m_override(op, in, out);
        return Answer(op, in, out);
    }

    // What the agent does without an override (see m_mode).
    int Answer(uint32_t op, const void* const*, void* const* out) {
        const AgentMode mode = m_mode.load();
        if (mode == AgentMode::kRefuse) return 0;
        if (mode == AgentMode::kLeaveUnset) return 1;
        const tagZOT_SEARCH_OPERATION& operation = g_zotSearchOperations[op];
        int lastObject = -1;
        for (uint32_t k = 0; k < operation.replyCount; ++k)
            if (operation.reply[k].kind == ZOT_SEARCH_KIND_OBJ) lastObject = int(k);
        for (uint32_t k = 0; k < operation.replyCount; ++k) {
            const tagZOT_SEARCH_FIELD& f = operation.reply[k];
            switch (f.kind) {
            case ZOT_SEARCH_KIND_U32:
                *static_cast<uint32_t*>(out[k]) = SentinelU32(op, f.name, "out");
                break;
            case ZOT_SEARCH_KIND_U64:
                *static_cast<uint64_t*>(out[k]) = SentinelU64(op, f.name, "out");
                break;
            case ZOT_SEARCH_KIND_TXT:
            case ZOT_SEARCH_KIND_PATH:
                snprintf(static_cast<char*>(out[k]), ZOT_SEARCH_TEXT_CAPACITY, "%s",
                         SentinelText(op, f.name, "out", f.kind).c_str());
                break;
            case ZOT_SEARCH_KIND_OBJ:
                if (mode == AgentMode::kNullLastObject && int(k) == lastObject) break;
                *static_cast<ZOT_ConfigObj**>(out[k]) =
                    SentinelObject(op, f.name, "out", "agent-made").release();
                break;
            }
        }
        return 1;
    }

    uint32_t Calls(uint32_t op) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls[op];
    }
    uint32_t TotalCalls() {
        std::lock_guard<std::mutex> guard(m_lock);
        uint32_t total = 0;
        for (auto& [op, count] : m_calls)
            total += count;
        return total;
    }
    std::string Errors() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_errors;
    }

private:
    std::mutex m_lock;
    std::map<uint32_t, uint32_t> m_calls;
    std::string m_errors;
};

// Keeps one recording agent per connection; marks the connection logged in so that full-size frames
// pass (the real agent does that in its login).
class RecordingFactory : public ZOT_SearchVirtualFactory {
public:
    ZOT_SearchVirtual* CreateAgent(ZOT_NetServerAgent* connection) override {
        if (m_refuseCreate) {
            ++m_created;
            return nullptr;
        }
        connection->SetAuthenticated(m_authenticate);
        std::lock_guard<std::mutex> guard(m_lock);
        auto agent = std::make_shared<RecordingAgent>();
        agent->m_connection = connection;
        if (m_prepare) m_prepare(*agent);
        m_agents[connection->GetId()] = agent;
        m_last = agent;
        ++m_created;
        return agent.get();
    }
    ZOT_SearchVirtual* GetAgent(uint32_t id) override {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_agents.find(id);
        return found == m_agents.end() ? nullptr : found->second.get();
    }
    int DeleteAgent(uint32_t id) override {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_agents.erase(id) ? 1 : 0;
    }
    uint32_t GetLoginMode() override { return m_loginMode; }

    // The agent of the newest connection (kept alive for the test even after it disconnects).
    std::shared_ptr<RecordingAgent> Last() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_last;
    }

    std::atomic<bool> m_refuseCreate{false};
    std::atomic<int> m_created{0};
    int m_authenticate = 1;
    uint32_t m_loginMode = 2;
    std::function<void(RecordingAgent&)> m_prepare; // set before clients connect

private:
    std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<RecordingAgent>> m_agents;
    std::shared_ptr<RecordingAgent> m_last;
};

// A started search server in a private folder.
struct SearchTestBed {
    explicit SearchTestBed(uint32_t loginMode = 2) {
        m_factory.m_loginMode = loginMode;
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = m_dir.Path() + "/config";
        options.bindAddress = "127.0.0.1";
        m_server = std::make_unique<ZOT_SearchServer>(&m_factory, 0, &m_error, options);
        m_pinFile = m_dir.Path() + "/client/known-servers";
    }
    ~SearchTestBed() { m_server.reset(); }

    [[nodiscard]] bool Started() const { return m_server && m_server->IsValid() == 1; }
    [[nodiscard]] uint16_t Port() const { return m_server->GetPort(); }

    // Connects a client of type C (ZOT_SearchClient or a derived class); null when it cannot.
    // Returns once the connection's agent exists (the server makes it just after the hello).
    template <class C = ZOT_SearchClient> std::unique_ptr<C> Connect() {
        auto client = std::make_unique<C>();
        client->GetNetTransport()->SetPinFile(m_pinFile);
        const int before = m_factory.m_created.load();
        uint32_t error = 0;
        if (!client->Connect("127.0.0.1", Port(), test_wait::kPatienceMs, &error) || !WaitForAgent(before))
            return nullptr;
        return client;
    }

    // A bare transport to the same server, for hand-made requests.
    std::unique_ptr<ZOT_NetTransport> ConnectRaw() {
        auto transport = std::make_unique<ZOT_NetTransport>();
        transport->SetPinFile(m_pinFile);
        const int before = m_factory.m_created.load();
        uint32_t error = 0;
        if (!transport->Connect("127.0.0.1", Port(), test_wait::kPatienceMs, &error) || !WaitForAgent(before))
            return nullptr;
        return transport;
    }

    bool WaitForAgent(int before) {
        if (test_wait::WaitFor([&] { return m_factory.m_created.load() > before; })) return true;
        ADD_FAILURE() << "the server made no agent for the connection";
        return false;
    }

    TempDir m_dir;
    RecordingFactory m_factory;
    uint32_t m_error = 0;
    std::unique_ptr<ZOT_SearchServer> m_server;
    std::string m_pinFile;
};

// Sends request on transport and waits for the reply; false when the exchange itself failed.
inline bool Exchange(ZOT_NetTransport* transport, ZOT_NetMessage* request, ZOT_NetMessage* reply) {
    uint32_t status = 0;
    return transport->SendMessage(0, request, &status) && transport->WaitForMessage(10000, reply, &status);
}

} // namespace search_test
