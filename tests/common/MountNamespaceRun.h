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
    auto enter = [](std::string* why) {
        if (detail::EnterMountNamespace()) return true;
        *why = std::string("no mount namespace here: ") + strerror(errno);
        return false;
    };
    return unprivileged_test::detail::RunInChild(enter, check, timeout);
}

} // namespace mount_test
