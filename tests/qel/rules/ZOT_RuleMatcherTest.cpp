// Every rule type with every operator that applies to it, on synthetic file tasks, with values just
// inside and just outside each boundary.
#include "common/ScopedTimeZone.h"
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/engine/ZOT_FileInfoFlags.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_rule_matcher_test {

using namespace rule_eval_test;

namespace {

// Checks the verdicts of rules read from XML text on file tasks made up in memory. A Case pairs
// one rule element with its expected verdict, and ExpectCases parses each rule afresh and
// evaluates it on the given task; the tables of sizes, times and dates feed it one row at a time,
// because each row needs a task of its own. Tests that depend on today fix the clock first, since
// ages are counted back from it. Later tests cover rules that must be refused with -1 and an error
// code instead of 0, and categories, which are decided by classification plug-ins.
struct Case {
    const char* rule; // one rule element
    int expected;     // 1 match, 0 no match
};

// Each rule gets a rule list of its own, so no case can be affected by one before it. The trace
// adds the rule text to a failure, and the error text explains a -1, which equals neither expected
// value and so fails the case.
void ExpectCases(ZOT_FileTask* task, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        auto rules = MakeRules(c.rule);
        // A fatal assertion returns from this function only, not from the test that called it. A
        // rule that cannot be built therefore skips the remaining cases of this table, while the
        // calling test goes on with its next statement.
        ASSERT_TRUE(rules);
        uint32_t error = 0;
        EXPECT_EQ(c.expected, Evaluate(rules.get(), task, &error)) << ZOT_GetRuleErrorText(error);
    }
}

TEST(ZOT_RuleMatcher, FileNameOperatorsIgnoreCase) {
    auto task = MakeTask("/data/Projects", "Report.TXT");
    search_test::TempDir dir;
    // A REGEX_FILE rule names a file with one expression per line, and one hit among them is
    // enough. The first line misses on purpose, the second is blank, and the third ends in CR LF:
    // if the CR stayed in the expression, "ORT\.txt$" could not match "Report.TXT". That the blank
    // line is not taken as an expression that fits everything shows in neither verdict here, as
    // this file hits anyway.
    ASSERT_TRUE(WriteAll(dir.File("hit.re"), "^zzz\n\nORT\\.txt$\r\n"));
    // Neither line fits: the name does not begin with "zzz", and "eport" occurs in it but not at
    // its start, which the ^ demands. The verdict must be 0, so a list without a hit is an
    // ordinary miss and not an error.
    ASSERT_TRUE(WriteAll(dir.File("miss.re"), "^zzz\n^eport\n"));
    std::string hit = "<name op='REGEX_FILE'>" + dir.File("hit.re") + "</name>";
    std::string miss = "<name op='REGEX_FILE'>" + dir.File("miss.re") + "</name>";
    // Each operator is paired with its negation on the same kind of value, so a negation that
    // ignored its operand would show. WILDCARD has to cover the whole name, which is why "report"
    // misses "Report.TXT", whereas REGEX searches inside it, so "po" is enough. The trailing space
    // in "report.txt " counts as part of the value.
    ExpectCases(task.get(), {
                                {"<name op='EQ'>report.txt</name>", 1},
                                {"<name op='EQ'>report.tx</name>", 0},
                                {"<name op='EQ'>report.txt </name>", 0},
                                {"<name op='NE'>REPORT.TXT</name>", 0},
                                {"<name op='NE'>report.tx</name>", 1},
                                {"<name op='BW'>REP</name>", 1},
                                {"<name op='BW'>eport</name>", 0},
                                {"<name op='NB'>rep</name>", 0},
                                {"<name op='NB'>eport</name>", 1},
                                {"<name op='CS'>ORT.t</name>", 1},
                                {"<name op='CS'>report.txt2</name>", 0},
                                {"<name op='NC'>ort</name>", 0},
                                {"<name op='NC'>xyz</name>", 1},
                                {"<name op='EW'>.txt</name>", 1},
                                {"<name op='EW'>.tx</name>", 0},
                                {"<name op='NS'>T.TXT</name>", 0},
                                {"<name op='NS'>.doc</name>", 1},
                                {"<name op='WILDCARD'>*.txt</name>", 1},
                                {"<name op='WILDCARD'>r?PORT.*</name>", 1},
                                {"<name op='WILDCARD'>*.tx</name>", 0},
                                {"<name op='WILDCARD'>report</name>", 0},
                                {"<name op='REGEX'>^rep.*t$</name>", 1},
                                {"<name op='REGEX'>po</name>", 1},
                                {"<name op='REGEX'>^eport</name>", 0},
                                {"<name op='EMPTY'></name>", 0},
                                {"<name op='NOTEMPTY'></name>", 1},
                            });
    // A Case keeps a bare pointer, so the two rule texts built at run time live in the named
    // strings hit and miss, which outlast this call.
    ExpectCases(task.get(), {{hit.c_str(), 1}, {miss.c_str(), 0}});
}

TEST(ZOT_RuleMatcher, NamesKeepTheirBytes) {
    // Literals, wildcards and regular expressions all fold letters beyond ASCII. Invalid UTF-8 in a
    // name is matched, not refused.
    auto cafe = MakeTask("/d", "Caf\xC3\xA9.txt");
    // The bytes C3 A9 are a small e with acute accent and C3 89 is the capital, so the second row
    // holds only if case is folded beyond ASCII. Folding does not drop the accent: plain CAFE
    // misses. The ? in the wildcard stands for the whole two-byte character; if it took one byte,
    // "caf?.txt" would leave a byte over and fail.
    ExpectCases(cafe.get(), {
                                {"<name op='EQ'>CAF\xC3\xA9.TXT</name>", 1},
                                {"<name op='EQ'>CAF\xC3\x89.TXT</name>", 1},
                                {"<name op='EQ'>CAFE.TXT</name>", 0},
                                {"<name op='REGEX'>^caf\xC3\x89\\.</name>", 1},
                                {"<name op='WILDCARD'>caf?.txt</name>", 1},
                            });
    // The byte FF cannot occur in valid UTF-8, and 01 is a control character. Both must pass
    // through the rule text and the matcher unchanged: the expression has to run across them with
    // ".*", and a CS rule made of FF alone has to find that byte.
    auto odd = MakeTask("/d", "bad\xFF\x01name");
    ExpectCases(odd.get(), {
                               {"<name op='REGEX'>^bad.*name$</name>", 1},
                               {"<name op='CS'>\xFF</name>", 1},
                           });
}

TEST(ZOT_RuleMatcher, ExtensionListsAndNoExtension) {
    auto gz = MakeTask("/d", "archive.tar.GZ");
    // The extension is what follows the last dot, here "GZ", so "tar.gz" and "tar" miss. The value
    // is a list split at spaces, where a double space adds no entry that matches and a leading dot
    // is dropped. A positive operator needs one entry to fit: with BW and "x g" the g is enough. A
    // negated one needs every entry to fail: "zip tar" passes NE, "ZIP GZ" does not.
    ExpectCases(
        gz.get(),
        {
            {"<extension op='EQ'>gz</extension>", 1},       {"<extension op='EQ'>zip gz</extension>", 1},
            {"<extension op='EQ'>zip  tar</extension>", 0}, {"<extension op='EQ'>.gz</extension>", 1},
            {"<extension op='EQ'>tar.gz</extension>", 0},   {"<extension op='NE'>zip tar</extension>", 1},
            {"<extension op='NE'>ZIP GZ</extension>", 0},   {"<extension op='EQ'>NOEXT</extension>", 0},
            {"<extension op='NE'>NOEXT</extension>", 1},    {"<extension op='BW'>x g</extension>", 1},
            {"<extension op='NB'>z</extension>", 1},        {"<extension op='CS'>Z</extension>", 1},
            {"<extension op='NC'>z</extension>", 0},        {"<extension op='EW'>z</extension>", 1},
            {"<extension op='NS'>z</extension>", 0},        {"<extension op='WILDCARD'>t* g?</extension>", 1},
            {"<extension op='WILDCARD'>t*</extension>", 0}, {"<extension op='REGEX'>^g</extension>", 1},
            {"<extension op='EMPTY'></extension>", 0},      {"<extension op='NOTEMPTY'></extension>", 1},
        });
    // No extension: a name without a dot, a leading dot only, a trailing dot.
    for (const char* name : {"Makefile", ".profile", "notes."}) {
        SCOPED_TRACE(name);
        // A dot counts only with text on both sides of it: ".profile" has nothing before its dot
        // and "notes." nothing after, so both are treated like "Makefile".
        auto none = MakeTask("/d", name);
        // NOEXT is a word for the missing extension, accepted in either case and also as one entry
        // of a list, as in "doc noext". For such a file NE with a real extension holds, and EMPTY
        // agrees with NOEXT.
        ExpectCases(none.get(), {
                                    {"<extension op='EQ'>NOEXT</extension>", 1},
                                    {"<extension op='EQ'>doc noext</extension>", 1},
                                    {"<extension op='NE'>NOEXT</extension>", 0},
                                    {"<extension op='NE'>profile</extension>", 1},
                                    {"<extension op='EMPTY'></extension>", 1},
                                });
    }
}

TEST(ZOT_RuleMatcher, PathsAndDirectoryTrees) {
    auto task = MakeTask("/data/Projects/src", "main.c");
    // IN compares whole directory names, not characters: "/data/proj" is a prefix of the path's
    // text but not a parent directory, so it misses, and NI with it holds. The named directory
    // counts as inside itself, a closing slash changes nothing, and "/" contains everything. BW on
    // the path is the plain text comparison. The dir-name rule looks at the last directory alone,
    // so "projects" misses although it is part of the path.
    ExpectCases(task.get(), {
                                {"<path op='EQ'>/DATA/projects/SRC</path>", 1},
                                {"<path op='EQ'>/data/projects</path>", 0},
                                {"<path op='BW'>/data/</path>", 1},
                                {"<path op='EW'>/src</path>", 1},
                                {"<path op='WILDCARD'>/data/*/src</path>", 1},
                                {"<full-name op='EQ'>/data/projects/src/MAIN.C</full-name>", 1},
                                {"<full-name op='EW'>src/main.c</full-name>", 1},
                                {"<full-name op='REGEX'>/src/[a-z]+\\.c$</full-name>", 1},
                                {"<dir-name op='EQ'>SRC</dir-name>", 1},
                                {"<dir-name op='EQ'>projects</dir-name>", 0},
                                {"<dir-name type='25' op='EQ'>src</dir-name>", 1},
                                {"<directory op='IN'>/data/projects</directory>", 1},
                                {"<directory op='IN'>/data/projects/</directory>", 1},
                                {"<directory op='IN'>/data/projects/src</directory>", 1},
                                {"<directory op='IN'>/data/proj</directory>", 0},
                                {"<directory op='IN'>/data/projects/src/main</directory>", 0},
                                {"<directory op='IN'>/</directory>", 1},
                                {"<directory op='NI'>/data/projects</directory>", 0},
                                {"<directory op='NI'>/data/proj</directory>", 1},
                                {"<directory op='EQ'>/data/projects/src</directory>", 1},
                            });
    // A task that names only its full path gives the same facts.
    auto bare = std::make_unique<ZOT_FileTask>();
    // Nothing else is set on this task, so the name, the extension, the path and the directory
    // name all have to be derived from this one string: "main.c", "c", "/data/Projects/src" and
    // "src".
    bare->SetFullName("/data/Projects/src/main.c");
    ExpectCases(bare.get(), {
                                {"<name op='EQ'>main.c</name>", 1},
                                {"<extension op='EQ'>C</extension>", 1},
                                {"<path op='EQ'>/data/projects/src</path>", 1},
                                {"<dir-name op='EQ'>src</dir-name>", 1},
                            });
}

TEST(ZOT_RuleMatcher, OwnerNameOfTheTask) {
    auto task = MakeTask("/d", "f");
    // The owner is given on the task itself, so these rules do not depend on who runs the test.
    // Owner names are compared without regard to case, as file names are, and EQ needs the whole
    // name: "alic" misses "Alice".
    task->SetUserName("Alice");
    ExpectCases(task.get(), {
                                {"<user-name op='EQ'>ALICE</user-name>", 1},
                                {"<user-name op='EQ'>alic</user-name>", 0},
                                {"<user-name op='BW'>al</user-name>", 1},
                                {"<user-name op='NE'>bob</user-name>", 1},
                                {"<user-name op='NOTEMPTY'></user-name>", 1},
                                {"<user-name op='REGEX'>^a.*e$</user-name>", 1},
                            });
}

TEST(ZOT_RuleMatcher, NameLengthInBytes) {
    auto task = MakeTask("/d", "abcde.txt"); // 9 bytes
    // The values step across the boundary at 9: LT and GT reject 9 itself, while LE and GE accept
    // it. Ranges include both ends, so 9 lies in 9...12 as well as in 1...9 and is first outside
    // at 10...12. NI has to give the opposite answer on the same ranges.
    ExpectCases(task.get(), {
                                {"<name-length op='EQ'>9</name-length>", 1},
                                {"<name-length op='EQ'>8</name-length>", 0},
                                {"<name-length op='NE'>9</name-length>", 0},
                                {"<name-length op='LT'>9</name-length>", 0},
                                {"<name-length op='LT'>10</name-length>", 1},
                                {"<name-length op='GT'>8</name-length>", 1},
                                {"<name-length op='GT'>9</name-length>", 0},
                                {"<name-length op='LE'>9</name-length>", 1},
                                {"<name-length op='LE'>8</name-length>", 0},
                                {"<name-length op='GE'>9</name-length>", 1},
                                {"<name-length op='GE'>10</name-length>", 0},
                                {"<name-length op='IN'>9...12</name-length>", 1},
                                {"<name-length op='IN'>1...9</name-length>", 1},
                                {"<name-length op='IN'>10...12</name-length>", 0},
                                {"<name-length op='NI'>10...12</name-length>", 1},
                                {"<name-length op='NI'>1...9</name-length>", 0},
                            });
    // A length counted in characters would be 1 here. The rule counts bytes of the stored name, so
    // names with accented letters are longer than they look.
    auto wide = MakeTask("/d", "\xC3\xA9"); // one character, two bytes
    ExpectCases(wide.get(), {{"<name-length op='EQ'>2</name-length>", 1}});
}

TEST(ZOT_RuleMatcher, SizesInBinaryUnitsWithInclusiveRanges) {
    struct SizeCase {
        uint64_t size;
        const char* rule;
        int expected;
    };
    // Units are powers of 1024, and sizes are compared in exact bytes without rounding to the
    // unit: 1025 is already greater than KBytes(1) and already outside KBytes(0...1), while 1023
    // does not equal KBytes(1). Beyond 32 bits, 5ull << 40 is 5497558138880 bytes, the same as
    // 5120 GBytes, so the multiplication by the unit must be done in 64 bits. The zero rows check
    // that nothing is greater or less than zero when the size is zero.
    const SizeCase cases[] = {
        {1024, "<size op='EQ'>Bytes(1024)</size>", 1},
        {1024, "<size op='EQ'>KBytes(1)</size>", 1},
        {1023, "<size op='EQ'>KBytes(1)</size>", 0},
        {1024, "<size op='NE'>KBytes(1)</size>", 0},
        {1024, "<size op='GT'>KBytes(1)</size>", 0},
        {1025, "<size op='GT'>KBytes(1)</size>", 1},
        {1024, "<size op='GE'>KBytes(1)</size>", 1},
        {1023, "<size op='GE'>KBytes(1)</size>", 0},
        {1024, "<size op='LT'>KBytes(1)</size>", 0},
        {1023, "<size op='LT'>KBytes(1)</size>", 1},
        {1024, "<size op='LE'>Bytes(1024)</size>", 1},
        {1025, "<size op='LE'>Bytes(1024)</size>", 0},
        {0, "<size op='IN'>Bytes(0...1024)</size>", 1},
        {1024, "<size op='IN'>Bytes(0...1024)</size>", 1},
        {1025, "<size op='IN'>Bytes(0...1024)</size>", 0},
        {1024, "<size op='NI'>KBytes(0...1)</size>", 0},
        {1025, "<size op='NI'>KBytes(0...1)</size>", 1},
        {1048576, "<size op='GT'>MBytes(1)</size>", 0},
        {1048577, "<size op='GT'>MBytes(1)</size>", 1},
        {1048576, "<size op='LE'>MBytes(1)</size>", 1},
        {1073741824, "<size op='GT'>GBytes(1)</size>", 0},
        {1073741825, "<size op='GT'>GBytes(1)</size>", 1},
        {1073741823, "<size op='LT'>GBytes(1)</size>", 1},
        {5ull << 40, "<size op='GE'>GBytes(5120)</size>", 1},
        {0, "<size op='EQ'>Bytes(0)</size>", 1},
        {0, "<size op='GT'>KBytes(0)</size>", 0},
        {0, "<size op='LT'>MBytes(0)</size>", 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size));
        // The size is a property of the task, so each row needs a new task, and files of several
        // gigabytes can be tested without writing any.
        auto task = MakeTask("/d", "f.bin", c.size);
        ExpectCases(task.get(), {{c.rule, c.expected}});
    }
}

