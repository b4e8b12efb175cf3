#include "common/ClosedPort.h"
#include "common/FileBytes.h"
#include "common/SilentPort.h"
#include "common/StallRelay.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "kor/NetTestServer.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/net/ZOT_NetLink.h"
#include "libkor/net/ZOT_NetPinStore.h"
#include "libkor/net/ZOT_NetSha256.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ProgressObj.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using test_files::ReadAll;
using test_files::WriteAll;

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Records every progress value it is given.
class ProgressLog : public ZOT_ProgressObj {
public:
    uint32_t GetProgress() override { return m_values.empty() ? 0 : m_values.back(); }
    void SetProgress(uint32_t progress) override { m_values.push_back(progress); }
    uint32_t GetProcessStatus() override { return ZOT_STATUS_RUNNING; }
    const char* GetStatusString() override { return ""; }
    std::vector<uint32_t> m_values;
};

// One call: sends name with payload value "Id", waits for the reply.
int Call(ZOT_NetTransport* client, const char* name, uint32_t timeoutMs, ZOT_NetMessage* reply,
         uint32_t* status, const std::string& value = {}) {
    ZOT_NetMessage request(name);
    if (!value.empty()) request.GetData()->AddField("Value", value);
    if (!client->SendMessage(0, &request, status)) return 0;
    return client->WaitForMessage(timeoutMs, reply, status);
}

} // namespace

TEST(ZOT_NetTransportThreads, HandshakeGivesLoginModeStampsAndFreshNonce) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto first = bed.Connect(false);
    auto second = bed.Connect(false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetServerLoginMode(), 2u);
    EXPECT_EQ(first->GetServerVersion(), "1.2.3");
    EXPECT_EQ(first->GetServerStartTime(), bed.m_server->GetServerStartTime());
    EXPECT_NE(first->GetServerConnectTime(), second->GetServerConnectTime())
        << "the connect stamp is a nonce per connection";
    EXPECT_EQ(first->GetPeerFingerprint(), bed.m_server->GetCertificateFingerprint());

    // The server side of the connection holds the same four values (both ends derive login keys).
    ZOT_NetMessage reply;
    uint32_t status = 0;
    ASSERT_EQ(Call(first.get(), "Stamps", test_wait::kPatienceMs, &reply, &status), 1) << status;
    uint64_t value = 0;
    const struct {
        const char* name;
        uint64_t expected;
    } stamps[] = {{"ServerStartTime", first->GetServerStartTime()},
                  {"ServerConnectTime", first->GetServerConnectTime()},
                  {"ClientStartTime", first->GetClientStartTime()},
                  {"ClientConnectTime", first->GetClientConnectTime()}};
    for (const auto& s : stamps) {
        ASSERT_EQ(reply.GetData()->GetField(s.name, &value), 1) << s.name;
        EXPECT_EQ(value, s.expected) << s.name;
        EXPECT_NE(value, 0u) << s.name;
    }
}

