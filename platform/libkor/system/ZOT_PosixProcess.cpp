/*
 * Starts and follows one child process per object. Start and StartArgv turn their input into words
 * and hand them to Spawn, which prepares signals, descriptors, directory and environment and then
 * calls posix_spawnp. SetEnvironment and SetOutputFile only store settings, so they must come
 * before the start they are meant for. Every later question goes through Reap, which collects the
 * exit status once and remembers it in m_ended and m_exitCode. Release lets go of the child
 * without ending it.
 */
#include "libkor/system/ZOT_PosixProcess.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

void SetError(uint32_t* error, int value) {
    if (error) *error = static_cast<uint32_t>(value);
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Reports failure as kill does, with -1 and errno; ENOSYS tells Signal to fall back to the pid.
int SendPidfdSignal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Reaps a child that nobody waits for any more, so that it does not stay a zombie.
void ReapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until we exit: harmless.
    }
}

// An exit with 3 gives 3; a child ended by SIGKILL (9) gives 128 + 9 = 137.
uint32_t ExitCodeOf(int status) {
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 0xFFFFFFFFu;
}

// RAII for the spawn attribute and file action objects.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool ok = false;
    // ok is set only when both objects exist; a half-finished setup is undone here, because the
    // destructor then does nothing.
    SpawnSetup() {
        if (posix_spawnattr_init(&attr) != 0) return;
        if (posix_spawn_file_actions_init(&actions) != 0) {
            posix_spawnattr_destroy(&attr);
            return;
        }
        ok = true;
    }
    ~SpawnSetup() {
        if (ok) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
        }
    }
};

} // namespace

ZOT_VirtualProcess* ZOT_CreateProcess() {
    return new (std::nothrow) ZOT_PosixProcess();
}

ZOT_PosixProcess::~ZOT_PosixProcess() {
    Release();
}

// A child still running is handed to a background thread, which gets the pid by value since this
// object may be going away. An ended child was already reaped, so its pid must not be waited for
// again.
void ZOT_PosixProcess::Release() {
    if (m_pid > 0 && !m_ended && !Reap(false)) ReapInBackground(m_pid);
    if (m_pidfd >= 0) close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
}

int ZOT_PosixProcess::Start(const char* commandLine, uint32_t flags, const char* directory, uint32_t* error) {
    SetError(error, 0);
    std::vector<std::string> words = ZOT_SplitCommandLine(commandLine ? commandLine : "");
    // A line with an unpaired quote is never run: its words are not what was meant.
    if (words.empty() || !ZOT_FindUnpairedQuote(commandLine).empty()) {
        SetError(error, EINVAL);
        return 0;
    }
    if (!Spawn(words, flags, directory, error)) return 0;
    m_commandLine = commandLine;
    return 1;
}

int ZOT_PosixProcess::StartArgv(const char* const* argv, uint32_t flags, const char* directory,
                                uint32_t* error) {
    SetError(error, 0);
    std::vector<std::string> words;
    // A null argv yields no words and ends in EINVAL like an empty list.
    for (size_t k = 0; argv && argv[k]; ++k)
        words.emplace_back(argv[k]);
    if (words.empty()) {
        SetError(error, EINVAL);
        return 0;
    }
    if (!Spawn(words, flags, directory, error)) return 0;
    m_commandLine = ZOT_JoinCommandLine(words);
    return 1;
}

int ZOT_PosixProcess::Spawn(const std::vector<std::string>& arguments, uint32_t flags, const char* directory,
                            uint32_t* error) {
    if (m_pid > 0 && !m_ended && !Reap(false)) {
        SetError(error, EBUSY); // one child per object: Detach first
        return 0;
    }
    Release();
    m_ended = false;
    m_exitCode = 0;
    m_ownGroup = false;

    SpawnSetup setup;
    if (!setup.ok) {
        SetError(error, ENOMEM);
        return 0;
    }
    // The child starts with default signal handling and an empty mask whatever this process uses
    // (it ignores SIGPIPE, for one).
    sigset_t defaults, empty;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&empty);
    short attrFlags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    if (flags & ZOT_PROCESS_NEW_GROUP) {
        attrFlags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    posix_spawnattr_setflags(&setup.attr, attrFlags);

    if (!(flags & ZOT_PROCESS_INHERIT_STDIN))
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (!m_outputFile.empty()) {
        // File actions run in the child in the order they are added, so a relative output path is
        // resolved before the change of directory below. The dup2 makes standard error share the
        // same open file and position.
        posix_spawn_file_actions_addopen(&setup.actions, 1, m_outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
    }
    // Descriptors we hold (sockets, report files) never leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (directory && *directory) posix_spawn_file_actions_addchdir_np(&setup.actions, directory);

    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        // Inherited entries whose name was set through SetEnvironment are dropped here, so that no
        // name appears twice; the loop below adds the ones that have a value.
        if (m_environment.find(name) == m_environment.end()) envText.push_back(std::move(entry));
    }
    for (const auto& [name, value] : m_environment)
        if (value) envText.push_back(name + "=" + *value);
    // Pointers are taken only once envText is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
    if (rc != 0) {
        SetError(error, rc);
        return 0;
    }
    m_pid = pid;
    // -1 on a system without pidfds is no error: Wait then sleeps in steps and Signal uses the
    // pid.
    m_pidfd = OpenPidfd(pid);
    m_ownGroup = (flags & ZOT_PROCESS_NEW_GROUP) != 0;
    m_startTime = ZOT_GetAbsTime();
    return 1;
}

