/*
 * Checks a dictionary that gives paths 32-bit ids and turns ids back into paths. The tests revolve
 * around its next id: GetPathId answers a stored path with its id and otherwise hands out the next
 * one, while AddPath stores a path under an id the caller picks and may raise the next id past it.
 * The value 0xFFFFFFFF is NO_ID, which is never stored and also marks a dictionary that has run
 * out. Each test builds its own dictionary, so the tests can run in any order.
 */
#include "libqel/report/QEL_PathHash.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <string>

TEST(QEL_PathHash, SamePathSameIdNewPathsConsecutive) {
    QEL_PathHash hash;
    EXPECT_EQ(hash.GetPathId("/a"), 0u);
    EXPECT_EQ(hash.GetPathId("/b"), 1u);
    EXPECT_EQ(hash.GetPathId("/a"), 0u);
    EXPECT_EQ(hash.GetPathId("/c"), 2u);
    EXPECT_EQ(hash.GetPathCount(), 3u);
    EXPECT_EQ(hash.GetNextId(), 3u);
    EXPECT_STREQ(hash.GetPath(1), "/b");
}

TEST(QEL_PathHash, PermutedPathsAndCaseAreDistinct) {
    // Same byte sum, same letters in another order, and another letter case: all different paths.
    QEL_PathHash hash;
    uint32_t ab = hash.GetPathId("/x/ab");
    uint32_t ba = hash.GetPathId("/x/ba");
    uint32_t AB = hash.GetPathId("/x/AB");
    EXPECT_NE(ab, ba);
    EXPECT_NE(ab, AB);
    EXPECT_STREQ(hash.GetPath(ab), "/x/ab");
    EXPECT_STREQ(hash.GetPath(ba), "/x/ba");
    EXPECT_STREQ(hash.GetPath(AB), "/x/AB");
    EXPECT_EQ(hash.FindPathId("/x/ba"), ba);
    EXPECT_EQ(hash.FindPathId("/x/Ab"), QEL_PathHash::NO_ID);
}

TEST(QEL_PathHash, AddPathRaisesNextId) {
    struct Case {
        uint32_t added;
        uint32_t next;
    } cases[] = {{5, 6}, {0, 1}, {0xFFFFFFFE, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        QEL_PathHash hash;
        ASSERT_EQ(hash.AddPath(c.added, "/added"), 1);
        EXPECT_EQ(hash.GetNextId(), c.next) << c.added;
        EXPECT_STREQ(hash.GetPath(c.added), "/added");
        // After 0xFFFFFFFE is added the next id equals NO_ID, so there is nothing left to hand
        // out.
        if (c.next != QEL_PathHash::NO_ID) {
            EXPECT_EQ(hash.GetPathId("/new"), c.next);
        }
    }
}

TEST(QEL_PathHash, AddPathBelowNextIdKeepsNextId) {
    QEL_PathHash hash;
    hash.GetPathId("/a");
    hash.GetPathId("/b");
    hash.GetPathId("/c");
    ASSERT_EQ(hash.AddPath(10, "/ten"), 1);
    // Fills a gap below the next id. If this pulled the next id back to 8, the third new path
    // after it would collide with the stored 10.
    ASSERT_EQ(hash.AddPath(7, "/seven"), 1);
    EXPECT_EQ(hash.GetNextId(), 11u);
    EXPECT_EQ(hash.GetPathId("/d"), 11u);
    EXPECT_STREQ(hash.GetPath(7), "/seven");
}

TEST(QEL_PathHash, AddPathRefusals) {
    struct Case {
        uint32_t id;
        const char* path;
        const char* message;
    } cases[] = {
        {1, nullptr, "QEL_PathHash::AddPath: cannot add path to the hash"},
        {0xFFFFFFFF, "/no-id", "QEL_PathHash::AddPath: cannot add path ID to the hash"},
        {3, "/taken", "QEL_PathHash::AddPath: cannot add path ID to the hash"},
    };
    for (const Case& c : cases) {
        QEL_PathHash hash;
        ASSERT_EQ(hash.AddPath(3, "/three"), 1);
        // Created after the successful AddPath, so the message it finds comes from the refused
        // call.
        ZOT_CaptureLogSink capture;
        EXPECT_EQ(hash.AddPath(c.id, c.path), 0) << c.id;
        EXPECT_TRUE(capture.Contains(c.message, 5)) << c.id;
        // Nothing was stored and the dictionary keeps working.
        EXPECT_EQ(hash.GetPathCount(), 1u);
        EXPECT_EQ(hash.GetNextId(), 4u);
        EXPECT_STREQ(hash.GetPath(3), "/three");
        EXPECT_EQ(hash.GetPathId("/four"), 4u);
    }
}

TEST(QEL_PathHash, SamePathUnderTwoIds) {
    QEL_PathHash hash;
    ASSERT_EQ(hash.AddPath(2, "/same"), 1);
    ASSERT_EQ(hash.AddPath(9, "/same"), 1);
    EXPECT_EQ(hash.GetPathCount(), 2u);
    // With two ids for one text, the lookup answers 2, the one added first; 9 still resolves to
    // the path.
    EXPECT_EQ(hash.GetPathId("/same"), 2u);
    EXPECT_STREQ(hash.GetPath(9), "/same");
}

TEST(QEL_PathHash, NullPathTakesAnIdAndStoresNothing) {
    QEL_PathHash hash;
    EXPECT_EQ(hash.GetPathId("/a"), 0u);
    // Each null call uses up an id, here 1 and 2, so the next id can run ahead of the path count.
    EXPECT_EQ(hash.GetPathId(nullptr), 1u);
    EXPECT_EQ(hash.GetPathId(nullptr), 2u);
    EXPECT_EQ(hash.GetPath(1), nullptr);
    EXPECT_EQ(hash.GetPathCount(), 1u);
    EXPECT_EQ(hash.GetPathId("/b"), 3u);
}

TEST(QEL_PathHash, UnknownIdsAndExhaustedIds) {
    QEL_PathHash hash;
    EXPECT_EQ(hash.GetPath(0), nullptr);
    EXPECT_EQ(hash.GetPath(0xFFFFFFFF), nullptr);
    ASSERT_EQ(hash.AddPath(0xFFFFFFFE, "/last"), 1);
    ZOT_CaptureLogSink capture;
    EXPECT_EQ(hash.GetPathId("/more"), QEL_PathHash::NO_ID);
    EXPECT_EQ(hash.GetPathId(nullptr), QEL_PathHash::NO_ID);
    EXPECT_TRUE(capture.Contains("QEL_PathHash::GetPathId: no path id left", 5));
    // A stored path is still answered.
    EXPECT_EQ(hash.GetPathId("/last"), 0xFFFFFFFEu);
}

TEST(QEL_PathHash, OddTextsRoundTrip) {
    // Empty path, bytes 0x01 and 0xFF, invalid UTF-8, a path longer than any arena block share.
    std::string longPath(70000, 'd');
    longPath[0] = '/';
    // The 'z' ends the hex escape; a hex digit there would be read as part of it.
    std::string texts[] = {"", std::string("/a\x01z"), std::string("/\xff\xfe"), longPath, "/ü/ß"};
    QEL_PathHash hash;
    uint32_t ids[5];
    for (int i = 0; i < 5; ++i)
        ids[i] = hash.GetPathId(texts[i].c_str());
    // Reads back only after all five are stored, so a later long path must not disturb earlier
    // ones.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ids[i], static_cast<uint32_t>(i));
        EXPECT_EQ(std::string(hash.GetPath(ids[i])), texts[i]);
        EXPECT_EQ(hash.GetPathId(texts[i].c_str()), ids[i]);
    }
}

