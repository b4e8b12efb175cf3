/*
 * Tests the web form for search rules: reading posted fields into a rule, showing the rule again,
 * and choosing operators, row styles, icons and labels. A rule comes from the factory, gets its
 * operator, and then takes its value from a tree of posted fields through SetRuleValue. The result
 * is checked twice, by the rule's own text form and by GetRuleValue, which returns what the form
 * would show. Two tests walk the factory's catalogue, so the widgets are held to its list of types
 * and operators. Pages act as output buffers whose text is searched for messages and markup.
 */
#include "libqel/pages/ZOT_HttpRules.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/http/ZOT_HttpPage.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "qel/HttpToyApp.h"

#include <gmock/gmock.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

using testing::HasSubstr;
using testing::Not;

namespace {

// Takes over the object the factory returns. If creation fails the pointer is null and the failure
// is recorded, so callers that go on to use the rule need to check it.
std::unique_ptr<ZOT_SearchRule> MakeRule(uint32_t type, uint32_t id = 0) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRule* rule = nullptr;
    EXPECT_EQ(factory.CreateRule(type, &rule), 1) << type;
    if (rule) rule->SetRuleId(id);
    return std::unique_ptr<ZOT_SearchRule>(rule);
}

// The rule must derive from ZOT_SearchRuleOp: for another class the cast gives null and the call
// has no object to work on.
std::string ValueText(ZOT_SearchRule* rule) {
    std::string text;
    dynamic_cast<ZOT_SearchRuleOp*>(rule)->BuildValueText(&text);
    return text;
}

class WebRulesWidgetsTest : public ::testing::Test {
protected:
    // Declared before the widgets, which receive its address when they are built.
    HttpToyApp m_server;
    ZOT_HttpRules m_widgets{nullptr, nullptr, nullptr, &m_server, 1};
};

// What the form posts for every rule type, read into the rule and shown back unchanged.
TEST_F(WebRulesWidgetsTest, SetRuleValueRoundTripsEveryRuleType) {
    const std::string sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // The value, second and units strings are written exactly as the form posts them, and the same
    // strings must come back from GetRuleValue.
    struct Case {
        uint32_t type, op;
        std::string value, second, units;
        std::string text; // the rule's own text form afterwards
    };
    // The text form often differs from the input: type 7 with operator 5, "1", "5" and units "2"
    // becomes "MBytes(1...5)", and dates change slashes to colons. Type 26 carries its whole range
    // in the value field. The second value of type 12 is absent from its text, so only
    // GetRuleValue shows that it was kept.
    const std::vector<Case> table = {
        {1, 20, "report*.txt", "", "", "report*.txt"},
        {2, 10, "/srv/data", "", "", "/srv/data"},
        {3, 12, "/srv/data/a b.txt", "", "", "/srv/data/a b.txt"},
        {4, 0, "cache", "", "", "cache"},
        {5, 8, "draft", "", "", "draft"},
        {6, 0, "txt", "", "", "txt"},
        {7, 5, "1", "5", "2", "MBytes(1...5)"},
        {8, 3, "30", "", "0", "Days(30)"},
        {9, 6, "1", "2", "3", "Years(1...2)"},
        {10, 1, "2", "", "1", "Weeks(2)"},
        {11, 10, "Read-Only Hidden", "", "", "Read-Only Hidden"},
        {12, 0, "4D5A", "2", "", "4D5A"},
        {13, 10, "needle in it", "", "", "needle in it"},
        {14, 0, "Raster Images", "", "", "Raster Images"},
        {15, 0, "2024/06/15", "", "", "2024:06:15"},
        {16, 5, "2024/01/00", "2024/12/31", "", "2024:01:00...2024:12:31"},
        {17, 2, "2023/02/28", "", "", "2023:02:28"},
        {18, 0, "Canon", "", "", "Canon"},
        {21, 7, "root", "", "", "root"},
        {24, 5, "/home", "", "", "/home"},
        {25, 0, "build", "", "", "build"},
        {26, 5, "5...20", "", "", "5...20"},
        {32, 0, "staff", "", "", "staff"},
        {33, 0, "kept", "", "", "kept"},
        {34, 0, "kept", "", "", "kept"},
        {35, 0, "kept", "", "", "kept"},
        {39, 0, "SHA-256(" + sha + ")", "", "", "SHA-256(" + sha + ")"},
    };
    // Every type of the catalogue but the nested list is in the table.
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    // Collected so that a type added to the catalogue without a row in the table fails the test.
    std::set<uint32_t> covered;
    for (const Case& c : table)
        covered.insert(c.type);
    for (uint32_t i = 0; i < count; ++i) {
        if (catalog[i].ruleType == ZOT_RULE_LIST) continue;
        EXPECT_TRUE(covered.count(catalog[i].ruleType)) << catalog[i].ruleType;
    }

    for (const Case& c : table) {
        for (uint32_t flag : {0u, 1u}) {
            auto rule = MakeRule(c.type, 7);
            ASSERT_TRUE(rule);
            ASSERT_EQ(m_widgets.SetRuleOperator(rule.get(), c.op), 1);
            // With flag 1 the field names carry the rule's id, as in rule_value_7, so several
            // rules can share a form; with flag 0 they are bare. The foreign field added below is
            // rule_value_8 or rule_value_7, in both cases a name this call must not read.
            const std::string suffix = flag ? "_7" : "";
            ZOT_ConfigObj fields("PostData");
            fields.AddField(("rule_value" + suffix).c_str(), c.value);
            fields.AddField(("second_value" + suffix).c_str(), c.second);
            fields.AddField(("rule_units" + suffix).c_str(), c.units);
            // Fields of another rule on the same form are not read.
            fields.AddField(flag ? "rule_value_8" : "rule_value_7", std::string("other"));
            ZOT_HttpPage page;
            ASSERT_EQ(m_widgets.SetRuleValue(&page, rule.get(), &fields, flag), 1)
                << c.type << " " << page.GetDataBuffer();
            EXPECT_EQ(ValueText(rule.get()), c.text) << c.type << " flag " << flag;
            std::string value, second;
            // Starts at a value no row uses, so a GetRuleValue that left it untouched would fail.
            uint32_t units = 99;
            ASSERT_EQ(ZOT_HttpRules::GetRuleValue(rule.get(), &value, &second, &units), 1);
            EXPECT_EQ(value, c.value) << c.type;
            EXPECT_EQ(second, c.second) << c.type;
            // Types posted without units must report 0, not an empty or leftover unit.
            EXPECT_EQ(std::to_string(units), c.units.empty() ? "0" : c.units) << c.type;
        }
    }
}