TEST(ZOT_NetTransportThreads, ThirtyTwoClientsGetTheirOwnReplies) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 32; ++c) {
        threads.emplace_back([&, c] {
            auto client = bed.Connect(true);
            if (!client) {
                ++failed;
                return;
            }
            for (int k = 0; k < 100; ++k) {
                const std::string value = std::to_string(c) + "/" + std::to_string(k);
                ZOT_NetMessage reply;
                uint32_t status = 0;
                if (!Call(client.get(), "Echo", test_wait::kPatienceMs, &reply, &status, value)) {
                    ++failed;
                    return;
                }
                std::string echoed;
                if (strcmp(reply.GetCommandName(), "OK") != 0 ||
                    !reply.GetData()->GetField("Value", &echoed) || echoed != value)
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ZOT_NetTransportThreads, LateReplyNeverAnswersTheNextCall) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    ZOT_NetMessage reply;
    uint32_t status = 0;
    EXPECT_EQ(Call(client.get(), "Slow", 200, &reply, &status), 0);
    EXPECT_EQ(status, uint32_t(ZOT_NET_ERR_TIMEOUT));
    ASSERT_EQ(bed.m_server->m_slowEntered.Wait(test_wait::kPatienceMs), 1u);
    bed.m_server->m_release.Set(); // the slow reply now goes out, after the client gave up on it

    ASSERT_EQ(Call(client.get(), "Echo", test_wait::kPatienceMs, &reply, &status, "mine"), 1) << status;
    std::string value;
    EXPECT_STREQ(reply.GetCommandName(), "OK");
    EXPECT_EQ(reply.GetData()->IsFieldExists("Slow"), 0);
    ASSERT_EQ(reply.GetData()->GetField("Value", &value), 1);
    EXPECT_EQ(value, "mine");
}

TEST(ZOT_NetTransportThreads, FailedOrUnknownCommandsAnswerErr) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    for (const char* name : {"FailLate", "NoSuchCommand", "echo"}) {
        ZOT_NetMessage reply;
        uint32_t status = 0;
        ASSERT_EQ(Call(client.get(), name, test_wait::kPatienceMs, &reply, &status), 1) << name;
        EXPECT_STREQ(reply.GetCommandName(), "ERR") << name;
    }
}

TEST(ZOT_NetTransportThreads, WrongPinIsRefusedBeforeAnythingIsSent) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    ASSERT_EQ(ZOT_NetPinStore::Check(bed.m_pinFile, "127.0.0.1", bed.m_server->GetPort(),
                                     std::string(64, '0'), nullptr),
              1);
    ZOT_CaptureLogSink log;
    uint32_t error = 0;
    EXPECT_FALSE(bed.Connect(false, &error));
    EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_PIN_CHANGED));
    EXPECT_TRUE(log.Contains("remove the line for 127.0.0.1:"));
    EXPECT_EQ(bed.m_server->m_connects.load(), 0) << "no hello may reach a server that failed its pin";

    // What the user is told: that the certificate changed, and which line of which file to remove.
    const std::string key = "127.0.0.1:" + std::to_string(bed.m_server->GetPort());
    const std::string words =
        ZOT_NetTransport::DescribeConnectError(error, "127.0.0.1", bed.m_server->GetPort(), bed.m_pinFile);
    EXPECT_NE(words.find("certificate has changed"), std::string::npos) << words;
    EXPECT_NE(words.find("remove the line that begins with \"" + key + "\" from " + bed.m_pinFile),
              std::string::npos)
        << words;

    // The first connection after the pin went pins anew, and says so; the next one does not.
    ASSERT_EQ(ZOT_NetPinStore::Forget(bed.m_pinFile, "127.0.0.1", bed.m_server->GetPort()), 1);
    auto first = bed.Connect(false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->WasPinnedNow(), 1);
    auto second = bed.Connect(false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->WasPinnedNow(), 0);
}

TEST(ZOT_NetTransportThreads, DownloadLandsWholeWithProgressAndChecksum) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    const std::string content = RandomBytes(5u << 20, 5);
    WriteAll(bed.m_files + "/report.qvr", content);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    const std::string local = bed.m_dir.Path() + "/local.qvk";
    WriteAll(local, "old content");
    // What a download to the same target left when its process was killed goes; other names stay.
    WriteAll(local + ".tmp-Ab12Cd", "partial");
    WriteAll(bed.m_dir.Path() + "/other.qvk.tmp-Ab12Cd", "not this target's");
    ProgressLog progress;
    uint32_t error = 0;
    ASSERT_EQ(client->DownloadFile("report.qvr", local.c_str(), 1, &error, &progress), 1) << error;
    EXPECT_TRUE(ReadAll(local) == content);
    EXPECT_FALSE(ZOT_IsFileExists((local + ".tmp-Ab12Cd").c_str()));
    EXPECT_TRUE(ZOT_IsFileExists((bed.m_dir.Path() + "/other.qvk.tmp-Ab12Cd").c_str()));
    ASSERT_GE(progress.m_values.size(), 3u);
    EXPECT_EQ(progress.m_values.front(), 0u);
    EXPECT_EQ(progress.m_values.back(), 100u);
    for (size_t k = 1; k < progress.m_values.size(); ++k)
        EXPECT_LE(progress.m_values[k - 1], progress.m_values[k]);

    // Empty files travel too, and the connection still serves calls afterwards.
    WriteAll(bed.m_files + "/empty", "");
    ASSERT_EQ(client->DownloadFile("empty", local.c_str(), 1, &error, nullptr), 1) << error;
    EXPECT_EQ(ReadAll(local), "");
    ZOT_NetMessage reply;
    EXPECT_EQ(Call(client.get(), "Echo", test_wait::kPatienceMs, &reply, &error, "after"), 1);
}

// A job asked to stop while its download runs: the progress says so after the first chunk.
class CancelAfterFirstChunk : public ProgressLog {
public:
    int IsCancelRequested() override { return !m_values.empty() && m_values.back() > 0 ? 1 : 0; }
};

TEST(ZOT_NetTransportThreads, CancelledDownloadEndsEarlyAndTheConnectionServesOn) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    WriteAll(bed.m_files + "/report.qvr", RandomBytes(8u << 20, 7));
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    const std::string local = bed.m_dir.Path() + "/local.qvk";
    WriteAll(local, "kept");
    CancelAfterFirstChunk progress;
    uint32_t error = 0;
    EXPECT_EQ(client->DownloadFile("report.qvr", local.c_str(), 1, &error, &progress), 0);
    EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_ABORTED));
    ASSERT_FALSE(progress.m_values.empty());
    EXPECT_LT(progress.m_values.back(), 100u) << "the download ran to its end";
    EXPECT_EQ(ReadAll(local), "kept");
    // The chunks still on their way are passed over by the next call.
    ZOT_NetMessage reply;
    ASSERT_EQ(Call(client.get(), "Echo", test_wait::kPatienceMs, &reply, &error, "after"), 1) << error;
    EXPECT_STREQ(reply.GetCommandName(), "OK");
    WriteAll(bed.m_files + "/small", "small");
    ASSERT_EQ(client->DownloadFile("small", local.c_str(), 1, &error, nullptr), 1) << error;
    EXPECT_EQ(ReadAll(local), "small");
}

