// The search server under many clients, and how long a search takes from its start to its report.
//
// 1. 64 clients, each on its own connection and thread, call GetStatusEx 1000 times against the real
//    server (controller, agents, task manager and report store in this process, control port on
//    loopback) holding 20 commands; beside it the same 64 × 1000 calls against a recording agent that
//    answers with a copy of the real server's answer, so that the two differ only by the server's work
//    of building the status. Prints calls per second, the median and 99th percentile latency and the
//    errors of each (goal: the real server at least 0.8 of the recording agent's rate, zero errors).
// 2. A command over a folder of 100 files (50 of them match) started 50 times: from StartCommand until
//    GetReportInfo answers for the new report, median and 99th percentile; beside it the engine driver
//    (trovfind) on the same folder as a whole process, median of 50 runs (goal: the start-to-report
//    median within 15 ms of the driver's).
//
// Usage: bench_server [clients] [calls] [runs]
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"
#include "libtrov/protocol/ZOT_SearchVirtualFactory.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include "common/TestPaths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// Runs a search server inside the process and times it over loopback with client threads that
// share nothing but the start flag, the counters and the result slots. The answer recorded from
// that server after its load run feeds a second server, whose agent merely clones it, so both
// loads carry the same payload. The same command is then started repeatedly and polled until its
// report can be read, and an external process searches the same folder for comparison. Everything
// on disk lives under one temporary folder, removed at the end of a full run.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Prefers /dev/shm, which is memory-backed on Linux, so that disk speed weighs less on the
// timings.
std::string MakeWorkDir() {
    std::string base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = base + "/trov-serverbench-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards; an empty string tells the caller that it failed.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Takes the values by copy because it sorts them; the caller's order stays as it was. An empty
// list gives 0.
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The index is share times count, cut down to a whole number, without interpolation: 50 values
    // give index 25 (the 26th smallest) for 0.5 and index 49 (the largest) for 0.99. The min keeps
    // a share of 1.0 inside the list.
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[index];
}

// ---- The recording agent: the real server's GetStatusEx answer, given back ----------------------------

struct Recorded {
    // Owns the three trees of one GetStatusEx answer. Agents hold a plain pointer to this struct,
    // so it must outlive the server that uses them, and it is not changed while they run.
    std::unique_ptr<ZOT_ConfigObj> server, commands, monitors;
};

