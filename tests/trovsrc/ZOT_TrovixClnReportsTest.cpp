#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace trovix_cln_reports_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;

class TrovixClnReports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        m_server.Model().AddNamedCommand("Documents");
        ClnConnection connection;
        connection.port = m_server.Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.PinFile()));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView() && m_window->GetInterface(); }, 3000));
        ASSERT_TRUE(WaitUntil([&] { return m_server.Model().Calls("GetStatusEx") > 0; }, 3000));
    }
    uint32_t Store(const char* label, uint32_t results) {
        ZOT_SearchReport report;
        report.SetDate("2026/11/02");
        report.SetTime("08:00:00");
        report.SetLabel(label);
        report.SetInputSignature(label);
        report.SetResultCount(results);
        report.SetResultFiles(results);
        return m_server.Model().AddStoredReport(&report);
    }

    StatefulSearchServer m_server;
    ClnTestWindow m_window;
};

TEST_F(TrovixClnReports, LoadReportTakesTheRoadTheResultCountGives) {
    struct Case {
        uint32_t results;
        int loaded;
        bool progress;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, false, "No file search results to display."},
        {99999, 1, false, nullptr},
        {100000, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        const uint32_t id = Store(("Run " + std::to_string(c.results)).c_str(), c.results);
        GuiPromptScript prompts;
        // The progress may end before a poll for modal widgets sees it: the script counts its showing.
        modal_script::ModalScript dialogs;
        if (c.progress) dialogs.Then(modal_script::Leave);
        ZOT_SearchReport report;
        int loaded = -1;
        dialogs.Run([&] { loaded = m_window->LoadReport(id, &report); });
        EXPECT_EQ(loaded, c.loaded) << c.results;
        EXPECT_EQ(dialogs.ShownClasses(),
                  c.progress ? std::vector<std::string>{"ZOT_ProgressDlgEx"} : std::vector<std::string>{})
            << c.results;
        if (c.loaded) {
            EXPECT_EQ(report.GetResultCount(), c.results);
        }
        ASSERT_EQ(prompts.GetAsked().size(), c.message ? 1u : 0u) << c.results;
        if (c.message) {
            EXPECT_EQ(prompts.GetAsked()[0].text, c.message);
        }
    }
    // A report the server does not know.
    GuiPromptScript prompts;
    ZOT_SearchReport report;
    EXPECT_EQ(m_window->LoadReport(777, &report), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No file search results to display.");
}

TEST_F(TrovixClnReports, TheResultsColumnsAreKeptInTheProfile) {
    const uint32_t id = Store("Columns", 5);
    const uint32_t chosen = 1 | 2 | 4 | 16;
    modal_script::ModalScript dialogs;
    dialogs.Then([&](QWidget* w) {
        // What the columns dialog of the results window writes.
        m_window->GetServerUserConfig()->SetSearchColumns(chosen);
        modal_script::Reject(w);
    });
    dialogs.Run([&] { m_window->ViewSearchResults(id); });
    EXPECT_EQ(m_window->GetClientProfile()->GetSearchColumns(), chosen);
    // A reload of the server's configuration keeps the user's choice.
    ASSERT_EQ(m_window->LoadServerConfig(), 1);
    EXPECT_EQ(m_window->GetServerUserConfig()->GetSearchColumns(), chosen);
    // And the next session reads it from the stored profile.
    QEL_Config product(0xFFFFFFFFu);
    ZOT_SearchConfigUser stored(&product, nullptr);
    uint32_t error = 0;
    ASSERT_TRUE(stored.Init(&product, "_client"));
    ASSERT_TRUE(stored.LoadConfig(&product, &error)) << error;
    EXPECT_EQ(stored.GetSearchColumns(), chosen);
}

TEST_F(TrovixClnReports, TheBrowserOpensOnTheServersIndexWithThePollSuspended) {
    Store("Logs", 3);
    Store("Music", 4);
    int suspended = -1, rows = -1;
    QString reports;
    WhenModal([&](QWidget* dialog) {
        suspended = m_window->GetSuspendCount();
        rows = dialog->findChild<QTreeWidget*>("reports")->topLevelItemCount();
        reports = dialog->findChild<QLabel*>("reportsLabel")->text();
        dialog->close();
    });
    m_window->ViewSearchReports();
    EXPECT_GT(suspended, 0);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(reports, "Reports: 2");
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

} // namespace trovix_cln_reports_test
