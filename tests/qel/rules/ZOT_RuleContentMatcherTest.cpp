// Text strings, binary patterns and regular expressions searched in real files: empty files, files
// smaller than the pattern, patterns across the boundary between two reads, special files.
#include "common/UnprivilegedRun.h"
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/threads/ZOT_Event.h"
#include "libqel/rules/ZOT_RuleContentMatcher.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileEntry.h"
#include "libqel/rules/ZOT_RuleFileReader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_rule_content_matcher_test {

using namespace rule_eval_test;

namespace {

// The reads of a file end at kFirst, then every kChunk bytes.
constexpr size_t kFirst = ZOT_RuleFileReader::FIRST_READ_SIZE;
constexpr size_t kChunk = ZOT_RuleFileReader::CHUNK_SIZE;
constexpr size_t kSecond = kFirst + kChunk;

// A file of filler with the text placed at offset.
std::string Filler(size_t size, const std::string& text = "", size_t offset = 0) {
    std::string data(size, '.');
    for (size_t i = 0; i < size; i += 61)
        data[i] = '\n';
    if (!text.empty()) data.replace(offset, text.size(), text);
    return data;
}

struct Case {
    std::string rule;
    std::string content;
    int expected; // 1, 0, or -1 for a failure
};

void ExpectCases(const search_test::TempDir& dir, const std::vector<Case>& cases) {
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.File(("c" + std::to_string(n++)).c_str());
        ASSERT_TRUE(WriteAll(path, c.content));
        SCOPED_TRACE(c.rule + " on " + std::to_string(c.content.size()) + " bytes");
        auto rules = MakeRules(c.rule);
        ASSERT_TRUE(rules);
        auto task = TaskOfFile(path);
        uint32_t error = 0;
        EXPECT_EQ(c.expected, Evaluate(rules.get(), task.get(), &error)) << ZOT_GetRuleErrorText(error);
    }
}

TEST(ZOT_RuleContentMatcher, TextStrings) {
    search_test::TempDir dir;
    const std::string needle = "NeedleInHay";
    ExpectCases(
        dir,
        {
            {"<text op='CS'>needle</text>", "", 0},
            {"<text op='NC'>needle</text>", "", 1},
            {"<text op='CS'>needle</text>", "needl", 0},
            {"<text op='CS'>needle</text>", "needle", 1},
            {"<text op='CS'>NEEDLEINHAY</text>", Filler(1000, needle, 0), 1},
            {"<text op='CS'>needleinhay</text>", Filler(1000, needle, 1000 - needle.size()), 1},
            {"<text op='NC'>needleinhay</text>", Filler(1000, needle, 500), 0},
            {"<text op='NC'>needleinhay</text>", Filler(1000), 1},
            {"<text op='CS'>NeedleInHaz</text>", Filler(1000, needle, 500), 0},
            // At the very start of a file larger than one read.
            {"<text op='CS'>needleinhay</text>", Filler(kSecond + 5, needle, 0), 1},
            // Across the first read boundary, at every split of the text.
            {"<text op='CS'>needleinhay</text>", Filler(2 * kFirst, needle, kFirst - 1), 1},
            {"<text op='CS'>needleinhay</text>", Filler(2 * kFirst, needle, kFirst - 6), 1},
            {"<text op='CS'>needleinhay</text>", Filler(2 * kFirst, needle, kFirst - 10), 1},
            {"<text op='CS'>needleinhay</text>", Filler(2 * kFirst, needle, kFirst), 1},
            // Across a later boundary, and right at the end (of a file that ends on a boundary too).
            {"<text op='CS'>needleinhay</text>", Filler(kSecond + 5, needle, kSecond - 4), 1},
            {"<text op='CS'>needleinhay</text>", Filler(kSecond + 5, needle, kSecond + 5 - 11), 1},
            {"<text op='CS'>needleinhay</text>", Filler(kSecond, needle, kSecond - 11), 1},
            {"<text op='CS'>needleinhay</text>", Filler(kSecond + kChunk, needle, kSecond + kChunk - 11), 1},
            {"<text op='NC'>needleinhay</text>", Filler(kSecond + kChunk), 1},
            // No letters: compared byte for byte.
            {"<text op='CS'>12:34</text>", Filler(2 * kFirst, "12:34", kFirst - 2), 1},
            {"<text op='CS'>12:35</text>", Filler(2 * kFirst, "12:34", kFirst - 2), 0},
            // Letter case: ASCII letters fold, other bytes do not ('@' is not '`').
            {"<text op='CS'>a@b</text>", "xA@By", 1},
            {"<text op='CS'>a@b</text>", "xA`By", 0},
            {"<text op='CS'>caf\xC3\xA9</text>", "un CAF\xC3\xA9 noir", 1},
            // Letters of every script fold as in names: "GRÖßE" finds "Größe", "ẞ" folds to "ß", but "ß"
            // is not "ss"; signs in the text stand for themselves.
            {"<text op='CS'>GR\xC3\x96\xC3\x9F"
             "E</text>",
             "die Gr\xC3\xB6\xC3\x9F"
             "e",
             1},
            {"<text op='CS'>gr\xC3\xB6\xE1\xBA\x9E"
             "e</text>",
             "GR\xC3\x96\xC3\x9F"
             "E!",
             1},
            {"<text op='CS'>gr\xC3\xB6\xC3\x9F"
             "e</text>",
             "GR\xC3\x96SSE", 0},
            {"<text op='NC'>GR\xC3\x96\xC3\x9F"
             "E</text>",
             "die Gr\xC3\xB6\xC3\x9F"
             "e",
             0},
            {"<text op='CS'>\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91 (1.0)</text>",
             "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1 (1.0)", 1},
            {"<text op='CS'>\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91 (1.0)</text>",
             "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1 (1x0)", 0},
            {"<text op='CS'>gr\xC3\xB6\xC3\x9F"
             "e</text>",
             Filler(2 * kFirst,
                    "GR\xC3\x96\xC3\x9F"
                    "E",
                    kFirst - 3),
             1},
            {"<text op='CS'>gr\xC3\xB6\xC3\x9F"
             "e</text>",
             Filler(kSecond + 9,
                    "GR\xC3\x96\xC3\x9F"
                    "E",
                    kSecond - 2),
             1},
            // Bytes that are not UTF-8 around it do not hide it.
            {"<text op='CS'>gr\xC3\xB6\xC3\x9F"
             "e</text>",
             "\xFF\xC3GR\xC3\x96\xC3\x9F"
             "E\xE9",
             1},
        });
}

