// WaitFor: polls a condition until it holds or a time-out passes, so that no test waits on a fixed sleep.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace test_wait {

// How long a test waits for the event it needs before it fails: a loaded two-core machine meets it with
// room to spare. A wait ends as soon as its condition holds, so a passing test never pays for it; only
// a fault does. Not a measure of speed: speed goals live in bench/.
inline constexpr std::chrono::milliseconds kPatience{60000};
// The same patience as a number of milliseconds, for calls that take their time-out as one.
inline constexpr uint32_t kPatienceMs = static_cast<uint32_t>(kPatience.count());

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

// Waits for cond with the shared patience.
inline bool WaitFor(const std::function<bool()>& cond) { return WaitFor(cond, kPatience); }

// Waits for cond with the shared patience, checking it every step: for a check that costs something
// (a connection attempt, a process started), which a loop of one millisecond would repeat by the thousand.
inline bool WaitForEvery(std::chrono::milliseconds step, const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        std::this_thread::sleep_for(step);
    }
    return true;
}

// True when cond stays false for the whole window: for checks that something does not happen. The
// window is how long the test looks, not a guess at the machine's speed, so a slow machine can only make
// such a check pass more weakly, never fail it.
inline bool StaysFalse(const std::function<bool()>& cond, std::chrono::milliseconds window) {
    return !WaitFor(cond, window);
}

} // namespace test_wait
