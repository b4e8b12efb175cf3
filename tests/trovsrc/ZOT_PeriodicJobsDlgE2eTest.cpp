// The periodic jobs as the main window opens them, against the built trovsrs: a job added with a command
// from the picker, its schedule switched to weekly, deleted.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/CloseLeftOpen.h"
#include "trovsrc/admin/ZOT_PeriodicJobsDlg.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include <ctime>
#include <memory>
#include <string>

namespace periodic_jobs_dlg_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::Fill;
using modal_driver::Press;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;
using server_process::ServerProcess;

// A local time as the jobs list shows a next start.
std::string StartText(const struct tm& when) {
    char text[64] = {};
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &when);
    return text;
}

// The first local time at hour:00 after now, daysAhead days on (0: today, or tomorrow once passed).
struct tm NextAt(int hour, int daysAhead) {
    const time_t now = time(nullptr);
    struct tm when {};
    localtime_r(&now, &when);
    when.tm_mday += daysAhead;
    when.tm_hour = hour;
    when.tm_min = 0;
    when.tm_sec = 0;
    when.tm_isdst = -1;
    time_t at = mktime(&when);
    if (daysAhead == 0 && at <= now) {
        when.tm_mday += 1;
        when.tm_isdst = -1;
        at = mktime(&when);
    }
    localtime_r(&at, &when);
    return when;
}

class PeriodicJobsDlgE2e : public ::testing::Test {
protected:
    // One server for the cases of this suite.
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(test_paths::kProgram);
        if (s_server->Start() != 1) return;
        s_password = s_server->FirstStartPassword();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        ASSERT_FALSE(s_password.empty()) << "the server did not start";
        m_admin = s_server->Login(QEL_DEFAULT_LOGIN_USER, s_password.c_str());
        ASSERT_TRUE(m_admin);
        // Each case starts from a server without jobs and commands, whatever ran before it.
        ASSERT_EQ(m_admin->DeleteAllPeriodicJobs(), 1);
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        ASSERT_EQ(m_admin->GetUserConfig(&product, &user), 1);
        for (auto* item = user.GetCommandList()->GetHead(); item; item = item->GetNext())
            ASSERT_EQ(m_admin->DeleteCommand(item->GetData()->GetId()), 1);
    }
    void StartWindow() {
        ClnConnection connection;
        connection.port = s_server->GetPort();
        connection.user = QEL_DEFAULT_LOGIN_USER;
        connection.password = s_password;
        m_window.WriteProfile(connection);
        const std::string pins = s_server->Root() + "/client-pins-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(m_window.Start({}, pins));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; })) << "no connection";
    }
    uint32_t AddCommand(const char* name) {
        uint32_t id = 0;
        EXPECT_EQ(m_admin->AddCommand(name, &id), 1) << name;
        return id;
    }
    // The server's job of that name, read afresh into job; false when there is none.
    bool ServerJob(const char* name, ZOT_PeriodicJob* job) {
        ZOT_PeriodicJobs jobs;
        if (!m_admin->GetPeriodicJobs(&jobs)) {
            ADD_FAILURE() << "cannot read the periodic jobs";
            return false;
        }
        ZOT_PeriodicJob* stored = nullptr;
        if (!jobs.GetJob(name, &stored) || !stored) return false;
        return job->SetContent(stored) == 1;
    }
    uint32_t ServerJobCount() {
        ZOT_PeriodicJobs jobs;
        EXPECT_EQ(m_admin->GetPeriodicJobs(&jobs), 1);
        return jobs.Count();
    }

    static std::unique_ptr<ServerProcess> s_server;
    static std::string s_password;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
    ClnTestWindow m_window;
};

std::unique_ptr<ServerProcess> PeriodicJobsDlgE2e::s_server;
std::string PeriodicJobsDlgE2e::s_password;

