// The rule line: what it shows comes back unchanged, what it refuses is said in the rule's own words.
#include "libqeg/rules/ZOT_SearchRuleControl.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

using namespace modal_driver;

namespace rule_control_test {

// The factory hands back a raw pointer, which the returned unique_ptr takes over, so the caller
// owns the rule. An empty value skips SetValueText altogether, which is how the ZOT_OP_FUTURE row
// gets a rule without a value. The hook runs last, when operator and value are already set.
std::unique_ptr<ZOT_SearchRule> MakeRule(uint32_t type, uint32_t op, const char* value,
                                         const std::function<void(ZOT_SearchRule*)>& more = nullptr) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRule* rule = nullptr;
    EXPECT_TRUE(factory.CreateRule(type, &rule));
    rule->SetRuleOperator(op);
    std::string why;
    if (*value) {
        // The cast is unchecked, so a non-empty value may only be passed for types whose class
        // derives from ZOT_SearchRuleOp.
        EXPECT_TRUE(static_cast<ZOT_SearchRuleOp*>(rule)->SetValueText(value, &why)) << why;
    }
    if (more) more(rule);
    return std::unique_ptr<ZOT_SearchRule>(rule);
}

// Rules are compared through their exported text, so whatever the exporter writes takes part in
// the comparison without the tests naming single fields. The same text serves as the trace label
// of a failing row.
std::string Xml(ZOT_SearchRule* rule) {
    ZOT_XmlExporter exporter;
    EXPECT_TRUE(rule->ExportXml(0, &exporter));
    return exporter.GetText();
}

