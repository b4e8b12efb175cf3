// The criteria dialog shows a command's rules and options and writes back only those; an invalid or
// missing rule keeps it open.
#include "libqeg/find/ZOT_FindDialog.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "qel/RuleEvalTestUtil.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <string>
#include <vector>

using namespace modal_driver;

namespace find_dialog_test {

// Every rule of the list, nested lists included, as "<id> <descriptor>" in order.
void Describe(const ZOT_SearchRuleList* list, const std::string& prefix, std::vector<std::string>* out) {
    // The walk covers the items inside the list and not the list itself, so the outer list's own
    // logic never shows up in the output. Callers that care about it compare GetRuleLogic
    // separately.
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        // The buffer is cleared for each item, so a descriptor cannot carry over text from the
        // rule before it.
        char text[512] = {};
        item->GetData()->BuildRuleDescriptor(text, sizeof(text));
        out->push_back(prefix + std::to_string(item->GetId()) + " " + text);
        // The cast yields null for a plain rule, which ends the recursion there. A nested list has
        // already been written as a line of its own; its rules follow with its id in front, so
        // rule 0 inside list 1 starts with "1.0 ".
        if (auto* nested = dynamic_cast<const ZOT_SearchRuleList*>(item->GetData()))
            Describe(nested, prefix + std::to_string(item->GetId()) + ".", out);
    }
}
// Starts the recursion with an empty prefix, so top-level rules carry bare ids such as "0 name
// WILDCARD *.log". Comparing the two vectors checks number, order, ids and nesting at once.
std::vector<std::string> Describe(const ZOT_SearchCommand& command) {
    std::vector<std::string> out;
    Describe(command.GetSearchRules(), "", &out);
    return out;
}

// A command to be written into: the parts the dialog must not touch are set.
void PrepareTarget(ZOT_SearchCommand* target) {
    // This has to be a void function because ASSERT_TRUE returns from it on failure. Such a
    // failure is recorded, but it leaves only this helper and the calling test goes on.
    target->SetName("Kept Name");
    target->AddInputDir("/kept/input");
    target->SetReportTitle("Kept Title");
    // This bit lies outside the flags the dialog shows, so it must survive both a successful and a
    // refused write.
    target->SetSearchFlags(0x100);
    // The old rule serves both outcomes: a successful write has to replace it, not append to it,
    // and a refused one has to leave it in place.
    ASSERT_TRUE(rule_eval_test::ImportRules("<name op='WILDCARD'>*.old</name>", target->GetSearchRules()));
}

