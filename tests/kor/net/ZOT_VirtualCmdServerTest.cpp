#include "common/HeapCounter.h"
#include "common/WaitFor.h"
#include "kor/NetTestServer.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/net/ZOT_NetFrameBudget.h"
#include "libkor/net/ZOT_NetLink.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <regex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A plain TCP connection from the loopback address source (127.0.0.2 and so on: another peer).
int RawConnectFrom(uint16_t port, const char* source) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A plain TCP connection from source that the server has taken, refused or pushed another out for by the
// time this returns; fds keeps it.
int OpenCounted(NetTestBed& bed, const std::string& source, std::vector<int>* fds) {
    const uint64_t before = bed.m_server->GetRefusedCount() + bed.m_server->GetEvictedCount();
    const uint32_t agents = bed.m_server->GetAgentCount();
    const int fd = RawConnectFrom(bed.m_server->GetPort(), source.c_str());
    EXPECT_GE(fd, 0) << source;
    fds->push_back(fd);
    EXPECT_TRUE(test_wait::WaitFor([&] {
        return bed.m_server->GetAgentCount() > agents ||
               bed.m_server->GetRefusedCount() + bed.m_server->GetEvictedCount() > before;
    })) << source;
    return fd;
}

// A connection from source that ends before its hello, held until the server took it, so that the
// server knows the local account holding it as for the source's other connections (a socket closed before
// its accept has no owner the kernel names); returns once the failure is counted.
void FailBeforeHello(NetTestBed& bed, const std::string& source) {
    const uint64_t failed = bed.m_server->GetFailedBeforeHelloCount();
    const uint32_t agents = bed.m_server->GetAgentCount();
    const int fd = RawConnectFrom(bed.m_server->GetPort(), source.c_str());
    ASSERT_GE(fd, 0) << source;
    EXPECT_TRUE(test_wait::WaitFor([&] { return bed.m_server->GetAgentCount() > agents; })) << source;
    close(fd);
    EXPECT_TRUE(test_wait::WaitFor([&] { return bed.m_server->GetFailedBeforeHelloCount() > failed; }))
        << source;
}

// A peer from source that finishes the TLS handshake and sends a real hello, then nothing.
class HelloPeer {
public:
    HelloPeer(SSL_CTX* context, uint16_t port, const std::string& source)
        : m_fd(RawConnectFrom(port, source.c_str())) {
        if (m_fd < 0) return;
        m_tls = SSL_new(context);
        SSL_set_fd(m_tls, m_fd);
        ZOT_ConfigObj hello("");
        hello.AddField("ProtocolVersion", ZOT_NET_PROTOCOL_VERSION);
        hello.AddField("ClientStartTime", uint64_t{1});
        hello.AddField("ClientConnectTime", uint64_t{1});
        std::vector<uint8_t> frame(ZOT_NET_HEADER_SIZE);
        if (!ZOT_NetFrame::EncodeBody("Hello", hello, frame, {})) return;
        tagZOT_NET_FRAME_HEADER header;
        header.controlCode = ZOT_NET_CODE_HELLO;
        header.bodyLength = static_cast<uint32_t>(frame.size() - ZOT_NET_HEADER_SIZE);
        ZOT_NetFrame::EncodeHeader(header, frame.data());
        m_sent =
            SSL_connect(m_tls) == 1 && SSL_write(m_tls, frame.data(), int(frame.size())) == int(frame.size());
    }
    HelloPeer(const HelloPeer&) = delete;
    HelloPeer& operator=(const HelloPeer&) = delete;
    ~HelloPeer() {
        if (m_tls) SSL_free(m_tls);
        if (m_fd >= 0) close(m_fd);
    }
    [[nodiscard]] bool Sent() const { return m_sent; }
    [[nodiscard]] int Fd() const { return m_fd; }

private:
    int m_fd;
    SSL* m_tls = nullptr;
    bool m_sent = false;
};

// True when the peer of fd has closed it (or sent something, which these peers never do) by now.
bool ClosedNow(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0;
}

// True when the server closes fd within the test patience.
bool ClosedByServer(int fd) {
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return true; // EOF or reset
    }
    return false;
}

using test_wait::WaitFor;

int Echo(ZOT_NetTransport* client, uint32_t* status, const std::string& value = "v") {
    ZOT_NetMessage request("Echo"), reply;
    request.GetData()->AddField("Value", value);
    return client->SendMessage(0, &request, status) &&
           client->WaitForMessage(test_wait::kPatienceMs, &reply, status) &&
           strcmp(reply.GetCommandName(), "OK") == 0;
}

// The lines about connections before their login that the summaries say were left out.
uint64_t LeftOutLines(const ZOT_CaptureLogSink& log) {
    uint64_t count = 0;
    for (const auto& entry : log.GetEntries()) {
        const size_t at = entry.text.find(" lines about connections before their login were left out");
        if (at == std::string::npos) continue;
        const size_t from = entry.text.rfind(' ', at - 1) + 1;
        count += std::stoull(entry.text.substr(from, at - from));
    }
    return count;
}

// Limits before the login long enough for a TLS handshake, hello and login on a loaded machine under a
// sanitizer, short enough to wait out; the pre-login time is the one that ends an idle connection.
tagZOT_NET_SERVER_OPTIONS ShortTimes() {
    tagZOT_NET_SERVER_OPTIONS options;
    options.handshakeTimeoutMs = 10000;
    options.loginWaitTimeoutMs = 10000;
    options.preLoginTimeoutMs = 10000;
    options.frameTimeoutMs = 300;
    return options;
}

// Limits before the login that no test outlasts: the sockets stay until the test closes them.
tagZOT_NET_SERVER_OPTIONS HeldSockets() {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.handshakeTimeoutMs = 3600000;
    options.preLoginTimeoutMs = 3600000;
    return options;
}

} // namespace

TEST(ZOT_VirtualCmdServerThreads, SilentPeersAreDroppedAfterThePreLoginTime) {
    NetTestBed bed(ShortTimes());
    ASSERT_EQ(bed.m_started, 1);
    // A client that logs in first: its pre-login time runs out before those of the silent peers.
    auto member = bed.Connect(true);
    ASSERT_TRUE(member);
    // Never starts TLS.
    const int raw = RawConnect(bed.m_server->GetPort());
    ASSERT_GE(raw, 0);
    // Says hello, never logs in.
    auto idle = bed.Connect(false);
    ASSERT_TRUE(idle);

    EXPECT_TRUE(ClosedByServer(raw));
    close(raw);
    ASSERT_TRUE(WaitFor([&] { return bed.m_server->m_disconnects.load() >= 1; }));
    uint32_t status = 0;
    EXPECT_EQ(Echo(idle.get(), &status), 0);
    // The member's pre-login time ended before the idle one's did: it is served, and was never closed.
    EXPECT_EQ(Echo(member.get(), &status), 1) << status;
    EXPECT_EQ(bed.m_server->m_disconnects.load(), 1);
}

