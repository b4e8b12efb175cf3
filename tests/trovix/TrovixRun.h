// Runs the built trovix program in a private setting: its own product configuration folder, its own
// user configuration folder and its own working folder; stdout and stderr captured apart.
#pragma once

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libqel/admin/QEL_Config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace trovix_test {

struct RunResult {
    int exitCode = -1; // -1: did not exit by itself within the limit
    std::string out;
    std::string err;
};

using test_files::ReadAll;
using test_files::WriteAll;

// The text after the banner ("\nTrovix Version ... (date)\n\n").
inline std::string AfterBanner(const std::string& out) {
    size_t start = out.find("\nTrovix Version ");
    if (start != 0) return out;
    size_t end = out.find("\n\n", 1);
    return end == std::string::npos ? std::string() : out.substr(end + 2);
}

// The lines of the result list that ShowSearchResults prints, in order.
inline std::vector<std::string> ResultLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = out.find("\nSearch Results:\n\n");
    if (start == std::string::npos) return lines;
    std::istringstream in(out.substr(start + 18));
    std::string line;
    while (std::getline(in, line) && !line.empty())
        lines.push_back(line);
    return lines;
}

// One private installation: TROVIX_CONFIG_DIR with a product configuration of the given product id,
// XDG_CONFIG_HOME for the user configuration, and a working folder. mode: the permissions of the folder
// that holds them (0755 where another account must reach a fixture in it).
class TrovixHome {
public:
    explicit TrovixHome(uint32_t productId = 128, mode_t mode = 0700) : m_dir(mode) {
        std::filesystem::create_directories(ConfigDir());
        std::filesystem::create_directories(XdgDir());
        std::filesystem::create_directories(WorkDir());
        WriteProductConfig(productId);
    }
    std::string Root() const { return m_dir.Path(); }
    std::string ConfigDir() const { return m_dir.Path() + "/etc"; }
    std::string XdgDir() const { return m_dir.Path() + "/xdg"; }
    std::string WorkDir() const { return m_dir.Path() + "/work"; }
    std::string DataDir() const { return m_dir.Path() + "/data"; }
    // Where Run sends standard output instead of capturing it (a device such as /dev/full); empty: captured.
    std::string stdoutTarget;
    std::string UserConfigFile() const { return XdgDir() + "/trovix/default.cfg"; }
    // Where trovix keeps the certificates of the servers it trusts.
    std::string KnownServersFile() const { return XdgDir() + "/trovix/known-servers"; }

    void WriteProductConfig(uint32_t productId) const {
        QEL_Config config(productId);
        uint32_t error = 0;
        std::string path = ConfigDir() + "/trovsr.cfg";
        ASSERT_TRUE(config.Init(path.c_str(), &error));
        ASSERT_TRUE(config.SaveConfig(&error)) << error;
    }

    // Runs trovix with args; extraEnv entries are "NAME=value". Fails the test when the program does
    // not end within the limit.
    RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                  int limitSeconds = 60) const {
        RunResult result;
        const std::string outPath = m_dir.Path() + "/stdout.txt";
        const std::string errPath = m_dir.Path() + "/stderr.txt";
        std::vector<std::string> env = Environment(extraEnv);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore = Arguments(args);
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (stdoutTarget.empty())
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        else
            posix_spawn_file_actions_addopen(&actions, 1, stdoutTarget.c_str(), O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, WorkDir().c_str());
        pid_t pid = 0;
        int rc = posix_spawn(&pid, TROVIX_PROGRAM, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(0, rc) << "cannot start " << TROVIX_PROGRAM;
        if (rc != 0) return result;
        const int status = WaitFor(pid, limitSeconds);
        if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (stdoutTarget.empty()) result.out = ReadAll(outPath);
        result.err = ReadAll(errPath);
        return result;
    }

    // Runs trovix with its standard input and output on a pseudo-terminal, as a user at a console sees
    // it. Once the output holds `when`, `keys` are typed (once). out holds everything the terminal got.
    RunResult RunOnTerminal(const std::vector<std::string>& args, const std::string& when,
                            const std::string& keys, int limitSeconds = 60) const {
        RunResult result;
        std::vector<std::string> env = Environment({});
        std::vector<std::string> argStore = Arguments(args);
        // Everything the child needs is built before the fork: after it, only async-signal-safe calls.
        std::vector<char*> argv, envp;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string workDir = WorkDir();
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        EXPECT_GE(pid, 0) << "forkpty: " << strerror(errno);
        if (pid < 0) return result;
        if (pid == 0) {
            if (chdir(workDir.c_str()) != 0) _exit(126);
            execve(TROVIX_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        bool typed = false;
        char buf[4096];
        for (;;) {
            pollfd pfd{master, POLLIN, 0};
            const int ready = poll(&pfd, 1, 50);
            if (ready > 0) {
                const ssize_t n = read(master, buf, sizeof(buf));
                if (n <= 0) break; // EIO once the program has ended and closed the terminal
                result.out.append(buf, static_cast<size_t>(n));
            }
            if (!typed && result.out.find(when) != std::string::npos) {
                EXPECT_EQ(static_cast<ssize_t>(keys.size()), write(master, keys.data(), keys.size()));
                typed = true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "trovix on a terminal did not end within " << limitSeconds << " s";
                break;
            }
        }
        EXPECT_TRUE(typed) << "the terminal never showed \"" << when << "\"";
        close(master);
        const int status = WaitFor(pid, limitSeconds);
        if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        return result;
    }

private:
    // The caller's environment with this installation's folders and then the test's own entries (extraEnv)
    // in place of the caller's: each name once, the last given winning, as a program reads the first entry
    // of a name and a caller's TMPDIR, say, must not come before the test's.
    std::vector<std::string> Environment(const std::vector<std::string>& extraEnv) const {
        std::vector<std::string> ours = {"TROVIX_CONFIG_DIR=" + ConfigDir(), "XDG_CONFIG_HOME=" + XdgDir(),
                                         "XDG_DATA_HOME=" + DataDir(),
                                         // Under the leak checker: the libraries' process- and thread-wide
                                         // caches (lsan.supp) are not ours to free. A matched suppression
                                         // and a symbolizer that cannot start would print to standard
                                         // error, which the tests compare whole: both stay quiet, while a
                                         // real leak still fails the run.
                                         std::string("LSAN_OPTIONS=suppressions=") + TROV_TEST_DATA_DIR +
                                             "/lsan.supp:print_suppressions=0:symbolize=0"};
        ours.insert(ours.end(), extraEnv.begin(), extraEnv.end());
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
        std::set<std::string> names;
        std::vector<std::string> env;
        for (auto e = ours.rbegin(); e != ours.rend(); ++e)
            if (names.insert(nameOf(*e)).second) env.push_back(*e);
        for (char** e = environ; *e; ++e)
            if (!names.count(nameOf(*e))) env.push_back(*e);
        return env;
    }

    static std::vector<std::string> Arguments(const std::vector<std::string>& args) {
        std::vector<std::string> argStore;
        argStore.push_back(TROVIX_PROGRAM);
        argStore.insert(argStore.end(), args.begin(), args.end());
        return argStore;
    }

    // The wait status of pid; -1 (after a kill and a test failure) when it runs past the limit.
    static int WaitFor(pid_t pid, int limitSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "trovix did not end within " << limitSeconds << " s";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    TempDir m_dir;
};

} // namespace trovix_test
