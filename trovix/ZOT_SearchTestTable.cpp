// The self-test's table of tests, in their order of execution, and the one operation that runs every
// rule test from its descriptor.
#include "trovix/ZOT_SearchTest.h"
#include "trovix/ZOT_SearchTestDesc.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/tool/ZOT_CmdTool.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Holds the self-test's ordered table and turns its rows into registered tests. A rule row carries
// a descriptor made of templates; TestRule fills them from the figures in m_learned, runs the
// search and compares the result count with the expected one. Other rows carry an empty descriptor
// and a function that works from the test name. The order of rows matters: "Learn Data" comes
// first, and the two category tests that store a count come before those that read it. Test names
// matter too, because TestRule reads the creation or modification choice from them.
struct TestEntry {
    const char* name;
    ZOT_SearchTestFunc func;
    tagZOT_SEARCH_TEST_DESC desc;
};

// The eight text operators on one element, all with the same value.
#define ZOT_TEST_EIGHT(el, value)                                                                            \
    "2<" el " op='EQ'>" value "</" el ">\n2<" el " op='NE'>" value "</" el ">\n2<" el " op='BW'>" value      \
    "</" el ">\n2<" el " op='NB'>" value "</" el ">\n2<" el " op='EW'>" value "</" el ">\n2<" el             \
    " op='NS'>" value "</" el ">\n2<" el " op='CS'>" value "</" el ">\n2<" el " op='NC'>" value "</" el      \
    ">\n"

// The first two lines contradict each other, so joined by AND they match no file, and joined by OR
// they match every file: a 500-byte file fails EQ 0 but passes NE 0, an empty one the reverse.
// "File Size 3" and "File Size 4" rest on this.
#define ZOT_TEST_SIZES                                                                                       \
    "2<size op='EQ'>Bytes(0)</size>\n2<size op='NE'>Bytes(0)</size>\n2<size op='GT'>KBytes(0)</size>\n"      \
    "2<size op='LT'>MBytes(0)</size>\n2<size op='GE'>GBytes(0)</size>\n2<size op='LE'>Bytes(0)</size>\n"     \
    "2<size op='IN'>Bytes(0...1024)</size>\n2<size op='NI'>MBytes(0...1024)</size>\n"

// A category block at levels l1 (the element) and l2 (its three lines).
#define ZOT_TEST_CATEGORY(op, group, l1, l2)                                                                 \
    l1 "<category op='" op "'>\n" l2 "<plugin>Default File Classification Plugin</plugin>\n" l2              \
       "<group>" group "</group>\n" l2 "<display>" group "</display>\n" l1 "</category>\n"
// Each group text is spelled once, because the NE tests expect the total less the count that the
// EQ test of the same group stored. Both must name the same group.
#define ZOT_TEST_IMAGES "Images, Pictures and Graphic Files"
#define ZOT_TEST_PROGRAMS "Programs, Extensions and Script Files"

// Wraps one element into a block of three lines with levels 1, 2 and 1. The argument has to be a
// string literal without its own level digit, since the 2 is put in front here.
#define ZOT_TEST_ONE(line) "1<rules>\n2" line "\n1</rules>"
// InitTests also compares against this pointer to tell which rows need their descriptor.
#define ZOT_TEST_RULE &ZOT_SearchTest::TestRule
// The descriptor stays empty; the name has to contain a label of the report format table, from
// which the test takes its format, mode and file.
#define ZOT_TEST_REPORT(name)                                                                                \
    {                                                                                                        \
        name, &ZOT_SearchTest::SearchTestReportFile, {}                                                      \
    }
// Here the name has to contain one of the action markers, such as "PDF"; a name with none would
// run as the HTML action.
#define ZOT_TEST_ACTION(name)                                                                                \
    {                                                                                                        \
        name, &ZOT_SearchTest::TestActionReport, {}                                                          \
    }

