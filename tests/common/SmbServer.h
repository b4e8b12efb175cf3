// SmbServer: Samba's smbd on 127.0.0.1 at a free port, with a private configuration and private state
// folders, serving generated trees — one server per test program (Shared), stopped at its end.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace test_smb {

// Writes a file with the given bytes (its folders must exist).
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The tree behind the guest share "pub": deep folders, blanks, UTF-8, leading dots, empty files.
inline void MakeMixedTree(const std::string& root) {
    std::string deep = root;
    for (int level = 0; level < 12; ++level) {
        deep += "/level " + std::to_string(level);
        mkdir(deep.c_str(), 0755);
    }
    WriteFile(deep + "/bottom.txt", "at the bottom\n");
    mkdir((root + "/with space").c_str(), 0755);
    WriteFile(root + "/with space/a b.txt", "blank in the name\n");
    mkdir((root + "/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac").c_str(), 0755);
    WriteFile(root + "/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac/caf\xc3\xa9.txt", "utf-8 names\n");
    mkdir((root + "/.hidden").c_str(), 0755);
    WriteFile(root + "/.hidden/.dotfile.txt", "leading dots\n");
    WriteFile(root + "/.profile", "not a txt\n");
    WriteFile(root + "/empty.txt", "");
    WriteFile(root + "/empty.bin", "");
    WriteFile(root + "/readme.md", "# readme\n");
    WriteFile(root + "/percent%20and;semi@at.txt", "odd url bytes\n");
    mkdir((root + "/empty folder").c_str(), 0755);
    mkdir((root + "/data").c_str(), 0755);
    // Sizes and contents the rule tables look for.
    WriteFile(root + "/data/big.log", std::string(200000, 'x') + "needle at the end\n");
    WriteFile(root + "/data/small.log", "needle near the start\n");
    WriteFile(root + "/data/other.log", "nothing here\n");
    WriteFile(root + "/data/unique.bin", "the bytes the digest rules look for\n");
}

// One smbd with its shares. Needs root (smbd changes to the share users); Start reports why not.
class SmbServer {
public:
    static constexpr const char* kUser = "daemon"; // an existing account: its SMB password is set here
    static constexpr const char* kPassword = "Tr0v-share-pass";

    SmbServer() : m_dir(0755) {}
    // A server that shares only the named folders (guest, read-only), empty until the test fills them;
    // options: more lines for each of those shares ("  mangled names = no\n").
    // port: the one to listen on (0: a free one), as another server that took over a stopped one's port.
    explicit SmbServer(std::vector<std::string> shares, std::string options = "", uint16_t port = 0)
        : m_dir(0755), m_shares(std::move(shares)), m_shareOptions(std::move(options)), m_fixedPort(port) {}
    ~SmbServer() { Stop(); }
    SmbServer(const SmbServer&) = delete;
    SmbServer& operator=(const SmbServer&) = delete;

    // The program's one server, started at the first call. Fails the calling test when it cannot run.
    static SmbServer& Shared() {
        static SmbServer server;
        static bool started = server.Start();
        (void)started;
        return server;
    }

    [[nodiscard]] bool IsRunning() const { return m_pid > 0; }
    [[nodiscard]] const std::string& Failure() const { return m_failure; }
    [[nodiscard]] uint16_t Port() const { return m_port; }
    // "127.0.0.1:port"
    [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // "//127.0.0.1:port/share"
    [[nodiscard]] std::string Share(const std::string& name) const { return "//" + Host() + "/" + name; }
    // The folder behind a share ("pub", "docs", "priv", "big").
    [[nodiscard]] std::string Folder(const std::string& share) const { return m_dir.Path() + "/" + share; }
    [[nodiscard]] const std::string& ConfigPath() const { return m_config; }

    bool Start() {
        if (geteuid() != 0) return Fail("smbd needs root to serve shares as their users");
        if (access("/usr/sbin/smbd", X_OK) != 0) return Fail("smbd is not installed (scripts/deps)");
        const std::string base = m_dir.Path();
        for (const char* sub : {"state", "lock", "pid", "cache", "private", "ncalrpc", "log", "pub", "docs",
                                "priv", "big", "spool"})
            mkdir((base + "/" + sub).c_str(), 0755);
        chmod((base + "/spool").c_str(), 01777);
        if (!m_shares.empty()) return StartPlain();
        MakeMixedTree(base + "/pub");
        mkdir((base + "/docs/letters").c_str(), 0755);
        WriteFile(base + "/docs/letters/one.txt", "first letter\n");
        WriteFile(base + "/docs/notes.txt", "notes\n");
        WriteFile(base + "/priv/secret.txt", "behind a password\n");
        // A folder the guest account cannot list.
        mkdir((base + "/docs/locked").c_str(), 0700);
        WriteFile(base + "/docs/locked/inside.txt", "unreadable to guests\n");
        // Dated files for the date rules: one old, one new.
        WriteFile(base + "/pub/data/old.log", "old\n");
        const timespec old[2] = {{1300000000, 0}, {1300000000, 0}};
        utimensat(AT_FDCWD, (base + "/pub/data/old.log").c_str(), old, 0);
        for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
            m_port = FreePort();
            if (!m_port) return Fail("no free port");
            WriteConfig();
            if (attempt == 0 && !SetPassword()) return Fail("smbpasswd refused the share user");
            Launch();
        }
        if (m_pid <= 0) return Fail("smbd did not start: see " + base + "/log");
        // The first share listing starts smbd's RPC helpers, which can take longer than a client waits
        // on a busy machine: started here once (and kept, see WriteConfig), so that no test depends on how
        // fast that is.
        if (!WarmUp()) return Fail("smbd did not list its shares within 60 s: see " + base + "/log");
        return true;
    }

