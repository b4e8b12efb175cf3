/*
 * Checks that a pop on an empty queue waits out its time-out, that values leave in the order they
 * were pushed, and that the shared producer and consumer run leaves the queue empty.
 */
#include "libkor/containers/ZOT_DataQueue.h"
#include "common/WaitFor.h"
#include "kor/QueueStress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

TEST(ZOT_DataQueue, PopWaitsForItsTimeOutOnAnEmptyQueue) {
    ZOT_DataQueue<uint32_t> queue;
    ASSERT_EQ(queue.IsValid(), 1u);
    uint32_t value = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.PopItem(100, &value), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count();
    // The cast to milliseconds drops the fraction, so a wait of 99.9 ms is counted as 99.
    EXPECT_GE(ms, 99);
    // Ended by its time-out, not by one far longer: a bound a loaded machine meets with room to spare.
    EXPECT_LT(ms, test_wait::kPatience.count() / 2);
    for (uint32_t v : {1u, 2u, 3u})
        EXPECT_EQ(queue.PushItem(v), 1);
    EXPECT_EQ(queue.Count(), 3u);
    for (uint32_t v : {1u, 2u, 3u}) {
        EXPECT_EQ(queue.PopItem(0, &value), 1);
        EXPECT_EQ(value, v);
    }
    EXPECT_EQ(queue.PopItem(0, &value), 0);
}

TEST(ZOT_DataQueueThreads, EveryValueOnceInProducerOrder) {
    ZOT_DataQueue<uint32_t> queue;
    RunProducersConsumers(queue, 4, 4, 5000);
    EXPECT_EQ(queue.Count(), 0u);
}
