/*
 * Checks the login exchange and the typed calls of the search client against servers that run in
 * the same process as the client. A recording agent receives each operation as arrays of pointers
 * to its arguments; a test gives it an override that fills the out-slots, calls the client and
 * compares the typed result. For logins, InstallLogin hooks the factory so that new agents get a
 * small login check of their own, which is why it must run before the client connects. Logins that
 * need the system's password check run in a child copy of the program, which prints one line and
 * exits before any test starts.
 */
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "common/PamWrapperTest.h"
#include "common/WaitFor.h"
#include "libkor/files/ZOT_Directory.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/protocol/ZOT_SearchLogin.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "trov/SearchTestBed.h"
#include "trov/reports/StoreTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

using namespace search_test;

namespace {

// ---- A server-side login as the agent will do it --------------------------------------------------------
// Users the test server knows: name -> (password, id, permissions).
struct KnownUser {
    const char* name;
    const char* password;
    uint32_t id;
    uint32_t permissions;
};
// The id and permissions go into the login reply. The password counts only in mode 2, since mode 1
// asks the system. A name not listed here is reported with id 0xFFFFFFFF and permissions 0.
constexpr KnownUser kUsers[] = {{"alice", "s3cret pass", 3, 0x4FF}, {"bob", "hunter2", 4, 64}};

// What the last login request looked like to the server.
struct SeenLogin {
    // Held while one login is handled from start to finish, so two logins cannot mix their
    // records.
    std::mutex lock;
    bool clearTextVisible = false; // a field readable before deciphering
    std::string fields;            // names after deciphering, "A,B,C"
};

// kFlipByte damages the enciphered reply, kWrongKey enciphers it under the request key, and
// kNoPermissions sends a well-formed reply that lacks one field.
enum class ReplyFault { kNone, kFlipByte, kWrongKey, kNoPermissions };

// Installs a LoginEx2 on every new agent: deciphers, checks the password (mode 1: through the system's
// logon; mode 2: the signature over the stored password) and answers enciphered.
void InstallLogin(SearchTestBed& bed, SeenLogin* seen, ReplyFault fault = ReplyFault::kNone) {
    // The mode is copied now, so changing m_loginMode later alters what the client is told but not
    // how this check works. RunLoginChild depends on that.
    const uint32_t mode = bed.m_factory.m_loginMode;
    bed.m_factory.m_prepare = [seen, fault, mode](RecordingAgent& agent) {
        // The override is stored in the agent it points to, so the pointer is valid whenever the
        // override runs. SeenLogin is held by pointer as well and must exist for as long as logins
        // can arrive.
        RecordingAgent* self = &agent;
        agent.m_override = [seen, fault, mode, self](uint32_t op, const void* const* in, void* const* out) {
            // Other operations keep the agent's ordinary answers, so a test can make further calls
            // on the same connection.
            if (op != ZOT_SEARCH_OP_LoginEx2) return self->Answer(op, in, out);
            ZOT_ConfigObj* data = *static_cast<ZOT_ConfigObj* const*>(in[0]);
            ZOT_NetTransport* transport = self->m_connection->GetTransport();
            std::lock_guard<std::mutex> guard(seen->lock);
            // This has to look at the data before Decrypt, which works in place and brings the
            // plain fields back.
            seen->clearTextVisible = data->IsFieldExists("UserName") || data->IsFieldExists("Password") ||
                                     data->IsFieldExists("AuthSig");
            char key[ZOT_LOGIN_KEY_CAPACITY];
            if (!ZOT_BuildLoginRequestKey(transport, key, sizeof(key)) || !data->Decrypt(key, 0, 0)) return 0;
            seen->fields.clear();
            for (ZOT_Field* f = data->GetHead(); f; f = f->GetNext())
                seen->fields += std::string(seen->fields.empty() ? "" : ",") + f->GetName();
            std::string user, password, signature;
            data->GetField("UserName", &user);
            const KnownUser* known = nullptr;
            for (const KnownUser& k : kUsers)
                if (user == k.name) known = &k;
            // Stays 0 unless a check below succeeds. A refused login is still a successful
            // operation: the override returns 1 and the refusal travels in LoginStatus.
            uint32_t status = 0;
            // This branch does not ask for a known user. A name outside the table goes to the
            // system logon like any other and is refused there.
            if (mode == 1 && data->GetField("Password", &password)) {
                uint32_t error = 0;
                status = ZOT_LogonUser(user.c_str(), password.c_str(), 0, &error);
            } else if (mode == 2 && known && data->GetField("AuthSig", &signature)) {
                char expected[65];
                // The two times come from this connection's transport, so the same user and
                // password give another signature when the times differ. Client and server must
                // use the same pair or the comparison fails.
                ZOT_BuildLoginSignature(known->name, known->password, transport->GetServerStartTime(),
                                        transport->GetServerConnectTime(), expected, sizeof(expected));
                status = signature == expected;
            }
            auto results = std::make_unique<ZOT_ConfigObj>("LoginResults");
            results->AddField("LoginStatus", status);
            results->AddField("ClientUserId", known ? known->id : 0xFFFFFFFFu);
            if (fault != ReplyFault::kNoPermissions)
                results->AddField("Permissions", known ? known->permissions : 0u);
            // The client deciphers with the reply key, so a reply enciphered under the request key
            // has intact bytes but cannot be opened.
            if (fault == ReplyFault::kWrongKey)
                ZOT_BuildLoginRequestKey(transport, key, sizeof(key));
            else
                ZOT_BuildLoginReplyKey(transport, key, sizeof(key));
            if (!results->Encrypt(key, 0, 0)) return 0;
            if (fault == ReplyFault::kFlipByte) {
                // After Encrypt the first child holds the enciphered bytes. They are copied out of
                // the view before SetValue replaces the storage the view refers to. One bit in the
                // middle changes and the length stays the same.
                ZOT_Field* sealed = results->GetHead();
                std::string bytes(sealed->GetValueView());
                bytes[bytes.size() / 2] ^= 0x01;
                sealed->SetValue(bytes.data(), uint32_t(bytes.size()));
            }
            *static_cast<ZOT_ConfigObj**>(out[0]) = results.release();
            return 1;
        };
    };
}

// The starting values are markers: a result of -1 means no connection was made, and 99 means the
// client never wrote that output.
struct LoginResult {
    int result = -1;
    uint32_t status = 99, userId = 99, permissions = 99;
};

// Each login uses a new connection, closed on return, so consecutive logins in a test share only
// the server.
LoginResult LoginAs(SearchTestBed& bed, const char* user, const char* password) {
    LoginResult r;
    auto client = bed.Connect<ZOT_SearchInterface>();
    if (!client) return r;
    r.result = client->Login(user, password, &r.status, &r.userId, &r.permissions);
    return r;
}

// ---- Signature and password modes in this process
// ----------------------------------------------------------

TEST(ZOT_SearchInterfaceLogin, SignatureModeSendsOnlyTheSignature) {
    // Created before the server bed, so it also captures what is logged during start and connect.
    // The loop at the end goes through all of it.
    ZOT_CaptureLogSink log;
    SearchTestBed bed(2);
    ASSERT_TRUE(bed.Started());
    SeenLogin seen;
    InstallLogin(bed, &seen);

    LoginResult ok = LoginAs(bed, "alice", "s3cret pass");
    EXPECT_EQ(ok.result, 1);
    EXPECT_EQ(ok.status, 1u);
    EXPECT_EQ(ok.userId, 3u);
    EXPECT_EQ(ok.permissions, 0x4FFu);
    EXPECT_FALSE(seen.clearTextVisible);
    EXPECT_EQ(seen.fields, "HostName,UserName,AuthSig");

    // A wrong password: the exchange works, the login is refused.
    LoginResult refused = LoginAs(bed, "alice", "S3cret pass");
    // The two values answer different questions: the result says whether the exchange worked, the
    // status whether the server accepted the user.
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.status, 0u);

