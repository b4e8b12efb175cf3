#include "libkor/containers/ZOT_FastDataQueue.h"
#include "common/WaitFor.h"
#include "kor/QueueStress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

TEST(ZOT_FastDataQueue, CapacityBoundsPushes) {
    ZOT_FastDataQueue<uint32_t> queue(64);
    ASSERT_EQ(queue.IsValid(), 1u);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(queue.PushItem(i), 1) << i;
    EXPECT_EQ(queue.PushItem(64u), 0) << "the 65th push";
    EXPECT_EQ(queue.Count(), 64u);
    uint32_t value = 99;
    EXPECT_EQ(queue.PopItem(0, &value), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(queue.PushItem(64u), 1);
    // Drained with zero time-outs: the 65th value was not queued, the later one was, at the end.
    std::vector<uint32_t> drained;
    while (queue.PopItem(0, &value))
        drained.push_back(value);
    ASSERT_EQ(drained.size(), 64u);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(drained[i], i + 1);
}

TEST(ZOT_FastDataQueue, OrderHoldsAfterTheRingWrapsManyTimes) {
    ZOT_FastDataQueue<uint32_t> queue(64);
    uint32_t next = 0, expected = 0;
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(queue.PushItem(next++), 1);
        for (int i = 0; i < 50; ++i) {
            uint32_t value = 0;
            ASSERT_EQ(queue.PopItem(0, &value), 1);
            ASSERT_EQ(value, expected++);
        }
    }
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(ZOT_FastDataQueue, PopOnEmptyTimesOutAfterItsTimeOut) {
    ZOT_FastDataQueue<uint32_t> queue(4);
    uint32_t value = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.PopItem(100, &value), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_GE(ms, 99);
    // Ended by its time-out, not by one far longer: a bound a loaded machine meets with room to spare.
    EXPECT_LT(ms, test_wait::kPatience.count() / 2);
}

TEST(ZOT_FastDataQueue, DestroyingLeavesQueuedValuesAlive) {
    std::vector<std::unique_ptr<std::string>> values;
    {
        ZOT_FastDataQueue<std::string*> queue(8);
        for (int i = 0; i < 5; ++i) {
            values.push_back(std::make_unique<std::string>("value " + std::to_string(i)));
            ASSERT_EQ(queue.PushItem(values.back().get()), 1);
        }
    }
    // Still owned here; a queue that deleted them would trip the sanitizer or these reads.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*values[i], "value " + std::to_string(i));
}

TEST(ZOT_FastDataQueueThreads, EveryValueOnceInProducerOrder) {
    // A small ring, so that producers meet a full queue and consumers an empty one.
    ZOT_FastDataQueue<uint32_t> queue(64);
    RunProducersConsumers(queue, 4, 4, 20000);
    EXPECT_EQ(queue.Count(), 0u);
}