// The twelve time tests of one element ("C" creation, "M" modification).
#define ZOT_TEST_TIMES(K)                                                                                    \
    {"File " K "Time 1",                                                                                     \
     ZOT_TEST_RULE,                                                                                          \
     {ZOT_TEST_ONE("<{el}>MONTH</{el}>"), ZOT_TEST_COUNT_WITHIN_30, 0,                                       \
      "Files {word} durinng the month: {n}"}},                                                               \
        {"File " K "Time 2",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el}>YEAR</{el}>"), ZOT_TEST_COUNT_WITHIN_365, 0,                                   \
          "Files {word} durinng the year: {n}"}},                                                            \
        {"File " K "Time 3",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='LE'>Days(30)</{el}>"), ZOT_TEST_COUNT_WITHIN_30, 0,                        \
          "Files {word} durinng the last 30 days: {n}"}},                                                    \
        {"File " K "Time 4",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='GT'>Days(30)</{el}>"), ZOT_TEST_COUNT_WITHIN_30, 1,                        \
          "Files {word} more than 30 days ago: {n}"}},                                                       \
        {"File " K "Time 5",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='LE'>Months(6)</{el}>"), ZOT_TEST_COUNT_WITHIN_180, 0,                      \
          "Files {word} durinng the last 6 months: {n}"}},                                                   \
        {"File " K "Time 6",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='GT'>Months(6)</{el}>"), ZOT_TEST_COUNT_WITHIN_180, 1,                      \
          "Files {word} more than 6 months ago: {n}"}},                                                      \
        {"File " K "Time 7",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='LE'>Years(1)</{el}>"), ZOT_TEST_COUNT_WITHIN_365, 0,                       \
          "Files {word} durinng the last year: {n}"}},                                                       \
        {"File " K "Time 8",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='GT'>Years(1)</{el}>"), ZOT_TEST_COUNT_WITHIN_365, 1,                       \
          "Files {word} more than 1 year ago: {n}"}},                                                        \
        {"File " K "Time 9",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='LE'>Years(3)</{el}>"), ZOT_TEST_COUNT_WITHIN_1095, 0,                      \
          "Files {word} durinng the last 3 years: {n}"}},                                                    \
        {"File " K "Time 10",                                                                                \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='GT'>Years(3)</{el}>"), ZOT_TEST_COUNT_WITHIN_1095, 1,                      \
          "Files {word} more than 3 years ago: {n}"}},                                                       \
        {"File " K "Time 11",                                                                                \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='IN'>Days(0...365)</{el}>"), ZOT_TEST_COUNT_WITHIN_365, 0,                  \
          "Files {word} during 365 days time range: {n}"}},                                                  \
        {"File " K "Time 12",                                                                                \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='NI'>Days(0...365)</{el}>"), ZOT_TEST_COUNT_WITHIN_365, 1,                  \
          "Files {word} out of 365 days time range: {n}"}},

// The two date tests of one element. The range ends on the month's real last day.
#define ZOT_TEST_DATES(K)                                                                                    \
    {"File " K "Date 1",                                                                                     \
     ZOT_TEST_RULE,                                                                                          \
     {ZOT_TEST_ONE("<{el} op='IN'>{month}:01...{month}:{end}</{el}>"), ZOT_TEST_COUNT_MONTH, 0,              \
      "Files {word} {month}: {n}",                                                                           \
      "Files {word} {month} result count mismatch: expected={e}, actual={a}\n"}},                            \
        {"File " K "Date 2",                                                                                 \
         ZOT_TEST_RULE,                                                                                      \
         {ZOT_TEST_ONE("<{el} op='NI'>{month}:01...{month}:{end}</{el}>"), ZOT_TEST_COUNT_MONTH, 1,          \
          "Files not {word} {month}: {n}",                                                                   \
          "Files not {word} {month} result count mismatch: expected={e}, actual={a}\n"}},

// Joined by literal concatenation, so the argument must be a string literal; it may hold
// placeholders. The line end is part of the text because the printing code adds none.
#define ZOT_TEST_MISMATCH(what) what " result count mismatch: expected={e}, actual={a}\n"

// Order is part of the contract. "Learn Data" fills the figures the later rows use, "Category 1"
// and "Category 3" store the counts read by "Category 2" and "Category 4" to "Category 7".
// Renaming a row can change its behaviour: "CTime" and "CDate" select creation times, "Date"
// selects the date element, and report and action rows are driven by their names.
const TestEntry kTests[] = {
    {"Learn Data", &ZOT_SearchTest::TestLearnData, {}},

    {"Extension 1",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<extension op='EQ'>{ext}</extension>"), ZOT_TEST_COUNT_TOP_EXT, 0, "{ext} Files: {n}",
      ZOT_TEST_MISMATCH("{ext} Files")}},
    {"Extension 2",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<extension op='NE'>{ext}</extension>"), ZOT_TEST_COUNT_TOP_EXT, 1, "Not {ext} Files: {n}",
      ZOT_TEST_MISMATCH("Not {ext} Files")}},
    {"Extension 3",
     ZOT_TEST_RULE,
     {"1<rules logic='OR'>\n" ZOT_TEST_EIGHT("extension", "{ext}") "1</rules>", ZOT_TEST_COUNT_TOTAL, 0,
      "All operators with OR logic: {n} Files", ZOT_TEST_MISMATCH("The")}},
    {"Extension 4",
     ZOT_TEST_RULE,
     {"1<rules logic='AND'>\n" ZOT_TEST_EIGHT("extension", "{ext}") "1</rules>", ZOT_TEST_COUNT_ZERO, 0,
      "All operators with AND logic: {n} Files", ZOT_TEST_MISMATCH("The")}},
    {"Extension 5",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<extension op='EQ'>{ext} {ext2}</extension>"), ZOT_TEST_COUNT_TWO_EXT, 0,
      "{ext} and {ext2} Files: {n}", ZOT_TEST_MISMATCH("{ext} and {ext2} Files")}},
    {"Extension 6",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<extension op='NE'>{ext} {ext2}</extension>"), ZOT_TEST_COUNT_TWO_EXT, 1,
      "Not {ext} and {ext2} Files: {n}", ZOT_TEST_MISMATCH("Not {ext} and {ext2} Files")}},

    {"File Name 1",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<name op='EQ'>{first}</name>"), ZOT_TEST_COUNT_FIRST_EQ, 0,
      "{first} File Name Result Count: {n}", ZOT_TEST_MISMATCH("{first} File")}},
    {"File Name 2",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<name op='NE'>{first}</name>"), ZOT_TEST_COUNT_FIRST_EQ, 1,
      "Not {first} File Name Result Count: {n}", ZOT_TEST_MISMATCH("Not {first} file name")}},
    {"File Name 3",
     ZOT_TEST_RULE,
     {"1<rules logic='OR'>\n2<name op='EQ'>{first}</name>\n2<name op='EQ'>{last}</name>\n1</rules>",
      ZOT_TEST_COUNT_EITHER_EQ, 0, "2 File Names OR Result Count: {n}", ZOT_TEST_MISMATCH("2 File names")}},
    {"File Name 4",
     ZOT_TEST_RULE,
     {"1<rules logic='AND'>\n2<name op='EQ'>{first}</name>\n2<name op='EQ'>{last}</name>\n1</rules>",
      ZOT_TEST_COUNT_BOTH_EQ, 0, "2 File Names AND Result Count: {n}", ZOT_TEST_MISMATCH("2 File names")}},
    {"File Name 5",
     ZOT_TEST_RULE,
     {"1<rules logic='AND'>\n" ZOT_TEST_EIGHT("name", "{first}") "1</rules>", ZOT_TEST_COUNT_ZERO, 0,
      "All File Name Operators with AND Logic: {n}", ZOT_TEST_MISMATCH("All file name operators")}},
    {"File Name 6",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<name op='CS'>{first}</name>"), ZOT_TEST_COUNT_FIRST_CS, 0,
      "{first} File Name Contains Result Count: {n}", ZOT_TEST_MISMATCH("{first} File contains")}},
    {"File Name 7",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<name op='NC'>{first}</name>"), ZOT_TEST_COUNT_FIRST_CS, 1,
      "Not Contain {first} File Name Result Count: {n}", ZOT_TEST_MISMATCH("Not contain {first} file name")}},
    {"File Name 8",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<name op='WILDCARD'>{wild}</name>"), ZOT_TEST_COUNT_WILDCARD, 0,
      "Wildcard {wild} Files: {n}", ZOT_TEST_MISMATCH("{ext} Files")}},
    {"File Name 9",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<name op='REGEX'>{regex}</name>"), ZOT_TEST_COUNT_EITHER_CS, 0,
      "RegEx '{regex}' Files: {n}", ZOT_TEST_MISMATCH("RegEx {regex} Files")}},

    {"Category 1",
     ZOT_TEST_RULE,
     {"1<rules>\n" ZOT_TEST_CATEGORY("EQ", ZOT_TEST_IMAGES, "2", "3") "1</rules>", ZOT_TEST_COUNT_NONE, 0,
      "Image Files: {n}", nullptr, ZOT_TEST_STORE_IMAGE}},
    {"Category 2",
     ZOT_TEST_RULE,
     {"1<rules>\n" ZOT_TEST_CATEGORY("NE", ZOT_TEST_IMAGES, "2", "3") "1</rules>", ZOT_TEST_COUNT_IMAGE, 1,
      "Not Image Files: {n}", ZOT_TEST_MISMATCH("Not Image Files")}},
    {"Category 3",
     ZOT_TEST_RULE,
     {"1<rules>\n" ZOT_TEST_CATEGORY("EQ", ZOT_TEST_PROGRAMS, "2", "3") "1</rules>", ZOT_TEST_COUNT_NONE, 0,
      "EXE Files: {n}", nullptr, ZOT_TEST_STORE_EXE}},
    {"Category 4",
     ZOT_TEST_RULE,
     {"1<rules>\n" ZOT_TEST_CATEGORY("NE", ZOT_TEST_PROGRAMS, "2", "3") "1</rules>", ZOT_TEST_COUNT_EXE, 1,
      "Not EXE Files: {n}", ZOT_TEST_MISMATCH("Not EXE Files")}},
    {"Category 5",
     ZOT_TEST_RULE,
     {"1<rules logic='OR'>\n" ZOT_TEST_CATEGORY("EQ", ZOT_TEST_IMAGES, "2", "3")
          ZOT_TEST_CATEGORY("EQ", ZOT_TEST_PROGRAMS, "2", "3") "1</rules>",
      ZOT_TEST_COUNT_IMAGE_EXE, 0, "Image and EXE Files: {n}", ZOT_TEST_MISMATCH("Image and EXE Files")}},
    {"Category 6",
     ZOT_TEST_RULE,
     {"1<rules logic='AND'>\n" ZOT_TEST_CATEGORY("NE", ZOT_TEST_IMAGES, "2", "3")
          ZOT_TEST_CATEGORY("NE", ZOT_TEST_PROGRAMS, "2", "3") "1</rules>",
      ZOT_TEST_COUNT_IMAGE_EXE, 1, "Not Image and EXE Files: {n}",
      ZOT_TEST_MISMATCH("Not Image and EXE Files")}},
    {"Category 7",
     ZOT_TEST_RULE,
     {"1<rules logic='AND'>\n1<rules logic='OR'>\n" ZOT_TEST_CATEGORY("EQ", ZOT_TEST_IMAGES, "2", "3")
          ZOT_TEST_CATEGORY("EQ", ZOT_TEST_PROGRAMS, "2",
                            "3") "1</rules>\n1<size op='GE'>Bytes(0)</size>\n1</rules>",
      ZOT_TEST_COUNT_IMAGE_EXE, 0, "Nested Image and EXE Files: {n}",
      ZOT_TEST_MISMATCH("Nested Image and EXE Files")}},

    {"File Size 1",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='EQ'>Bytes(0)</size>"), ZOT_TEST_COUNT_EMPTY, 0, "Zero-Length Files: {n}",
      ZOT_TEST_MISMATCH("Zero-Length file size")}},
    {"File Size 2",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='NE'>Bytes(0)</size>"), ZOT_TEST_COUNT_EMPTY, 1, "Not Zero-Length Files: {n}",
      ZOT_TEST_MISMATCH("Not Zero-Length file size")}},
    {"File Size 3",
     ZOT_TEST_RULE,
     {"1<rules logic='AND'>\n" ZOT_TEST_SIZES "1</rules>", ZOT_TEST_COUNT_ZERO, 0,
      "ALL Size Operators File Count: {n}", ZOT_TEST_MISMATCH("File size ALL operators")}},
    {"File Size 4",
     ZOT_TEST_RULE,
     {"1<rules logic='OR'>\n" ZOT_TEST_SIZES "1</rules>", ZOT_TEST_COUNT_TOTAL, 0,
      "ANY Size Operators File Count: {n}", ZOT_TEST_MISMATCH("File size ANY operators")}},
    {"File Size 5",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='LE'>Bytes(1024)</size>"), ZOT_TEST_COUNT_OVER_1K, 1, "Less Then 1K Files: {n}",
      ZOT_TEST_MISMATCH("Less Then 1K file size")}},
    {"File Size 6",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='GT'>KBytes(1)</size>"), ZOT_TEST_COUNT_OVER_1K, 0, "More Then 1K Files: {n}",
      ZOT_TEST_MISMATCH("More Then 1K file size")}},
    {"File Size 7",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='LE'>MBytes(1)</size>"), ZOT_TEST_COUNT_OVER_1M, 1, "Less Then 1M Files: {n}",
      ZOT_TEST_MISMATCH("Less Then 1M file size")}},
    {"File Size 8",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='GT'>MBytes(1)</size>"), ZOT_TEST_COUNT_OVER_1M, 0, "More Then 1M Files: {n}",
      ZOT_TEST_MISMATCH("More Then 1M file size")}},
    {"File Size 9",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='LE'>GBytes(1)</size>"), ZOT_TEST_COUNT_OVER_1G, 1, "Less Then 1G Files: {n}",
      ZOT_TEST_MISMATCH("Less Then 1G file size")}},
    {"File Size 10",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='GT'>GBytes(1)</size>"), ZOT_TEST_COUNT_OVER_1G, 0, "More Then 1G Files: {n}",
      ZOT_TEST_MISMATCH("More Then 1G file size")}},
    {"File Size 11",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='IN'>Bytes(0...1024)</size>"), ZOT_TEST_COUNT_OVER_1K, 1,
      "Size in range 0...1024 Files: {n}", ZOT_TEST_MISMATCH("Size in range 0...1024")}},
    {"File Size 12",
     ZOT_TEST_RULE,
     {ZOT_TEST_ONE("<size op='NI'>KBytes(0...1)</size>"), ZOT_TEST_COUNT_OVER_1K, 0,
      "Size out of range 0...1K Files: {n}", ZOT_TEST_MISMATCH("Size out of range 0...1K")}},

    ZOT_TEST_TIMES("C") ZOT_TEST_TIMES("M") ZOT_TEST_DATES("C") ZOT_TEST_DATES("M")

        ZOT_TEST_REPORT("HTML Report"),
    ZOT_TEST_REPORT("HTML Compact"),
    ZOT_TEST_REPORT("HTML Summary"),
    ZOT_TEST_REPORT("Text Report"),
    ZOT_TEST_REPORT("Text Compact"),
    ZOT_TEST_REPORT("Text Summary"),
    ZOT_TEST_REPORT("CSV Report"),
    ZOT_TEST_REPORT("CSV Compact"),
    ZOT_TEST_REPORT("CSV Summary"),
    ZOT_TEST_REPORT("XML Report"),
    ZOT_TEST_REPORT("XML Compact"),
    ZOT_TEST_REPORT("XML Summary"),
    ZOT_TEST_REPORT("PDF Report"),
    ZOT_TEST_REPORT("PDF Compact"),
    ZOT_TEST_REPORT("PDF Summary"),
    ZOT_TEST_REPORT("Excel Report"),
    ZOT_TEST_REPORT("Excel Compact"),
    ZOT_TEST_REPORT("Excel Summary"),
    ZOT_TEST_REPORT("JSON Report"),
    ZOT_TEST_REPORT("JSON Compact"),
    ZOT_TEST_REPORT("JSON Summary"),
    ZOT_TEST_REPORT("QVR Report"),
    {"SQL Database Report", &ZOT_SearchTest::TestSqlDatabaseReport, {}},
    ZOT_TEST_ACTION("Action Report HTML"),
    ZOT_TEST_ACTION("Action Report Text"),
    ZOT_TEST_ACTION("Action Report CSV"),
    ZOT_TEST_ACTION("Action Report XML"),
    ZOT_TEST_ACTION("Action Report PDF"),
    ZOT_TEST_ACTION("Action Report QVR"),
    ZOT_TEST_ACTION("Action Report SQL"),
};

