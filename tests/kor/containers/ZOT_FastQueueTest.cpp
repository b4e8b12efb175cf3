/*
 * Drives the ring beside a std::deque that holds what the ring should hold, comparing each push
 * and pop result, each value, and the count and index range after every round; a second test
 * covers a ring of capacity zero.
 */
#include "libkor/containers/ZOT_FastQueue.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

TEST(ZOT_FastQueue, OrderHoldsAcrossManyWrapsAndIndicesStayBelowCapacity) {
    for (uint32_t capacity : {1u, 3u, 7u, 64u}) {
        ZOT_FastQueue<uint32_t> ring(capacity);
        ASSERT_EQ(ring.IsValid(), 1u);
        std::deque<uint32_t> model;
        uint32_t next = 0;
        for (uint32_t round = 0; round < 500; ++round) {
            // Fill to a varying level, then take a varying number out.
            uint32_t pushes = (round * 7) % (capacity + 2);
            // With capacity 7, round 1 pushes 7 and pops 5, leaving 2; round 2 pushes 5 and pops
            // 1, leaving 6; round 3 pushes 3, of which one fits and two are refused.
            for (uint32_t i = 0; i < pushes; ++i) {
                int pushed = ring.PushItem(next);
                ASSERT_EQ(pushed, model.size() < capacity ? 1 : 0);
                if (pushed) model.push_back(next);
                // Advances for a refused value too, so a value stored despite the refusal would
                // come out as a wrong number later.
                ++next;
            }
            uint32_t pops = (round * 5) % (capacity + 2);
            for (uint32_t i = 0; i < pops; ++i) {
                uint32_t value = 0;
                ASSERT_EQ(ring.PopItem(&value), model.empty() ? 0 : 1);
                if (!model.empty()) {
                    ASSERT_EQ(value, model.front()) << "capacity " << capacity << " round " << round;
                    model.pop_front();
                }
            }
            ASSERT_EQ(ring.Count(), model.size());
            ASSERT_LT(ring.GetReadIndex(), capacity);
            ASSERT_LT(ring.GetWriteIndex(), capacity);
        }
    }
}

TEST(ZOT_FastQueue, ZeroCapacityIsInvalidAndHoldsNothing) {
    // The sink has to exist before the ring, because the message checked below is logged while the
    // ring is constructed.
    ZOT_CaptureLogSink capture;
    ZOT_FastQueue<int> ring(0);
    EXPECT_EQ(ring.IsValid(), 0u);
    EXPECT_TRUE(capture.Contains("ZOT_FastQueue::ZOT_FastQueue: MemAlloc error.", 5));
    EXPECT_EQ(ring.PushItem(1), 0);
    int value;
    EXPECT_EQ(ring.PopItem(&value), 0);
}
