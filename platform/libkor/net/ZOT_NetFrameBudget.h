// ZOT_NetFrameBudget: the bytes that the connections of one server hold for frames still arriving,
// against one limit, so that many slow senders together cannot make the server hold much memory.
#pragma once

#include <atomic>
#include <cstdint>

// Threads: every member may be called from any thread (the connection threads share one budget).
class ZOT_NetFrameBudget {
public:
    explicit ZOT_NetFrameBudget(uint64_t limit) : m_limit(limit) {}
    ZOT_NetFrameBudget(const ZOT_NetFrameBudget&) = delete;
    ZOT_NetFrameBudget& operator=(const ZOT_NetFrameBudget&) = delete;

    // Takes bytes from the budget: 1, or 0 (nothing taken) when the held total would pass the limit.
    [[nodiscard]] int Take(uint64_t bytes);
    // Takes bytes larger than the whole limit, only while nothing else is held: one request that needs
    // more than the budget still runs, alone. 1, or 0 (nothing taken) when anything is held.
    [[nodiscard]] int TakeAlone(uint64_t bytes);
    // Gives back bytes that Take or TakeAlone granted.
    void Give(uint64_t bytes);

    [[nodiscard]] uint64_t GetLimit() const { return m_limit; }
    // Bytes held now, and the most ever held at once.
    [[nodiscard]] uint64_t GetHeld() const { return m_held.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t GetPeak() const { return m_peak.load(std::memory_order_relaxed); }

private:
    const uint64_t m_limit;
    std::atomic<uint64_t> m_held{0};
    std::atomic<uint64_t> m_peak{0};
};