TEST_F(PeriodicJobsDlgE2e, AJobAddedSwitchedToWeeksAndDeletedThroughTheDialogs) {
    const uint32_t nightly = AddCommand("E2E Nightly");
    AddCommand("E2E Other");
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 2; }));

    // Two hours from now keeps the daily start clear of the present minute; the weekly one falls on the
    // week day three days on, so the two starts never coincide.
    const time_t now = time(nullptr);
    struct tm today {};
    localtime_r(&now, &today);
    const int hour = (today.tm_hour + 2) % 24;
    const std::string daily = StartText(NextAt(hour, 0));
    const struct tm weekDay = NextAt(hour, 3);
    const std::string weekly = StartText(weekDay);
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    const char* weekDayName = kDays[weekDay.tm_wday];

    // Message boxes are recorded, not shown: one nobody expects cannot hold the flow up.
    GuiPromptScript unexpected;
    const std::string kDeleteQuestion = "Delete the periodic job \"E2E Job\"?";
    bool flowEnded = false;
    std::string shot;
    ZOT_PeriodicJob job;
    WhenModal([&](QWidget* jobs) {
        const CloseLeftOpen jobsGuard(jobs);
        auto* view = jobs->findChild<QTreeWidget*>("jobs");
        auto* status = jobs->findChild<ZOT_StatusLabel*>("status");
        ASSERT_TRUE(view && status);
        EXPECT_EQ(jobs->windowTitle(), "Schedule Periodic File Search Operations");
        EXPECT_EQ(view->topLevelItemCount(), 0);

        // Add: the name, then the editor with a command from the picker.
        WhenModal([&](QWidget* entry) {
            const CloseLeftOpen entryGuard(entry);
            EXPECT_EQ(entry->windowTitle(), "Add Periodic Job");
            EXPECT_TRUE(Fill(entry, "entry0", "E2E Job"));
            WhenModal([&](QWidget* editor) {
                const CloseLeftOpen editorGuard(editor);
                EXPECT_EQ(editor->windowTitle(), "Add Periodic Job");
                EXPECT_TRUE(Fill(editor, "period", "1"));
                EXPECT_TRUE(Fill(editor, "units", "Days"));
                auto* time = editor->findChild<QTimeEdit*>("time");
                ASSERT_NE(time, nullptr);
                EXPECT_TRUE(time->isEnabled());
                EXPECT_FALSE(editor->findChild<QWidget*>("weekDay")->isEnabled());
                time->setTime(QTime(hour, 0));
                EXPECT_TRUE(Fill(editor, "enabled", "1"));
                WhenModal([&](QWidget* picker) {
                    const CloseLeftOpen pickerGuard(picker);
                    auto* commands = picker->findChild<QTreeWidget*>("commands");
                    ASSERT_NE(commands, nullptr);
                    ASSERT_EQ(commands->topLevelItemCount(), 2);
                    const auto found = commands->findItems("E2E Nightly", Qt::MatchExactly, 1);
                    ASSERT_EQ(found.size(), 1);
                    commands->setCurrentItem(found[0]);
                    found[0]->setSelected(true);
                    EXPECT_TRUE(Press(picker, "select"));
                });
                EXPECT_TRUE(Press(editor, "addCommand"));
                auto* chosen = editor->findChild<QTreeWidget*>("commands");
                EXPECT_EQ(chosen->topLevelItemCount(), 1);
                if (chosen->topLevelItemCount() == 1) {
                    EXPECT_EQ(chosen->topLevelItem(0)->text(1), "E2E Nightly");
                }
                EXPECT_TRUE(Press(editor, "save"));
            });
            EXPECT_TRUE(Press(entry, "ok"));
        });
        EXPECT_TRUE(Press(jobs, "add"));
        ASSERT_EQ(view->topLevelItemCount(), 1);
        QTreeWidgetItem* row = view->topLevelItem(0);
        EXPECT_EQ(row->text(1), "E2E Job");
        EXPECT_EQ(row->text(2), "Active");
        EXPECT_EQ(row->text(3).toStdString(), daily);
        EXPECT_EQ(status->GetText(), "1 Active Periodic Job");
        EXPECT_TRUE(ServerJob("E2E Job", &job));
        // The once-a-second refresh finds the row's job on the server by its id and keeps the row.
        auto* dialog = qobject_cast<ZOT_PeriodicJobsDlg*>(jobs);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->UpdateJobList(), 1);
        EXPECT_EQ(row->text(2), "Active");
        EXPECT_EQ(row->text(3).toStdString(), daily);
        shot = modal_driver::Shot(jobs, "trovsrc", "periodic_jobs_e2e");

        // A second job of the same name is refused by the server's answer, before any editor opens.
        {
            GuiPromptScript prompts;
            WhenModal([&](QWidget* entry) {
                const CloseLeftOpen entryGuard(entry);
                EXPECT_TRUE(Fill(entry, "entry0", "E2E Job"));
                EXPECT_TRUE(Press(entry, "ok"));
            });
            EXPECT_TRUE(Press(jobs, "add"));
            ASSERT_EQ(prompts.GetAsked().size(), 1u);
            EXPECT_EQ(prompts.GetAsked()[0].text, "The specified periodic job name already in use.");
            EXPECT_EQ(view->topLevelItemCount(), 1);
            EXPECT_EQ(ServerJobCount(), 1u);
        }

        // Edit: weeks on a given day; the next start moves to that day.
        view->setCurrentItem(row);
        row->setSelected(true);
        WhenModal([&](QWidget* editor) {
            const CloseLeftOpen editorGuard(editor);
            EXPECT_EQ(editor->windowTitle(), "E2E Job");
            // Opened as the server stored it.
            EXPECT_EQ(editor->findChild<QComboBox*>("units")->currentText(), "Days");
            EXPECT_EQ(editor->findChild<QSpinBox*>("period")->value(), 1);
            EXPECT_EQ(editor->findChild<QTimeEdit*>("time")->time(), QTime(hour, 0));
            EXPECT_TRUE(editor->findChild<QCheckBox*>("enabled")->isChecked());
            auto* chosen = editor->findChild<QTreeWidget*>("commands");
            EXPECT_EQ(chosen->topLevelItemCount(), 1);
            if (chosen->topLevelItemCount() == 1) {
                EXPECT_EQ(chosen->topLevelItem(0)->text(1), "E2E Nightly");
            }
            EXPECT_TRUE(Fill(editor, "units", "Weeks"));
            EXPECT_TRUE(editor->findChild<QWidget*>("time")->isEnabled());
            EXPECT_TRUE(editor->findChild<QWidget*>("weekDay")->isEnabled());
            EXPECT_TRUE(Fill(editor, "weekDay", weekDayName));
            EXPECT_TRUE(Press(editor, "save"));
        });
        EXPECT_TRUE(Press(jobs, "edit"));
        ASSERT_EQ(view->topLevelItemCount(), 1);
        row = view->topLevelItem(0);
        EXPECT_EQ(row->text(2), "Active");
        EXPECT_EQ(row->text(3).toStdString(), weekly);
        EXPECT_NE(row->text(3).toStdString(), daily);

        // Delete, once asked: the current row goes from the list and from the server.
        view->setCurrentItem(row);
        row->setSelected(true);
        unexpected.Answer(ZOT_PROMPT_YES);
        EXPECT_TRUE(Press(jobs, "delete"));
        ASSERT_FALSE(unexpected.GetAsked().empty());
        EXPECT_EQ(unexpected.GetAsked().back().text.toStdString(), kDeleteQuestion);
        EXPECT_EQ(view->topLevelItemCount(), 0);
        EXPECT_EQ(status->GetText(), "No Active Periodic Jobs");
        EXPECT_EQ(ServerJobCount(), 0u);
        flowEnded = true;
        EXPECT_TRUE(Press(jobs, "hide"));
    });
    m_window->SchedulePeriodicJobs();
    EXPECT_TRUE(flowEnded);
    for (const auto& asked : unexpected.GetAsked())
        if (asked.text.toStdString() != kDeleteQuestion)
            ADD_FAILURE() << "unexpected message: " << asked.text.toStdString();
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
    EXPECT_FALSE(shot.empty());

    // What the server held after the add: a daily job at the hour, with the chosen command.
    EXPECT_STREQ(job.GetJobName(), "E2E Job");
    EXPECT_TRUE(job.IsEnabled());
    EXPECT_EQ(job.GetTimeUnits(), static_cast<uint32_t>(ZOT_JOB_UNITS_DAYS));
    EXPECT_EQ(job.GetTimeValue(), 1u);
    char hourText[8];
    snprintf(hourText, sizeof(hourText), "%.2d:00", hour);
    EXPECT_STREQ(job.GetTimeOfDay(), hourText);
    ASSERT_EQ(job.GetScheduledCommands()->Count(), 1u);
    EXPECT_EQ(job.GetScheduledCommands()->GetHead()->GetData(), nightly);
}

