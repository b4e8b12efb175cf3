// TimingBudget: latency bounds for tests that check how quickly worker threads react.
#pragma once

namespace timing_test {

// The product's bounds hold for normal builds. Sanitizer builds slow every lock, atomic and thread
// switch several times over, so there a bound only catches a hang-like regression.
constexpr int Scale() {
#if defined(TROV_SANITIZE_THREAD) || defined(TROV_SANITIZE_ADDRESS)
    return 10;
#else
    return 1;
#endif
}

constexpr int BudgetMs(int ms) {
    return ms * Scale();
}

} // namespace timing_test
