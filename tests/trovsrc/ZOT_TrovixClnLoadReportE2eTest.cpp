// The client window against the built trovsrs opening a stored report of 100,000 results: the search
// road's end goes through the background download under its progress; Cancel stops it and leaves the
// window working, with no results window, also when the server stalled in the middle of the transfer.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StallRelay.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovix_cln_load_report_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using server_process::ServerProcess;

constexpr uint32_t kResults = 100000;

class TrovixClnLoadReportE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_server.Start(), 1);
        m_password = m_server.FirstStartPassword();
        auto admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        ASSERT_TRUE(admin);
        // A report as large as the background road begins with, stored the way an import stores it.
        ZOT_SearchReport report;
        report.SetDate("2026/11/02");
        report.SetTime("08:00:00");
        report.SetLabel("Large");
        report.SetInputSignature("/synthetic");
        const uint32_t dir = report.GetPathHash()->GetPathId("/synthetic");
        for (uint32_t i = 0; i < kResults; ++i) {
            const std::string name = "result-file-" + std::to_string(i) + ".dat";
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = dir;
            record.size = i;
            ASSERT_EQ(report.AddResultRecord(record, nullptr, nullptr), 1);
        }
        const std::string local = m_server.Root() + "/large.qvr";
        uint32_t error = 0;
        ASSERT_EQ(report.Save(local.c_str(), nullptr, nullptr, &error), 1) << error;
        char remote[4096] = "";
        ASSERT_EQ(admin->GetNextReportFileName(remote), 1);
        ASSERT_EQ(admin->GetNetTransport()->UploadFile(local.c_str(), remote, 1, &error, nullptr), 1)
            << error;
        uint32_t status = 0;
        ASSERT_EQ(admin->ImportReport(0, remote, &status, &m_reportId), 1) << status;

        // The window reaches the server through a relay that can stall it.
        m_relay = std::make_unique<StallRelay>(m_server.GetPort());
        ClnConnection connection;
        connection.port = m_relay->Port();
        connection.user = QEL_DEFAULT_LOGIN_USER;
        connection.password = m_password;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.Root() + "/client-pins"));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
    }

    // The first step of a script that opens the reports browser: from the browser's own loop (so that the
    // script answers the dialogs its steps show) selects its one report, runs steps and closes it; *rows:
    // the rows it showed.
    static modal_script::ModalScript::Action InBrowser(int* rows,
                                                       std::function<void(ZOT_SearchReportsDlg*)> steps) {
        return [rows, steps](QWidget* w) {
            QTimer::singleShot(0, w, [rows, steps, w] {
                auto* browser = qobject_cast<ZOT_SearchReportsDlg*>(w);
                auto* view = w->findChild<QTreeWidget*>("reports");
                *rows = view ? view->topLevelItemCount() : -1;
                if (browser && *rows == 1) {
                    view->setCurrentItem(view->topLevelItem(0));
                    view->topLevelItem(0)->setSelected(true);
                    steps(browser);
                }
                w->close();
            });
        };
    }

    // Visible top-level results windows.
    static int OpenResultsWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<ZOT_SearchResultsDlg*>(w) && w->isVisible();
        return n;
    }

    ServerProcess m_server{test_paths::kProgram};
    std::unique_ptr<StallRelay> m_relay;
    std::string m_password;
    uint32_t m_reportId = 0xFFFFFFFFu;
    ClnTestWindow m_window;
};

