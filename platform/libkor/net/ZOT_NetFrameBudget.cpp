/*
 * Counts held bytes and their peak in two atomics, with compare-exchange loops so that threads
 * need no lock.
 */
#include "libkor/net/ZOT_NetFrameBudget.h"

int ZOT_NetFrameBudget::Take(uint64_t bytes) {
    uint64_t held = m_held.load(std::memory_order_relaxed);
    do {
        // Testing bytes first keeps the subtraction from wrapping. With limit 100 and 70 held, 30
        // passes and 31 is refused.
        if (bytes > m_limit || held > m_limit - bytes) return 0;
    } while (!m_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    const uint64_t now = held + bytes;
    uint64_t peak = m_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so a higher value from another thread ends the loop.
    while (now > peak && !m_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return 1;
}

int ZOT_NetFrameBudget::TakeAlone(uint64_t bytes) {
    uint64_t none = 0;
    if (!m_held.compare_exchange_strong(none, bytes, std::memory_order_relaxed)) return 0;
    uint64_t peak = m_peak.load(std::memory_order_relaxed);
    while (bytes > peak && !m_peak.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {
    }
    return 1;
}

void ZOT_NetFrameBudget::Give(uint64_t bytes) {
    m_held.fetch_sub(bytes, std::memory_order_relaxed);
}