TEST_F(WebRulesWidgetsTest, RefusedValuesLeaveTheRuleAsItWas) {
    struct Case {
        uint32_t type, op;
        std::string value, second, units;
        std::string message;
    };
    // Each row breaks one thing: text for a size, an unknown unit, a negative number, month 13, a
    // position that is not a number, and an unknown attribute word. In the date row the second
    // date is valid, yet nothing may be taken from the pair.
    const std::vector<Case> table = {
        {7, 0, "abc", "", "1", "invalid size number"},
        {7, 0, "1", "", "9", "Invalid value units - 9"},
        {8, 0, "-3", "", "0", "invalid number"},
        {17, 5, "2024/13/01", "2024/12/01", "", "date must be written as YYYY/MM/DD"},
        {12, 0, "4D5A", "x", "", "Invalid pattern position - x"},
        {11, 0, "Shiny", "", "", "Shiny"},
    };
    for (const Case& c : table) {
        auto rule = MakeRule(c.type);
        m_widgets.SetRuleOperator(rule.get(), c.op);
        // Taken after the operator is set, so a change the operator makes to the text is not
        // mistaken for one made by the refused value.
        const std::string before = ValueText(rule.get());
        ZOT_ConfigObj fields("PostData");
        fields.AddField("rule_value", c.value);
        fields.AddField("second_value", c.second);
        fields.AddField("rule_units", c.units);
        ZOT_HttpPage page;
        page.SetWebData(nullptr);
        EXPECT_EQ(m_widgets.SetRuleValue(&page, rule.get(), &fields, 0), 0) << c.type;
        EXPECT_THAT(std::string(page.GetDataBuffer()), HasSubstr(c.message)) << c.type;
        EXPECT_EQ(ValueText(rule.get()), before) << c.type;
    }
}

// The operator list of every offered type is the catalogue's; a stored operator outside it stays offered.
TEST_F(WebRulesWidgetsTest, OperatorsComeFromTheCatalogue) {
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const tagZOT_SEARCH_RULE_FACTORY& entry = catalog[i];
        if (entry.ruleType == ZOT_RULE_LIST) continue;
        auto rule = MakeRule(entry.ruleType);
        ZOT_HttpPage page;
        ASSERT_TRUE(page.OpenPage("x"));
        ASSERT_EQ(m_widgets.ShowRuleOperator(&page, rule.get()), 1);
        // Gathers the offered operators as bits to match the catalogue's mask: options 0 and 3
        // would give 1 + 8 = 9. The shift needs operator numbers below 32.
        uint32_t offered = 0;
        const std::string text = page.GetDataBuffer();
        // Stops at the closing quote of the value, so it matches options with and without
        // "selected" after it.
        std::regex option("<option value='([0-9]+)'");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator();
             ++it)
            offered |= 1u << std::stoul((*it)[1]);
        EXPECT_EQ(offered, entry.operators) << entry.ruleType;
    }
    // The regular expression operator, number 19, is not in the catalogue's set for sizes. It must
    // still appear, selected, or the form would show a different operator from the one stored.
    auto size = MakeRule(ZOT_RULE_SIZE);
    size->SetRuleOperator(ZOT_OP_REGEX);
    ZOT_HttpPage page;
    ASSERT_TRUE(page.OpenPage("x"));
    m_widgets.ShowRuleOperator(&page, size.get());
    EXPECT_THAT(std::string(page.GetDataBuffer()), HasSubstr("<option value='19' selected>RegEx</option>"));
}