    for (const auto& entry : log.GetEntries()) {
        // The search is case-sensitive and the two attempts differ in their first letter, so both
        // spellings are looked for.
        EXPECT_EQ(entry.text.find("s3cret"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("S3cret"), std::string::npos) << entry.text;
    }
}

TEST(ZOT_SearchInterfaceLogin, SignatureDiffersPerConnection) {
    char a[65], b[65], c[65];
    ASSERT_EQ(ZOT_BuildLoginSignature("alice", "pw", 10, 20, a, sizeof(a)), 1);
    ASSERT_EQ(ZOT_BuildLoginSignature("alice", "pw", 10, 21, b, sizeof(b)), 1);
    ASSERT_EQ(ZOT_BuildLoginSignature("alice", "pw", 102, 0, c, sizeof(c)), 1);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(strlen(a), 64u);
    // "10" "20" and "102" "0" write the same text: the stamps are joined as the protocol fixes.
    EXPECT_STREQ(a, c);
    // The signature has 64 characters and needs a 65th byte for the terminating zero. A 64-byte
    // buffer is refused, not filled with a shortened text.
    EXPECT_EQ(ZOT_BuildLoginSignature("alice", "pw", 1, 2, a, 64), 0);
}

TEST(ZOT_SearchInterfaceLogin, ReplyThatDoesNotDecipherOrLacksAFieldIsRefused) {
    const struct {
        ReplyFault fault;
        const char* message;
    } cases[] = {{ReplyFault::kFlipByte, "ZOT_SearchInterface::Login: login results error"},
                 {ReplyFault::kWrongKey, "ZOT_SearchInterface::Login: login results error"},
                 {ReplyFault::kNoPermissions, "ZOT_SearchInterface::Login: cannot get user permissions"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new sink for each case matters because the first two expect the same message; a shared
        // one would let the second pass on the first one's entry.
        ZOT_CaptureLogSink log;
        SearchTestBed bed(2);
        ASSERT_TRUE(bed.Started());
        SeenLogin seen;
        InstallLogin(bed, &seen, c.fault);
        LoginResult r = LoginAs(bed, "alice", "s3cret pass");
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(log.Contains(c.message, 5));
        if (c.fault == ReplyFault::kNoPermissions) {
            // The outputs are written one by one, so status and user id are already set when the
            // missing permissions make the call fail. A status of 1 therefore means nothing unless
            // the result is 1 too.
            EXPECT_EQ(r.status, 1u);
            EXPECT_EQ(r.userId, 3u);
            EXPECT_EQ(r.permissions, 99u);
        } else {
            EXPECT_EQ(r.status, 99u);
        }
    }
}

TEST(ZOT_SearchInterfaceLogin, UnknownModeSendsNothing) {
    ZOT_CaptureLogSink log;
    SearchTestBed bed(3);
    ASSERT_TRUE(bed.Started());
    auto client = bed.Connect<ZOT_SearchInterface>();
    ASSERT_NE(client, nullptr);
    // The client learns the mode from the server while connecting, so Login can decline it without
    // sending a request.
    EXPECT_EQ(client->GetNetTransport()->GetServerLoginMode(), 3u);
    uint32_t status = 0, id = 0, permissions = 0;
    EXPECT_EQ(client->Login("alice", "s3cret pass", &status, &id, &permissions), 0);
    EXPECT_TRUE(log.Contains("ZOT_SearchInterface::Login: invaid server login mode - 3", 5));
    // Checked before the next call, which would itself be counted.
    EXPECT_EQ(bed.m_factory.Last()->TotalCalls(), 0u);
    // The connection stays usable.
    uint32_t count = 0;
    EXPECT_EQ(client->GetCommandCount(&count), 1);
}

// ---- Modes 0 and 1 through PAM
// ------------------------------------------------------------------------------ PAM runs in a child copy of
// this test program with pam_wrapper preloaded and a private service file; the child runs a server of the
// given mode and a client, prints "<result> <status> <agent logins>".

int RunLoginChild() {
    // These variables mark the process as a login child. If one is absent the function returns 0
    // and the program goes on as an ordinary test run.
    const char* mode = getenv("TROV_PROTO_LOGIN_MODE");
    const char* user = getenv("TROV_PROTO_LOGIN_USER");
    const char* password = getenv("TROV_PROTO_LOGIN_PASSWORD");
    if (!mode || !user || !password) return 0;
    const uint32_t announced = uint32_t(atoi(mode));
    int result = -1;
    uint32_t status = 99, logins = 99;
    {
        // Mode 0 is checked on the client; the server then checks the password like mode 1.
        SearchTestBed bed(announced);
        if (bed.Started()) {
            SeenLogin seen;
            // InstallLogin copies the mode, so it is set to 1 just for that call and then put back
            // for the client to see. With an announced mode of 0 the override would otherwise
            // match neither branch and refuse everybody.
            bed.m_factory.m_loginMode = 1;
            InstallLogin(bed, &seen);
            bed.m_factory.m_loginMode = announced;
            if (auto client = bed.Connect<ZOT_SearchInterface>()) {
                uint32_t id = 0, permissions = 0;
                result = client->Login(user, password, &status, &id, &permissions);
                // Tells a refusal by the server (one call) from a refusal by the client (none).
                logins = bed.m_factory.Last()->Calls(ZOT_SEARCH_OP_LoginEx2);
            }
        }
    }
    // Printed after the block has closed, so client and server are already shut down; _exit below
    // runs no destructors.
    printf("%d %u %u\n", result, status, logins);
    // _exit does not flush stdio buffers, so without this the line could be lost when stdout is a
    // pipe.
    fflush(stdout);
    _exit(0);
}

// Initialising this constant runs the child before main, so the child never reaches the test
// runner. In an ordinary run it is simply 0.
[[maybe_unused]] const int g_loginChild = RunLoginChild();

class ZOT_SearchInterfacePam : public PamWrapperTest {
protected:
    void SetUp() override {
        PamWrapperTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested for
        // here before the service file is written.
        if (IsSkipped()) return;
        WriteService(ZOT_LOGON_SERVICE, std::string("alice:s3cret pass:") + ZOT_LOGON_SERVICE + "\n");
    }

    // "<result> <status> <agent logins>" of a login in the child.
    std::string Login(int mode, const char* user, const char* password) {
        // All three variables must be passed, because RunLoginChild takes the process for an
        // ordinary test run if one is missing.
        return RunChild({{"TROV_PROTO_LOGIN_MODE", std::to_string(mode)},
                         {"TROV_PROTO_LOGIN_USER", user},
                         {"TROV_PROTO_LOGIN_PASSWORD", password}},
                        "login");
    }
};

TEST_F(ZOT_SearchInterfacePam, PasswordModeIsCheckedByTheSystemLogon) {
    // "1 1 1" reads: the exchange worked, the login was accepted, the agent saw one login. The
    // refusals below read "1 0 1", as they too are decided on the server. The last one gives a
    // valid password under a name the service file does not list.
    EXPECT_EQ(Login(1, "alice", "s3cret pass"), "1 1 1");
    EXPECT_EQ(Login(1, "alice", "wrong"), "1 0 1");
    EXPECT_EQ(Login(1, "mallory", "s3cret pass"), "1 0 1");
}

TEST_F(ZOT_SearchInterfacePam, OsModeChecksOnTheClientFirstAndSendsNothingWhenRefused) {
    EXPECT_EQ(Login(0, "alice", "s3cret pass"), "1 1 1");
    // "0 99 0": Login failed, the status was never written and no LoginEx2 arrived. The accepted
    // login above still reaches the agent once, so passing the client's check does not replace the
    // server's.
    EXPECT_EQ(Login(0, "alice", "wrong"), "0 99 0");
}

// ---- Typed wrappers
// ------------------------------------------------------------------------------------------

class ZOT_SearchInterfaceWrappers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bed.Started());
        m_client = m_bed.Connect<ZOT_SearchInterface>();
        ASSERT_NE(m_client, nullptr);
        // Fetched after connecting, because the agent comes into being with the connection. The
        // tests can then change its override directly, without the factory hook.
        m_agent = m_bed.m_factory.Last();
    }

    SearchTestBed m_bed;
    std::unique_ptr<ZOT_SearchInterface> m_client;
    std::shared_ptr<RecordingAgent> m_agent;
};