// Ages in whole days back from today; today is frozen at kNow (2024-06-15 12:00 UTC).
TEST(ZOT_RuleMatcher, TimeWindowsAndAges) {
    // The override must be in place before the rules are evaluated, because ages are counted from
    // the clock's day. It lasts to the end of the test. The zone offset of 0 makes the days begin
    // at midnight UTC, which is what kToday and whole multiples of kDay rely on.
    ZOT_ScopedClockOverride clock(kNow, 0);
    struct TimeCase {
        uint64_t mtime;
        const char* rule;
        int expected;
    };
    // Added to the start of a day, this gives the last full second of the same day. With it a row
    // can sit at the far end of a day and show that the time of day does not change the age.
    const uint64_t lastSecond = kDay - ZOT_ABS_TIME_PER_SECOND;
    // Gives the first moment of the day that lies so many days back. For example, daysAgo(8) +
    // lastSecond is one second before daysAgo(7): hardly more than a week before today began, yet
    // its age is 8, so WEEK rejects it.
    auto daysAgo = [&](uint64_t days) { return kToday - days * kDay; };
    // An age is the number of calendar days between the file's day and today, and the named
    // windows include their limit: WEEK reaches back 7 days, MONTH 30 and YEAR 365. Weeks, months
    // and years are fixed multiples of days, so Months(6) is 180 days and Years(3) is 1095,
    // whatever the calendar says about leap years. GT begins where LE ends: 180 days is still LE
    // Months(6), and 181 is GT.
    const TimeCase cases[] = {
        {kToday, "<mtime>TODAY</mtime>", 1},
        {kToday + lastSecond, "<mtime>TODAY</mtime>", 1},
        {kToday - 1, "<mtime>TODAY</mtime>", 0},
        {daysAgo(7), "<mtime>WEEK</mtime>", 1},
        {daysAgo(8) + lastSecond, "<mtime>WEEK</mtime>", 0},
        {daysAgo(30), "<mtime>MONTH</mtime>", 1},
        {daysAgo(31) + lastSecond, "<mtime>MONTH</mtime>", 0},
        {daysAgo(365), "<mtime>YEAR</mtime>", 1},
        {daysAgo(366) + lastSecond, "<mtime>YEAR</mtime>", 0},
        {kToday + kDay, "<mtime>FUTURE</mtime>", 1},
        {kToday + lastSecond, "<mtime>FUTURE</mtime>", 0},
        {daysAgo(30), "<mtime op='LE'>Days(30)</mtime>", 1},
        {daysAgo(31), "<mtime op='LE'>Days(30)</mtime>", 0},
        {daysAgo(30), "<mtime op='GT'>Days(30)</mtime>", 0},
        {daysAgo(31), "<mtime op='GT'>Days(30)</mtime>", 1},
        {daysAgo(1), "<mtime op='EQ'>Days(1)</mtime>", 1},
        {kToday, "<mtime op='EQ'>Days(1)</mtime>", 0},
        {daysAgo(1), "<mtime op='NE'>Days(1)</mtime>", 0},
        {daysAgo(14), "<mtime op='LT'>Weeks(2)</mtime>", 0},
        {daysAgo(13), "<mtime op='LT'>Weeks(2)</mtime>", 1},
        {daysAgo(14), "<mtime op='GE'>Weeks(2)</mtime>", 1},
        {daysAgo(180), "<mtime op='LE'>Months(6)</mtime>", 1},
        {daysAgo(181), "<mtime op='LE'>Months(6)</mtime>", 0},
        {daysAgo(181), "<mtime op='GT'>Months(6)</mtime>", 1},
        {daysAgo(365), "<mtime op='LE'>Years(1)</mtime>", 1},
        {daysAgo(366), "<mtime op='LE'>Years(1)</mtime>", 0},
        {daysAgo(1095), "<mtime op='LE'>Years(3)</mtime>", 1},
        {daysAgo(1096), "<mtime op='GT'>Years(3)</mtime>", 1},
        {kToday, "<mtime op='IN'>Days(0...365)</mtime>", 1},
        {daysAgo(365), "<mtime op='IN'>Days(0...365)</mtime>", 1},
        {daysAgo(366), "<mtime op='IN'>Days(0...365)</mtime>", 0},
        {daysAgo(366), "<mtime op='NI'>Days(0...365)</mtime>", 1},
        {daysAgo(2), "<mtime op='IN'>Days(3...5)</mtime>", 0},
        {daysAgo(3), "<mtime op='IN'>Days(3...5)</mtime>", 1},
        // A future day has no age: in no window, beyond every value.
        {kToday + kDay, "<mtime op='LE'>Days(30)</mtime>", 0},
        {kToday + kDay, "<mtime op='GT'>Days(30)</mtime>", 1},
        {kToday + kDay, "<mtime op='IN'>Days(0...365)</mtime>", 0},
        {kToday + kDay, "<mtime op='NI'>Days(0...365)</mtime>", 1},
        {kToday + kDay, "<mtime op='EQ'>Days(0)</mtime>", 0},
        {kToday + kDay, "<mtime>YEAR</mtime>", 0},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::to_string((kToday - c.mtime) / ZOT_ABS_TIME_PER_SECOND) + " s before today");
        auto task = MakeTask("/d", "f");
        // The arguments are creation, modification and last access. The row's time goes in the
        // middle, and the other two are set to now, so a rule that read the wrong one would see
        // today and fail the older rows.
        task->SetFileDate(kNow, c.mtime, kNow);
        ExpectCases(task.get(), {{c.rule, c.expected}});
    }
}