TEST(ZOT_VirtualCmdServerThreads, PartialFrameIsDroppedAfterTheFrameTime) {
    NetTestBed bed(ShortTimes());
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    uint32_t status = 0;
    const uint8_t halfHeader[10] = {'T', 'R', 'V', '1', 1, 0, 0, 0, 9, 0};
    ASSERT_EQ(client->GetLink()->WriteAll(halfHeader, sizeof(halfHeader), test_wait::kPatienceMs, &status),
              1);
    EXPECT_TRUE(WaitFor([&] { return bed.m_server->m_disconnects.load() == 1; }));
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
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.maxConnections = 2;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    auto a = bed.Connect(true), b = bed.Connect(true);
    ASSERT_TRUE(a && b);
    uint32_t error = 0;
    EXPECT_FALSE(bed.Connect(false, &error));
    a.reset();
    ASSERT_TRUE(WaitFor([&] { return bed.m_server->m_disconnects.load() == 1; }));
    // The freed slot is reaped within the accept loop's 100 ms step.
    EXPECT_TRUE(
        test_wait::WaitForEvery(std::chrono::milliseconds(10), [&] { return bool(bed.Connect(false)); }));
}

TEST(ZOT_VirtualCmdServerThreads, StopAllEndsEveryConnection) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    std::vector<std::unique_ptr<ZOT_NetTransport>> clients;
    for (int k = 0; k < 4; ++k) {
        clients.push_back(bed.Connect(k % 2 == 0));
        ASSERT_TRUE(clients.back());
    }
    ASSERT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() == 4; }));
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
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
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
        if (!client->GetLink()->WriteAll(bytes.data(), bytes.size(), test_wait::kPatienceMs, &status)) {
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

// Peers that open TCP connections and never start TLS, from one address and as fast as the server
// closes them, hold a few slots of their own for the handshake time; a client from elsewhere connects,
// logs in and is answered throughout, and refusals are counted and logged in a line or two. How fast
// that client is answered under such a flood is measured by bench/control_probes.py.
TEST(ZOT_VirtualCmdServerThreads, BareSocketFloodNeverLocksOthersOut) {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.maxConnections = 12;
    options.maxConnectionsPerSource = 4;
    options.reservedConnections = 3;
    // The product's handshake time, which the member's own handshakes meet on a loaded machine under a
    // sanitizer; the flood's connections are held to it, far below the pre-login time (which no wait of
    // this test reaches).
    options.handshakeTimeoutMs = 5000;
    options.preLoginTimeoutMs = 2 * test_wait::kPatienceMs;
    ZOT_CaptureLogSink log;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const uint16_t port = bed.m_server->GetPort();

    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::atomic<int64_t> slowestMs{0};
    std::atomic<int> failures{0};
    std::thread member([&] {
        while (!stop) {
            const auto begin = std::chrono::steady_clock::now();
            uint32_t status = 0;
            auto client = bed.Connect(true, &status);
            const bool ok = client && Echo(client.get(), &status);
            const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - begin)
                                   .count();
            if (!ok) ++failures;
            const int ended = bed.m_server->m_disconnects.load() + (client ? 1 : 0);
            client.reset();
            // One member connection at a time: the last one has ended before the next begins.
            WaitFor([&] { return bed.m_server->m_disconnects.load() >= ended; });
            ++served;
            int64_t seen = slowestMs.load();
            while (ms > seen && !slowestMs.compare_exchange_weak(seen, ms)) {
            }
        }
    });

    // The flood: keeps up to 40 connections open from 127.0.0.2 for two seconds at least, and until the
    // member was served a few times and the server refused enough of them, however slow the machine.
    struct Held {
        int fd;
        std::chrono::steady_clock::time_point opened;
    };
    std::vector<Held> held;
    int64_t longestHeldMs = 0;
    const auto closeHeld = [&](std::vector<Held>::iterator it) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - it->opened)
                            .count();
        longestHeldMs = std::max<int64_t>(longestHeldMs, ms);
        close(it->fd);
        return held.erase(it);
    };
    int opened = 0;
    size_t mostAgents = 0;
    const auto floodStart = std::chrono::steady_clock::now();
    const auto enough = [&] {
        return std::chrono::steady_clock::now() - floodStart >= std::chrono::seconds(2) &&
               served.load() >= 5 && opened > 100 && bed.m_server->GetRefusedCount() > 50;
    };
    while (!enough() && std::chrono::steady_clock::now() - floodStart < test_wait::kPatience) {
        for (auto it = held.begin(); it != held.end();)
            it = ClosedNow(it->fd) ? closeHeld(it) : std::next(it);
        while (held.size() < 40) {
            const int fd = RawConnectFrom(port, "127.0.0.2");
            ASSERT_GE(fd, 0) << strerror(errno);
            held.push_back({fd, std::chrono::steady_clock::now()});
            ++opened;
        }
        mostAgents = std::max<size_t>(mostAgents, bed.m_server->GetAgentCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto floodSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - floodStart)
            .count();
    // Whatever is still open is closed by the server at its handshake time.
    while (!held.empty()) {
        EXPECT_TRUE(ClosedByServer(held.front().fd));
        closeHeld(held.begin());
    }
    stop = true;
    member.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(served.load(), 5);
    RecordProperty("member_slowest_ms", std::to_string(slowestMs.load()));
    // The flood's connections each lived about the handshake time, never the pre-login time (a bound a
    // machine twenty times slower than a loaded one still meets).
    EXPECT_LT(longestHeldMs, test_wait::kPatience.count() / 2);
    EXPECT_GT(opened, 100);
    // At most its own four slots and the member's connections, of which the last few may still be ending
    // on a loaded machine. Without the limit per source the flood alone would hold nine or more.
    EXPECT_LE(mostAgents, 8u);
    EXPECT_GT(bed.m_server->GetRefusedCount(), 50u);
    // One line per 10 s at most, and one more when the flood ends.
    int refusalLines = 0;
    for (const auto& entry : log.GetEntries())
        if (entry.text.find("connections refused") != std::string::npos) ++refusalLines;
    EXPECT_GE(refusalLines, 1);
    EXPECT_LE(refusalLines, 2 + floodSeconds / 10);
}

