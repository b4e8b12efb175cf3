// The server at scale: a state holding COUNT (default 20,000) each of users, periodic jobs, space monitors,
// search commands and batch commands, written by a controller of the bench's own; then the built server
// (trovsrs) on it, timed:
// 1. its start as the service manager's daemon, from the launch to "Initialization Completed" (goal: within
//    3 s at 20,000 of each on two cores: run the bench under "taskset -c 0,1"), and a restart on SIGHUP
//    (until its start is complete, and how long the control port refused connections meanwhile);
// 2. a user added and deleted alone, then again on one connection while two others ask for the status
//    and log in anew all the while: each answer's time, and the longest wait of the others meanwhile
//    (goal: an add within 0.5 s, no other client waits more than 0.2 s);
//    Also the status alone, built afresh with nothing else going on (the answer read by the client
//    included);
// 3. a search command added and deleted the same way, then six clients adding five commands each at once
//    (each add's time), with the same two others meanwhile;
// 4. a restore of a configuration whose user list holds USERS (default 200,000) users (the user part of
//    SetUserConfig), with the same two others meanwhile (goal: within seconds, status and logins answered);
// 5. the configuration's serialisation in the bench's own process, what every save and undo copy costs.
//
// "bench_scale archive [COUNT]" instead times a whole "trovix -server_archive_old_reports" of a store of
// COUNT (default 20,000) reports of one search command, each a second after the one before, so that all but
// the newest are old (goal: within 5 minutes at 20,000). The store (hard links to one report file, and its
// index) is written by the bench, as a server would hold it. TROV_BENCH_TROVIX=<program> runs another trovix.
//
// Usage: bench_scale [COUNT] [USERS]. TROV_BENCH_SERVER=<program> runs another trovsrs (an earlier build)
// on the same state; its libraries come from its own folder. TROV_BENCH_SERVER_LOG=1 prints the server's
// console at the end.
#include "common/TestPaths.h"
#include "trovsrs/LocalController.h"
#include "trovsrs/ServerProcess.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/admin/ZOT_BatchHost.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Fills the lists of config with count of each kind (jobs and monitors disabled, so that none runs) and
// leaves users users in the user list.
void Fill(ZOT_SearchConfigUser* config, uint32_t count, uint32_t users) {
    ZOT_QelUserList* userList = config->GetUserList();
    userList->ClearAll();
    for (uint32_t i = 0; i < users; ++i) {
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(("user-" + std::to_string(i)).c_str());
        user->SetPassword(("password-" + std::to_string(i)).c_str());
        user->SetPermissions(0);
        if (userList->AddUser(user.get())) user.release();
    }
    ZOT_SearchCommandList* commands = config->GetCommandList();
    {
        ZOT_MutexLock list(*commands->GetMutex());
        for (uint32_t i = commands->Count(); i < count; ++i)
            commands->AddCommand(("command-" + std::to_string(i)).c_str(), nullptr);
    }
    ZOT_PeriodicJobs* jobs = config->GetPeriodicJobs();
    for (uint32_t i = jobs->Count(); i < count; ++i) {
        ZOT_PeriodicJob* job = nullptr;
        if (!jobs->AddJobA(("job-" + std::to_string(i)).c_str(), &job)) continue;
        job->SetEnabled(0);
        if (auto* command = commands->GetListItemByPos(0)) job->AddCommand(command->GetId());
    }
    ZOT_SpaceMonList* monitors = config->GetSpaceMonitors();
    for (uint32_t i = monitors->Count(); i < count; ++i) {
        auto monitor = std::make_unique<ZOT_SpaceMon>();
        monitor->SetPath(("/tmp/monitored-" + std::to_string(i)).c_str());
        monitor->SetEnabled(0);
        if (monitors->AddMonitor(monitor.get())) monitor.release();
    }
    ZOT_BatchCommandList batch;
    for (uint32_t i = 0; i < count; ++i) {
        ZOT_BatchCommand* command = nullptr;
        if (!batch.AddCommand(("batch-" + std::to_string(i)).c_str(), &command)) continue;
        auto host = std::make_unique<ZOT_BatchHost>();
        host->SetHostName("127.0.0.1");
        if (command->AddHost(host.get())) host.release();
        command->GetCommandList()->AddItemToTail(0u, "command-0", 0u);
    }
    config->GetStoredBatchCommands()->Clear();
    batch.SerializeDefinitions(config->GetStoredBatchCommands());
}

struct Account {
    std::string user, password;
};

