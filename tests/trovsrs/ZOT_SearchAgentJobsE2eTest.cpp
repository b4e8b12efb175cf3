// The built server from outside: a periodic job and a disk space monitor added over the protocol run
// their searches on their own, the monitor's e-mail reaches a loopback mail server, and a new start of
// the program keeps both without making the monitor's command twice.
#include "common/SmtpListener.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/LocalController.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace agent_jobs_e2e {
namespace {

using server_process::LocalController;
using server_process::ServerProcess;

constexpr uint32_t kNoId = 0xFFFFFFFF;

// A daily job's time of day twelve hours from now: its schedule alone runs it only then, so a run the
// test sees within its patience is the start-now request's (a fixed hour would be due at that hour).
std::string FarTimeOfDay() {
    const time_t later = time(nullptr) + 12 * 3600;
    tm local{};
    localtime_r(&later, &local);
    char text[8];
    strftime(text, sizeof(text), "%H:%M", &local);
    return text;
}

std::string ServerAccount(const ServerProcess& server) {
    LocalController local(server);
    EXPECT_EQ(local.ok, 1);
    ZOT_SearchConfigUser* config = local.controller.GetUserConfig();
    ZOT_MutexLock owner(*config->GetMutex());
    return config->GetServerUserName();
}

struct CommandState {
    uint32_t status = 99, lastTask = 0, reportId = kNoId, results = 0, errors = 0;
};

CommandState StateOf(ZOT_SearchInterface* client, uint32_t commandId) {
    CommandState s;
    if (!client->GetCommandStatusEx(commandId, &s.status, &s.lastTask, &s.reportId, &s.results, &s.errors))
        s.status = 99;
    return s;
}

// The id of the command of that exact name; kNoId when there is none.
uint32_t CommandId(ZOT_SearchInterface* client, const std::string& name) {
    uint32_t exists = 0, id = kNoId;
    if (!client->IsCommandExists(name.c_str(), &exists, &id) || !exists) return kNoId;
    return id;
}

std::vector<std::string> CommandNames(ZOT_SearchInterface* client) {
    ZOT_List<uint32_t> list;
    EXPECT_EQ(client->GetCommandInfoList(&list), 1);
    std::vector<std::string> names;
    for (auto* item = list.GetHead(); item; item = item->GetNext())
        names.push_back(item->GetName() ? item->GetName() : "");
    return names;
}

// The report index of the files mode as the server sends it: report id -> command name.
std::map<uint32_t, std::string> ReportIndex(ZOT_SearchInterface* client) {
    uint32_t status = 0;
    ZOT_ConfigObj* raw = nullptr;
    EXPECT_EQ(client->GetReportIndexObj(0, &status, &raw), 1);
    std::unique_ptr<ZOT_ConfigObj> tree(raw);
    std::map<uint32_t, std::string> index;
    for (ZOT_Field* field = tree ? tree->GetHead() : nullptr; field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        ZOT_SearchReportInfo info;
        if (info.Deserialize(static_cast<ZOT_ConfigObj*>(field)))
            index[info.GetReportId()] = info.GetCommandName();
    }
    return index;
}

std::multiset<std::string> ReportNames(ZOT_SearchInterface* client, uint32_t reportId) {
    ZOT_SearchReport report;
    EXPECT_EQ(client->GetReport(0, reportId, &report), 1);
    std::multiset<std::string> names;
    for (uint32_t i = 0; i < report.GetFilePool()->GetResultCount(); ++i)
        names.insert(report.GetFilePool()->GetRecord(i)->fileName);
    return names;
}

// Logs in again after a new start; the new server listens on another port.
std::unique_ptr<ZOT_SearchInterface> Restart(ServerProcess& server,
                                             std::unique_ptr<ZOT_SearchInterface> admin,
                                             const std::string& account, const std::string& password) {
    EXPECT_EQ(admin->StopServer(), 1);
    admin.reset();
    EXPECT_EQ(server.WaitExit(), 0) << server.Output();
    if (server.Start() != 1) return nullptr;
    return server.Login(account.c_str(), password.c_str());
}

class JobsAndMonitorsE2e : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.log", "b.txt", "sub/c.log"}) {
            std::filesystem::create_directories(
                std::filesystem::path(m_data.Path() + "/" + name).parent_path());
            std::ofstream(m_data.Path() + "/" + name) << name;
        }
        m_account = ServerAccount(m_server);
        ASSERT_FALSE(m_account.empty());
        ASSERT_EQ(m_server.Start(), 1);
        m_password = m_server.FirstStartPassword();
        m_admin = m_server.Login(m_account.c_str(), m_password.c_str());
        ASSERT_TRUE(m_admin);
        uint32_t status = 0;
        ASSERT_EQ(m_admin->SetupSmtpServer("127.0.0.1", "", "", "trovix@trov.test", m_smtp.Port(), 0, 0, 0, 1,
                                           &status),
                  1);
        ASSERT_EQ(status, 1u);
    }
    void TearDown() override {
        m_admin.reset();
        EXPECT_EQ(m_server.Terminate(), 0);
    }

    // A command that finds the *.log files of the data folder.
    uint32_t AddLogSearch(const char* name) {
        uint32_t id = kNoId;
        EXPECT_EQ(m_admin->AddCommand(name, &id), 1);
        ZOT_SearchCommand command(nullptr);
        EXPECT_EQ(m_admin->GetCommand(id, &command), 1);
        command.GetInputs()->Clear();
        command.AddInputDir(m_data.Path().c_str());
        ZOT_XmlParser parser;
        ZOT_XmlFile file;
        std::string rules = "<rules><name op='WILDCARD'>*.log</name></rules>";
        EXPECT_TRUE(parser.LoadXmlText(rules.data(), rules.size(), &file, nullptr));
        command.GetSearchRules()->ClearAll();
        EXPECT_TRUE(command.GetSearchRules()->ImportXml(file.GetRoot()));
        EXPECT_EQ(m_admin->SetCommand(id, &command), 1);
        return id;
    }

    // The monitor notices about folder that reached the mail server.
    std::vector<smtp_test::Delivery> Notices(const std::string& folder) const {
        std::vector<smtp_test::Delivery> notices;
        for (const smtp_test::Delivery& mail : m_smtp.Deliveries())
            if (mail.Header("Subject") == "Disk Space Monitor - " + folder) notices.push_back(mail);
        return notices;
    }

    TempDir m_data;
    smtp_test::SmtpListener m_smtp;
    ServerProcess m_server{TROVIX_PROGRAM};
    std::string m_account, m_password;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
};