// A connect to a server that takes the connection and never answers its handshake ends once its owner
// sets the stop event (a user's Cancel), not at the handshake's time-out, and says it was stopped.
TEST(ZOT_NetTransportThreads, AConnectToASilentServerEndsOnItsStopEvent) {
    SilentPort silent;
    ZOT_NetTransport transport;
    TempDir pins;
    transport.SetPinFile(pins.Path() + "/pins");
    transport.SetHandshakeTimeout(test_wait::kPatienceMs); // far longer than the test waits
    ZOT_Event stop;
    transport.SetStopEvent(&stop);
    std::thread cancel([&] {
        // Once the server has the connection, the handshake waits on it.
        if (silent.Accept(test_wait::kPatienceMs)) stop.Set();
    });
    uint32_t error = 0;
    EXPECT_EQ(transport.Connect("127.0.0.1", silent.Port(), 1000, &error), 0);
    cancel.join();
    EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_ABORTED));
    EXPECT_FALSE(transport.IsConnected());
}

// A connect whose time was up by the first look at its socket (a thread that was not run in time on a
// busy machine; here a time-out of 0) but that the peer completed meanwhile is taken, not a time-out: a
// loopback connect is complete by the time connect() returns.
TEST(ZOT_NetTransportThreads, AConnectCompletedPastItsDeadlineIsTaken) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    uint32_t error = 0;
    auto link = ZOT_NetLink::Connect("127.0.0.1", bed.m_server->GetPort(), 0, test_wait::kPatienceMs, &error);
    EXPECT_TRUE(link) << "ERR:" << error;
}

// The server stalls in the middle of a data frame and the client's job is stopped: the wait ends at
// once, the connection stays open and in step, and once the server goes on the next call is answered.
TEST(ZOT_NetTransportThreads, AStopInsideAStalledFrameKeepsTheConnectionInStep) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    WriteAll(bed.m_files + "/report.qvr", RandomBytes(4u << 20, 9));
    StallRelay relay(bed.m_server->GetPort());
    ZOT_NetTransport client;
    client.SetPinFile(bed.m_pinFile);
    client.SetHandshakeTimeout(test_wait::kPatienceMs);
    uint32_t error = 0;
    ASSERT_EQ(client.Connect("127.0.0.1", relay.Port(), test_wait::kPatienceMs, &error), 1) << error;
    ZOT_NetMessage reply;
    ASSERT_EQ(Call(&client, "Login", test_wait::kPatienceMs, &reply, &error), 1) << error;
    ZOT_Event stop(1, 0);
    client.SetStopEvent(&stop);
    // Well inside the first 256 KB data frame.
    relay.StallAfter(100u << 10);
    const std::string local = bed.m_dir.Path() + "/local.qvk";
    int downloaded = -1;
    uint32_t downloadError = 0;
    std::atomic<bool> returned{false};
    std::thread job([&] {
        downloaded = client.DownloadFile("report.qvr", local.c_str(), 1, &downloadError, nullptr);
        returned = true;
    });
    const bool held = test_wait::WaitFor([&] { return relay.IsHolding(); });
    stop.Set();
    // The relay still holds the rest of the frame back: only the stop can end the wait now (the frame's
    // own time-out would end it with another error and the connection closed).
    const bool ended = test_wait::WaitFor([&] { return returned.load(); });
    relay.Release();
    job.join();
    ASSERT_TRUE(held) << "the relay never held the transfer back";
    EXPECT_TRUE(ended) << "the stopped download did not end while the relay held the transfer back";
    EXPECT_EQ(downloaded, 0);
    EXPECT_EQ(downloadError, uint32_t(ZOT_NET_ERR_ABORTED));
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_EQ(client.IsConnected(), 1) << "the stop closed the connection";
    stop.Reset();
    client.SetStopEvent(nullptr);
    ASSERT_EQ(Call(&client, "Echo", test_wait::kPatienceMs, &reply, &error, "after"), 1) << error;
    EXPECT_STREQ(reply.GetCommandName(), "OK");
    WriteAll(bed.m_files + "/small", "small");
    ASSERT_EQ(client.DownloadFile("small", local.c_str(), 1, &error, nullptr), 1) << error;
    EXPECT_EQ(ReadAll(local), "small");
}