TEST(QEL_PathHash, KnownLengthPathMayBeAPrefix) {
    QEL_PathHash hash;
    const char* text = "/data/dir/file";
    // Nine characters cover "/data/dir"; the text goes on with '/', so the length, not a
    // terminator, ends the path.
    uint32_t dir = hash.GetPathId(text, 9);
    EXPECT_STREQ(hash.GetPath(dir), "/data/dir");
    EXPECT_EQ(hash.GetPathId("/data/dir"), dir);
    EXPECT_NE(hash.GetPathId(text), dir);
}

TEST(QEL_PathHash, ManyPathsSurviveGrowth) {
    QEL_PathHash hash;
    const uint32_t n = 20000;
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(hash.GetPathId(("/d/" + std::to_string(i)).c_str()), i);
    ASSERT_EQ(hash.GetPathCount(), n);
    for (uint32_t i = 0; i < n; i += 7) {
        EXPECT_EQ(std::string(hash.GetPath(i)), "/d/" + std::to_string(i));
        EXPECT_EQ(hash.FindPathId(("/d/" + std::to_string(i)).c_str()), i);
    }
}

TEST(QEL_PathHash, SetContentIsIndependentAndKeepsOrder) {
    auto source = std::make_unique<QEL_PathHash>();
    source->GetPathId("/a");
    source->AddPath(8, "/eight");
    // AddPath(8) left the next id at 9; the null path takes 9, leaving 10.
    source->GetPathId(nullptr); // 10
    source->AddPath(4, "/a");   // second id of a path
    QEL_PathHash copy;
    copy.GetPathId("/old");
    ASSERT_EQ(copy.SetContent(*source), 1);
    // Destroys the source first, so a copy still relying on its memory would show up below.
    source.reset();
    EXPECT_EQ(copy.GetPathCount(), 3u);
    EXPECT_EQ(copy.GetNextId(), 10u);
    EXPECT_EQ(copy.FindPathId("/old"), QEL_PathHash::NO_ID);
    EXPECT_EQ(copy.GetPathId("/a"), 0u);
    EXPECT_STREQ(copy.GetPath(4), "/a");
    uint32_t id = 0;
    // Positions follow the order of adding, not the ids: by id, 4 would come before 8.
    EXPECT_STREQ(copy.GetPathByPos(1, &id), "/eight");
    EXPECT_EQ(id, 8u);
    EXPECT_EQ(copy.GetPathByPos(3, &id), nullptr);
    // The next id is copied too; derived from the highest stored id, 8, it would be 9.
    EXPECT_EQ(copy.GetPathId("/new"), 10u);
}

TEST(QEL_PathHash, ClearStartsOver) {
    QEL_PathHash hash;
    hash.GetPathId("/a");
    hash.AddPath(40, "/b");
    hash.Clear();
    EXPECT_EQ(hash.GetPathCount(), 0u);
    EXPECT_EQ(hash.GetPath(40), nullptr);
    // Numbering restarts at 0 instead of going on at 41.
    EXPECT_EQ(hash.GetPathId("/b"), 0u);
}