// UTF-16 (without its mark) of an ASCII or Latin-1 text.
std::string Utf16(const std::string& latin1, bool bigEndian) {
    std::string out;
    for (char c : latin1) {
        const char unit[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        out.append(unit, 2);
    }
    return out;
}

// A file that starts with a UTF-16 mark is read as its text by the text rules, in either byte order and
// across the reads; binary patterns still read its bytes. Without the mark it is bytes.
TEST(ZOT_RuleContentMatcher, TextOfUtf16Files) {
    search_test::TempDir dir;
    const std::string le = "\xFF\xFE";
    const std::string be = "\xFE\xFF";
    const std::string text = "Die Gr\xF6\xDF"
                             "e: Linux\nzweite Zeile";
    // U+1F600 as a surrogate pair, then text.
    const std::string pair = std::string("\x3D\xD8\x00\xDE", 4) + Utf16("after", false);
    const std::string far = Utf16(Filler(kSecond), false) + Utf16("NeedleInHay", false);
    ExpectCases(dir,
                {
                    {"<text op='CS'>linux</text>", le + Utf16(text, false), 1},
                    {"<text op='CS'>linux</text>", be + Utf16(text, true), 1},
                    {"<text op='CS'>GR\xC3\x96\xC3\x9F"
                     "E</text>",
                     le + Utf16(text, false), 1},
                    {"<text op='NC'>linux</text>", le + Utf16(text, false), 0},
                    {"<text op='CS'>unix</text>", le + Utf16("Lin ux", false), 0},
                    {"<text op='REGEX'>^zweite</text>", be + Utf16(text, true), 1},
                    {"<text op='CS'>\xF0\x9F\x98\x80"
                     "after</text>",
                     le + pair, 1},
                    {"<text op='CS'>needleinhay</text>", le + far, 1},
                    {"<text op='CS'>needleinhay</text>", le + far.substr(0, far.size() - 2), 0},
                    // Without the mark: its bytes.
                    {"<text op='CS'>linux</text>", Utf16(text, false), 0},
                    {"<binary op='EQ'><pattern>FFFE4400</pattern><position>0</position></binary>",
                     le + Utf16(text, false), 1},
                    {"<binary op='CS'><pattern>4C696E7578</pattern></binary>", le + Utf16(text, false), 0},
                });
}

TEST(ZOT_RuleContentMatcher, BinaryPatterns) {
    search_test::TempDir dir;
    const std::string bytes("\xDE\xAD\xBE\xEF", 4);
    std::string atTen = std::string(10, '\0') + bytes + std::string(10, '\0');
    ExpectCases(
        dir,
        {
            {"<binary op='CS'><pattern>DEADBEEF</pattern></binary>", "", 0},
            {"<binary op='NC'><pattern>DEADBEEF</pattern></binary>", "", 1},
            {"<binary op='CS'><pattern>DEADBEEF</pattern></binary>", bytes.substr(0, 3), 0},
            {"<binary op='CS'><pattern>de ad be ef</pattern></binary>", atTen, 1},
            {"<binary op='EQ'><pattern>DEADBEEF</pattern></binary>", atTen, 1},
            {"<binary op='NE'><pattern>DEADBEEF</pattern></binary>", atTen, 0},
            {"<binary op='CS'><pattern>DEADBEEF</pattern></binary>", Filler(2 * kFirst, bytes, kFirst - 2),
             1},
            {"<binary op='CS'><pattern>DEADBEEF</pattern></binary>", Filler(kSecond + 9, bytes, kSecond - 3),
             1},
            {"<binary op='CS'><pattern>deadbeef</pattern></binary>", Filler(kSecond, bytes, kSecond - 4), 1},
            // Binary patterns keep letter case: 'A' is not 'a'.
            {"<binary op='CS'><pattern>41</pattern></binary>", "abc", 0},
            {"<binary op='CS'><pattern>61</pattern></binary>", "abc", 1},
            // A position: the pattern must stand there.
            {"<binary op='EQ'><pattern>DEADBEEF</pattern><position>10</position></binary>", atTen, 1},
            {"<binary op='EQ'><pattern>DEADBEEF</pattern><position>9</position></binary>", atTen, 0},
            {"<binary op='NE'><pattern>DEADBEEF</pattern><position>11</position></binary>", atTen, 1},
            {"<binary op='CS'><pattern>DEADBEEF</pattern><position>10</position></binary>", atTen, 1},
            {"<binary op='CS'><pattern>DEADBEEF</pattern><position>20</position></binary>", atTen, 0},
            {"<binary op='NC'><pattern>DEADBEEF</pattern><position>20</position></binary>", atTen, 1},
            {"<binary op='EQ'><pattern>4D5A</pattern><position>0</position></binary>", "MZ\x90", 1},
            {"<binary op='EQ'><pattern>DEADBEEF</pattern><position>300000</position></binary>",
             Filler(kSecond + 10, bytes, 300000), 1},
        });
}

TEST(ZOT_RuleContentMatcher, RegularExpressionsInPieces) {
    search_test::TempDir dir;
    ExpectCases(
        dir,
        {
            {"<text op='REGEX'>err(or)?\\s+\\d{3}</text>", "", 0},
            {"<text op='REGEX'>^$</text>", "", 1},
            {"<text op='REGEX'>error\\s+\\d{3}</text>", "x\nERROR  404\n", 1},
            {"<text op='REGEX'>error\\s+\\d{3}</text>", "x\nerror 40\n", 0},
            // Across the read boundaries: the unfinished match is carried into the next piece.
            {"<text op='REGEX'>error\\s+\\d{3}</text>", Filler(2 * kFirst, "error 404", kFirst - 4), 1},
            {"<text op='REGEX'>error\\s+\\d{3}</text>", Filler(kSecond + 9, "error 404", kSecond - 4), 1},
            {"<text op='REGEX'>error\\s+\\d{3}x</text>", Filler(2 * kFirst, "error 404", kFirst - 4), 0},
            // Lines: ^ and $ at line ends, also at a boundary.
            {"<text op='REGEX'>^key=value$</text>", "a\nkey=value\nb", 1},
            {"<text op='REGEX'>^key=value$</text>", "a\nkey=value2\nb", 0},
            {"<text op='REGEX'>^key=value$</text>", Filler(2 * kFirst, "\nkey=value\n", kFirst - 4), 1},
            {"<text op='REGEX'>^key=value$</text>", Filler(2 * kFirst, ".key=value\n", kFirst - 4), 0},
            {"<text op='REGEX'>^key=value$</text>", "x key=value", 0},
            // A match that ends at the end of the file: of one read, and of several.
            {"<text op='REGEX'>tail\\d+$</text>", Filler(kFirst, "tail123", kFirst - 7), 1},
            {"<text op='REGEX'>tail\\d+$</text>", Filler(kSecond + 7, "tail123", kSecond), 1},
            {"<text op='REGEX'>tail\\d+x$</text>", Filler(kSecond + 7, "tail123", kSecond), 0},
            // Letter case is ignored.
            {"<text op='REGEX'>^Key=VALUE$</text>", "a\nkey=value\nb", 1},
            // Lookbehind across the boundary.
            {"<text op='REGEX'>(?&lt;=abc)def</text>", Filler(2 * kFirst, "abcdef", kFirst - 3), 1},
            {"<text op='REGEX'>(?&lt;=abx)def</text>", Filler(2 * kFirst, "abcdef", kFirst - 3), 0},
            // A match longer than what is carried from piece to piece is followed to its end.
            {"<text op='REGEX'>^a*NEEDLE</text>", std::string(400000, 'a') + "NEEDLE", 1},
            {"<rules logic='NOR'><text op='REGEX'>^a*NEEDLE</text></rules>",
             std::string(400000, 'a') + "NEEDLE", 0},
            {"<text op='REGEX'>^a*NEEDLE</text>", std::string(400000, 'a') + "NEEDLX", 0},
            {"<text op='REGEX'>^a*NEEDLE</text>", "b" + std::string(3 * kChunk, 'a') + "NEEDLE", 0},
        });
}

// A match that could run on past the longest one followed: without a match after it the file is not
// wholly searched, which fails the rule and its negation alike instead of answering "no".
TEST(ZOT_RuleContentMatcher, AMatchTooLongToFollowFailsTheFile) {
    search_test::TempDir dir;
    const std::string endless(ZOT_RuleContentMatcher::MAX_MATCH_BYTES + 2 * kChunk, 'a');
    ExpectCases(dir, {
                         {"<text op='REGEX'>^a*NEEDLE</text>", endless, -1},
                         {"<rules logic='NOR'><text op='REGEX'>^a*NEEDLE</text></rules>", endless, -1},
                         {"<text op='REGEX'>^a*NEEDLE</text>", endless + "\nNEEDLE", 1},
                     });
}

// Files of /proc show a size of 0 and hold text: every content rule reads them to their end.
TEST(ZOT_RuleContentMatcher, FilesWhoseSizeReadsZeroAreReadToTheEnd) {
    const std::string path = "/proc/sys/kernel/ostype"; // "Linux\n"
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const struct {
        const char* rule;
        int expected;
    } cases[] = {
        {"<text op='CS'>Linux</text>", 1},
        {"<text op='CS'>linux</text>", 1},
        {"<text op='NC'>Linux</text>", 0},
        {"<text op='CS'>Linux!</text>", 0},
        {"<binary op='CS'><pattern>4C696E7578</pattern></binary>", 1},
        {"<binary op='EQ'><pattern>696E7578</pattern><position>1</position></binary>", 1},
        {"<binary op='EQ'><pattern>696E7578</pattern><position>2</position></binary>", 0},
        {"<text op='REGEX'>^Linux$</text>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        auto rules = MakeRules(c.rule);
        ASSERT_TRUE(rules);
        auto task = TaskOfFile(path);
        uint32_t error = 0;
        EXPECT_EQ(c.expected, Evaluate(rules.get(), task.get(), &error)) << ZOT_GetRuleErrorText(error);
    }
}

// What is not a regular file has no bytes to read: a content or digest rule takes it neither for holding
// a text nor for lacking it, so a negating list (NOR, NOT) leaves it out too; a list whose answer is
// certain before such a rule is tried answers as it would.
TEST(ZOT_RuleContentMatcher, OnlyRegularFilesHaveContent) {
    search_test::TempDir dir;
    ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0600));
    ASSERT_EQ(0, mkdir(dir.File("sub").c_str(), 0700));
    const struct {
        const char* rule;
        int expected;
    } cases[] = {
        {"<text op='CS'>x</text>", 0},
        {"<text op='NC'>x</text>", 0},
        {"<binary op='NC'><pattern>00</pattern></binary>", 0},
        {"<hash op='NE'>MD5(00000000000000000000000000000000)</hash>", 0},
        {"<rules logic='NOR'><text op='CS'>x</text></rules>", 0},
        {"<rules logic='NOT'><text op='CS'>x</text></rules>", 0},
        {"<rules logic='NOR'><text op='REGEX'>x</text></rules>", 0},
        {"<rules logic='NOR'><binary op='CS'><pattern>00</pattern></binary></rules>", 0},
        {"<rules logic='NOR'><hash op='EQ'>MD5(00000000000000000000000000000000)</hash></rules>", 0},
        {"<rules logic='NOR'><rules><text op='CS'>x</text></rules></rules>", 0},
        {"<rules logic='NOR'><name op='EQ'>nothing</name><text op='CS'>x</text></rules>", 0},
        // Settled by the name before the text is tried.
        {"<rules logic='OR'><name op='WILDCARD'>*</name><text op='CS'>x</text></rules>", 1},
        {"<rules logic='NOR'><name op='WILDCARD'>*</name><text op='CS'>x</text></rules>", 0},
    };
    for (const char* name : {"fifo", "sub"}) {
        auto task = TaskOfFile(dir.File(name));
        for (const auto& c : cases) {
            auto rules = MakeRules(c.rule);
            ASSERT_TRUE(rules);
            uint32_t error = 0;
            EXPECT_EQ(c.expected, Evaluate(rules.get(), task.get(), &error)) << name << " " << c.rule;
            EXPECT_EQ(error, 0u) << name << " " << c.rule;
        }
    }
}

