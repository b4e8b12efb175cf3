#include "libkor/system/ZOT_SpawnDetached.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kSpawnDetachedMaxInput = 64 * 1024;

void SpawnDetachedSetError(uint32_t* error, int code) {
    if (error) *error = static_cast<uint32_t>(code);
}

void SpawnDetachedReap(pid_t child) {
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until we exit: harmless.
    }
}

// Writes all of data to fd with SIGPIPE held back for this thread, so that a child that ended early
// gives EPIPE instead of ending us. Answers 0 or the errno.
int SpawnDetachedWrite(int fd, const std::string& data) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    int code = 0;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (code == EPIPE && !sigismember(&old, SIGPIPE)) {
        // Take the SIGPIPE this write raised before the mask goes back.
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return code;
}

} // namespace

int ZOT_SpawnDetached(const std::vector<std::string>& argv, const std::string& input, pid_t* pid,
                      uint32_t* error) {
    SpawnDetachedSetError(error, 0);
    if (pid) *pid = 0;
    if (argv.empty() || argv[0].empty() || input.size() > kSpawnDetachedMaxInput) {
        SpawnDetachedSetError(error, EINVAL);
        return 0;
    }
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SpawnDetachedSetError(error, errno);
        return 0;
    }
    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    int code = posix_spawnattr_init(&attr);
    if (code != 0) {
        close(fds[0]);
        close(fds[1]);
        SpawnDetachedSetError(error, code);
        return 0;
    }
    code = posix_spawn_file_actions_init(&actions);
    if (code == 0) {
        // The child gets default signal handling and mask, its own session, and the pipe's read end as
        // its standard input (dup2 drops close-on-exec from the copy; both originals close on exec).
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        code = posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        pid_t child = 0;
        if (code == 0) code = posix_spawn(&child, words[0], &actions, &attr, words.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(fds[0]);
        if (code == 0) {
            const int written = SpawnDetachedWrite(fds[1], input);
            close(fds[1]);
            if (pid)
                *pid = child;
            else
                SpawnDetachedReap(child);
            if (written != 0 && written != EPIPE) {
                SpawnDetachedSetError(error, written);
                return 0;
            }
            return 1;
        }
        close(fds[1]);
        SpawnDetachedSetError(error, code);
        return 0;
    }
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    close(fds[1]);
    SpawnDetachedSetError(error, code);
    return 0;
}
