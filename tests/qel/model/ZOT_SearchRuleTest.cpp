/*
 * Checks single rules and the factory that makes them: the operator and logic keywords, the
 * catalogue of types, validation, the text form of values and the data a rule asks for. Most tests
 * run a table of cases: Make creates a rule of a type, the test sets operator and value, and
 * Message or a built text is compared with the table. Two stages of refusal are kept apart. Init
 * rejects a text it cannot read and leaves the rule unchanged, while IsValid rejects a readable
 * value that makes no sense for the rule.
 */
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/engine/ZOT_FileInfoFlags.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace search_test;

// Rules are released through Destroy and not through delete, so a plain unique_ptr would not do.
struct RuleDeleter {
    void operator()(ZOT_SearchRule* r) const { r->Destroy(); }
};
using RulePtr = std::unique_ptr<ZOT_SearchRule, RuleDeleter>;

// The factory ends with this function while the rule lives on, so a rule must not depend on the
// factory that made it. For a type that cannot be created the test fails and the result is empty.
RulePtr Make(uint32_t type) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRule* rule = nullptr;
    EXPECT_EQ(1, factory.CreateRule(type, &rule)) << type;
    return RulePtr(rule);
}

// Folds result and text into one string, so a table can expect either the word valid or the exact
// message.
std::string Message(ZOT_SearchRule* rule) {
    char text[260];
    int ok = rule->IsValid(text, sizeof(text));
    return ok ? std::string("valid") : std::string(text);
}