// A missing file and a file without read permission fail with their error. Root reads every file, so
// under root the locked file is read as an unprivileged user.
TEST(ZOT_RuleContentMatcher, UnreadableFilesFail) {
    search_test::TempDir dir{0755};
    ASSERT_TRUE(WriteAll(dir.File("locked"), "secret"));
    ASSERT_EQ(0, chmod(dir.File("locked").c_str(), 0));
    auto rules = MakeRules("<text op='NC'>x</text>");
    ASSERT_TRUE(rules);
    struct FileCase {
        const char* name;
        uint32_t error;
    } cases[] = {{"missing", ENOENT}, {"locked", EACCES}};
    auto check = [&]() -> std::string {
        std::string failure;
        for (const FileCase& c : cases) {
            auto task = TaskOfFile(dir.File(c.name));
            uint32_t error = 0;
            int result = Evaluate(rules.get(), task.get(), &error);
            if (result != -1 || error != c.error)
                failure += std::string(c.name) + ": result " + std::to_string(result) + ", error " +
                           std::to_string(error) + " (" + ZOT_GetRuleErrorText(error) + "); ";
        }
        return failure;
    };
    unprivileged_test::Outcome outcome = unprivileged_test::RunUnprivileged(check);
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

TEST(ZOT_RuleContentMatcher, ReadingLeavesTheAccessTime) {
    search_test::TempDir dir;
    std::string path = dir.File("old");
    ASSERT_TRUE(WriteAll(path, "content"));
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    auto rules = MakeRules("<text op='CS'>content</text>");
    ASSERT_TRUE(rules);
    auto task = TaskOfFile(path);
    EXPECT_EQ(1, Evaluate(rules.get(), task.get()));
    struct stat after {};
    ASSERT_EQ(0, stat(path.c_str(), &after));
    EXPECT_EQ(1000000000, after.st_atim.tv_sec);
}

TEST(ZOT_RuleContentMatcher, StopEventEndsTheRead) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("big"), Filler(kSecond)));
    auto rules = MakeRules("<text op='CS'>absent</text>");
    ASSERT_TRUE(rules);
    ZOT_Event stop(1, 1);
    auto task = TaskOfFile(dir.File("big"));
    tagZOT_SEARCH_RESULT result;
    uint32_t error = 0;
    EXPECT_EQ(0, rules->DoProcess(task.get(), &stop, 0, &result, &error));
    EXPECT_EQ(ZOT_RULE_ERR_STOPPED, error);
}