TEST(ZOT_FindDialog, FillThenGetGivesBackTheCriteriaAndNothingElse) {
    struct Case {
        const char* rulesXml;
        uint32_t flags;
        uint32_t maxResults;
    };
    // The cases vary the outer logic (OR, AND, NOR), the depth of the rules, the number of shown
    // flags (none, one, two) and the result limit, down to 1.
    const Case cases[] = {
        {"<rules logic='OR'><name op='WILDCARD'>*.log</name></rules>", 0, 100000},
        {"<rules logic='AND'><name op='WILDCARD'>*.iso</name><size op='GT'>MBytes(700)</size></rules>",
         ZOT_SEARCH_SHOW_USER_NAMES, 25},
        {"<rules logic='NOR'><size op='IN'>Bytes(0...1024)</size>"
         "<rules logic='AND'><name op='BW'>tmp</name><size op='EQ'>Bytes(0)</size></rules></rules>",
         ZOT_SEARCH_SHOW_MATCHING_RULE | ZOT_SEARCH_SHOW_MATCHING_DATA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rulesXml);
        ZOT_SearchCommand source;
        ASSERT_TRUE(rule_eval_test::ImportRules(c.rulesXml, source.GetSearchRules()));
        source.SetSearchFlags(c.flags);
        source.SetMaxSearchResult(c.maxResults);
        ZOT_FindDialog dialog(nullptr);
        // Filling comes first because GetSearchData answers 0 on a dialog that was never filled.
        ASSERT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, &source, "Batch Search"), 1);
        EXPECT_EQ(dialog.windowTitle(), "Batch Search");
        // Only the top level of the tree is counted here; rules inside a nested list are covered
        // by the Describe comparison below.
        EXPECT_EQ(dialog.GetRulesWidget()->GetTree()->topLevelItemCount(),
                  static_cast<int>(source.GetSearchRules()->GetRuleCount()));

        ZOT_SearchCommand target;
        PrepareTarget(&target);
        ASSERT_EQ(dialog.GetSearchData(&target), 1);
        EXPECT_EQ(Describe(target), Describe(source));
        // The outer logic needs its own check, since two lists with equal rules but different
        // logic give the same Describe output.
        EXPECT_EQ(target.GetSearchRules()->GetRuleLogic(), source.GetSearchRules()->GetRuleLogic());
        EXPECT_EQ(target.GetMaxSearchResult(), c.maxResults);
        // The flags shown are the source's; a flag the dialog does not show stays the target's.
        EXPECT_EQ(target.GetSearchFlags(), c.flags | 0x100u);
        EXPECT_STREQ(target.GetName(), "Kept Name");
        EXPECT_STREQ(target.GetReportTitle(), "Kept Title");
        // The count is asserted before GetHead is dereferenced, and it also shows that the dialog
        // added no directory of its own.
        ASSERT_EQ(target.GetInputs()->Count(), 1u);
        EXPECT_STREQ(target.GetInputs()->GetHead()->GetName(), "/kept/input");
    }
}

// What the user changes in the widgets is what GetSearchData writes; the source command is untouched
// until then.
TEST(ZOT_FindDialog, EditsInTheWidgetsReachTheCommandOnlyThroughGetSearchData) {
    ZOT_SearchCommand source;
    ASSERT_TRUE(rule_eval_test::ImportRules("<rules logic='OR'><name op='WILDCARD'>*.log</name></rules>",
                                            source.GetSearchRules()));
    ZOT_FindDialog dialog(nullptr);
    ASSERT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, &source, "Search Files"), 1);
    ASSERT_TRUE(Fill(&dialog, "ruleLogic", "Match All Rules"));
    ASSERT_TRUE(Fill(&dialog, "maxResults", "500"));
    ASSERT_TRUE(Fill(&dialog, "showRule", "1"));
    // A second rule added through the rules editor.
    WhenModal([](QWidget* d) {
        Fill(d, "ruleType", "File Size");
        Fill(d, "ruleOperator", "Greater Than");
        Fill(d, "sizeValue", "3");
        Fill(d, "sizeUnit", "MBytes");
        Press(d, "OK");
    });
    // With no current item the new rule lands at the top level, after the existing one. The bare
    // id 1 in the expected text below depends on this.
    dialog.GetRulesWidget()->GetTree()->setCurrentItem(nullptr);
    dialog.GetRulesWidget()->AddRule();
    // The edited tree now holds two rules while the source still has its single one, so the dialog
    // works on its own copy.
    EXPECT_EQ(source.GetSearchRules()->GetRuleCount(), 1u);

    ZOT_SearchCommand target;
    ASSERT_EQ(dialog.GetSearchData(&target), 1);
    EXPECT_EQ(Describe(target), (std::vector<std::string>{"0 name WILDCARD *.log", "1 size GT MBytes(3)"}));
    EXPECT_EQ(target.GetSearchRules()->GetRuleLogic(), static_cast<uint32_t>(ZOT_LOGIC_AND));
    EXPECT_EQ(target.GetMaxSearchResult(), 500u);
    // The target is new and has no foreign flag to keep, so exact equality holds here without the
    // 0x100 of the first test.
    EXPECT_EQ(target.GetSearchFlags(), static_cast<uint32_t>(ZOT_SEARCH_SHOW_MATCHING_RULE));
}

