/*
 * Checks how the client window loads stored reports, keeps the chosen result columns, lists
 * reports and hands one to a separate viewer process. Reports are put straight into the server
 * model and then fetched through a logged-in window. The window calls block while a dialog is up,
 * so a handler is registered first; it copies what it sees into locals, which are compared after
 * the call returns. The viewer test does without the fixture, because it starts its windows with a
 * login on the command line and swaps the viewer for a recording script.
 */
#include "common/FileBytes.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/ScopedStdin.h"
#include "common/StatefulSearchServer.h"
#include "common/TempDir.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTreeWidget>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace trovix_cln_reports_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;

// The window's suspend count when a progress dialog shows.
class SuspendAtProgress : public QObject {
public:
    // A filter on the application object sees the events of widgets that do not exist yet, so it
    // can be set before the progress dialog is created.
    explicit SuspendAtProgress(ZOT_TrovixCln* window) : m_window(window) { qApp->installEventFilter(this); }
    ~SuspendAtProgress() override { qApp->removeEventFilter(this); }
    // Stays -1 if no progress dialog showed, so a check for a count above 0 also fails when the
    // dialog never came.
    int seen = -1;

protected:
    // Matches by class name, which also covers derived classes. It returns false so that the Show
    // event still reaches the dialog.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->inherits("ZOT_ProgressDlgEx"))
            seen = m_window->GetSuspendCount();
        return false;
    }

private:
    ZOT_TrovixCln* m_window;
};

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
        // Both pointers can still be null while the window starts up, so they are waited for
        // before a test uses them.
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView() && m_window->GetInterface(); }));
        // Waits for a first status request to reach the server, which shows that the window talks
        // to it over a working login.
        ASSERT_TRUE(WaitUntil([&] { return m_server.Model().Calls("GetStatusEx") > 0; }));
    }
    // Puts a report with the given number of results into the server model and returns the id to
    // load it by. Date and time are fixed; label and input signature tell reports apart.
    uint32_t Store(const char* label, uint32_t results) {
        ZOT_SearchReport report;
        report.SetDate("2026/11/02");
        report.SetTime("08:00:00");
        report.SetLabel(label);
        report.SetInputSignature(label);
        StatefulSearchModel::AddResults(&report, results, 1);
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
    // The counts sit on both sides of the limit: 99999 results load without a dialog, 100000
    // already show the progress. Zero results load nothing and bring the message.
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
        // The progress dialog ends by itself, so the step leaves it alone. The other rounds queue
        // no step and expect no dialog.
        if (c.progress) dialogs.Then(modal_script::Leave);
        ZOT_SearchReport report;
        // Starts at -1 so that a call that never ran differs from a load that returned 0.
        int loaded = -1;
        // Made anew in each round, so a count seen in an earlier round cannot pass for this one.
        const SuspendAtProgress suspended(m_window.Get());
        dialogs.Run([&] { loaded = m_window->LoadReport(id, &report); });
        EXPECT_EQ(loaded, c.loaded) << c.results;
        // The download shares the window's connection from a thread of its own: the tick's poll waits.
        if (c.progress) {
            EXPECT_GT(suspended.seen, 0) << "the window polls while the report downloads";
        }
        EXPECT_EQ(dialogs.ShownClasses(),
                  c.progress ? std::vector<std::string>{"ZOT_ProgressDlgEx"} : std::vector<std::string>{})
            << c.results;
        if (c.loaded) {
            EXPECT_EQ(report.GetResultCount(), c.results);
        }
        // A null message means that no prompt at all may appear, not merely a different one.
        ASSERT_EQ(prompts.GetAsked().size(), c.message ? 1u : 0u) << c.results;
        if (c.message) {
            EXPECT_EQ(prompts.GetAsked()[0].text, c.message);
        }
    }
    // A report the server does not know.
    GuiPromptScript prompts;
    ZOT_SearchReport report;
    // An unknown id gives the same return value and message as a report without results, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(m_window->LoadReport(777, &report), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No file search results to display.");
}

