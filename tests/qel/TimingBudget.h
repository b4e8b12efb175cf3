// TimingBudget: latency bounds for tests that check how quickly worker threads react.
#pragma once

namespace timing_test {

// The product's bounds hold for normal builds. Sanitizer builds slow every lock, atomic and thread
// switch several times over, so there a bound only catches a hang-like regression.
constexpr int Scale() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return 10;
#else
    return 1;
#endif
}

constexpr int BudgetMs(int ms) {
    return ms * Scale();
}

} // namespace timing_test
