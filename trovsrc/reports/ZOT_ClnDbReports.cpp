#include "trovsrc/reports/ZOT_ClnDbReports.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqeg/reports/ZOT_SqlReportsDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SearchReporterSql.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/results/ZOT_CustomRulesEdit.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include <thread>

std::atomic<uint32_t> ZOT_ClnDbReports::s_abandoned{0};

void ZOT_ClnDbReports::Abandon(std::unique_ptr<ZOT_SearchReporter> reporter,
                               std::unique_ptr<ZOT_SearchReport> report,
                               std::unique_ptr<ZOT_SqlManager> sql) {
    reporter->GetStopEvent()->Set();
    // A load that is not back within a moment waits in the driver (a stalled database server): the window
    // is given back at once and the job ends on a thread of its own, which then frees what it used.
    if (reporter->ZOT_ThreadObj::Wait(kAbandonWaitMs) != ZOT_WAIT_TIMEOUT) {
        reporter->StopAll();
        return;
    }
    ++s_abandoned;
    std::thread([reporter = std::move(reporter), report = std::move(report), sql = std::move(sql)]() mutable {
        reporter->StopAll();
        reporter.reset();
        report.reset();
        sql.reset();
        --s_abandoned;
    }).detach();
}

int ZOT_ClnDbReports::Run() {
    ZOT_TrovixCln* window = m_window;
    // The browser and the results window borrow the window's copies: no poll may replace them meanwhile.
    ZOT_ClientUpdateLock lock(window);
    // The custom rules of the results window live on the server; the data source is the one its options
    // name now, not the one they named when this window connected.
    if (!window->IsConnected(1) || !window->LoadServerConfig()) return 0;
    QEL_Config* serverConfig = window->GetServerProductConfig();
    ZOT_SearchConfigUser* serverUser = window->GetServerUserConfig();
    ZOT_SearchConfigUser* profile = window->GetClientProfile();
    QEL_Config* clientConfig = profile->GetProductConfig();
    ZOT_ConfigObj* options = window->GetOptions();

    // On the heap: a load the user cancels may outlive this run (see Abandon).
    auto sqlOwner = std::make_unique<ZOT_SqlManager>(serverConfig, serverUser, options);
    ZOT_SqlManager& sql = *sqlOwner;
    ZOT_SearchRuleSet rules(serverUser);
    if (!serverUser->GetEnableOdbc()) {
        ZOT_GuiPrompts::Get()->Information(
            window, "In order to enable the reports database, open the 'Options' dialog\n"
                    "and specify a valid ODBC data source, user name and password.");
        return 0;
    }
    // The server never sends the stored password: the copy holds what this client was given (as the
    // results window's database export does).
    char reason[4096] = {};
    if (!sql.Connect(serverUser->GetOdbcDataSource(), serverUser->GetOdbcUser(),
                     serverUser->GetOdbcPassword(), reason, sizeof(reason))) {
        QString text = "Unable to connect to the specified ODBC data source.";
        if (reason[0]) text += "\n" + QString::fromUtf8(reason);
        ZOT_GuiPrompts::Get()->Critical(window, text);
        return 0;
    }

    ZOT_SearchReporterSql sqlReporter(clientConfig, profile, options, &sql);
    ZOT_SqlReportInfo header;
    {
        ZOT_SqlReportsDlg browser(window, clientConfig, profile, options, &sql, &sqlReporter,
                                  ZOT_SQL_REPORT_FILE_SEARCH);
        if (!browser.FillDialog()) return 0;
        if (browser.exec() != QDialog::Accepted || browser.GetResultFlag() != 0 ||
            !browser.GetSelectedReport(&header))
            return 0;
    }
    if (header.GetReportType() != ZOT_SQL_REPORT_FILE_SEARCH) {
        ZOT_GuiPrompts::Get()->Critical(window, "Unsupported report type.");
        return 0;
    }

    auto reportOwner = std::make_unique<ZOT_SearchReport>(clientConfig, profile, options);
    auto reporterOwner = std::make_unique<ZOT_SearchReporter>(clientConfig, profile, options);
    ZOT_SearchReport& report = *reportOwner;
    ZOT_SearchReporter& reporter = *reporterOwner;
    if (!reporter.StartProcess(&sql, &report, header.GetReportId(), ZOT_REPORTER_OP_LOAD)) return 0;
    reporter.SetStatusString("Loading File Search Report ...");
    // Whatever its size the load runs under the progress dialog: the window keeps painting and the user
    // can cancel.
    int finished = 0;
    {
        ZOT_ProgressDlgEx progress(window, &reporter, 1, 1);
        if (!progress.StartProcess()) {
            reporter.StopAll();
            return 0;
        }
        finished = progress.exec();
    }
    // Cancel counts even when the load ended just after it was pressed: the user was told it would stop.
    if (!finished || reporter.GetProcessStatus() == ZOT_STATUS_RUNNING) {
        // The partial report goes with the job, which may still wait on the database.
        Abandon(std::move(reporterOwner), std::move(reportOwner), std::move(sqlOwner));
        ZOT_GuiPrompts::Get()->Information(window, "Operation Canceled");
        return 0;
    }
    if (reporter.GetProcessStatus() != ZOT_STATUS_FINISHED) return 0;
    // The server was not needed while the modals ran: ask again before using it.
    ZOT_CustomRulesEdit rulesEdit;
    if (!window->IsConnected(1) || !rulesEdit.Read(window->GetInterface(), &rules)) return 0;
    {
        ZOT_SearchResultsDlg results(window, serverConfig, serverUser, options, &report, &rules);
        if (!results.FillDialog()) return 0;
        results.exec();
    }
    return window->IsConnected(0) && rulesEdit.Store(window, window->GetInterface(), &rules);
}
