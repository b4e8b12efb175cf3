#include "kor/NetTestServer.h"
#include "libkor/net/ZOT_NetLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A plain TCP connection that sends nothing.
int RawConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the server closes fd within timeoutMs.
bool ClosedByServer(int fd, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return true; // EOF or reset
    }
    return false;
}

// Polls cond every 10 ms for up to timeoutMs.
template <class F> bool WaitUntil(F cond, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int Echo(ZOT_NetTransport* client, uint32_t* status, const std::string& value = "v") {
    ZOT_NetMessage request("Echo"), reply;
    request.GetData()->AddField("Value", value);
    return client->SendMessage(0, &request, status) && client->WaitForMessage(5000, &reply, status) &&
           strcmp(reply.GetCommandName(), "OK") == 0;
}

tagZOT_NET_SERVER_OPTIONS ShortTimes() {
    tagZOT_NET_SERVER_OPTIONS options;
    options.preLoginTimeoutMs = 300;
    options.frameTimeoutMs = 300;
    return options;
}

} // namespace

TEST(ZOT_VirtualCmdServerThreads, SilentPeersAreDroppedAfterThePreLoginTime) {
    NetTestBed bed(ShortTimes());
    ASSERT_EQ(bed.m_started, 1);
    // Never starts TLS.
    const int raw = RawConnect(bed.m_server->GetPort());
    ASSERT_GE(raw, 0);
    EXPECT_TRUE(ClosedByServer(raw, 5000));
    close(raw);

    // Says hello, never logs in.
    auto idle = bed.Connect(false);
    ASSERT_TRUE(idle);
    ASSERT_TRUE(WaitUntil([&] { return bed.m_server->m_disconnects.load() == 1; }, 5000));
    uint32_t status = 0;
    EXPECT_EQ(Echo(idle.get(), &status), 0);

    // A client that logged in is not held to the pre-login time.
    auto member = bed.Connect(true);
    ASSERT_TRUE(member);
    const auto idleUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    ASSERT_FALSE(WaitUntil(
        [&] {
            return std::chrono::steady_clock::now() >= idleUntil && bed.m_server->m_disconnects.load() > 1;
        },
        700));
    EXPECT_EQ(Echo(member.get(), &status), 1) << status;
}

TEST(ZOT_VirtualCmdServerThreads, PartialFrameIsDroppedAfterTheFrameTime) {
    NetTestBed bed(ShortTimes());
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    uint32_t status = 0;
    const uint8_t halfHeader[10] = {'T', 'R', 'V', '1', 1, 0, 0, 0, 9, 0};
    ASSERT_EQ(client->GetLink()->WriteAll(halfHeader, sizeof(halfHeader), 1000, &status), 1);
    EXPECT_TRUE(WaitUntil([&] { return bed.m_server->m_disconnects.load() == 1; }, 5000));
}

TEST(ZOT_VirtualCmdServerThreads, FrameLimitIsSmallBeforeLogin) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    const std::string big(ZOT_NET_PRELOGIN_MAX_FRAME, 'x');
    uint32_t status = 0;
    auto guest = bed.Connect(false);
    ASSERT_TRUE(guest);
    EXPECT_EQ(Echo(guest.get(), &status, big), 0);
    EXPECT_EQ(guest->IsConnected(), 0);

    auto member = bed.Connect(true);
    ASSERT_TRUE(member);
    EXPECT_EQ(Echo(member.get(), &status, big), 1) << status;
}

TEST(ZOT_VirtualCmdServerThreads, ConnectionsOverTheLimitAreRefused) {
    tagZOT_NET_SERVER_OPTIONS options;
    options.maxConnections = 2;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    auto a = bed.Connect(true), b = bed.Connect(true);
    ASSERT_TRUE(a && b);
    uint32_t error = 0;
    EXPECT_FALSE(bed.Connect(false, &error));
    a.reset();
    ASSERT_TRUE(WaitUntil([&] { return bed.m_server->m_disconnects.load() == 1; }, 5000));
    // The freed slot is reaped within the accept loop's 100 ms step.
    EXPECT_TRUE(WaitUntil([&] { return bool(bed.Connect(false)); }, 5000));
}