// Downloads to many names of one folder (an archive) read the folder once: what ended writers left
// there then is swept as each of its targets is downloaded, and a later leftover waits for the next
// process instead of every download reading the whole folder again.
TEST(ZOT_NetTransportThreads, DownloadsSweepLeftoversFoundAtTheFolderFirstRead) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    WriteAll(bed.m_files + "/report.qvr", "data");
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    const std::string folder = bed.m_dir.Path() + "/archive";
    ASSERT_EQ(ZOT_CreateDirectory(folder.c_str(), 0700, nullptr), 1);
    WriteAll(folder + "/a.qvr.tmp-Ab12Cd", "partial a");
    WriteAll(folder + "/b.qvr.tmp-Ab12Cd", "partial b");
    WriteAll(folder + "/b.qvr.tmp-Zz99Yy", "partial b, second");
    struct Step {
        const char* download;
        const char* leftBefore; // made just before this download (after the folder's first read)
        std::set<std::string> after;
    } steps[] = {
        {"a.qvr", nullptr, {"a.qvr", "b.qvr.tmp-Ab12Cd", "b.qvr.tmp-Zz99Yy"}},
        {"b.qvr", "b.qvr.tmp-Late01", {"a.qvr", "b.qvr", "b.qvr.tmp-Late01"}},
        {"c.qvr", nullptr, {"a.qvr", "b.qvr", "b.qvr.tmp-Late01", "c.qvr"}},
    };
    for (const Step& step : steps) {
        if (step.leftBefore) WriteAll(folder + "/" + step.leftBefore, "partial");
        uint32_t error = 0;
        ASSERT_EQ(
            client->DownloadFile("report.qvr", (folder + "/" + step.download).c_str(), 1, &error, nullptr), 1)
            << step.download << ": " << error;
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, step.after) << "after " << step.download;
    }
}

TEST(ZOT_NetTransportThreads, RefusedDownloadsLeaveNothingLocal) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    WriteAll(bed.m_files + "/report.qvr", "data");
    const std::string local = bed.m_dir.Path() + "/local.qvk";
    // A link in the served folder that leads out of it, with a secret beside its target's folder.
    ASSERT_EQ(ZOT_CreateDirectory((bed.m_dir.Path() + "/outside").c_str(), 0700, nullptr), 1);
    WriteAll(bed.m_dir.Path() + "/secret.txt", "secret");
    WriteAll(bed.m_dir.Path() + "/outside/inner.txt", "secret");
    ASSERT_EQ(symlink((bed.m_dir.Path() + "/outside").c_str(), (bed.m_files + "/link").c_str()), 0);
    const std::string absoluteThroughLink = bed.m_files + "/link/../secret.txt";
    // A file the server may give but cannot read is told apart from a local file that cannot be written.
    constexpr uint32_t kAny = 0;
    struct Case {
        const char* what;
        bool login;
        const char* remote;
        uint32_t error; // kAny: any error
    } cases[] = {
        {"climbing out of the served folder", true, "../../etc/passwd", kAny},
        {"absolute path outside", true, "/etc/passwd", kAny},
        {"'..' after a link that leads out", true, "link/../secret.txt", kAny},
        {"the same, absolute", true, absoluteThroughLink.c_str(), kAny},
        {"through a link that leads out", true, "link/inner.txt", kAny},
        {"no such file", true, "missing.qvr", ZOT_NET_ERR_REMOTE_FILE},
        {"a folder", true, ".", ZOT_NET_ERR_REMOTE_FILE},
        {"before login", false, "report.qvr", kAny},
    };
    for (const Case& c : cases) {
        auto client = bed.Connect(c.login);
        ASSERT_TRUE(client) << c.what;
        uint32_t error = 0;
        EXPECT_EQ(client->DownloadFile(c.remote, local.c_str(), 1, &error, nullptr), 0) << c.what;
        EXPECT_NE(error, 0u) << c.what;
        if (c.error != kAny) EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(ZOT_IsFileExists(local.c_str()), 0) << c.what;
        // A refusal keeps the connection; a transfer before the login closes it.
        EXPECT_EQ(client->IsConnected(), c.login ? 1 : 0) << c.what;
    }
    // No temporary file was left beside the target either.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bed.m_dir.Path()))
        if (entry.path().filename().string().rfind("local.qvk", 0) == 0) ++leftovers;
    EXPECT_EQ(leftovers, 0);
}

