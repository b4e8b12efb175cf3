/*
 * Exercises the editor for one periodic job without a server, against a small in-memory command
 * list. FillDialog carries the job into the widgets and UpdateJob or the save button carries the
 * widgets back, so the tests change widgets in between and then read the job. Widgets are found by
 * object name, which makes those names part of what the tests depend on. Where a modal window
 * opens, its callback is handed to WhenModal first, because the call that opens the window blocks
 * until it closes.
 */
#include "trovsrc/admin/ZOT_PeriodicJobDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QComboBox>
#include <QLocale>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace modal_driver;

namespace periodic_job_dlg_test {

struct Config {
    // Declared before user, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    QEL_Config config{129};
    ZOT_SearchConfigUser user{&config, nullptr};
    // In the order of adding: ids[0] is Logs, ids[1] Pictures, ids[2] Archives. The tests rely on
    // the picker listing its rows in the same order.
    std::vector<uint32_t> ids;

    Config() {
        for (const char* name : {"Logs", "Pictures", "Archives"}) {
            uint32_t id = 0;
            EXPECT_EQ(user.GetCommandList()->AddCommand(name, &id), 1);
            ids.push_back(id);
        }
    }
};

// The locale for one test; the previous default comes back after it.
struct ScopedLocale {
    // A default-constructed QLocale copies the current default, and members are initialized before
    // the constructor body, so this holds the old locale by the time setDefault replaces it.
    QLocale previous;
    explicit ScopedLocale(QLocale::Language language, QLocale::Territory territory) {
        QLocale::setDefault(QLocale(language, territory));
    }
    ~ScopedLocale() { QLocale::setDefault(previous); }
};

// Keeps the job's own order, so comparing the answer also checks where a command stands in the
// list.
std::vector<uint32_t> ScheduledOf(const ZOT_PeriodicJob& job) {
    std::vector<uint32_t> ids;
    for (auto* item = job.GetScheduledCommands()->GetHead(); item; item = item->GetNext())
        ids.push_back(item->GetData());
    return ids;
}

std::vector<QString> RowsOf(QWidget* dialog) {
    std::vector<QString> rows;
    auto* view = dialog->findChild<QTreeWidget*>("commands");
    // Column 1 carries the command's name, or the message shown for an id without a command.
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        rows.push_back(view->topLevelItem(i)->text(1));
    return rows;
}

// Minutes and hours need neither time nor day, days the time, weeks both; disabled controls still
// save what they show.
TEST(ZOT_PeriodicJobDlg, UnitRuleEnablesTimeAndDayAndSavesEverything) {
    struct Case {
        const char* units;
        uint32_t value;
        bool time, day;
    } cases[] = {
        {"Minutes", 1, false, false},
        {"Hours", 2, false, false},
        {"Days", 3, true, false},
        {"Weeks", 4, true, true},
    };
    Config c;
    for (const Case& k : cases) {
        ZOT_PeriodicJob job("Nightly");
        job.SetTimeOfDay("06:30");
        job.SetDayOfWeek(5);
        ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Nightly");
        ASSERT_EQ(dialog.FillDialog(), 1);
        // The unit is chosen after filling, so the enabled states below must match the new choice
        // and not the unit the job was loaded with.
        ASSERT_TRUE(Fill(&dialog, "units", k.units));
        EXPECT_EQ(dialog.findChild<QTimeEdit*>("time")->isEnabled(), k.time) << k.units;
        EXPECT_EQ(dialog.findChild<QComboBox*>("weekDay")->isEnabled(), k.day) << k.units;
        ASSERT_EQ(dialog.UpdateJob(), 1);
        EXPECT_EQ(job.GetTimeUnits(), k.value);
        EXPECT_STREQ(job.GetTimeOfDay(), "06:30");
        EXPECT_EQ(job.GetDayOfWeek(), 5u);
    }
}

// A unit the editor does not know becomes minutes, with a warning, so that the saved job can run.
TEST(ZOT_PeriodicJobDlg, UnknownUnitBecomesMinutesWithAWarning) {
    Config c;
    // The known units are 1 to 4, so 0 and 5 lie just outside on either side, and the last value
    // is the largest a uint32_t can hold.
    for (uint32_t units : {0u, 5u, 0xFFFFFFFFu}) {
        ZOT_PeriodicJob job("Odd");
        job.SetTimeUnits(units);
        // Must exist before FillDialog, which raises the warning. A new one in each round keeps
        // the expected count at one.
        GuiPromptScript prompts;
        ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Odd");
        ASSERT_EQ(dialog.FillDialog(), 1);
        ASSERT_EQ(prompts.GetAsked().size(), 1u) << units;
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_WARNING);
        EXPECT_EQ(dialog.findChild<QComboBox*>("units")->currentText(), "Minutes");
        EXPECT_FALSE(dialog.findChild<QTimeEdit*>("time")->isEnabled());
        dialog.UpdateJob();
        EXPECT_EQ(job.GetTimeUnits(), ZOT_JOB_UNITS_MINUTES);
    }
    // Known units say nothing.
    ZOT_PeriodicJob job("Fine");
    job.SetTimeUnits(ZOT_JOB_UNITS_WEEKS);
    GuiPromptScript prompts;
    ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Fine");
    dialog.FillDialog();
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// The time shows in the locale's clock and is stored as 24-hour "HH:MM".
TEST(ZOT_PeriodicJobDlg, StartTimeShowsInTheLocaleAndIsStoredAsTwentyFourHours) {
    // Stored text may be loose: "7:5" is read as five past seven, shown as "07:05 AM" and saved
    // padded as "07:05". An empty time becomes midnight.
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        const char* stored;
        const char* shown;
        const char* saved;
    } cases[] = {
        {QLocale::English, QLocale::UnitedStates, "19:05", "07:05 PM", "19:05"},
        {QLocale::English, QLocale::UnitedStates, "", "12:00 AM", "00:00"},
        {QLocale::English, QLocale::UnitedStates, "7:5", "07:05 AM", "07:05"},
        {QLocale::German, QLocale::Germany, "19:05", "19:05", "19:05"},
        {QLocale::German, QLocale::Germany, "", "00:00", "00:00"},
    };
    Config c;
    for (const Case& k : cases) {
        // Set before the dialog is built, because widgets pick up the default locale on
        // construction, and declared first so that it outlives the dialog.
        ScopedLocale locale(k.language, k.territory);
        ZOT_PeriodicJob job("Clock");
        job.SetTimeOfDay(k.stored);
        ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Clock");
        dialog.FillDialog();
        EXPECT_EQ(dialog.findChild<QTimeEdit*>("time")->text(), k.shown) << k.stored;
        dialog.UpdateJob();
        EXPECT_STREQ(job.GetTimeOfDay(), k.saved) << k.stored;
    }
}

