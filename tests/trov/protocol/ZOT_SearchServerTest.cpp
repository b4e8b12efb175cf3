#include "libtrov/protocol/ZOT_SearchServer.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "trov/SearchTestBed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace search_test;

namespace {

// ---- One typed call of every operation, generated from the table ---------------------------------------
// Inputs are the "in" sentinels; afterwards the caller's objects must be stand-alone again and named
// after their field, and every output must hold the agent's "out" sentinel.
#define SEARCH_TEST_IN_DECL(kind, name) SEARCH_TEST_IN_DECL_##kind(name)
#define SEARCH_TEST_IN_DECL_U32(name) const uint32_t in##name = SentinelU32(op, #name, "in");
#define SEARCH_TEST_IN_DECL_U64(name) const uint64_t in##name = SentinelU64(op, #name, "in");
#define SEARCH_TEST_IN_DECL_TXT(name)                                                                        \
    const std::string in##name##Text = SentinelText(op, #name, "in", ZOT_SEARCH_KIND_TXT);                   \
    const char* in##name = in##name##Text.c_str();
#define SEARCH_TEST_IN_DECL_PATH(name)                                                                       \
    const std::string in##name##Text = SentinelText(op, #name, "in", ZOT_SEARCH_KIND_PATH);                  \
    const char* in##name = in##name##Text.c_str();
#define SEARCH_TEST_IN_DECL_OBJ(name)                                                                        \
    auto in##name##Owned = SentinelObject(op, #name, "in", "caller-name");                                   \
    ZOT_ConfigObj* in##name = in##name##Owned.get();

#define SEARCH_TEST_OUT_DECL(kind, name) SEARCH_TEST_OUT_DECL_##kind(name)
#define SEARCH_TEST_OUT_DECL_U32(name) uint32_t out##name##Value = 0;
#define SEARCH_TEST_OUT_DECL_U64(name) uint64_t out##name##Value = 0;
#define SEARCH_TEST_OUT_DECL_TXT(name) char out##name##Value[ZOT_SEARCH_TEXT_CAPACITY] = "";
#define SEARCH_TEST_OUT_DECL_PATH(name) SEARCH_TEST_OUT_DECL_TXT(name)
#define SEARCH_TEST_OUT_DECL_OBJ(name) ZOT_ConfigObj* out##name##Value = nullptr;

#define SEARCH_TEST_ARG_IN(kind, name) , in##name
#define SEARCH_TEST_ARG_OUT(kind, name) SEARCH_TEST_ARG_OUT_##kind(name)
#define SEARCH_TEST_ARG_OUT_U32(name) , &out##name##Value
#define SEARCH_TEST_ARG_OUT_U64(name) , &out##name##Value
#define SEARCH_TEST_ARG_OUT_TXT(name) , out##name##Value
#define SEARCH_TEST_ARG_OUT_PATH(name) , out##name##Value
#define SEARCH_TEST_ARG_OUT_OBJ(name) , &out##name##Value

#define SEARCH_TEST_IN_CHECK(kind, name) SEARCH_TEST_IN_CHECK_##kind(name)
#define SEARCH_TEST_IN_CHECK_U32(name)
#define SEARCH_TEST_IN_CHECK_U64(name)
#define SEARCH_TEST_IN_CHECK_TXT(name)
#define SEARCH_TEST_IN_CHECK_PATH(name)
#define SEARCH_TEST_IN_CHECK_OBJ(name)                                                                       \
    EXPECT_EQ(in##name->GetParent(), nullptr) << #name;                                                      \
    EXPECT_STREQ(in##name->GetName(), #name);                                                                \
    EXPECT_EQ(CheckObject(in##name, op, #name, "in"), "") << #name;

#define SEARCH_TEST_OUT_CHECK(kind, name) SEARCH_TEST_OUT_CHECK_##kind(name)
#define SEARCH_TEST_OUT_CHECK_U32(name) EXPECT_EQ(out##name##Value, SentinelU32(op, #name, "out")) << #name;
#define SEARCH_TEST_OUT_CHECK_U64(name) EXPECT_EQ(out##name##Value, SentinelU64(op, #name, "out")) << #name;
#define SEARCH_TEST_OUT_CHECK_TXT(name)                                                                      \
    EXPECT_EQ(std::string(out##name##Value), SentinelText(op, #name, "out", ZOT_SEARCH_KIND_TXT)) << #name;
#define SEARCH_TEST_OUT_CHECK_PATH(name) SEARCH_TEST_OUT_CHECK_TXT(name)
#define SEARCH_TEST_OUT_CHECK_OBJ(name)                                                                      \
    {                                                                                                        \
        std::unique_ptr<ZOT_ConfigObj> owned(out##name##Value);                                              \
        EXPECT_NE(owned, nullptr) << #name;                                                                  \
        if (owned) {                                                                                         \
            EXPECT_EQ(owned->GetParent(), nullptr) << #name;                                                 \
            EXPECT_STREQ(owned->GetName(), #name);                                                           \
            EXPECT_EQ(CheckObject(owned.get(), op, #name, "out"), "") << #name;                              \
        }                                                                                                    \
    }

#define SEARCH_TEST_CALL(Name, order, req, rep)                                                              \
    case ZOT_SEARCH_OP_##Name: {                                                                             \
        ZOT_PP_FOR_EACH(SEARCH_TEST_IN_DECL, ZOT_PP_UNPAREN req)                                             \
        ZOT_PP_FOR_EACH(SEARCH_TEST_OUT_DECL, ZOT_PP_UNPAREN rep)                                            \
        const int result =                                                                                   \
            client->Name(ZOT_SEARCH_LIST(order, req, rep, SEARCH_TEST_ARG_IN, SEARCH_TEST_ARG_OUT));         \
        EXPECT_EQ(result, expectSuccess ? 1 : 0);                                                            \
        ZOT_PP_FOR_EACH(SEARCH_TEST_IN_CHECK, ZOT_PP_UNPAREN req)                                            \
        if (result == 1) {                                                                                   \
            ZOT_PP_FOR_EACH(SEARCH_TEST_OUT_CHECK, ZOT_PP_UNPAREN rep)                                       \
        }                                                                                                    \
        return result;                                                                                       \
    }

// Calls operation op through the typed interface of client.
int CallTyped(ZOT_SearchClient* client, uint32_t op, bool expectSuccess) {
    switch (op) {
        ZOT_SEARCH_OPERATIONS(SEARCH_TEST_CALL)
    default:
        ADD_FAILURE() << "no operation " << op;
        return -1;
    }
}

class ZOT_SearchServerLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bed.Started()) << "server did not start: " << m_bed.m_error;
        m_client = m_bed.Connect();
        ASSERT_NE(m_client, nullptr);
        m_agent = m_bed.m_factory.Last();
        ASSERT_NE(m_agent, nullptr);
    }

    SearchTestBed m_bed;
    std::unique_ptr<ZOT_SearchClient> m_client;
    std::shared_ptr<RecordingAgent> m_agent;
};

TEST_F(ZOT_SearchServerLoopback, EveryOperationCarriesItsFieldsBothWays) {
    ZOT_CaptureLogSink log;
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op) {
        SCOPED_TRACE(g_zotSearchOperations[op].name);
        EXPECT_EQ(CallTyped(m_client.get(), op, true), 1);
        EXPECT_EQ(m_agent->Calls(op), 1u); // reached the agent's operation of the same name, once
    }
    EXPECT_EQ(m_agent->TotalCalls(), uint32_t(ZOT_SEARCH_OPERATION_COUNT));
    EXPECT_EQ(m_agent->Errors(), "");
    // The passwords of SetupSmtpServer, ConnectNetworkDrive and AddUser went both ways unlogged.
    for (const auto& entry : log.GetEntries())
        EXPECT_EQ(entry.text.find(".Password."), std::string::npos) << entry.text;
}

TEST_F(ZOT_SearchServerLoopback, RefusingAgentFailsEveryOperationWithoutFields) {
    m_agent->m_mode = AgentMode::kRefuse;
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op) {
        SCOPED_TRACE(g_zotSearchOperations[op].name);
        EXPECT_EQ(CallTyped(m_client.get(), op, false), 0);
    }
    // All but ImportReport: GetNextReportFileName was refused, so its name was never issued and the
    // import stops before the agent.
    EXPECT_EQ(m_agent->Calls(ZOT_SEARCH_OP_ImportReport), 0u);
    EXPECT_EQ(m_agent->TotalCalls(), uint32_t(ZOT_SEARCH_OPERATION_COUNT) - 1);
    // The reply of a refused call is "ERR" and carries nothing.
    auto raw = m_bed.ConnectRaw();
    ASSERT_NE(raw, nullptr);
    m_bed.m_factory.Last()->m_mode = AgentMode::kRefuse;
    ZOT_NetMessage request("DeleteCommand"), reply;
    request.GetData()->AddField("CommandId", uint32_t(7));
    ASSERT_TRUE(Exchange(raw.get(), &request, &reply));
    EXPECT_STREQ(reply.GetCommandName(), "ERR");
    EXPECT_EQ(reply.GetData()->GetFieldCount(), 0u);
}

TEST_F(ZOT_SearchServerLoopback, AgentThatLeavesOutputsUnsetAnswersZerosAndEmptyTexts) {
    m_agent->m_mode = AgentMode::kLeaveUnset;
    uint32_t count = 77;
    EXPECT_EQ(m_client->EnableAllSpaceMonitors(1, &count), 1);
    EXPECT_EQ(count, 0u);
    uint32_t type = 9;
    char version[260] = "x";
    char host[260] = "y";
    EXPECT_EQ(m_client->GetServerInfo(&type, version, host), 1);
    EXPECT_EQ(type, 0u);
    EXPECT_STREQ(version, "");
    EXPECT_STREQ(host, "");
    // An object output left null cannot be sent: the call fails.
    ZOT_ConfigObj* object = nullptr;
    EXPECT_EQ(m_client->GetCommandObj(1, &object), 0);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ZOT_SearchServerLoopback, NullAgentObjectFailsTheCallAndFreesTheOthers) {
    // GetStatusEx: the first two objects are made, the third stays null; the two must not leak (the
    // sanitizer build checks) and the client receives none.
    m_agent->m_mode = AgentMode::kNullLastObject;
    ZOT_ConfigObj* server = nullptr;
    ZOT_ConfigObj* commands = nullptr;
    ZOT_ConfigObj* monitors = nullptr;
    EXPECT_EQ(m_client->GetStatusEx(&server, &commands, &monitors), 0);
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(commands, nullptr);
    EXPECT_EQ(monitors, nullptr);
}

// Each request lacking one of its fields (or carrying it under another kind) is refused before the
// agent is asked.
TEST_F(ZOT_SearchServerLoopback, MissingRequestFieldIsRefusedBeforeTheAgent) {
    auto raw = m_bed.ConnectRaw();
    ASSERT_NE(raw, nullptr);
    auto agent = m_bed.m_factory.Last();
    int cases = 0;
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op) {
        const tagZOT_SEARCH_OPERATION& operation = g_zotSearchOperations[op];
        for (uint32_t missing = 0; missing < operation.requestCount; ++missing) {
            SCOPED_TRACE(std::string(operation.name) + " without " + operation.request[missing].name);
            ZOT_NetMessage request(operation.name), reply;
            for (uint32_t k = 0; k < operation.requestCount; ++k) {
                const tagZOT_SEARCH_FIELD& f = operation.request[k];
                if (k == missing) {
                    // Present under a wrong kind where that is possible: a text for an object, an object
                    // for a number or text.
                    if (f.kind == ZOT_SEARCH_KIND_OBJ)
                        request.GetData()->AddField(f.name, "not an object");
                    else
                        request.GetData()->AddConfigObj(f.name)->AddField("x", "1");
                    continue;
                }
                if (f.kind == ZOT_SEARCH_KIND_OBJ)
                    request.GetData()->AddConfigObj(f.name)->AddField("x", "1");
                else
                    request.GetData()->AddField(f.name, "1");
            }
            ASSERT_TRUE(Exchange(raw.get(), &request, &reply));
            EXPECT_STREQ(reply.GetCommandName(), "ERR");
            ++cases;
        }
    }
    EXPECT_GT(cases, 100); // the table has well over a hundred request fields
    EXPECT_EQ(agent->TotalCalls(), 0u);
}

TEST_F(ZOT_SearchServerLoopback, UnknownAndCaseVariantNamesAreRefused) {
    ZOT_CaptureLogSink log;
    auto raw = m_bed.ConnectRaw();
    ASSERT_NE(raw, nullptr);
    auto agent = m_bed.m_factory.Last();
    for (const char* name : {"startcommand", "STARTCOMMAND", "StartCommand ", " StartCommand",
                             "StartCommandX", "StartComman", "", "OK", "ERR", "DoCommand"}) {
        SCOPED_TRACE(name);
        ZOT_NetMessage request(name), reply;
        request.GetData()->AddField("CommandId", uint32_t(1));
        request.GetData()->AddField("StartMode", uint32_t(0));
        request.GetData()->AddField("DebugLevel", uint32_t(0));
        ASSERT_TRUE(Exchange(raw.get(), &request, &reply));
        EXPECT_STREQ(reply.GetCommandName(), "ERR");
    }
    EXPECT_EQ(agent->TotalCalls(), 0u);
    EXPECT_TRUE(log.Contains("ZOT_NetServer::DoCommand: Invalid command - startcommand", 5));
}

TEST_F(ZOT_SearchServerLoopback, NamesSharingBucket232ReachTheirOwnHandlers) {
    const uint32_t ops[] = {ZOT_SEARCH_OP_LoginEx2, ZOT_SEARCH_OP_GetCommandCount,
                            ZOT_SEARCH_OP_SetBatchCommandObj};
    for (uint32_t op : ops)
        EXPECT_EQ(ZOT_SearchServer::BucketOf(g_zotSearchOperations[op].name), 232u);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(g_zotSearchOperations[ops[k]].name);
        EXPECT_EQ(CallTyped(m_client.get(), ops[k], true), 1);
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(m_agent->Calls(ops[j]), j <= k ? 1u : 0u);
    }
    for (uint32_t op : ops)
        EXPECT_EQ(CallTyped(m_client.get(), op, true), 1);
    EXPECT_EQ(m_agent->TotalCalls(), 6u);
}

TEST_F(ZOT_SearchServerLoopback, OverlongRequestTextIsRefusedNotCut) {
    // Cutting "victim" + 300 letters to 259 bytes could name another user: refused instead.
    const std::string name(300, 'u');
    EXPECT_EQ(m_client->DeleteUser(name.c_str()), 0);
    EXPECT_EQ(m_client->DeleteUser(std::string(259, 'u').c_str()), 1);
    EXPECT_EQ(m_agent->Calls(ZOT_SEARCH_OP_DeleteUser), 1u);
    // The path of GetDirectory has room for 4095 bytes.
    const std::string path = "/" + std::string(4000, 'p');
    ZOT_ConfigObj* directory = nullptr;
    uint32_t status = 0;
    m_agent->m_override = [&](uint32_t op, const void* const* in, void* const* out) {
        if (op != ZOT_SEARCH_OP_GetDirectory) return 0;
        if (*static_cast<const char* const*>(in[0]) != path) return 0;
        *static_cast<uint32_t*>(out[0]) = 1;
        *static_cast<ZOT_ConfigObj**>(out[1]) = new ZOT_ConfigObj("d");
        return 1;
    };
    EXPECT_EQ(m_client->GetDirectory(path.c_str(), "*", 4, 0, 1, &status, &directory), 1);
    delete directory;
    EXPECT_EQ(status, 1u);
}

TEST(ZOT_SearchServer, ConnectionWithoutAgentIsClosedAtOnce) {
    SearchTestBed bed;
    ASSERT_TRUE(bed.Started());
    bed.m_factory.m_refuseCreate = true;
    auto client = bed.Connect();
    // The connection may already be gone when Connect returns; either way no operation succeeds.
    if (client) {
        uint32_t count = 0;
        EXPECT_EQ(client->GetCommandCount(&count), 0);
        EXPECT_NE(client->GetStatusCode(), 0u);
    }
    EXPECT_GE(bed.m_factory.m_created.load(), 1);
}

TEST(ZOT_SearchServer, NameTableHasEveryOperationOnceInProtocolOrder) {
    std::set<std::string> names;
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op)
        EXPECT_TRUE(names.insert(g_zotSearchOperations[op].name).second) << g_zotSearchOperations[op].name;
    EXPECT_STREQ(g_zotSearchOperations[0].name, "GetDebugLog");
    EXPECT_STREQ(g_zotSearchOperations[ZOT_SEARCH_OP_StartCommand].name, "StartCommand");
    EXPECT_EQ(uint32_t(ZOT_SEARCH_OP_StartCommand), 46u);
    EXPECT_STREQ(g_zotSearchOperations[ZOT_SEARCH_OPERATION_COUNT - 1].name, "DeleteAllUsers");
}

// ---- The dispatch template on its own ------------------------------------------------------------------

class Owner;
class OwnerServer : public ZOT_NetServer<Owner> {
public:
    using ZOT_NetServer<Owner>::ZOT_NetServer;
};

class Owner {
public:
    int First(ZOT_NetServerAgent*, ZOT_NetMessage*, ZOT_NetMessage* reply) {
        reply->SetCommandName("OK");
        reply->GetData()->AddField("Which", "first");
        return 1;
    }
    int Second(ZOT_NetServerAgent*, ZOT_NetMessage*, ZOT_NetMessage* reply) {
        reply->GetData()->AddField("Which", "second");
        return 0;
    }
    uint32_t GetLoginMode() { return 1; }
};

TEST(ZOT_NetServer, FirstRegistrationWinsAndFailedRepliesAreEmptied) {
    ZOT_CaptureLogSink log;
    TempDir dir;
    Owner owner;
    tagZOT_NET_SERVER_OPTIONS options;
    options.configDir = dir.Path() + "/config";
    options.bindAddress = "127.0.0.1";
    uint32_t error = 0;
    OwnerServer server(&owner, "1", 0, &error, options);
    ASSERT_TRUE(server.IsValid());
    EXPECT_EQ(server.RegisterCommand("Twice", &Owner::First), 1);
    EXPECT_EQ(server.RegisterCommand("Twice", &Owner::Second), 1);
    EXPECT_EQ(server.RegisterCommand("Fails", &Owner::Second), 1);
    EXPECT_EQ(server.RegisterCommand(nullptr, &Owner::First), 1);
    EXPECT_EQ(server.RegisterCommand("Null", nullptr), 0);
    EXPECT_TRUE(log.Contains("Invalid callback function !!!", 5));
    EXPECT_EQ(server.GetBucketsInUse(), 2u);
    EXPECT_EQ(server.GetServerLoginMode(), 1u);

    ZOT_NetMessage request("Twice"), reply("ERR");
    EXPECT_EQ(server.DoCommand(nullptr, &request, &reply), 1);
    std::string which;
    EXPECT_TRUE(reply.GetData()->GetField("Which", &which));
    EXPECT_EQ(which, "first");

    request.Init("Fails");
    reply.Init("ERR");
    EXPECT_EQ(server.DoCommand(nullptr, &request, &reply), 0);
    EXPECT_EQ(reply.GetData()->GetFieldCount(), 0u);

    request.Init("Null");
    EXPECT_EQ(server.DoCommand(nullptr, &request, &reply), 0);
}

} // namespace

namespace {

// ImportReport takes only a name that GetNextReportFileName issued to the same connection, and each
// name once; anything else is refused before the agent is asked.
TEST_F(ZOT_SearchServerLoopback, ImportReportTakesOnlyNamesIssuedToTheConnection) {
    ZOT_CaptureLogSink log;
    std::atomic<uint32_t> issuedCount{0};
    auto serve = [&](uint32_t op, const void* const* in, void* const* out) {
        if (op == ZOT_SEARCH_OP_GetNextReportFileName) {
            snprintf(static_cast<char*>(out[0]), ZOT_SEARCH_TEXT_CAPACITY, "/reports/incoming-%u.qvr",
                     issuedCount.fetch_add(1));
            return 1;
        }
        if (op == ZOT_SEARCH_OP_ImportReport) {
            EXPECT_EQ(std::string(*static_cast<const char* const*>(in[1])).rfind("/reports/incoming-", 0),
                      0u);
            *static_cast<uint32_t*>(out[1]) = 41;
            return 1;
        }
        return 0;
    };
    m_agent->m_override = serve;
    auto other = m_bed.Connect();
    ASSERT_NE(other, nullptr);
    auto otherAgent = m_bed.m_factory.Last();
    otherAgent->m_override = serve;

    char mine[ZOT_SEARCH_TEXT_CAPACITY] = "";
    char theirs[ZOT_SEARCH_TEXT_CAPACITY] = "";
    ASSERT_EQ(m_client->GetNextReportFileName(mine), 1);
    ASSERT_EQ(other->GetNextReportFileName(theirs), 1);
    struct Case {
        const char* what;
        ZOT_SearchClient* client;
        std::string file;
        int result;
    } cases[] = {
        {"never issued", m_client.get(), "/reports/incoming-7.qvr", 0},
        {"issued to another connection", m_client.get(), theirs, 0},
        {"a name outside the reports", m_client.get(), "/etc/shadow", 0},
        {"issued here", m_client.get(), mine, 1},
        {"the same name again", m_client.get(), mine, 0},
        {"the other's own", other.get(), theirs, 1},
    };
    uint32_t expectedCalls = 0;
    for (const Case& c : cases) {
        uint32_t status = 0, id = 0;
        EXPECT_EQ(c.client->ImportReport(0, c.file.c_str(), &status, &id), c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(id, 41u) << c.what;
        }
        expectedCalls += c.result;
    }
    EXPECT_EQ(m_agent->Calls(ZOT_SEARCH_OP_ImportReport) + otherAgent->Calls(ZOT_SEARCH_OP_ImportReport),
              expectedCalls);
    // A connection that keeps asking holds only the latest names: the oldest are forgotten.
    char first[ZOT_SEARCH_TEXT_CAPACITY] = "";
    char latest[ZOT_SEARCH_TEXT_CAPACITY] = "";
    ASSERT_EQ(m_client->GetNextReportFileName(first), 1);
    for (size_t k = 0; k < ZOT_NetServerAgent::kMaxIssuedNames; ++k)
        ASSERT_EQ(m_client->GetNextReportFileName(latest), 1);
    uint32_t status = 0, id = 0;
    EXPECT_EQ(m_client->ImportReport(0, first, &status, &id), 0);
    EXPECT_EQ(m_client->ImportReport(0, latest, &status, &id), 1);
    EXPECT_TRUE(log.Contains("/etc/shadow was not issued to connection", 4));
}

// Connections served at once: each client thread calls its own operations; every call reaches its own
// connection's agent, and the factory is asked from all connection threads together.
TEST(ZOT_SearchServerThreads, ConnectionsAreServedSideBySide) {
    SearchTestBed bed;
    ASSERT_TRUE(bed.Started());
    constexpr int kClients = 6;
    constexpr uint32_t kRounds = 20;
    std::vector<std::unique_ptr<ZOT_SearchClient>> clients;
    std::vector<std::shared_ptr<RecordingAgent>> agents;
    for (int k = 0; k < kClients; ++k) {
        clients.push_back(bed.Connect());
        ASSERT_NE(clients.back(), nullptr);
        agents.push_back(bed.m_factory.Last());
    }
    // ImportReport takes only a name issued to the connection: each client gets its own first.
    char issued[ZOT_SEARCH_TEXT_CAPACITY];
    for (auto& client : clients)
        ASSERT_EQ(client->GetNextReportFileName(issued), 1);
    std::vector<std::thread> threads;
    std::vector<int> failures(kClients, 0);
    for (int k = 0; k < kClients; ++k) {
        threads.emplace_back([&, k] {
            for (uint32_t round = 0; round < kRounds; ++round) {
                // Each client walks its own path through the table.
                const uint32_t op = (uint32_t(k) * 19 + round * 7) % ZOT_SEARCH_OPERATION_COUNT;
                failures[k] += CallTyped(clients[k].get(), op, true) != 1;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int k = 0; k < kClients; ++k) {
        EXPECT_EQ(failures[k], 0) << "client " << k;
        EXPECT_EQ(agents[k]->TotalCalls(), kRounds + 1) << "client " << k;
        EXPECT_EQ(agents[k]->Errors(), "");
    }
    clients.clear();
}

} // namespace

// A request's tree gets what its operation needs: a plain request a handful of nodes, one that carries an
// object the codec's budget. A plain request padded past its budget closes the connection, logged with
// the limit, and costs no more than its frame.
TEST_F(ZOT_SearchServerLoopback, PlainRequestsGetAFewNodesAndUploadsMore) {
    struct Case {
        const char* name;
        uint32_t extraFields;
        bool served;
    };
    const Case cases[] = {
        {"DeleteCommand", 40, true},
        {"DeleteCommand", 100, false},
        {"SetCommandObj", 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.extraFields) + " fields more");
        auto raw = m_bed.ConnectRaw();
        ASSERT_NE(raw, nullptr);
        ZOT_NetMessage request(c.name), reply;
        request.GetData()->AddField("CommandId", uint32_t(7));
        ZOT_ConfigObj* object = request.GetData()->AddConfigObj("CommandObj");
        for (uint32_t i = 0; i < c.extraFields; ++i)
            object->AddField(("Padding" + std::to_string(i)).c_str(), "value");
        ZOT_CaptureLogSink log;
        EXPECT_EQ(Exchange(raw.get(), &request, &reply), c.served);
        if (!c.served) {
            EXPECT_TRUE(
                log.Contains(std::string("ZOT_NetTransport::DecodeMessage: ") + c.name + " from ", 4));
            EXPECT_TRUE(log.Contains("refused: more than " +
                                         std::to_string(ZOT_SearchServer::PLAIN_REQUEST_NODES) + " nodes in ",
                                     4));
        }
    }
}
