// The rule-set dialog edits a copy: lists are added through the name entry, emptied lists are refused,
// and only UpdateSet changes the caller's set.
#include "libqeg/rules/ZOT_SearchRulesSetDlg.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/model/ZOT_SearchRuleSet.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <string>

namespace search_rules_set_dlg_test {

using namespace modal_driver;

// The list and the factory are locals that end with this call, while the set is read later, so the
// set cannot depend on either of them. A failing ASSERT leaves only this helper; the calling test
// goes on with a set that lacks the list.
void AddPatternList(ZOT_SearchRuleSet* set, const char* name, const char* pattern) {
    ZOT_SearchRuleList list;
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRule* rule = nullptr;
    ASSERT_TRUE(list.AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleOperator(ZOT_OP_WILDCARD);
    std::string why;
    ASSERT_TRUE(static_cast<ZOT_SearchRuleOp*>(rule)->SetValueText(pattern, &why));
    ASSERT_TRUE(set->AddRuleList(name, &list));
}

// Joins the names in position order, which lets one comparison check both content and order. Two
// lists give "Logs,Texts", an empty set gives an empty string.
std::string Names(const ZOT_SearchRuleSet& set) {
    std::string out;
    for (uint32_t i = 0; i < set.Count(); ++i)
        out += std::string(i ? "," : "") + set.GetItemNameByPos(i);
    return out;
}

TEST(ZOT_SearchRulesSetDlg, ShowsTheListsAndWritesBackOnlyThroughUpdateSet) {
    ZOT_SearchRuleSet set;
    AddPatternList(&set, "Logs", "*.log");
    AddPatternList(&set, "Texts", "*.txt");
    ZOT_SearchRulesSetDlg dialog(nullptr, nullptr, nullptr, nullptr, "Custom File Filters", "Custom Filter");
    // FillDialog has to come before the names are read, as the constructor is not given the set.
    ASSERT_EQ(1, dialog.FillDialog(&set));
    ASSERT_EQ(dialog.GetNames()->count(), 2);
    EXPECT_EQ(dialog.GetNames()->item(1)->text(), "Texts");
    EXPECT_NE(dialog.findChild<QWidget*>("rules"), nullptr);

    // Added through the entry window, as a user does it.
    dialog.show();
    // The handler is set up before the button is pressed because the entry window is modal: Press
    // does not return until that window has been closed.
    WhenModal([](QWidget* entry) {
        Fill(entry, "entry0", "Images");
        Press(entry, "ok");
    });
    Press(&dialog, "addList");
    ASSERT_EQ(dialog.GetNames()->count(), 3);
    // A newly added list becomes the current one, so what the user does next applies to it.
    EXPECT_EQ(dialog.GetNames()->currentItem()->text(), "Images");
    // The dialog works on a copy.
    EXPECT_EQ(Names(set), "Logs,Texts");
    // A name already there is refused with a message.
    GuiPromptScript prompts;
    // Both refusals are checked by return value: a name already taken, and one made of blanks
    // only. The final "Logs,Texts,Images" confirms that neither left an entry behind.
    EXPECT_EQ(0, dialog.AddList("Logs"));
    EXPECT_EQ(0, dialog.AddList("  "));

    // "Images" has no rules yet and is written all the same, so the check for empty lists belongs
    // to the OK button and not to UpdateSet.
    ASSERT_EQ(1, dialog.UpdateSet(&set));
    EXPECT_EQ(Names(set), "Logs,Texts,Images");
    ZOT_SearchRuleList* texts = nullptr;
    ASSERT_TRUE(set.GetRuleList("Texts", &texts));
    // The rule inside "Texts" has made the whole way into the dialog's copy and back.
    EXPECT_EQ(texts->GetRuleCount(), 1u);
}

TEST(ZOT_SearchRulesSetDlg, AnEmptyListIsRefusedAtOk) {
    ZOT_SearchRuleSet set;
    AddPatternList(&set, "Logs", "*.log");
    ZOT_SearchRulesSetDlg dialog(nullptr, nullptr, nullptr, nullptr, "Custom File Filters", "Custom Filter");
    ASSERT_EQ(1, dialog.FillDialog(&set));
    ASSERT_EQ(1, dialog.AddList("Empty"));
    GuiPromptScript prompts;
    dialog.show();
    Press(&dialog, "ok");
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Custom Filter \"Empty\" has no rules.");
    // Rejected is also what QDialog reports before it has been closed at all, so the visibility
    // check is what shows that the dialog stayed open.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.isVisible());
    Shot(&dialog, "qeg", "rules_set_dialog");
    // Deleting it lets OK through.
    Press(&dialog, "deleteList");
    // The button deletes the current list, which is "Empty" as the one added last. Only "Logs"
    // with its one rule remains, so the same OK now passes.
    Press(&dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace search_rules_set_dlg_test
