// Remote-call speed on loopback: calls per second of a small operation (the server status) through the
// whole stack — ZOT_SearchInterface, the client envelope, TLS, the server stub's dispatch and handler,
// the connection's agent and back — with 1 and 32 clients, beside the bare transport: the same kind of
// small request echoed by a plain command server over the same TLS transport. Compare items_per_second
// of SearchStatusCall and BareTransportRoundTrip at equal thread counts (goal: at least 70 %).
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/net/ZOT_VirtualCmdServer.h"
#include "libkor/system/ZOT_System.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"
#include "libtrov/protocol/ZOT_SearchVirtualFactory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <type_traits>

namespace {

// A private folder for the servers' identities and the pins (tmpfs when present).
const std::string& WorkDir() {
    static const std::string dir = [] {
        std::string base = ZOT_IsPathExists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = base + "/trov-protobench-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    return dir;
}

tagZOT_NET_SERVER_OPTIONS Options(const char* name) {
    tagZOT_NET_SERVER_OPTIONS options;
    options.configDir = WorkDir() + "/" + name;
    options.bindAddress = "127.0.0.1";
    return options;
}

// ---- The whole stack
// ---------------------------------------------------------------------------------------

// An agent that answers the server status and refuses everything else.
class StatusAgent : public ZOT_SearchVirtual {
public:
#define BENCH_ARG_IN(kind, name) , in##name
#define BENCH_ARG_OUT(kind, name) , out##name
#define BENCH_AGENT_METHOD(Name, order, req, rep)                                                            \
    int Name(ZOT_SEARCH_PARAMS(order, req, rep)) override {                                                  \
        return Handle(ZOT_SEARCH_OP_##Name ZOT_SEARCH_LIST_##order(req, rep, BENCH_ARG_IN, BENCH_ARG_OUT));  \
    }
    ZOT_SEARCH_OPERATIONS(BENCH_AGENT_METHOD)
#undef BENCH_AGENT_METHOD

private:
    template <class... A> int Handle(ZOT_SearchOperationId op, A... args) {
        if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, uint32_t*> && ...)) {
            if (op == ZOT_SEARCH_OP_GetStatus) {
                ((*args = 1), ...);
                return 1;
            }
        }
        return 0;
    }
};

class StatusFactory : public ZOT_SearchVirtualFactory {
public:
    ZOT_SearchVirtual* CreateAgent(ZOT_NetServerAgent* connection) override {
        // The bench skips the login: the connection counts as logged in at once.
        connection->SetAuthenticated(1);
        std::lock_guard<std::shared_mutex> guard(m_lock);
        auto& agent = m_agents[connection->GetId()];
        agent = std::make_unique<StatusAgent>();
        return agent.get();
    }
    // Every request of every connection looks its agent up: readers share the lock.
    ZOT_SearchVirtual* GetAgent(uint32_t id) override {
        std::shared_lock<std::shared_mutex> guard(m_lock);
        auto found = m_agents.find(id);
        return found == m_agents.end() ? nullptr : found->second.get();
    }
    int DeleteAgent(uint32_t id) override {
        std::lock_guard<std::shared_mutex> guard(m_lock);
        return m_agents.erase(id) ? 1 : 0;
    }
    uint32_t GetLoginMode() override { return 2; }

private:
    std::shared_mutex m_lock;
    std::map<uint32_t, std::unique_ptr<StatusAgent>> m_agents;
};

ZOT_SearchServer* SearchServer() {
    static StatusFactory factory;
    static std::unique_ptr<ZOT_SearchServer> server = [] {
        uint32_t error = 0;
        auto made = std::make_unique<ZOT_SearchServer>(&factory, 0, &error, Options("search"));
        return made->IsValid() ? std::move(made) : std::unique_ptr<ZOT_SearchServer>();
    }();
    return server.get();
}

void BM_SearchStatusCall(benchmark::State& state) {
    ZOT_SearchServer* server = SearchServer();
    if (!server) {
        state.SkipWithError("no search server");
        return;
    }
    ZOT_SearchInterface client;
    client.GetNetTransport()->SetPinFile(WorkDir() + "/known-servers");
    uint32_t error = 0;
    if (!client.Connect("127.0.0.1", server->GetPort(), 1000, &error)) {
        state.SkipWithError("no connection");
        return;
    }
    uint32_t status = 0;
    for (auto _ : state) {
        if (!client.GetStatus(&status) || status != 1) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SearchStatusCall)->Threads(1)->Threads(32)->UseRealTime();

// ---- The bare transport
// ------------------------------------------------------------------------------------

// Answers every request with one 32-bit field, as small as the status reply.
class BareServer : public ZOT_VirtualCmdServer {
public:
    explicit BareServer(uint32_t* error) : ZOT_VirtualCmdServer("bench", 0, error, Options("bare")) {}
    ~BareServer() override { StopAll(); }
    int DoCommand(ZOT_NetServerAgent*, ZOT_NetMessage*, ZOT_NetMessage* reply) override {
        reply->GetData()->AddField("Status", uint32_t(1), 0);
        reply->SetCommandName("OK");
        return 1;
    }
    int ConnectEvent(ZOT_NetServerAgent* agent) override {
        agent->SetAuthenticated(1);
        return 1;
    }
};

BareServer* Bare() {
    static std::unique_ptr<BareServer> server = [] {
        uint32_t error = 0;
        auto made = std::make_unique<BareServer>(&error);
        if (!made->IsValid() || !made->Lock(nullptr)) return std::unique_ptr<BareServer>();
        return made;
    }();
    return server.get();
}

void BM_BareTransportRoundTrip(benchmark::State& state) {
    BareServer* server = Bare();
    if (!server) {
        state.SkipWithError("no bare server");
        return;
    }
    ZOT_NetTransport client;
    client.SetPinFile(WorkDir() + "/known-servers");
    uint32_t status = 0;
    if (!client.Connect("127.0.0.1", server->GetPort(), 1000, &status)) {
        state.SkipWithError("no connection");
        return;
    }
    ZOT_NetMessage request, reply;
    for (auto _ : state) {
        request.Init("GetStatus");
        reply.Init("ERR");
        if (!client.SendMessage(0, &request, &status) || !client.WaitForMessage(60000, &reply, &status)) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BareTransportRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("cores: %u\n", ZOT_GetCpuCount());
    if (FILE* load = fopen("/proc/loadavg", "r")) {
        char text[128] = "";
        if (fgets(text, sizeof(text), load)) std::printf("load average: %s", text);
        fclose(load);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!WorkDir().empty()) std::filesystem::remove_all(WorkDir(), ignored);
    return 0;
}
