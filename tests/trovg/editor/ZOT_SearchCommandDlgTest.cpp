// The options dialog: the caller's tabs only, and only what they show is written back.
#include "libtrovg/editor/ZOT_SearchCommandDlg.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

using namespace modal_driver;

namespace command_dlg_test {

struct Objects {
    QEL_Config config;
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj options{"Params"};
};

// Returns the tab titles in the order shown. count() also includes tabs that are merely hidden, so
// a match means the pages not asked for are absent from the widget.
std::vector<std::string> Tabs(QDialog& dialog) {
    std::vector<std::string> names;
    auto* tabs = dialog.findChild<QTabWidget*>("optionTabs");
    for (int i = 0; i < tabs->count(); ++i)
        names.push_back(tabs->tabText(i).toStdString());
    return names;
}

// The flags are bits and can be joined: general and rules together give exactly these two tabs.
// The editor's set gives five tabs and leaves "Rules" out.
TEST(ZOT_SearchCommandDlgTest, TheFlagsChooseTheTabs) {
    Objects o;
    ZOT_SearchCommand command(&o.user);
    const struct {
        uint32_t pages;
        std::vector<std::string> tabs;
    } cases[] = {
        {ZOT_SearchCommandDlg::PAGES_EDITOR,
         {"General", "Search Options", "Exclude Directories", "Actions", "Reports"}},
        {ZOT_SearchCommandDlg::PAGE_GENERAL | ZOT_SearchCommandDlg::PAGE_RULES, {"General", "Rules"}},
        {ZOT_SearchCommandDlg::PAGE_ACTIONS, {"Actions"}},
    };
    for (const auto& c : cases) {
        ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command, c.pages);
        EXPECT_EQ(c.tabs, Tabs(dialog));
    }
}

// With the general tab alone, rules, actions and exclusions of the target stay as they are, even when
// the dialog's own copy differs.
TEST(ZOT_SearchCommandDlgTest, OnlyTheShownTabsAreWrittenBack) {
    Objects o;
    ZOT_SearchCommand source(&o.user);
    // Source and target are set up as opposites. The source has an action and an excluded folder
    // but no rule; the target has one rule and neither of the others. Writing back a tab that is
    // not shown would therefore turn the rule count from 1 to 0, the action count from 0 to 1, or
    // bring in /tmp.
    source.SetName("Source");
    source.AddExcludeDir("/tmp");
    ZOT_SearchAction* action = nullptr;
    ASSERT_TRUE(source.GetActionList()->AddAction(&action));
    ZOT_SearchCommand target(&o.user);
    ZOT_SearchRuleFactory factory(&o.user, 1);
    ASSERT_TRUE(target.GetSearchRules()->AddRule(&factory, ZOT_RULE_SIZE, nullptr, 0xFFFFFFFF, 0xFFFFFFFF));
    target.SetMaxSearchResult(77);
    ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &source,
                                ZOT_SearchCommandDlg::PAGE_GENERAL);
    ASSERT_EQ(1, dialog.FillDialog());
    // The dialog is never run: FillDialog followed by UpdateSearchCommand is enough to carry the
    // values over.
    ASSERT_EQ(1, dialog.UpdateSearchCommand(&target));
    EXPECT_STREQ("Source", target.GetName());
    EXPECT_EQ(1u, target.GetSearchRules()->GetRuleCount());
    EXPECT_EQ(0u, target.GetActionList()->Count());
    EXPECT_FALSE(target.IsExcludeDirExists("/tmp"));
    EXPECT_EQ(77u, target.GetMaxSearchResult());
}

