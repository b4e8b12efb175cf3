// A batch search over four loopback SMB hosts (one smbd each, one share of FILES files) run by the built
// server four tasks at a time, beside the same four searches run one after another (one single-host batch
// each), and the median of one host's search, the floor of a batch whose tasks all run at once. Two
// clocks, both from trovix's start: the server's, to the moment its completed-task count shows the last
// task ended (read every 5 ms on a connection of the bench's own), and trovix's, to its exit, which also
// waits on trovix's own status poll (every 200 ms) and the reports' export. Needs root (smbd) and the built
// trovix and trovsrs. RUNS (default 3) runs of each; the median is reported.
// TROV_BENCH_SERVER_BEFORE=<program> times another server program beside the built one, run for run.
// TROV_BENCH_SERVER_LOG=1 prints the server's console at the end.
//
//   build/bin/bench_batch
#include "common/SmbServer.h"
#include "common/TestPaths.h"
#include "trovix/BatchServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kHosts = 4;

// FILES files in 100 folders of the share's folder.
void MakeShareTree(const std::string& root, uint32_t files) {
    for (uint32_t i = 0; i < files; ++i) {
        const std::string dir = root + "/d" + std::to_string(i % 100);
        if (i < 100) mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/f" + std::to_string(i) + ".txt") << i;
    }
}

