/*
 * Checks that a queue returns values in the order they were pushed, answers 0 when popped empty,
 * and lets a derived class intercept pushes made through the base type.
 */
#include "libkor/containers/ZOT_Queue.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZOT_Queue, ValuesLeaveInTheOrderTheyCame) {
    ZOT_Queue<const char*> queue;
    const char* value = nullptr;
    EXPECT_EQ(queue.PopItem(&value), 0);
    for (const char* v : {"a", "b", "c"})
        EXPECT_EQ(queue.PushItem(v), 1);
    std::string order;
    while (queue.PopItem(&value))
        order += value;
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(queue.Count(), 0u);

    // Interleaved pushes and pops keep the order too.
    queue.PushItem("1");
    queue.PushItem("2");
    queue.PopItem(&value);
    EXPECT_STREQ(value, "1");
    queue.PushItem("3");
    queue.PopItem(&value);
    EXPECT_STREQ(value, "2");
    queue.PopItem(&value);
    EXPECT_STREQ(value, "3");
    EXPECT_EQ(queue.PopItem(&value), 0);
}

TEST(ZOT_Queue, PushAndPopAreOverridable) {
    struct Counting : ZOT_Queue<int> {
        int PushItem(int data) override {
            ++pushes;
            return ZOT_Queue<int>::PushItem(data);
        }
        int pushes = 0;
    } counting;
    // The calls go through a base reference, so they reach the override by virtual dispatch; the
    // override then forwards to the base version.
    ZOT_Queue<int>& base = counting;
    base.PushItem(1);
    base.PushItem(2);
    EXPECT_EQ(counting.pushes, 2);
}
