// The command editor: sizes, lines and list, deferred removal, accepting and refusing, what it gives back.
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/rules/ZOT_InputsWidget.h"
#include "libqeg/rules/ZOT_SearchRuleControl.h"
#include "libqeg/rules/ZOT_SearchRuleControlEx.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrovg/editor/ZOT_SearchCommandDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

using namespace modal_driver;

namespace search_dlg_test {

// The order of the members matters: user is built with the address of config. The dialogs and
// commands are given pointers to these objects, so a test declares this first and lets it be
// destroyed last. Each test makes its own, so no setting carries over.
struct EditorObjects {
    QEL_Config config;
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj options{"Params"};
};

// A command with n name rules "*.r0" ... and one input folder.
void MakeCommand(ZOT_SearchCommand* command, int rules, bool withInput = true) {
    ZOT_SearchRuleFactory factory(command->GetUserOptions(), 1);
    for (int i = 0; i < rules; ++i) {
        ZOT_SearchRule* rule = nullptr;
        // A failed ASSERT returns from this helper, not from the calling test, which goes on with
        // a command that has fewer rules but is marked as failed.
        ASSERT_TRUE(
            command->GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
        rule->SetRuleOperator(ZOT_OP_WILDCARD);
        std::string why;
        ASSERT_TRUE(
            static_cast<ZOT_SearchRuleOp*>(rule)->SetValueText(("*.r" + std::to_string(i)).c_str(), &why));
    }
    // Set explicitly so that a test can check that the logic is still there after the lines have
    // turned into the list.
    command->GetSearchRules()->SetRuleLogic(ZOT_LOGIC_AND);
    // Without an input folder the command is in the state that validation refuses, which the tests
    // on missing and typed locations start from.
    if (withInput) command->AddInputDir("/srv/data");
    command->SetName("Editor test");
}

// Serialized and encoded form of the whole command, so that comparing two of them also notices a
// change in a setting that the test does not name. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value.
std::vector<uint8_t> Bytes(ZOT_SearchCommand* command) {
    ZOT_ConfigObj obj("Command");
    EXPECT_TRUE(command->Serialize(&obj));
    std::vector<uint8_t> out;
    EXPECT_TRUE(ZOT_ConfigCodec::Encode(obj, out));
    return out;
}

// The value texts of the rules of a list, in order.
std::vector<std::string> Values(const ZOT_SearchRuleList* rules) {
    std::vector<std::string> values;
    for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        std::string text;
        // The cast is not checked at run time, so this takes only lists whose rules derive from
        // ZOT_SearchRuleOp, such as the name rules of MakeCommand(). The test with a nested list
        // counts the rules instead.
        static_cast<ZOT_SearchRuleOp*>(item->GetData())->BuildValueText(&text);
        values.push_back(text);
    }
    return values;
}

// Replaces the whole text without key events, so it needs neither focus nor a visible dialog. Qt
// then signals textChanged but not textEdited.
void TypeInto(ZOT_SearchRuleControlEx* row, const char* text) {
    auto* edit = row->findChild<QLineEdit*>("ruleValue");
    ASSERT_NE(nullptr, edit);
    edit->setText(text);
}

// Up to five rules get a line each, and an empty command still gets one; from six on there are no
// lines and the list is shown. The heights step by 30 for a line: 282 for one, 282 + 4 * 30 = 402
// for five.
TEST(ZOT_SearchDlgTest, SizesFollowTheLinesAndTheList) {
    struct Case {
        int rules;
        int lines;
        bool list;
        int height;
        // Compared with the list's entries when the list is open; in the other cases it has no
        // effect.
        uint32_t listRules;
    };
    const Case cases[] = {
        {0, 1, false, 282, 0}, {1, 1, false, 282, 1}, {5, 5, false, 402, 5},
        {6, 0, true, 330, 6},  {9, 0, true, 330, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        EditorObjects s;
        ZOT_SearchCommand command(&s.user);
        MakeCommand(&command, c.rules);
        ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
        ASSERT_EQ(1, dialog.FillDialog());
        EXPECT_EQ(c.lines, dialog.GetRuleControlCount());
        EXPECT_EQ(c.list, dialog.GetRulesWidget() != nullptr);
        // The given sizes at the least: the lines' combo boxes and the locations' list may need more.
        EXPECT_GE(dialog.width(), 548);
        EXPECT_GE(dialog.height(), c.height);
        // The allowance of 40 stays far below the 120 that separate one line from five, so a
        // dialog that kept the size for five lines would fail with one.
        EXPECT_LE(dialog.height(), c.height + 40);
        if (c.list) {
            EXPECT_EQ(static_cast<int>(c.listRules), dialog.GetRulesWidget()->GetTree()->topLevelItemCount());
        }
        EXPECT_EQ("Editor test", dialog.windowTitle());
    }
}

// Two rules would fit into lines by their number; it is the kind of the second that brings up the
// list. The count of two at the end shows that the nested list also survives UpdateCommand().
TEST(ZOT_SearchDlgTest, ANestedListOpensTheListSoItIsKept) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 1);
    ZOT_SearchRuleFactory factory(&s.user, 1);
    // No pointer to the new rule is asked for: the nested list stays empty, as its presence is
    // enough here.
    ASSERT_TRUE(command.GetSearchRules()->AddRule(&factory, ZOT_RULE_LIST, nullptr, 0xFFFFFFFF, 0xFFFFFFFF));
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 0);
    ASSERT_EQ(1, dialog.FillDialog());
    EXPECT_NE(nullptr, dialog.GetRulesWidget());
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    EXPECT_EQ(2u, out.GetSearchRules()->GetRuleCount());
}

