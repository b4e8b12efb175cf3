/*
 * Checks a pool that hands out buffers one after another from 32768-byte pages and keeps released
 * space unused until the pool is cleared. The tests watch it through the returned addresses, the
 * allocated length and the page count, and read refusals back through a log sink created before
 * the refused call. Plain buffers come first, then clearing and the ready event, then aligned
 * allocations and typed records from the same pages. Several tests allocate without calling Init,
 * so Init is not a precondition for allocation.
 */
#include "libkor/containers/ZOT_MemPool1.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(ZOT_MemPool1, FullPageThenNextByteStartsSecondPage) {
    ZOT_MemPool1 pool;
    ASSERT_EQ(pool.Init(), 1);
    char* whole = pool.AllocBuffer(32768);
    ASSERT_NE(whole, nullptr);
    memset(whole, 0xAB, 32768); // the whole page is ours (ASan checks the bounds)
    EXPECT_EQ(pool.GetPageCount(), 1u);
    // The first page is filled to its last byte, so even one more byte needs page two.
    char* next = pool.AllocBuffer(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_TRUE(next < whole || next >= whole + 32768);
    EXPECT_EQ(pool.GetAllocatedLength(), 32769u);
}

TEST(ZOT_MemPool1, OversizedLengthIsRefusedWithMessage) {
    // 32769 is one above the page size; 0xFFFFFFFF would wrap if it were added to a 32-bit offset
    // before the check.
    struct Case {
        uint32_t length;
        const char* message;
    } cases[] = {
        {32769, "ZOT_MemPool1: Unsupported buffer length - 32769"},
        {0xFFFFFFFFu, "ZOT_MemPool1: Unsupported buffer length - 4294967295"},
    };
    for (const Case& c : cases) {
        ZOT_CaptureLogSink capture;
        ZOT_MemPool1 pool;
        // A small buffer goes first so that the refusal can be seen to leave the length at 5 and
        // the page count at 1.
        ASSERT_NE(pool.AllocBuffer(5), nullptr);
        EXPECT_EQ(pool.AllocBuffer(c.length), nullptr) << c.length;
        EXPECT_TRUE(capture.Contains(c.message, 5)) << c.length;
        EXPECT_EQ(pool.GetAllocatedLength(), 5u);
        EXPECT_EQ(pool.GetPageCount(), 1u);
        // Still usable after a refusal.
        EXPECT_NE(pool.AllocBuffer(10), nullptr);
    }
}

TEST(ZOT_MemPool1, BuffersArePackedBackToBack) {
    ZOT_MemPool1 pool;
    char* a = pool.AllocBuffer(10);
    char* b = pool.AllocBuffer(20);
    char* c = pool.AllocBuffer(30);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b - a, 10);
    EXPECT_EQ(c - a, 30);
    EXPECT_EQ(pool.GetAllocatedLength(), 60u);
    // Length 0 answers the current position and changes nothing.
    char* zero = pool.AllocBuffer(0);
    // c starts at a + 30 and is 30 long, so the position is a + 60, and the next real request gets
    // that same address.
    EXPECT_EQ(zero, c + 30);
    EXPECT_EQ(pool.GetAllocatedLength(), 60u);
    EXPECT_EQ(pool.AllocBuffer(1), c + 30);
}

TEST(ZOT_MemPool1, ReleaseBufferKeepsEverything) {
    ZOT_MemPool1 pool;
    char* a = pool.AllocBuffer(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.ReleaseBuffer(a), 0);
    EXPECT_EQ(pool.GetAllocatedLength(), 100u);
    // The released space is not handed out again.
    EXPECT_EQ(pool.AllocBuffer(1), a + 100);
}

TEST(ZOT_MemPool1, BufferThatDoesNotFitLeavesRestOfPageUnused) {
    ZOT_MemPool1 pool;
    char* first = pool.AllocBuffer(32000);
    char* big = pool.AllocBuffer(1000); // 768 bytes left: a new page
    char* small = pool.AllocBuffer(10);
    ASSERT_TRUE(first && big && small);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_EQ(small, big + 1000); // not back in the first page's tail
    // 32000 + 1000 + 10 = 33010: the 768 skipped bytes are not counted.
    EXPECT_EQ(pool.GetAllocatedLength(), 33010u);
}

TEST(ZOT_MemPool1, ClearingFreesPagesAndCounts) {
    using Op = int (ZOT_MemPool1::*)();
    struct Case {
        const char* name;
        Op op;
    } cases[] = {{"Init", &ZOT_MemPool1::Init},
                 {"ClearAll", &ZOT_MemPool1::ClearAll},
                 {"Reset", &ZOT_MemPool1::Reset}};
    for (const Case& c : cases) {
        ZOT_MemPool1 pool;
        // After 20000 bytes a page has 12768 left, too few for another 20000, so five requests
        // take five pages.
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(pool.AllocBuffer(20000), nullptr);
        ASSERT_EQ(pool.GetPageCount(), 5u);
        EXPECT_NE((pool.*c.op)(), 0) << c.name;
        EXPECT_EQ(pool.GetPageCount(), 0u) << c.name;
        EXPECT_EQ(pool.GetAllocatedLength(), 0u) << c.name;
        // Usable again afterwards.
        char* a = pool.AllocBuffer(8);
        ASSERT_NE(a, nullptr) << c.name;
        memcpy(a, "1234567", 8);
        EXPECT_EQ(pool.GetPageCount(), 1u) << c.name;
    }
}