TEST_F(WebRulesWidgetsTest, StylesByTypeAndOperator) {
    struct Case {
        uint32_t type, op;
        const char *valueRow, *unitsRow, *secondRow;
    };
    const char* row = "display: table-row;";
    const char* none = "display: none;";
    // Type 7 shows the units, and operator 5 adds the second value. Operators 14 and 17 hide all
    // three rows for types 8 and 10, while 18 keeps value and units for type 9. Type 12 shows its
    // second row even with operator 0, because that row holds the position, and type 18 has none
    // even with operator 5.
    const std::vector<Case> table = {
        {1, 0, row, none, none},   {7, 0, row, row, none},     {7, 5, row, row, row},
        {8, 14, none, none, none}, {10, 17, none, none, none}, {9, 18, row, row, none},
        {9, 6, row, row, row},     {12, 0, row, none, row},    {16, 5, row, none, row},
        {24, 6, row, none, row},   {24, 0, row, none, none},   {18, 5, row, none, none},
    };
    for (const Case& c : table) {
        EXPECT_STREQ(ZOT_HttpRules::GetValueRowStyle(c.type, c.op), c.valueRow) << c.type << "/" << c.op;
        EXPECT_STREQ(ZOT_HttpRules::GetUnitsRowStyle(c.type, c.op), c.unitsRow) << c.type << "/" << c.op;
        EXPECT_STREQ(ZOT_HttpRules::GetSecondValueStyle(c.type, c.op), c.secondRow) << c.type << "/" << c.op;
    }
    EXPECT_STREQ(ZOT_HttpRules::GetSecondValueDescription(12), "Position");
    EXPECT_STREQ(ZOT_HttpRules::GetSecondValueDescription(7), "To");
    // These types show the selection list, with the text entry at 208px beside it; type 1 below
    // hides the list.
    for (uint32_t type : {0u, 11u, 14u}) {
        EXPECT_STREQ(ZOT_HttpRules::GetValueEntryStyle(type), "width: 208px;");
        EXPECT_STREQ(ZOT_HttpRules::GetSelectValueStyle(type), "display: inline;");
    }
    EXPECT_STREQ(ZOT_HttpRules::GetSelectValueStyle(1), "display: none;");
    EXPECT_STREQ(ZOT_HttpRules::GetRuleIcon(5), "name_16px.png");
    EXPECT_STREQ(ZOT_HttpRules::GetRuleIcon(33), "options_16px.png");
    // An unknown type gets the fallback icon, just as type 32 below gets the general label "Rule
    // Value".
    EXPECT_STREQ(ZOT_HttpRules::GetRuleIcon(99), "ask_16px.png");
    EXPECT_STREQ(ZOT_HttpRules::GetRuleValueDescription(5), "File Name");
    EXPECT_STREQ(ZOT_HttpRules::GetRuleValueDescription(32), "Rule Value");
}

TEST_F(WebRulesWidgetsTest, RuleFormEscapesValues) {
    auto rule = MakeRule(ZOT_RULE_NAME);
    ZOT_ConfigObj fields("PostData");
    // The quote and bracket at the start would close a single-quoted attribute and its tag if
    // written out as they are.
    fields.AddField("rule_value", std::string("a'><script>x</script>"));
    ZOT_HttpPage page;
    // The value is accepted unchanged; the escaping is expected when ShowRule writes it into the
    // page.
    ASSERT_EQ(m_widgets.SetRuleValue(&page, rule.get(), &fields, 0), 1);
    ASSERT_TRUE(page.OpenPage("x"));
    ASSERT_EQ(m_widgets.ShowRule(&page, rule.get()), 1);
    const std::string text = page.GetDataBuffer();
    EXPECT_THAT(text, Not(HasSubstr("<script>x")));
    EXPECT_THAT(text, HasSubstr("&lt;script&gt;"));
    // The rest of the form must survive the odd value, so the type and operator fields are looked
    // for as well.
    EXPECT_THAT(text, HasSubstr("name='rule_type'"));
    EXPECT_THAT(text, HasSubstr("name='rule_operator'"));
}

} // namespace