TEST_F(JobsAndMonitorsE2e, AJobAskedToStartNowRunsAndItsReportIsIndexed) {
    const uint32_t logs = AddLogSearch("Logs");
    ZOT_PeriodicJob job;
    job.SetEnabled(1);
    job.SetStartNow(1);
    job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
    job.SetTimeOfDay(FarTimeOfDay().c_str());
    ASSERT_EQ(job.AddCommand(logs), 1);
    const CommandState before = StateOf(m_admin.get(), logs);
    ASSERT_EQ(before.status, 10u);
    ASSERT_EQ(m_admin->AddPeriodicJob("Nightly logs", &job), 1);

    ASSERT_TRUE(test_wait::WaitFor([&] { return StateOf(m_admin.get(), logs).lastTask != before.lastTask; }))
        << "the job did not start its command";
    CommandState state;
    ASSERT_TRUE(test_wait::WaitFor([&] {
        state = StateOf(m_admin.get(), logs);
        return state.status == 1 && state.reportId != kNoId;
    })) << "status "
        << state.status;
    EXPECT_EQ(state.results, 2u);
    const auto index = ReportIndex(m_admin.get());
    ASSERT_EQ(index.count(state.reportId), 1u);
    EXPECT_EQ(index.at(state.reportId), "Logs");
    EXPECT_EQ(ReportNames(m_admin.get(), state.reportId), (std::multiset<std::string>{"a.log", "c.log"}));

    // The request to start was taken once; the job stays enabled for its schedule.
    ZOT_PeriodicJobs jobs;
    ASSERT_EQ(m_admin->GetPeriodicJobs(&jobs), 1);
    ZOT_PeriodicJob* listed = nullptr;
    ASSERT_EQ(jobs.GetJob("Nightly logs", &listed), 1);
    EXPECT_EQ(listed->GetStartNow(), 0);
    EXPECT_EQ(listed->IsEnabled(), 1);
    EXPECT_EQ(StateOf(m_admin.get(), logs).lastTask, state.lastTask) << "started more than once";
}