// Ages count the days of the local calendar of the process's zone, also across a change of the clocks:
// a file of 00:30 is of today at 20:14 wherever the UTC day begins.
TEST(ZOT_RuleMatcher, AgesCountLocalDays) {
    struct Moment {
        uint32_t y, m, d, h, min;
    };
    struct ZoneCase {
        const char* zone;
        Moment now;
        Moment mtime;
        const char* rule;
        int expected;
    };
    // Elapsed hours divided by 24 would give wrong answers in these rows. In Auckland 12:30 local
    // is 23:30 UTC of the 17th, yet the file is of today. From 00:30 on March 8 to 00:30 on March
    // 9 in New York only 23 hours pass, and the age must still be 1; from 00:05 on November 1 to
    // 00:10 on November 2 it is 25 hours and 5 minutes, and the age is 1 again.
    const ZoneCase cases[] = {
        // UTC+13: the local day began at 11:00 UTC of the day before.
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 18, 0, 30}, "<mtime>TODAY</mtime>", 1},
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 18, 6, 0}, "<mtime>TODAY</mtime>", 1},
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 18, 10, 0}, "<mtime>TODAY</mtime>", 1},
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 18, 12, 30}, "<mtime>TODAY</mtime>", 1},
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 17, 23, 59}, "<mtime>TODAY</mtime>", 0},
        {"Pacific/Auckland",
         {2026, 12, 18, 20, 14},
         {2026, 12, 17, 23, 59},
         "<mtime op='EQ'>Days(1)</mtime>",
         1},
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 19, 0, 1}, "<mtime>FUTURE</mtime>", 1},
        {"Pacific/Auckland", {2026, 12, 18, 20, 14}, {2026, 12, 18, 23, 59}, "<mtime>FUTURE</mtime>", 0},
        // UTC-8: the UTC day ended at 16:00 local.
        {"America/Los_Angeles", {2026, 12, 18, 23, 14}, {2026, 12, 18, 0, 30}, "<mtime>TODAY</mtime>", 1},
        {"America/Los_Angeles", {2026, 12, 18, 23, 14}, {2026, 12, 18, 20, 0}, "<mtime>TODAY</mtime>", 1},
        {"America/Los_Angeles",
         {2026, 12, 18, 23, 14},
         {2026, 12, 17, 20, 0},
         "<mtime op='LT'>Days(1)</mtime>",
         0},
        {"America/Los_Angeles", {2026, 12, 18, 23, 14}, {2026, 12, 11, 0, 0}, "<mtime>WEEK</mtime>", 1},
        {"America/Los_Angeles", {2026, 12, 18, 23, 14}, {2026, 12, 10, 23, 59}, "<mtime>WEEK</mtime>", 0},
        {"America/Los_Angeles", {2026, 12, 18, 23, 14}, {2026, 11, 18, 0, 0}, "<mtime>MONTH</mtime>", 1},
        {"America/Los_Angeles", {2026, 12, 18, 23, 14}, {2026, 11, 17, 23, 0}, "<mtime>MONTH</mtime>", 0},
        // New York left summer time at 02:00 on 2026-11-01: that day had 25 hours.
        {"America/New_York", {2026, 11, 2, 0, 10}, {2026, 11, 1, 0, 5}, "<mtime op='EQ'>Days(1)</mtime>", 1},
        {"America/New_York", {2026, 11, 2, 0, 10}, {2026, 11, 1, 0, 5}, "<mtime>TODAY</mtime>", 0},
        {"America/New_York",
         {2026, 11, 2, 23, 50},
         {2026, 10, 26, 0, 5},
         "<mtime op='EQ'>Weeks(1)</mtime>",
         1},
        {"America/New_York", {2026, 11, 2, 23, 50}, {2026, 10, 25, 23, 55}, "<mtime>WEEK</mtime>", 0},
        {"America/New_York",
         {2026, 11, 2, 23, 50},
         {2026, 10, 25, 23, 55},
         "<mtime op='GE'>Days(8)</mtime>",
         1},
        // And began it at 02:00 on 2026-03-08, a day of 23 hours.
        {"America/New_York", {2026, 3, 9, 0, 30}, {2026, 3, 8, 0, 30}, "<mtime op='EQ'>Days(1)</mtime>", 1},
        {"America/New_York",
         {2026, 3, 9, 0, 30},
         {2026, 3, 7, 23, 45},
         "<mtime op='IN'>Days(2...3)</mtime>",
         1},
        {"America/New_York",
         {2026, 3, 9, 0, 30},
         {2026, 3, 8, 23, 45},
         "<mtime op='NI'>Days(2...3)</mtime>",
         1},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.rule + " file of " + std::to_string(c.mtime.m) + "-" +
                     std::to_string(c.mtime.d) + " " + std::to_string(c.mtime.h) + ":" +
                     std::to_string(c.mtime.min));
        // The zone has to be set before any time of the row is made, since the moments of the
        // table are wall clock readings in that zone. Locals are destroyed in reverse order, so
        // the clock override below ends before the zone does.
        ScopedTimeZone zone(c.zone);
        // Turns a wall clock reading of the row into an absolute time. The clock's now and the
        // file's times go through the same conversion, so they are comparable, and the difference
        // between summer and standard time is already contained in them.
        auto at = [](const Moment& t) {
            tagZOT_DATE date{t.y, t.m, t.d, 0};
            tagZOT_TIME time{t.h, t.min, 0, 0};
            return ZOT_MakeAbsTime(&date, &time);
        };
        // ZOT_CLOCK_SYSTEM_ZONE is passed in place of a fixed offset. One offset for the whole row
        // would be wrong as soon as the clocks change between the file's time and now, as in the
        // New York rows.
        ZOT_ScopedClockOverride clock(at(c.now), ZOT_CLOCK_SYSTEM_ZONE);
        auto task = MakeTask("/d", "f");
        task->SetFileDate(at(c.now), at(c.mtime), at(c.now));
        ExpectCases(task.get(), {{c.rule, c.expected}});
    }
}