// A logged-in client that sends nothing more is closed after the idle time, not before.
TEST(ZOT_VirtualCmdServerThreads, SilentClientIsClosedAfterTheIdleTime) {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.idleTimeoutMs = 500;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    // The idle time starts after the login, so after this.
    const auto idleFrom = std::chrono::steady_clock::now();
    auto idle = bed.Connect(true);
    ASSERT_TRUE(idle);
    ASSERT_TRUE(WaitFor([&] { return bed.m_server->m_disconnects.load() == 1; }));
    // Less a little for the rounding of the server's wait.
    EXPECT_GE(std::chrono::steady_clock::now() - idleFrom, std::chrono::milliseconds(400));
    uint32_t status = 0;
    EXPECT_EQ(Echo(idle.get(), &status), 0);
}

// A peer that sends the start of a TLS record and then a byte now and then (never a pause long enough
// for a single read to time out) is still cut off at the handshake time.
TEST(ZOT_VirtualCmdServerThreads, TricklingHandshakeEndsAtTheHandshakeTime) {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.handshakeTimeoutMs = 300;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const int fd = RawConnect(bed.m_server->GetPort());
    ASSERT_GE(fd, 0);
    const uint8_t recordStart[] = {0x16, 0x03, 0x01, 0x02, 0x00}; // a 512-byte handshake record
    ASSERT_EQ(send(fd, recordStart, sizeof(recordStart), MSG_NOSIGNAL), ssize_t(sizeof(recordStart)));
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - start < test_wait::kPatience) {
        const uint8_t one = 1;
        closed = ClosedNow(fd) || send(fd, &one, 1, MSG_NOSIGNAL) != 1;
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    close(fd);
    EXPECT_TRUE(closed);
    // Every other limit that could end it is the test patience: a bound a machine twenty times slower
    // than a loaded one meets still tells the handshake time from them.
    EXPECT_LT(ms, 10000);
}

// A busy source cannot take the slots kept for new ones, and no source more than its share.
TEST(ZOT_VirtualCmdServerThreads, SlotsPerSourceAndForNewSources) {
    tagZOT_NET_SERVER_OPTIONS options = HeldSockets();
    options.maxConnections = 8;
    options.maxConnectionsPerSource = 5;
    options.reservedConnections = 2;
    options.maxPreLoginConnections = 8; // none of them logs in
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const uint16_t port = bed.m_server->GetPort();
    std::vector<int> fds;
    // Opens count sockets from source; returns how many the server kept (a refused one is closed at
    // once; a kept one is still open a moment later, once the server counted it as an agent).
    auto open = [&](const char* source, int count) {
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const uint32_t agentsBefore = bed.m_server->GetAgentCount();
            const uint64_t refusedBefore = bed.m_server->GetRefusedCount();
            const uint64_t evictedBefore = bed.m_server->GetEvictedCount();
            const int fd = RawConnectFrom(port, source);
            if (fd < 0) continue;
            fds.push_back(fd);
            EXPECT_TRUE(WaitFor([&] {
                return bed.m_server->GetAgentCount() > agentsBefore ||
                       bed.m_server->GetRefusedCount() > refusedBefore ||
                       bed.m_server->GetEvictedCount() > evictedBefore;
            }));
            if (bed.m_server->GetRefusedCount() == refusedBefore) ++kept;
        }
        return kept;
    };
    struct Step {
        const char* source;
        int tries;
        int kept;
    } steps[] = {
        {"127.0.0.2", 7, 5}, // its cap
        {"127.0.0.3", 2, 1}, // one more would take a kept slot with a connection held already
        {"127.0.0.4", 1, 1}, // a new source takes a kept slot
        {"127.0.0.5", 1, 1}, // and another: now all eight are in use
        {"127.0.0.6", 1, 1}, // the busy source gives one of its slots up for it
    };
    for (const Step& step : steps)
        EXPECT_EQ(open(step.source, step.tries), step.kept) << step.source;
    EXPECT_EQ(bed.m_server->GetEvictedCount(), 1u);
    EXPECT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() == 8u; }));
    for (int fd : fds)
        close(fd);
}

// A connection refused because its address holds as many as the server allows is told so; one refused
// because the whole server is full is not told that.
TEST(ZOT_VirtualCmdServerThreads, ARefusalAtTheLimitPerAddressSaysSo) {
    struct Case {
        const char* what;
        uint32_t maxConnections;
        uint32_t perSource;
        bool sourceLimit;
    } cases[] = {
        {"two of two from this address", 8, 2, true},
        {"two of two on the server", 2, 8, false},
    };
    for (const Case& c : cases) {
        tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
        options.maxConnections = c.maxConnections;
        options.maxConnectionsPerSource = c.perSource;
        options.reservedConnections = 0;
        NetTestBed bed(options);
        ASSERT_EQ(bed.m_started, 1) << c.what;
        auto a = bed.Connect(true), b = bed.Connect(true);
        ASSERT_TRUE(a && b) << c.what;
        uint32_t error = 0;
        EXPECT_FALSE(bed.Connect(false, &error)) << c.what;
        const std::string said =
            ZOT_NetTransport::DescribeConnectError(error, "127.0.0.1", bed.m_server->GetPort(), "");
        if (c.sourceLimit) {
            EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_SOURCE_LIMIT)) << c.what;
            EXPECT_NE(said.find("as many connections from this address as it allows"), std::string::npos)
                << said;
        } else {
            EXPECT_NE(error, uint32_t(ZOT_NET_ERR_SOURCE_LIMIT)) << c.what;
        }
        // The ones held are served on.
        uint32_t status = 0;
        EXPECT_EQ(Echo(a.get(), &status), 1) << c.what << ": " << status;
    }
}

// Ids wrap after 0xFFFFFFFE and skip every id a connection still holds.
TEST(ZOT_VirtualCmdServerThreads, ConnectionIdsSkipIdsInUseWhenTheyWrap) {
    NetTestBed bed;
    ASSERT_EQ(bed.m_started, 1);
    auto idOf = [](ZOT_NetTransport* client) {
        ZOT_NetMessage request("Stamps"), reply;
        uint32_t status = 0, id = 0;
        if (!client->SendMessage(0, &request, &status) ||
            !client->WaitForMessage(test_wait::kPatienceMs, &reply, &status) ||
            !reply.GetData()->GetField("AgentId", &id))
            return uint32_t(0);
        return id;
    };
    auto a = bed.Connect(false), b = bed.Connect(false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(idOf(a.get()), 1u);
    EXPECT_EQ(idOf(b.get()), 2u);
    bed.m_server->SetNextConnectionId(0xFFFFFFFEu);
    auto c = bed.Connect(false), d = bed.Connect(false);
    ASSERT_TRUE(c && d);
    EXPECT_EQ(idOf(c.get()), 0xFFFFFFFEu);
    EXPECT_EQ(idOf(d.get()), 3u); // past 0xFFFFFFFF ("no id"), 0, and 1 and 2 in use
    b.reset();
    ASSERT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() == 3; }));
    bed.m_server->SetNextConnectionId(2);
    auto e = bed.Connect(false);
    ASSERT_TRUE(e);
    // 2 is free again once its connection is gone (the accept loop reaps it within 100 ms).
    const uint32_t id = idOf(e.get());
    EXPECT_TRUE(id == 2u || id == 4u) << id;
    EXPECT_NE(id, 1u);
    EXPECT_NE(id, 3u);
}