TEST(ZOT_VirtualCmdServerThreads, StopAllEndsEveryConnection) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    std::vector<std::unique_ptr<ZOT_NetTransport>> clients;
    for (int k = 0; k < 4; ++k) {
        clients.push_back(bed.Connect(k % 2 == 0));
        ASSERT_TRUE(clients.back());
    }
    ASSERT_TRUE(WaitUntil([&] { return bed.m_server->GetAgentCount() == 4; }, 5000));
    ASSERT_EQ(bed.m_server->StopAll(), 1);
    EXPECT_EQ(bed.m_server->GetAgentCount(), 0u);
    EXPECT_EQ(bed.m_server->m_disconnects.load(), 4);
    uint32_t status = 0;
    EXPECT_EQ(Echo(clients[0].get(), &status), 0);
}

TEST(ZOT_VirtualCmdServerThreads, TakenPortLeavesServerInvalid) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    TempDir dir;
    tagZOT_NET_SERVER_OPTIONS options;
    options.configDir = dir.Path();
    options.bindAddress = "127.0.0.1";
    class Plain : public ZOT_VirtualCmdServer {
    public:
        Plain(uint16_t port, uint32_t* error, const tagZOT_NET_SERVER_OPTIONS& o)
            : ZOT_VirtualCmdServer("1", port, error, o) {}
        ~Plain() override { StopAll(); }
        int DoCommand(ZOT_NetServerAgent*, ZOT_NetMessage*, ZOT_NetMessage*) override { return 0; }
    };
    uint32_t error = 0;
    Plain second(bed.m_server->GetPort(), &error, options);
    EXPECT_EQ(second.IsValid(), 0u);
    EXPECT_NE(error, 0u);
}

// Damaged frames, sent after a real hello and login, cost the sender its connection and never the
// server (the sanitizer builds check every byte the server touched).
TEST(ZOT_VirtualCmdServerThreads, MutatedFramesNeverBreakTheServer) {
    tagZOT_NET_SERVER_OPTIONS options;
    options.frameTimeoutMs = 100; // a frame cut short costs a fraction of a second, not ten
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    ZOT_ConfigObj payload("");
    payload.AddField("Value", "abc");
    payload.AddConfigObj("Obj")->AddField("Id", uint32_t(3));
    std::vector<uint8_t> frame(ZOT_NET_HEADER_SIZE);
    ASSERT_EQ(ZOT_NetFrame::EncodeBody("Echo", payload, frame, {}), 1);
    tagZOT_NET_FRAME_HEADER header;
    header.sequenceId = 1000;
    header.controlCode = ZOT_NET_CODE_COMMAND;
    header.bodyLength = static_cast<uint32_t>(frame.size() - ZOT_NET_HEADER_SIZE);
    ZOT_NetFrame::EncodeHeader(header, frame.data());

    std::mt19937 random(77);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    for (int round = 0; round < 100; ++round) {
        if (!client->IsConnected()) {
            client = bed.Connect(true);
            ASSERT_TRUE(client) << "round " << round;
        }
        std::vector<uint8_t> bytes = frame;
        for (int e = 0, edits = 1 + int(random() % 3); e < edits; ++e)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        uint32_t status = 0;
        if (!client->GetLink()->WriteAll(bytes.data(), bytes.size(), 1000, &status)) {
            client.reset();
            client = bed.Connect(true);
            ASSERT_TRUE(client);
            continue;
        }
        // Whatever the server made of it, a fresh call is answered or the connection is gone.
        if (!Echo(client.get(), &status)) client.reset(), client = bed.Connect(true);
    }
    auto fresh = bed.Connect(true);
    ASSERT_TRUE(fresh);
    uint32_t status = 0;
    EXPECT_EQ(Echo(fresh.get(), &status, "still here"), 1) << status;
}
