/*
 * Runs a real client against a command server in the same process over loopback, and checks how
 * calls become requests and how replies become results. The fixture starts the server and connects
 * the client; a test then scripts a reply with Answer, makes one call and reads back what the
 * server recorded. The script and the recorded request are shared between the test body and the
 * server's handler, so one mutex guards both. A script has to be in place before the call it
 * answers and stays in force until the next one replaces it. Only the latest request is kept, so
 * it must be inspected before another call is made.
 */
#include "libtrov/protocol/ZOT_SearchClient.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_VirtualCmdServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A command server that keeps a copy of the last request and answers with what the test scripts.
class ScriptedServer : public ZOT_VirtualCmdServer {
public:
    ScriptedServer(const tagZOT_NET_SERVER_OPTIONS& options)
        : ZOT_VirtualCmdServer("1", 0, &m_error, options) {}
    // Stopping here, not in the base destructor, matters: the base destructor runs after m_lock,
    // m_script and m_last are gone, and a request still being handled would use them.
    ~ScriptedServer() override { StopAll(); }

    // Records first and answers second, so a test that has seen its reply finds the matching
    // request already stored. Without a script the reply goes out as it came in, and the return
    // value is 1 in either case.
    int DoCommand(ZOT_NetServerAgent* agent, ZOT_NetMessage* request, ZOT_NetMessage* reply) override {
        agent->SetAuthenticated(1);
        std::function<void(ZOT_NetMessage*)> script;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lastName = request->GetCommandName();
            // The request's data belongs to the request, so a clone is kept for the test to read
            // after the handler has returned.
            m_last.reset(request->GetData()->Clone());
            ++m_requests;
            // The script is copied under the lock but called outside it. It can therefore take its
            // time, or be replaced meanwhile, without blocking the accessors.
            script = m_script;
        }
        if (script) script(reply);
        return 1;
    }

    void Script(std::function<void(ZOT_NetMessage*)> script) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_script = std::move(script);
    }
    // The names of the last request's children in order, as "A,B,C".
    std::string LastFields() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string names;
        // Walks only the top level. An object child is marked with "{}", so a request with an
        // object Config and a number Flags reads "Config{},Flags". Before the first request the
        // result is empty.
        for (ZOT_Field* f = m_last ? m_last->GetHead() : nullptr; f; f = f->GetNext())
            names += std::string(names.empty() ? "" : ",") + f->GetName() + (f->IsConfigObj() ? "{}" : "");
        return names;
    }
    std::string LastName() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lastName;
    }
    // Gives the value as text, so a number sent as 12 is compared with "12". Before the first
    // request the result is empty.
    std::string LastValue(const char* field) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string value;
        if (m_last) m_last->GetField(field, &value);
        return value;
    }
    // Counts each handled request. Equal counts before and after a call show that the call was
    // refused on the client's side.
    int Requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

    uint32_t m_error = 0;

private:
    std::mutex m_lock;
    std::function<void(ZOT_NetMessage*)> m_script;
    std::string m_lastName;
    std::unique_ptr<ZOT_ConfigObj> m_last;
    int m_requests = 0;
};

class ZOT_SearchClientEnvelope : public ::testing::Test {
protected:
    void SetUp() override {
        tagZOT_NET_SERVER_OPTIONS options;
        // The configuration and the pin file both lie in the test's own temporary directory, so no
        // state passes from one test to the next.
        options.configDir = m_dir.Path() + "/config";
        options.bindAddress = "127.0.0.1";
        m_server = std::make_unique<ScriptedServer>(options);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // connected client.
        ASSERT_TRUE(m_server->IsValid());
        ASSERT_TRUE(m_server->Lock(nullptr));
        m_client.GetNetTransport()->SetPinFile(m_dir.Path() + "/known-servers");
        uint32_t error = 0;
        ASSERT_EQ(m_client.Connect("127.0.0.1", m_server->GetPort(), test_wait::kPatienceMs, &error), 1)
            << error;
    }