TEST(ZOT_RuleMatcher, EachTimeRuleReadsItsOwnTime) {
    ZOT_ScopedClockOverride clock(kNow, 0);
    auto task = MakeTask("/d", "f");
    // With 1000 days the old time lies outside every named window and can also be hit exactly by
    // Days(1000), which shows that the time was read and not just found missing.
    const uint64_t old = kToday - 1000 * kDay;
    task->SetFileDate(kNow, old, old); // created today, modified and read long ago
    ExpectCases(task.get(), {
                                {"<ctime>TODAY</ctime>", 1},
                                {"<mtime>TODAY</mtime>", 0},
                                {"<atime>TODAY</atime>", 0},
                                {"<atime op='EQ'>Days(1000)</atime>", 1},
                            });
    // The same task with the roles exchanged: now the access time is today and the creation time
    // is old. Together with the first round this rules out that ctime or atime reads a fixed
    // position that happened to fit.
    task->SetFileDate(old, old, kNow);
    ExpectCases(task.get(), {{"<ctime>TODAY</ctime>", 0}, {"<atime>TODAY</atime>", 1}});
}

TEST(ZOT_RuleMatcher, TodayFollowsTheClock) {
    // The clock is set by plain calls here and not by a scoped object, because the test moves it
    // while the same rule list stays in use.
    ZOT_SetClockOverride(kNow, 0);
    // The rules are made once, under the first day. Were the limits of TODAY computed at this
    // point and kept, the second evaluation would still say 1.
    auto rules = MakeRules("<mtime>TODAY</mtime>");
    ASSERT_TRUE(rules);
    auto task = MakeTask("/d", "f");
    task->SetFileDate(kNow, kToday, kNow);
    EXPECT_EQ(1, Evaluate(rules.get(), task.get()));
    // The same prepared rules a day later.
    ZOT_SetClockOverride(kNow + kDay, 0);
    // The file's time has not changed, but now it lies one whole day back, so its age is 1 and
    // TODAY no longer holds. Today is therefore worked out at evaluation.
    EXPECT_EQ(0, Evaluate(rules.get(), task.get()));
    // The override applies to the whole process, so it is taken back for the tests that run after
    // this one.
    ZOT_ClearClockOverride();
}

