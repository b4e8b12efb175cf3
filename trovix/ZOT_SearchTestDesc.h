// tagZOT_SEARCH_TEST_DESC: what sets one rule test apart — its rules block, the learned figure it
// expects and its two texts. The self-test's table of tests holds one per test.
#pragma once

#include <cstdint>

// The learned figure a rule test expects.
enum ZOT_SearchTestCount : uint32_t {
    ZOT_TEST_COUNT_NONE,        // no comparison (the count is stored instead)
    ZOT_TEST_COUNT_TOTAL,       // every file
    ZOT_TEST_COUNT_ZERO,        // no file
    ZOT_TEST_COUNT_TOP_EXT,     // files of the top extension
    ZOT_TEST_COUNT_TWO_EXT,     // files of the top and the second extension
    ZOT_TEST_COUNT_FIRST_EQ,    // names equal to the first name
    ZOT_TEST_COUNT_EITHER_EQ,   // names equal to the first or the last name
    ZOT_TEST_COUNT_BOTH_EQ,     // names equal to both
    ZOT_TEST_COUNT_FIRST_CS,    // names containing the first name
    ZOT_TEST_COUNT_EITHER_CS,   // names containing the first or the last name
    ZOT_TEST_COUNT_WILDCARD,    // names matching "*.<top extension>"
    ZOT_TEST_COUNT_IMAGE,       // "Category 1" results
    ZOT_TEST_COUNT_EXE,         // "Category 3" results
    ZOT_TEST_COUNT_IMAGE_EXE,   // both
    ZOT_TEST_COUNT_EMPTY,       // size 0
    ZOT_TEST_COUNT_OVER_1K,     // more than 1024 bytes
    ZOT_TEST_COUNT_OVER_1M,     // more than 1048576 bytes
    ZOT_TEST_COUNT_OVER_1G,     // more than 1073741824 bytes
    ZOT_TEST_COUNT_WITHIN_30,   // time (creation or modification, by the test's name) within 30 days
    ZOT_TEST_COUNT_WITHIN_180,  //
    ZOT_TEST_COUNT_WITHIN_365,  //
    ZOT_TEST_COUNT_WITHIN_1095, //
    ZOT_TEST_COUNT_MONTH,       // files of the top month (creation or modification, by the test's name)
};

// Where a test stores its result count instead of comparing it.
enum ZOT_SearchTestStore : uint32_t {
    ZOT_TEST_STORE_NONE,
    ZOT_TEST_STORE_IMAGE,
    ZOT_TEST_STORE_EXE,
};

// Texts hold placeholders: {ext} {ext2} the top and second extension, {first} {last} the learned names,
// {wild} the wildcard pattern, {regex} the expression of the two names, {el} the time or date element,
// {word} "created" or "modified", {month} the learned month key, {end} its last day; {n} the result
// count; {e} {a} the expected and the actual count. Values are escaped for XML inside rules.
struct tagZOT_SEARCH_TEST_DESC {
    // Lines separated by '\n', each starting with its nesting level digit.
    const char* rules = nullptr;
    uint32_t count = ZOT_TEST_COUNT_NONE; // ZOT_TEST_COUNT_*
    int complement = 0;                   // 1: every file but those of count
    const char* success = nullptr;
    // Null: the success text with ": {n}" turned into " result count mismatch: expected={e}, actual={a}"
    // and a line end.
    const char* mismatch = nullptr;
    uint32_t store = ZOT_TEST_STORE_NONE; // ZOT_TEST_STORE_*
};

// What a report test's name selects: the format, the mode and the name of the file it writes.
struct tagZOT_REPORT_TEST_DESC {
    const char* label; // looked for in the test name; the first row found wins
    uint32_t format;   // the shared report format code
    const char* extension;
    uint32_t mode;        // 5 report, 1 compact, 0 summary
    const char* modeWord; // "report", "compact", "summary"
};

// The row of the first label the test name holds; null when it holds none.
const tagZOT_REPORT_TEST_DESC* ZOT_FindReportTest(const char* testName);