TEST(ZOT_NetTransportThreads, UploadGoesOnlyToIssuedNames) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    const std::string local = bed.m_dir.Path() + "/upload.qvr";
    const std::string content = RandomBytes(700000, 9);
    WriteAll(local, content);
    uint32_t error = 0;

    EXPECT_EQ(client->UploadFile(local.c_str(), "not-issued.qvr", 1, &error, nullptr), 0);
    EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_REFUSED));
    EXPECT_EQ(ZOT_IsFileExists((bed.m_files + "/not-issued.qvr").c_str()), 0);

    ZOT_NetMessage reply;
    ZOT_NetMessage issue("Issue");
    issue.GetData()->AddField("Path", "issued.qvr");
    ASSERT_EQ(client->SendMessage(0, &issue, &error), 1);
    ASSERT_EQ(client->WaitForMessage(test_wait::kPatienceMs, &reply, &error), 1);
    ProgressLog progress;
    ASSERT_EQ(client->UploadFile(local.c_str(), "issued.qvr", 1, &error, &progress), 1) << error;
    EXPECT_TRUE(ReadAll(bed.m_files + "/issued.qvr") == content);
    EXPECT_EQ(progress.m_values.back(), 100u);

    // An issued name that leads out through a link lands nowhere.
    ASSERT_EQ(ZOT_CreateDirectory((bed.m_dir.Path() + "/outside").c_str(), 0700, nullptr), 1);
    ASSERT_EQ(symlink((bed.m_dir.Path() + "/outside").c_str(), (bed.m_files + "/link").c_str()), 0);
    for (const char* name : {"link/../planted.qvr", "link/planted.qvr"}) {
        ZOT_NetMessage named("Issue");
        named.GetData()->AddField("Path", name);
        ASSERT_EQ(client->SendMessage(0, &named, &error), 1);
        ASSERT_EQ(client->WaitForMessage(test_wait::kPatienceMs, &reply, &error), 1);
        EXPECT_EQ(client->UploadFile(local.c_str(), name, 1, &error, nullptr), 0) << name;
        EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_REFUSED)) << name;
    }
    EXPECT_EQ(ZOT_IsFileExists((bed.m_dir.Path() + "/planted.qvr").c_str()), 0);
    EXPECT_EQ(ZOT_IsFileExists((bed.m_dir.Path() + "/outside/planted.qvr").c_str()), 0);

    // A name issued to one connection is not another connection's.
    auto other = bed.Connect(true);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->UploadFile(local.c_str(), "issued.qvr", 1, &error, nullptr), 0);
    EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_REFUSED));
}

// A server that went away (stopped, restarted) is told by a look at the idle connection, before a call
// would fail on it; a connection in use, or none, is not taken for one.
TEST(ZOT_NetTransportThreads, AServerThatClosedItsEndIsToldWithoutACall) {
    ZOT_NetTransport none;
    EXPECT_EQ(none.IsClosedByPeer(), 0);
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(false);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->IsClosedByPeer(), 0);
    ZOT_NetMessage reply;
    uint32_t status = 0;
    ASSERT_EQ(Call(client.get(), "Stamps", test_wait::kPatienceMs, &reply, &status), 1) << status;
    EXPECT_EQ(client->IsClosedByPeer(), 0) << "after an answered call";
    bed.m_server.reset();
    EXPECT_TRUE(test_wait::WaitFor([&] { return client->IsClosedByPeer() == 1; }));
}

TEST(ZOT_NetTransportThreads, CallsWithoutConnectionFail) {
    ZOT_NetTransport client;
    ZOT_NetMessage message("Echo");
    uint32_t status = 0;
    EXPECT_EQ(client.SendMessage(0, &message, &status), 0);
    EXPECT_EQ(status, uint32_t(ZOT_NET_ERR_NOT_CONNECTED));
    TempDir dir;
    client.SetPinFile(dir.Path() + "/pins");
    // A closed port on loopback: refused at once.
    ClosedPort closed;
    EXPECT_EQ(client.Connect("127.0.0.1", closed.Port(), test_wait::kPatienceMs, &status), 0);
    EXPECT_EQ(status, uint32_t(ZOT_NET_ERR_CONNECT));
    EXPECT_EQ(client.Connect("no-such-host.invalid", 4000, test_wait::kPatienceMs, &status), 0);
    EXPECT_EQ(status, uint32_t(ZOT_NET_ERR_RESOLVE));
}