TEST_F(TrovixClnLoadReportE2e, ProgressThenResultsAndCancelLeavesTheWindowWorking) {
    // Opened: the progress comes and goes by itself, then the results window shows every result.
    {
        modal_script::ModalScript dialogs;
        uint32_t shownResults = 0;
        dialogs.Then(modal_script::Leave);
        dialogs.Then([&](QWidget* w) {
            if (auto* results = qobject_cast<ZOT_SearchResultsDlg*>(w))
                shownResults = results->GetReport()->GetResultCount();
            modal_script::Reject(w);
        });
        int viewed = -1;
        dialogs.Run([&] { viewed = m_window->ViewSearchResults(m_reportId); });
        EXPECT_EQ(viewed, 1);
        EXPECT_EQ(dialogs.ShownClasses(),
                  (std::vector<std::string>{"ZOT_ProgressDlgEx", "ZOT_SearchResultsDlg"}));
        EXPECT_EQ(shownResults, kResults);
    }
    // Cancelled as soon as the progress shows: told so, no results window, the connection still serves.
    {
        GuiPromptScript prompts;
        modal_script::ModalScript dialogs;
        dialogs.Then(modal_script::Reject);
        int viewed = -1;
        dialogs.Run([&] { viewed = m_window->ViewSearchResults(m_reportId); });
        EXPECT_EQ(viewed, 0);
        EXPECT_EQ(dialogs.ShownClasses(), std::vector<std::string>{"ZOT_ProgressDlgEx"});
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
        EXPECT_EQ(OpenResultsWindows(), 0);
        EXPECT_EQ(m_window->GetSuspendCount(), 0);
        ASSERT_NE(m_window->GetInterface(), nullptr);
        EXPECT_EQ(m_window->UpdateStatus(), 1) << "the connection did not survive the cancelled download";
    }
    // And the same report opens again over that connection.
    {
        modal_script::ModalScript dialogs;
        dialogs.Then(modal_script::Leave);
        dialogs.Then(modal_script::Reject);
        int viewed = -1;
        dialogs.Run([&] { viewed = m_window->ViewSearchResults(m_reportId); });
        EXPECT_EQ(viewed, 1);
        EXPECT_EQ(dialogs.ShownClasses(),
                  (std::vector<std::string>{"ZOT_ProgressDlgEx", "ZOT_SearchResultsDlg"}));
    }
}

TEST_F(TrovixClnLoadReportE2e, CancelAgainstAStalledServerReturnsAtOnceAndTheConnectionServesAfter) {
    const uint32_t errorsBefore = m_window->GetErrorCount();
    {
        GuiPromptScript prompts;
        modal_script::ModalScript dialogs;
        bool stalled = false;
        std::chrono::steady_clock::time_point cancelled;
        dialogs.Then([&](QWidget* w) {
            // The transfer has begun and the server says nothing more: the loader waits on the connection.
            stalled = WaitUntil([&] { return m_relay->IsHolding(); });
            cancelled = std::chrono::steady_clock::now();
            modal_script::Reject(w);
        });
        // The calls before the download are small; the report's file is far larger than this.
        m_relay->StallAfter(128 << 10);
        int viewed = -1;
        dialogs.Run([&] { viewed = m_window->ViewSearchResults(m_reportId); });
        const auto returned = std::chrono::steady_clock::now();
        m_relay->Release();
        ASSERT_TRUE(stalled) << "the relay never held the transfer back";
        // The window came back while the relay still held the server's bytes back (released only above,
        // after the return). The bound only catches a Cancel that sits out a time-out of the connection
        // (10 s): it takes about 0.1 s on a quiet machine, and 5 s leaves room for one twenty times slower.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(returned - cancelled).count();
        EXPECT_LT(waited, 5000) << "Cancel held the window for " << waited << " ms";
        EXPECT_EQ(viewed, 0);
        EXPECT_EQ(dialogs.ShownClasses(), std::vector<std::string>{"ZOT_ProgressDlgEx"});
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
        EXPECT_EQ(m_window->GetErrorCount(), errorsBefore) << "a cancel logged an error";
    }
    // The server answers again: the same connection serves the next request and the report opens.
    ASSERT_NE(m_window->GetInterface(), nullptr);
    EXPECT_EQ(m_window->UpdateStatus(), 1) << "the connection did not survive the cancelled download";
    modal_script::ModalScript again;
    again.Then(modal_script::Leave);
    again.Then(modal_script::Reject);
    int viewed = -1;
    again.Run([&] { viewed = m_window->ViewSearchResults(m_reportId); });
    EXPECT_EQ(viewed, 1);
    EXPECT_EQ(again.ShownClasses(), (std::vector<std::string>{"ZOT_ProgressDlgEx", "ZOT_SearchResultsDlg"}));
}

