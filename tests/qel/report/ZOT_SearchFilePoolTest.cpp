/*
 * Checks the store that keeps the found files of a search. AddResult copies a record with its
 * texts into the pool's own blocks and returns the stored record, which can then be reached by
 * index in the order of adding. The tests rely on two rules: a stored record stays at its address
 * while others are added, and a refused one uses up no index. Reordering changes which record an
 * index leads to, and a copied pool must live on without its source.
 */
#include "libqel/report/ZOT_SearchFilePool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The other fields are derived from size, so a stored record can be checked from its index alone:
// size 10 gives pathId 3 and dates 11, 12 and 13. Only the name pointer is kept, so the text must
// live until the pool has copied it.
tagZOT_FILE_FIND_RESULT Record(const char* name, uint64_t size) {
    tagZOT_FILE_FIND_RESULT record{};
    record.fileName = name;
    record.size = size;
    record.pathId = static_cast<uint32_t>(size % 7);
    record.fileDate = {size + 1, size + 2, size + 3};
    return record;
}

} // namespace

TEST(ZOT_SearchFilePool, RecordsAcrossManyBlocksAreFoundByIndex) {
    ZOT_SearchFilePool pool;
    // Three full blocks and five records more, so both the adding and the lookup cross several
    // block borders.
    const uint32_t count = ZOT_SearchFilePool::RECORDS_PER_BLOCK * 3 + 5;
    std::vector<const tagZOT_FILE_FIND_RESULT*> stored;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = "file-" + std::to_string(i);
        uint32_t index = 0;
        // The name is a local string that dies at the end of each round, so the check in the
        // second loop would fail if the pool kept the caller's pointer. With 0xFFFFFFFF as length
        // the whole terminated name is taken.
        const tagZOT_FILE_FIND_RESULT* record = pool.AddResult(Record(name.c_str(), i), 0xFFFFFFFF, &index);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(index, i);
        EXPECT_NE(record->fileName, name.c_str()); // the pool keeps its own copy
        stored.push_back(record);
    }
    ASSERT_EQ(pool.GetResultCount(), count);
    for (uint32_t i = 0; i < count; ++i) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        ASSERT_EQ(pool.GetResult(i, &record), 1);
        EXPECT_EQ(record, stored[i]); // records never move while added
        EXPECT_EQ(std::string(record->fileName), "file-" + std::to_string(i));
        EXPECT_EQ(record->size, i);
        EXPECT_EQ(record->fileDate.lastAccessTime, i + 3u);
    }
    // The index equal to the count is the first invalid one. GetResult reports it with 0 and a
    // null record, while GetRecord simply returns null.
    tagZOT_FILE_FIND_RESULT* none = nullptr;
    EXPECT_EQ(pool.GetResult(count, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(pool.GetRecord(0xFFFFFFFF), nullptr);
}

TEST(ZOT_SearchFilePool, NamesKeepEveryByte) {
    ZOT_SearchFilePool pool;
    const std::vector<std::string> names = {
        "\x01start", "bad\xff\xfeutf8", std::string(255, 'n'), "with space & 'quote'", "\xc3\xa9t\xc3\xa9",
    };
    for (const std::string& name : names)
        ASSERT_NE(pool.AddResult(Record(name.c_str(), 1)), nullptr);
    // A length given by the caller stops the copy there (the scanner's names are not terminated).
    const char buffer[] = "partial-name-and-more";
    // Twelve is the length of "partial-name". The pool must end its copy there itself, since the
    // source text goes on.
    ASSERT_NE(pool.AddResult(Record(buffer, 1), 12), nullptr);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(std::string(pool.GetRecord(static_cast<uint32_t>(i))->fileName), names[i]);
    // This record was added after the list of names, so its index is the size of that list.
    EXPECT_STREQ(pool.GetRecord(static_cast<uint32_t>(names.size()))->fileName, "partial-name");
}

TEST(ZOT_SearchFilePool, RefusedRecordsLeaveThePoolUnchanged) {
    ZOT_SearchFilePool pool;
    ASSERT_NE(pool.AddResult(Record("a", 1)), nullptr);
    // One character over the limit, the shortest text that must be refused. The limit holds for
    // rule data as well as for names, which is why withRule has a valid name.
    const std::string tooLong(ZOT_SearchFilePool::MAX_TEXT_LENGTH + 1, 'x');
    tagZOT_FILE_FIND_RESULT withRule = Record("b", 2);
    withRule.ruleData = tooLong.c_str();
    struct Case {
        const char* what;
        tagZOT_FILE_FIND_RESULT record;
    } cases[] = {
        {"no name", Record(nullptr, 1)},
        {"empty name", Record("", 1)},
        {"name too long", Record(tooLong.c_str(), 1)},
        {"rule data too long", withRule},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pool.AddResult(c.record), nullptr) << c.what;
        EXPECT_EQ(pool.GetResultCount(), 1u) << c.what;
    }
    // The next record takes the slot a refused one did not fill.
    ASSERT_NE(pool.AddResult(Record("c", 3)), nullptr);
    // Four refusals later the next index is still 1, so no gap was left in the numbering.
    EXPECT_STREQ(pool.GetRecord(1)->fileName, "c");
}