// The walk publishes where it listed the file; the reader opens it relative to that directory. What
// the entry turned into between the listing and the read decides, as it would by its path.
TEST(ZOT_RuleContentMatcher, ListedEntriesAreOpenedInTheirDirectory) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("target"), "a needle here"));
    struct Replacement {
        const char* what;
        std::function<int(const std::string&)> make; // turns the listed file into something else
        int expected;
        uint32_t error;
        bool factsRead; // the facts of the opened file came back through the entry
    } cases[] = {
        {"still the file", [](const std::string&) { return 0; }, 1, 0, true},
        {"a folder", [](const std::string& p) { return unlink(p.c_str()) || mkdir(p.c_str(), 0700); }, 0, 0,
         false},
        {"a link to a matching file",
         [&](const std::string& p) {
             return unlink(p.c_str()) || symlink(dir.File("target").c_str(), p.c_str());
         },
         1, 0, false},
        {"a link to nothing",
         [](const std::string& p) { return unlink(p.c_str()) || symlink("absent", p.c_str()); }, -1, ENOENT,
         false},
        {"a FIFO", [](const std::string& p) { return unlink(p.c_str()) || mkfifo(p.c_str(), 0600); }, 0, 0,
         false},
        {"gone", [](const std::string& p) { return unlink(p.c_str()); }, -1, ENOENT, false},
    };
    auto rules = MakeRules("<text op='CS'>needle</text>");
    ASSERT_TRUE(rules);
    int dirFd = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    int n = 0;
    for (const Replacement& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "listed" + std::to_string(n++);
        const std::string path = dir.File(name);
        ASSERT_TRUE(WriteAll(path, "the listed needle"));
        auto task = TaskOfFile(path); // the facts of the listing: a regular file
        ASSERT_EQ(0, c.make(path));
        struct statx facts {};
        tagZOT_RULE_FILE_ENTRY entry{dirFd,
                                     name.c_str(),
                                     path.c_str(),
                                     static_cast<uint32_t>(path.size()),
                                     DT_REG,
                                     &facts,
                                     STATX_SIZE | STATX_MTIME};
        ZOT_RuleFileEntry published(&entry);
        uint32_t error = 0;
        EXPECT_EQ(c.expected, Evaluate(rules.get(), task.get(), &error)) << ZOT_GetRuleErrorText(error);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.factsRead, entry.factsRead);
        if (entry.factsRead) {
            struct stat now {};
            ASSERT_EQ(0, stat(path.c_str(), &now));
            EXPECT_EQ(static_cast<uint64_t>(now.st_size), facts.stx_size);
            EXPECT_EQ(now.st_mtim.tv_sec, facts.stx_mtime.tv_sec);
            EXPECT_TRUE(S_ISREG(facts.stx_mode));
        }
    }
    close(dirFd);
}