// Ties the table to the count declared in the class, so adding or removing a row means changing
// both. The rows now add up to 1 learning test, 34 on extension, name, category and size, 28 on
// times and dates, 22 report files, 1 database report and 7 actions, 93 in total.
static_assert(sizeof(kTests) / sizeof(kTests[0]) == ZOT_SearchTest::TEST_COUNT);

// A PCRE2 expression that matches the text literally.
std::string EscapeRegex(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The loop ends at the terminating null before this test, which matters because strchr
        // would find a null character in the list. "a+b (1).txt" becomes "a\+b \(1\)\.txt".
        if (strchr("\\^$.|?*+()[]{}", *p)) out += '\\';
        out += *p;
    }
    return out;
}

// The last day of a "YYYY:MM" month, as two digits ("30" when the key cannot be read).
std::string MonthEnd(const char* key) {
    unsigned year = 0;
    unsigned month = 0;
    // TestRule asks for the month end in every rule test, even those that use no date, so an empty
    // or malformed key must give a harmless value and not an error. The range check also keeps the
    // index below within 0 to 11.
    if (sscanf(key, "%u:%u", &year, &month) != 2 || month < 1 || month > 12) return "30";
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned days = kDays[month - 1];
    // Gregorian leap years: February has 29 days in 2024 and 2000, but 28 in 1900 and 2023.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) days = 29;
    // The value lies between 28 and 31, so it has two digits without padding.
    return std::to_string(days);
}