TEST(ZOT_SearchDlgTest, TheAddButtonOfTheFifthLineSwitchesToTheListOnce) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 2);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
    ASSERT_EQ(1, dialog.FillDialog());
    // Lines 0 and 1 show the command's rules; line 0 is edited; 2 gets a valid new rule, 3 an invalid
    // one (an empty name), 4 another valid one.
    TypeInto(dialog.GetRuleControl(0), "*.edited");
    // Two lines from the command and three new ones make five, the most that are shown as lines.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(nullptr, dialog.DoAddRuleControl());
    TypeInto(dialog.GetRuleControl(2), "*.new2");
    TypeInto(dialog.GetRuleControl(3), "");
    TypeInto(dialog.GetRuleControl(4), "*.new4");
    // Taken before the switch, to compare with the height of the list afterwards.
    const QSize fiveLines = dialog.size();
    EXPECT_GE(fiveLines.height(), 402);
    auto* add = dialog.GetRuleControl(4)->findChild<QToolButton*>("addRule");
    ASSERT_NE(nullptr, add);
    add->click();
    add->click(); // a second request before the switch changes nothing
    EXPECT_EQ(nullptr, dialog.GetRulesWidget()) << "the switch waits for the timer";
    // Waiting lets the event loop run, and with it the timer that carries out the switch.
    ASSERT_TRUE(WaitUntil([&] { return dialog.GetRulesWidget() != nullptr; }));
    EXPECT_EQ(0, dialog.GetRuleControlCount());
    EXPECT_GE(dialog.height(), 330);
    EXPECT_LT(dialog.height(), fiveLines.height()) << "the list takes the height of fewer lines";
    // The edited text replaces "*.r0", the empty fourth line is left out without a message, and
    // the rest keep their order: five lines become four rules.
    const std::vector<std::string> expected = {"*.edited", "*.r1", "*.new2", "*.new4"};
    // The switch stores the lines in the dialog's own command, which the list then shows.
    // UpdateCommand() has to give the same rules to the caller's object.
    EXPECT_EQ(expected, Values(dialog.GetPrivateCommand()->GetSearchRules()));
    EXPECT_EQ(4, dialog.GetRulesWidget()->GetTree()->topLevelItemCount());
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    EXPECT_EQ(expected, Values(out.GetSearchRules()));
    EXPECT_EQ(ZOT_LOGIC_AND, out.GetSearchRules()->GetRuleLogic());
}