// Answers GetStatusEx from the recorded trees and returns 0 for the other operations. It has no
// state of its own beyond the pointer, so agents on many connections can read the same record at
// once.
class RecordingAgent : public ZOT_SearchVirtual {
public:
    explicit RecordingAgent(const Recorded* recorded) : m_recorded(recorded) {}
#define BENCH_ARG_IN(kind, name) , in##name
#define BENCH_ARG_OUT(kind, name) , out##name
#define BENCH_AGENT_METHOD(Name, order, req, rep)                                                            \
    int Name(ZOT_SEARCH_PARAMS(order, req, rep)) override {                                                  \
        return Handle(ZOT_SEARCH_OP_##Name ZOT_SEARCH_LIST_##order(req, rep, BENCH_ARG_IN, BENCH_ARG_OUT));  \
    }
    // The operation list expands the macro into one override per entry, each passing its operation
    // id and its arguments, inputs and outputs alike, on to the single Handle template.
    ZOT_SEARCH_OPERATIONS(BENCH_AGENT_METHOD)
#undef BENCH_AGENT_METHOD

private:
    template <class... A> int Handle(ZOT_SearchOperationId op, A... args) {
        // The test has to be made at compile time: Handle is instantiated for each argument list,
        // and the array below compiles only when the arguments are three ZOT_ConfigObj** outputs.
        // The run-time test of op is still needed, since the types alone do not identify the
        // operation.
        if constexpr (sizeof...(A) == 3 && (std::is_same_v<A, ZOT_ConfigObj**> && ...)) {
            if (op == ZOT_SEARCH_OP_GetStatusEx) {
                // Clones are handed out so that the recorded trees stay intact for the next call.
                // The order is that of the outputs: server, commands, monitors.
                ZOT_ConfigObj** out[] = {args...};
                *out[0] = m_recorded->server->Clone();
                *out[1] = m_recorded->commands->Clone();
                *out[2] = m_recorded->monitors->Clone();
                return 1;
            }
        }
        return 0;
    }
    const Recorded* m_recorded;
};

// Owns the agents, keyed by connection id. Adding and removing take the lock exclusively, while
// lookups share it, so that concurrent requests do not wait for each other here.
class RecordingFactory : public ZOT_SearchVirtualFactory {
public:
    explicit RecordingFactory(const Recorded* recorded) : m_recorded(recorded) {}
    ZOT_SearchVirtual* CreateAgent(ZOT_NetServerAgent* connection) override {
        // Like the protocol benchmark's agent: no login, the connection counts as logged in.
        connection->SetAuthenticated(1);
        std::lock_guard<std::shared_mutex> guard(m_lock);
        auto& agent = m_agents[connection->GetId()];
        // An agent already stored under this id is destroyed and replaced. The map keeps
        // ownership; the pointer returned is valid until the id is deleted or created again.
        agent = std::make_unique<RecordingAgent>(m_recorded);
        return agent.get();
    }
    ZOT_SearchVirtual* GetAgent(uint32_t id) override {
        std::shared_lock<std::shared_mutex> guard(m_lock);
        auto found = m_agents.find(id);
        return found == m_agents.end() ? nullptr : found->second.get();
    }
    int DeleteAgent(uint32_t id) override {
        std::lock_guard<std::shared_mutex> guard(m_lock);
        // erase gives the number of entries removed, so an unknown id returns 0.
        return m_agents.erase(id) ? 1 : 0;
    }
    uint32_t GetLoginMode() override { return 2; }

private:
    const Recorded* m_recorded;
    std::shared_mutex m_lock;
    std::map<uint32_t, std::unique_ptr<RecordingAgent>> m_agents;
};

// ---- The load -------------------------------------------------------------------------------------------

struct LoadResult {
    double callsPerSecond = 0, p50Us = 0, p99Us = 0;
    uint64_t errors = 0;
};

// Each client connects (and logs in when asked) first; the clock runs from when all are ready.
LoadResult RunLoad(uint16_t port, const std::string& pins, const std::string& user,
                   const std::string& password, int clients, int calls) {
    // One slot per client, sized before the threads start: each thread writes only its own slot,
    // and the slots are read after the joins, so no lock is needed.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<uint64_t> errors{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            ZOT_SearchInterface client;
            client.GetNetTransport()->SetPinFile(pins);
            uint32_t error = 0, status = 0, id = 0, permissions = 0;
            // An empty user name skips the login, as for the recording server, whose factory marks
            // the connection as authenticated.
            const bool connected =
                client.Connect("127.0.0.1", port, 10000, &error) &&
                (user.empty() ||
                 (client.Login(user.c_str(), password.c_str(), &status, &id, &permissions) && status == 1));
            // A client that failed to connect counts as ready too; otherwise the wait for all
            // clients below would never end.
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            // A client without a connection books all its calls as errors and adds no latencies,
            // so it lowers the call rate instead of going unnoticed.
            if (!connected) {
                errors.fetch_add(static_cast<uint64_t>(calls));
                return;
            }
            auto& mine = latencies[static_cast<size_t>(c)];
            // Reserving up front keeps the vector from reallocating between calls.
            mine.reserve(static_cast<size_t>(calls));
            for (int i = 0; i < calls; ++i) {
                ZOT_ConfigObj *a = nullptr, *b = nullptr, *m = nullptr;
                const auto start = Clock::now();
                const int ok = client.GetStatusEx(&a, &b, &m);
                // The time is taken before the trees are deleted, so freeing them is not part of
                // the latency, though it is part of the total run time. Failed calls are recorded
                // here as well.
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                delete a;
                delete b;
                delete m;
                if (!ok) errors.fetch_add(1);
            }
        });
    }
    while (ready.load() < clients)
        std::this_thread::yield();
    // The clock is read before the flag is set, so no call can begin ahead of the measured span.
    // The span ends when the last thread has finished.
    const auto start = Clock::now();
    go.store(true);
    for (auto& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    LoadResult result;
    result.callsPerSecond = static_cast<double>(all.size()) / seconds;
    result.p50Us = Percentile(all, 0.50);
    result.p99Us = Percentile(all, 0.99);
    result.errors = errors.load();
    return result;
}

// Fetches the command, changes the copy held here and sends it back. The old inputs and rules are
// cleared first, so the search covers just this folder and the extension txt. Returns 0 as soon as
// a step fails.
int SetSearch(ZOT_SearchInterface* client, uint32_t commandId, const std::string& folder) {
    ZOT_SearchCommand command(nullptr);
    if (!client->GetCommand(commandId, &command)) return 0;
    command.GetInputs()->Clear();
    command.AddInputDir(folder.c_str());
    std::string xml = "<rules><extension op='EQ'>txt</extension></rules>";
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr)) return 0;
    command.GetSearchRules()->ClearAll();
    if (!command.GetSearchRules()->ImportXml(file.GetRoot())) return 0;
    return client->SetCommand(commandId, &command);
}

