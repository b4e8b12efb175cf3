// The whole server in this process with its real search engine: a periodic job and a disk space monitor
// run their searches, store their reports and survive a restart of the controller on the same folders.
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include "common/SmtpListener.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrs/ServerWords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFF;

// A controller on the folders of root, with its control port on a free loopback port.
std::unique_ptr<ZOT_SearchCtrl> MakeController(const TempDir& root) {
    std::filesystem::create_directories(root / "etc");
    std::vector<std::string> words = ServerWords(root);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    auto controller = std::make_unique<ZOT_SearchCtrl>();
    uint32_t code = 0;
    EXPECT_TRUE(controller->Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
    return controller;
}

// The command's last report id; kNoId while it has none or is missing.
uint32_t LastReport(ZOT_SearchCtrl& controller, const std::string& name) {
    ZOT_SearchConfigUser* user = controller.GetUserConfig();
    ZOT_MutexLock lock(*user->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    if (!user->GetCommandList()->GetCommand(name.c_str(), &command)) return kNoId;
    return command->GetLastReportId();
}

uint32_t CommandCount(ZOT_SearchCtrl& controller) {
    ZOT_MutexLock lock(*controller.GetUserConfig()->GetMutex());
    return controller.GetUserConfig()->GetCommandList()->Count();
}

// How many mails with this subject reached the listener, each for the monitor's address.
size_t MailsWithSubject(const smtp_test::SmtpListener& smtp, const std::string& subject) {
    size_t count = 0;
    for (const smtp_test::Delivery& mail : smtp.Deliveries()) {
        EXPECT_EQ(mail.rcpt, std::vector<std::string>{"<ops@example.org>"}) << mail.Header("Subject");
        if (mail.Header("Subject") == subject) ++count;
    }
    return count;
}

uint32_t MonitorActionStatus(ZOT_SearchCtrl& controller) {
    ZOT_SpaceMonList* list = controller.GetUserConfig()->GetSpaceMonitors();
    ZOT_MutexLock lock(*list->GetMutex());
    ZOT_SpaceMon* monitor = list->GetHead() ? list->GetHead()->GetData() : nullptr;
    return monitor ? monitor->GetActionList()->GetHead()->GetData()->GetRepStatus() : 99;
}

} // namespace

TEST(ZOT_SearchCtrlJobsThreads, JobAndMonitorRunTheirSearchesAndARestartKeepsThemWithOneDefaultCommand) {
    TempDir root;
    const std::string tree = root / "watched";
    std::filesystem::create_directories(tree + "/sub");
    for (const char* name : {"a.log", "b.txt", "sub/c.log"})
        std::ofstream(tree + "/" + name) << name;
    const std::string monitorCommand = "Disk Space Monitor - " + tree;
    const std::string notice = monitorCommand;
    const std::string reportMail = "Trovix Search Report - " + monitorCommand;
    smtp_test::SmtpListener smtp;

    uint32_t commandsAfterFirstRun = 0;
    uint32_t reportOfTheJob = kNoId;
    {
        auto controller = MakeController(root);
        ZOT_SearchConfigUser* user = controller->GetUserConfig();
        {
            ZOT_MutexLock lock(*user->GetMutex());
            uint32_t id = kNoId;
            ASSERT_EQ(user->GetCommandList()->AddCommand("Logs", &id), 1);
            ZOT_SearchCommand* command = nullptr;
            ASSERT_EQ(user->GetCommandList()->GetCommand(id, &command), 1);
            ASSERT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>*.log</name></rules>",
                                                    command->GetSearchRules()));
            command->AddInputDir(tree.c_str());
            ZOT_PeriodicJob* job = nullptr;
            ASSERT_EQ(user->GetPeriodicJobs()->AddJobA("Nightly logs", &job), 1);
            job->SetEnabled(1);
            job->SetStartNow(1);
            job->SetTimeUnits(ZOT_JOB_UNITS_DAYS);
            job->SetTimeOfDay("02:00");
            ASSERT_EQ(job->AddCommand(id), 1);

            user->SetEmailServer("127.0.0.1");
            user->SetEmailServerPort(smtp.Port());
            user->SetEmailAddress("trovix@example.org");
            auto* monitor = new ZOT_SpaceMon();
            monitor->SetPath(tree.c_str());
            monitor->SetEnabled(1);
            monitor->SetFrequency(0);
            auto* action = new ZOT_SpaceMonAction();
            // Holds on any disk with free space.
            action->SetCondType(ZOT_SPACEMON_FREE_GREATER);
            action->SetCondValue(0);
            action->SetCondUnits(ZOT_SPACEMON_UNIT_BYTES);
            action->SetSendEmail(1);
            action->SetEmailAddress("ops@example.org");
            action->SetEmailFormat(1);
            action->SetExecuteCommand(1);
            action->SetCommandType(ZOT_SPACEMON_COMMAND_DEFAULT);
            ASSERT_EQ(monitor->AddAction(action), 1);
            ZOT_MutexLock monitors(*user->GetSpaceMonitors()->GetMutex());
            ASSERT_EQ(user->GetSpaceMonitors()->AddMonitor(monitor), 1);
        }
        uint32_t error = 0;
        ASSERT_EQ(user->SaveConfig(&error), 1) << error;
        ASSERT_TRUE(controller->StartProcess());

        // The job's search ran and its report is in the index.
        ASSERT_TRUE(test_wait::WaitFor([&] { return LastReport(*controller, "Logs") != kNoId; }));
        EXPECT_EQ(controller->GetReportManager()->IsReportExists(0, LastReport(*controller, "Logs")), 1);
        {
            ZOT_MutexLock lock(*user->GetMutex());
            ZOT_PeriodicJob* job = nullptr;
            ASSERT_EQ(user->GetPeriodicJobs()->GetJob("Nightly logs", &job), 1);
            EXPECT_EQ(job->GetStartNow(), 0);
            EXPECT_EQ(job->IsEnabled(), 1);
            ZOT_SearchCommand* command = nullptr;
            ASSERT_EQ(user->GetCommandList()->GetCommand("Logs", &command), 1);
            EXPECT_EQ(command->GetResultCount(), 2u);
        }

        // The monitor's notice reached the mail listener, and so did the report of its default command,
        // which found today's files and mails its report where the notice went.
        ASSERT_TRUE(test_wait::WaitFor([&] { return MailsWithSubject(smtp, notice) == 1; }));
        ASSERT_TRUE(test_wait::WaitFor([&] { return MailsWithSubject(smtp, reportMail) == 1; }));
        ASSERT_TRUE(test_wait::WaitFor([&] { return LastReport(*controller, monitorCommand) != kNoId; }));
        EXPECT_EQ(controller->GetReportManager()->IsReportExists(0, LastReport(*controller, monitorCommand)),
                  1);
        {
            ZOT_MutexLock lock(*user->GetMutex());
            ZOT_SearchCommand* command = nullptr;
            ASSERT_EQ(user->GetCommandList()->GetCommand(monitorCommand.c_str(), &command), 1);
            // The three files and the folder made today.
            EXPECT_GE(command->GetResultCount(), 3u);
        }
        commandsAfterFirstRun = CommandCount(*controller);
        reportOfTheJob = LastReport(*controller, "Logs");
        EXPECT_EQ(commandsAfterFirstRun, 2u);
        EXPECT_EQ(controller->StopProcess(), 1);
        ASSERT_EQ(controller->Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    }

    // A new process on the same folders: job and monitor are there, the action still fired (the
    // condition holds, so only a new crossing or an edit runs it again); once re-armed, as an edit
    // does, the monitor fires again and runs the command it made the first time.
    auto controller = MakeController(root);
    ZOT_SearchConfigUser* user = controller->GetUserConfig();
    {
        ZOT_MutexLock lock(*user->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        ASSERT_EQ(user->GetPeriodicJobs()->GetJob("Nightly logs", &job), 1);
        EXPECT_EQ(job->IsEnabled(), 1);
        EXPECT_EQ(job->GetStartNow(), 0) << "the request was consumed and saved";
        EXPECT_EQ(user->GetSpaceMonitors()->Count(), 1u);
        ZOT_MutexLock monitors(*user->GetSpaceMonitors()->GetMutex());
        ZOT_SpaceMon* monitor = user->GetSpaceMonitors()->GetHead()->GetData();
        EXPECT_EQ(monitor->GetActionList()->GetHead()->GetData()->IsTriggered(), 1);
        monitor->ClearFired();
    }
    ASSERT_TRUE(controller->StartProcess());
    ASSERT_TRUE(test_wait::WaitFor([&] { return MailsWithSubject(smtp, notice) == 2; }));
    ASSERT_TRUE(test_wait::WaitFor([&] { return MailsWithSubject(smtp, reportMail) == 2; }));
    // The job is not due until its time of day: a search that finishes here is the monitor's.
    ASSERT_TRUE(test_wait::WaitFor([&] { return controller->GetTaskManager()->GetCompletedTasks() == 1; }));
    EXPECT_TRUE(test_wait::WaitFor(
        [&] { return MonitorActionStatus(*controller) == static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK); }));
    EXPECT_EQ(CommandCount(*controller), commandsAfterFirstRun);
    EXPECT_EQ(LastReport(*controller, "Logs"), reportOfTheJob);
    EXPECT_EQ(controller->StopProcess(), 1);
    ASSERT_EQ(controller->Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
}