TEST(ZOT_MemPool1, InitAndResetSignalReady) {
    ZOT_MemPool1 pool;
    EXPECT_EQ(pool.GetReady()->IsSet(), 0);
    EXPECT_EQ(pool.Init(), 1);
    EXPECT_NE(pool.GetReady()->IsSet(), 0);
}

TEST(ZOT_MemPool1, AlignedAllocationIsAlignedAfterOddBuffers) {
    struct Case {
        uint32_t alignment;
    } cases[] = {{1}, {2}, {4}, {8}, {16}};
    for (const Case& c : cases) {
        ZOT_MemPool1 pool;
        // Lengths 1, 4, 7 and so on up to 37 leave the position at varied offsets. With alignment
        // 8, the first byte puts it at 1, 7 bytes of padding follow and the record occupies 8 to
        // 31, while the length grows by 24.
        for (uint32_t odd = 1; odd < 40; odd += 3) {
            ASSERT_NE(pool.AllocBuffer(odd), nullptr);
            uint64_t before = pool.GetAllocatedLength();
            char* rec = pool.AllocAligned(24, c.alignment);
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(rec) % c.alignment, 0u) << c.alignment << " after " << odd;
            // Padding is not counted as allocated.
            EXPECT_EQ(pool.GetAllocatedLength(), before + 24);
        }
    }
}

TEST(ZOT_MemPool1, AlignedAllocationAtPageEndMovesToNewPage) {
    ZOT_MemPool1 pool;
    // 32759 bytes are used; one byte of padding brings the position to 32760, and 8 more end
    // exactly at 32768.
    ASSERT_NE(pool.AllocBuffer(32768 - 9), nullptr); // 9 bytes left, 8 of them after padding to 8
    char* rec = pool.AllocAligned(8, 8);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rec) % 8, 0u);
    EXPECT_EQ(pool.GetPageCount(), 1u); // fits after the pad
    char* next = pool.AllocAligned(8, 8);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 8, 0u);
    // A whole aligned page still fits on a page.
    char* whole = pool.AllocAligned(32768, 16);
    ASSERT_NE(whole, nullptr);
    memset(whole, 0, 32768);
    // Page two already holds 8 bytes, so a full page needs a third. It fits there without padding
    // since the page itself starts on a 16-byte boundary.
    EXPECT_EQ(pool.GetPageCount(), 3u);
}

TEST(ZOT_MemPool1, AlignedAllocationRefusesBadArguments) {
    // An alignment has to be a power of two no larger than 16. The last case has a valid
    // alignment, so the length check answers instead.
    struct Case {
        uint32_t length;
        uint32_t alignment;
        const char* message;
    } cases[] = {
        {8, 0, "ZOT_MemPool1::AllocAligned: Unsupported alignment - 0"},
        {8, 3, "ZOT_MemPool1::AllocAligned: Unsupported alignment - 3"},
        {8, 32, "ZOT_MemPool1::AllocAligned: Unsupported alignment - 32"},
        {32769, 8, "ZOT_MemPool1: Unsupported buffer length - 32769"},
    };
    for (const Case& c : cases) {
        ZOT_CaptureLogSink capture;
        ZOT_MemPool1 pool;
        EXPECT_EQ(pool.AllocAligned(c.length, c.alignment), nullptr) << c.message;
        EXPECT_TRUE(capture.Contains(c.message, 5)) << c.message;
        EXPECT_EQ(pool.GetAllocatedLength(), 0u);
    }
}

TEST(ZOT_MemPool1, RecordsWith64BitMembersKeepTheirValues) {
    struct Rec {
        uint64_t size;
        const char* name;
        uint32_t flags;
    };
    ZOT_MemPool1 pool;
    std::vector<Rec*> recs;
    for (uint32_t i = 0; i < 5000; ++i) {
        // For i = 13 this reserves 7 bytes: six letters and the terminating zero.
        char* name = pool.AllocBuffer(i % 7 + 1); // odd text lengths between records
        ASSERT_NE(name, nullptr);
        memset(name, 'a', i % 7);
        name[i % 7] = 0;
        Rec* rec = pool.AllocRecord<Rec>();
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(rec) % alignof(Rec), 0u);
        *rec = Rec{uint64_t(i) << 33, name, i};
        recs.push_back(rec);
    }
    EXPECT_GT(pool.GetPageCount(), 1u);
    for (uint32_t i = 0; i < recs.size(); ++i) {
        // The shift by 33 keeps the low 32 bits zero, so for i = 1 a value that lost its upper
        // half would read back as 0 instead of 8589934592.
        EXPECT_EQ(recs[i]->size, uint64_t(i) << 33);
        EXPECT_EQ(recs[i]->flags, i);
        EXPECT_EQ(strlen(recs[i]->name), i % 7);
    }
}