    // Scripts replies named name whose payload build() fills.
    void Answer(const char* name, std::function<void(ZOT_ConfigObj*)> build = {}) {
        // The script outlives this call, so it keeps its own copy of the name instead of the
        // caller's pointer. An absent build leaves the payload without added fields, which is
        // enough for calls that have no outputs.
        std::string copy = name;
        m_server->Script([copy, build](ZOT_NetMessage* reply) {
            reply->SetCommandName(copy.c_str());
            if (build) build(reply->GetData());
        });
    }

    // Destruction runs in reverse order: the client goes first, then the server, and last the
    // directory both were given paths in.
    TempDir m_dir;
    std::unique_ptr<ScriptedServer> m_server;
    ZOT_SearchClient m_client;
};

// Each reply carries CommandCount 5, whatever its name, so the count shows whether the payload was
// read: 5 after a success, still 0 after "ERR". The near misses rule out a comparison that ignores
// case, trims blanks or looks only at the first three letters.
TEST_F(ZOT_SearchClientEnvelope, OnlyTheExactNameErrIsAFailure) {
    const struct {
        const char* name;
        int result;
    } cases[] = {{"OK", 1},   {"ok", 1},   {"Err", 1},  {"err", 1},
                 {"ERR ", 1}, {"ERRX", 1}, {" ERR", 1}, {"ERR", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.name, [](ZOT_ConfigObj* data) { data->AddField("CommandCount", uint32_t(5)); });
        uint32_t count = 0;
        EXPECT_EQ(m_client.GetCommandCount(&count), c.result);
        EXPECT_EQ(count, c.result ? 5u : 0u);
    }
}

TEST_F(ZOT_SearchClientEnvelope, RequestCarriesTheFieldsInTableOrder) {
    Answer("OK", [](ZOT_ConfigObj* data) { data->AddField("TaskId", uint32_t(99)); });
    uint32_t task = 0;
    EXPECT_EQ(m_client.StartCommand(12, 0, 0, &task), 1);
    EXPECT_EQ(task, 99u);
    EXPECT_EQ(m_server->LastName(), "StartCommand");
    EXPECT_EQ(m_server->LastFields(), "CommandId,StartMode,DebugLevel");
    EXPECT_EQ(m_server->LastValue("CommandId"), "12");

    // The object of SetUserConfig comes before its flags; texts are sent whole.
    ZOT_ConfigObj config("anything");
    // Theme sits inside the object and so does not show in LastFields. The object's own name
    // "anything" is replaced by the field name Config.
    config.AddField("Theme", "dark");
    Answer("OK");
    EXPECT_EQ(m_client.SetUserConfig(&config, 33795), 1);
    EXPECT_EQ(m_server->LastFields(), "Config{},Flags");
    EXPECT_EQ(m_server->LastValue("Flags"), "33795");

    Answer("OK", [](ZOT_ConfigObj* data) { data->AddField("UserId", uint32_t(4)); });
    uint32_t user = 0;
    // 400 characters is well beyond the 259 bytes at which reply texts are cut, so this shows that
    // the limit does not apply to requests.
    const std::string longPassword(400, 'p');
    EXPECT_EQ(m_client.AddUser("ann", longPassword.c_str(), 64, &user), 1);
    EXPECT_EQ(m_server->LastFields(), "UserName,Password,Permissions");
    EXPECT_EQ(m_server->LastValue("Password"), longPassword);

    // The one operation whose out-object comes first.
    Answer("OK", [](ZOT_ConfigObj* data) { data->AddConfigObj("SpaceMonListObj")->AddField("N", "1"); });
    ZOT_ConfigObj* list = nullptr;
    EXPECT_EQ(m_client.GetSpaceMonitorListObj(&list, 1), 1);
    // A returned object belongs to the caller, hence the unique_ptr around it.
    std::unique_ptr<ZOT_ConfigObj> owned(list);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(m_server->LastFields(), "AddRunTimeData");
    EXPECT_EQ(m_server->LastValue("AddRunTimeData"), "1");
}