TEST(ZOT_PeriodicJobDlg, SaveNeedsACommandAndStaysOpenWithout) {
    Config c;
    ZOT_PeriodicJob job("Empty");
    ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Empty");
    dialog.FillDialog();
    GuiPromptScript prompts;
    bool open = false;
    // Runs while exec below blocks. The first save is refused with a prompt, the second succeeds
    // and ends exec with 1.
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Press(d, "save"));
        // Noted here because after exec returns the dialog is closed either way.
        open = d->isVisible();
        // A command picked through the picker makes Save work.
        WhenModal([&](QWidget* picker) {
            auto* tree = picker->findChild<QTreeWidget*>("commands");
            // Row 1 is Pictures, hence ids[1] in the final check.
            tree->setCurrentItem(tree->topLevelItem(1));
            EXPECT_TRUE(Press(picker, "select"));
        });
        // Returns only once the picker has closed, so the command is already in the job's list
        // when save is pressed next.
        EXPECT_TRUE(Press(d, "addCommand"));
        EXPECT_TRUE(Press(d, "save"));
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(open);
    // Exactly one prompt shows that the second save raised none.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Add at least one command to execute.");
    EXPECT_EQ(ScheduledOf(job), std::vector<uint32_t>{c.ids[1]});
}

// Replacing a command by itself changes nothing; by another moves the new one to the end.
TEST(ZOT_PeriodicJobDlg, EditReplacesTheCommandAtTheEnd) {
    Config c;
    struct Case {
        int pick; // row of the picker chosen for the job's first command
        // From Logs, Pictures: picking row 2 for Logs removes Logs and appends Archives, leaving
        // ids[1], ids[2]. Picking row 0 keeps both in place.
        std::vector<uint32_t> after;
    } cases[] = {
        {0, {c.ids[0], c.ids[1]}},
        {2, {c.ids[1], c.ids[2]}},
    };
    for (const Case& k : cases) {
        ZOT_PeriodicJob job("Edit");
        job.AddCommand(c.ids[0]);
        job.AddCommand(c.ids[1]);
        ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Edit");
        dialog.FillDialog();
        auto* view = dialog.findChild<QTreeWidget*>("commands");
        // EditCommand works on the current row, so one has to be set before the call.
        view->setCurrentItem(view->topLevelItem(0));
        // Stays -1 if the picker never opens or has no current row, and the check for 0 then
        // fails.
        int preselected = -1;
        WhenModal([&](QWidget* picker) {
            auto* tree = picker->findChild<QTreeWidget*>("commands");
            preselected = tree->indexOfTopLevelItem(tree->currentItem());
            tree->setCurrentItem(tree->topLevelItem(k.pick));
            EXPECT_TRUE(Press(picker, "select"));
        });
        dialog.EditCommand();
        EXPECT_EQ(preselected, 0);
        EXPECT_EQ(ScheduledOf(job), k.after) << k.pick;
        EXPECT_EQ(RowsOf(&dialog).size(), k.after.size());
    }
}

