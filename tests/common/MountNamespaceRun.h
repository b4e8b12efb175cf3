// Runs a check in a child process with a mount namespace of its own, so that a test can mount (bind
// mounts, tmpfs) without touching the host's mounts: they vanish with the child.
#pragma once

#include "common/UnprivilegedRun.h"

#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

namespace mount_test {

using unprivileged_test::Outcome;

namespace detail {

constexpr char kNoNamespace = 'N';

inline bool WriteFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A private mount namespace for this (single-threaded, freshly forked) process. Without root, a user
// namespace that maps the caller to root comes first.
inline bool EnterMountNamespace() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return false;
    } else {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    // Nothing mounted here may reach the host's namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace detail

// The check returns "" when it passes, or says what failed; like RunUnprivileged's, it must not use gtest
// assertions. ran is false when no mount namespace could be made here (the test then skips).
inline Outcome RunInMountNamespace(const std::function<std::string()>& check,
                                   std::chrono::seconds timeout = std::chrono::seconds(120)) {
    int fds[2];
    if (pipe(fds) != 0) return {true, "pipe failed"};
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {true, "fork failed"};
    }
    if (child == 0) {
        close(fds[0]);
        std::string report;
        if (!detail::EnterMountNamespace()) {
            report = std::string(1, detail::kNoNamespace) + strerror(errno);
        } else {
            std::string failure = check();
            report = failure.empty() ? std::string(1, unprivileged_test::detail::kPassed)
                                     : unprivileged_test::detail::kFailed + failure;
        }
        fflush(nullptr);
        unprivileged_test::detail::WriteAll(fds[1], report);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    bool finished = unprivileged_test::detail::ReadReport(fds[0], &report, timeout);
    close(fds[0]);
    if (!finished) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) return {true, "check did not end within " + std::to_string(timeout.count()) + " s"};
    if (report.empty())
        return {true, "no report from the check: " + unprivileged_test::detail::DescribeStatus(status)};
    switch (report[0]) {
    case unprivileged_test::detail::kPassed:
        return {true, ""};
    case detail::kNoNamespace:
        return {false, "no mount namespace here: " + report.substr(1)};
    default:
        return {true, report.substr(1)};
    }
}

} // namespace mount_test