TEST(ZOT_SearchRule, OperatorVocabulary) {
    struct Case {
        uint32_t op;
        const char* keyword;
        const char* caption;
        int negating;
    };
    // The numbers are written out instead of using the constants, so renumbering an operator fails
    // here. NOTEMPTY does not count as negating although its keyword starts with NOT. Numbers
    // outside the range give empty texts, not null.
    const Case cases[] = {
        {0, "EQ", "Equals", 0},
        {1, "LT", "Less Than", 0},
        {2, "GT", "Greater Than", 0},
        {3, "LE", "Less or Equal", 0},
        {4, "GE", "Greater or Equal", 0},
        {5, "IN", "In Range", 0},
        {6, "NI", "Not In Range", 1},
        {7, "NE", "Not Equal", 1},
        {8, "BW", "Begins With", 0},
        {9, "NB", "Not Begin With", 1},
        {10, "CS", "Contains", 0},
        {11, "NC", "Not Contain", 1},
        {12, "EW", "Ends With", 0},
        {13, "NS", "Not End With", 1},
        {14, "TODAY", "Today", 0},
        {15, "WEEK", "During This Week", 0},
        {16, "MONTH", "During This Month", 0},
        {17, "YEAR", "During This Year", 0},
        {18, "FUTURE", "In Future", 0},
        {19, "REGEX", "RegEx", 0},
        {20, "WILDCARD", "Wildcard", 0},
        {21, "EMPTY", "Empty", 0},
        {22, "NOTEMPTY", "Not Empty", 0},
        {23, "REGEX_FILE", "RegEx File", 0},
        {24, "", "", 0},
        {0xFFFFFFFF, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_NE(nullptr, ZOT_SearchRule::GetOpDescriptorEx(c.op));
        EXPECT_STREQ(c.keyword, ZOT_SearchRule::GetOpDescriptorEx(c.op));
        EXPECT_STREQ(c.caption, ZOT_SearchRule::GetOpDescriptor(c.op));
        EXPECT_EQ(c.negating, ZOT_SearchRule::IsNotOperator(c.op));
        // The numbers without a keyword are left out because there is nothing to look up for them.
        if (*c.keyword) {
            EXPECT_EQ(c.op, ZOT_SearchRule::FindOperator(c.keyword));
        }
    }
    // Keywords are matched with case, and 0xFFFFFFFF stands for not found.
    EXPECT_EQ(0xFFFFFFFFu, ZOT_SearchRule::FindOperator("eq"));
    EXPECT_EQ(0xFFFFFFFFu, ZOT_SearchRule::FindOperator(nullptr));
}

TEST(ZOT_SearchRule, RuleLogicVocabulary) {
    ZOT_SearchRuleList list(nullptr);
    const char* const keywords[] = {"OR", "AND", "XOR", "NOR", "NOT", "OR", "OR", "OR"};
    for (uint32_t logic = 0; logic < 8; ++logic) {
        // Index 7 stands for the largest 32-bit value, to test a number far outside the range
        // besides 5 and 6. All three are described as OR.
        list.SetRuleLogic(logic == 7 ? 0xFFFFFFFF : logic);
        EXPECT_STREQ(keywords[logic], list.GetRuleLogicDescr()) << logic;
        // Just the first five map back to their number. The later OR entries would give 0.
        if (logic < 5) {
            EXPECT_EQ(logic, ZOT_SearchRuleList::FindRuleLogic(keywords[logic]));
        }
    }
    EXPECT_EQ(0xFFFFFFFFu, ZOT_SearchRuleList::FindRuleLogic("and"));
}

TEST(ZOT_SearchRuleFactory, CatalogueCreatesEveryTypeOnce) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ASSERT_EQ(1u, factory.ZOT_Object::IsValid());
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    EXPECT_EQ(count, factory.GetRuleList()->Count());
    // The types are not numbered without gaps: 19, 20, 22 and 23 are missing, for example. The
    // list is written out so that adding or dropping a type in the catalogue has to be done here
    // as well.
    const std::set<uint32_t> expected = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                         14, 15, 16, 17, 18, 21, 24, 25, 26, 32, 33, 34, 35, 39};
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(catalog[i].ruleType);
        // The insertion fails if the number is there already, so this catches a type listed twice.
        EXPECT_TRUE(seen.insert(catalog[i].ruleType).second);
        ZOT_SearchRule* rule = nullptr;
        ASSERT_EQ(1, factory.CreateRule(catalog[i].ruleType, &rule));
        // The rule is owned from here on, so a failing ASSERT further down still releases it.
        RulePtr owned(rule);
        EXPECT_EQ(catalog[i].ruleType, rule->GetRuleType());
        // A list combines its rules by logic and has no operator, so it reports 0xFFFFFFFF
        // whatever its catalogue entry says.
        EXPECT_EQ(catalog[i].ruleType == ZOT_RULE_LIST ? 0xFFFFFFFFu : catalog[i].defaultOperator,
                  rule->GetRuleOperator());
        // The element name leads back to the same meaning.
        const tagZOT_SEARCH_RULE_FACTORY* primary = ZOT_SearchRuleFactory::FindXmlName(catalog[i].xmlName);
        ASSERT_NE(nullptr, primary);
        if (catalog[i].flags & ZOT_RULE_TYPE_RESERVED)
            EXPECT_TRUE(primary->flags & ZOT_RULE_TYPE_RESERVED);
        else
            EXPECT_EQ(primary->baseType, catalog[i].baseType);
        // The copy is of the same class and type.
        RulePtr copy(rule->Clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(rule->GetRuleType(), copy->GetRuleType());
        // A clone belongs to no list yet; with a parent set it would be refused on insertion.
        EXPECT_EQ(nullptr, copy->GetParent());
    }
    EXPECT_EQ(expected, seen);
}

TEST(ZOT_SearchRuleFactory, RefusesUnknownTypesAndCatalogues) {
    ZOT_CaptureLogSink log;
    ZOT_SearchRuleFactory factory(nullptr, 1);
    // These are gaps inside the catalogue, the number just past its last type, 39, and the largest
    // value.
    for (uint32_t type : {19u, 20u, 22u, 23u, 27u, 36u, 40u, 0xFFFFFFFFu}) {
        ZOT_SearchRule* rule = reinterpret_cast<ZOT_SearchRule*>(0x1);
        EXPECT_EQ(0, factory.CreateRule(type, &rule)) << type;
        // A refused type leaves the caller's pointer as it was; the marker 0x1 is compared but not
        // dereferenced.
        EXPECT_EQ(reinterpret_cast<ZOT_SearchRule*>(0x1), rule);
    }
    EXPECT_TRUE(log.Contains("ZOT_SearchRuleFactory::CreateRule: unknown rule type - 27", 5));
    // A constructor cannot return a failure, so an unknown catalogue number shows as an invalid
    // object with no types in it.
    ZOT_SearchRuleFactory other(nullptr, 2);
    EXPECT_EQ(0u, other.ZOT_Object::IsValid());
    EXPECT_EQ(0u, other.GetRuleList()->Count());
}