TEST_F(ZOT_SearchInterfaceWrappers, CommandInfoListHoldsExactlyTheServersCommands) {
    m_agent->m_override = [](uint32_t op, const void* const*, void* const* out) {
        if (op != ZOT_SEARCH_OP_GetCommandInfoList) return 0;
        auto list = std::make_unique<ZOT_ConfigObj>("x");
        // The ids are deliberately out of order: the expected text "9=…;2=…;5=…" shows that the
        // server's order is kept.
        for (uint32_t id : {9u, 2u, 5u}) {
            ZOT_ConfigObj* c = list->AddConfigObj("Command");
            c->AddField("Id", id);
            c->AddField("Name", ("name-" + std::to_string(id)).c_str());
        }
        *static_cast<ZOT_ConfigObj**>(out[0]) = list.release();
        return 1;
    };
    ZOT_List<uint32_t> list(100);
    // Leftovers from earlier use. Id 2 also comes from the server, so its old name "older" would
    // show up if the list were merged and not replaced.
    list.AddItemToTail(1u, "old");
    list.AddItemToTail(2u, "older");
    ASSERT_EQ(m_client->GetCommandInfoList(&list), 1);
    ASSERT_EQ(list.Count(), 3u);
    std::string seen;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        seen += std::to_string(item->GetData()) + "=" + item->GetName() + ";";
        // The command id is stored as the item's data; the item's own id stays at 0xFFFFFFFF and
        // cannot be used to look up a command.
        EXPECT_EQ(item->GetId(), 0xFFFFFFFFu);
    }
    EXPECT_EQ(seen, "9=name-9;2=name-2;5=name-5;");

    m_agent->m_mode = AgentMode::kRefuse;
    // The override has to be cleared for the refusing mode to decide the answer.
    m_agent->m_override = nullptr;
    ZOT_CaptureLogSink log;
    EXPECT_EQ(m_client->GetCommandInfoList(&list), 0);
    // The three entries from the first call are gone after the failure, so a caller is not left
    // with an outdated list.
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(log.Contains("ZOT_SearchInterface::GetCommandInfoList: Cannot get command info list", 5));
}