// The caller's object travels under the field's name as the last child and is the caller's alone
// again afterwards, whatever the reply said.
TEST_F(ZOT_SearchClientEnvelope, CallerObjectIsLentAndReturned) {
    // The cases cover a full success, a reply named ERR, and an OK reply that lacks the outputs.
    // They steer only AddReportObj; SetCommandObj is answered with a plain OK each time.
    const struct {
        const char* reply;
        bool withFields;
        int result;
    } cases[] = {{"OK", true, 1}, {"ERR", false, 0}, {"OK", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + (c.withFields ? " with fields" : " without fields"));
        ZOT_ConfigObj command("MyCommand");
        command.AddField("Rule", "*.txt");
        Answer("OK");
        EXPECT_EQ(m_client.SetCommandObj(12, &command), 1);
        EXPECT_EQ(m_server->LastFields(), "CommandId,CommandObj{}");
        // The object lives on the stack, so a request still linked to it would point at a dead
        // object after this iteration. The name is not restored: "MyCommand" stays "CommandObj".
        EXPECT_EQ(command.GetParent(), nullptr);
        EXPECT_STREQ(command.GetName(), "CommandObj");

        // AddReportObj needs two reply fields: without them it fails, and still gives the object back.
        ZOT_ConfigObj report("Report");
        Answer(c.reply, [&c](ZOT_ConfigObj* data) {
            if (!c.withFields) return;
            data->AddField("pStatus", uint32_t(100145));
            data->AddField("pReportId", uint32_t(8));
        });
        uint32_t status = 0, id = 0;
        EXPECT_EQ(m_client.AddReportObj(0, &report, &status, &id), c.result);
        EXPECT_EQ(report.GetParent(), nullptr);
        EXPECT_STREQ(report.GetName(), "ReportObj");
        // The object was empty when lent, so a count of 0 shows that no field of the exchange was
        // left in it.
        EXPECT_EQ(report.GetFieldCount(), 0u);
        if (c.result) {
            EXPECT_EQ(status, 100145u);
            EXPECT_EQ(id, 8u);
        }
    }
    // A linked object cannot be lent: nothing is sent.
    ZOT_ConfigObj parent("P");
    ZOT_ConfigObj* child = parent.AddConfigObj("Child");
    // Taken once and compared after both refusals, so it covers the linked child and the null
    // pointer together.
    const int before = m_server->Requests();
    EXPECT_EQ(m_client.SetCommandObj(1, child), 0);
    EXPECT_EQ(child->GetParent(), &parent);
    EXPECT_EQ(m_client.SetCommandObj(1, nullptr), 0);
    EXPECT_EQ(m_server->Requests(), before);
}

TEST_F(ZOT_SearchClientEnvelope, OutputsMustAllBePresent) {
    // The fifth field is missing: the first four are written, the call fails.
    Answer("OK", [](ZOT_ConfigObj* data) {
        data->AddField("Status", uint32_t(1));
        data->AddField("LastTaskId", uint32_t(2));
        data->AddField("LastReportId", uint32_t(3));
        data->AddField("ResultCount", uint32_t(4));
    });
    // 77 is a marker: it survives only if the call leaves the fifth output alone. Callers must
    // check the result first, since earlier outputs may already hold new values.
    uint32_t v[5] = {0, 0, 0, 0, 77};
    EXPECT_EQ(m_client.GetCommandStatusEx(1, &v[0], &v[1], &v[2], &v[3], &v[4]), 0);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[3], 4u);
    EXPECT_EQ(v[4], 77u);

    // Objects are handed over only when all three are there.
    Answer("OK", [](ZOT_ConfigObj* data) {
        data->AddConfigObj("ServerStatus");
        data->AddConfigObj("CommandsStatus");
    });
    ZOT_ConfigObj* server = nullptr;
    ZOT_ConfigObj* commands = nullptr;
    ZOT_ConfigObj* monitors = nullptr;
    EXPECT_EQ(m_client.GetStatusEx(&server, &commands, &monitors), 0);
    // With objects, a partial result would leave the caller owning some of them after a failed
    // call. All three pointers therefore stay null and there is nothing to free.
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(commands, nullptr);
    EXPECT_EQ(monitors, nullptr);

    // A plain field does not stand for an object.
    Answer("OK", [](ZOT_ConfigObj* data) { data->AddField("CommandObj", "text"); });
    ZOT_ConfigObj* command = nullptr;
    EXPECT_EQ(m_client.GetCommandObj(1, &command), 0);
    EXPECT_EQ(command, nullptr);
}