// The server checks what arrives against what the client announced; a mismatch stores nothing.
TEST(ZOT_NetTransportThreads, DamagedUploadIsNotStored) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    ZOT_NetMessage issue("Issue"), reply;
    issue.GetData()->AddField("Path", "target.qvr");
    uint32_t status = 0;
    ASSERT_EQ(client->SendMessage(0, &issue, &status), 1);
    ASSERT_EQ(client->WaitForMessage(test_wait::kPatienceMs, &reply, &status), 1);

    const std::string ten = "0123456789";
    const std::string tenDigest = "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882";
    struct Case {
        const char* what;
        uint64_t announced;
        std::string sent;
        std::string digest;
    } cases[] = {
        {"wrong digest", 10, ten, std::string(64, '0')},
        {"more bytes than announced", 8, ten, tenDigest},
        {"fewer bytes than announced", 12, ten, tenDigest},
    };
    uint32_t sequenceId = 500;
    for (const Case& c : cases) {
        ++sequenceId;
        ZOT_ConfigObj put("");
        put.AddField("Path", "target.qvr");
        put.AddField("Size", c.announced);
        ASSERT_EQ(client->SendFrame(ZOT_NET_CODE_FILE_PUT, 0, sequenceId, "UploadFile", &put, &status), 1);
        tagZOT_NET_FRAME_HEADER header;
        std::vector<uint8_t> body;
        ASSERT_EQ(client->ReceiveFrame(test_wait::kPatienceMs, &header, &body, &status), 1) << c.what;
        ZOT_NetMessage answer;
        ASSERT_EQ(client->DecodeMessage(header, body, &answer, &status), 1);
        ASSERT_STREQ(answer.GetCommandName(), "OK") << c.what;

        std::vector<uint8_t> frame(ZOT_NET_HEADER_SIZE + c.sent.size());
        memcpy(frame.data() + ZOT_NET_HEADER_SIZE, c.sent.data(), c.sent.size());
        ASSERT_EQ(client->SendRawFrame(ZOT_NET_CODE_FILE_DATA, sequenceId, frame.data(),
                                       static_cast<uint32_t>(c.sent.size()), &status),
                  1);
        ZOT_ConfigObj end("");
        end.AddField("Size", uint64_t(c.sent.size()));
        end.AddField("Sha256", c.digest);
        ASSERT_EQ(client->SendFrame(ZOT_NET_CODE_FILE_END, 0, sequenceId, "OK", &end, &status), 1);
        ASSERT_EQ(client->ReceiveFrame(test_wait::kPatienceMs, &header, &body, &status), 1) << c.what;
        ASSERT_EQ(client->DecodeMessage(header, body, &answer, &status), 1);
        EXPECT_EQ(header.controlCode, uint32_t(ZOT_NET_CODE_FILE_RESULT)) << c.what;
        EXPECT_STREQ(answer.GetCommandName(), "ERR") << c.what;
        EXPECT_EQ(ZOT_IsFileExists((bed.m_files + "/target.qvr").c_str()), 0) << c.what;
    }
    // An upload the disk cannot hold is refused before any byte is sent.
    ZOT_ConfigObj huge("");
    huge.AddField("Path", "target.qvr");
    huge.AddField("Size", uint64_t(1) << 62);
    ASSERT_EQ(client->SendFrame(ZOT_NET_CODE_FILE_PUT, 0, ++sequenceId, "UploadFile", &huge, &status), 1);
    tagZOT_NET_FRAME_HEADER header;
    std::vector<uint8_t> body;
    ZOT_NetMessage answer;
    ASSERT_EQ(client->ReceiveFrame(test_wait::kPatienceMs, &header, &body, &status), 1);
    ASSERT_EQ(client->DecodeMessage(header, body, &answer, &status), 1);
    EXPECT_STREQ(answer.GetCommandName(), "ERR");
    uint32_t code = 0;
    EXPECT_EQ(answer.GetData()->GetField("Error", &code), 1);
    EXPECT_EQ(code, uint32_t(ZOT_NET_ERR_FILE));
    EXPECT_EQ(ZOT_IsFileExists((bed.m_files + "/target.qvr").c_str()), 0);

    // The connection stayed in step through all of it.
    ZOT_NetMessage echo("Echo");
    ASSERT_EQ(client->SendMessage(0, &echo, &status), 1);
    EXPECT_EQ(client->WaitForMessage(test_wait::kPatienceMs, &reply, &status), 1) << status;
}