// A job the web deleted while its editor was open: Save says so in the editor, in the user's words, and
// the editor stays with what was typed until the user cancels.
TEST_F(PeriodicJobsDlgE2e, SavingAJobDeletedMeanwhileIsRefusedInTheEditor) {
    const uint32_t command = AddCommand("E2E Nightly");
    {
        ZOT_PeriodicJob job("E2E Gone");
        job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
        job.SetTimeValue(1);
        job.SetTimeOfDay("03:00");
        ASSERT_EQ(job.AddCommand(command), 1);
        ASSERT_EQ(m_admin->AddPeriodicJob("E2E Gone", &job), 1);
    }
    ZOT_PeriodicJob stored;
    ASSERT_TRUE(ServerJob("E2E Gone", &stored));
    StartWindow();

    GuiPromptScript prompts;
    bool editorStayed = false;
    int periodAfterRefusal = 0;
    WhenModal([&](QWidget* jobs) {
        const CloseLeftOpen jobsGuard(jobs);
        auto* view = jobs->findChild<QTreeWidget*>("jobs");
        ASSERT_TRUE(view);
        ASSERT_EQ(view->topLevelItemCount(), 1);
        view->setCurrentItem(view->topLevelItem(0));
        view->topLevelItem(0)->setSelected(true);
        WhenModal([&](QWidget* editor) {
            const CloseLeftOpen editorGuard(editor);
            EXPECT_TRUE(Fill(editor, "period", "9"));
            // The web deletes the job meanwhile.
            ASSERT_EQ(m_admin->DeletePeriodicJob(stored.GetJobId()), 1);
            EXPECT_TRUE(Press(editor, "save"));
            editorStayed = editor->isVisible();
            periodAfterRefusal = editor->findChild<QSpinBox*>("period")->value();
            EXPECT_TRUE(Press(editor, "cancel"));
        });
        EXPECT_TRUE(Press(jobs, "edit"));
        EXPECT_TRUE(Press(jobs, "hide"));
    });
    m_window->SchedulePeriodicJobs();
    EXPECT_TRUE(editorStayed);
    EXPECT_EQ(periodAfterRefusal, 9);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              "The periodic job \"E2E Gone\" was deleted on the server while you edited it, so your changes "
              "cannot be saved. Press Cancel to close the editor; add the job again to keep these settings.");
    EXPECT_EQ(ServerJobCount(), 0u);
}