int ZOT_PosixProcess::SetEnvironment(const char* name, const char* value) {
    if (!name || !*name || strchr(name, '=')) return 0;
    // A null value is stored as "remove this variable", while an empty string sets it to empty
    // text.
    m_environment[name] = value ? std::optional<std::string>(value) : std::nullopt;
    return 1;
}

int ZOT_PosixProcess::SetOutputFile(const char* path, uint32_t* error) {
    SetError(error, 0);
    m_outputFile = path ? path : "";
    return 1;
}

bool ZOT_PosixProcess::Reap(bool block) {
    // Comes first because a reaped pid may be given to another process; waitpid must not see it
    // again.
    if (m_ended) return true;
    if (m_pid <= 0) return false;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_ended = true;
            m_exitCode = ExitCodeOf(status);
            return true;
        }
        if (r == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: someone else reaped it (SIGCHLD ignored); its status is lost.
        m_ended = true;
        m_exitCode = 0xFFFFFFFFu;
        return true;
    }
}

int ZOT_PosixProcess::IsRunning() {
    return (m_pid > 0 && !Reap(false)) ? 1 : 0;
}

int ZOT_PosixProcess::Wait(uint32_t pollStep, uint32_t timeout) {
    if (m_pid <= 0 && !m_ended) return 0;
    if (Reap(false)) return 1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto elapsedMs = [&start]() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative, and the unsigned sum still comes out right: from
        // 1.9 s to 2.0 s it is 1000 - 900 = 100 ms.
        return static_cast<uint64_t>(now.tv_sec - start.tv_sec) * 1000 +
               static_cast<uint64_t>((now.tv_nsec - start.tv_nsec) / 1000000);
    };
    for (;;) {
        uint64_t spent = elapsedMs();
        if (timeout != ZOT_INFINITE && spent >= timeout) return ZOT_WAIT_TIMEOUT;
        // Waits run in slices of at most 1000 ms, after which the child is checked again; this
        // also serves the endless timeout.
        uint64_t left = timeout == ZOT_INFINITE ? 1000 : timeout - spent;
        if (m_pidfd >= 0) {
            // A pidfd becomes readable when its process ends, so poll returns at once and pollStep
            // plays no part here.
            pollfd p{m_pidfd, POLLIN, 0};
            int rc = poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
            if (rc < 0 && errno != EINTR) return Reap(false) ? 1 : ZOT_WAIT_TIMEOUT;
        } else {
            // A step of 0 would spin, so it becomes 10 ms; cutting it to what is left keeps the
            // wait from overshooting the timeout by a long step.
            uint64_t step = pollStep ? pollStep : 10;
            if (step > left) step = left;
            timespec pause{static_cast<time_t>(step / 1000), static_cast<long>((step % 1000) * 1000000)};
            nanosleep(&pause, nullptr);
        }
        if (Reap(false)) return 1;
    }
}

int ZOT_PosixProcess::GetExitCode(uint32_t* code) {
    if (!Reap(false)) return 0;
    if (code) *code = m_exitCode;
    return 1;
}

int ZOT_PosixProcess::Signal(int signal, uint32_t* error) {
    SetError(error, 0);
    if (m_pid > 0 && m_ownGroup) {
        // The whole group, so that what the child started ends with it, even once the child itself has
        // ended: while any member lives, the group id cannot be handed to another process.
        if (kill(-m_pid, signal) == 0) return 1;
        SetError(error, errno);
        return 0;
    }
    // Reaping first makes an ended child answer ESRCH, where a signal to a zombie would seem to
    // succeed.
    if (m_pid <= 0 || Reap(false)) {
        SetError(error, ESRCH);
        return 0;
    }
    // The pidfd names exactly our child even if its pid were reused.
    int rc = m_pidfd >= 0 ? SendPidfdSignal(m_pidfd, signal) : kill(m_pid, signal);
    if (rc != 0 && m_pidfd >= 0 && errno == ENOSYS) rc = kill(m_pid, signal);
    if (rc != 0) {
        SetError(error, errno);
        return 0;
    }
    return 1;
}

int ZOT_PosixProcess::Terminate(uint32_t* error) {
    return Signal(SIGTERM, error);
}

int ZOT_PosixProcess::Kill(uint32_t* error) {
    return Signal(SIGKILL, error);
}

// Release keeps the exit state, so it is cleared here; afterwards Wait and GetExitCode return 0 as
// for an object that never started a child.
int ZOT_PosixProcess::Detach() {
    Release();
    m_ownGroup = false;
    m_ended = false;
    m_exitCode = 0;
    m_commandLine.clear();
    m_startTime = 0;
    return 1;
}
