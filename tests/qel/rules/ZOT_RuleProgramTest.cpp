// Rule logic over truth tables (nested three deep), early decisions of cheap rules, the record of the
// deciding rule, preparation once per search, and evaluation from several threads.
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace rule_eval_test;

namespace {

// Indexed by the ZOT_LOGIC_ value, so the order must follow the numbers of those constants. The
// loops below run up to ZOT_LOGIC_COUNT and would read past the end if a logic were added without
// a name here; Expected would need a case for it as well.
const char* const kLogicNames[] = {"OR", "AND", "XOR", "NOR", "NOT"};

// The meaning of each logic, from the number of rules that match out of n.
bool Expected(uint32_t logic, uint32_t matched, uint32_t n) {
    switch (logic) {
    case ZOT_LOGIC_OR:
        return matched > 0;
    case ZOT_LOGIC_AND:
        return matched == n;
    case ZOT_LOGIC_XOR:
        // Exactly one match, not an odd number of matches: three matches out of three are a miss.
        return matched == 1;
    case ZOT_LOGIC_NOR:
        return matched == 0;
    // This is NOT, the negation of AND: a single rule that misses is enough. With n = 3, two
    // matches give true and three give false.
    default:
        return matched < n;
    }
}

// A rule that holds exactly when attribute bit i of the file is set.
std::string BitRule(int i) {
    // Position i names the same attribute as position i of kBits, so both tables must change
    // together. There is no range check: i has to be 0 to 3.
    static const char* const words[] = {"Read-Only", "Hidden", "System", "Sparse-File"};
    return std::string("<attributes op='CS'>") + words[i] + "</attributes>";
}

// Same order as the words in BitRule. If the two drifted apart, pattern bit i would set an
// attribute that a different rule tests.
const uint32_t kBits[] = {ZOT_FILE_ATTRIBUTE_READONLY, ZOT_FILE_ATTRIBUTE_HIDDEN, ZOT_FILE_ATTRIBUTE_SYSTEM,
                          ZOT_FILE_ATTRIBUTE_SPARSE_FILE};

// Turns a pattern into file attributes: bit i of the pattern sets kBits[i]. Pattern 5 (bits 0 and
// 2) gives read-only plus system, so BitRule(0) and BitRule(2) hold and the other two do not. Bits
// above 3 are ignored.
uint32_t Attributes(uint32_t pattern) {
    uint32_t attributes = 0;
    for (int i = 0; i < 4; ++i)
        if (pattern & (1u << i)) attributes |= kBits[i];
    return attributes;
}

TEST(ZOT_RuleProgram, EveryLogicOverItsTruthTable) {
    for (uint32_t logic = 0; logic < ZOT_LOGIC_COUNT; ++logic) {
        std::string xml = std::string("<rules logic='") + kLogicNames[logic] + "'>" + BitRule(0) +
                          BitRule(1) + BitRule(2) + "</rules>";
        auto rules = MakeRules(xml);
        // Stops the test here when the XML is not accepted, since the pointer is handed to
        // Evaluate below.
        ASSERT_TRUE(rules) << xml;
        for (uint32_t pattern = 0; pattern < 8; ++pattern) {
            SCOPED_TRACE(std::string(kLogicNames[logic]) + " pattern " + std::to_string(pattern));
            auto task = MakeTask("/d", "f", 0, Attributes(pattern));
            // Each rule watches its own bit, so the number of set bits is the number of matching
            // rules. Pattern 5 has two of three: OR and NOT expect 1, while AND, XOR and NOR
            // expect 0. The expectation is an int because Evaluate can also answer -1 for a
            // failure.
            EXPECT_EQ(Expected(logic, __builtin_popcount(pattern), 3) ? 1 : 0,
                      Evaluate(rules.get(), task.get()));
        }
    }
    // One rule: NOT and NOR negate it, XOR, OR and AND keep it.
    for (uint32_t logic = 0; logic < ZOT_LOGIC_COUNT; ++logic) {
        auto rules =
            MakeRules(std::string("<rules logic='") + kLogicNames[logic] + "'>" + BitRule(0) + "</rules>");
        ASSERT_TRUE(rules);
        for (uint32_t pattern = 0; pattern < 2; ++pattern) {
            auto task = MakeTask("/d", "f", 0, Attributes(pattern));
            // With one rule the pattern is 0 or 1, which is already the number of matches.
            EXPECT_EQ(Expected(logic, pattern, 1) ? 1 : 0, Evaluate(rules.get(), task.get()))
                << kLogicNames[logic] << " " << pattern;
        }
    }
}

// top(L1)[bit0, mid(L2)[bit1, low(L3)[bit2, bit3]]] for every choice of the three logics.
TEST(ZOT_RuleProgram, NestedThreeDeepOverEveryLogic) {
    for (uint32_t l1 = 0; l1 < ZOT_LOGIC_COUNT; ++l1)
        for (uint32_t l2 = 0; l2 < ZOT_LOGIC_COUNT; ++l2)
            for (uint32_t l3 = 0; l3 < ZOT_LOGIC_COUNT; ++l3) {
                std::string xml = std::string("<rules logic='") + kLogicNames[l1] + "'>" + BitRule(0) +
                                  "<rules logic='" + kLogicNames[l2] + "'>" + BitRule(1) + "<rules logic='" +
                                  kLogicNames[l3] + "'>" + BitRule(2) + BitRule(3) +
                                  "</rules></rules></rules>";
                auto rules = MakeRules(xml);
                ASSERT_TRUE(rules) << xml;
                for (uint32_t p = 0; p < 16; ++p) {
                    auto bit = [&](int i) { return (p >> i) & 1u; };
                    // Worked out from the innermost list outwards, where the result of a nested
                    // list counts as one rule of its parent. For p = 6 with AND/OR/XOR: low has
                    // one match of two and gives 1, mid has bit 1 plus low and gives 1, top has
                    // only mid out of two and gives 0.
                    uint32_t low = Expected(l3, bit(2) + bit(3), 2);
                    uint32_t mid = Expected(l2, bit(1) + low, 2);
                    uint32_t top = Expected(l1, bit(0) + mid, 2);
                    auto task = MakeTask("/d", "f", 0, Attributes(p));
                    // ASSERT ends the test at the first mismatch, so one wrong logic does not
                    // print a message for each of the many trees and patterns that contain it.
                    ASSERT_EQ(static_cast<int>(top), Evaluate(rules.get(), task.get()))
                        << kLogicNames[l1] << "/" << kLogicNames[l2] << "/" << kLogicNames[l3] << " pattern "
                        << p;
                }
            }
}

// A content rule on a file that does not exist fails when it is evaluated: its failure shows whether the
// cheap name rule decided first, wherever the content rule stands in the list.
TEST(ZOT_RuleProgram, CheapRulesDecideFirstAndFailuresAreNotMisses) {
    const std::string content = "<text op='CS'>needle</text>";
    const std::string nameYes = "<name op='EQ'>gone.txt</name>";
    const std::string nameNo = "<name op='EQ'>other.txt</name>";
    // The name makes nameYes match and nameNo miss without touching the disk, while the missing
    // directory makes any attempt to read the content fail with ENOENT.
    auto task = MakeTask("/nonexistent-dir-of-trovix-tests", "gone.txt", 100);
    struct Case {
        std::string xml;
        int expected; // -1 failure
    };
    // A result of 0 or 1 means the name rule settled the list alone; -1 means the content was
    // needed. One match settles OR and NOR, one miss settles AND and NOT. XOR stays open after one
    // match because a second would overturn it, so it has to read the content. In the last case
    // the inner OR is settled by its name rule before the outer AND needs anything else.
    const Case cases[] = {
        {"<rules logic='OR'>" + content + nameYes + "</rules>", 1},
        {"<rules logic='OR'>" + content + nameNo + "</rules>", -1},
        {"<rules logic='AND'>" + content + nameNo + "</rules>", 0},
        {"<rules logic='AND'>" + content + nameYes + "</rules>", -1},
        {"<rules logic='NOR'>" + content + nameYes + "</rules>", 0},
        {"<rules logic='NOT'>" + content + nameNo + "</rules>", 1},
        {"<rules logic='XOR'>" + content + nameYes + "</rules>", -1},
        {"<rules logic='AND'><rules logic='OR'>" + content + nameYes + "</rules>" + nameYes + "</rules>", 1},
    };
    ZOT_CaptureLogSink log;
    for (const Case& c : cases) {
        auto rules = MakeRules(c.xml);
        ASSERT_TRUE(rules) << c.xml;
        uint32_t error = 0;
        EXPECT_EQ(c.expected, Evaluate(rules.get(), task.get(), &error)) << c.xml;
        // A failure carries the errno value of the failed access; a decided evaluation, match or
        // miss, has to leave the error at 0.
        EXPECT_EQ(c.expected < 0 ? uint32_t{ENOENT} : 0u, error) << c.xml;
        tagZOT_SEARCH_RESULT result;
        // DoProcess returns 1 for any decision, a miss included, and 0 only for a failure. Whether
        // the file matched is read from matchWord, so the return value must not be taken for the
        // match.
        EXPECT_EQ(c.expected < 0 ? 0 : 1, rules->DoProcess(task.get(), nullptr, 0, &result, &error));
        // A failed evaluation leaves the match word undecided.
        EXPECT_EQ(c.expected < 0 ? uint32_t{ZOT_MATCH_UNDECIDED} : static_cast<uint32_t>(c.expected),
                  result.matchWord);
    }
    // This is the system's message text for ENOENT. It is looked for once after all cases, so it
    // shows that the failures reached the log, not which case wrote them.
    EXPECT_TRUE(log.Contains("No such file or directory", 4));
}

TEST(ZOT_RuleProgram, RecordsTheDecidingRuleWhenAsked) {
    // The size lies between 1 and 4 KBytes, so the same GT rule can be made to match or miss by
    // its limit alone.
    auto task = MakeTask("/d", "report.txt", 2048);
    struct Case {
        const char* xml;
        const char* ruleId;
        uint32_t ruleType;
        const char* data;
    };
    // A ruleId is a path of positions counted from 0: \"0\" is the outer list and \"0.1\" its
    // second rule. It follows the order in the XML, not the order of evaluation: the name rule in
    // the first case is tried first and still reports 0.1. Its data is only the part the
    // expression hit, \"por\" out of report.txt, while the NE rule reports the whole name.
    const Case cases[] = {
        // OR: the rule that matched (the cheap one is tried first).
        {"<rules logic='OR'><size op='GT'>KBytes(4)</size><name op='REGEX'>p.r</name></rules>", "0.1",
         ZOT_RULE_NAME, "por"},
        {"<rules logic='OR'><size op='GT'>KBytes(1)</size><name op='EQ'>x</name></rules>", "0.0",
         ZOT_RULE_SIZE, "2048"},
        // NOR: no rule matched, the list itself decided.
        {"<rules logic='NOR'><size op='GT'>KBytes(4)</size><name op='EQ'>x</name></rules>", "0",
         ZOT_RULE_LIST, ""},
        // XOR: the one rule that matched, not a rule of a nested list that did not match.
        {"<rules logic='XOR'><extension op='EQ'>txt</extension><rules logic='AND'><name op='BW'>rep</name>"
         "<size op='EQ'>Bytes(1)</size></rules></rules>",
         "0.0", ZOT_RULE_EXT, "txt"},
        {"<rules logic='AND'><name op='NE'>x</name></rules>", "0.0", ZOT_RULE_NAME, "report.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto rules = MakeRules(c.xml);
        ASSERT_TRUE(rules);
        tagZOT_SEARCH_RESULT result;
        uint32_t error = 0;
        ASSERT_EQ(1, rules->DoProcess(task.get(), nullptr, ZOT_EVAL_MATCHING_RULE | ZOT_EVAL_MATCHING_DATA,
                                      &result, &error));
        EXPECT_EQ(uint32_t{ZOT_MATCH_YES}, result.matchWord);
        EXPECT_STREQ(c.ruleId, result.ruleId);
        EXPECT_EQ(c.ruleType, result.ruleType);
        EXPECT_STREQ(c.data, result.matchData);
        // Without the flags nothing but the match word is filled in.
        tagZOT_SEARCH_RESULT plain;
        // A fresh result is used so that values from the call above cannot show through; the empty
        // ruleId and the type 0xFFFFFFFF below are what an unfilled result holds.
        ASSERT_EQ(1, rules->DoProcess(task.get(), nullptr, 0, &plain, &error));
        EXPECT_EQ(uint32_t{ZOT_MATCH_YES}, plain.matchWord);
        EXPECT_STREQ("", plain.ruleId);
        EXPECT_EQ(0xFFFFFFFFu, plain.ruleType);
    }
}

TEST(ZOT_RuleProgram, PreparedOncePerSearch) {
    ZOT_SearchRuleList list(nullptr);
    ASSERT_EQ(1, ImportRules("<name op='EQ'>a.txt</name>", &list));
    auto a = MakeTask("/d", "a.txt");
    auto b = MakeTask("/d", "b.txt");
    // Without Init the list prepares itself on first use.
    EXPECT_EQ(1, Evaluate(&list, a.get()));
    ZOT_SearchRule* rule = nullptr;
    ASSERT_EQ(1, list.GetRule(0, &rule));
    // GetRule hands out the list's own rule, not a copy, so this edits the list. The cast relies
    // on rule 0 being the name rule imported above.
    static_cast<ZOT_SearchRuleName*>(rule)->SetPattern("b.txt");
    // Changes reach evaluation with the next preparation (the next search).
    EXPECT_EQ(1, Evaluate(&list, a.get()));
    // Init prepares the list again from the current values. Only from here on does the new pattern
    // count: a.txt stops matching and b.txt starts.
    ASSERT_EQ(1, list.Init(nullptr, nullptr, nullptr));
    EXPECT_EQ(0, Evaluate(&list, a.get()));
    EXPECT_EQ(1, Evaluate(&list, b.get()));
    // A single rule evaluated on its own.
    EXPECT_EQ(1, rule->Init(nullptr, nullptr, nullptr));
    // The rule is still part of the list; preparing and evaluating it directly uses the pattern
    // b.txt set above.
    EXPECT_EQ(1, Evaluate(rule, b.get()));
    // A copy prepares itself from its own values.
    std::unique_ptr<ZOT_SearchRule, void (*)(ZOT_SearchRule*)> copy(list.Clone(),
                                                                    [](ZOT_SearchRule* r) { r->Destroy(); });
    // The clone belongs to this test and is released through Destroy, by the deleter given above,
    // rather than by delete.
    ASSERT_TRUE(copy);
    ZOT_SearchRule* copied = nullptr;
    ASSERT_EQ(1, static_cast<ZOT_SearchRuleList*>(copy.get())->GetRule(0, &copied));
    // The copy has not been evaluated yet, so its first preparation picks up this pattern without
    // a call to Init.
    static_cast<ZOT_SearchRuleName*>(copied)->SetPattern("c.txt");
    auto c = MakeTask("/d", "c.txt");
    EXPECT_EQ(1, Evaluate(copy.get(), c.get()));
    // The original still looks for b.txt: changing the rule in the copy must not reach the rule it
    // was cloned from.
    EXPECT_EQ(0, Evaluate(&list, c.get()));
}

TEST(ZOT_RuleProgram, StopsTheSameFailureFromFloodingTheLog) {
    ZOT_CaptureLogSink log;
    auto rules = MakeRules("<text op='CS'>x</text>");
    ASSERT_TRUE(rules);
    // Three different files fail the same rule, so the limit is shown to apply to the rule and not
    // to one path.
    for (int i = 0; i < 3; ++i) {
        auto task = MakeTask("/nonexistent-dir-of-trovix-tests", "f" + std::to_string(i));
        // Only the log is limited. Each evaluation still reports its failure to the caller.
        EXPECT_EQ(-1, Evaluate(rules.get(), task.get()));
    }
    int count = 0;
    for (const auto& entry : log.GetEntries())
        if (entry.text.find("further failures of the rule are not logged") != std::string::npos) ++count;
    // One notice for three failures: none would mean the limit was not announced, more would mean
    // the notice itself repeats.
    EXPECT_EQ(1, count);
}

// Many category rules of one plug-in in a list answer as the same rules tried one by one: every logic,
// both operators, runs broken by other rule kinds, nested lists and a second plug-in. The match of each
// file is checked against its rules evaluated alone, and the deciding rule and its data are pinned.
TEST(ZOT_RuleProgram, CategoryRulesOfOnePluginAnswerAsOneByOne) {
    search_test::TempDir dir;
    // Four groups with one or two classes each. Big goes by size while the others go by extension,
    // so a large text file is in Texts and Big at once. The extensions are in capitals and the
    // test files in lower case, so the match must ignore case.
    ASSERT_TRUE(WriteAll(
        dir.File("one.xml"),
        "<classification-plugin name='Fold One' mode='MANUAL'>"
        "<group name='Texts'><class name='Plain'><rules><extension op='EQ'>TXT</extension></rules></class>"
        "<class name='Logs'><rules><extension op='EQ'>LOG</extension></rules></class></group>"
        "<group name='Images'><class name='Jpeg'><rules><extension op='EQ'>JPG</extension></rules></class>"
        "</group><group name='Docs'><class name='Word'><rules><extension op='EQ'>DOC</extension></rules>"
        "</class></group><group name='Big'><class name='Huge'><rules><size op='GE'>Bytes(1000)</size>"
        "</rules></class></group></classification-plugin>"));
    // Shares the group name Texts with the first plug-in but has another class in it. Rules
    // therefore have to be kept apart by plug-in, not by group name alone.
    ASSERT_TRUE(WriteAll(
        dir.File("two.xml"),
        "<classification-plugin name='Fold Two' mode='MANUAL'>"
        "<group name='Texts'><class name='Text2'><rules><extension op='EQ'>TXT</extension></rules></class>"
        "</group><group name='Other'><class name='Zip'><rules><extension op='EQ'>ZIP</extension></rules>"
        "</class></group></classification-plugin>"));
    QEL_Config config;
    config.SetPluginsDir(dir.Path().c_str());
    QEL_MgmConfigUser user(&config, nullptr);
    auto cat = [](const char* op, const char* plugin, const char* group) {
        return std::string("<category op='") + op + "'><plugin>" + plugin + "</plugin><group>" + group +
               "</group></category>";
    };
    auto one = [&](const char* group, const char* op = "EQ") { return cat(op, "Fold One", group); };
    auto two = [&](const char* group) { return cat("EQ", "Fold Two", group); };
    // Returns a list that is ready to evaluate, or null when the import or the preparation fails,
    // so callers check it first. Unlike the tests above, Init gets the config that names the
    // plug-in directory.
    auto prepared = [&](const std::string& xml) {
        auto list = std::make_unique<ZOT_SearchRuleList>(&user);
        if (!ImportRules(xml, list.get()) || !list->Init(&config, &user, nullptr)) list.reset();
        return list;
    };
    struct File {
        const char* name;
        uint64_t size;
    };
    // The set reaches each group and the gaps between them: e.zip is known only to Fold Two, f.bin
    // falls in Big alone, g has no extension and no category, and h.txt is in Texts and Big
    // together.
    const File files[] = {{"a.txt", 10}, {"b.log", 10}, {"c.jpg", 10},   {"d.doc", 10},
                          {"e.zip", 10}, {"f.bin", 5000}, {"g", 10}, {"h.txt", 5000}};
    struct Case {
        uint32_t logic;
        std::vector<std::string> rules;
    };
    const std::string nestedNor = "<rules logic='NOR'>" + one("Texts") + one("Images") + "</rules>";
    // The table of deciding rules further down refers to these by position, so new cases belong at
    // the end. Some lists name the same group twice on purpose: each occurrence counts, so a.txt
    // matches two rules in the first XOR case and the list misses.
    const Case cases[] = {
        {ZOT_LOGIC_NOR, {one("Texts"), one("Images"), one("Docs"), one("Big")}},
        {ZOT_LOGIC_OR, {one("Texts"), one("Images")}},
        {ZOT_LOGIC_AND, {one("Texts", "NE"), one("Images", "NE"), one("Docs", "NE")}},
        {ZOT_LOGIC_XOR, {one("Texts"), one("Images"), one("Texts")}},
        {ZOT_LOGIC_XOR, {one("Texts"), one("Images"), one("Docs"), one("Big")}},
        {ZOT_LOGIC_NOT, {one("Texts", "NE"), one("Images", "NE")}},
        {ZOT_LOGIC_NOT, {one("Texts"), one("Texts")}},
        {ZOT_LOGIC_OR, {one("Texts"), one("Images", "NE"), one("Docs")}},
        {ZOT_LOGIC_OR, {one("Texts"), one("Images"), one("Docs", "NE"), one("Big", "NE")}},
        {ZOT_LOGIC_OR, {one("Texts"), two("Texts"), one("Images"), two("Other")}},
        {ZOT_LOGIC_AND, {one("Texts"), one("Big"), two("Texts")}},
        {ZOT_LOGIC_NOR,
         {"<name op='EQ'>g</name>", one("Texts"), "<size op='GT'>Bytes(4000)</size>", one("Images"),
          one("Docs")}},
        {ZOT_LOGIC_AND, {"<name op='NE'>x</name>", one("Texts"), two("Texts")}},
        {ZOT_LOGIC_OR, {nestedNor, "<name op='EQ'>d.doc</name>"}},
        {ZOT_LOGIC_XOR, {nestedNor, one("Big"), one("Docs")}},
        {ZOT_LOGIC_OR, {"<name op='EQ'>a.txt</name>", "<extension op='EQ'>jpg</extension>"}},
        {ZOT_LOGIC_OR, {one("Images"), one("Texts"), one("Docs"), one("Texts")}},
        {ZOT_LOGIC_XOR, {one("Texts", "NE"), one("Images", "NE"), one("Texts", "NE")}},
    };
    auto xmlOf = [](const Case& k) {
        std::string xml = std::string("<rules logic='") + kLogicNames[k.logic] + "'>";
        for (const std::string& rule : k.rules)
            xml += rule;
        return xml + "</rules>";
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE("case " + std::to_string(c) + ": " + xmlOf(k));
        auto list = prepared(xmlOf(k));
        ASSERT_TRUE(list);
        for (const File& f : files) {
            SCOPED_TRACE(f.name);
            auto task = MakeTask("/d", f.name, f.size);
            uint32_t matched = 0;
            for (const std::string& rule : k.rules) {
                // Each rule gets a list of its own, so its answer cannot depend on its neighbours.
                // That makes the count an independent reference for the combined list.
                auto alone = prepared(rule);
                ASSERT_TRUE(alone);
                matched += Evaluate(alone.get(), task.get()) == 1;
            }
            // A nested list counts as one rule here. For the AND of Texts, Big and the Texts of
            // Fold Two, h.txt with 5000 bytes has 3 of 3 and matches, while a.txt with 10 bytes
            // has 2 of 3 and misses.
            EXPECT_EQ(Expected(k.logic, matched, static_cast<uint32_t>(k.rules.size())) ? 1 : 0,
                      Evaluate(list.get(), task.get()));
        }
    }

    // The rule that decided and its data, where the rules of one plug-in agree or overlap.
    struct Decided {
        size_t caseIndex;
        const char* file;
        uint64_t size;
        const char* ruleId;
        const char* data;
    };
    // When several rules match, OR reports the first in list order: in case 7 d.doc satisfies
    // rules 1 and 2 and 0.1 is recorded. AND reports its last rule; NOR and NOT report the list
    // itself, \"0\". The data is the class the file falls in, even for an NE rule: f.bin in case 2
    // gives Huge, and e.zip, which has no class in Fold One, gives an empty string.
    const Decided decided[] = {
        {0, "e.zip", 10, "0", ""},       {1, "c.jpg", 10, "0.1", "Jpeg"},  {2, "e.zip", 10, "0.2", ""},
        {2, "f.bin", 5000, "0.2", "Huge"}, {3, "c.jpg", 10, "0.1", "Jpeg"},  {4, "f.bin", 5000, "0.3", "Huge"},
        {5, "a.txt", 10, "0", ""},       {7, "e.zip", 10, "0.1", ""},      {7, "d.doc", 10, "0.1", "Word"},
        {8, "d.doc", 10, "0.3", "Word"}, {8, "a.txt", 10, "0.0", "Plain"}, {9, "a.txt", 10, "0.0", "Plain"},
        {9, "e.zip", 10, "0.3", "Zip"},  {13, "e.zip", 10, "0.0", ""},     {14, "e.zip", 10, "0.0", ""},
        {6, "e.zip", 10, "0", ""},       {16, "b.log", 10, "0.1", "Logs"}, {17, "a.txt", 10, "0.1", "Plain"},
    };
    for (const Decided& d : decided) {
        SCOPED_TRACE("case " + std::to_string(d.caseIndex) + ", " + d.file);
        auto list = prepared(xmlOf(cases[d.caseIndex]));
        ASSERT_TRUE(list);
        auto task = MakeTask("/d", d.file, d.size);
        tagZOT_SEARCH_RESULT result;
        uint32_t error = 0;
        // Only matches belong in the table: each entry must be decided and then carry
        // ZOT_MATCH_YES.
        ASSERT_EQ(1, list->DoProcess(task.get(), nullptr, ZOT_EVAL_MATCHING_RULE | ZOT_EVAL_MATCHING_DATA,
                                     &result, &error));
        EXPECT_EQ(uint32_t{ZOT_MATCH_YES}, result.matchWord);
        EXPECT_STREQ(d.ruleId, result.ruleId);
        EXPECT_STREQ(d.data, result.matchData);
    }
    // The registry is shared through static calls and would otherwise keep the plug-ins of this
    // temporary directory for later tests in the same process.
    ZOT_ClsPluginRegistry::Clear();
}

TEST(ZOT_RuleProgramThreads, OneListFromManyThreads) {
    // Not prepared with Init: the threads race for the first preparation.
    ZOT_SearchRuleList list(nullptr);
    ASSERT_EQ(1, ImportRules("<rules logic='AND'><name op='REGEX'>^f[0-9]+\\.log$</name>"
                             "<size op='IN'>Bytes(100...199)</size></rules>",
                             &list));
    // The threads only count wrong answers, and the single check is made after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads are running. The list and
    // the counter are captured by reference and stay alive until the joins below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Every third file is a .txt, and the size shifts with t, so threads at the same i
                // ask about different sizes. State shared between evaluations would show up as
                // wrong answers.
                auto task = MakeTask("/d", "f" + std::to_string(i) + (i % 3 ? ".log" : ".txt"),
                                     static_cast<uint64_t>((i + t) % 300));
                // Recomputes the answer without the rules; both ends of the range count. For t =
                // 0, i = 100 is f100.log with 100 bytes and matches, i = 99 is a .txt and misses,
                // and i = 200 is a .log whose 200 bytes are just out of range.
                int expected = (i % 3 != 0 && (i + t) % 300 >= 100 && (i + t) % 300 <= 199) ? 1 : 0;
                if (Evaluate(&list, task.get()) != expected) ++wrong;
            }
        });
    // All threads must be joined before the counter is read, and a std::thread destroyed while
    // still joinable would terminate the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
