/*
 * Checks that arena buffers are aligned, do not overlap and keep their bytes, that chunks stay
 * few, and that requests the arena cannot serve get null. Each test builds its own arena; the
 * first one writes every buffer before it reads any back, so an allocation that overwrote an
 * earlier one shows. The arena's byte counters are compared with totals worked out from the
 * requested lengths.
 */
#include "libkor/containers/ZOT_ChunkArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(ZOT_ChunkArena, BuffersAreAlignedDisjointAndKeepTheirBytes) {
    ZOT_ChunkArena arena;
    struct Piece {
        char* at;
        size_t length;
        char fill;
    };
    std::vector<Piece> pieces;
    const size_t lengths[] = {1, 0, 7, 80, 32720, 3, ZOT_ChunkArena::kFirstChunk, 65, 1000000, 5};
    const size_t alignments[] = {1, 8, 64, 2, 16, 1, 8, 4, 32, 64};
    for (int round = 0; round < 40; ++round) {
        const size_t length = lengths[round % 10];
        const size_t alignment = alignments[round % 10];
        char* at = arena.Alloc(length, alignment);
        ASSERT_NE(at, nullptr) << "round " << round;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % alignment, 0u) << "round " << round;
        // Neighbouring pieces get different letters, so a piece that runs into the next one
        // changes a byte read below; letters repeat after 26 rounds.
        const char fill = static_cast<char>('a' + round % 26);
        memset(at, fill, length);
        pieces.push_back({at, length, fill});
    }
    uint64_t used = 0;
    for (const Piece& piece : pieces) {
        used += piece.length;
        for (size_t i = 0; i < piece.length; ++i)
            ASSERT_EQ(piece.at[i], piece.fill);
    }
    // Used bytes are the sum of the requested lengths alone, so padding added for alignment must
    // not be counted.
    EXPECT_EQ(arena.GetUsedBytes(), used);
    EXPECT_GE(arena.GetReservedBytes(), used);
}

TEST(ZOT_ChunkArena, ChunksGrowToTheCapSoAMillionRecordsNeedFew) {
    ZOT_ChunkArena arena;
    ASSERT_NE(arena.Alloc(1), nullptr);
    EXPECT_EQ(arena.GetChunkCount(), 1u);
    EXPECT_EQ(arena.GetReservedBytes(), ZOT_ChunkArena::kFirstChunk); // a small user stays small
    for (int i = 0; i < 1000000; ++i)
        ASSERT_NE(arena.Alloc(80, 8), nullptr);
    // 80 MB in chunks that double up to 8 MB: 9 growing chunks and about 9 full ones, not thousands.
    EXPECT_LT(arena.GetChunkCount(), 20u);
    // 80000001 is the first single byte plus 1000000 times 80; the space reserved beyond that must
    // stay below one largest chunk.
    EXPECT_LT(arena.GetReservedBytes(), 80000001u + ZOT_ChunkArena::kMaxChunk);
    arena.ClearAll();
    EXPECT_EQ(arena.GetChunkCount(), 0u);
    EXPECT_EQ(arena.GetReservedBytes(), 0u);
    EXPECT_EQ(arena.GetUsedBytes(), 0u);
    EXPECT_NE(arena.Alloc(16, 16), nullptr); // usable again
}

TEST(ZOT_ChunkArena, RefusesWhatItCannotServeAndStaysUsable) {
    ZOT_ChunkArena arena;
    struct Case {
        size_t length;
        size_t alignment;
    } cases[] = {
        {ZOT_ChunkArena::kMaxChunk + 1, 1}, {SIZE_MAX, 1}, {8, 3}, {8, 0}, {8, 128},
    };
    // One byte over the limit, a length that would wrap if padding were added, then alignments
    // that are no power of two (3 and 0) or exceed 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " at " << c.alignment);
        EXPECT_EQ(arena.Alloc(c.length, c.alignment), nullptr);
    }
    EXPECT_EQ(arena.GetUsedBytes(), 0u);
    char* whole = arena.Alloc(ZOT_ChunkArena::kMaxChunk, 64);
    ASSERT_NE(whole, nullptr);
    memset(whole, 1, ZOT_ChunkArena::kMaxChunk);
}