// Wall time of one run of the engine driver over the folder, in ms; < 0 when it failed.
double RunDriver(const std::string& folder) {
    // The same selection as the rule in SetSearch, written as driver arguments. argv points into
    // these strings, so words must stay unchanged until the process is spawned.
    std::vector<std::string> words = {test_paths::kProgram, folder, "-name", "*.txt"};
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to /dev/null so that the time does not include printing to a terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The span covers creating the process, its run and its exit, as waitpid returns only once it
    // has ended.
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A driver ended by a signal or with a nonzero exit code yields -1, so a failed run cannot
    // pass for a fast one.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? atoi(argv[1]) : 64;
    const int calls = argc > 2 ? atoi(argv[2]) : 1000;
    const int runs = argc > 3 ? atoi(argv[3]) : 50;
    const std::string work = MakeWorkDir();
    if (work.empty()) return 1;
    std::filesystem::create_directories(work + "/etc");

    // The real server, holding 20 commands (one of them the 100-file search).
    ZOT_SearchCtrl controller;
    // Port 0 lets the system choose a free control port, which is read back with GetListeningPort
    // below. Configuration and state go into the work folder.
    std::vector<std::string> words = {"trovsrs",
                                      "-conf_name",
                                      work + "/etc/trovsr.cfg",
                                      "-state_dir",
                                      work + "/state",
                                      "-control_port",
                                      "0",
                                      "-bind_address",
                                      "127.0.0.1",
                                      "-web_access_port",
                                      "0"};
    std::vector<char*> args;
    for (auto& word : words)
        args.push_back(word.data());
    uint32_t code = 0;
    if (!controller.Init(static_cast<int>(args.size()), args.data(), &code) || !controller.DoStartServer()) {
        fprintf(stderr, "the server does not start (%u)\n", code);
        return 1;
    }
    std::string user, password;
    {
        ZOT_SearchConfigUser* config = controller.GetUserConfig();
        // The user name and password are copied while the configuration's mutex is held; the
        // strings can then be used without it.
        ZOT_MutexLock owner(*config->GetMutex());
        user = config->GetServerUserName();
        password = config->GetServerPassword();
    }
    const uint16_t port = controller.GetListeningPort();
    const std::string pins = work + "/known-servers";
    // The per-source connection limit (64) counts the administrator's connection too: it is closed while
    // the 64 clients run.
    auto connectAdmin = [&]() -> std::unique_ptr<ZOT_SearchInterface> {
        auto client = std::make_unique<ZOT_SearchInterface>();
        client->GetNetTransport()->SetPinFile(pins);
        uint32_t error = 0, status = 0, userId = 0, permissions = 0;
        if (!client->Connect("127.0.0.1", port, 5000, &error) ||
            !client->Login(user.c_str(), password.c_str(), &status, &userId, &permissions) || status != 1) {
            fprintf(stderr, "cannot log in\n");
            return nullptr;
        }
        return client;
    };
    auto adminClient = connectAdmin();
    if (!adminClient) return 1;
    const std::string folder = work + "/files";
    std::filesystem::create_directories(folder);
    // Odd numbers get .txt and even ones .log, which gives the 50 matches. Each temporary stream
    // is closed at the end of its statement, so the files are complete before a search starts.
    for (int i = 0; i < 100; ++i)
        std::ofstream(folder + "/f" + std::to_string(i) + (i % 2 ? ".txt" : ".log")) << i;
    uint32_t searchId = 0;
    for (int i = 0; i < 20; ++i) {
        uint32_t id = 0;
        if (!adminClient->AddCommand(("command-" + std::to_string(i)).c_str(), &id)) return 1;
        // Only the first command is given a search and started later; the other 19 are there to
        // fill the status answer.
        if (i == 0) searchId = id;
    }
    if (!SetSearch(adminClient.get(), searchId, folder)) return 1;

    printf("cores available: %u\n", std::thread::hardware_concurrency());
    adminClient.reset();
    const LoadResult real = RunLoad(port, pins, user, password, clients, calls);
    adminClient = connectAdmin();
    if (!adminClient) return 1;
    ZOT_SearchInterface& admin = *adminClient;
    printf("GetStatusEx real server (20 commands): %d clients x %d calls: %.0f calls/s, p50 %.0f us, p99 "
           "%.0f us, "
           "errors %llu\n",
           clients, calls, real.callsPerSecond, real.p50Us, real.p99Us,
           static_cast<unsigned long long>(real.errors));

    // Declared outside the block of the recording server, so that the trees are still there when
    // that server and its factory are destroyed.
    Recorded recorded;
    {
        ZOT_ConfigObj *a = nullptr, *b = nullptr, *m = nullptr;
        if (!admin.GetStatusEx(&a, &b, &m)) return 1;
        recorded.server.reset(a);
        recorded.commands.reset(b);
        recorded.monitors.reset(m);
    }
    {
        // The factory comes before the server that uses it, and so is destroyed after it.
        RecordingFactory factory(&recorded);
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = work + "/recording";
        options.bindAddress = "127.0.0.1";
        uint32_t error = 0;
        ZOT_SearchServer stub(&factory, 0, &error, options);
        if (!stub.IsValid()) return 1;
        const LoadResult canned = RunLoad(stub.GetPort(), pins, "", "", clients, calls);
        printf("GetStatusEx recording agent (same answer): %d clients x %d calls: %.0f calls/s, p50 %.0f us, "
               "p99 %.0f us, errors %llu\n",
               clients, calls, canned.callsPerSecond, canned.p50Us, canned.p99Us,
               static_cast<unsigned long long>(canned.errors));
        printf("real server / recording agent: %.2f\n", real.callsPerSecond / canned.callsPerSecond);
    }

    // Start to report.
    std::vector<double> startToReport;
    // 0xFFFFFFFF is treated as "no report", both here before the first run and in the status
    // answer.
    uint32_t lastReport = 0xFFFFFFFF;
    for (int run = 0; run < runs; ++run) {
        uint32_t taskId = 0;
        const auto start = Clock::now();
        if (!admin.StartCommand(searchId, 1, 0, &taskId)) {
            fprintf(stderr, "start %d failed\n", run);
            return 1;
        }
        const auto deadline = start + std::chrono::seconds(30);
        // Polls without sleeping, since a pause would be added to the measured time; the result
        // still includes the round trips of the polls.
        for (;;) {
            uint32_t st = 0, task = 0, report = 0, results = 0, errors = 0;
            // The status can still show the run before, so a report counts only if it belongs to
            // the task just started, differs from the last report accepted and is not the "no
            // report" value.
            if (admin.GetCommandStatusEx(searchId, &st, &task, &report, &results, &errors) &&
                task == taskId && report != lastReport && report != 0xFFFFFFFF) {
                uint32_t infoStatus = 0, count = 0;
                char date[260], time[260];
                // The run ends only when the report itself can be queried with status 1, not when
                // its id first appears in the command's status.
                if (admin.GetReportInfo(0, report, &infoStatus, date, time, &count) && infoStatus == 1) {
                    lastReport = report;
                    break;
                }
            }
            if (Clock::now() > deadline) {
                fprintf(stderr, "run %d: no report within 30 s\n", run);
                return 1;
            }
        }
        startToReport.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    printf("start to report, 100-file command, %d runs: median %.1f ms, p99 %.1f ms\n", runs,
           Percentile(startToReport, 0.5), Percentile(startToReport, 0.99));
    std::vector<double> driver;
    for (int run = 0; run < runs; ++run) {
        const double ms = RunDriver(folder);
        if (ms < 0) {
            fprintf(stderr, "the engine driver failed\n");
            // A driver failure ends just this comparison: the figures gathered so far are printed,
            // and the exit code does not change.
            break;
        }
        driver.push_back(ms);
    }
    printf(
        "engine driver (trovfind, whole process) on the same folder, %zu runs: median %.1f ms, p99 %.1f ms\n",
        driver.size(), Percentile(driver, 0.5), Percentile(driver, 0.99));
    if (!driver.empty())
        printf("start to report - engine driver, medians: %+.1f ms (goal <= 15 ms)\n",
               Percentile(startToReport, 0.5) - Percentile(driver, 0.5));

    // The server is stopped before its configuration and state folders are deleted.
    controller.StopServer();
    std::filesystem::remove_all(work);
    // Only errors in the load on the real server make the exit code 1 here; the speed goals are
    // printed for the reader and not enforced.
    return real.errors == 0 ? 0 : 1;
}