// The values of the placeholders of one test.
struct Values {
    // TestRule sets these raw, unescaped. Escaping is left to Fill, because the same value goes
    // into both XML rules and plain messages.
    std::string ext, ext2, first, last, wild, regex, el, word, month, end;
    // The counts are known only after the search, so {n}, {e} and {a} belong in messages; in a
    // rules template they would come out as 0. Signed 64-bit values let a difference go below zero
    // without wrapping.
    int64_t n = 0, e = 0, a = 0;

    // Looks a key up among the text values and returns a pointer into this object, valid as long
    // as the object is. Null means the key is no text value; Fill then tries the three counts.
    const std::string* Text(std::string_view key) const {
        struct Key {
            const char* name;
            // A pointer to member lets one static table serve every Values object.
            const std::string Values::*member;
        };
        static const Key kKeys[] = {{"ext", &Values::ext},     {"ext2", &Values::ext2},
                                    {"first", &Values::first}, {"last", &Values::last},
                                    {"wild", &Values::wild},   {"regex", &Values::regex},
                                    {"el", &Values::el},       {"word", &Values::word},
                                    {"month", &Values::month}, {"end", &Values::end}};
        // The comparison covers the whole key, so "ext" does not match "ext2" and the order of the
        // rows does not matter.
        for (const Key& k : kKeys)
            if (key == k.name) return &(this->*k.member);
        return nullptr;
    }