// The published directory is what is read: a file listed in one folder is found there even when its
// full path names another place; an entry published for some other path is left alone.
TEST(ZOT_RuleContentMatcher, OnlyThePublishedPathUsesTheDirectory) {
    search_test::TempDir listed, other;
    ASSERT_TRUE(WriteAll(listed.File("f"), "needle"));
    ASSERT_TRUE(WriteAll(other.File("f"), "hay"));
    int dirFd = open(listed.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    auto rules = MakeRules("<text op='CS'>needle</text>");
    ASSERT_TRUE(rules);
    const std::string otherPath = other.File("f");
    const std::string elsewhere = other.File("g");
    struct PathCase {
        const char* what;
        std::string published; // full path the entry is published for
        std::string evaluated; // full path of the task
        int expected;
    } cases[] = {
        {"published path", otherPath, otherPath, 1},
        {"another path", elsewhere, otherPath, 0},
        {"a prefix of the path", otherPath.substr(0, otherPath.size() - 1), otherPath, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        tagZOT_RULE_FILE_ENTRY entry{dirFd, "f", c.published.c_str(),
                                     static_cast<uint32_t>(c.published.size()), DT_REG};
        ZOT_RuleFileEntry published(&entry);
        auto task = TaskOfFile(c.evaluated);
        uint32_t error = 0;
        EXPECT_EQ(c.expected, Evaluate(rules.get(), task.get(), &error)) << ZOT_GetRuleErrorText(error);
    }
    // Once the scope ends the entry is gone: the path is read again.
    auto task = TaskOfFile(otherPath);
    EXPECT_EQ(0, Evaluate(rules.get(), task.get()));
    close(dirFd);
}

} // namespace

} // namespace zot_rule_content_matcher_test
