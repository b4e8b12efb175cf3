// ServerProcess: the built trovsrs program run in the console mode on private folders and a free loopback
// port, its output collected line by line, for suites that drive the real server from outside.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace server_process {

// Longest wait for anything the server should do soon; a failure names what was missed.
inline constexpr std::chrono::milliseconds kWait = test_wait::kPatience;

class ServerProcess {
public:
    // program: the trovsrs to run. The folders live in a temporary folder of the fixture: "etc" (product
    // configuration, key and certificate) and "state" (user configuration, reports, first-start file).
    // mode: that folder's permissions; 0711 or more where the server runs under another account
    // (SetAccount), which must reach it.
    explicit ServerProcess(std::string program, mode_t mode = 0700)
        : m_dir(mode), m_program(std::move(program)) {
        std::filesystem::create_directories(EtcDir());
        std::filesystem::create_directories(StateDir());
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_reader.joinable()) m_reader.join();
        if (m_out >= 0) close(m_out);
    }

    [[nodiscard]] std::string Root() const { return m_dir.Path(); }
    // The server's process (-1 when none runs).
    [[nodiscard]] pid_t Pid() const { return m_pid; }
    [[nodiscard]] std::string EtcDir() const { return m_dir.Path() + "/etc"; }
    [[nodiscard]] std::string StateDir() const { return m_dir.Path() + "/state"; }
    [[nodiscard]] std::string ProductConfig() const { return EtcDir() + "/trovsr.cfg"; }
    [[nodiscard]] std::string UserConfig() const { return StateDir() + "/trovsrs.cfg"; }
    // The start parameters of this installation (also for an in-process controller on the same folders).
    [[nodiscard]] std::vector<std::string> Args() const {
        // Free ports for both: a test server never takes the product's own (9370, 9380).
        std::vector<std::string> args = {
            "-conf_name", ProductConfig(),    "-state_dir", StateDir(),      "-control_port",
            "0",          "-web_access_port", "0",          "-bind_address", "127.0.0.1"};
        args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
        return args;
    }
    // Runs the program as the service manager's foreground daemon (without "-console"), which a SIGHUP
    // restarts with its configuration read again (call before Start).
    void SetDaemon() { m_daemon = true; }
    // Start parameters added after the fixture's own (before Start).
    void AddArgs(const std::vector<std::string>& args) {
        m_extraArgs.insert(m_extraArgs.end(), args.begin(), args.end());
    }

    // Variables ("NAME=value") added to the program's environment (before Start).
    void AddEnvironment(const std::vector<std::string>& variables) {
        m_extraEnv.insert(m_extraEnv.end(), variables.begin(), variables.end());
    }

    // Runs the program under another account (through setpriv; call before Start, as root): its folders
    // are handed to that account, which must be able to reach them (the constructor's mode).
    void SetAccount(uid_t uid, gid_t gid) {
        m_account = true;
        m_uid = uid;
        m_gid = gid;
    }

    // Starts "trovsrs -console" and waits until it has started and listens. 1 with the port known. Also
    // after the program ended (WaitExit, Terminate): a new run on the same folders, its output afresh.
    int Start() {
        if (!Launch()) return 0;
        std::smatch match;
        if (!WaitLine(R"(Server v\S+ Started on - \S+:(\d+)$)", &match)) return 0;
        m_port = static_cast<uint16_t>(std::stoi(match[1].str()));
        return WaitLine("Initialization Completed$") ? 1 : 0;
    }

    // Starts "trovsrs -console" without waiting for anything (a start that should fail: WaitExit).
    int Launch() {
        if (m_pid > 0) {
            ADD_FAILURE() << "trovsrs runs already";
            return 0;
        }
        if (m_reader.joinable()) m_reader.join();
        if (m_out >= 0) close(m_out);
        m_out = -1;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lines.clear();
            m_ended = false;
        }
        std::vector<std::string> words;
        if (m_account) {
            for (const std::string& dir : {Root(), EtcDir(), StateDir()})
                if (chown(dir.c_str(), m_uid, m_gid) != 0) {
                    ADD_FAILURE() << "cannot hand " << dir << " to uid " << m_uid << ": " << strerror(errno);
                    return 0;
                }
            words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_uid),
                     "--regid=" + std::to_string(m_gid), "--clear-groups", "--"};
        }
        words.push_back(m_program);
        if (!m_daemon) words.push_back("-console");
        for (const std::string& word : Args())
            words.push_back(word);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        std::vector<char*> envp;
        for (char** variable = environ; *variable; ++variable)
            envp.push_back(*variable);
        for (std::string& variable : m_extraEnv)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_out = pipeFds[0];
        if (spawned != 0) {
            m_pid = -1;
            ADD_FAILURE() << "cannot start " << m_program << ": " << strerror(spawned);
            return 0;
        }
        m_reader = std::thread([this] { ReadOutput(); });
        return 1;
    }

    [[nodiscard]] uint16_t GetPort() const { return m_port; }

    // The first match of pattern in a line of the console (stdout and stderr together) within kWait.
    bool WaitLine(const std::string& pattern, std::smatch* match = nullptr) {
        const std::regex regex(pattern);
        std::unique_lock<std::mutex> lock(m_lock);
        const bool found = m_changed.wait_for(lock, kWait, [&] {
            for (const std::string& line : m_lines) {
                std::smatch m;
                if (std::regex_search(line, m, regex)) {
                    if (match) {
                        m_matched = line;
                        std::regex_search(m_matched, *match, regex);
                    }
                    return true;
                }
            }
            return m_ended;
        });
        for (const std::string& line : m_lines)
            if (std::regex_search(line, regex)) return true;
        ADD_FAILURE() << "no console line matching " << pattern << (found ? " (output ended)" : " in time")
                      << "; output:\n"
                      << JoinedLines();
        return false;
    }

    // count console lines matching pattern within kWait (a restart logs its start lines again).
    bool WaitLineCount(const std::string& pattern, size_t count) {
        const std::regex regex(pattern);
        auto counted = [&] {
            return static_cast<size_t>(
                std::count_if(m_lines.begin(), m_lines.end(),
                              [&](const std::string& line) { return std::regex_search(line, regex); }));
        };
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, kWait, [&] { return counted() >= count || m_ended; });
        if (counted() >= count) return true;
        ADD_FAILURE() << "fewer than " << count << " console lines matching " << pattern << "; output:\n"
                      << JoinedLines();
        return false;
    }

    // After a restart request: waits for the starts-th start to complete and takes its port (the fixture
    // lets the system pick one, so a restart listens on another). 1 when it did.
    int WaitRestarted(size_t starts) {
        if (!WaitLineCount("Initialization Completed$", starts)) return 0;
        const std::regex started(R"(Server v\S+ Started on - \S+:(\d+)$)");
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto line = m_lines.rbegin(); line != m_lines.rend(); ++line) {
            std::smatch m;
            if (std::regex_search(*line, m, started)) {
                m_port = static_cast<uint16_t>(std::stoi(m[1].str()));
                return 1;
            }
        }
        return 0;
    }

    // Every console line so far.
    std::string Output() {
        std::lock_guard<std::mutex> lock(m_lock);
        return JoinedLines();
    }

    // The password the first start wrote for the server account; "" when there is none.
    [[nodiscard]] std::string FirstStartPassword() const {
        std::ifstream in(StateDir() + "/first-start-password");
        std::string password;
        std::getline(in, password);
        return password;
    }

    // A client connected (pinning the certificate in the fixture's folder) and logged in; null on failure.
    std::unique_ptr<ZOT_SearchInterface> Login(const char* user, const char* password) {
        std::string why;
        auto client = TryLogin(user, password, &why);
        if (!client) ADD_FAILURE() << why;
        return client;
    }
    // The same without a test failure, for a server that may not listen yet; *why says what failed.
    std::unique_ptr<ZOT_SearchInterface> TryLogin(const char* user, const char* password, std::string* why) {
        auto client = std::make_unique<ZOT_SearchInterface>();
        client->GetNetTransport()->SetPinFile((Root() + "/known-servers").c_str());
        uint32_t error = 0, status = 0, userId = 0, permissions = 0;
        if (!client->Connect("127.0.0.1", m_port, test_wait::kPatienceMs, &error)) {
            *why = "cannot connect to port " + std::to_string(m_port) + ": " + std::to_string(error);
            return nullptr;
        }
        if (!client->Login(user, password, &status, &userId, &permissions) || status != 1) {
            *why = std::string("login of ") + user + " refused";
            return nullptr;
        }
        return client;
    }

    // Sends SIGTERM and waits for the end; the exit status, or -1 when the program did not end in time
    // (it is then killed) or ended by a signal.
    int Terminate() {
        if (m_pid <= 0) return -1;
        kill(m_pid, SIGTERM);
        return WaitExit();
    }

    // Ends the program at once with SIGKILL, as a crash would, and reaps it. 1 when it ran.
    int Kill() {
        if (m_pid <= 0) return 0;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (m_reader.joinable()) m_reader.join();
        return 1;
    }

    // Stops the program with SIGSTOP and waits until every thread of it has stopped: kill returns once
    // the signal is queued, and a thread not stopped yet may still answer a call. 1 when stopped.
    int Pause() {
        if (m_pid <= 0 || kill(m_pid, SIGSTOP) != 0) return 0;
        int status = 0;
        pid_t done = 0;
        // The stop is reported to the parent once the whole process has stopped.
        const bool reported = test_wait::WaitFor([&] {
            done = waitpid(m_pid, &status, WNOHANG | WUNTRACED);
            return done != 0;
        });
        if (reported && done == m_pid && WIFSTOPPED(status)) return 1;
        if (done == m_pid) m_pid = -1; // reaped: it ended instead
        ADD_FAILURE() << "trovsrs did not stop" << (reported ? "" : " in time") << "; output:\n" << Output();
        return 0;
    }

    // Waits for the program to end on its own; the exit status, or -1 as for Terminate.
    int WaitExit() {
        if (m_pid <= 0) return -1;
        const auto end = std::chrono::steady_clock::now() + kWait;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) break;
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "trovsrs did not end within "
                              << std::chrono::duration_cast<std::chrono::seconds>(kWait).count() << " s";
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        if (m_reader.joinable()) m_reader.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void ReadOutput() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_out, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            size_t newline;
            std::lock_guard<std::mutex> lock(m_lock);
            while ((newline = pending.find('\n')) != std::string::npos) {
                m_lines.push_back(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
            m_changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (!pending.empty()) m_lines.push_back(pending);
        m_ended = true;
        m_changed.notify_all();
    }

    std::string JoinedLines() const {
        std::ostringstream out;
        for (const std::string& line : m_lines)
            out << line << '\n';
        return out.str();
    }

    TempDir m_dir;
    std::string m_program;
    bool m_account = false; // SetAccount was called
    bool m_daemon = false;  // SetDaemon was called
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::vector<std::string> m_extraArgs;
    std::vector<std::string> m_extraEnv;
    pid_t m_pid = -1;
    int m_out = -1;
    uint16_t m_port = 0;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines; // under m_lock
    std::string m_matched;            // the line a returned match points into
    bool m_ended = false;             // under m_lock: the output closed
};

} // namespace server_process
