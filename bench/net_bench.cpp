// Control protocol speed on loopback: round trips of a small request over the TLS transport with 1 and
// 32 clients, the same exchange over bare TCP without framing (the floor of this machine), and a 1 GiB
// file download. Compare items_per_second of TlsRoundTrip and TcpRoundTrip at equal thread counts.
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/net/ZOT_VirtualCmdServer.h"
#include "libkor/system/ZOT_System.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kTcpMessage = 64; // about the size of a small framed request
constexpr uint64_t kDownloadSize = 1ull << 30;

// A private folder for the server's identity, the pins and the transfer files (tmpfs when present).
const std::string& WorkDir() {
    static const std::string dir = [] {
        std::string base = ZOT_IsPathExists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = base + "/trov-netbench-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    return dir;
}

class BenchServer : public ZOT_VirtualCmdServer {
public:
    BenchServer(uint32_t* error, const tagZOT_NET_SERVER_OPTIONS& options)
        : ZOT_VirtualCmdServer("bench", 0, error, options) {}
    ~BenchServer() override { StopAll(); }
    int DoCommand(ZOT_NetServerAgent* agent, ZOT_NetMessage* request, ZOT_NetMessage* reply) override {
        if (strcmp(request->GetCommandName(), "Login") == 0) agent->SetAuthenticated(1);
        reply->GetData()->SetContent(request->GetData());
        reply->SetCommandName("OK");
        return 1;
    }
    int CheckFileAccess(ZOT_NetServerAgent*, const char* path, int forWrite, char* realPath,
                        uint32_t capacity) override {
        if (forWrite) return 0;
        const std::string full = WorkDir() + "/" + path;
        if (!ZOT_IsPathInside(WorkDir().c_str(), full.c_str())) return 0;
        snprintf(realPath, capacity, "%s", full.c_str());
        return 1;
    }
};

BenchServer* TlsServer() {
    static std::unique_ptr<BenchServer> server = [] {
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = WorkDir() + "/config";
        options.bindAddress = "127.0.0.1";
        uint32_t error = 0;
        auto made = std::make_unique<BenchServer>(&error, options);
        if (!made->IsValid() || !made->Lock(nullptr)) return std::unique_ptr<BenchServer>();
        return made;
    }();
    return server.get();
}

std::unique_ptr<ZOT_NetTransport> TlsClient() {
    BenchServer* server = TlsServer();
    if (!server) return nullptr;
    auto client = std::make_unique<ZOT_NetTransport>();
    client->SetPinFile(WorkDir() + "/known-servers");
    uint32_t error = 0;
    if (!client->Connect("127.0.0.1", server->GetPort(), 1000, &error)) return nullptr;
    ZOT_NetMessage login("Login"), reply;
    if (!client->SendMessage(0, &login, &error) || !client->WaitForMessage(5000, &reply, &error))
        return nullptr;
    return client;
}

// ---- Bare TCP echo: fixed-size messages, a thread per connection ---------------------------------------

bool ReadExact(int fd, char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = read(fd, data, length);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteExact(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

class TcpEchoServer {
public:
    TcpEchoServer() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(address);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), len) != 0 || listen(m_fd, 128) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &len) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_accept = std::thread([this] {
            for (;;) {
                const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                const int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                std::thread([fd] {
                    char buffer[kTcpMessage];
                    while (ReadExact(fd, buffer, sizeof(buffer)) && WriteExact(fd, buffer, sizeof(buffer))) {
                    }
                    close(fd);
                }).detach();
            }
        });
    }
    ~TcpEchoServer() {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        if (m_accept.joinable()) m_accept.join();
    }
    uint16_t GetPort() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_accept;
};

TcpEchoServer& TcpServer() {
    static TcpEchoServer server;
    return server;
}

int TcpClient() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TcpServer().GetPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// ---- Benchmarks -----------------------------------------------------------------------------------------

void BM_TlsRoundTrip(benchmark::State& state) {
    auto client = TlsClient();
    if (!client) {
        state.SkipWithError("no TLS connection");
        return;
    }
    ZOT_NetMessage request, reply;
    uint32_t status = 0;
    for (auto _ : state) {
        request.Init("GetCommandStatus");
        request.GetData()->AddField("CommandId", uint32_t(12));
        if (!client->SendMessage(0, &request, &status) || !client->WaitForMessage(5000, &reply, &status)) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TlsRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

void BM_TcpRoundTrip(benchmark::State& state) {
    const int fd = TcpClient();
    if (fd < 0) {
        state.SkipWithError("no TCP connection");
        return;
    }
    char buffer[kTcpMessage] = "GetCommandStatus CommandId 12";
    for (auto _ : state) {
        if (!WriteExact(fd, buffer, sizeof(buffer)) || !ReadExact(fd, buffer, sizeof(buffer))) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TcpRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

void BM_Download1GiB(benchmark::State& state) {
    const std::string remote = WorkDir() + "/download.src";
    if (!ZOT_IsFileExists(remote.c_str())) {
        const int fd = open(remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char> block(1 << 20);
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = static_cast<char>(k * 2654435761u >> 13);
        bool ok = fd >= 0;
        for (uint64_t done = 0; ok && done < kDownloadSize; done += block.size())
            ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
        if (fd >= 0) close(fd);
        if (!ok) {
            state.SkipWithError("cannot create the source file");
            return;
        }
    }
    auto client = TlsClient();
    if (!client) {
        state.SkipWithError("no TLS connection");
        return;
    }
    const std::string local = WorkDir() + "/download.dst";
    uint32_t error = 0;
    for (auto _ : state) {
        if (!client->DownloadFile("download.src", local.c_str(), 1, &error, nullptr)) {
            state.SkipWithError("download failed");
            break;
        }
    }
    ZOT_DeleteFile(local.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadSize));
}
BENCHMARK(BM_Download1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("cores: %u\n", ZOT_GetCpuCount());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!WorkDir().empty()) std::filesystem::remove_all(WorkDir(), ignored);
    return 0;
}
