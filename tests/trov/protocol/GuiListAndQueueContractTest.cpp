// What the GUI relies on of the list and the queue it shares with the protocol layer: named items
// appended at the tail carry no id and their own copy of the name, and a take that waits 0 ms on an
// empty queue gives nothing and leaves the caller's value alone, also after the ring wrapped.
#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/containers/ZOT_List.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ZOT_ListGuiContract, AddItemToTailWithANameCarriesNoIdAndItsOwnCopy) {
    ZOT_List<uint32_t> list(5);
    char name[32] = "/var/log";
    struct Case {
        uint32_t value;
        const char* name;
        const char* stored; // what GetName gives afterwards (null: unnamed)
    } cases[] = {{0, name, "/var/log"}, {7, nullptr, nullptr}, {0xFFFFFFFFu, "", nullptr}, {3, "b", "b"}};
    uint32_t count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(list.AddItemToTail(c.value, c.name), 1);
        EXPECT_EQ(list.Count(), ++count);
    }
    // The caller's buffer changes afterwards; the item's name does not.
    strcpy(name, "changed");
    auto* item = list.GetHead();
    for (const Case& c : cases) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetId(), ZOT_NO_ID) << c.value;
        EXPECT_EQ(item->GetData(), c.value);
        if (c.stored)
            EXPECT_STREQ(item->GetName(), c.stored);
        else
            EXPECT_TRUE(item->GetName() == nullptr || !*item->GetName()) << c.value;
        item = item->GetNext();
    }
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(list.GetNextItemId(), 5u) << "no id was taken";
}

TEST(ZOT_FastDataQueueGuiContract, ZeroWaitTakeOnAnEmptyRingGivesNothingAlsoAcrossTheWrap) {
    ZOT_FastDataQueue<uint32_t> queue(4);
    ASSERT_EQ(queue.IsValid(), 1u);
    uint32_t value = 77;
    EXPECT_EQ(queue.PopItem(0, &value), 0);
    EXPECT_EQ(value, 77u) << "nothing taken";
    // Three rounds of three move both indexes past the end of the ring of four.
    uint32_t next = 0, expected = 0;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(queue.PushItem(next++), 1);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(queue.PopItem(0, &value), 1);
            EXPECT_EQ(value, expected++);
        }
        value = 77;
        EXPECT_EQ(queue.PopItem(0, &value), 0) << "round " << round;
        EXPECT_EQ(value, 77u);
        EXPECT_EQ(queue.Count(), 0u);
    }
    ASSERT_EQ(queue.PushItem(100u), 1);
    ASSERT_EQ(queue.PopItem(0, &value), 1);
    EXPECT_EQ(value, 100u);
}

} // namespace