// Dates compare as local calendar keys; the clock override fixes the zone at UTC+2.
TEST(ZOT_RuleMatcher, DatesCompareAsKeys) {
    // The offset is in minutes: 120 is two hours east of UTC. It applies both to the times made by
    // local below and to the dates the rules derive from them.
    ZOT_ScopedClockOverride clock(kNow, 120);
    auto local = [](uint32_t y, uint32_t m, uint32_t d, uint32_t h, uint32_t min) {
        tagZOT_DATE date{y, m, d, 0};
        tagZOT_TIME time{h, min, 0, 0};
        return ZOT_MakeAbsTime(&date, &time);
    };
    struct DateCase {
        uint64_t mtime;
        const char* rule;
        int expected;
    };
    // A date acts as a year, month and day compared in that order, without being checked against
    // the calendar: 2016:02:30 falls between February 29 and March 1 and equals neither. A zero
    // part is left out on both sides, so against 2016:03:00 every day in March 2016 is equal, none
    // is greater, and April 1 is the first that is. With 0000:03:15 month and day alone decide, so
    // May 1 of 2020 is greater although its day is smaller.
    const DateCase cases[] = {
        {local(2016, 3, 1, 0, 0), "<mdate op='IN'>2016:03:01...2016:03:30</mdate>", 1},
        {local(2016, 3, 30, 23, 59), "<mdate op='IN'>2016:03:01...2016:03:30</mdate>", 1},
        {local(2016, 3, 31, 0, 0), "<mdate op='IN'>2016:03:01...2016:03:30</mdate>", 0},
        {local(2016, 2, 29, 23, 59), "<mdate op='IN'>2016:03:01...2016:03:30</mdate>", 0},
        {local(2016, 3, 31, 0, 0), "<mdate op='NI'>2016:03:01...2016:03:30</mdate>", 1},
        {local(2016, 3, 15, 12, 0), "<mdate op='NI'>2016:03:01...2016:03:30</mdate>", 0},
        // The local date decides: 23:30 UTC on March 31 is April 1 at UTC+2.
        {ZOT_AbsTimeFromUnix(1459467000, 0), "<mdate op='EQ'>2016:04:01</mdate>", 1},
        {ZOT_AbsTimeFromUnix(1459467000, 0), "<mdate op='EQ'>2016:03:31</mdate>", 0},
        {local(2016, 4, 1, 0, 0), "<mdate op='EQ'>2016/04/01</mdate>", 1},
        {local(2016, 4, 2, 0, 0), "<mdate op='EQ'>2016/04/01</mdate>", 0},
        {local(2016, 4, 1, 0, 0), "<mdate op='NE'>2016/04/01</mdate>", 0},
        // Day 30 of February sorts after every day of February.
        {local(2016, 2, 29, 23, 0), "<mdate op='LE'>2016:02:30</mdate>", 1},
        {local(2016, 3, 1, 0, 0), "<mdate op='LE'>2016:02:30</mdate>", 0},
        {local(2016, 2, 29, 23, 0), "<mdate op='EQ'>2016:02:30</mdate>", 0},
        {local(2016, 3, 1, 0, 0), "<mdate op='GT'>2016:02:30</mdate>", 1},
        {local(2016, 3, 1, 0, 0), "<mdate op='IN'>2016:02:30...2016:03:01</mdate>", 1},
        // Zero parts: any day of a month, any month of a year, a day of any year.
        {local(2016, 3, 31, 23, 0), "<mdate op='EQ'>2016:03:00</mdate>", 1},
        {local(2016, 4, 1, 0, 0), "<mdate op='EQ'>2016:03:00</mdate>", 0},
        {local(2016, 2, 29, 0, 0), "<mdate op='LT'>2016:03:00</mdate>", 1},
        {local(2016, 3, 1, 0, 0), "<mdate op='LT'>2016:03:00</mdate>", 0},
        {local(2016, 3, 31, 0, 0), "<mdate op='LE'>2016:03:00</mdate>", 1},
        {local(2016, 4, 1, 0, 0), "<mdate op='GT'>2016:03:00</mdate>", 1},
        {local(2016, 3, 31, 0, 0), "<mdate op='GT'>2016:03:00</mdate>", 0},
        {local(2016, 3, 1, 0, 0), "<mdate op='GE'>2016:03:00</mdate>", 1},
        {local(2016, 12, 31, 23, 0), "<mdate op='EQ'>2016:00:00</mdate>", 1},
        {local(2017, 1, 1, 0, 0), "<mdate op='EQ'>2016:00:00</mdate>", 0},
        {local(2020, 3, 15, 9, 0), "<mdate op='EQ'>0000:03:15</mdate>", 1},
        {local(2020, 3, 16, 9, 0), "<mdate op='EQ'>0000:03:15</mdate>", 0},
        {local(2020, 5, 1, 9, 0), "<mdate op='GT'>0000:03:15</mdate>", 1},
        {local(2016, 5, 15, 9, 0), "<mdate op='EQ'>2016:00:15</mdate>", 1},
        {local(2016, 5, 16, 9, 0), "<mdate op='EQ'>2016:00:15</mdate>", 0},
    };
    for (const DateCase& c : cases) {
        auto task = MakeTask("/d", "f");
        // An mdate rule needs the modification time alone, so the other two stay 0. A rule that
        // took one of them by mistake would get a date far from every row.
        task->SetFileDate(0, c.mtime, 0);
        ExpectCases(task.get(), {{c.rule, c.expected}});
    }
    // Creation and last access dates read their own times.
    auto task = MakeTask("/d", "f");
    // Three different years make the sources distinguishable. The last rule asks adate for the
    // modification date and must miss, which a mix-up of the two fields would turn into a match.
    task->SetFileDate(local(2001, 1, 1, 8, 0), local(2002, 2, 2, 8, 0), local(2003, 3, 3, 8, 0));
    ExpectCases(task.get(), {
                                {"<cdate op='EQ'>2001:01:01</cdate>", 1},
                                {"<adate op='EQ'>2003:03:03</adate>", 1},
                                {"<adate op='EQ'>2002:02:02</adate>", 0},
                            });
}