// Many logged-in peers that announce large frames and send them slowly or not to the end hold memory
// within the frame budget, each is closed at the frame deadline or once the budget is spent (one log
// line each), and a well-behaved client is answered while they are still open.
TEST(ZOT_VirtualCmdServerThreads, SlowFrameFloodStaysWithinTheBudget) {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.maxFrameSize = 16u << 20;
    // No peer is ever silent that long: within the test's wait only the deadline or the budget can
    // close one.
    options.frameTimeoutMs = test_wait::kPatienceMs;
    // Long enough for the well-behaved client to be answered a few times on a loaded machine while
    // the slow frames are still open.
    options.frameDeadlineMs = 5000;
    options.frameBudget = 1u << 20;
    ZOT_CaptureLogSink log;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);

    constexpr int kTricklers = 8; // one byte every 50 ms
    constexpr int kFillers = 4;   // 300 KiB at once, then nothing
    std::vector<std::unique_ptr<ZOT_NetTransport>> peers;
    for (int k = 0; k < kTricklers + kFillers; ++k) {
        peers.push_back(bed.Connect(true));
        ASSERT_TRUE(peers.back()) << k;
    }
    auto member = bed.Connect(true);
    ASSERT_TRUE(member);
    uint32_t status = 0;
    ASSERT_EQ(Echo(member.get(), &status), 1);

    const heap_counter::PeakScope peak;
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::atomic<int64_t> slowestMs{0};
    std::atomic<int> failures{0};
    std::thread well([&] {
        while (!stop) {
            const auto begin = std::chrono::steady_clock::now();
            uint32_t callStatus = 0;
            if (!Echo(member.get(), &callStatus)) ++failures;
            const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - begin)
                                   .count();
            ++served;
            int64_t seen = slowestMs.load();
            while (ms > seen && !slowestMs.compare_exchange_weak(seen, ms)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    uint8_t header[ZOT_NET_HEADER_SIZE];
    tagZOT_NET_FRAME_HEADER announced;
    announced.sequenceId = 99;
    announced.controlCode = ZOT_NET_CODE_COMMAND;
    announced.bodyLength = 16u << 20;
    ZOT_NetFrame::EncodeHeader(announced, header);
    const std::vector<uint8_t> filling(300u << 10, 'f');
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kTricklers + kFillers; ++k) {
        ASSERT_EQ(peers[k]->GetLink()->WriteAll(header, sizeof(header), test_wait::kPatienceMs, &status), 1);
        if (k >= kTricklers) {
            // The fillers together pass the budget, so the server may close one while its bytes are
            // still going out: the write may fail; the closing is checked below.
            peers[k]->GetLink()->WriteAll(filling.data(), filling.size(), test_wait::kPatienceMs, &status);
        }
    }
    std::vector<int64_t> closedAfterMs(peers.size(), -1);
    int servedWhileOpen = -1; // calls answered before the first trickling peer was closed
    const uint8_t one = 'x';
    while (std::count(closedAfterMs.begin(), closedAfterMs.end(), -1) > 0 &&
           std::chrono::steady_clock::now() - start < test_wait::kPatience) {
        const int servedNow = served.load();
        for (size_t k = 0; k < peers.size(); ++k) {
            if (closedAfterMs[k] >= 0) continue;
            if (ClosedNow(peers[k]->GetLink()->GetFd())) {
                closedAfterMs[k] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                if (k < size_t(kTricklers) && servedWhileOpen < 0) servedWhileOpen = servedNow;
                continue;
            }
            if (k < size_t(kTricklers))
                peers[k]->GetLink()->WriteAll(&one, 1, test_wait::kPatienceMs, &status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int64_t heapPeak = peak.PeakAbove();
    RecordProperty("heap_peak_bytes", std::to_string(heapPeak));
    stop = true;
    well.join();

    // Closed within the test's wait at all: by the deadline or the budget (see frameTimeoutMs).
    for (size_t k = 0; k < peers.size(); ++k)
        EXPECT_GE(closedAfterMs[k], 0) << "peer " << k << " was never closed";
    ZOT_NetFrameBudget* budget = bed.m_server->GetFrameBudget();
    RecordProperty("budget_peak_bytes", std::to_string(budget->GetPeak()));
    EXPECT_GT(budget->GetPeak(), 0u);
    EXPECT_LE(budget->GetPeak(), budget->GetLimit());
    EXPECT_TRUE(WaitFor([&] { return budget->GetHeld() == 0; })) << budget->GetHeld();
    // Twelve announced 16 MiB frames (192 MiB): the heap grew by the budget, the first 64 KiB step of
    // each frame and some change.
    EXPECT_LT(heapPeak, int64_t(6u << 20));
    // Those over the budget were told so once each.
    std::vector<std::string> overBudget;
    for (const auto& entry : log.GetEntries())
        if (entry.text.find("the budget is") != std::string::npos) overBudget.push_back(entry.text);
    EXPECT_GE(overBudget.size(), 1u);
    for (size_t k = 0; k < overBudget.size(); ++k) {
        const std::string peer = overBudget[k].substr(overBudget[k].find("connection with"));
        for (size_t j = k + 1; j < overBudget.size(); ++j)
            EXPECT_EQ(overBudget[j].find(peer), std::string::npos) << peer;
    }
    EXPECT_EQ(failures.load(), 0);
    // The slow frames held up no one else: calls were answered while they were still coming in.
    EXPECT_GE(servedWhileOpen, 3);
    RecordProperty("member_slowest_ms", std::to_string(slowestMs.load()));
}

// Idle connections from many addresses take at most the slots kept for peers that have not logged in:
// logged-in clients keep theirs. A newcomer pushes out the oldest idle connection once that had its grace
// time; a newcomer from an address that logged in before does not wait for it. Without an idle connection
// old enough, a newcomer from a new address is refused and the logged-in slots stay free.
TEST(ZOT_VirtualCmdServerThreads, IdlePeersFromManyAddressesNeverLockRealClientsOut) {
    for (const uint32_t graceMs : {0u, 600000u}) { // none, or more than any run of the test takes
        tagZOT_NET_SERVER_OPTIONS options = HeldSockets();
        options.maxConnections = 8; // four of them for peers that have not logged in
        options.preLoginGraceMs = graceMs;
        NetTestBed bed(options);
        ASSERT_EQ(bed.m_started, 1);
        const uint16_t port = bed.m_server->GetPort();
        auto first = bed.Connect(true), second = bed.Connect(true);
        ASSERT_TRUE(first && second);
        // One idle socket from each of 20 addresses.
        std::vector<int> fds;
        for (int k = 2; k < 22; ++k) {
            const std::string source = "127.0.0." + std::to_string(k);
            const int fd = RawConnectFrom(port, source.c_str());
            if (fd >= 0) fds.push_back(fd);
        }
        ASSERT_TRUE(WaitFor([&] {
            return bed.m_server->GetRefusedCount() + bed.m_server->GetEvictedCount() >= 16;
        })) << graceMs;
        uint32_t status = 0;
        EXPECT_EQ(Echo(first.get(), &status), 1) << graceMs;
        EXPECT_EQ(Echo(second.get(), &status), 1) << graceMs;
        // The address of the logged-in clients gets in at once.
        auto third = bed.Connect(true);
        ASSERT_TRUE(third) << graceMs;
        EXPECT_EQ(Echo(third.get(), &status), 1);
        // Those pushed out end at once.
        EXPECT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() <= 8; })) << graceMs;
        // A new address gets a slot only by pushing out an idle connection that had its grace time.
        const uint64_t refusedBefore = bed.m_server->GetRefusedCount();
        const uint64_t evictedBefore = bed.m_server->GetEvictedCount();
        for (int k = 40; k < 45; ++k) {
            const std::string source = "127.0.0." + std::to_string(k);
            const int fd = RawConnectFrom(port, source.c_str());
            if (fd >= 0) fds.push_back(fd);
        }
        EXPECT_TRUE(WaitFor([&] {
            return bed.m_server->GetRefusedCount() + bed.m_server->GetEvictedCount() >=
                   refusedBefore + evictedBefore + 4;
        }));
        EXPECT_EQ(bed.m_server->GetEvictedCount() > evictedBefore, graceMs == 0) << graceMs;
        EXPECT_EQ(bed.m_server->GetRefusedCount() > refusedBefore, graceMs != 0) << graceMs;
        for (int fd : fds)
            close(fd);
    }
}

// When the slots before the login are full of young connections, a newcomer still gets one where the
// holders stand worse: sources whose connections keep failing before their hello give way to one that
// does not, and a source holding several slots gives way to one holding none. Among equals the newcomer
// is refused.
TEST(ZOT_VirtualCmdServerThreads, FullPreLoginSlotsGiveWayToSourcesOfBetterStanding) {
    tagZOT_NET_SERVER_OPTIONS options = HeldSockets(); // the sockets stay until the test closes them
    options.maxConnections = 8;                        // four of them for peers that have not logged in
    options.maxConnectionsPerSource = 8;
    options.reservedConnections = 0;
    options.preLoginGraceMs = 600000;    // no slot ever gets old enough to give way for its age
    options.backoffAfterFailures = 1000; // failures count, but no source backs off here
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    std::vector<int> fds;
    const auto open = [&](const std::string& source) { return OpenCounted(bed, source, &fds); };
    // Four sources that have failed before their hello fill the slots; a fifth of them is refused.
    for (int k = 2; k <= 6; ++k)
        FailBeforeHello(bed, "127.0.0." + std::to_string(k));
    std::vector<int> failing;
    for (int k = 2; k <= 5; ++k)
        failing.push_back(open("127.0.0." + std::to_string(k)));
    const uint64_t refused = bed.m_server->GetRefusedCount();
    open("127.0.0.6");
    EXPECT_EQ(bed.m_server->GetRefusedCount(), refused + 1);
    EXPECT_EQ(bed.m_server->GetEvictedCount(), 0u);
    // A new client pushes the oldest of them out and logs in.
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    uint32_t status = 0;
    EXPECT_EQ(Echo(client.get(), &status), 1) << status;
    EXPECT_TRUE(ClosedByServer(failing[0]));
    EXPECT_EQ(bed.m_server->GetEvictedCount(), 1u);

    // Clean sources that hold one slot each are equals: a newcomer is refused.
    for (int fd : fds)
        close(fd);
    fds.clear();
    ASSERT_TRUE(test_wait::WaitFor([&] { return bed.m_server->GetAgentCount() == 1; }));
    const int greedy = open("127.0.0.7");
    const int leaving = open("127.0.0.8");
    const int alsoLeaving = open("127.0.0.9");
    const int modest = open("127.0.0.10");
    const uint64_t refusedThen = bed.m_server->GetRefusedCount();
    open("127.0.0.11");
    EXPECT_EQ(bed.m_server->GetRefusedCount(), refusedThen + 1);
    // One that holds three gives way to one that holds none: its oldest goes.
    for (int& fd : fds)
        if (fd == leaving || fd == alsoLeaving) close(std::exchange(fd, -1));
    ASSERT_TRUE(test_wait::WaitFor([&] { return bed.m_server->GetAgentCount() == 3; }));
    open("127.0.0.7");
    open("127.0.0.7");
    open("127.0.0.12");
    EXPECT_TRUE(ClosedByServer(greedy));
    EXPECT_EQ(bed.m_server->GetEvictedCount(), 2u);
    EXPECT_FALSE(ClosedNow(modest));
    for (int fd : fds)
        close(fd);
}

// A refusal for want of a slot is no failure of a source with a clean record: its next try is served once
// a slot is free, and then it holds its slot like any other. A source whose connections ended before their
// hello, and that keeps coming while the slots are full, backs off.
TEST(ZOT_VirtualCmdServerThreads, ASourceRefusedForFullSlotsIsNoFailingOne) {
    for (const bool failedBefore : {false, true}) {
        tagZOT_NET_SERVER_OPTIONS options = HeldSockets();
        options.maxConnections = 8; // four of them for peers that have not logged in
        options.reservedConnections = 0;
        options.preLoginGraceMs = 600000;
        options.backoffAfterFailures = 2; // then held off for longer than the test runs
        options.backoffFirstMs = 600000;
        NetTestBed bed(options);
        ASSERT_EQ(bed.m_started, 1);
        if (failedBefore) FailBeforeHello(bed, "127.0.0.6");
        std::vector<int> fds;
        for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
            OpenCounted(bed, source, &fds);
        OpenCounted(bed, "127.0.0.6", &fds);
        OpenCounted(bed, "127.0.0.6", &fds);
        EXPECT_EQ(bed.m_server->GetRefusedCount(), 2u) << failedBefore;
        close(std::exchange(fds.front(), -1));
        ASSERT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() == 3; })) << failedBefore;
        const int late = OpenCounted(bed, "127.0.0.6", &fds);
        EXPECT_EQ(bed.m_server->GetRefusedCount(), failedBefore ? 3u : 2u) << failedBefore;
        if (!failedBefore) {
            OpenCounted(bed, "127.0.0.7", &fds);
            EXPECT_EQ(bed.m_server->GetRefusedCount(), 3u);
            EXPECT_EQ(bed.m_server->GetEvictedCount(), 0u);
            EXPECT_FALSE(ClosedNow(late));
        }
        for (int fd : fds)
            close(fd);
    }
}

