// Runs a permission check without root's power to read past permissions.
#pragma once

#include "common/ChildTempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unprivileged_test {

struct Outcome {
    bool ran = false;    // false: running as root and the switch to an unprivileged account was refused
    std::string failure; // empty when the check passed; otherwise what went wrong
};

namespace detail {

constexpr char kPassed = 'P';
constexpr char kFailed = 'F';
constexpr char kNoSwitch = 'N';

inline void WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads the child's report until it closes the pipe; false when the time-out passes first.
inline bool ReadReport(int fd, std::string* report, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[512];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        if (ready < 0) return true; // nothing more can be read; a missing report is a failure
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        report->append(buf, static_cast<size_t>(n));
    }
}

inline std::string DescribeStatus(int status) {
    if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "child exited with status " + std::to_string(WEXITSTATUS(status));
    return "child ended oddly";
}

// Runs check in a forked child after enter has set the child up, and reports back through a pipe: the
// check must not use gtest assertions, which would be lost with the child. enter returns false when
// the child cannot be set up here (the outcome then has ran false and failure says why, with the text
// enter left in why).
inline Outcome RunInChild(const std::function<bool(std::string* why)>& enter,
                          const std::function<std::string()>& check, std::chrono::seconds timeout) {
    int fds[2];
    if (pipe(fds) != 0) return {true, "pipe failed"};
    fflush(nullptr); // buffered output must not be written twice
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {true, "fork failed"};
    }
    if (child == 0) {
        close(fds[0]);
        std::string report;
        std::string why;
        if (!enter(&why)) {
            report = std::string(1, kNoSwitch) + why;
        } else {
            std::string failure = check();
            report = failure.empty() ? std::string(1, kPassed) : kFailed + failure;
        }
        test_dir::RemoveChildTempDir();
        fflush(nullptr);
        WriteAll(fds[1], report);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    bool finished = ReadReport(fds[0], &report, timeout);
    close(fds[0]);
    if (!finished) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) return {true, "check did not end within " + std::to_string(timeout.count()) + " s"};
    if (report.empty()) return {true, "no report from the check: " + DescribeStatus(status)};
    switch (report[0]) {
    case kPassed:
        return {true, ""};
    case kNoSwitch:
        return {false, report.substr(1)};
    default:
        return {true, report.substr(1)};
    }
}

} // namespace detail

// The check returns "" when it passes, or says what failed. As a non-root user it runs here. As root it
// runs in a forked child that has switched to the account "nobody" (see detail::RunInChild). The
// fixture it reads must be reachable by "nobody" (a fresh mkdtemp folder is 0700 and needs a chmod).
inline Outcome RunUnprivileged(const std::function<std::string()>& check,
                               std::chrono::seconds timeout = std::chrono::seconds(120)) {
    if (geteuid() != 0) return {true, check()};

    const passwd* pw = getpwnam("nobody");
    const uid_t uid = pw ? pw->pw_uid : 65534;
    const gid_t gid = pw ? pw->pw_gid : 65534;
    auto enter = [uid, gid](std::string* why) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0 ||
            geteuid() != uid) {
            *why = "running as root and cannot switch to the account nobody";
            return false;
        }
        return true;
    };
    return detail::RunInChild(enter, check, timeout);
}

} // namespace unprivileged_test