TEST(ZOT_RuleMatcher, AttributesExactlyOrContained) {
    auto task = MakeTask("/d", ".hidden", 0, ZOT_FILE_ATTRIBUTE_READONLY | ZOT_FILE_ATTRIBUTE_HIDDEN);
    // EQ compares the whole set, so Read-Only alone does not equal a file that is also hidden. CS
    // asks that all named attributes are present, and others may be there too: Read-Only passes,
    // Read-Only with System fails because System is missing. NC holds for an attribute the file
    // lacks.
    ExpectCases(task.get(), {
                                {"<attributes op='EQ'>Read-Only Hidden</attributes>", 1},
                                {"<attributes op='EQ'>Read-Only</attributes>", 0},
                                {"<attributes op='NE'>Read-Only</attributes>", 1},
                                {"<attributes op='CS'>Read-Only</attributes>", 1},
                                {"<attributes op='CS'>Read-Only System</attributes>", 0},
                                {"<attributes op='NC'>System</attributes>", 1},
                                {"<attributes op='NC'>Hidden</attributes>", 0},
                            });
    // Normal is the word for a file with no attribute set: a mask of 0 matches it exactly. It
    // excludes other attributes, so the sparse file below is not Normal.
    auto plain = MakeTask("/d", "plain", 0, 0);
    ExpectCases(plain.get(), {
                                 {"<attributes op='EQ'>Normal</attributes>", 1},
                                 {"<attributes op='CS'>Hidden</attributes>", 0},
                             });
    auto sparse = MakeTask("/d", "disk.img", 4ull << 30, ZOT_FILE_ATTRIBUTE_SPARSE_FILE);
    ExpectCases(sparse.get(), {
                                  {"<attributes op='CS'>Sparse-File</attributes>", 1},
                                  {"<attributes op='EQ'>Normal</attributes>", 0},
                                  {"<attributes op='NC'>Compressed</attributes>", 1},
                              });
    // Two bits that must both be read: EQ needs exactly this pair, and CS has to find Encrypted
    // although Compressed is set beside it.
    auto sealed = MakeTask("/d", "f", 10, ZOT_FILE_ATTRIBUTE_COMPRESSED | ZOT_FILE_ATTRIBUTE_ENCRYPTED);
    ExpectCases(sealed.get(), {
                                  {"<attributes op='EQ'>Compressed Encrypted</attributes>", 1},
                                  {"<attributes op='CS'>Encrypted</attributes>", 1},
                              });
}