TEST_F(JobsAndMonitorsE2e, AMonitorRunsItsDefaultCommandMailsAndARestartKeepsItWithOneCommand) {
    const std::string folder = m_data.Path();
    const std::string defaultName = "Disk Space Monitor - " + folder;
    const uint32_t logs = AddLogSearch("Logs");
    ZOT_PeriodicJob job;
    job.SetEnabled(1);
    job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
    job.SetTimeOfDay(FarTimeOfDay().c_str());
    ASSERT_EQ(job.AddCommand(logs), 1);
    ASSERT_EQ(m_admin->AddPeriodicJob("Nightly logs", &job), 1);

    ZOT_SpaceMon monitor;
    monitor.SetPath(folder.c_str());
    monitor.SetEnabled(1);
    monitor.SetFrequency(0);
    auto action = std::make_unique<ZOT_SpaceMonAction>();
    // Free space below 2^32 - 1 TB: holds on every disk there is, at the first sample.
    action->SetCondType(ZOT_SPACEMON_FREE_LESS);
    action->SetCondValue(0xFFFFFFFF);
    action->SetCondUnits(ZOT_SPACEMON_UNIT_TB);
    action->SetSendEmail(1);
    action->SetEmailAddress("ops@trov.test");
    action->SetEmailFormat(1);
    action->SetExecuteCommand(1);
    action->SetCommandType(ZOT_SPACEMON_COMMAND_DEFAULT);
    ASSERT_EQ(monitor.AddAction(action.get()), 1);
    action.release();
    ASSERT_EQ(CommandId(m_admin.get(), defaultName), kNoId);
    ASSERT_EQ(m_admin->AddSpaceMonitor(&monitor), 1);

    // The monitor made its command and ran it: everything under the folder is from today.
    uint32_t made = kNoId;
    ASSERT_TRUE(test_wait::WaitFor([&] { return (made = CommandId(m_admin.get(), defaultName)) != kNoId; }))
        << m_server.Output();
    CommandState state;
    ASSERT_TRUE(test_wait::WaitFor([&] {
        state = StateOf(m_admin.get(), made);
        return state.status == 1 && state.reportId != kNoId;
    })) << "status "
        << state.status << "\n"
        << m_server.Output();
    EXPECT_EQ(ReportNames(m_admin.get(), state.reportId),
              (std::multiset<std::string>{"a.log", "b.txt", "c.log"}));
    EXPECT_EQ(ReportIndex(m_admin.get()).count(state.reportId), 1u);
    ZOT_SearchCommand command(nullptr);
    ASSERT_EQ(m_admin->GetCommand(made, &command), 1);
    EXPECT_STREQ(command.GetReportTitle(), ("Disk Space Monitor Report - " + folder).c_str());
    EXPECT_EQ(command.GetSendReport(), 1);
    EXPECT_STREQ(command.GetSendReportAddress(), "ops@trov.test");

    // The action's notice, from the configured sender to the action's address.
    ASSERT_TRUE(test_wait::WaitFor([&] { return Notices(folder).size() == 1; })) << m_server.Output();
    const smtp_test::Delivery notice = Notices(folder)[0];
    EXPECT_EQ(notice.mailFrom.rfind("<trovix@trov.test>", 0), 0u) << notice.mailFrom;
    EXPECT_EQ(notice.rcpt, std::vector<std::string>{"<ops@trov.test>"});
    EXPECT_NE(notice.data.find("Condition: Free space less than 4294967295 TB"), std::string::npos)
        << notice.data;
    const std::vector<std::string> namesBefore = CommandNames(m_admin.get());

    m_admin = Restart(m_server, std::move(m_admin), m_account, m_password);
    ASSERT_TRUE(m_admin);
    ZOT_PeriodicJobs jobs;
    ASSERT_EQ(m_admin->GetPeriodicJobs(&jobs), 1);
    ZOT_PeriodicJob* listed = nullptr;
    ASSERT_EQ(jobs.GetJob("Nightly logs", &listed), 1);
    EXPECT_EQ(listed->IsEnabled(), 1);
    EXPECT_TRUE(listed->IsCommandScheduled(logs));
    ZOT_SpaceMonList monitors;
    ASSERT_EQ(m_admin->GetSpaceMonitorList(&monitors, 0), 1);
    ASSERT_EQ(monitors.Count(), 1u);
    EXPECT_STREQ(monitors.GetHead()->GetData()->GetPath(), folder.c_str());
    // Its action is still fired: the condition holds, so only a new crossing or an edit runs it again.
    EXPECT_EQ(monitors.GetHead()->GetData()->GetActionList()->GetHead()->GetData()->IsTriggered(), 1);
    const std::size_t noticesBefore = Notices(folder).size();
    EXPECT_EQ(noticesBefore, 1u);

    // An edit re-arms it: the monitor fires and runs the command it made before.
    ZOT_SpaceMon edited(*monitors.GetHead()->GetData());
    ASSERT_EQ(m_admin->SetSpaceMonitor(edited.GetMonitorId(), &edited), 1) << m_server.Output();
    CommandState again;
    ASSERT_TRUE(test_wait::WaitFor([&] {
        again = StateOf(m_admin.get(), made);
        return again.status == 1 && again.reportId != kNoId && again.reportId != state.reportId;
    })) << "status "
        << again.status << "\n"
        << m_server.Output();
    ASSERT_TRUE(test_wait::WaitFor([&] { return Notices(folder).size() == 2; })) << m_server.Output();
    EXPECT_EQ(CommandNames(m_admin.get()), namesBefore);
    EXPECT_EQ(CommandId(m_admin.get(), defaultName), made);
}

} // namespace
} // namespace agent_jobs_e2e