TEST_F(ZOT_SearchInterfaceWrappers, PeriodicJobsAreEmptiedEvenWhenTheCallFails) {
    ZOT_PeriodicJobs jobs;
    ZOT_PeriodicJob* job = nullptr;
    // One job is put in first, since an empty collection could not show that the failing call
    // clears it.
    ASSERT_EQ(jobs.AddJobA("nightly", &job), 1);
    m_agent->m_mode = AgentMode::kRefuse;
    ZOT_CaptureLogSink log;
    EXPECT_EQ(m_client->GetPeriodicJobs(&jobs), 0);
    EXPECT_EQ(jobs.Count(), 0u);
    EXPECT_TRUE(
        log.Contains("ZOT_SearchInterface::GetPeriodicJobs: cannot get periodic jobs config object", 5));
}

TEST_F(ZOT_SearchInterfaceWrappers, DirectoryStatusOtherThanOneFails) {
    uint32_t answer = 5;
    m_agent->m_override = [&answer](uint32_t op, const void* const*, void* const* out) {
        if (op != ZOT_SEARCH_OP_GetDirectory) return 0;
        *static_cast<uint32_t*>(out[0]) = answer;
        *static_cast<ZOT_ConfigObj**>(out[1]) = new ZOT_ConfigObj("Directory");
        // The agent reports success and delivers an object, yet the client's call returns 0: only
        // a directory status of 1 counts. The 5 is still passed on, so the caller can tell the
        // reason.
        return 1;
    };
    ZOT_Directory directory;
    uint32_t status = 77;
    EXPECT_EQ(m_client->GetDirectory("/nowhere", "*", 4, 0, 1, &status, &directory), 0);
    EXPECT_EQ(status, 5u);
    // A refused call reports 0.
    m_agent->m_override = nullptr;
    m_agent->m_mode = AgentMode::kRefuse;
    // Set back to 77 so that the 0 expected below must have been written by the refused call.
    status = 77;
    EXPECT_EQ(m_client->GetDirectory("/nowhere", "*", 4, 0, 1, &status, &directory), 0);
    EXPECT_EQ(status, 0u);
}