// Runs trovix with its own configuration folder; the seconds it took and its output, or a negative time
// when it failed. While it runs, *ended (when given; negative at first) gets the seconds at which done
// first held.
double RunTrovix(const std::string& home, const std::vector<std::string>& args, std::string* out,
                 const std::function<bool()>& done = {}, double* ended = nullptr) {
    const std::string outPath = home + "/out.txt";
    std::vector<std::string> words = {TROVIX_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home + "/xdg", "XDG_DATA_HOME=" + home + "/xdg",
                                    "HOME=" + home, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int status = 0;
    for (;;) {
        if (ended && *ended < 0 && done()) *ended = elapsed();
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = elapsed();
    if (ended && *ended < 0 && done()) *ended = seconds;
    std::ifstream in(outPath);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The results of every task a run reported, in order.
std::vector<uint32_t> TaskResults(const std::string& out) {
    std::vector<uint32_t> results;
    const std::regex completed(R"(\d+ - Search Task Completed: (\d+) Results)");
    for (std::sregex_iterator it(out.begin(), out.end(), completed), end; it != end; ++it)
        results.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    return results;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// One server under test: its batch times, one-host times and the time of all four one by one.
struct Subject {
    std::string name;
    std::unique_ptr<batch_server::BatchServer> server;
    std::vector<double> batch, one, serial;   // trovix's clock
    std::vector<double> batchEnded, oneEnded; // the server's
};

// The server's count of completed tasks, or 0 when it cannot be read.
uint32_t CompletedTasks(ZOT_SearchInterface* admin) {
    ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
    if (!admin->GetStatusEx(&server, &commands, &monitors)) return 0;
    std::unique_ptr<ZOT_ConfigObj> a(server), b(commands), c(monitors);
    uint32_t completed = 0;
    server->GetField("CompletedTasks", &completed);
    return completed;
}

int main() {
    const uint32_t files = getenv("FILES") ? static_cast<uint32_t>(atoi(getenv("FILES"))) : 10000;
    const int runs = std::max(1, getenv("RUNS") ? atoi(getenv("RUNS")) : 3);
    std::vector<std::unique_ptr<test_smb::SmbServer>> hosts;
    std::string hostList;
    for (int h = 0; h < kHosts; ++h) {
        hosts.push_back(std::make_unique<test_smb::SmbServer>(std::vector<std::string>{"data"}));
        if (!hosts.back()->Start()) {
            fprintf(stderr, "bench_batch: smbd: %s\n", hosts.back()->Failure().c_str());
            return 1;
        }
        MakeShareTree(hosts.back()->Folder("data"), files);
        hostList += (h ? ";" : "") + hosts.back()->Host();
    }
    // TROV_BENCH_SERVER_BEFORE names another server program (an earlier build) timed beside this one,
    // run for run, so that both see the same load.
    std::vector<Subject> subjects;
    subjects.push_back({"this build", nullptr, {}, {}, {}, {}, {}});
    if (const char* before = getenv("TROV_BENCH_SERVER_BEFORE"))
        subjects.push_back({before, nullptr, {}, {}, {}, {}, {}});
    for (size_t i = 0; i < subjects.size(); ++i) {
        subjects[i].server = std::make_unique<batch_server::BatchServer>(
            i == 0 ? std::string(TROVSRS_PROGRAM) : subjects[i].name, "All Files",
            "<rules><extension op='EQ'>txt</extension></rules>");
        if (!subjects[i].server->Start("", "", kHosts)) {
            fprintf(stderr, "bench_batch: server %s: %s\n", subjects[i].name.c_str(),
                    subjects[i].server->Failure().c_str());
            return 1;
        }
    }
    TempDir home(0700);
    for (int run = 0; run < runs; ++run) {
        for (Subject& subject : subjects) {
            std::vector<std::string> args = {"-server_batch_search", "-command", "All Files", "-server",
                                             hostList};
            for (const std::string& word : subject.server->Login())
                args.push_back(word);
            // The server's clock: until its completed-task count has grown by the tasks started.
            ZOT_SearchInterface* admin = subject.server->Admin();
            const auto endedAfter = [admin](uint32_t tasks) {
                const uint32_t target = CompletedTasks(admin) + tasks;
                return [admin, target] { return CompletedTasks(admin) >= target; };
            };
            std::string out;
            double batchEnded = -1;
            const double batch = RunTrovix(home.Path(), args, &out, endedAfter(kHosts), &batchEnded);
            const std::vector<uint32_t> results = TaskResults(out);
            if (batch < 0 || results != std::vector<uint32_t>(kHosts, files)) {
                fprintf(stderr, "bench_batch: the batch did not report %d tasks of %u results:\n%s\n", kHosts,
                        files, out.c_str());
                return 1;
            }
            subject.batch.push_back(batch);
            subject.batchEnded.push_back(batchEnded);
            double serial = 0;
            for (const auto& host : hosts) {
                args[4] = host->Host();
                double oneEnded = -1;
                const double one = RunTrovix(home.Path(), args, &out, endedAfter(1), &oneEnded);
                if (one < 0 || TaskResults(out) != std::vector<uint32_t>{files}) {
                    fprintf(stderr, "bench_batch: the search of %s did not report %u results:\n%s\n",
                            host->Host().c_str(), files, out.c_str());
                    return 1;
                }
                subject.one.push_back(one);
                subject.oneEnded.push_back(oneEnded);
                serial += one;
            }
            subject.serial.push_back(serial);
            printf("run %d, %s: batch of %d hosts %.2f s (server %.2f s), one after another %.2f s\n",
                   run + 1, subject.name.c_str(), kHosts, batch, batchEnded, serial);
        }
    }
    if (getenv("TROV_BENCH_SERVER_LOG"))
        fprintf(stderr, "%s\n", subjects[0].server->Process().Output().c_str());
    printf("\n%d hosts x %u files, at most %d batch tasks at once (median of %d runs):\n", kHosts, files,
           kHosts, runs);
    for (const Subject& subject : subjects) {
        const double batch = Median(subject.batch);
        const double one = Median(subject.one);
        const double serial = Median(subject.serial);
        const double batchEnded = Median(subject.batchEnded);
        const double oneEnded = Median(subject.oneEnded);
        printf("%s:\n", subject.name.c_str());
        printf("  server's clock, start to last task ended:\n");
        printf("    batch search:                      %.2f s\n", batchEnded);
        printf("    one host's search (the floor):     %.2f s  -> batch / one host %.2fx (goal <= 1.5x)\n",
               oneEnded, batchEnded / oneEnded);
        printf("  trovix's clock, start to exit (its status poll every 200 ms, the reports' export):\n");
        printf("    batch search:                      %.2f s\n", batch);
        printf("    one host's search:                 %.2f s  -> batch / one host %.2fx\n", one,
               batch / one);
        printf("  the same four searches one by one:   %.2f s  -> gain %.2fx\n", serial, serial / batch);
    }
    return 0;
}
