// WaitFor: polls a condition until it holds or a time-out passes, so that no test waits on a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_wait {

// Checks cond every millisecond; true as soon as it holds, false once the time-out has passed (the
// caller fails the test with its own message).
inline bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    return WaitFor(cond, std::chrono::milliseconds(timeoutMs));
}

} // namespace test_wait