TEST_F(ZOT_SearchInterfaceWrappers, CommandTravelsBothWays) {
    std::unique_ptr<ZOT_ConfigObj> stored;
    m_agent->m_override = [&stored](uint32_t op, const void* const* in, void* const* out) {
        if (op == ZOT_SEARCH_OP_SetCommandObj) {
            // in[0] is the command id and in[1] the object. The object is only lent for the call,
            // so a clone is stored.
            stored.reset((*static_cast<ZOT_ConfigObj* const*>(in[1]))->Clone());
            return 1;
        }
        // Hands out another clone, because the receiver takes ownership and the stored one must
        // remain. Before anything has been stored the operation is refused.
        if (op == ZOT_SEARCH_OP_GetCommandObj && stored) {
            *static_cast<ZOT_ConfigObj**>(out[0]) = stored->Clone();
            return 1;
        }
        return 0;
    };
    ZOT_SearchCommand sent;
    ASSERT_EQ(sent.SetName("Large videos"), 1);
    ASSERT_EQ(m_client->SetCommand(12, &sent), 1);
    ZOT_SearchCommand received;
    ASSERT_EQ(m_client->GetCommand(12, &received), 1);
    EXPECT_STREQ(received.GetName(), "Large videos");
}

TEST_F(ZOT_SearchInterfaceWrappers, ReportIndexIsRebuiltFromTheServersRecords) {
    m_agent->m_override = [](uint32_t op, const void* const* in, void* const* out) {
        // Only index 0 is answered; the request for index 1 at the end of the test is refused by
        // this same line.
        if (op != ZOT_SEARCH_OP_GetReportIndexObj || *static_cast<const uint32_t*>(in[0]) != 0) return 0;
        *static_cast<uint32_t*>(out[0]) = 17;
        auto tree = std::make_unique<ZOT_ConfigObj>("ReportIndex");
        for (uint32_t id : {3u, 9u}) {
            ZOT_SearchReportInfo record;
            record.SetReportId(id);
            record.SetLabel(("l" + std::to_string(id)).c_str());
            record.Serialize(tree->AddConfigObj("x"));
        }
        *static_cast<ZOT_ConfigObj**>(out[1]) = tree.release();
        return 1;
    };
    store_test::StoreFolder folder;
    ZOT_SearchReportIndex index(nullptr, &folder.user, nullptr);
    uint32_t status = 0;
    ASSERT_EQ(m_client->GetReportIndex(0, &status, &index), 1);
    EXPECT_EQ(status, 17u);
    std::string labels;
    for (auto* item = index.GetHead(); item; item = item->GetNext())
        labels += std::string(item->GetData()->GetLabel()) + ";";
    EXPECT_EQ(labels, "l3;l9;");
    // The next id is one above the highest received, 9 + 1 = 10, although only two records came
    // in.
    EXPECT_EQ(index.GetNextReportId(), 10u);

    ZOT_CaptureLogSink log;
    EXPECT_EQ(m_client->GetReportIndex(1, &status, &index), 0);
    EXPECT_TRUE(log.Contains("ZOT_SearchInterface::GetReportIndex: cannot get report index", 5));
}