    // The template with its placeholders filled; texts escaped for XML when xml is 1.
    std::string Fill(const char* text, int xml) const {
        // A single pass over the template: inserted values are not scanned again, so a file name
        // that itself contains "{n}" comes out unchanged.
        std::string out;
        for (const char* p = text; *p; ++p) {
            // A brace with no closing brace after it is ordinary text and is copied as it stands.
            const char* close = *p == '{' ? strchr(p, '}') : nullptr;
            if (!close) {
                out += *p;
                continue;
            }
            // The key is what lies between the braces: in "{ext}" the closing brace is 4
            // characters after p, which leaves a key of 3.
            std::string_view key(p + 1, static_cast<size_t>(close - p - 1));
            // Only the inserted value is escaped; the template's own markup must stay markup. A
            // key that matches neither a text nor a count is copied with its braces, so a misspelt
            // placeholder shows up in the output.
            if (const std::string* value = Text(key))
                out += xml ? ZOT_EscapeXml(*value, ZOT_XML_EXACT) : *value;
            else if (key == "n")
                out += std::to_string(n);
            else if (key == "e")
                out += std::to_string(e);
            else if (key == "a")
                out += std::to_string(a);
            else
                out.append(p, static_cast<size_t>(close - p + 1));
            // Leaves p on the closing brace; the loop's increment then steps past it.
            p = close;
        }
        return out;
    }
};