TEST(ZOT_SearchDlgTest, ADeletedLineStaysDeletedInTheListAndInTheCommand) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 5);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
    ASSERT_EQ(1, dialog.FillDialog());
    const int fiveLines = dialog.height();
    // The button belongs to the line it deletes. Removing the line at once would destroy the
    // button while its click is still being handled, hence the wait for the timer.
    dialog.GetRuleControl(1)->findChild<QToolButton*>("deleteRule")->click();
    EXPECT_EQ(5, dialog.GetRuleControlCount()) << "removal waits for the timer";
    ASSERT_TRUE(WaitUntil([&] { return dialog.GetRuleControlCount() == 4; }));
    // Four lines: 282 + 3 * 30 = 372, one step below the 402 of five.
    EXPECT_GE(dialog.height(), 372);
    EXPECT_LT(dialog.height(), fiveLines) << "the dialog shrinks by the removed line";
    // Back to five lines, then the switch: the deleted rule does not come back.
    ASSERT_NE(nullptr, dialog.DoAddRuleControl());
    TypeInto(dialog.GetRuleControl(4), "*.r9");
    // With five lines present the call returns null instead of a sixth line and requests the
    // switch to the list, as the add button does.
    EXPECT_EQ(nullptr, dialog.DoAddRuleControl());
    ASSERT_TRUE(WaitUntil([&] { return dialog.GetRulesWidget() != nullptr; }));
    // "*.r1" must be absent although the command that opened the dialog still holds it; the new
    // rule stands last.
    const std::vector<std::string> listed = {"*.r0", "*.r2", "*.r3", "*.r4", "*.r9"};
    EXPECT_EQ(listed, Values(dialog.GetPrivateCommand()->GetSearchRules()));
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    EXPECT_EQ(listed, Values(out.GetSearchRules()));
}

TEST(ZOT_SearchDlgTest, UpdateCommandTakesTheLinesInOrder) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 3);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
    ASSERT_EQ(1, dialog.FillDialog());
    // Sends the line's own signal instead of clicking its button. The argument is the line's id,
    // which is not its index.
    emit dialog.GetRuleControl(1)->DeleteRuleControl(dialog.GetRuleControl(1)->GetId());
    ASSERT_TRUE(WaitUntil([&] { return dialog.GetRuleControlCount() == 2; }));
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    // The result comes from the lines that are left, in their order, while name and input folder
    // are taken over unchanged.
    EXPECT_EQ((std::vector<std::string>{"*.r0", "*.r2"}), Values(out.GetSearchRules()));
    EXPECT_STREQ("Editor test", out.GetName());
    EXPECT_EQ(1u, out.GetInputs()->Count());
}

TEST(ZOT_SearchDlgTest, DeferredRemovalOfAMissingIdChangesNothing) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 2);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
    ASSERT_EQ(1, dialog.FillDialog());
    auto* first = dialog.GetRuleControl(0);
    emit first->DeleteRuleControl(first->GetId());
    // From here on the former second line has index 0. The pointer to the first line must not be
    // used again, since that line has been removed.
    ASSERT_TRUE(WaitUntil([&] { return dialog.GetRuleControlCount() == 1; }));
    // The same id again, and an id never given: nothing moves.
    const QSize size = dialog.size();
    auto* second = dialog.GetRuleControl(0);
    emit second->DeleteRuleControl(77);
    // A timer started after the deferred removal's, with a longer delay, fires after it: nothing changed.
    bool removalRan = false;
    QTimer::singleShot(20, &dialog, [&] { removalRan = true; });
    ASSERT_TRUE(WaitUntil([&] { return removalRan; }));
    EXPECT_EQ(1, dialog.GetRuleControlCount());
    // The same object, not merely an equal line: a request that matches nothing must not rebuild
    // the lines either.
    EXPECT_EQ(second, dialog.GetRuleControl(0));
    EXPECT_EQ(size, dialog.size());
}