// Counts "report-*.qvk" files in the private temporary directory.
int CountTemporaryReports() {
    // A name counts if it starts with "report-" and ends in ".qvk", so "report-12.qvk" does and
    // the stored "7.qvr" does not. The result is -1 if the directory is unknown and 0 if it cannot
    // be opened, so it is meant for comparing before and after.
    char dir[4096];
    if (!ZOT_GetTempDir(dir, sizeof(dir), 1)) return -1;
    int count = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("report-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".qvk")
                ++count;
        }
        closedir(d);
    }
    return count;
}

// A search server that lets clients read the files of one folder.
class FileServingSearchServer : public ZOT_SearchServer {
public:
    FileServingSearchServer(ZOT_SearchVirtualFactory* factory, const tagZOT_NET_SERVER_OPTIONS& options,
                            std::string files)
        : ZOT_SearchServer(factory, 0, &m_error, options, false), m_files(std::move(files)) {
        // Started in the body, when m_files and m_error are initialised and virtual calls reach
        // this class. Started any sooner, a request could miss the CheckFileAccess below.
        Start(&m_error);
    }
    // Stops the server while m_files and the override still exist, since a running request may use
    // both.
    ~FileServingSearchServer() override { StopAll(); }
    int CheckFileAccess(ZOT_NetServerAgent*, const char* path, int forWrite, char* root, char* realPath,
                        uint32_t capacity) override {
        // Writing is refused outright. For reading, the served folder is returned as the root and
        // the requested path unchanged as the real path.
        if (forWrite) return 0;
        ZOT_StrnCpy(root, m_files.c_str(), capacity);
        ZOT_StrnCpy(realPath, path, capacity);
        return 1;
    }
    uint32_t m_error = 0;
    std::string m_files;
};