// Connections that send their hello and then wait, each from a new address, keep every slot before the
// login young. Until the login wait grace is over they keep their slots (a client's login may be on its
// way); after it a newcomer still gets one, pushing out the connection that has waited longest, and a
// client that logs in at once stays. Connections in their handshake, or whose request the server serves,
// keep their slots: with only those left a newcomer is refused.
TEST(ZOT_VirtualCmdServerThreads, HellosThatThenWaitGiveWayToNewcomers) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    for (const uint32_t waitGraceMs : {600000u, 0u}) { // more than any run of the test takes, or none
        tagZOT_NET_SERVER_OPTIONS options = HeldSockets();
        options.maxConnections = 8; // four of them for peers that have not logged in
        options.reservedConnections = 0;
        options.loginWaitTimeoutMs = 3600000;
        options.preLoginGraceMs = 600000; // no slot ever gets old enough to give way for its age
        options.loginWaitGraceMs = waitGraceMs;
        NetTestBed bed(options);
        ASSERT_EQ(bed.m_started, 1);
        const uint16_t port = bed.m_server->GetPort();
        std::vector<std::unique_ptr<HelloPeer>> hellos;
        for (int k = 2; k <= 5; ++k) {
            hellos.push_back(std::make_unique<HelloPeer>(context, port, "127.0.0." + std::to_string(k)));
            ASSERT_TRUE(hellos.back()->Sent()) << k;
            ASSERT_TRUE(WaitFor([&] { return bed.m_server->m_connects.load() == k - 1; })) << k;
        }
        // A new client (nothing from 127.0.0.1 has logged in yet).
        auto client = bed.Connect(true);
        if (waitGraceMs) {
            EXPECT_FALSE(client);
            // The client sees the refusal as its connection closing, which may come before the count.
            EXPECT_TRUE(WaitFor([&] { return bed.m_server->GetRefusedCount() >= 1; }));
            EXPECT_EQ(bed.m_server->GetEvictedCount(), 0u);
            EXPECT_EQ(bed.m_server->GetRefusedCount(), 1u);
            continue;
        }
        ASSERT_TRUE(client);
        uint32_t status = 0;
        EXPECT_EQ(Echo(client.get(), &status), 1) << status;
        EXPECT_TRUE(ClosedByServer(hellos[0]->Fd()));
        // One that waits for the server's answer to its request.
        auto busy = bed.Connect(false);
        ASSERT_TRUE(busy);
        ZOT_NetMessage slow("Slow");
        ASSERT_EQ(busy->SendMessage(0, &slow, &status), 1) << status;
        ASSERT_EQ(bed.m_server->m_slowEntered.Wait(test_wait::kPatienceMs), 1);
        // Newcomers that have sent nothing yet push out the waiting hellos, the longest waiting first.
        std::vector<int> fds;
        for (int k = 1; k <= 3; ++k) {
            OpenCounted(bed, "127.0.0." + std::to_string(5 + k), &fds);
            EXPECT_EQ(bed.m_server->GetEvictedCount(), 1u + k) << k;
            EXPECT_TRUE(ClosedByServer(hellos[k]->Fd())) << k;
        }
        EXPECT_EQ(bed.m_server->GetRefusedCount(), 0u);
        OpenCounted(bed, "127.0.0.9", &fds);
        EXPECT_EQ(bed.m_server->GetRefusedCount(), 1u);
        EXPECT_EQ(bed.m_server->GetEvictedCount(), 4u);
        bed.m_server->m_release.Set();
        ZOT_NetMessage reply;
        ASSERT_EQ(busy->WaitForMessage(test_wait::kPatienceMs, &reply, &status), 1) << status;
        EXPECT_STREQ(reply.GetCommandName(), "OK");
        EXPECT_EQ(Echo(client.get(), &status), 1) << status;
        for (int fd : fds)
            close(fd);
    }
    SSL_CTX_free(context);
}