std::unique_ptr<ZOT_SearchInterface> Connect(uint16_t port, const std::string& pins, const Account& account) {
    auto client = std::make_unique<ZOT_SearchInterface>();
    client->GetNetTransport()->SetPinFile(pins);
    uint32_t error = 0, status = 0, id = 0, permissions = 0;
    if (!client->Connect("127.0.0.1", port, 10000, &error) ||
        !client->Login(account.user.c_str(), account.password.c_str(), &status, &id, &permissions) ||
        status != 1)
        return nullptr;
    return client;
}

// Two other clients while something runs: one asks for the status over and over, the other connects and
// logs in over and over. Each keeps its longest wait.
class Others {
public:
    Others(uint16_t port, std::string pins, Account account)
        : m_port(port), m_pins(std::move(pins)), m_account(std::move(account)) {
        m_status = std::thread([this] {
            auto client = Connect(m_port, m_pins, m_account);
            m_ready.fetch_add(1);
            if (!client) {
                m_errors.fetch_add(1);
                return;
            }
            while (!m_stop.load()) {
                ZOT_ConfigObj *a = nullptr, *b = nullptr, *m = nullptr;
                const auto start = Clock::now();
                if (!client->GetStatusEx(&a, &b, &m)) m_errors.fetch_add(1);
                Keep(&m_statusMax, Seconds(start));
                m_statusCount.fetch_add(1);
                delete a;
                delete b;
                delete m;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        m_login = std::thread([this] {
            m_ready.fetch_add(1);
            while (!m_stop.load()) {
                const auto start = Clock::now();
                if (!Connect(m_port, m_pins, m_account)) m_errors.fetch_add(1);
                Keep(&m_loginMax, Seconds(start));
                m_loginCount.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        while (m_ready.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // What the waits are without anything else going on.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_statusIdle = m_statusMax.exchange(0);
        m_loginIdle = m_loginMax.exchange(0);
        m_statusCount.store(0);
        m_loginCount.store(0);
        m_since = Clock::now();
    }
    ~Others() { Stop(); }
    void Stop() {
        m_stop.store(true);
        if (m_status.joinable()) m_status.join();
        if (m_login.joinable()) m_login.join();
    }
    [[nodiscard]] std::string Said() {
        Stop();
        // How busy the others kept the server meanwhile: quicker answers mean more asks on the same cores.
        const double seconds = Seconds(m_since);
        char text[400];
        snprintf(text, sizeof(text),
                 "longest status %.3f s, longest connect and login %.3f s, errors %d (with nothing else "
                 "going on: %.3f s, %.3f s); %.0f statuses and %.0f logins a second",
                 m_statusMax.load(), m_loginMax.load(), m_errors.load(), m_statusIdle, m_loginIdle,
                 seconds > 0 ? m_statusCount.load() / seconds : 0.0,
                 seconds > 0 ? m_loginCount.load() / seconds : 0.0);
        return text;
    }

private:
    static void Keep(std::atomic<double>* max, double value) {
        double seen = max->load();
        while (value > seen && !max->compare_exchange_weak(seen, value)) {
        }
    }
    uint16_t m_port;
    std::string m_pins;
    Account m_account;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_ready{0}, m_errors{0}, m_statusCount{0}, m_loginCount{0};
    Clock::time_point m_since = Clock::now();
    std::atomic<double> m_statusMax{0}, m_loginMax{0};
    double m_statusIdle = 0, m_loginIdle = 0;
    std::thread m_status, m_login;
};

// The processor time a process has used so far (user and system), 0 when it cannot be read.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the program's name, which ends at the last ')': utime and stime are the 12th
    // and 13th of them.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) user = std::stoull(field);
        if (i == 13) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether a TCP connection to the port on 127.0.0.1 is accepted now.
bool PortAccepts(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return accepted;
}

// Waits until the server's console has said its start is complete starts times.
bool WaitStarts(server_process::ServerProcess* server, size_t starts, std::string* output) {
    const auto start = Clock::now();
    for (;;) {
        *output = server->Output();
        size_t seen = 0;
        for (size_t at = output->find("Initialization Completed"); at != std::string::npos;
             at = output->find("Initialization Completed", at + 1))
            ++seen;
        if (seen >= starts) return true;
        if (Seconds(start) > 1800 || server->Pid() < 0) {
            fprintf(stderr, "the server did not start:\n%s\n", output->c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A report of the one search command, taken at the count-th second of the day.
std::unique_ptr<ZOT_SearchReport> OneRun(uint32_t second) {
    auto report = std::make_unique<ZOT_SearchReport>();
    char time[16];
    snprintf(time, sizeof(time), "%02u:%02u:%02u", second / 3600 % 24, second / 60 % 60, second % 60);
    report->SetLabel("Nightly Logs");
    report->SetHostName("alpha");
    report->SetDate(second < 86400 ? "2024-05-01" : "2024-05-02");
    report->SetTime(time);
    report->SetCommandName("Nightly Logs");
    report->SetReportTitle("Nightly Logs");
    report->SetInputSignature("/srv/logs");
    report->SetInputDescription("/srv/logs");
    return report;
}

// Writes count reports and their index into the reports folder of config's server.
bool WriteStore(ZOT_SearchConfigUser* config, uint32_t count, const std::string& scratch) {
    const std::string reports = config->GetReportsDirectory();
    std::filesystem::create_directories(reports);
    ZOT_ConfigObj tree(ZOT_SearchReportIndex::ROOT_NAME);
    std::string model;
    char name[4096];
    for (uint32_t id = 1; id <= count; ++id) {
        // A file takes some 65,000 links at most.
        if (id % 50000 == 1) {
            model = scratch + "/model-" + std::to_string(id) + ".qvr";
            uint32_t error = 0;
            if (!OneRun(id)->Save(model.c_str(), nullptr, nullptr, &error)) return false;
        }
        snprintf(name, sizeof(name), "%s/report_%.6u.qvr", reports.c_str(), id);
        if (link(model.c_str(), name) != 0) return false;
        ZOT_SearchReportInfo record;
        record.SetReportData(OneRun(id).get());
        record.SetReportId(id);
        record.SetCommandId(0xFFFFFFFF);
        record.SetFileName(name);
        snprintf(name, sizeof(name), "%u", id);
        record.Serialize(tree.AddConfigObj(name));
    }
    ZOT_SearchReportIndex index(nullptr, config, nullptr);
    return index.Deserialize(&tree) && index.Save();
}

// Runs trovix with words; its exit status, its output in *output.
int RunTrovix(const std::vector<std::string>& words, const std::string& home, std::string* output) {
    const char* other = getenv("TROV_BENCH_TROVIX");
    std::string line = "XDG_CONFIG_HOME='" + home + "' XDG_DATA_HOME='" + home + "' '" +
                       (other && *other ? other : test_paths::kProgram) + "'";
    for (const std::string& word : words)
        line += " '" + word + "'";
    line += " </dev/null 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output->append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Archive(uint32_t count) {
    server_process::ServerProcess server(test_paths::kServerProgram);
    {
        const auto start = Clock::now();
        server_process::LocalController local(server);
        if (!local.ok || !WriteStore(local.controller.GetUserConfig(), count, server.Root())) {
            fprintf(stderr, "the store of %u reports cannot be written\n", count);
            return 1;
        }
        printf("store of %u reports of one search command written in %.2f s\n", count, Seconds(start));
    }
    if (!server.Start()) {
        fprintf(stderr, "the server did not start:\n%s\n", server.Output().c_str());
        return 1;
    }
    const std::string archive = server.Root() + "/archive";
    std::filesystem::create_directories(archive);
    const auto start = Clock::now();
    std::string output;
    const int status = RunTrovix({"-server_archive_old_reports", "-reports_dir", archive, "-port",
                                  std::to_string(server.GetPort()), "-password_file",
                                  server.StateDir() + "/first-start-password"},
                                 server.Root(), &output);
    const double seconds = Seconds(start);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(archive))
        files += entry.is_regular_file() ? 1 : 0;
    size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(server.StateDir() + "/reports"))
        left += entry.path().extension() == ".qvr" ? 1 : 0;
    printf("archive of the old reports: %.1f s (goal 5 minutes at 20,000), trovix exit %d; %zu files "
           "archived, %zu report files left on the server\n",
           seconds, status, files, left);
    if (status != 0)
        printf("trovix said (the end):\n%s\n",
               output.substr(output.size() > 2000 ? output.size() - 2000 : 0).c_str());
    return status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "archive") == 0)
        return Archive(argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 20000);
    const uint32_t count = argc > 1 ? static_cast<uint32_t>(atoi(argv[1])) : 20000;
    const uint32_t users = argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 200000;
    const char* other = getenv("TROV_BENCH_SERVER");
    const std::string program = other && *other ? other : test_paths::kServerProgram;
    server_process::ServerProcess server(program);
    Account account;
    std::unique_ptr<ZOT_ConfigObj> restore;
    {
        const auto start = Clock::now();
        server_process::LocalController local(server);
        if (!local.ok) {
            fprintf(stderr, "the bench's own controller does not start on the folders\n");
            return 1;
        }
        ZOT_SearchConfigUser* config = local.controller.GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        account = {config->GetServerUserName(), config->GetServerPassword()};
        // The configuration to restore: the large user list beside a new server's other parts (the codec's
        // 4,000,000 nodes would not hold it beside 20,000 of each of the rest).
        Fill(config, 0, users);
        restore = std::make_unique<ZOT_ConfigObj>("UserConfig");
        if (!config->Serialize(restore.get(), QEL_SECRETS_PLAIN)) return 1;
        Fill(config, count, count);
        {
            // What a save writes, as the serialiser makes it: the part of a change's cost that grows with
            // the lists.
            const auto serializeStart = Clock::now();
            ZOT_ConfigObj tree("SearchConf");
            const int serialized = config->Serialize(&tree, QEL_SECRETS_SEALED);
            printf("the configuration serialized (secrets sealed) in %.3f s%s\n", Seconds(serializeStart),
                   serialized ? "" : " (failed)");
        }
        uint32_t error = 0;
        // Saved twice: a running server's previous version beside its state file is as large as it is.
        for (int save = 0; save < 2; ++save)
            if (!config->SaveConfig(&error)) {
                fprintf(stderr, "the state cannot be saved (%u)\n", error);
                return 1;
            }
        printf("server: %s\nstate of %u each of users, jobs, monitors, commands and batch commands written "
               "in %.2f s\n",
               program.c_str(), count, Seconds(start));
    }

    // The service manager's daemon, which a SIGHUP restarts. Waited for here without the fixture's
    // patience: an earlier build may take minutes.
    server.SetDaemon();
    auto start = Clock::now();
    if (!server.Launch()) return 1;
    std::string output;
    if (!WaitStarts(&server, 1, &output)) return 1;
    const double startCpu = CpuSeconds(server.Pid());
    printf("start with %u of each: %.2f s, %.2f s of processor time (goal 3 s on two cores)\n", count,
           Seconds(start), startCpu);
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(R"(Server v\S+ Started on - \S+:(\d+))"))) return 1;
    const uint16_t port = static_cast<uint16_t>(std::stoi(match[1].str()));
    std::smatch web;
    if (!std::regex_search(output, web, std::regex(R"(Web Interface Started on - \S+:(\d+))"))) return 1;
    const uint16_t webPort = static_cast<uint16_t>(std::stoi(web[1].str()));
    {
        // The web port (closed and opened with the control port; knocking at the control port would
        // count as failed connections from this address) is tried all the while: how long it refuses.
        std::atomic<bool> stop{false};
        double refused = 0;
        std::thread knock([&] {
            std::optional<Clock::time_point> since;
            while (!stop.load()) {
                const bool open = PortAccepts(webPort);
                if (!open && !since) since = Clock::now();
                if (open && since) {
                    refused = std::max(refused, Seconds(*since));
                    since.reset();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        start = Clock::now();
        kill(server.Pid(), SIGHUP);
        const bool restarted = WaitStarts(&server, 2, &output);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.store(true);
        knock.join();
        if (!restarted) return 1;
        printf("restart on SIGHUP (the file read again): %.2f s, %.2f s of processor time; the ports "
               "refused connections for %.2f s\n",
               Seconds(start), CpuSeconds(server.Pid()) - startCpu, refused);
    }

    const std::string pins = server.Root() + "/known-servers";
    auto admin = Connect(port, pins, account);
    if (!admin) {
        std::string why;
        server.TryLogin(account.user.c_str(), account.password.c_str(), &why);
        fprintf(stderr, "cannot log in as %s: %s\n", account.user.c_str(), why.c_str());
        return 1;
    }
    {
        // The status asked after a connection, nothing else going on: a connection that ends logs a line,
        // which the status shows, so the answer kept from the ask before cannot be given again (checked by
        // the line's number in the answer); the commands' and monitors' part is given again when nothing
        // it shows moved. Then built afresh: a command renamed before each ask changes what that part
        // shows.
        uint32_t renamedId = 0, renamedStatus = 0;
        char renamedName[ZOT_SEARCH_TEXT_CAPACITY] = "";
        if (!admin->GetCommandInfo(0, &renamedId, renamedName, &renamedStatus)) return 1;
        for (const bool rename : {false, true}) {
            std::vector<double> times;
            uint32_t lastLine = 0;
            int unsure = 0;
            for (int round = 0; round < 10; ++round) {
                if (rename) {
                    const std::string name = "renamed-" + std::to_string(round);
                    if (!admin->RenameCommand(renamedId, name.c_str())) return 1;
                } else if (!Connect(port, pins, account)) {
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ZOT_ConfigObj *a = nullptr, *b = nullptr, *m = nullptr;
                start = Clock::now();
                const int done = admin->GetStatusEx(&a, &b, &m);
                times.push_back(Seconds(start));
                uint32_t line = 0;
                if (done && a) a->GetField("LastDebugMessageId", &line);
                unsure += line == lastLine ? 1 : 0;
                lastLine = line;
                delete a;
                delete b;
                delete m;
                if (!done) return 1;
            }
            std::sort(times.begin(), times.end());
            printf("status %s (asked and its answer read, nothing else going on): median %.3f s, "
                   "longest %.3f s%s\n",
                   rename ? "built afresh, a command renamed before each ask"
                          : "after a connection's log line",
                   times[times.size() / 2], times.back(),
                   unsure ? " (some answers may have been kept ones)" : "");
        }
    }
    {
        // The add and delete alone first: their own time, without the others' asks on the same cores.
        uint32_t id = 0;
        start = Clock::now();
        const int added = admin->AddUser("alone", "alone-password", 0, &id);
        const double addSeconds = Seconds(start);
        start = Clock::now();
        const int deleted = admin->DeleteUser("alone");
        printf("user add alone %.3f s%s, user delete alone %.3f s%s\n", addSeconds, added ? "" : " (failed)",
               Seconds(start), deleted ? "" : " (failed)");
    }
    {
        Others others(port, pins, account);
        uint32_t id = 0;
        start = Clock::now();
        const int added = admin->AddUser("one-more", "one-more-password", 0, &id);
        const double addSeconds = Seconds(start);
        start = Clock::now();
        const int deleted = admin->DeleteUser("one-more");
        const double deleteSeconds = Seconds(start);
        printf("user add %.3f s%s, user delete %.3f s%s (goal 0.5 s); meanwhile %s (goal 0.2 s)\n",
               addSeconds, added ? "" : " (failed)", deleteSeconds, deleted ? "" : " (failed)",
               others.Said().c_str());
    }
    {
        Others others(port, pins, account);
        uint32_t id = 0;
        start = Clock::now();
        const int added = admin->AddCommand("one-more-command", &id);
        const double addSeconds = Seconds(start);
        start = Clock::now();
        const int deleted = added && admin->DeleteCommand(id);
        const double deleteSeconds = Seconds(start);
        printf("command add %.3f s%s, command delete %.3f s%s (goal 0.5 s); meanwhile %s (goal 0.2 s)\n",
               addSeconds, added ? "" : " (failed)", deleteSeconds, deleted ? "" : " (failed)",
               others.Said().c_str());
    }
    {
        // Six clients adding commands one by one at once, as a list is built by hand or by scripts.
        constexpr int kClients = 6, kAdds = 5;
        Others others(port, pins, account);
        std::atomic<int> failed{0};
        std::atomic<double> longest{0}, total{0};
        std::vector<std::thread> clients;
        start = Clock::now();
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                auto client = Connect(port, pins, account);
                if (!client) {
                    failed.fetch_add(kAdds);
                    return;
                }
                for (int a = 0; a < kAdds; ++a) {
                    uint32_t id = 0;
                    const auto addStart = Clock::now();
                    const std::string name = "added-" + std::to_string(c) + "-" + std::to_string(a);
                    if (!client->AddCommand(name.c_str(), &id)) failed.fetch_add(1);
                    const double seconds = Seconds(addStart);
                    double seen = longest.load();
                    while (seconds > seen && !longest.compare_exchange_weak(seen, seconds)) {
                    }
                    seen = total.load();
                    while (!total.compare_exchange_weak(seen, seen + seconds)) {
                    }
                }
            });
        for (auto& client : clients)
            client.join();
        printf("%d clients adding %d commands each: %.2f s in all, %.3f s an add on average, longest %.3f s, "
               "%d failed; meanwhile %s\n",
               kClients, kAdds, Seconds(start), total.load() / (kClients * kAdds), longest.load(),
               failed.load(), others.Said().c_str());
    }
    {
        Others others(port, pins, account);
        start = Clock::now();
        const int restored = admin->SetUserConfig(restore.get(), QEL_CONFIG_PART_USERS);
        const double restoreSeconds = Seconds(start);
        printf("restore of %u users %.2f s%s; meanwhile %s\n", users, restoreSeconds,
               restored ? "" : " (failed)", others.Said().c_str());
    }
    if (const char* log = getenv("TROV_BENCH_SERVER_LOG"); log && *log == '1')
        printf("the server's console:\n%s\n", server.Output().c_str());
    return 0;
}