TEST(ZOT_SearchInterfaceReports, LocalReportIsDownloadedLoadedAndRemoved) {
    TempDir dir;
    const std::string files = dir.Path() + "/reports";
    ASSERT_EQ(ZOT_CreateDirectory(files.c_str(), 0700, nullptr), 1);
    const std::string stored = files + "/7.qvr";
    {
        ZOT_SearchReport report;
        // 4242 marks the content: finding it in a loaded report proves that the file was
        // transferred and read.
        report.SetCommandId(4242);
        uint32_t error = 0;
        ASSERT_EQ(report.Save(stored.c_str(), nullptr, nullptr, &error), 1) << error;
    }
    // Declared before the server that holds its address, so it is destroyed after it.
    RecordingFactory factory;
    tagZOT_NET_SERVER_OPTIONS options;
    options.configDir = dir.Path() + "/config";
    options.bindAddress = "127.0.0.1";
    FileServingSearchServer server(&factory, options, files);
    ASSERT_TRUE(server.IsValid());
    // The overrides capture this by reference, so the test can later change the answer without
    // installing a new override.
    uint32_t lastReport = 7;
    factory.m_prepare = [&](RecordingAgent& agent) {
        agent.m_override = [&](uint32_t op, const void* const* in, void* const* out) {
            if (op == ZOT_SEARCH_OP_GetReportFileName && *static_cast<const uint32_t*>(in[0]) == 7) {
                snprintf(static_cast<char*>(out[0]), 260, "%s", stored.c_str());
                return 1;
            }
            // Slot 2 is the last report id. GetCommandReport reads it and then fetches that
            // report, here number 7, the way GetLocalReport does.
            if (op == ZOT_SEARCH_OP_GetCommandStatusEx) {
                *static_cast<uint32_t*>(out[2]) = lastReport;
                return 1;
            }
            return 0;
        };
    };
    ZOT_SearchInterface client;
    client.GetNetTransport()->SetPinFile(dir.Path() + "/known-servers");
    uint32_t error = 0;
    ASSERT_EQ(client.Connect("127.0.0.1", server.GetPort(), test_wait::kPatienceMs, &error), 1);
    // The directory may already hold such files, so the test compares with this count and not with
    // zero.
    const int before = CountTemporaryReports();

    ZOT_SearchReport report;
    ASSERT_EQ(client.GetLocalReport(7, &report), 1);
    EXPECT_EQ(report.GetCommandId(), 4242u);
    ZOT_SearchReport viaCommand;
    ASSERT_EQ(client.GetCommandReport(1, &viaCommand), 1);
    EXPECT_EQ(viaCommand.GetCommandId(), 4242u);
    // The client loads a report through a temporary file; an unchanged count shows that both calls
    // removed theirs.
    EXPECT_EQ(CountTemporaryReports(), before);

    // No report yet: nothing is downloaded.
    lastReport = 0xFFFFFFFFu;
    ZOT_CaptureLogSink log;
    // 0xFFFFFFFF as the last report id means the command has no report, so the call fails before
    // it asks for a file name.
    EXPECT_EQ(client.GetCommandReport(1, &viaCommand), 0);
    EXPECT_TRUE(
        log.Contains("ZOT_SearchInterface::GetCommandReport: there are no reports for command - 1", 5));
    // A report the server does not know.
    EXPECT_EQ(client.GetLocalReport(8, &report), 0);
    // Neither of the two failed calls left a temporary file behind.
    EXPECT_EQ(CountTemporaryReports(), before);
}

} // namespace