// After the hello the login must begin soon: an idle client is closed after the login wait, long before
// the pre-login time runs out.
TEST(ZOT_VirtualCmdServerThreads, HelloWithoutLoginIsClosedAfterTheLoginWait) {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    // Long enough for a client on a loaded machine to send its login after the hello; the pre-login time
    // is longer than the test waits, so only the login wait can close the idle client in time.
    options.loginWaitTimeoutMs = 3000;
    options.preLoginTimeoutMs = 2 * test_wait::kPatienceMs;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    auto idle = bed.Connect(false);
    ASSERT_TRUE(idle);
    EXPECT_TRUE(WaitFor([&] { return bed.m_server->m_disconnects.load() == 1; }));
    // A client that sends its login in time is served.
    auto member = bed.Connect(true);
    ASSERT_TRUE(member);
    uint32_t status = 0;
    EXPECT_EQ(Echo(member.get(), &status), 1) << status;
}

// The tree a large request decodes to is charged to the frame budget, at what its nodes really take, while
// the request runs. One larger than the whole budget runs alone; while other large requests hold part of
// the budget, one that does not fit is refused with the reason (the connection stays), and every charge is
// given back afterwards.
TEST(ZOT_VirtualCmdServerThreads, LargeRequestTreesAreChargedToTheFrameBudgetAtTheirDecodedSize) {
    tagZOT_NET_SERVER_OPTIONS options = PatientOptions();
    options.frameBudget = 4u << 20;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    auto client = bed.Connect(true);
    ASSERT_TRUE(client);
    ZOT_NetFrameBudget* budget = bed.m_server->GetFrameBudget();
    // About 540 KB of small fields: 30,000 nodes, more than 4 MiB once decoded.
    ZOT_NetMessage manyNodes("Echo");
    for (int k = 0; k < 30000; ++k)
        manyNodes.GetData()->AddField(("f" + std::to_string(k)).c_str(), "0123456");
    // 2.5 MB in 40 long values: little more than its bytes once decoded, though bytes alone could hold
    // 160,000 small nodes.
    ZOT_NetMessage longValues("Echo");
    for (int k = 0; k < 40; ++k)
        longValues.GetData()->AddField(("v" + std::to_string(k)).c_str(), std::string(64000, 'x'));
    const struct {
        const char* what;
        ZOT_NetMessage* request;
        uint64_t heldByOthers;
        bool answered;
    } cases[] = {
        {"more than the budget, alone", &manyNodes, 0, true},
        {"more than the budget, beside another", &manyNodes, 1, false},
        {"long values beside another's megabyte", &longValues, 1u << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.heldByOthers) ASSERT_EQ(budget->Take(c.heldByOthers), 1);
        ZOT_NetMessage reply;
        uint32_t status = 0;
        ZOT_CaptureLogSink log;
        ASSERT_EQ(client->SendMessage(0, c.request, &status), 1);
        ASSERT_EQ(client->WaitForMessage(test_wait::kPatienceMs, &reply, &status), 1) << status;
        EXPECT_STREQ(reply.GetCommandName(), c.answered ? "OK" : "ERR");
        std::string reason;
        reply.GetData()->GetField("Reason", &reason);
        EXPECT_EQ(reason.find("The server is reading other large requests now") != std::string::npos,
                  !c.answered)
            << reason;
        EXPECT_EQ(log.Contains("its tree would take", 4), !c.answered);
        // The request's tree, and its charge, go only after its answer went out.
        EXPECT_TRUE(WaitFor([&] { return budget->GetHeld() == c.heldByOthers; })) << budget->GetHeld();
        budget->Give(c.heldByOthers);
    }
    // Smaller ones pass on the same connection.
    uint32_t status = 0;
    EXPECT_EQ(Echo(client.get(), &status, std::string(100000, 'x')), 1) << status;
}