TEST_F(TrovixClnReports, TheResultsColumnsAreKeptInTheProfile) {
    const uint32_t id = Store("Columns", 5);
    // The bits add up to 23 and leave out 8, so the value has a gap that has to survive storing
    // and loading.
    const uint32_t chosen = 1 | 2 | 4 | 16;
    modal_script::ModalScript dialogs;
    dialogs.Then([&](QWidget* w) {
        // What the columns dialog of the results window writes.
        m_window->GetServerUserConfig()->SetSearchColumns(chosen);
        modal_script::Reject(w);
    });
    dialogs.Run([&] { m_window->ViewSearchResults(id); });
    // The dialog was rejected, yet the columns reach the profile: the choice does not depend on
    // how the results window is closed.
    EXPECT_EQ(m_window->GetClientProfile()->GetSearchColumns(), chosen);
    // A reload of the server's configuration keeps the user's choice.
    ASSERT_EQ(m_window->LoadServerConfig(), 1);
    EXPECT_EQ(m_window->GetServerUserConfig()->GetSearchColumns(), chosen);
    // And the next session reads it from the stored profile.
    QEL_Config product(0xFFFFFFFFu);
    // A fresh object that takes nothing from the window's memory, so the value can only come from
    // what was written to storage.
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
    // Registered before the browser opens, because ViewSearchReports returns only after the dialog
    // has closed.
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
    // Above zero while the browser was open and zero now, so the suspension was undone and the
    // poll can go on.
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

// A window logged in from its command line (-host, -port, -user, the password on standard input) opens
// detached viewers on its own server as its own user, whatever the profile stores: with no stored
// connection, and with one to another server, whose password never leaves.
TEST(TrovixClnDetachedViewer, LogsInWhereTheWindowIsLoggedIn) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    ZOT_SearchReport report;
    report.SetDate("2026/11/02");
    report.SetTime("08:00:00");
    report.SetLabel("Logs");
    StatefulSearchModel::AddResults(&report, 3, 1);
    const uint32_t id = server.Model().AddStoredReport(&report);
    struct Case {
        const char* name;
        ClnConnection stored;
    };
    // The second stored connection differs in port, user and password, so any value taken from it
    // would show in the viewer's arguments or input.
    const Case cases[] = {
        {"no stored connection", {"", 0, "", ""}},
        {"a stored connection to another server", {"127.0.0.1", 1, "other-user", "other-server-secret"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClnTestWindow window;
        window.WriteProfile(c.stored);
        const std::string port = std::to_string(server.Port());
        {
            // Standard input is replaced only within this block. The wait for the interface
            // belongs inside it, so that the password can be read for as long as the login takes.
            ScopedStdin input(std::string(StatefulSearchServer::kPassword) + "\n");
            ASSERT_TRUE(
                window.Start({"-host", "127.0.0.1", "-port", port, "-user", StatefulSearchServer::kUser},
                             server.PinFile()));
            ASSERT_TRUE(WaitUntil([&] { return window->GetInterface() != nullptr; }));
        }
        // A new directory per round; an args file from the round before would otherwise end the
        // wait below at once.
        TempDir out;
        const std::string stub = out.Path() + "/viewer.sh";
        // The stub writes its arguments one per line to a temporary name, copies standard input
        // until it is closed, and only then renames the first file. Once args exists, both files
        // are complete and can be compared.
        ASSERT_TRUE(test_files::WriteAll(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.Path() +
                                                   "/args.tmp\"\ncat > \"" + out.Path() + "/stdin\"\nmv \"" +
                                                   out.Path() + "/args.tmp\" \"" + out.Path() + "/args\"\n"));
        // The stub is started as a program, so its owner needs the right to execute it.
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        int opened = -1;
        WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<ZOT_SearchReportsDlg*>(w);
            auto* rows = w->findChild<QTreeWidget*>("reports");
            if (dialog && rows && rows->topLevelItemCount() == 1) {
                // Set before the report is opened, so that the stub is launched in place of the
                // viewer.
                dialog->SetProgramOverride(stub);
                rows->setCurrentItem(rows->topLevelItem(0));
                rows->topLevelItem(0)->setSelected(true);
                opened = dialog->OpenReportDetached();
            }
            // Closed even when the checks above did not hold. Otherwise ViewSearchReports would
            // not return, and opened, still -1, could not be reported.
            w->close();
        });
        window->ViewSearchReports();
        ASSERT_EQ(opened, 1);
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out.Path() + "/args"); }));
        // The arguments name server, port and user but hold no password; that reaches the viewer
        // through standard input, as the next check shows.
        EXPECT_EQ(test_files::ReadAll(out.Path() + "/args"),
                  "-vdr\n" + std::to_string(id) + "\n-conf_name\ntrovsr\n-host\n127.0.0.1\n-port\n" + port +
                      "\n-user\n" + StatefulSearchServer::kUser + "\n");
        EXPECT_EQ(test_files::ReadAll(out.Path() + "/stdin"),
                  std::string(StatefulSearchServer::kPassword) + "\n");
        window.Close();
    }
}

} // namespace trovix_cln_reports_test
