/*
 * Checks a pool that carves 8-byte aligned buffers out of 16384-byte pages, spends 8 bytes of
 * header on a buffer and files released buffers by size class. A request takes a released buffer
 * of its class when the stored length is long enough, and otherwise fresh page space. The counters
 * tell the two paths apart: one for fresh buffers, one for reused ones, beside the live length and
 * the numbers of open classes and released pages. The first tests fix the edges with known sizes,
 * and a randomised run then compares the pool with maps of live and released buffers.
 */
#include "libkor/containers/ZOT_MemPool2.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace mempool2_test {

// Rounds a length up to a multiple of 8, the space a buffer really occupies: 9 gives 16, 16 stays
// 16, 0 stays 0. The overlap checks of the randomised run need this, not the bare length.
uint32_t Capacity(uint32_t length) {
    return (length + 7u) & ~7u;
}

TEST(ZOT_MemPool2, LengthLimitIsOnePageLessTheHeader) {
    // 16376 is the page size 16384 minus the 8-byte header. 0xFFFFFFF9 plus 7 wraps to 0 in 32
    // bits, so a limit checked after rounding up would let that length through.
    struct Case {
        uint32_t length;
        bool ok;
    } cases[] = {
        {0, true},
        {1, true},
        {16376, true},
        {16377, false},
        {16384, false},
        {0xFFFFFFF9u, false},
        {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        ZOT_CaptureLogSink capture;
        ZOT_MemPool2 pool;
        ASSERT_EQ(pool.Init(), 1);
        char* buffer = pool.AllocBuffer(c.length);
        EXPECT_EQ(buffer != nullptr, c.ok) << c.length;
        if (c.ok) {
            memset(buffer, 0x5A, c.length); // ASan checks that the whole length is ours
            EXPECT_EQ(pool.GetAllocatedLength(), c.length);
        } else {
            EXPECT_TRUE(
                capture.Contains("ZOT_MemPool2: Unsupported buffer length - " + std::to_string(c.length), 5));
            EXPECT_EQ(pool.GetAllocatedLength(), 0u);
            // A refused request must not cost a page.
            EXPECT_EQ(pool.GetPageCount(), 0u);
        }
    }
}

TEST(ZOT_MemPool2, BuffersAreEightByteAligned) {
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    for (uint32_t length : {1u, 3u, 7u, 9u, 13u, 100u, 4097u, 5u}) {
        char* buffer = pool.AllocBuffer(length);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 8, 0u) << length;
        // A 64-bit member at the start is an aligned store (UBSan checks it).
        *reinterpret_cast<uint64_t*>(buffer) = length;
    }
}

TEST(ZOT_MemPool2, ReleasedBufferComesBackForTheSameLength) {
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    char* first = pool.AllocBuffer(40);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(pool.ReleaseBuffer(first), 1);
    EXPECT_EQ(pool.GetAllocatedLength(), 0u);
    char* again = pool.AllocBuffer(40);
    EXPECT_EQ(again, first);
    EXPECT_EQ(pool.GetReuseCount(), 1u);
    // The second request was a reuse, so the count of fresh buffers stays at 1.
    EXPECT_EQ(pool.GetAllocCount(), 1u);
    EXPECT_EQ(pool.GetAllocatedLength(), 40u);
}

TEST(ZOT_MemPool2, ShorterReleasedBufferIsNotGivenForALongerRequest) {
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    char* hundred = pool.AllocBuffer(100);
    ASSERT_EQ(pool.GetSizeClass(100), pool.GetSizeClass(101)); // same class, so the length decides
    ASSERT_EQ(pool.ReleaseBuffer(hundred), 1);
    char* longer = pool.AllocBuffer(101);
    ASSERT_NE(longer, nullptr);
    // Both lengths round up to 104 bytes, yet the pool goes by the stored length of 100 and does
    // not give the buffer for 101.
    EXPECT_NE(longer, hundred);
    EXPECT_EQ(pool.GetReuseCount(), 0u);
    EXPECT_EQ(pool.GetAllocCount(), 2u);
    // The shorter request still takes it.
    EXPECT_EQ(pool.AllocBuffer(99), hundred);
    // 101 for the longer buffer plus 100 for the old one, although 99 was asked for.
    EXPECT_EQ(pool.GetAllocatedLength(), 201u); // the stored length counts, not the request
}

