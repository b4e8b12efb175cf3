// The rules tree edits its list in place: add, edit (same place, same id), nested lists, delete.
#include "libqeg/rules/ZOT_SearchRules.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <string>
#include <vector>

using namespace modal_driver;

namespace search_rules_test {

// One line per rule in list order, with the id in front, as in "1 name WILDCARD *.b". Position and
// id can thus be checked together. A nested list takes a single line; its own rules need a
// separate call.
std::vector<std::string> Describe(ZOT_SearchRuleList* list) {
    std::vector<std::string> out;
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        char text[512];
        item->GetData()->BuildRuleDescriptor(text, sizeof(text));
        out.push_back(std::to_string(item->GetId()) + " " + text);
    }
    return out;
}

// The rule stays in the list that created it, so the pointer is only borrowed here to set operator
// and pattern. Ids follow the order of the calls: 0 for the first rule, 1 for the second.
void AddNameRule(ZOT_SearchRuleList* list, const char* pattern) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRule* rule = nullptr;
    ASSERT_TRUE(list->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleOperator(ZOT_OP_WILDCARD);
    std::string why;
    ASSERT_TRUE(static_cast<ZOT_SearchRuleOp*>(rule)->SetValueText(pattern, &why));
}

TEST(ZOT_SearchRulesTest, AddEditNestAndDeleteInPlace) {
    ZOT_SearchRuleList rules;
    AddNameRule(&rules, "*.a");
    AddNameRule(&rules, "*.b");
    // The widget works on this very list through the pointer, so the list is declared first and
    // thereby outlives it.
    ZOT_SearchRules widget(nullptr, nullptr, nullptr, nullptr, &rules, "Rules", 1);
    ASSERT_EQ(1, widget.UpdateWidget());
    QTreeWidget* tree = widget.GetTree();
    ASSERT_EQ(2, tree->topLevelItemCount());
    GuiPromptScript prompts;

    // Edit the first rule: it keeps its place and id. An invalid value is refused first.
    tree->setCurrentItem(tree->topLevelItem(0));
    // One handler covers both attempts: the refused OK leaves the dialog open, so the same window
    // can be corrected and confirmed. The handler is set before EditRule, which blocks until the
    // dialog closes.
    WhenModal([](QWidget* d) {
        Fill(d, "ruleValue", "");
        Press(d, "OK");
        EXPECT_TRUE(d->isVisible());
        Fill(d, "ruleValue", "*.edited");
        Press(d, "OK");
    });
    widget.EditRule();
    ASSERT_EQ(1u, prompts.GetAsked().size());
    EXPECT_EQ("File Name rule needs a value", prompts.GetAsked()[0].text.toStdString());
    EXPECT_EQ((std::vector<std::string>{"0 name WILDCARD *.edited", "1 name WILDCARD *.b"}),
              Describe(&rules));

    // A nested list under the top, then a size rule into it.
    tree->clearSelection();
    // Without a current item the new list goes to the top level and not under a selected rule.
    tree->setCurrentItem(nullptr);
    WhenModal([](QWidget* d) {
        Fill(d, "ruleLogic", "Match All Rules");
        Press(d, "OK");
    });
    widget.AddList();
    ASSERT_EQ(3u, rules.GetRuleCount());
    auto* nested = dynamic_cast<ZOT_SearchRuleList*>(rules.GetRuleList()->GetTail()->GetData());
    ASSERT_NE(nullptr, nested);
    EXPECT_EQ(ZOT_LOGIC_AND, nested->GetRuleLogic());
    // The new list is now the current item, and the next AddRule relies on that to put the size
    // rule inside it.
    EXPECT_EQ(nested, widget.GetCurrentRule());
    WhenModal([](QWidget* d) {
        Fill(d, "ruleType", "File Size");
        Fill(d, "ruleOperator", "Greater Than");
        Fill(d, "sizeValue", "3");
        Fill(d, "sizeUnit", "MBytes");
        Press(d, "OK");
    });
    widget.AddRule();
    // The size rule gets id 0 although the outer list has used that id too: ids are counted per
    // list.
    EXPECT_EQ((std::vector<std::string>{"0 size GT MBytes(3)"}), Describe(nested));
    EXPECT_EQ(1, tree->topLevelItem(2)->childCount());

    // Cancel adds nothing; delete takes the current rule out of its own list.
    tree->setCurrentItem(tree->topLevelItem(1));
    WhenModal([](QWidget* d) { Press(d, "Cancel"); });
    widget.AddRule();
    // The count of the outer list is still 3: rules 0 and 1 and the nested list.
    EXPECT_EQ(3u, rules.GetRuleCount());
    tree->setCurrentItem(tree->topLevelItem(2)->child(0));
    widget.DeleteRule();
    EXPECT_EQ(0u, nested->GetRuleCount());
    tree->setCurrentItem(tree->topLevelItem(0));
    widget.DeleteRule();
    // Ids are not renumbered after a deletion. With rule 0 gone, the others keep 1 and 2, and the
    // nested list stays even though it is empty.
    EXPECT_EQ((std::vector<std::string>{"1 name WILDCARD *.b", "2 rules AND 0"}), Describe(&rules));
    EXPECT_EQ(2, tree->topLevelItemCount());
}

} // namespace search_rules_test