// An upload that announces far more than it sends holds disk for what came (and a step ahead), never
// for what was announced.
TEST(ZOT_NetTransportThreads, UploadReservesDiskOnlyAsBytesCome) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    ZOT_NetMessage issue("Issue"), reply;
    issue.GetData()->AddField("Path", "big.qvr");
    uint32_t status = 0;
    ASSERT_EQ(client->SendMessage(0, &issue, &status), 1);
    ASSERT_EQ(client->WaitForMessage(test_wait::kPatienceMs, &reply, &status), 1);

    constexpr uint64_t kAnnounced = 512ull << 20;
    constexpr size_t kSent = 256u << 10;
    const uint32_t sequenceId = 700;
    ZOT_ConfigObj put("");
    put.AddField("Path", "big.qvr");
    put.AddField("Size", kAnnounced);
    ASSERT_EQ(client->SendFrame(ZOT_NET_CODE_FILE_PUT, 0, sequenceId, "UploadFile", &put, &status), 1);
    tagZOT_NET_FRAME_HEADER header;
    std::vector<uint8_t> body;
    ASSERT_EQ(client->ReceiveFrame(test_wait::kPatienceMs, &header, &body, &status), 1);
    ZOT_NetMessage answer;
    ASSERT_EQ(client->DecodeMessage(header, body, &answer, &status), 1);
    ASSERT_STREQ(answer.GetCommandName(), "OK");
    std::vector<uint8_t> frame(ZOT_NET_HEADER_SIZE + kSent, 'u');
    ASSERT_EQ(client->SendRawFrame(ZOT_NET_CODE_FILE_DATA, sequenceId, frame.data(), kSent, &status), 1);

    // The landing file beside the target: its size once the chunk is written, and the disk it holds.
    auto landing = [&](uint64_t* size, uint64_t* allocated) {
        for (const auto& entry : std::filesystem::directory_iterator(bed.m_files)) {
            struct stat info {};
            if (entry.path().filename().string().rfind("big.qvr.tmp-", 0) != 0 ||
                stat(entry.path().c_str(), &info) != 0)
                continue;
            *size = static_cast<uint64_t>(info.st_size);
            *allocated = static_cast<uint64_t>(info.st_blocks) * 512;
            return true;
        }
        return false;
    };
    uint64_t size = 0, allocated = 0;
    test_wait::WaitFor([&] { return landing(&size, &allocated) && allocated >= kSent; });
    ASSERT_GE(allocated, kSent) << "the chunk never landed";
    EXPECT_LT(allocated, uint64_t(32u << 20)) << "reserved " << allocated << " of " << kAnnounced;

    // The upload still ends as before: too few bytes, nothing stored, the connection in step.
    ZOT_ConfigObj last("");
    last.AddField("Size", uint64_t(kSent));
    last.AddField("Sha256", std::string(64, '0'));
    ASSERT_EQ(client->SendFrame(ZOT_NET_CODE_FILE_END, 0, sequenceId, "OK", &last, &status), 1);
    ASSERT_EQ(client->ReceiveFrame(test_wait::kPatienceMs, &header, &body, &status), 1);
    ASSERT_EQ(client->DecodeMessage(header, body, &answer, &status), 1);
    EXPECT_STREQ(answer.GetCommandName(), "ERR");
    EXPECT_EQ(ZOT_IsFileExists((bed.m_files + "/big.qvr").c_str()), 0);
    EXPECT_FALSE(landing(&size, &allocated));
}

namespace {

// What a scripted peer sends for one download: the size it announces, the bytes it sends, then either a
// cut connection or a closing frame with its name and digest.
struct StreamScript {
    uint64_t announced;
    std::string sent;
    std::string digest; // empty: the closing frame carries none
    const char* endName;
    bool cut;
};

std::string Sha256Hex(const std::string& bytes) {
    ZOT_NetSha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.FinalHex();
}

// A TLS peer on 127.0.0.1 (with the test server's identity) that takes one connection and answers each
// download with the script named by its path, so that a client can be fed streams no honest server sends.
class ScriptedDownloadPeer {
public:
    ScriptedDownloadPeer(ssl_ctx_st* context, std::map<std::string, StreamScript> scripts)
        : m_context(context), m_scripts(std::move(scripts)) {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listenFd, 1) != 0 ||
            getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedDownloadPeer() {
        m_stop.Set();
        if (m_thread.joinable()) m_thread.join();
        if (m_listenFd >= 0) close(m_listenFd);
    }
    [[nodiscard]] uint16_t GetPort() const { return m_port; }

private:
    void Serve() {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(test_wait::kPatienceMs)) != 1)
            return; // no client came: the test fails on its own
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        uint32_t status = 0;
        auto link = ZOT_NetLink::Accept(m_context, fd, ZOT_NetLink::Clock::now() + test_wait::kPatience,
                                        &m_stop, &status);
        if (!link) return;
        ZOT_NetTransport transport;
        transport.SetStopEvent(&m_stop);
        transport.AttachLink(std::move(link));
        if (!transport.AcceptHello("scripted", 2, 1, &status)) return;
        tagZOT_NET_FRAME_HEADER header;
        std::vector<uint8_t> body;
        while (transport.ReceiveFrame(test_wait::kPatienceMs, &header, &body, &status)) {
            ZOT_NetMessage request;
            if (header.controlCode != ZOT_NET_CODE_FILE_GET ||
                !transport.DecodeMessage(header, body, &request, &status))
                return;
            char path[256] = "";
            request.GetData()->GetField("Path", path, sizeof(path));
            const auto found = m_scripts.find(path);
            if (found == m_scripts.end()) return;
            const StreamScript& script = found->second;
            ZOT_ConfigObj ack("");
            ack.AddField("Size", script.announced);
            if (!transport.SendFrame(ZOT_NET_CODE_FILE_ACK, 0, header.sequenceId, "OK", &ack, &status))
                return;
            // Two data frames, so that a fault can fall between them.
            const size_t half = script.sent.size() / 2;
            for (const auto& [from, length] :
                 {std::pair{size_t(0), half}, std::pair{half, script.sent.size() - half}}) {
                std::vector<uint8_t> frame(ZOT_NET_HEADER_SIZE + length);
                memcpy(frame.data() + ZOT_NET_HEADER_SIZE, script.sent.data() + from, length);
                if (!transport.SendRawFrame(ZOT_NET_CODE_FILE_DATA, header.sequenceId, frame.data(),
                                            static_cast<uint32_t>(length), &status))
                    return;
                if (script.cut) return; // the connection closes halfway through the bytes
            }
            ZOT_ConfigObj end("");
            end.AddField("Size", uint64_t(script.sent.size()));
            if (!script.digest.empty()) end.AddField("Sha256", script.digest);
            if (!transport.SendFrame(ZOT_NET_CODE_FILE_END, 0, header.sequenceId, script.endName, &end,
                                     &status))
                return;
        }
    }

    ssl_ctx_st* m_context;
    std::map<std::string, StreamScript> m_scripts;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    ZOT_Event m_stop{1, 0};
    std::thread m_thread;
};

} // namespace