// A stranger who fails before the login, however often, writes one line per source and interval for each
// kind of failure there is: a TLS handshake that fails, no hello after it, a frame the server refuses. What
// is left out is counted, in the source's next line or in a summary line (at the latest when the server
// stops), so that written and left out add up to every failure.
TEST(ZOT_VirtualCmdServerThreads, PreLoginFailuresAreLoggedOncePerSource) {
    constexpr int kTries = 20;
    ZOT_CaptureLogSink log;
    tagZOT_NET_SERVER_OPTIONS options = ShortTimes();
    options.backoffAfterFailures = 0; // every connection gets as far as its failure
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const uint16_t port = bed.m_server->GetPort();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    const auto begin = std::chrono::steady_clock::now();
    for (int k = 0; k < kTries; ++k) {
        // Plain text where the handshake should be.
        const int plain = RawConnectFrom(port, "127.0.0.2");
        ASSERT_GE(plain, 0);
        ASSERT_GT(send(plain, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL), 0);
        EXPECT_TRUE(ClosedByServer(plain));
        close(plain);
        // A handshake, then nothing.
        const int quiet = RawConnectFrom(port, "127.0.0.3");
        ASSERT_GE(quiet, 0);
        SSL* tls = SSL_new(context);
        SSL_set_fd(tls, quiet);
        ASSERT_EQ(SSL_connect(tls), 1);
        SSL_shutdown(tls);
        SSL_free(tls);
        close(quiet);
        // The hello, then bytes that are no frame.
        uint32_t status = 0;
        auto client = bed.Connect(false, &status);
        ASSERT_TRUE(client) << status;
        const std::string junk(64, '\xFF');
        ASSERT_EQ(client->GetLink()->WriteAll(junk.data(), junk.size(), test_wait::kPatienceMs, &status), 1)
            << status;
        char byte = 0;
        size_t got = 0;
        while (client->GetLink()->ReadSome(&byte, 1, &got, test_wait::kPatienceMs, &status)) {
        }
    }
    SSL_CTX_free(context);
    ASSERT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() == 0; }));
    // One line per source and 10 s: one when the tries fit in one interval, as they do on any but a very
    // slow machine.
    const auto intervals =
        1 +
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count() /
            10;
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (const auto& entry : log.GetEntries())
            n += entry.text.find(text) != std::string::npos;
        return n;
    };
    for (const char* line :
         {"TLS handshake with 127.0.0.2", "no hello from 127.0.0.3", "refused a frame from 127.0.0.1"}) {
        EXPECT_GE(count(line), 1) << line;
        EXPECT_LE(count(line), intervals) << line;
    }
    bed.m_server->StopAll();
    // Lines written about each source, and what they and the summaries say was left out; each refused
    // frame also closes its connection with a line of its own.
    const std::regex untoldInLine(R"(\b(\d+) such lines left out)");
    uint64_t written = 0, untold = LeftOutLines(log);
    for (const auto& [source, perInterval] :
         {std::pair{std::string("127.0.0.2"), 1}, std::pair{std::string("127.0.0.3"), 1},
          std::pair{std::string("127.0.0.1"), 2}}) {
        int fromSource = 0;
        for (const auto& entry : log.GetEntries()) {
            if (entry.text.find(source + ":") == std::string::npos ||
                (entry.text.find("left out") == std::string::npos &&
                 entry.text.find("connection with " + source) == std::string::npos))
                continue;
            ++fromSource;
            std::smatch match;
            if (std::regex_search(entry.text, match, untoldInLine)) untold += std::stoull(match[1].str());
        }
        EXPECT_LE(fromSource, perInterval * intervals) << source;
        written += fromSource;
    }
    EXPECT_EQ(written + untold, uint64_t{4 * kTries});
}

// Strangers failing before the login from many addresses, one connection each, write no more lines than
// the budget of all sources together allows; the summary counts the rest.
TEST(ZOT_VirtualCmdServerThreads, PreLoginLinesFromManySourcesStayWithinABudget) {
    constexpr int kSources = 60;
    ZOT_CaptureLogSink log;
    tagZOT_NET_SERVER_OPTIONS options = ShortTimes();
    options.backoffAfterFailures = 0;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= kSources; ++k) {
        const int plain = RawConnectFrom(bed.m_server->GetPort(), ("127.0.1." + std::to_string(k)).c_str());
        ASSERT_GE(plain, 0);
        ASSERT_GT(send(plain, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL), 0);
        EXPECT_TRUE(ClosedByServer(plain));
        close(plain);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(test_wait::WaitFor([&] { return bed.m_server->GetAgentCount() == 0; }));
    bed.m_server->StopAll();
    uint64_t written = 0;
    for (const auto& entry : log.GetEntries())
        written += entry.text.find("TLS handshake with 127.0.1.") != std::string::npos;
    EXPECT_LE(written, 10 + seconds / 2 + 1) << seconds;
    EXPECT_EQ(written + LeftOutLines(log), uint64_t{kSources});
}