// A rule the engine would refuse, or no rule at all: the search button says why and the dialog stays
// up; GetSearchData refuses and leaves the target as it was.
TEST(ZOT_FindDialog, InvalidOrMissingRulesKeepTheDialogOpen) {
    struct Case {
        bool withRule;
        const char* message;
    };
    const Case cases[] = {
        {true, "Rule 0.0: File Name rule needs a value"},
        {false, "Please, specify at least one file search rule."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ZOT_SearchCommand source;
        if (c.withRule) {
            // The factory lives only in this block, while the rule it makes stays in the source's
            // list and is read later by the dialog. The rule never gets a value, which is what the
            // first message complains about.
            ZOT_SearchRuleFactory factory(nullptr, 1);
            ZOT_SearchRule* rule = nullptr;
            ASSERT_TRUE(
                source.GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
        }
        GuiPromptScript prompts;
        ZOT_FindDialog dialog(nullptr);
        // Filling succeeds even with a bad or empty rule list; the rules are judged when the user
        // accepts or when GetSearchData is called.
        ASSERT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, &source, "Search Files"), 1);
        bool stayedOpen = false;
        // Visibility is read between the two presses, because Cancel hides the dialog. Without
        // that last press exec would not return.
        WhenModal([&](QWidget* d) {
            Press(d, "acceptButton");
            stayedOpen = d->isVisible();
            Press(d, "cancelButton");
        });
        // Rejected can only come from the Cancel press; had the search button been let through,
        // exec would have ended with an accepted result.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_TRUE(stayedOpen);
        // Exactly one prompt means that the search button explained itself once and Cancel added
        // nothing.
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(), c.message);

        ZOT_SearchCommand target;
        PrepareTarget(&target);
        // The check is repeated here and not left to the button, so a caller that ignores the
        // result of exec still gets no bad rules.
        EXPECT_EQ(dialog.GetSearchData(&target), 0);
        EXPECT_EQ(Describe(target), (std::vector<std::string>{"0 name WILDCARD *.old"}));
        EXPECT_EQ(target.GetSearchFlags(), 0x100u);
    }
}

// The order matters: a refused fill without a command leaves the dialog unfilled, so the later
// fill with a source succeeds. Only after that success is a further fill refused.
TEST(ZOT_FindDialog, RefusesToFillWithoutACommandOrTwice) {
    ZOT_FindDialog dialog(nullptr);
    EXPECT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, nullptr, "Search Files"), 0);
    ZOT_SearchCommand target;
    EXPECT_EQ(dialog.GetSearchData(&target), 0);
    ZOT_SearchCommand source;
    ASSERT_TRUE(rule_eval_test::ImportRules("<name op='WILDCARD'>*</name>", source.GetSearchRules()));
    EXPECT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, &source, "Search Files"), 1);
    EXPECT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, &source, "Search Files"), 0);
}

TEST(ZOT_FindDialog, Picture) {
    ZOT_SearchCommand source;
    ASSERT_TRUE(rule_eval_test::ImportRules(
        "<rules logic='AND'><name op='WILDCARD'>*.iso</name><size op='GT'>MBytes(700)</size>"
        "<rules logic='OR'><name op='BW'>backup</name><name op='EW'>.bak</name></rules></rules>",
        source.GetSearchRules()));
    ZOT_FindDialog dialog(nullptr);
    ASSERT_EQ(dialog.FillDialog(nullptr, nullptr, nullptr, &source, "Batch Search"), 1);
    std::string path;
    // The picture is taken once the dialog is visible, and closing it lets exec return. The path
    // is set inside exec, so it stays empty if the script did not run or no picture was made.
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        path = Shot(d, "qeg", "ZOT_FindDialog");
        d->close();
    });
    dialog.exec();
    EXPECT_FALSE(path.empty());
}

} // namespace find_dialog_test