// Attributes no search result has are refused by name, for the rule and its negation (they would find
// nothing, or everything): when the rule is read from text, and when a rule made from a mask (an
// editor, a stored command) is checked or run.
TEST(ZOT_RuleMatcher, AttributesNoFileHasAreRefusedByName) {
    // The task itself carries the directory bit, so a refusal cannot be explained by the file
    // lacking the attribute. The rule is turned down before the task's attributes matter.
    auto task = MakeTask("/d", "f", 1, ZOT_FILE_ATTRIBUTE_DIRECTORY);
    // Each row gives the word for the rule's text and the bit for the mask, because the two ways
    // into a rule are tested separately: the parser sees the word, and SetAttributes gets the bit.
    const struct {
        const char* word;
        uint32_t bit;
    } words[] = {{"Directory", 0x10}, {"Archive", 0x20}, {"Temporary", 0x100}, {"Offline", 0x1000}};
    for (const auto& w : words) {
        for (const char* op : {"CS", "NC", "EQ"}) {
            SCOPED_TRACE(std::string(op) + " " + w.word);
            const std::string named = std::string("has the attribute ") + w.word + ":";
            // The sink has to exist before the import, since the reason for the refusal is
            // reported to the log at that moment and ImportRules itself returns only a count.
            ZOT_CaptureLogSink log;
            ZOT_SearchRuleList read(nullptr);
            // Hidden beside the refused word is valid by itself, yet the count is 0: the rule is
            // dropped whole and not shortened to Hidden, which would quietly search for something
            // else.
            EXPECT_EQ(
                0, ImportRules(std::string("<attributes op='") + op + "'>Hidden " + w.word + "</attributes>",
                               &read));
            EXPECT_TRUE(log.Contains(named, 5));

            // The second way in: the text holds Hidden alone, so the parser accepts it, and the
            // refused bit is put in afterwards. This leaves the checks made after parsing as the
            // ones that must catch it.
            auto rules = MakeRules(std::string("<attributes op='") + op + "'>Hidden</attributes>");
            ASSERT_TRUE(rules);
            ZOT_SearchRule* rule = nullptr;
            ASSERT_TRUE(rules->GetRuleList()->GetHead());
            rule = rules->GetRuleList()->GetHead()->GetData();
            // The pointer belongs to the rule list and must not be deleted here. The downcast
            // holds because the text had a single attributes element, so the head of the list is
            // an attribute rule.
            static_cast<ZOT_SearchRuleAttr*>(rule)->SetAttributes(ZOT_FILE_ATTRIBUTE_HIDDEN | w.bit);
            // Init, IsValid and evaluation each have to refuse the changed rule without relying on
            // one another. IsValid also names the attribute in its message, in the same words as
            // the log.
            EXPECT_EQ(0, rules->Init(nullptr, nullptr, nullptr));
            char why[260] = "";
            EXPECT_EQ(0, rules->IsValid(why, sizeof(why)));
            EXPECT_NE(std::string(why).find(named), std::string::npos) << why;
            uint32_t error = 0;
            // With NC a plain verdict would be 1 for nearly any file, and with CS it would be 0;
            // the -1 and the error code keep a refused rule from being taken for either.
            EXPECT_EQ(-1, Evaluate(rules.get(), task.get(), &error));
            EXPECT_EQ(ZOT_RULE_ERR_INVALID_RULE, error);
        }
    }
}

TEST(ZOT_RuleMatcher, RulesThatCannotBeUsedAreRefusedNotFalse) {
    ZOT_CaptureLogSink log;
    // An operator that does not apply to the type.
    ZOT_SearchRuleList list(nullptr);
    // The text is well formed and REGEX is a known operator, so the import counts one rule.
    // Whether the operator suits the type is decided later, in Init, which fails and logs the
    // reason.
    ASSERT_EQ(1, ImportRules("<size op='REGEX'>Bytes(1)</size>", &list));
    EXPECT_EQ(0, list.Init(nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("does not apply to File Size rules", 5));
    auto task = MakeTask("/d", "f", 1);
    uint32_t error = 0;
    EXPECT_EQ(-1, Evaluate(&list, task.get(), &error));
    EXPECT_EQ(ZOT_RULE_ERR_INVALID_RULE, error);
    // The list's own Evaluate returns 0 both for no match and for a failure, so the error code is
    // what tells them apart. The test helper of the same name turns the failure into -1.
    EXPECT_EQ(0, list.Evaluate(task.get(), nullptr, 0, &error));
    EXPECT_EQ(ZOT_RULE_ERR_INVALID_RULE, error);

    // Category rules whose plug-in cannot be loaded, or that name a category the plug-in lacks.
    struct Refused {
        const char* rule;
        const char* message;
        uint32_t error;
    };
    // Three ways for a category to be unusable: an unknown plug-in, an unknown group, and a class
    // that exists but in a different group from the one named. The third uses NE, where an
    // unresolved category taken for a plain miss would match every file.
    const Refused refused[] = {
        {"<category op='EQ'><plugin>No Such Plugin</plugin><group>Images, Pictures and Graphic Files</group>"
         "</category>",
         "File Category rules are not available: the classification plug-in \"No Such Plugin\" cannot be "
         "loaded",
         ZOT_RULE_ERR_NOT_AVAILABLE},
        {"<category op='EQ'><plugin>Default File Classification Plugin</plugin><group>Pictures</group>"
         "<display>Pictures</display></category>",
         "has no category \"Pictures\"", ZOT_RULE_ERR_INVALID_RULE},
        {"<category op='NE'><plugin>Default File Classification Plugin</plugin>"
         "<group>Music and Audio Files</group><class>Raster Images</class></category>",
         "has no category \"Raster Images\"", ZOT_RULE_ERR_INVALID_RULE},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.rule);
        ZOT_SearchRuleList category(nullptr);
        // The import accepts the element, since the names in it are looked up in the plug-in only
        // when the rule is checked. IsValid then has to give the reason as text, and evaluation
        // has to fail as well.
        ASSERT_EQ(1, ImportRules(r.rule, &category));
        char message[260];
        EXPECT_EQ(0, category.IsValid(message, sizeof(message)));
        EXPECT_NE(nullptr, strstr(message, r.message)) << message;
        EXPECT_EQ(-1, Evaluate(&category, task.get(), &error));
        EXPECT_EQ(ZOT_RULE_ERR_INVALID_RULE, error);
    }

    // No task.
    auto rules = MakeRules("<size op='EQ'>Bytes(1)</size>");
    ASSERT_TRUE(rules);
    // A null task is reported with an error code of its own, so the caller can tell a missing file
    // from a rule that is wrong.
    EXPECT_EQ(-1, Evaluate(rules.get(), nullptr, &error));
    EXPECT_EQ(ZOT_RULE_ERR_NO_TASK, error);
}