// Another client saves the job while its editor is open: Save is refused in the editor with the server's
// words, the editor stays with what was typed until the user cancels, and the other client's save stays.
TEST_F(PeriodicJobsDlgE2e, AnEditSavedAfterAnotherClientsSaveIsRefusedInTheEditor) {
    ZOT_PeriodicJob job("E2E Job");
    job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
    job.SetTimeValue(1);
    job.AddCommand(AddCommand("E2E Nightly"));
    ASSERT_EQ(m_admin->AddPeriodicJob("E2E Job", &job), 1);
    StartWindow();
    GuiPromptScript prompts;
    bool editorStayed = false;
    int periodAfterRefusal = 0;
    WhenModal([&](QWidget* jobs) {
        const CloseLeftOpen jobsGuard(jobs);
        auto* view = jobs->findChild<QTreeWidget*>("jobs");
        ASSERT_TRUE(view && view->topLevelItemCount() == 1);
        view->setCurrentItem(view->topLevelItem(0));
        view->topLevelItem(0)->setSelected(true);
        WhenModal([&](QWidget* editor) {
            const CloseLeftOpen editorGuard(editor);
            ZOT_PeriodicJob theirs;
            ASSERT_TRUE(ServerJob("E2E Job", &theirs));
            theirs.SetTimeValue(9);
            ASSERT_EQ(m_admin->SetPeriodicJob(theirs.GetJobId(), &theirs), 1);
            EXPECT_TRUE(Fill(editor, "period", "4"));
            EXPECT_TRUE(Press(editor, "save"));
            editorStayed = editor->isVisible();
            periodAfterRefusal = editor->findChild<QSpinBox*>("period")->value();
            EXPECT_TRUE(Press(editor, "cancel"));
        });
        EXPECT_TRUE(Press(jobs, "edit"));
        EXPECT_TRUE(Press(jobs, "hide"));
    });
    m_window->SchedulePeriodicJobs();
    EXPECT_TRUE(editorStayed);
    EXPECT_EQ(periodAfterRefusal, 4);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_NE(prompts.GetAsked()[0].text.toStdString().find(ZOT_EditRevision::CHANGED_MEANWHILE),
              std::string::npos)
        << prompts.GetAsked()[0].text.toStdString();
    ZOT_PeriodicJob stored;
    ASSERT_TRUE(ServerJob("E2E Job", &stored));
    EXPECT_EQ(stored.GetTimeValue(), 9u);
}

// A job another client adds (on the web) while the window is open shows up in it, renamed ones with their
// new names, where the window kept the rows it had at its opening.
TEST_F(PeriodicJobsDlgE2e, AJobAddedByAnotherClientShowsInTheOpenWindow) {
    StartWindow();
    int rows = -1;
    QString name;
    WhenModal([&](QWidget* jobs) {
        const CloseLeftOpen jobsGuard(jobs);
        auto* view = jobs->findChild<QTreeWidget*>("jobs");
        ASSERT_TRUE(view);
        ASSERT_EQ(view->topLevelItemCount(), 0);
        ZOT_PeriodicJob job("E2E From The Web");
        job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
        job.SetTimeValue(1);
        job.SetTimeOfDay("04:00");
        ASSERT_EQ(m_admin->AddPeriodicJob("E2E From The Web", &job), 1);
        EXPECT_TRUE(modal_driver::WaitUntil([&] { return view->topLevelItemCount() == 1; }));
        rows = view->topLevelItemCount();
        if (rows == 1) name = view->topLevelItem(0)->text(1);
        modal_driver::Shot(jobs, "trovsrc", "periodic_jobs_follow_the_web");
        EXPECT_TRUE(Press(jobs, "hide"));
    });
    m_window->SchedulePeriodicJobs();
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(name, "E2E From The Web");
}

} // namespace periodic_jobs_dlg_e2e_test