// The client checks what arrives against what the server announced: a damaged stream is refused, the
// target keeps what it held (nothing when new), no temporary file stays, and the connection stays in step.
TEST(ZOT_NetTransportThreads, DamagedDownloadIsRefusedAndLeavesNothing) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    const std::string bytes = RandomBytes(300000, 11);
    const std::string digest = Sha256Hex(bytes);
    struct Case {
        const char* what;
        StreamScript script;
        uint32_t error;
    } cases[] = {
        {"digest differs", {bytes.size(), bytes, std::string(64, '0'), "OK", false}, ZOT_NET_ERR_CHECKSUM},
        {"one byte changed",
         {bytes.size(), std::string(bytes).replace(1000, 1, "\x5a"), digest, "OK", false},
         ZOT_NET_ERR_CHECKSUM},
        {"more bytes than announced", {bytes.size() - 1, bytes, digest, "OK", false}, ZOT_NET_ERR_CHECKSUM},
        {"fewer bytes than announced", {bytes.size() + 1, bytes, digest, "OK", false}, ZOT_NET_ERR_CHECKSUM},
        {"no digest", {bytes.size(), bytes, "", "OK", false}, ZOT_NET_ERR_CHECKSUM},
        {"server could not read to the end",
         {bytes.size(), bytes, digest, "ERR", false},
         ZOT_NET_ERR_REMOTE_FILE},
        {"more than any disk holds", {uint64_t(1) << 62, bytes, digest, "OK", false}, ZOT_NET_ERR_FILE},
    };
    std::map<std::string, StreamScript> scripts;
    for (const Case& c : cases)
        scripts.emplace(c.what, c.script);
    scripts.emplace("whole", StreamScript{bytes.size(), bytes, digest, "OK", false});
    scripts.emplace("cut", StreamScript{bytes.size(), bytes, digest, "OK", true});
    ScriptedDownloadPeer peer(bed.m_server->GetTlsContext(), scripts);
    ASSERT_NE(peer.GetPort(), 0);

    ZOT_NetTransport client;
    client.SetPinFile(bed.m_pinFile);
    client.SetHandshakeTimeout(test_wait::kPatienceMs);
    uint32_t error = 0;
    ASSERT_EQ(client.Connect("127.0.0.1", peer.GetPort(), test_wait::kPatienceMs, &error), 1) << error;
    const std::string folder = bed.m_dir.Path() + "/landing";
    ASSERT_EQ(ZOT_CreateDirectory(folder.c_str(), 0700, nullptr), 1);
    const std::string fresh = folder + "/fresh.qvr";
    const std::string kept = folder + "/kept.qvr";
    WriteAll(kept, "old content");
    for (const Case& c : cases) {
        for (const std::string& local : {fresh, kept}) {
            EXPECT_EQ(client.DownloadFile(c.what, local.c_str(), 1, &error, nullptr), 0) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
            EXPECT_EQ(client.IsConnected(), 1) << c.what << ": the stream was read to its end";
        }
        EXPECT_EQ(ZOT_IsPathExists(fresh.c_str()), 0) << c.what;
        EXPECT_TRUE(ReadAll(kept) == "old content") << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.what;
    }
    // The same peer's whole stream lands, so the refusals above came from the damage alone.
    ASSERT_EQ(client.DownloadFile("whole", fresh.c_str(), 1, &error, nullptr), 1) << error;
    EXPECT_TRUE(ReadAll(fresh) == bytes);

    // A stream cut halfway leaves the old file and no temporary one.
    EXPECT_EQ(client.DownloadFile("cut", kept.c_str(), 1, &error, nullptr), 0);
    EXPECT_NE(error, 0u);
    EXPECT_TRUE(ReadAll(kept) == "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}