TEST(ZOT_MemPool2, RequestThatDoesNotFitStartsANewPage) {
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    char* a = pool.AllocBuffer(10000); // 10008 of 16384 used
    ASSERT_NE(a, nullptr);
    char* b = pool.AllocBuffer(6368); // exactly the rest: 6376 bytes with its header
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 1u);
    // The first buffer's 10000 bytes are followed by the second one's 8-byte header.
    EXPECT_EQ(b, a + 10008);
    char* c = pool.AllocBuffer(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_TRUE(c < a || c >= a + 16384);
}

TEST(ZOT_MemPool2, ReleasedPagesOpenAndCloseByClass) {
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    std::vector<char*> buffers;
    // A page of released buffers takes 256 entries, so 257 buffers of one length are one more than
    // it holds.
    for (int i = 0; i < 257; ++i) {
        buffers.push_back(pool.AllocBuffer(24));
        ASSERT_NE(buffers.back(), nullptr);
    }
    // This length falls in another class and keeps that class and its single page open to the end.
    char* other = pool.AllocBuffer(1000);
    ASSERT_EQ(pool.ReleaseBuffer(other), 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(pool.ReleaseBuffer(buffers[i]), 1);
    uint32_t classes = 0, pages = 0;
    pool.GetReleasedCounts(&classes, &pages);
    EXPECT_EQ(classes, 2u);
    EXPECT_EQ(pages, 2u);
    ASSERT_EQ(pool.ReleaseBuffer(buffers[256]), 1); // the 257th opens a second page
    pool.GetReleasedCounts(&classes, &pages);
    EXPECT_EQ(pages, 3u);
    // The first page empties in slot order and is freed.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(pool.AllocBuffer(24), buffers[i]) << i;
    // The 257th buffer still sits in the second page, so the class stays open with one page less.
    pool.GetReleasedCounts(&classes, &pages);
    EXPECT_EQ(classes, 2u);
    EXPECT_EQ(pages, 2u);
    ASSERT_EQ(pool.AllocBuffer(24), buffers[256]);
    pool.GetReleasedCounts(&classes, &pages);
    EXPECT_EQ(classes, 1u);
    EXPECT_EQ(pages, 1u);
    EXPECT_EQ(pool.GetReuseCount(), 257u);
}

TEST(ZOT_MemPool2, SecondReleaseOfOneBufferIsRefused) {
    ZOT_CaptureLogSink capture;
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    char* a = pool.AllocBuffer(16);
    char* b = pool.AllocBuffer(16);
    ASSERT_EQ(pool.ReleaseBuffer(a), 1);
    EXPECT_EQ(pool.ReleaseBuffer(a), 0);
    EXPECT_TRUE(capture.Contains("ZOT_MemPool2::ReleaseBuffer", 5));
    // 16 is the buffer still live; deducting the refused release as well would give 0.
    EXPECT_EQ(pool.GetAllocatedLength(), 16u);
    EXPECT_EQ(pool.ReleaseBuffer(nullptr), 0);
    // Filed once, so it comes back once; the next request takes fresh space.
    EXPECT_EQ(pool.AllocBuffer(16), a);
    char* fresh = pool.AllocBuffer(16);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
}

TEST(ZOT_MemPool2, InitDropsEverything) {
    ZOT_MemPool2 pool;
    ASSERT_EQ(pool.Init(), 1);
    ASSERT_EQ(pool.ReleaseBuffer(pool.AllocBuffer(8)), 1);
    ASSERT_NE(pool.AllocBuffer(300), nullptr);
    ASSERT_EQ(pool.Init(64), 1);
    // Starting at 1 shows that the call writes both values before they go into the sum below.
    uint32_t classes = 1, pages = 1;
    pool.GetReleasedCounts(&classes, &pages);
    EXPECT_EQ(classes + pages + pool.GetPageCount() + pool.GetAllocCount() + pool.GetReuseCount(), 0u);
    EXPECT_EQ(pool.GetAllocatedLength(), 0u);
    EXPECT_EQ(pool.GetGranularity(), 64u);
}

// Random allocations and releases against a reference map: live buffers never overlap and keep their
// contents, the allocated length is the sum of the live lengths, and a reused buffer is always a
// released one of the request's size class that is long enough.
TEST(ZOT_MemPool2, RandomisedAgainstReferenceModel) {
    for (uint32_t granularity : {8u, 16u, 64u}) {
        ZOT_MemPool2 pool;
        ASSERT_EQ(pool.Init(granularity), 1);
        // A fixed seed for each granularity makes a failure repeatable.
        std::mt19937 random(20261215 + granularity);
        struct Live {
            uint32_t length;
            uint8_t fill;
        };
        std::map<char*, Live> live;
        std::map<char*, uint32_t> released; // buffer -> stored length
        uint64_t liveLength = 0;
        uint32_t reuses = 0;
        for (int step = 0; step < 20000; ++step) {
            // An empty map forces an allocation, since the release branch takes a remainder by its
            // size. Otherwise about 55 of 100 steps allocate, so the live set tends to grow.
            const bool allocate = live.empty() || random() % 100 < 55;
            if (allocate) {
                // Mostly small lengths so classes repeat, now and then a large one.
                uint32_t length =
                    random() % 10 == 0 ? random() % (ZOT_MEM_POOL2_MAX_LENGTH + 1) : random() % 300;
                char* buffer = pool.AllocBuffer(length);
                ASSERT_NE(buffer, nullptr);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(buffer) % 8, 0u);
                // The pool counts the length stored with the buffer, as when a request for 99
                // takes a released buffer of 100, so the model has to follow the stored length.
                uint32_t stored = length;
                auto old = released.find(buffer);
                if (old != released.end()) {
                    ++reuses;
                    ASSERT_GE(old->second, length);
                    ASSERT_EQ(pool.GetSizeClass(old->second), pool.GetSizeClass(length));
                    stored = old->second;
                    released.erase(old);
                }
                ASSERT_EQ(pool.GetReuseCount(), reuses);
                // No overlap with the neighbours in address order.
                auto next = live.lower_bound(buffer);
                // Checking the two neighbours in address order is enough, because the live buffers
                // already in the map do not overlap one another.
                if (next != live.end()) {
                    ASSERT_LE(buffer + Capacity(stored), next->first);
                }
                if (next != live.begin()) {
                    auto prev = std::prev(next);
                    ASSERT_LE(prev->first + Capacity(prev->second.length), buffer);
                }
                const uint8_t fill = static_cast<uint8_t>(random());
                // The whole stored length is filled, so the check before release also notices
                // damage in the tail that a shorter request did not ask for.
                memset(buffer, fill, stored);
                live[buffer] = {stored, fill};
                liveLength += stored;
            } else {
                auto it = live.begin();
                std::advance(it, random() % live.size());
                for (uint32_t i = 0; i < it->second.length; ++i)
                    ASSERT_EQ(static_cast<uint8_t>(it->first[i]), it->second.fill) << "buffer overwritten";
                ASSERT_EQ(pool.ReleaseBuffer(it->first), 1);
                released[it->first] = it->second.length;
                liveLength -= it->second.length;
                live.erase(it);
            }
            ASSERT_EQ(pool.GetAllocatedLength(), liveLength);
        }
        // Guards against a run that passes because hardly anything was reused.
        EXPECT_GT(reuses, 1000u) << "the model should exercise reuse";
    }
}

} // namespace mempool2_test