TEST(ZOT_RuleMatcher, FileCategoryThroughTheClassificationPlugin) {
    const std::string plugin = "<plugin>Default File Classification Plugin</plugin>";
    const std::string images = "<group>Images, Pictures and Graphic Files</group>"
                               "<display>Images, Pictures and Graphic Files</display>";
    const std::string programs = "<group>Programs, Extensions and Script Files</group>"
                                 "<display>Programs, Extensions and Script Files</display>";
    // Wraps a group, class or display part in a category element for the default plug-in, so the
    // cases below differ only in operator and category.
    auto block = [&](const char* op, const std::string& category) {
        return std::string("<category op='") + op + "'>" + plugin + category + "</category>";
    };
    struct FileCase {
        const char* name;
        int image;   // in the image group
        int program; // in the program group
    };
    // The names probe how the extension is found: case does not matter, ".jpg" is a name without
    // an extension, "photo.jpg.bak" is judged by "bak", and "x.jpgx" must not match by the first
    // letters of its extension. Files in neither group make sure that NE holds for both.
    const FileCase files[] = {
        {"holiday.JPG", 1, 0}, {"shot.nef", 1, 0},      {"logo.Svg", 1, 0},  {"setup.exe", 0, 1},
        {"deploy.sh", 0, 1},   {"libz.so", 0, 1},       {"notes.txt", 0, 0}, {"README", 0, 0},
        {".jpg", 0, 0},        {"photo.jpg.bak", 0, 0}, {"x.jpgx", 0, 0},
    };
    for (const FileCase& f : files) {
        SCOPED_TRACE(f.name);
        auto task = MakeTask("/d", f.name, 10);
        // The strings made by block are temporaries, but they live until the end of this full
        // expression, so the pointers taken with c_str stay valid while ExpectCases runs. Storing
        // the cases in a variable first would leave them dangling.
        ExpectCases(task.get(), {
                                    {block("EQ", images).c_str(), f.image},
                                    {block("NE", images).c_str(), !f.image},
                                    {block("EQ", programs).c_str(), f.program},
                                    {block("NE", programs).c_str(), !f.program},
                                });
    }
    // A class inside its group; a class or a group named only by the category name (result filters).
    auto jpeg = MakeTask("/d", "a.jpeg", 10);
    auto nef = MakeTask("/d", "a.NEF", 10);
    // A category can be given in several ways: as a class inside its group, as a class name
    // standing in the group element, or by the display name alone. The first two must mean the
    // same class, so they are run through the same expectations.
    const std::string raster = "<group>Images, Pictures and Graphic Files</group><class>Raster Images</class>"
                               "<display>Raster Images</display>";
    const std::string byName = "<group>Raster Images</group><display>Raster Images</display>";
    const std::string byDisplay = "<display>Images, Pictures and Graphic Files</display>";
    for (const std::string& category : {raster, byName})
        ExpectCases(jpeg.get(), {{block("EQ", category).c_str(), 1}, {block("NE", category).c_str(), 0}});
    // A raw camera file is in the image group but not in the class Raster Images, so a class rule
    // must not be widened to its group. The display name of the group, tested next, does include
    // the file.
    for (const std::string& category : {raster, byName})
        ExpectCases(nef.get(), {{block("EQ", category).c_str(), 0}, {block("NE", category).c_str(), 1}});
    ExpectCases(nef.get(), {{block("EQ", byDisplay).c_str(), 1}});

    // The matching rule's data is the file's class.
    auto rules = MakeRules(block("EQ", images));
    ASSERT_TRUE(rules);
    tagZOT_SEARCH_RESULT result;
    uint32_t error = 0;
    // Both flags are needed, as the rule type and the match data are read from the result. The
    // rule asks for the group, but the data names the class the file fell into, Camera Raw Images,
    // which is more precise than the rule.
    ASSERT_EQ(1, rules->DoProcess(nef.get(), nullptr, ZOT_EVAL_MATCHING_RULE | ZOT_EVAL_MATCHING_DATA,
                                  &result, &error));
    EXPECT_EQ(ZOT_MATCH_YES, result.matchWord);
    EXPECT_STREQ("Camera Raw Images", result.matchData);
    EXPECT_EQ(uint32_t{ZOT_RULE_CATEGORY}, result.ruleType);
}

TEST(ZOT_RuleMatcher, FileCategoryOfAConfiguredPluginWithRuleClasses) {
    // A plug-in in the product's plug-ins directory whose second class is decided by size: a file is in
    // it only when the size rule holds, never merely because the rules could be evaluated.
    search_test::TempDir dir;
    // The order of the classes matters: a file belongs to the first one whose rules hold. A text
    // file of 5000000 bytes also satisfies the size rule of Big, but Texts comes before it, so the
    // file is not Big. The limit is 1048576 bytes, and one byte less stays out.
    ASSERT_TRUE(WriteAll(dir.File("sizes.xml"),
                         "<classification-plugin name='Rule Test Sizes' mode='MANUAL'><group name='Files'>"
                         "<class name='Texts'><rules><extension op='EQ'>TXT</extension></rules></class>"
                         "<class name='Big'><rules><size op='GE'>MBytes(1)</size></rules></class>"
                         "</group></classification-plugin>"));
    // The rule lists reach the plug-ins directory through user, which is given the address of
    // config. Both are declared before the lists, so they are destroyed after them.
    QEL_Config config;
    config.SetPluginsDir(dir.Path().c_str());
    QEL_MgmConfigUser user(&config, nullptr);
    auto big = [&](const char* op) {
        return std::string("<category op='") + op +
               "'><plugin>Rule Test Sizes</plugin><group>Files</group><class>Big</class></category>";
    };
    struct SizeCase {
        const char* name;
        uint64_t size;
        int isBig;
    };
    const SizeCase cases[] = {
        {"a.bin", 1048576, 1}, {"a.bin", 1048575, 0}, {"a.txt", 5000000, 0}, // Texts comes first
        {"noext", 2000000, 1}, {"noext", 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        auto task = MakeTask("/d", c.name, c.size);
        for (const char* op : {"EQ", "NE"}) {
            // Each list is made for the user, so the import and the checks can find the plug-in in
            // the configured directory. Init is then given the same configuration, and it must
            // succeed before the rule is evaluated.
            ZOT_SearchRuleList rules(&user);
            ASSERT_EQ(1, ImportRules(big(op), &rules));
            ASSERT_EQ(1, rules.Init(&config, &user, nullptr));
            // The first letter tells EQ from NE. A file of 0 bytes without an extension is in
            // neither class, so EQ gives 0 and NE gives 1: a file that has no class is an answer
            // and not an error.
            EXPECT_EQ(op[0] == 'E' ? c.isBig : !c.isBig, Evaluate(&rules, task.get()));
        }
    }
    // The scanner is told to fetch what the size class reads; the default plug-in needs only the name.
    ZOT_SearchRuleList sized(&user);
    ASSERT_EQ(1, ImportRules(big("EQ"), &sized));
    uint32_t flags = 0;
    // The flags come from the rules inside the plug-in's classes, not from the category element,
    // which mentions no size. Without the size flag the scanner could leave the size unread, and
    // the class Big would be decided on a value nobody fetched.
    ASSERT_EQ(1, sized.GetFileInfoFlags(&flags));
    EXPECT_EQ(ZOT_FILE_INFO_SIZE, flags & ZOT_FILE_INFO_SIZE);
    auto images = MakeRules("<category op='EQ'><plugin>Default File Classification Plugin</plugin>"
                            "<group>Images, Pictures and Graphic Files</group></category>");
    ASSERT_TRUE(images);
    ASSERT_EQ(1, images->GetFileInfoFlags(&flags));
    EXPECT_EQ(0u, flags & ZOT_FILE_INFO_STAT);

    // Without the configured directory the plug-in is not found.
    ZOT_SearchRuleList alone(nullptr);
    ASSERT_EQ(1, ImportRules(big("EQ"), &alone));
    char message[260];
    EXPECT_EQ(0, alone.IsValid(message, sizeof(message)));
    EXPECT_NE(nullptr, strstr(message, "not available")) << message;
}

} // namespace

} // namespace zot_rule_matcher_test