// Each value editor shows a rule and gives the same rule back, operators, ranges and units included.
TEST(ZOT_SearchRuleControlTest, AShownRuleComesBackUnchanged) {
    struct Case {
        uint32_t type;
        uint32_t op;
        const char* value;
        // Sets what the value text does not carry, such as a byte position, a tag name or the
        // plugin, group and class of a category. A null function is skipped by MakeRule.
        std::function<void(ZOT_SearchRule*)> more;
    };
    // The rows differ in the editor they need: plain text, a number with a unit, a date range, a
    // digest, hex bytes. ZOT_RULE_BINARY comes twice, once with position 2 and once with the
    // position left alone, so both states have to survive the trip.
    const Case cases[] = {
        {ZOT_RULE_NAME, ZOT_OP_REGEX, "^a.*\\.txt$", nullptr},
        {ZOT_RULE_NAME2, ZOT_OP_WILDCARD, "*.c", nullptr},
        {ZOT_RULE_DIR_NAME2, ZOT_OP_NE, "build", nullptr},
        {ZOT_RULE_STRING, ZOT_OP_NC, "caf\xC3\xA9", nullptr},
        {ZOT_RULE_SIZE, ZOT_OP_NI, "MBytes(2...30)", nullptr},
        {ZOT_RULE_SIZE, ZOT_OP_LE, "GBytes(4)", nullptr},
        {ZOT_RULE_MTIME, ZOT_OP_IN, "Weeks(1...3)", nullptr},
        {ZOT_RULE_ATIME, ZOT_OP_FUTURE, "", nullptr},
        {ZOT_RULE_CDATE, ZOT_OP_IN, "2019/02/03...2020/11/30", nullptr},
        {ZOT_RULE_MDATE, ZOT_OP_GT, "1999/12/31", nullptr},
        {ZOT_RULE_NAME_LENGTH, ZOT_OP_NI, "5...20", nullptr},
        {ZOT_RULE_ATTR, ZOT_OP_EQ, "Read-Only Hidden Sparse-File", nullptr},
        {ZOT_RULE_HASH, ZOT_OP_NE, "MD5(b1946ac92492d2347c6235b4d2611184)", nullptr},
        {ZOT_RULE_BINARY, ZOT_OP_EQ, "4D 5A",
         [](ZOT_SearchRule* r) { static_cast<ZOT_SearchRuleBinary*>(r)->SetPosition(2); }},
        {ZOT_RULE_BINARY, ZOT_OP_NC, "CAFE", nullptr},
        {ZOT_RULE_EXIF, ZOT_OP_GE, "400",
         [](ZOT_SearchRule* r) { static_cast<ZOT_SearchRuleExif*>(r)->SetTagName("ISOSpeedRatings"); }},
        {ZOT_RULE_CATEGORY, ZOT_OP_NE, "Lossless Audio",
         [](ZOT_SearchRule* r) {
             auto* c = static_cast<ZOT_SearchRuleCategory*>(r);
             c->SetPluginName("Default File Classification Plugin");
             c->SetGroupName("Music and Audio Files");
             c->SetClassName("Lossless Audio");
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ZOT_SearchRule> rule = MakeRule(c.type, c.op, c.value, c.more);
        SCOPED_TRACE(Xml(rule.get()));
        // A new control for each row, so nothing left in an editor by the previous type can make a
        // later row pass.
        ZOT_SearchRuleControl control(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(1, control.SetRule(rule.get()));
        // The test does not free this pointer and uses it only while the control is alive.
        ZOT_SearchRule* back = control.GetRule();
        ASSERT_NE(nullptr, back) << control.GetLastError();
        // The text is exported again from the original after SetRule, so the comparison is between
        // two live rules and not with a stored string.
        EXPECT_EQ(Xml(rule.get()), Xml(back));
        EXPECT_EQ(c.type, back->GetRuleType());
        EXPECT_EQ(1, control.Validate(nullptr, 0)) << control.GetLastError();
        // The operator box offers only what the type takes.
        auto* ops = control.findChild<QComboBox*>("ruleOperator");
        // The factory entry holds the permitted operators as a bit mask, while each box entry
        // carries a plain operator number as its item data. ZOT_OpBit turns the number into its
        // bit so that the two can be compared.
        const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(c.type);
        for (int i = 0; i < ops->count(); ++i)
            EXPECT_TRUE(entry->operators & ZOT_OpBit(ops->itemData(i).toUInt()))
                << ops->itemText(i).toStdString();
        // The loop shows that nothing foreign is offered; the count shows that nothing is left
        // out. A mask with three bits set, for example, needs exactly three entries in the box.
        EXPECT_EQ(static_cast<int>(__builtin_popcount(entry->operators)), ops->count());
    }
}

// A text value the line cannot show as it is (not UTF-8, control characters) shows in the plain-text
// escape and comes back with its bytes when the line is left as shown; changed, it is what was typed.
TEST(ZOT_SearchRuleControlTest, ATextValueLeftAsShownKeepsItsBytes) {
    // The rows cover a lone byte that is not UTF-8, a control character, a trailing space, a
    // semicolon and a backslash. The bytes EF BF BD are valid UTF-8 for U+FFFD, the character that
    // decoders also put in place of broken bytes, so this value must not be mistaken for a damaged
    // one.
    const struct {
        uint32_t type;
        uint32_t op;
        std::string value;
    } cases[] = {
        {ZOT_RULE_NAME, ZOT_OP_WILDCARD, "*caf\xE9*"},
        {ZOT_RULE_NAME, ZOT_OP_EQ, "\xE8"},
        {ZOT_RULE_NAME, ZOT_OP_WILDCARD, "\x1B"},
        {ZOT_RULE_NAME, ZOT_OP_EQ, "rep\xEF\xBF\xBD"},
        {ZOT_RULE_NAME, ZOT_OP_EQ, "sp "},
        {ZOT_RULE_NAME, ZOT_OP_EQ, "semi;dir"},
        {ZOT_RULE_DIR, ZOT_OP_EQ, "/t/back\\slash"},
        {ZOT_RULE_DIR, ZOT_OP_EQ, "/t/caf\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::unique_ptr<ZOT_SearchRule> rule = MakeRule(c.type, c.op, c.value.c_str());
        ZOT_SearchRuleControl control(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(1, control.SetRule(rule.get()));
        ZOT_SearchRule* back = control.GetRule();
        ASSERT_NE(nullptr, back) << control.GetLastError();
        std::string text;
        static_cast<ZOT_SearchRuleOp*>(back)->BuildValueText(&text);
        // The value is compared as bytes in a std::string. A detour through QString would replace
        // E9 on its own and hide the very loss this test looks for.
        EXPECT_EQ(text, c.value);
        auto* line = control.findChild<QLineEdit*>("ruleValue");
        ASSERT_NE(nullptr, line);
        // The shown text is read from the line and not spelled out here, so the test does not
        // depend on how the escape looks.
        const QString shown = line->text();
        // One added character is enough to make the line count as changed. From then on the
        // original bytes no longer apply, and the escape itself becomes the value, with the x at
        // its end.
        line->setText(shown + "x");
        back = control.GetRule();
        // Changed, it is what was typed.
        ASSERT_NE(nullptr, back) << control.GetLastError();
        static_cast<ZOT_SearchRuleOp*>(back)->BuildValueText(&text);
        EXPECT_EQ(text, (shown + "x").toStdString());
    }
}

// Each row fills one editor with input that Validate must refuse. The message is first asked for
// with a prompt, then the check is repeated silently, and for some fields AddRule must refuse as
// well.
TEST(ZOT_SearchRuleControlTest, ARefusalIsToldInTheRulesWords) {
    struct Case {
        const char* type;
        const char* op;
        // Object name of the editor to fill, which also decides below whether a pattern is needed
        // first and whether AddRule is checked.
        const char* field;
        const char* text;
        // Expected start of the message; null accepts whatever wording the rule uses.
        const char* message;
    };
    // The offset in the first row is the end of the pattern: "a(b" has three characters, and the
    // closing parenthesis is missed after the last one. For "12x" the message quotes the value
    // with its unit, Bytes(12x), as the editor puts both together before the rule parses them.
    const Case cases[] = {
        {"File Name", "RegEx", "ruleValue", "a(b",
         "Invalid regular expression at offset 3: missing closing parenthesis"},
        {"File Name", "Equals", "ruleValue", "", "File Name rule needs a value"},
        // Content is searched byte by byte: a code point above 255 is refused as the search would.
        {"Text String", "RegEx", "ruleValue", "\\x{263A}",
         "invalid regular expression: character code point value"},
        {"File Size", "Greater Than", "sizeValue", "", "Please, enter a number for the File Size rule"},
        {"File Size", "Greater Than", "sizeValue", "12x", "invalid size number in 'Bytes(12x)'"},
        {"File Name Length", "In Range", "lengthValue", "9",
         "Please, enter a number for the File Name Length rule"},
        {"File Hash", "Equals", "ruleDigest", "abc", "A SHA-256 digest is 64 hex digits"},
        {"Binary Pattern", "Contains", "rulePattern", "4G",
         "The binary pattern must be hex digits, two per byte"},
        {"Binary Pattern", "Contains", "rulePosition", "-1",
         "The pattern position must be a byte offset (empty for any position)"},
        {"File Attributes", "Equals", "ruleAttributes", "Read-Only Shiny", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        ZOT_SearchRuleControl control(nullptr, nullptr, nullptr, nullptr);
        control.show();
        // The type goes first because it decides which operators the box offers; an operator
        // picked earlier could be missing from the new type's list.
        ASSERT_TRUE(Fill(&control, "ruleType", c.type));
        ASSERT_TRUE(Fill(&control, "ruleOperator", c.op));
        // A valid pattern is put in beforehand, so that the position is the only thing left to
        // refuse.
        if (std::string(c.field) == "rulePosition") Fill(&control, "rulePattern", "4D");
        ASSERT_TRUE(Fill(&control, c.field, c.text));
        // While this object lives, prompts are recorded and not shown, so Validate returns without
        // anyone pressing a button.
        GuiPromptScript prompts;
        EXPECT_EQ(0, control.Validate(&control, 1));
        ASSERT_EQ(1u, prompts.GetAsked().size());
        EXPECT_EQ("Message", prompts.GetAsked()[0].title);
        if (c.message) {
            // A find result of 0 means the text begins with the expected words; details may follow
            // them.
            EXPECT_EQ(0u, prompts.GetAsked()[0].text.toStdString().find(c.message))
                << prompts.GetAsked()[0].text.toStdString();
        }
        EXPECT_FALSE(control.GetLastError().empty());
        // Silent checks ask nothing.
        EXPECT_EQ(0, control.Validate(&control, 0));
        // Still one prompt, the one from the first call: passing 0 returns the verdict without
        // telling the user.
        EXPECT_EQ(1u, prompts.GetAsked().size());
        ZOT_SearchRuleList list;
        // For these three fields the test makes no statement about AddRule. For the others, such
        // as a size of "12x" or a position of -1, AddRule must return 0.
        if (std::string(c.field) != "ruleValue" && std::string(c.field) != "ruleDigest" &&
            std::string(c.field) != "rulePattern") {
            EXPECT_EQ(0, control.AddRule(&list)) << "a value that makes no rule is not added";
        }
    }
}

// A refused SetRule, whether for a nested list or for null, must leave the line usable: GetRule
// still returns a rule of the type the control started with, as no type is chosen here.
TEST(ZOT_SearchRuleControlTest, ANestedListIsNotShownOnALine) {
    ZOT_SearchRuleControl control(nullptr, nullptr, nullptr, nullptr);
    Fill(&control, "ruleValue", "*.keep");
    ZOT_SearchRuleList nested;
    EXPECT_EQ(0, ZOT_SearchRuleControl::CanShowRule(&nested));
    EXPECT_EQ(0, control.SetRule(&nested));
    EXPECT_EQ(0, control.SetRule(nullptr));
    ZOT_SearchRule* rule = control.GetRule();
    ASSERT_NE(nullptr, rule);
    EXPECT_EQ(ZOT_RULE_NAME, rule->GetRuleType());
    ZOT_SearchRuleList list;
    ASSERT_EQ(1, control.AddRule(&list));
    // The same line is added twice without a change in between. Two different data pointers at
    // head and tail show that AddRule gives the list a rule of its own each time.
    ASSERT_EQ(1, control.AddRule(&list));
    EXPECT_EQ(2u, list.GetRuleCount());
    EXPECT_NE(list.GetRuleList()->GetHead()->GetData(), list.GetRuleList()->GetTail()->GetData()) << "copies";
}

// The signal must come exactly once for one key press, so a count of 2 from a doubled connection
// fails as much as a lost one.
TEST(ZOT_SearchRuleControlTest, ReturnInAValueEditorIsSignalled) {
    ZOT_SearchRuleControl control(nullptr, nullptr, nullptr, nullptr);
    control.show();
    QSignalSpy spy(&control, &ZOT_SearchRuleControl::ReturnPressed);
    QTest::keyClick(control.findChild<QLineEdit*>("ruleValue"), Qt::Key_Return);
    EXPECT_EQ(1, spy.count());
}

} // namespace rule_control_test