// The mismatch line of a descriptor without its own.
std::string DerivedMismatch(const char* success) {
    // Works on the unfilled template, so its {word} and the new {e} and {a} are still there for
    // Fill to replace afterwards.
    std::string text = success;
    size_t at = text.rfind(": {n}");
    // The 5 is the length of ": {n}". "Files {word} more than 1 year ago: {n}" becomes "Files
    // {word} more than 1 year ago result count mismatch: expected={e}, actual={a}" plus a line
    // end. A text without that ending is returned unchanged.
    if (at != std::string::npos) text.replace(at, 5, " result count mismatch: expected={e}, actual={a}\n");
    return text;
}

} // namespace

int ZOT_SearchTest::InitTests() {
    // Registers the rows in table order. Only rule tests get a descriptor; the others get null in
    // place of their empty one. The pointer refers to the constant table, so it stays valid for
    // the whole run.
    for (const TestEntry& entry : kTests)
        AddTest(entry.name, entry.func, entry.func == ZOT_TEST_RULE ? &entry.desc : nullptr);
    return 1;
}

// Fills the rules template from the learned figures, splits it into levelled lines, runs the
// search, works out the expected count from the descriptor and compares. Only a matching or stored
// count returns 1. It needs the "Learn Data" figures in m_learned and serves every rule row of the
// table.
int ZOT_SearchTest::TestRule(tagZOT_SEARCH_TEST_DATA* data) {
    const tagZOT_SEARCH_TEST_DESC* desc = data->desc;
    if (!desc || !desc->rules) return 0;
    const tagZOT_SEARCH_TEST_LEARNED& l = m_learned;
    // The name decides the time: "File CTime 3" means creation, "File MDate 1" modification. Names
    // such as "Extension 1" also fall to modification, which has no effect because their templates
    // use neither the element nor the word.
    const bool creation = strstr(data->name, "CTime") || strstr(data->name, "CDate");
    Values v;
    v.ext = l.TopExtension;
    v.ext2 = l.SecondExtension;
    v.first = l.FirstFileName;
    v.last = l.LastFileName;
    v.wild = std::string("*.") + l.TopExtension;
    // Both names are escaped so that the bar between them is the only operator. "a.txt" and
    // "b.txt" give "a\.txt|b\.txt", which finds names containing either one, in line with the
    // count "File Name 9" expects.
    v.regex = EscapeRegex(l.FirstFileName) + "|" + EscapeRegex(l.LastFileName);
    const bool date = strstr(data->name, "Date") != nullptr;
    // Builds one of ctime, mtime, cdate and mdate.
    v.el = std::string(creation ? "c" : "m") + (date ? "date" : "time");
    v.word = creation ? "created" : "modified";
    v.month = creation ? l.TopCreationMonth : l.TopModificationMonth;
    // With month "2024:02" this gives "29", and the date rule reads 2024:02:01...2024:02:29.
    v.end = MonthEnd(v.month.c_str());

    Lines lines;
    // Filled with escaping, since a learned name holding "&" or "<" would otherwise break the
    // rules XML.
    const std::string rules = v.Fill(desc->rules, 1);
    for (size_t start = 0; start < rules.size();) {
        // The last line of a block has no line end after it, so it runs to the end of the text.
        size_t end = rules.find('\n', start);
        if (end == std::string::npos) end = rules.size();
        // Skips empty lines, which have no level digit to read. From "2<name op='EQ'>x</name>" the
        // digit becomes level 2 and the rest becomes the line; a level is therefore limited to one
        // digit.
        if (end > start)
            lines.emplace_back(static_cast<uint32_t>(rules[start] - '0'),
                               rules.substr(start + 1, end - start - 1));
        // After the last line this passes the end of the text, which ends the loop.
        start = end + 1;
    }

    Search search;
    if (!SearchWith(data, lines, GetResultLimit(), &search)) return 0;
    ZOT_SearchReport* report = search.engine->GetSearchReport();
    // A failed check ends the test before a count is compared or stored, so a doubtful result
    // cannot reach m_learned.
    if (!CheckTotal(report)) return 0;
    // The same result count under two names: {n} for success texts and {a} for mismatch texts.
    v.n = v.a = report->GetResultCount();

    // The learned figure before the complement is applied. It is wider than the 32-bit figures so
    // that sums and differences do not wrap.
    int64_t base = 0;
    switch (desc->count) {
    case ZOT_TEST_COUNT_TOTAL:
        base = l.TotalFiles;
        break;
    case ZOT_TEST_COUNT_ZERO:
        base = 0;
        break;
    case ZOT_TEST_COUNT_TOP_EXT:
        base = l.TopExtensionFiles;
        break;
    case ZOT_TEST_COUNT_TWO_EXT:
        // Widened before the addition, so the sum is formed in 64 bits. Adding is right because a
        // file has one extension and cannot fall in both groups.
        base = int64_t{l.TopExtensionFiles} + l.SecondExtensionFiles;
        break;
    case ZOT_TEST_COUNT_FIRST_EQ:
        base = l.FirstNameMatches;
        break;
    case ZOT_TEST_COUNT_EITHER_EQ:
        // A figure of its own and not the sum of two: a name that equals both learned names is one
        // result of the OR search.
        base = l.EitherNameMatches;
        break;
    case ZOT_TEST_COUNT_BOTH_EQ:
        // Above zero only when the first and the last learned name count as equal, for example
        // when a single name was learned.
        base = l.BothNameMatches;
        break;
    case ZOT_TEST_COUNT_FIRST_CS:
        base = l.FirstNameContained;
        break;
    case ZOT_TEST_COUNT_EITHER_CS:
        // Counts containment and not equality, because the expression of "File Name 9" carries no
        // anchors.
        base = l.EitherNameContained;
        break;
    case ZOT_TEST_COUNT_WILDCARD:
        base = l.TopExtensionWildcard;
        break;
    case ZOT_TEST_COUNT_IMAGE:
        // Written by "Category 1" in the same run, further down in this method, so the tests that
        // use it must come later in the table.
        base = l.ImageFiles;
        break;
    case ZOT_TEST_COUNT_EXE:
        base = l.ExeFiles;
        break;
    case ZOT_TEST_COUNT_IMAGE_EXE:
        // The OR search returns a file once, so the sum agrees with it as long as no file belongs
        // to both groups.
        base = int64_t{l.ImageFiles} + l.ExeFiles;
        break;
    case ZOT_TEST_COUNT_EMPTY:
        base = l.EmptyFiles;
        break;
    case ZOT_TEST_COUNT_OVER_1K:
        // The limit itself is not over: a file of exactly 1024 bytes is left to the complement.
        // This is why LE 1024 and the range 0...1024 expect the total less this figure, while GT
        // and the NI range expect the figure itself.
        base = l.FilesOver1K;
        break;
    case ZOT_TEST_COUNT_OVER_1M:
        base = l.FilesOver1M;
        break;
    case ZOT_TEST_COUNT_OVER_1G:
        base = l.FilesOver1G;
        break;
    case ZOT_TEST_COUNT_WITHIN_30:
        base = creation ? l.CreatedWithin30 : l.ModifiedWithin30;
        break;
    case ZOT_TEST_COUNT_WITHIN_180:
        // Compared with the rules that say Months(6), so half a year is counted as 180 days.
        base = creation ? l.CreatedWithin180 : l.ModifiedWithin180;
        break;
    case ZOT_TEST_COUNT_WITHIN_365:
        // Shared by YEAR, Years(1) and the range of 0 to 365 days; a year is counted as 365 days
        // here.
        base = creation ? l.CreatedWithin365 : l.ModifiedWithin365;
        break;
    case ZOT_TEST_COUNT_WITHIN_1095:
        // Three years of 365 days, without leap days, for the Years(3) rules.
        base = creation ? l.CreatedWithin1095 : l.ModifiedWithin1095;
        break;
    case ZOT_TEST_COUNT_MONTH:
        // The figure must come from the same choice of creation or modification as the month key
        // above, or the range and the count would describe different months.
        base = creation ? l.TopCreationMonthFiles : l.TopModificationMonthFiles;
        break;
    // The tests without a comparison arrive here; their base stays 0 and is not used.
    default:
        break;
    }
    // With nothing to compare, the result itself becomes the learned figure. It goes into
    // m_learned, which l refers to, so the later category tests read it as base. The test then
    // passes with whatever count the search gave.
    if (desc->count == ZOT_TEST_COUNT_NONE) {
        if (desc->store == ZOT_TEST_STORE_IMAGE) m_learned.ImageFiles = report->GetResultCount();
        if (desc->store == ZOT_TEST_STORE_EXE) m_learned.ExeFiles = report->GetResultCount();
    } else {
        // With 1000 files in total and 120 of the top extension, "Extension 1" expects 120 and
        // "Extension 2", its complement, expects 880. The total is widened first, so a base larger
        // than the total gives a negative value and a mismatch, not a huge number.
        v.e = desc->complement ? int64_t{l.TotalFiles} - base : base;
        if (v.e != v.a) {
            // The time tests leave their mismatch text out and take the derived one, so their two
            // texts cannot drift apart.
            const std::string mismatch = desc->mismatch ? desc->mismatch : DerivedMismatch(desc->success);
            // The filled text is passed as an argument and not as the format, since a learned file
            // name may contain a percent sign.
            ZOT_CmdTool::PrintError("%s", v.Fill(mismatch.c_str(), 0).c_str());
            return 0;
        }
    }
    // Filled without escaping because this is plain text for the reader. A text longer than the
    // message buffer is cut off, not written past its end.
    snprintf(data->message, sizeof(data->message), "%s", v.Fill(desc->success, 0).c_str());
    return 1;
}