TEST(ZOT_SearchDlgTest, CancelAndEscapeLeaveTheCallersCommandByteIdentical) {
    for (const char* how : {"cancel", "escape"}) {
        SCOPED_TRACE(how);
        EditorObjects s;
        ZOT_SearchCommand command(&s.user);
        MakeCommand(&command, 3);
        // Taken before the dialog is constructed, so that a change made by the constructor or by
        // FillDialog() would show up too, not just one made by the edits.
        const std::vector<uint8_t> before = Bytes(&command);
        ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
        ASSERT_EQ(1, dialog.FillDialog());
        WhenModal([&](QWidget* d) {
            // The edits touch a rule, the logic and the locations, so a part that wrote through to
            // the caller's command would alter the bytes compared below.
            TypeInto(dialog.GetRuleControl(0), "*.changed");
            Fill(d, "ruleLogic", "Exclude Any Rules");
            Fill(d, "inputPath", "/elsewhere");
            Press(d, "addInput");
            if (std::string(how) == "cancel")
                Press(d, "cancelButton");
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        // Both ways out end exec() with 0, which is QDialog::Rejected.
        EXPECT_EQ(0, dialog.exec());
        EXPECT_EQ(before, Bytes(&command));
    }
}

// Return and the keypad's Enter are different keys in Qt, so both are tried. From within a line
// the key reaches the dialog because a QLineEdit passes Return on to its parent.
TEST(ZOT_SearchDlgTest, EnterAndReturnValidateAndAccept) {
    struct Case {
        const char* where; // "dialog" or "line"
        Qt::Key key;
    };
    for (const Case& c :
         {Case{"dialog", Qt::Key_Return}, Case{"dialog", Qt::Key_Enter}, Case{"line", Qt::Key_Return}}) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.key));
        EditorObjects s;
        GuiPromptScript prompts;
        ZOT_SearchCommand command(&s.user);
        MakeCommand(&command, 1);
        ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 0);
        ASSERT_EQ(1, dialog.FillDialog());
        WhenModal([&](QWidget* d) {
            QWidget* target = d;
            if (std::string(c.where) == "line")
                target = dialog.GetRuleControl(0)->findChild<QLineEdit*>("ruleValue");
            target->setFocus();
            QTest::keyClick(target, c.key);
        });
        EXPECT_EQ(1, dialog.exec());
        EXPECT_TRUE(prompts.GetAsked().empty());
        ZOT_SearchCommand out(&s.user);
        ASSERT_EQ(1, dialog.UpdateCommand(&out));
        // Opening, accepting and reading back must reproduce the command byte for byte, so filling
        // the lines may not normalize or drop anything in it.
        EXPECT_EQ(Bytes(&command), Bytes(&out)) << "nothing was edited";
    }
}