    // Stops smbd and every helper it started for this configuration (share listing runs in helpers
    // that outlive smbd).
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            if (!Reap(m_pid, 5000)) {
                kill(m_pid, SIGKILL);
                Reap(m_pid, static_cast<int>(test_wait::kPatienceMs));
            }
            m_pid = -1;
        }
        if (m_config.empty()) return;
        for (int round = 0; round < 2; ++round) {
            std::vector<pid_t> helpers = ProcessesWith(m_config);
            if (helpers.empty()) break;
            for (pid_t pid : helpers)
                kill(pid, round == 0 ? SIGTERM : SIGKILL);
            // Asked to end, they get a moment to; killed, they are waited for as long as it takes.
            const auto end = std::chrono::steady_clock::now() +
                             (round == 0 ? std::chrono::milliseconds(5000) : test_wait::kPatience);
            while (!ProcessesWith(m_config).empty() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The smbd processes that serve connections (one per client connection; not smbd's own helpers).
    [[nodiscard]] std::set<pid_t> ConnectionProcesses() const {
        std::set<pid_t> found;
        for (pid_t pid : ProcessesWith(m_config)) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string pidText, comm, state;
            long parent = 0;
            stat >> pidText >> comm >> state >> parent;
            if (parent == m_pid && comm.find("notifyd") == std::string::npos &&
                comm.find("cleanupd") == std::string::npos)
                found.insert(pid);
        }
        return found;
    }

    // Ends the processes that serve connections: every client's connection drops as a server restart
    // would drop it. The number of processes ended.
    int DropConnections() const {
        int ended = 0;
        for (pid_t pid : ConnectionProcesses())
            if (kill(pid, SIGKILL) == 0) ++ended;
        return ended;
    }

    // Stops the processes that serve connections (SIGSTOP), as a host that stopped answering after its
    // shares were opened: the connections stay up, nothing answers on them. New connections are still
    // served. The stall ends (SIGCONT) with the object, however the test ends.
    class ConnectionStall {
    public:
        explicit ConnectionStall(std::set<pid_t> pids) : m_pids(std::move(pids)) {
            for (pid_t pid : m_pids)
                kill(pid, SIGSTOP);
        }
        ~ConnectionStall() { Resume(); }
        ConnectionStall(const ConnectionStall&) = delete;
        ConnectionStall& operator=(const ConnectionStall&) = delete;

        // True once every stalled process has stopped (kill returns when the signal is queued).
        [[nodiscard]] bool WaitStopped() const {
            return !m_pids.empty() && test_wait::WaitFor([&] {
                for (pid_t pid : m_pids) {
                    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                    std::string pidText, comm, state;
                    stat >> pidText >> comm >> state;
                    if (state != "T") return false;
                }
                return true;
            });
        }
        void Resume() {
            for (pid_t pid : m_pids)
                kill(pid, SIGCONT);
            m_pids.clear();
        }

    private:
        std::set<pid_t> m_pids;
    };

    // Processes whose command line names text (the private configuration path).
    static std::vector<pid_t> ProcessesWith(const std::string& text) {
        std::vector<pid_t> found;
        DIR* proc = opendir("/proc");
        if (!proc) return found;
        while (dirent* d = readdir(proc)) {
            char* end = nullptr;
            long pid = strtol(d->d_name, &end, 10);
            if (pid <= 0 || *end) continue;
            std::ifstream in(std::string("/proc/") + d->d_name + "/cmdline", std::ios::binary);
            std::string cmdline;
            try {
                cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            } catch (const std::ios_base::failure&) {
                continue; // it ended while being read (ESRCH): the stream buffer throws past the stream
            }
            for (char& c : cmdline)
                if (!c) c = ' ';
            if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(pid));
        }
        closedir(proc);
        return found;
    }

private:
    bool Fail(const std::string& why) {
        m_failure = why;
        return false;
    }

    static uint16_t FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        uint16_t port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port = ntohs(addr.sin_port);
        close(fd);
        return port;
    }

    static bool Accepts(uint16_t port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        close(fd);
        return ok;
    }

    static bool Reap(pid_t pid, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    bool StartPlain() {
        for (const std::string& share : m_shares)
            mkdir(Folder(share).c_str(), 0755);
        for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
            m_port = m_fixedPort ? m_fixedPort : FreePort();
            if (!m_port) return Fail("no free port");
            WriteConfig();
            Launch();
        }
        if (m_pid <= 0) return Fail("smbd did not start: see " + m_dir.Path() + "/log");
        if (!WarmUp()) return Fail("smbd did not list its shares within 60 s: see " + m_dir.Path() + "/log");
        return true;
    }

    void WriteConfig() {
        const std::string base = m_dir.Path();
        m_config = base + "/smb.conf";
        std::ofstream out(m_config);
        out << "[global]\n"
            << "  netbios name = TROVTEST\n  workgroup = WORKGROUP\n  server role = standalone server\n"
            << "  smb ports = " << m_port << "\n"
            << "  interfaces = 127.0.0.1\n  bind interfaces only = yes\n  disable netbios = yes\n"
            << "  server min protocol = SMB2\n"
            << "  state directory = " << base << "/state\n  lock directory = " << base << "/lock\n"
            << "  pid directory = " << base << "/pid\n  cache directory = " << base << "/cache\n"
            << "  private dir = " << base << "/private\n  ncalrpc dir = " << base << "/ncalrpc\n"
            << "  log file = " << base << "/log/log.%m\n  log level = 1\n  max log size = 1000\n"
            << "  passdb backend = tdbsam\n  map to guest = Bad User\n  guest account = nobody\n"
            << "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n  disable spoolss = yes\n"
            << "  usershare max shares = 0\n"
            // Links are files of the share, never a way out of it.
            << "  follow symlinks = no\n  wide links = no\n";
        // Share listings are answered by RPC helpers that smbd starts on demand and that end after a minute
        // idle (ten seconds for the endpoint mapper); started again on a busy machine, they take longer than
        // a client waits. Kept for the whole run, the ones the warm-up started answer every later listing.
        for (const char* helper : {"classic", "epmapper", "winreg", "lsad", "fsrvp", "mdssvc", "spoolss"})
            out << "  rpcd_" << helper << ":idle_seconds = 86400\n";
        if (!m_shares.empty()) {
            for (const std::string& share : m_shares)
                out << "[" << share << "]\n  path = " << Folder(share)
                    << "\n  guest ok = yes\n  read only = yes\n"
                    << m_shareOptions;
            return;
        }
        out << "[pub]\n  path = " << base << "/pub\n  guest ok = yes\n  read only = yes\n"
            << "[docs]\n  path = " << base << "/docs\n  guest ok = yes\n  read only = yes\n"
            << "[big]\n  path = " << base << "/big\n  guest ok = yes\n  read only = yes\n"
            << "[priv]\n  path = " << base << "/priv\n  guest ok = no\n  valid users = " << kUser
            << "\n  read only = yes\n"
            << "[hidden$]\n  path = " << base << "/docs\n  guest ok = yes\n"
            << "[printer]\n  path = " << base << "/spool\n  printable = yes\n  guest ok = yes\n";
    }

    bool SetPassword() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[0], 0);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/bin/smbpasswd", "smbpasswd", "-c", m_config.c_str(), "-a", "-s", kUser,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        std::string input = std::string(kPassword) + "\n" + kPassword + "\n";
        ssize_t written = write(fds[1], input.data(), input.size());
        close(fds[1]);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
        return written == static_cast<ssize_t>(input.size()) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool WarmUp() const {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string port = std::to_string(m_port);
            execl("/usr/bin/smbclient", "smbclient", "-N", "-p", port.c_str(), "-t", "60", "-L", "127.0.0.1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return false;
        if (!Reap(pid, 70000)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        return true;
    }

    void Launch() {
        const std::string log = m_dir.Path() + "/log/smbd.out";
        pid_t pid = fork();
        if (pid == 0) {
            // Ends with the test program, whatever way that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // smbd signals its whole process group when it ends: a group of its own spares ours.
            setpgid(0, 0);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl("/usr/sbin/smbd", "smbd", "-F", "--no-process-group", "--debug-stdout", "-s", m_config.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return;
        const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return; // exited: the port may have been taken
            if (Accepts(m_port)) {
                m_pid = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    TempDir m_dir;
    std::vector<std::string> m_shares; // empty: the fixed shares above
    std::string m_shareOptions;        // more lines for each of m_shares
    uint16_t m_fixedPort = 0;          // the port asked for, or 0
    std::string m_config;
    std::string m_failure;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

} // namespace test_smb

// Fails the test (not skips: the tests are meant to run) when the shared server is not up.
#define TEST_SMB_SERVER()                                                                                  \
    test_smb::SmbServer& smb = test_smb::SmbServer::Shared();                                              \
    ASSERT_TRUE(smb.IsRunning()) << "smbd: " << smb.Failure()