TEST(ZOT_SearchRule, AliasTypesKeepTheirNumber) {
    // Types 1 and 5 behave as name rules, 4 and 25 as directory name rules, yet each keeps its own
    // number so that a stored rule is written back as it was read.
    for (uint32_t type : {1u, 5u, 4u, 25u}) {
        RulePtr rule = Make(type);
        EXPECT_EQ(type, rule->GetRuleType());
        char descriptor[260];
        rule->BuildRuleDescriptor(descriptor, sizeof(descriptor));
        // The blank after the word is part of the comparison, so a longer word with the same
        // beginning does not pass.
        EXPECT_EQ(0, strncmp(descriptor, type == 1 || type == 5 ? "name " : "dir-name ",
                             type == 1 || type == 5 ? 5 : 9));
    }
}

TEST(ZOT_SearchRule, ReservedTypesAreRefusedByIsValid) {
    for (uint32_t type : {33u, 34u, 35u}) {
        RulePtr rule = Make(type);
        // A value is set so that a missing one cannot be the reason for the refusal.
        static_cast<ZOT_SearchRuleText*>(rule.get())->SetValue("x");
        EXPECT_EQ("Rule type " + std::to_string(type) + " is not supported: it has no defined meaning",
                  Message(rule.get()));
        ZOT_CaptureLogSink log;
        EXPECT_EQ(0, rule->Init(nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("is not supported", 5));
    }
}

TEST(ZOT_SearchRule, OperatorMustApplyToTheType) {
    struct Case {
        uint32_t type;
        uint32_t op;
        bool valid;
    };
    const Case cases[] = {
        {ZOT_RULE_SIZE, ZOT_OP_GE, true},
        {ZOT_RULE_SIZE, ZOT_OP_CS, false},
        {ZOT_RULE_SIZE, ZOT_OP_TODAY, false},
        {ZOT_RULE_MTIME, ZOT_OP_MONTH, true},
        {ZOT_RULE_MTIME, ZOT_OP_REGEX, false},
        {ZOT_RULE_CDATE, ZOT_OP_FUTURE, false},
        {ZOT_RULE_NAME, ZOT_OP_REGEX_FILE, true},
        {ZOT_RULE_EXT, ZOT_OP_REGEX_FILE, false},
        {ZOT_RULE_NAME, ZOT_OP_GT, false},
        {ZOT_RULE_HASH, ZOT_OP_CS, false},
        {ZOT_RULE_CATEGORY, ZOT_OP_EQ, true},
        {ZOT_RULE_CATEGORY, ZOT_OP_BW, false},
        {ZOT_RULE_STRING, ZOT_OP_CS, true},
        {ZOT_RULE_STRING, ZOT_OP_EQ, false},
        {ZOT_RULE_NAME, 24, false},
        {ZOT_RULE_DIR, ZOT_OP_IN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " op " + std::to_string(c.op));
        RulePtr rule = Make(c.type);
        // The rule is filled first so that its value is in order and the operator alone decides.
        // The operator must come after this, as filling may set its own.
        FillRule(rule.get(), 1);
        rule->SetRuleOperator(c.op);
        if (c.type == ZOT_RULE_STRING) static_cast<ZOT_SearchRuleText*>(rule.get())->SetValue("needle");
        if (c.valid && c.type == ZOT_RULE_CATEGORY) {
            // The filled class is not in the default plug-in: refused with the reason, then the whole group.
            EXPECT_NE(std::string::npos, Message(rule.get()).find("has no category \"JPEG & <PNG>\""))
                << Message(rule.get());
            static_cast<ZOT_SearchRuleCategory*>(rule.get())->SetClassName("");
        }
        std::string message = Message(rule.get());
        if (c.valid) {
            // Three outcomes are told apart: a fitting operator, a number past the last operator,
            // such as 24, and a known operator that does not suit the type.
            EXPECT_EQ("valid", message);
        } else if (c.op >= ZOT_OP_COUNT) {
            EXPECT_EQ("Invalid operator - 24", message);
        } else {
            EXPECT_NE(std::string::npos, message.find("does not apply to")) << message;
        }
    }
}

TEST(ZOT_SearchRule, ValueChecks) {
    struct Case {
        uint32_t type;
        uint32_t op;
        const char* value; // the value text given through Init(text)
        const char* message;
    };
    // Several entries stand on both sides of a limit: eight extensions pass and nine do not, and a
    // range with equal ends passes while 1025 to 1024 does not. The offset 3 for the pattern a(b
    // is its end, where the closing parenthesis was expected. The SHA-256 entry holds 40 hex
    // digits, the length of a SHA-1 digest, instead of 64.
    const Case cases[] = {
        {ZOT_RULE_NAME, ZOT_OP_EQ, "", "File Name rule needs a value"},
        {ZOT_RULE_NAME, ZOT_OP_EMPTY, "", "valid"},
        {ZOT_RULE_NAME, ZOT_OP_REGEX, "a(b",
         "Invalid regular expression at offset 3: missing closing parenthesis"},
        {ZOT_RULE_NAME, ZOT_OP_REGEX, "^a.*\\.txt$", "valid"},
        {ZOT_RULE_EXT, ZOT_OP_EQ, "a b c d e f g h", "valid"},
        {ZOT_RULE_EXT, ZOT_OP_EQ, "a b c d e f g h i", "An extension rule takes at most 8 extensions"},
        {ZOT_RULE_SIZE, ZOT_OP_IN, "Bytes(1025...1024)", "The size range starts above its end"},
        {ZOT_RULE_SIZE, ZOT_OP_IN, "KBytes(1...1)", "valid"},
        {ZOT_RULE_MTIME, ZOT_OP_NI, "Days(366...365)", "The time range starts above its end"},
        {ZOT_RULE_MTIME, ZOT_OP_LE, "Years(11767034)", "The time value is too large"},
        {ZOT_RULE_ATTR, ZOT_OP_EQ, "", "Select at least one file attribute."},
        {ZOT_RULE_ATTR, ZOT_OP_EQ, "Hidden 8", "Unknown file attribute bits 0x8"},
        {ZOT_RULE_BINARY, ZOT_OP_CS, "4D5", "The binary pattern must be hex digits, two per byte"},
        {ZOT_RULE_BINARY, ZOT_OP_CS, "4D 5A", "valid"},
        {ZOT_RULE_BINARY, ZOT_OP_CS, "", "Binary Pattern rule needs a value"},
        {ZOT_RULE_CATEGORY, ZOT_OP_EQ, "Images", "File Category rule needs a classification plug-in"},
        {ZOT_RULE_HASH, ZOT_OP_EQ, "SHA-1(da39a3ee5e6b4b0d3255bfef95601890afd80709)", "valid"},
        {ZOT_RULE_HASH, ZOT_OP_EQ, "SHA-256(da39a3ee5e6b4b0d3255bfef95601890afd80709)",
         "A SHA-256 digest is 64 hex digits"},
        {ZOT_RULE_NAME_LENGTH, ZOT_OP_IN, "20...5", "The name length range starts above its end"},
        {ZOT_RULE_EXIF, ZOT_OP_EQ, "Canon", "Tag Value rule needs a tag name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.value + "'");
        RulePtr rule = Make(c.type);
        // The operator is set before the value because what a value must look like depends on it;
        // EMPTY, for one, makes a name rule valid without any text.
        rule->SetRuleOperator(c.op);
        // Init has to accept each of these texts, since they can be read. The fault lies in their
        // meaning and is found by IsValid.
        ASSERT_EQ(1, rule->Init(c.value));
        EXPECT_EQ(c.message, Message(rule.get()));
    }
}

TEST(ZOT_SearchRule, ValueTextForms) {
    // Text form in, descriptor and description out; the text form read back is the same.
    struct Case {
        uint32_t type;
        uint32_t op;
        const char* text;
        const char* written; // the text form the rule writes back
        const char* description;
    };
    // The written form is normalized: blanks around a size go, a date with slashes gets colons and
    // two digits, and attribute names take a fixed order. Extensions keep their blanks. The GBytes
    // entry is 2 to the 34th minus 1, the largest count whose bytes still fit in 64 bits.
    const Case cases[] = {
        {ZOT_RULE_SIZE, ZOT_OP_GE, "Bytes(0)", "Bytes(0)", "File Size Greater or Equal 0 Bytes"},
        {ZOT_RULE_SIZE, ZOT_OP_GT, "KBytes(1)", "KBytes(1)", "File Size Greater Than 1 KBytes"},
        {ZOT_RULE_SIZE, ZOT_OP_NI, " MBytes(0...1024) ", "MBytes(0...1024)",
         "File Size Not In Range 0 - 1024 MBytes"},
        {ZOT_RULE_SIZE, ZOT_OP_LE, "GBytes(17179869183)", "GBytes(17179869183)",
         "File Size Less or Equal 17179869183 GBytes"},
        {ZOT_RULE_CTIME, ZOT_OP_LE, "Months(6)", "Months(6)", "Creation Time Less or Equal 6 Months"},
        {ZOT_RULE_CTIME, ZOT_OP_LE, "MONTH", "MONTH", "Creation Time During This Month"},
        {ZOT_RULE_MTIME, ZOT_OP_IN, "Days(0...365)", "Days(0...365)",
         "Modification Time In Range 0 - 365 Days"},
        {ZOT_RULE_CDATE, ZOT_OP_IN, "2016:03:01...2016:03:30", "2016:03:01...2016:03:30",
         "Creation Date In Range 2016/03/01 - 2016/03/30"},
        {ZOT_RULE_MDATE, ZOT_OP_EQ, "2016/3/0", "2016:03:00", "Modification Date Equals 2016/03/00"},
        {ZOT_RULE_ATTR, ZOT_OP_CS, "Hidden Read-Only  System", "Read-Only Hidden System",
         "File Attributes Contains Read-Only Hidden System"},
        {ZOT_RULE_ATTR, ZOT_OP_EQ, "Hidden 65536", "Hidden 65536", "File Attributes Equals Hidden 65536"},
        {ZOT_RULE_NAME_LENGTH, ZOT_OP_IN, "5...20", "5...20", "File Name Length In Range 5 - 20 characters"},
        {ZOT_RULE_HASH, ZOT_OP_EQ, "MD5(D41D8CD98F00B204E9800998ECF8427E)",
         "MD5(D41D8CD98F00B204E9800998ECF8427E)", "File Hash Equals MD5(D41D8CD98F00B204E9800998ECF8427E)"},
        {ZOT_RULE_NAME, ZOT_OP_EMPTY, "", "", "File Name Empty"},
        {ZOT_RULE_EXT, ZOT_OP_EQ, "doc  TXT", "doc  TXT", "Extensions Equals doc  TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RulePtr rule = Make(c.type);
        rule->SetRuleOperator(c.op);
        ASSERT_EQ(1, rule->Init(c.text));
        auto* op = static_cast<ZOT_SearchRuleOp*>(rule.get());
        std::string written;
        op->BuildValueText(&written);
        EXPECT_EQ(c.written, written);
        char description[260];
        EXPECT_EQ(1, rule->BuildDescription(description, sizeof(description)));
        EXPECT_STREQ(c.description, description);
        RulePtr again = Make(c.type);
        // The operator is taken from the rule and not from the table, because the text MONTH
        // replaces the LE that was set before it.
        again->SetRuleOperator(rule->GetRuleOperator());
        ASSERT_EQ(1, again->Init(written.c_str()));
        // Reading back the written form must give an equal rule, so normalizing a text loses
        // nothing.
        ExpectSameRules(rule.get(), again.get());
    }
}

TEST(ZOT_SearchRule, MalformedValueTextsLeaveTheRuleUnchanged) {
    struct Case {
        uint32_t type;
        const char* text;
    };
    // Units and keywords are matched with case, so bytes and month fail where Bytes and MONTH
    // pass. The KBytes entry is 2 to the 54th, which times 1024 is 2 to the 64th and no longer
    // fits. Month 13 is refused, and so are ranges with an open end.
    const Case cases[] = {
        {ZOT_RULE_SIZE, "Bytes(-1)"},      {ZOT_RULE_SIZE, "bytes(1)"},
        {ZOT_RULE_SIZE, "Bytes(1"},        {ZOT_RULE_SIZE, "KBytes(18014398509481984)"},
        {ZOT_RULE_SIZE, "Bytes(1...)"},    {ZOT_RULE_MTIME, "Days(x)"},
        {ZOT_RULE_MTIME, "Hours(1)"},      {ZOT_RULE_MTIME, "month"},
        {ZOT_RULE_CDATE, "2016-03-01"},    {ZOT_RULE_CDATE, "2016:13:01"},
        {ZOT_RULE_CDATE, "2016:03:01..."}, {ZOT_RULE_ATTR, "Hidden Shiny"},
        {ZOT_RULE_ATTR, "Hidden Archive"}, {ZOT_RULE_ATTR, "32"},
        {ZOT_RULE_HASH, "SHA-512(00)"},    {ZOT_RULE_HASH, "MD5(00...11)"},
        {ZOT_RULE_NAME_LENGTH, "-1"},
    };
    ZOT_CaptureLogSink log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RulePtr rule = Make(c.type);
        // The rule gets a value first, so that a partly applied text would show as a difference
        // from the clone taken next.
        FillRule(rule.get(), 2);
        RulePtr before(rule->Clone());
        EXPECT_EQ(0, rule->Init(c.text));
        ExpectSameRules(before.get(), rule.get());
    }
    EXPECT_TRUE(log.Contains("ZOT_SearchRule::Init: ", 5));
}

TEST(ZOT_SearchRule, TextValuesAreBoundedAndKeptAsGiven) {
    RulePtr rule = Make(ZOT_RULE_NAME);
    auto* name = static_cast<ZOT_SearchRuleName*>(rule.get());
    EXPECT_EQ(1, name->SetPattern("MiXeD Case.TXT"));
    // Case is kept as typed.
    EXPECT_STREQ("MiXeD Case.TXT", name->GetPattern());
    std::string longest(4095, 'a');
    EXPECT_EQ(1, name->SetPattern(longest.c_str()));
    EXPECT_EQ(longest, name->GetPattern());
    // One byte too many is cut, and Init refuses it outright.
    std::string tooLong(4096, 'b');
    // The setter reports the loss by returning 0 but still stores the first 4095 bytes, so a
    // caller that ignores the result works with a shortened pattern.
    EXPECT_EQ(0, name->SetPattern(tooLong.c_str()));
    EXPECT_EQ(4095u, strlen(name->GetPattern()));
    EXPECT_EQ(0, rule->Init(tooLong.c_str()));
    // A cut never splits a UTF-8 sequence.
    std::string utf8(4094, 'c');
    // The text is now 4096 bytes long. Cutting at 4095 would leave the first byte of the two-byte
    // character alone, so the cut moves back to 4094.
    utf8 += "\xC3\xA9";
    EXPECT_EQ(0, name->SetPattern(utf8.c_str()));
    EXPECT_EQ(4094u, strlen(name->GetPattern()));
    // Rule names hold 63 bytes.
    EXPECT_EQ(1, rule->SetRuleName(std::string(63, 'n').c_str()));
    // The name is cut to 63 bytes and 0 is returned, the same behaviour as with the pattern.
    EXPECT_EQ(0, rule->SetRuleName(std::string(64, 'n').c_str()));
    EXPECT_EQ(63u, strlen(rule->GetRuleName()));
}

TEST(ZOT_SearchRule, ExtensionTokens) {
    ZOT_SearchRuleExt rule;
    // Blanks and tabs both separate extensions, and runs of them or blanks at the ends give no
    // empty tokens.
    rule.SetExtData("  doc\tTXT  pdf ");
    EXPECT_EQ(3u, rule.GetTokenCount());
    EXPECT_EQ("doc", rule.GetToken(0));
    EXPECT_EQ("TXT", rule.GetToken(1));
    EXPECT_EQ("pdf", rule.GetToken(2));
    // An index past the last token gives an empty text and not an error.
    EXPECT_EQ("", rule.GetToken(3));
    // Splitting does not touch the stored text, which is needed unchanged when the rule is written
    // out.
    EXPECT_STREQ("  doc\tTXT  pdf ", rule.GetExtData());
    rule.SetExtData("");
    EXPECT_EQ(0u, rule.GetTokenCount());
}

TEST(ZOT_SearchRule, FileInfoFlagsAndDirectoryRules) {
    struct Case {
        uint32_t type;
        uint32_t flags;
        int dirsOnly;
    };
    // The flags tell what has to be known about a file before the rule can be evaluated. A hash
    // rule asks for the size as well, and a tag value rule for the name too. Path and directory
    // rules need no more than the name.
    const Case cases[] = {
        {ZOT_RULE_NAME, ZOT_FILE_INFO_NAME, 0},
        {ZOT_RULE_PATH, ZOT_FILE_INFO_NAME, 1},
        {ZOT_RULE_DIR_NAME2, ZOT_FILE_INFO_NAME, 1},
        {ZOT_RULE_DIR, ZOT_FILE_INFO_NAME, 1},
        {ZOT_RULE_SIZE, ZOT_FILE_INFO_SIZE, 0},
        {ZOT_RULE_CTIME, ZOT_FILE_INFO_TIMES, 0},
        {ZOT_RULE_MDATE, ZOT_FILE_INFO_TIMES, 0},
        {ZOT_RULE_USER, ZOT_FILE_INFO_OWNER, 0},
        {ZOT_RULE_GROUP, ZOT_FILE_INFO_GROUP, 0},
        {ZOT_RULE_STRING, ZOT_FILE_INFO_CONTENT, 0},
        {ZOT_RULE_HASH, ZOT_FILE_INFO_SIZE | ZOT_FILE_INFO_HASH, 0},
        {ZOT_RULE_EXIF, ZOT_FILE_INFO_NAME | ZOT_FILE_INFO_EXIF, 0},
    };
    for (const Case& c : cases) {
        RulePtr rule = Make(c.type);
        // The odd starting value shows that the flags are set afresh and not added to what was
        // there.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(1, rule->GetFileInfoFlags(&flags));
        EXPECT_EQ(c.flags, flags) << c.type;
        EXPECT_EQ(c.dirsOnly, rule->IsForDirsOnly()) << c.type;
    }
}

TEST(ZOT_SearchRule, EvaluationRefusesARuleWithoutValue) {
    // A new name rule has an operator but no value, the state that IsValid reports as needing one.
    RulePtr rule = Make(ZOT_RULE_NAME);
    uint32_t error = 0;
    EXPECT_EQ(0, rule->DoProcess(nullptr, nullptr, 0, nullptr, &error));
    // The return value 0 alone could be taken for a file that does not match, so the error code
    // has to say that the rule could not be evaluated.
    EXPECT_EQ(ZOT_RULE_ERR_INVALID_RULE, error);
}

} // namespace