TEST(ZOT_SearchCommandDlgTest, AProgramActionIsAddedWithItsNote) {
    Objects o;
    ZOT_SearchCommand command(&o.user);
    ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command,
                                ZOT_SearchCommandDlg::PAGE_ACTIONS);
    ASSERT_EQ(1, dialog.FillDialog());
    // Declared before the dialog runs, so that it is there for the refusals below. What was asked
    // is read from it after exec() has returned.
    GuiPromptScript prompts;
    WhenModal([&](QWidget* d) {
        EXPECT_FALSE(d->findChild<QLabel*>("commandNote")->isVisible());
        // Drives the action editor. It is registered before "addAction" is pressed, since that
        // press does not return until the editor has closed.
        WhenModal([](QWidget* editor) {
            Fill(editor, "actionType", "Run the command");
            EXPECT_TRUE(editor->findChild<QLabel*>("commandNote")->isVisible());
            Press(editor, "OK"); // no value yet: refused
            EXPECT_TRUE(editor->isVisible());
            // The expected position counts from 1: "/usr/bin/true" takes 13 characters, the space
            // is the 14th, d, o and n are 15 to 17, and the quote is the 18th.
            Fill(editor, "actionValue", "/usr/bin/true don't");
            Press(editor, "OK"); // a quote without its partner: refused, naming it
            EXPECT_TRUE(editor->isVisible());
            Fill(editor, "actionValue", "/usr/bin/true --flag");
            Fill(editor, "triggerMode", "MBytes");
            Fill(editor, "triggerOperator", "Less Than");
            Fill(editor, "triggerValue", "5");
            Press(editor, "OK");
        });
        Press(d, "addAction");
        EXPECT_TRUE(d->findChild<QLabel*>("commandNote")->isVisible());
        EXPECT_EQ(1, d->findChild<QTreeWidget*>("actionsTree")->topLevelItemCount());
        Press(d, "okButton");
    });
    ASSERT_EQ(1, dialog.exec());
    // One prompt for each refused OK, in order. The accepted third OK asks nothing.
    ASSERT_EQ(2u, prompts.GetAsked().size());
    EXPECT_EQ("Please, enter the value of the action.", prompts.GetAsked()[0].text.toStdString());
    // Position 0 means the prompt must begin with this text; what follows it is left open.
    EXPECT_EQ(0u, prompts.GetAsked()[1].text.toStdString().find(
                      "The command cannot run as written: the ' at character 18 has no closing '"))
        << prompts.GetAsked()[1].text.toStdString();
    // The result goes into a fresh command, so the action found there can only have come from the
    // dialog.
    ZOT_SearchCommand out(&o.user);
    ASSERT_EQ(1, dialog.UpdateSearchCommand(&out));
    ASSERT_EQ(1u, out.GetActionList()->Count());
    const ZOT_SearchAction* added = out.GetActionList()->GetHead()->GetData();
    EXPECT_EQ(static_cast<uint32_t>(ZOT_ACTION_COMMAND), added->GetActionType());
    EXPECT_STREQ("/usr/bin/true --flag", added->GetActionValue());
    // The stored numbers for the choices made above: 3 for "MBytes" and 1 for "Less Than".
    EXPECT_EQ(3u, added->GetTriggerMode());
    EXPECT_EQ(1u, added->GetActionOperator());
    EXPECT_EQ(5u, added->GetActionTrigger());
    // The script never sets the enabled state, so this is what a new action starts with.
    EXPECT_EQ(1, added->GetEnable());
}

// Pressing OK with saving switched on and no file named is refused with one prompt and leaves the
// dialog open. Once a file is given, the same button accepts.
TEST(ZOT_SearchCommandDlgTest, AReportToSaveNeedsAFile) {
    Objects o;
    ZOT_SearchCommand command(&o.user);
    ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command,
                                ZOT_SearchCommandDlg::PAGE_REPORTS);
    ASSERT_EQ(1, dialog.FillDialog());
    GuiPromptScript prompts;
    WhenModal([&](QWidget* d) {
        Fill(d, "saveReport", "1");
        Press(d, "okButton");
        EXPECT_TRUE(d->isVisible());
        Fill(d, "saveReportFile", "/srv/reports/large.html");
        // The format and the file's ending disagree on purpose of the check: PDF is stored as 6
        // and the path keeps its .html, so neither is adjusted to the other.
        Fill(d, "saveReportFormat", "PDF");
        Press(d, "okButton");
    });
    ASSERT_EQ(1, dialog.exec());
    ASSERT_EQ(1u, prompts.GetAsked().size());
    EXPECT_EQ("Please, enter the report file.", prompts.GetAsked()[0].text.toStdString());
    ASSERT_EQ(1, dialog.UpdateSearchCommand(&command));
    EXPECT_EQ(1, command.GetSaveReport());
    EXPECT_EQ(6u, command.GetSaveReportFormat());
    EXPECT_STREQ("/srv/reports/large.html", command.GetSaveReportFile());
}