// Each case is refused with one exact message and leaves the dialog open. The typed location is
// trimmed before it is quoted: " logs/old " appears as "logs/old".
TEST(ZOT_SearchDlgTest, ValidateTellsWhatIsMissing) {
    struct Case {
        const char* name;
        int rules;
        bool input;
        // Runs on the filled dialog before it is shown. Empty where the command as given is
        // already what gets refused.
        std::function<void(ZOT_SearchDlg&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"no input", 1, false, nullptr, "Select one or more disks, directories or network shares to search."},
        {"typed, not a full path", 1, false,
         [](ZOT_SearchDlg& d) { Fill(d.GetInputsWidget(), "inputPath", " logs/old "); },
         "\"logs/old\" is not a location to search: type a full path (/folder) or a network share (//host/share)."},
        {"empty rule", 1, true, [](ZOT_SearchDlg& d) { TypeInto(d.GetRuleControl(0), ""); },
         "File Name rule needs a value"},
        {"bad regex", 1, true,
         [](ZOT_SearchDlg& d) {
             // The pattern "a(b" has three characters, and the missing parenthesis is noticed at
             // its end, hence the offset 3 in the message.
             Fill(d.GetRuleControl(0), "ruleOperator", "RegEx");
             TypeInto(d.GetRuleControl(0), "a(b");
         },
         "Invalid regular expression at offset 3: missing closing parenthesis"},
        {"no line left", 1, true,
         [](ZOT_SearchDlg& d) {
             emit d.GetRuleControl(0)->DeleteRuleControl(d.GetRuleControl(0)->GetId());
             // The removal is deferred, so the test waits until the line is gone; otherwise
             // accepting could still find its rule.
             ASSERT_TRUE(WaitUntil([&] { return d.GetRuleControlCount() == 0; }));
         },
         "Please, specify at least one file search rule."},
        {"empty list", 6, true,
         [](ZOT_SearchDlg& d) {
             for (int i = 0; i < 6; ++i) {
                 // The list closes up after each removal, so the first entry is made current anew
                 // each time; six rounds empty a list of six.
                 d.GetRulesWidget()->GetTree()->setCurrentItem(
                     d.GetRulesWidget()->GetTree()->topLevelItem(0));
                 d.GetRulesWidget()->DeleteRule();
             }
         },
         "Please, specify at least one file search rule."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorObjects s;
        GuiPromptScript prompts;
        ZOT_SearchCommand command(&s.user);
        MakeCommand(&command, c.rules, c.input);
        ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
        ASSERT_EQ(1, dialog.FillDialog());
        if (c.edit) c.edit(dialog);
        WhenModal([&](QWidget* d) {
            Press(d, "acceptButton");
            // Refused: the dialog is still open.
            EXPECT_TRUE(d->isVisible());
            // Ends exec() after the refusal; with the dialog left open the test would hang.
            Press(d, "cancelButton");
        });
        EXPECT_EQ(0, dialog.exec());
        // Exactly one prompt: validation stops at the first thing missing, and cancelling asks
        // nothing.
        ASSERT_EQ(1u, prompts.GetAsked().size());
        EXPECT_EQ("Message", prompts.GetAsked()[0].title);
        EXPECT_EQ(c.message, prompts.GetAsked()[0].text.toStdString());
        EXPECT_EQ(ZOT_PROMPT_INFORMATION, prompts.GetAsked()[0].kind);
    }
}

// The text is left in the edit field and "addInput" is not pressed, so accepting has to take it
// over by itself. The trailing slash is dropped on the way: "/srv/archive/" becomes
// "/srv/archive".
TEST(ZOT_SearchDlgTest, AFolderTypedWithoutAddIsSearched) {
    EditorObjects s;
    GuiPromptScript prompts;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 1, false);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 0);
    ASSERT_EQ(1, dialog.FillDialog());
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Fill(d, "inputPath", "/srv/archive/"));
        Press(d, "acceptButton");
    });
    EXPECT_EQ(QDialog::Accepted, dialog.exec());
    EXPECT_TRUE(prompts.GetAsked().empty());
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    ASSERT_EQ(1u, out.GetInputs()->Count());
    EXPECT_STREQ("/srv/archive", out.GetInputs()->GetHead()->GetName());
}

TEST(ZOT_SearchDlgTest, TheInputsDescriptionCountsDirectories) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 1, false);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 0);
    // The label has this general text until FillDialog() replaces it with the description of the
    // inputs.
    EXPECT_EQ("Search Files Using Multiple Search Criteria", dialog.GetStatusLabel()->GetText());
    ASSERT_EQ(1, dialog.FillDialog());
    EXPECT_EQ("Select Disks or Directories to Search", dialog.GetStatusLabel()->GetText());
    EXPECT_EQ(0u, dialog.GetStatusLabel()->GetKind());
    // The label is updated within the call, as no event loop runs between adding and checking. The
    // first input also moves the kind from 0 to 3.
    dialog.GetInputsWidget()->AddInput("/one");
    EXPECT_EQ("1 Directory Selected for Search", dialog.GetStatusLabel()->GetText());
    EXPECT_EQ(3u, dialog.GetStatusLabel()->GetKind());
    dialog.GetInputsWidget()->AddInput("//host/share");
    EXPECT_EQ("2 Directories Selected for Search", dialog.GetStatusLabel()->GetText());
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    ASSERT_EQ(2u, out.GetInputs()->Count());
    EXPECT_STREQ("//host/share", out.GetInputs()->GetTail()->GetName());
}

