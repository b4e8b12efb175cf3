// Control protocol speed on loopback: round trips of a small request over the TLS transport with 1 and
// 32 clients, the same exchange over bare TCP without framing (the floor of this machine), a 1 GiB file
// download, and small downloads into folders of 0 to 20,000 files. Compare items_per_second of
// TlsRoundTrip and TcpRoundTrip at equal thread counts.
// The download's server runs in a child process, so that the CPU seconds per GiB of each end (counters
// client_cpu_s_per_GiB and server_cpu_s_per_GiB, hashing threads included) can be told apart; they vary
// less with the machine's load than the rate does.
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
#include <csignal>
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
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Measures request and download speed with servers and clients on one machine. main forks a child
// that serves the downloads, then runs the benchmarks; the round-trip servers live in this process
// and start on first use, one for TLS and one for bare TCP. TlsClient gives a benchmark thread its
// own logged-in connection for its loop. Both processes share the folder from WorkDir, which must
// exist before the fork and is removed after the child has ended.
constexpr size_t kTcpMessage = 64; // about the size of a small framed request
// Keep this a multiple of the 1 MiB block that fills the source file: 1,024 writes give exactly 1
// GiB, while a remainder would make the file too large.
constexpr uint64_t kDownloadSize = 1ull << 30;

// A private folder for the server's identity, the pins and the transfer files (tmpfs when present).
const std::string& WorkDir() {
    static const std::string dir = [] {
        // TROV_BENCH_DIR picks another folder (a disk, to see what landing on it costs).
        const char* chosen = getenv("TROV_BENCH_DIR");
        std::string base = chosen && *chosen              ? chosen
                           : ZOT_IsPathExists("/dev/shm") ? "/dev/shm"
                                                          : std::filesystem::temp_directory_path();
        // mkdtemp replaces the X characters in pattern itself, so pattern then holds the finished
        // path. On failure the result is an empty string.
        std::string pattern = base + "/trov-netbench-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    return dir;
}

// CPU time of this process so far (every thread), user and system.
uint64_t CpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart, then joined: 1.7 s user and 0.6 s system give 1 *
    // 1000000 + 1300000 = 2300000. RUSAGE_SELF leaves out other processes, so each end reports
    // only its own work.
    return uint64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000u +
           uint64_t(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

class BenchServer : public ZOT_VirtualCmdServer {
public:
    BenchServer(uint32_t* error, const tagZOT_NET_SERVER_OPTIONS& options)
        : ZOT_VirtualCmdServer("bench", 0, error, options) {}
    // Stops the server while the overrides below still exist; once this destructor ends, virtual
    // calls would no longer reach them.
    ~BenchServer() override { StopAll(); }
    int DoCommand(ZOT_NetServerAgent* agent, ZOT_NetMessage* request, ZOT_NetMessage* reply) override {
        // Login marks the connection as authenticated and then, like other commands, has its data
        // sent back; Usage is the exception and returns this process's CPU time.
        if (strcmp(request->GetCommandName(), "Login") == 0) agent->SetAuthenticated(1);
        if (strcmp(request->GetCommandName(), "Usage") == 0) {
            reply->GetData()->AddField("CpuMicroseconds", CpuMicroseconds());
        } else {
            reply->GetData()->SetContent(request->GetData());
        }
        reply->SetCommandName("OK");
        return 1;
    }
    int CheckFileAccess(ZOT_NetServerAgent*, const char* path, int forWrite, char* root, char* realPath,
                        uint32_t capacity) override {
        if (forWrite) return 0;
        snprintf(root, capacity, "%s", WorkDir().c_str());
        snprintf(realPath, capacity, "%s", path);
        return 1;
    }
};

BenchServer* TlsServer() {
    // The static is initialised once even when 32 benchmark threads arrive together. A failed
    // start leaves it null for the rest of the run, with no second try.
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

// The download server's port (0 when its process did not start); see StartDownloadServer.
uint16_t g_downloadPort = 0;

std::unique_ptr<ZOT_NetTransport> TlsClient(uint16_t port = 0) {
    // Port 0 stands for the server in this process, started here if need be; another port is used
    // as given. A client is returned only after Connect and a Login exchange have succeeded, and
    // null otherwise.
    if (port == 0) {
        BenchServer* server = TlsServer();
        if (!server) return nullptr;
        port = server->GetPort();
    }
    auto client = std::make_unique<ZOT_NetTransport>();
    client->SetPinFile(WorkDir() + "/known-servers");
    uint32_t error = 0;
    if (!client->Connect("127.0.0.1", port, 1000, &error)) return nullptr;
    ZOT_NetMessage login("Login"), reply;
    if (!client->SendMessage(0, &login, &error) || !client->WaitForMessage(5000, &reply, &error))
        return nullptr;
    return client;
}

// ---- Bare TCP echo: fixed-size messages, a thread per connection ---------------------------------------

bool ReadExact(int fd, char* data, size_t length) {
    // TCP is a byte stream, so 64 bytes may arrive as 40 and then 24; the loop goes on until all
    // are in. End of stream (0) or an error (-1) gives false.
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
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole benchmark.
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
        // The port is left at 0, so the system picks a free one at bind and getsockname reads it
        // back. If a step fails, no thread starts and GetPort stays 0.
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
                // fd is captured by value, since the variable is gone at the next pass. The
                // detached thread closes its socket when the client hangs up or an error occurs.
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
        // shutdown wakes the thread blocked in accept4, which then gets an error and leaves its
        // loop; closing alone may not wake it, and join would wait forever.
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
// Wall-clock time is needed here: the thread mostly waits for the reply, and CPU time would leave
// that wait out.
BENCHMARK(BM_TlsRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

void BM_TcpRoundTrip(benchmark::State& state) {
    const int fd = TcpClient();
    if (fd < 0) {
        state.SkipWithError("no TCP connection");
        return;
    }
    // The text takes 29 bytes and the rest is zero, but all 64 are sent. The echo lands in the
    // same buffer, so the next pass sends the same bytes.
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
        // With a 64-bit size_t the product does not wrap: k = 1 gives 2654435761 >> 13 = 324027,
        // of which the low byte, 187, is kept.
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
    auto client = TlsClient(g_downloadPort);
    if (!client) {
        state.SkipWithError("no TLS connection to the download server");
        return;
    }
    const std::string local = WorkDir() + "/download.dst";
    uint32_t error = 0;
    // Asks the server for its own CPU time over the connection that carries the download. A failed
    // call yields 0.
    auto serverCpu = [&client, &error]() -> uint64_t {
        ZOT_NetMessage request("Usage"), reply;
        uint64_t value = 0;
        if (client->SendMessage(0, &request, &error) && client->WaitForMessage(5000, &reply, &error))
            reply.GetData()->GetField("CpuMicroseconds", &value);
        return value;
    };
    uint64_t clientUsed = 0, serverUsed = 0;
    for (auto _ : state) {
        // The Usage exchanges fall inside the timed part, and a little of their cost is counted at
        // each end; against 1 GiB of transfer it is small.
        const uint64_t client0 = CpuMicroseconds(), server0 = serverCpu();
        if (!client->DownloadFile("download.src", local.c_str(), 1, &error, nullptr)) {
            state.SkipWithError("download failed");
            break;
        }
        clientUsed += CpuMicroseconds() - client0;
        serverUsed += serverCpu() - server0;
        // A download lands on a new name; freeing the last copy is not part of it.
        state.PauseTiming();
        ZOT_DeleteFile(local.c_str());
        state.ResumeTiming();
    }
    // Since kDownloadSize is 1 GiB, this equals the number of passes: 6,000,000 microseconds over
    // 3 passes become 6 / 3 = 2 seconds per GiB.
    const double gib = double(state.iterations()) * double(kDownloadSize) / double(1ull << 30);
    state.counters["client_cpu_s_per_GiB"] = double(clientUsed) / 1e6 / gib;
    state.counters["server_cpu_s_per_GiB"] = double(serverUsed) / 1e6 / gib;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadSize));
}
BENCHMARK(BM_Download1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// An archive's download per report into a folder that already holds arg(0) files: a small report to a
// new name each time (removed outside the timing, so the folder keeps its size). The time per download
// should not grow with the folder.
void BM_DownloadIntoFolder(benchmark::State& state) {
    constexpr size_t kReportSize = 16u << 10;
    const std::string remote = WorkDir() + "/report.src";
    if (!ZOT_IsFileExists(remote.c_str())) {
        const int fd = open(remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::vector<char> bytes(kReportSize, 'r');
        const bool ok =
            fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0) close(fd);
        if (!ok) {
            state.SkipWithError("cannot create the source file");
            return;
        }
    }
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::string folder = WorkDir() + "/folder-" + std::to_string(count);
    // The library may call this function repeatedly for one folder size, so the folder is filled
    // once and kept: arg 5000 gives trovix_report_000000.qvr to trovix_report_004999.qvr.
    if (!ZOT_IsPathExists(folder.c_str())) {
        std::filesystem::create_directory(folder);
        char name[64];
        for (uint32_t k = 0; k < count; ++k) {
            snprintf(name, sizeof(name), "/trovix_report_%06u.qvr", k);
            const int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                state.SkipWithError("cannot fill the folder");
                return;
            }
            close(fd);
        }
    }
    auto client = TlsClient(g_downloadPort);
    if (!client) {
        state.SkipWithError("no TLS connection to the download server");
        return;
    }
    uint32_t error = 0;
    uint32_t next = 0;
    for (auto _ : state) {
        const std::string local = folder + "/new_report_" + std::to_string(next++) + ".qvr";
        if (!client->DownloadFile("report.src", local.c_str(), 1, &error, nullptr)) {
            state.SkipWithError("download failed");
            break;
        }
        state.PauseTiming();
        ZOT_DeleteFile(local.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DownloadIntoFolder)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// Forks the download server before any thread exists; the parent learns its port through a pipe and
// ends it when done (or by dying: the child asks for SIGTERM then).
pid_t StartDownloadServer() {
    // This call creates the folder before the fork, so the child inherits its path; a first call
    // made after the fork would give each process a folder of its own.
    if (WorkDir().empty()) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = WorkDir() + "/config";
        options.bindAddress = "127.0.0.1";
        uint32_t error = 0;
        BenchServer server(&error, options);
        const uint16_t port = server.IsValid() && server.Lock(nullptr) ? server.GetPort() : 0;
        // The port goes to the parent as two raw bytes, 0 meaning failure. After that this thread
        // only sleeps while the server works, until SIGTERM ends the process.
        if (write(fds[1], &port, sizeof(port)) == ssize_t(sizeof(port)) && port != 0)
            for (;;)
                pause();
        // _exit leaves out the exit handlers and static destructors inherited from the parent.
        _exit(1);
    }
    // With its own write end closed, the parent's read returns 0 if the child dies before writing;
    // left open, that read would block forever.
    close(fds[1]);
    uint16_t port = 0;
    if (read(fds[0], &port, sizeof(port)) == ssize_t(sizeof(port))) g_downloadPort = port;
    close(fds[0]);
    return pid;
}

int main(int argc, char** argv) {
    // This has to stay first: fork copies only the calling thread, so a lock held by another
    // thread at that moment would stay locked in the child.
    const pid_t downloadServer = StartDownloadServer();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("cores: %u\n", ZOT_GetCpuCount());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The test also keeps -1 away from kill, which would then signal every process this user may
    // signal. waitpid makes sure the child is gone before its folder is deleted.
    if (downloadServer > 0) {
        kill(downloadServer, SIGTERM);
        waitpid(downloadServer, nullptr, 0);
    }
    std::error_code ignored;
    if (!WorkDir().empty()) std::filesystem::remove_all(WorkDir(), ignored);
    return 0;
}