TEST(ZOT_SearchFilePool, ReorderTakesOnlyPermutations) {
    ZOT_SearchFilePool pool;
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* name : names)
        ASSERT_NE(pool.AddResult(Record(name, 0)), nullptr);
    // One order is too short, one names 2 twice and so misses 3, and one has an index past the
    // end. Each must be refused before anything moves, or records would be lost or shown twice.
    const std::vector<std::vector<uint32_t>> refused = {{0, 1, 2}, {0, 1, 2, 2}, {0, 1, 2, 4}};
    for (const std::vector<uint32_t>& order : refused) {
        EXPECT_EQ(pool.Reorder(order), 0);
        EXPECT_STREQ(pool.GetRecord(0)->fileName, "a");
        EXPECT_STREQ(pool.GetRecord(3)->fileName, "d");
    }
    // The entry at a position names the old index that moves there: position 0 takes old record 3,
    // "d", and position 2 takes old record 0, "a". Read the other way round, the result would be
    // c, b, d, a.
    ASSERT_EQ(pool.Reorder({3, 1, 0, 2}), 1);
    const char* expected[] = {"d", "b", "a", "c"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(pool.GetRecord(i)->fileName, expected[i]);
}

TEST(ZOT_SearchFilePool, SetContentIsADeepCopy) {
    auto source = std::make_unique<ZOT_SearchFilePool>();
    tagZOT_FILE_FIND_RESULT record = Record("name", 42);
    record.ruleName = "0.1";
    record.ruleData = "matched";
    record.state = ZOT_RESULT_DELETED;
    ASSERT_NE(source->AddResult(record), nullptr);
    ASSERT_NE(source->AddResult(Record("second", 7)), nullptr);

    ZOT_SearchFilePool copy;
    // SetContent must replace this record, not add to it; the copy ends up with 2 records and not
    // 3.
    ASSERT_NE(copy.AddResult(Record("old", 1)), nullptr);
    ASSERT_EQ(copy.SetContent(*source), 1);
    source.reset(); // the copy must not point into the source's pages
    ASSERT_EQ(copy.GetResultCount(), 2u);
    const tagZOT_FILE_FIND_RESULT* first = copy.GetRecord(0);
    EXPECT_STREQ(first->fileName, "name");
    EXPECT_STREQ(first->ruleName, "0.1");
    EXPECT_STREQ(first->ruleData, "matched");
    // The deleted mark is copied with the record, so a deleted result does not come back in the
    // copy.
    EXPECT_EQ(first->state, ZOT_RESULT_DELETED);
    EXPECT_EQ(first->size, 42u);
    // A missing rule name stays null in the copy and does not turn into an empty text.
    EXPECT_EQ(copy.GetRecord(1)->ruleName, nullptr);

    copy.ClearAll();
    EXPECT_EQ(copy.GetResultCount(), 0u);
    // ClearAll gives the memory back too, instead of keeping blocks for later records.
    EXPECT_EQ(copy.GetAllocatedBytes(), 0u);
}