TEST(ZOT_PeriodicJobDlg, UnknownCommandIdsAreShownAsInvalid) {
    Config c;
    ZOT_PeriodicJob job("Stale");
    job.AddCommand(c.ids[2]);
    // The job takes an id that no command in the list has; the mismatch only shows when the dialog
    // looks up the name.
    job.AddCommand(4711);
    ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Stale");
    dialog.FillDialog();
    EXPECT_EQ(RowsOf(&dialog),
              (std::vector<QString>{"Archives", "Invalid Command ID (4711) - Command Does Not Exist"}));
    // Deleting the current row takes that id out of the job, and only that one.
    auto* view = dialog.findChild<QTreeWidget*>("commands");
    // Row 1 is the invalid entry, so a stale id can be removed like any other.
    view->setCurrentItem(view->topLevelItem(1));
    dialog.DeleteCommand();
    EXPECT_EQ(ScheduledOf(job), std::vector<uint32_t>{c.ids[2]});
}

TEST(ZOT_PeriodicJobDlg, Picture) {
    // Fixes the clock format, so the picture does not depend on the machine's locale.
    ScopedLocale locale(QLocale::English, QLocale::UnitedStates);
    Config c;
    ZOT_PeriodicJob job("Nightly Cleanup");
    job.SetTimeUnits(ZOT_JOB_UNITS_WEEKS);
    job.SetTimeOfDay("19:05");
    job.SetEnabled(1);
    job.AddCommand(c.ids[0]);
    job.AddCommand(c.ids[2]);
    ZOT_PeriodicJobDlg dialog(nullptr, &c.user, &job, "Nightly Cleanup");
    dialog.FillDialog();
    std::string path;
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        path = Shot(d, "trovsrc", "ZOT_PeriodicJobDlg");
        // Closes without saving, which lets exec return; only the picture's path is checked
        // afterwards, not its content.
        d->close();
    });
    dialog.exec();
    EXPECT_FALSE(path.empty());
}

} // namespace periodic_job_dlg_test
