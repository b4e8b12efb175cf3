// The built server mailing through an SMTP server that goes silent after DATA: a stop (SIGTERM) ends the
// server, and a restart (SIGHUP) brings it back, within the patience of a wait, where each waited out the
// mail's two-minute limit; the mail cut short says so in the log and in the command's errors.
#include "common/SmtpListener.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "common/WaitFor.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace zot_stalled_mail_stop_e2e_test {

namespace {

using server_process::ServerProcess;

class StalledMailStopE2e : public ::testing::TestWithParam<bool> {
protected:
    // A server (a daemon that SIGHUP restarts, for the restart case) whose command mails its report
    // through the listener, run until the mail's data is in and the listener has gone silent.
    void StartStalledMail() {
        m_smtp.SetSilentAfterData(true);
        std::filesystem::create_directories(m_data.Path() + "/tree");
        for (const char* name : {"a.txt", "b.txt"})
            std::ofstream(m_data.Path() + "/tree/" + name) << name;
        if (GetParam()) m_server.SetDaemon();
        ASSERT_EQ(m_server.Start(), 1) << m_server.Output();
        auto admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_server.FirstStartPassword().c_str());
        ASSERT_TRUE(admin);
        uint32_t status = 0;
        ASSERT_EQ(admin->SetupSmtpServer("127.0.0.1", "", "", "trovix@example.org", m_smtp.Port(), 0, 0, 0, 0,
                                         &status),
                  1)
            << admin->GetLastReason();
        uint32_t id = 0;
        ASSERT_EQ(admin->AddCommand("Mailed", &id), 1);
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(admin->GetCommand(id, &command), 1);
        command.AddInputDir((m_data.Path() + "/tree").c_str());
        ZOT_XmlParser parser;
        ZOT_XmlFile file;
        const std::string rules = "<rules><extension op='EQ'>txt</extension></rules>";
        ASSERT_TRUE(parser.LoadXmlText(rules.data(), rules.size(), &file, nullptr));
        ASSERT_TRUE(command.GetSearchRules()->ImportXml(file.GetRoot()));
        ZOT_SearchAction* action = nullptr;
        ASSERT_TRUE(command.GetActionList()->AddAction(&action));
        action->SetActionType(ZOT_ACTION_EMAIL_TEXT);
        action->SetActionValue("ops@example.org");
        action->SetTriggerMode(ZOT_TRIGGER_RESULT_COUNT);
        action->SetActionOperator(ZOT_TRIGGER_GREATER);
        action->SetActionTrigger(0);
        action->SetEnable(1);
        ASSERT_EQ(admin->SetCommand(id, &command), 1) << admin->GetLastReason();
        uint32_t task = 0;
        ASSERT_EQ(admin->StartCommand(id, 1, 0, &task), 1) << admin->GetLastReason();
        ASSERT_TRUE(test_wait::WaitFor([&] { return m_smtp.Deliveries().size() == 1; }))
            << "the mail never got its data in\n"
            << m_server.Output();
    }

    TempDir m_data;
    smtp_test::SmtpListener m_smtp;
    ServerProcess m_server{TROVIX_PROGRAM};
};

TEST_P(StalledMailStopE2e, TheServerStopsOrRestartsWithoutWaitingOutTheMail) {
    ASSERT_NO_FATAL_FAILURE(StartStalledMail());
    if (GetParam()) {
        ASSERT_EQ(kill(m_server.Pid(), SIGHUP), 0);
        EXPECT_EQ(m_server.WaitRestarted(2), 1) << "the restart waited for the stalled mail";
    } else {
        // WaitExit's patience is shorter than the mail's limit.
        EXPECT_EQ(m_server.Terminate(), 0) << "the stop waited for the stalled mail";
    }
    EXPECT_TRUE(m_server.WaitLine("ops@example.org was not sent: the server is stopping"));
}

INSTANTIATE_TEST_SUITE_P(StopAndRestart, StalledMailStopE2e, ::testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Restart" : "Stop";
                         });

} // namespace

} // namespace zot_stalled_mail_stop_e2e_test