// A refusal is counted before its connection is closed: a peer that sees the close, or anyone it tells,
// finds it counted.
TEST(ZOT_VirtualCmdServerThreads, ARefusalIsCountedBeforeItsConnectionCloses) {
    tagZOT_NET_SERVER_OPTIONS options = ShortTimes();
    options.backoffAfterFailures = 1;
    options.backoffFirstMs = 600000; // longer than the test runs: every try below is refused
    options.backoffMaxMs = 600000;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const uint16_t port = bed.m_server->GetPort();
    FailBeforeHello(bed, "127.0.0.2");
    for (uint64_t k = 1; k <= 100; ++k) {
        const int fd = RawConnectFrom(port, "127.0.0.2");
        ASSERT_GE(fd, 0) << k;
        ASSERT_TRUE(ClosedByServer(fd)) << k;
        close(fd);
        ASSERT_EQ(bed.m_server->GetRefusedCount(), k);
    }
}

// A source whose connections keep ending before their hello backs off: its next connections are closed at
// accept for a while, growing with each further failure, while a new address is served at once; a login
// from the source ends its backoff.
TEST(ZOT_VirtualCmdServerThreads, SourcesThatKeepFailingBeforeTheHelloBackOff) {
    tagZOT_NET_SERVER_OPTIONS options = ShortTimes();
    options.backoffAfterFailures = 3;
    // Far longer than a try takes on a loaded machine, so the tries right after the third failure meet
    // the backoff.
    options.backoffFirstMs = 5000;
    options.backoffMaxMs = 60000;
    NetTestBed bed(options);
    ASSERT_EQ(bed.m_started, 1);
    const uint16_t port = bed.m_server->GetPort();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    // Whether a connection from source gets its TLS handshake; it ends without a hello, one failure more.
    // One served ends as an agent; one refused never becomes an agent and is counted as refused.
    const auto served = [&](const char* source) {
        const uint64_t refused = bed.m_server->GetRefusedCount();
        const int fd = RawConnectFrom(port, source);
        if (fd < 0) return false;
        SSL* tls = SSL_new(context);
        SSL_set_fd(tls, fd);
        const bool handshake = SSL_connect(tls) == 1;
        SSL_free(tls);
        close(fd);
        EXPECT_TRUE(WaitFor([&] {
            return handshake ? bed.m_server->GetAgentCount() == 0 : bed.m_server->GetRefusedCount() > refused;
        })) << source;
        return handshake;
    };
    EXPECT_TRUE(served("127.0.0.1"));
    EXPECT_TRUE(served("127.0.0.1"));
    // The backoff begins with the third failure, after this.
    const auto backoffFrom = std::chrono::steady_clock::now();
    EXPECT_TRUE(served("127.0.0.1"));
    const uint64_t refused = bed.m_server->GetRefusedCount();
    EXPECT_FALSE(served("127.0.0.1"));
    EXPECT_EQ(bed.m_server->GetRefusedCount(), refused + 1);
    EXPECT_TRUE(served("127.0.0.3")); // a new address is not held back
    // Once the backoff ends the source is served again, and its next failure backs it off for longer.
    EXPECT_TRUE(test_wait::WaitForEvery(std::chrono::milliseconds(10), [&] { return served("127.0.0.1"); }));
    EXPECT_GE(std::chrono::steady_clock::now() - backoffFrom,
              std::chrono::milliseconds(options.backoffFirstMs));
    EXPECT_FALSE(served("127.0.0.1"));
    // A login ends the backoff.
    std::unique_ptr<ZOT_NetTransport> member;
    EXPECT_TRUE(test_wait::WaitForEvery(std::chrono::milliseconds(10),
                                        [&] { return (member = bed.Connect(true)) != nullptr; }));
    member.reset();
    EXPECT_TRUE(served("127.0.0.1"));
    EXPECT_TRUE(served("127.0.0.1"));
    SSL_CTX_free(context);
}

// Another local account on the same loopback address: its connections held up to the limit, or its
// connections that end before their hello until it backs off, never keep this account's client out.
TEST(ZOT_VirtualCmdServerThreads, OneLocalAccountNeverShutsOutAnotherOnTheSameAddress) {
    if (geteuid() != 0) GTEST_SKIP() << "connecting as another account needs root";
    const uid_t other = 65534; // nobody
    const struct {
        const char* what;
        bool holds; // holds the limit's connections, else closes them before their hello
    } cases[] = {{"the other account holds its limit", true}, {"the other account backs off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tagZOT_NET_SERVER_OPTIONS options = HeldSockets();
        options.maxConnections = 32;
        options.maxConnectionsPerSource = 4;
        options.reservedConnections = 0;
        options.maxPreLoginConnections = 32;
        options.backoffAfterFailures = 2;
        options.backoffFirstMs = 600000; // far longer than the test
        options.backoffMaxMs = 600000;
        NetTestBed bed(options);
        ASSERT_EQ(bed.m_started, 1);
        int ready[2], hold[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            close(hold[1]);
            if (setresuid(other, other, other) != 0) _exit(1);
            std::vector<int> fds;
            for (uint32_t k = 0; k < options.maxConnectionsPerSource; ++k) {
                const int fd = RawConnect(bed.m_server->GetPort());
                if (c.holds)
                    fds.push_back(fd);
                else
                    close(fd);
            }
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            // Held until the parent is done.
            while (read(hold[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        if (c.holds)
            EXPECT_TRUE(WaitFor([&] { return bed.m_server->GetAgentCount() == options.maxConnectionsPerSource; }));
        else
            EXPECT_TRUE(WaitFor([&] { return bed.m_server->GetFailedBeforeHelloCount() >= 2; }));
        // This account's client connects and is served from the same address.
        uint32_t error = 0, status = 0;
        auto client = bed.Connect(true, &error);
        EXPECT_NE(client, nullptr) << error;
        if (client) EXPECT_EQ(Echo(client.get(), &status), 1) << status;
        close(hold[1]);
        close(ready[0]);
        int waited = 0;
        waitpid(child, &waited, 0);
        EXPECT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == 0);
    }
}