// The errors logged while it lives, as the Message Console shows them.
class ErrorLines : public ZOT_LogSink {
public:
    ErrorLines() {
        SetMinLevel(5);
        ZOT_AddLogSink(this);
    }
    ~ErrorLines() override { ZOT_RemoveLogSink(this); }
    void Write(uint32_t, const char*, int, const char* text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A transfer the server stops feeding in the reports browser ends after the frame time-out and says in
// words that the server stopped answering (no source prefix, no path of the server's); the browser's
// next open connects again and opens the report.
TEST_F(TrovixClnLoadReportE2e, AStalledTransferSaysSoAndTheBrowsersNextOpenWorks) {
    // Shorter silences than the defaults, so the stall ends soon.
    m_window->GetInterface()->GetNetTransport()->SetFrameTimeout(1000);
    m_window->GetInterface()->GetNetTransport()->SetTransferTimeout(1000);
    ErrorLines errors;
    GuiPromptScript prompts;
    modal_script::ModalScript dialogs;
    int rows = -1;
    bool stalled = false;
    dialogs.Then(InBrowser(&rows, [&](ZOT_SearchReportsDlg* browser) {
        // The calls before the download are small; the report's file is far larger than this.
        m_relay->StallAfter(128 << 10);
        browser->OpenReport();
        stalled = m_relay->IsHolding();
        m_relay->Release();
        browser->OpenReport();
    }));
    dialogs.Then(modal_script::Leave);  // the first download's progress ends with the stall
    dialogs.Then(modal_script::Leave);  // the second one's with the report
    dialogs.Then(modal_script::Reject); // its results
    dialogs.Run([&] { m_window->ViewSearchReports(); });
    ASSERT_EQ(rows, 1);
    EXPECT_TRUE(stalled) << "the relay never held the transfer back";
    EXPECT_EQ(dialogs.ShownClasses(),
              (std::vector<std::string>{"ZOT_SearchReportsDlg", "ZOT_ProgressDlgEx", "ZOT_ProgressDlgEx",
                                        "ZOT_SearchResultsDlg"}));
    const std::vector<std::string> lines = errors.Lines();
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[0],
              "Cannot download report " + std::to_string(m_reportId) + ": the server stopped answering.");
}

// Cancel on a transfer the server stopped feeding, in the reports browser: the next open does not wait
// on what is left of that transfer but connects anew (the relay takes a new connection, while the old
// one stays held) and opens the report.
TEST_F(TrovixClnLoadReportE2e, TheBrowsersNextOpenAfterACancelledStalledTransferConnectsAnew) {
    ErrorLines errors;
    GuiPromptScript prompts;
    modal_script::ModalScript dialogs;
    int rows = -1;
    bool held = false;
    uint32_t acceptedBefore = 0, acceptedAfter = 0;
    dialogs.Then(InBrowser(&rows, [&](ZOT_SearchReportsDlg* browser) {
        // The calls before the download are small; the report's file is far larger than this.
        m_relay->StallConnectionAfter(128 << 10);
        acceptedBefore = m_relay->Accepted();
        browser->OpenReport();
        browser->OpenReport();
        acceptedAfter = m_relay->Accepted();
    }));
    dialogs.Then([&](QWidget* w) { // the first download's progress, cancelled once the relay holds it
        held = WaitUntil([&] { return m_relay->IsHolding(); });
        modal_script::Reject(w);
    });
    dialogs.Then(modal_script::Leave);  // the second one's, ended with the report
    dialogs.Then(modal_script::Reject); // its results
    dialogs.Run([&] { m_window->ViewSearchReports(); });
    m_relay->Release();
    ASSERT_EQ(rows, 1);
    EXPECT_TRUE(held) << "the relay never held the transfer back";
    EXPECT_EQ(dialogs.ShownClasses(),
              (std::vector<std::string>{"ZOT_SearchReportsDlg", "ZOT_ProgressDlgEx", "ZOT_ProgressDlgEx",
                                        "ZOT_SearchResultsDlg"}));
    EXPECT_EQ(acceptedAfter, acceptedBefore + 1) << "the next open did not connect anew";
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
    const std::vector<std::string> lines = errors.Lines();
    EXPECT_TRUE(lines.empty()) << lines.front();
}

} // namespace trovix_cln_load_report_e2e_test
