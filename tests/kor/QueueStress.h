// QueueStress: drives a shared queue with several producer and consumer threads and checks that every
// value arrives exactly once and each producer's values arrive in the order they were pushed.
#pragma once

#include "common/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Q offers PushItem(uint32_t) and PopItem(timeoutMs, uint32_t*). A push onto a full queue is retried.
template <class Q>
void RunProducersConsumers(Q& queue, uint32_t producers, uint32_t consumers, uint32_t perProducer) {
    // The product must fit in 32 bits. A value carries the producer in its upper 12 bits and the
    // sequence in its lower 20, so the check needs at most 4096 producers and 1048576 values from
    // each.
    const uint32_t total = producers * perProducer;
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
    std::atomic<uint32_t> taken{0};
    std::atomic<bool> timedOut{false};
    std::vector<std::vector<uint32_t>> seen(consumers);
    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            // Producer 2 at sequence 5 pushes 0x200005. Every retry looks at timedOut only through
            // the deadline, so a producer stuck on a full queue leaves by itself.
            for (uint32_t seq = 0; seq < perProducer && !timedOut; ++seq)
                while (!queue.PushItem(p << 20 | seq)) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        timedOut = true;
                        return;
                    }
                    std::this_thread::yield();
                }
        });
    for (uint32_t c = 0; c < consumers; ++c)
        threads.emplace_back([&, c] {
            // A failed pop returns to this test, so consumers still waiting when another takes the
            // last value can leave.
            while (taken.load() < total && !timedOut) {
                uint32_t value = 0;
                if (queue.PopItem(100, &value)) {
                    // Each consumer fills its own vector, so no lock is needed; the main thread
                    // reads them after the joins.
                    seen[c].push_back(value);
                    ++taken;
                } else if (std::chrono::steady_clock::now() > deadline) {
                    timedOut = true;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_FALSE(timedOut.load()) << "stress run did not finish";

    std::vector<uint32_t> times(total, 0);
    for (uint32_t c = 0; c < consumers; ++c) {
        // Order is checked per consumer, because nothing records how pops of different consumers
        // interleaved. Starting at -1 lets sequence 0 pass.
        std::vector<int64_t> last(producers, -1);
        for (uint32_t value : seen[c]) {
            uint32_t p = value >> 20, seq = value & 0xFFFFF;
            ASSERT_LT(p, producers);
            ASSERT_LT(seq, perProducer);
            EXPECT_GT(static_cast<int64_t>(seq), last[p])
                << "producer " << p << " out of order at consumer " << c;
            last[p] = seq;
            ++times[p * perProducer + seq];
        }
    }
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_EQ(times[i], 1u) << "value of producer " << i / perProducer << " seq " << i % perProducer;
}