// Excluded folders and the report file whose names are not UTF-8 come back from the dialog with their
// bytes; a report file changed but still holding the stand-in U+FFFD is refused by name.
TEST(ZOT_SearchCommandDlgTest, NamesThatAreNotUtf8KeepTheirBytes) {
    Objects o;
    ZOT_SearchCommand command(&o.user);
    // The two names differ only in their last byte, and neither byte is valid UTF-8 on its own. A
    // plain decoding would turn both into the same text, so getting each back shows that the
    // original bytes were kept.
    for (const char* dir : {"/t/dir\xE9", "/t/dir\xE8"})
        command.AddExcludeDir(dir);
    command.SetSaveReport(1);
    // A hex escape takes in every hex digit that follows it; here the dot ends it after E9.
    command.SetSaveReportFile("/t/out\xE9.html");
    const uint32_t pages = ZOT_SearchCommandDlg::PAGE_EXCLUDE | ZOT_SearchCommandDlg::PAGE_REPORTS;
    {
        ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command, pages);
        ASSERT_EQ(1, dialog.FillDialog());
        auto* list = dialog.findChild<QListWidget*>("excludeList");
        ASSERT_EQ(2, list->count());
        // The list shows the byte as the four characters \xe9, while the command still receives
        // the single byte, as the checks below confirm.
        EXPECT_EQ("/t/dir\\xe9", list->item(0)->text().toStdString());
        ZOT_SearchCommand target(&o.user);
        ASSERT_EQ(1, dialog.UpdateSearchCommand(&target));
        ASSERT_NE(nullptr, target.GetExcludeDirs()->GetHead());
        EXPECT_STREQ("/t/dir\xE9", target.GetExcludeDirs()->GetHead()->GetValue());
        EXPECT_STREQ("/t/dir\xE8", target.GetExcludeDirs()->GetHead()->GetNext()->GetValue());
        EXPECT_STREQ("/t/out\xE9.html", target.GetSaveReportFile());
    }
    // The first dialog wrote into a separate target, so the command still holds the original names
    // for this second run.
    ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command, pages);
    ASSERT_EQ(1, dialog.FillDialog());
    GuiPromptScript prompts;
    WhenModal([&](QWidget* d) {
        const QString shown = d->findChild<QLineEdit*>("saveReportFile")->text();
        // Adding one letter makes the text differ from what the dialog filled in, so it no longer
        // stands for the stored name. It still contains U+FFFD and is refused.
        Fill(d, "saveReportFile", shown + "x");
        Press(d, "okButton");
        EXPECT_TRUE(d->isVisible());
        Fill(d, "saveReportFile", "/t/typed.html");
        Press(d, "okButton");
    });
    ASSERT_EQ(1, dialog.exec());
    ASSERT_EQ(1u, prompts.GetAsked().size());
    // EF BF BD is U+FFFD in UTF-8. The prompt must quote the text as edited, with the added x.
    EXPECT_NE(std::string::npos, prompts.GetAsked()[0].text.toStdString().find("/t/out\xEF\xBF\xBD.htmlx holds"))
        << prompts.GetAsked()[0].text.toStdString();
    ASSERT_EQ(1, dialog.UpdateSearchCommand(&command));
    EXPECT_STREQ("/t/typed.html", command.GetSaveReportFile());
}

} // namespace command_dlg_test