// The last constructor argument decides between saving (1) and searching (0). FillDialog() is not
// called, so this sees what the constructor alone sets up, with a command that was given no name.
TEST(ZOT_SearchDlgTest, AcceptButtonTextAndWidth) {
    for (int save : {0, 1}) {
        EditorObjects s;
        ZOT_SearchCommand command(&s.user);
        ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, save);
        auto* accept = dialog.findChild<QToolButton*>("acceptButton");
        ASSERT_NE(nullptr, accept);
        // Widgets get their final geometry when the window is shown, so the width is read after
        // this.
        dialog.show();
        EXPECT_EQ(save ? "Save" : "Search", accept->text());
        EXPECT_GE(accept->width(), save ? 62 : 70);
        EXPECT_EQ("Search Files", dialog.windowTitle());
        auto* logic = dialog.findChild<QComboBox*>("ruleLogic");
        ASSERT_EQ(5, logic->count());
        EXPECT_EQ("Match One Only", logic->itemText(2));
        EXPECT_EQ(dialog.findChild<QToolButton*>("cancelButton"), dialog.focusWidget());
    }
}

TEST(ZOT_SearchDlgTest, OptionsChangeOnlyWhatTheyShow) {
    EditorObjects s;
    ZOT_SearchCommand command(&s.user);
    MakeCommand(&command, 2);
    ZOT_SearchDlg dialog(nullptr, &s.config, &s.user, &s.options, &command, 1);
    ASSERT_EQ(1, dialog.FillDialog());
    // Edited before the options open: if closing them refilled the lines from the command, this
    // text would be lost and the last check would fail.
    TypeInto(dialog.GetRuleControl(0), "*.kept");
    WhenModal([&](QWidget* d) {
        // The inner steps are set up before the options button is pressed, because that press does
        // not return until the options dialog has been closed by its own button.
        WhenModal([](QWidget* options) {
            auto* tabs = options->findChild<QTabWidget*>("optionTabs");
            ASSERT_NE(nullptr, tabs);
            EXPECT_EQ(5, tabs->count()) << "no rules page";
            EXPECT_TRUE(Fill(options, "commandName", "Renamed"));
            EXPECT_TRUE(Fill(options, "maxSearchResults", "123"));
            // Finds the page through a widget on it instead of a fixed index, so the order of the
            // tabs may change. It relies on the list being a direct child of its page.
            tabs->setCurrentIndex(tabs->indexOf(options->findChild<QWidget*>("excludeList")->parentWidget()));
            EXPECT_TRUE(Fill(options, "excludePath", "/srv/data/cache"));
            EXPECT_TRUE(Press(options, "addExclude"));
            EXPECT_TRUE(Press(options, "okButton"));
        });
        Press(d, "optionsButton");
        Press(d, "acceptButton");
    });
    EXPECT_EQ(1, dialog.exec());
    ZOT_SearchCommand out(&s.user);
    ASSERT_EQ(1, dialog.UpdateCommand(&out));
    EXPECT_STREQ("Renamed", out.GetName());
    EXPECT_EQ(123u, out.GetMaxSearchResult());
    EXPECT_TRUE(out.IsExcludeDirExists("/srv/data/cache"));
    // One rule edited in its line and one left alone, both unaffected by the options.
    const std::vector<std::string> rules = {"*.kept", "*.r1"};
    EXPECT_EQ(rules, Values(out.GetSearchRules()));
}

} // namespace search_dlg_test