TEST_F(ZOT_SearchClientEnvelope, FirstOfTwoSameNamedObjectsIsHandedOver) {
    Answer("OK", [](ZOT_ConfigObj* data) {
        data->AddConfigObj("CommandObj")->AddField("Which", "first");
        data->AddConfigObj("CommandObj")->AddField("Which", "second");
    });
    ZOT_ConfigObj* command = nullptr;
    ASSERT_EQ(m_client.GetCommandObj(1, &command), 1);
    std::unique_ptr<ZOT_ConfigObj> owned(command);
    std::string which;
    EXPECT_TRUE(owned->GetField("Which", &which));
    EXPECT_EQ(which, "first");
    // No parent means the object has been taken out of the reply, so it can outlive the reply and
    // be deleted by its new owner.
    EXPECT_EQ(owned->GetParent(), nullptr);

    // The next call starts from a fresh reply: GetCommandInfoList receives its own list.
    Answer("OK",
           [](ZOT_ConfigObj* data) { data->AddConfigObj("CommandListObj")->AddField("Which", "info"); });
    ZOT_ConfigObj* list = nullptr;
    ASSERT_EQ(m_client.GetCommandInfoList(&list), 1);
    std::unique_ptr<ZOT_ConfigObj> ownedList(list);
    EXPECT_TRUE(ownedList->GetField("Which", &which));
    EXPECT_EQ(which, "info");
}

TEST_F(ZOT_SearchClientEnvelope, LongReplyTextIsCutTo259Bytes) {
    const std::string name(300, 'n');
    Answer("OK", [&name](ZOT_ConfigObj* data) { data->AddField("ReportFileName", name.c_str()); });
    // 260 bytes hold 259 characters and the terminating zero. The 300-character name is shortened
    // and the call still succeeds; only a null buffer makes it fail.
    char buffer[260];
    EXPECT_EQ(m_client.GetReportFileName(3, buffer), 1);
    EXPECT_EQ(std::string(buffer), name.substr(0, 259));
    EXPECT_EQ(m_client.GetReportFileName(3, nullptr), 0);
}

TEST(ZOT_SearchClient, BeforeConnectNothingWorks) {
    ZOT_SearchClient client;
    EXPECT_EQ(client.IsValid(), 1u);
    EXPECT_EQ(client.IsLocal(), 0);
    // 65535 is the port reported while there is no connection, and the names are empty texts, not
    // null. IsValid is 1 all the same, so it says nothing about being connected.
    EXPECT_EQ(client.GetPort(), 65535);
    EXPECT_STREQ(client.GetName(), "");
    EXPECT_STREQ(client.GetFullName(), "");
    uint32_t count = 0;
    EXPECT_EQ(client.GetCommandCount(&count), 0);
    EXPECT_NE(client.GetStatusCode(), 0u);
    ZOT_ConfigObj config("c");
    EXPECT_EQ(client.SetProductConfig(&config), 0);
    // The lending rule holds without a connection too: the object comes back unlinked from a call
    // that could not be sent.
    EXPECT_EQ(config.GetParent(), nullptr);

    // A failed connect leaves the names as they were.
    client.GetNetTransport()->SetPinFile("/nonexistent/known-servers");
    uint32_t error = 0;
    // Port 1 is expected to have no listener, and 200 keeps the attempt short if nothing answers.
    EXPECT_EQ(client.Connect("127.0.0.1", 1, 200, &error), 0);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(client.GetPort(), 65535);
    EXPECT_STREQ(client.GetFullName(), "");
}

TEST_F(ZOT_SearchClientEnvelope, ConnectNamesTheServer) {
    EXPECT_STREQ(m_client.GetName(), "127.0.0.1");
    EXPECT_EQ(std::string(m_client.GetFullName()), "127.0.0.1:" + std::to_string(m_server->GetPort()));
    EXPECT_EQ(m_client.GetPort(), m_server->GetPort());
}

} // namespace
