// The reports browser's search inside stored reports: the selected reports' results filtered by rules the
// user gives, gathered into one report shown in the results window.
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "libqeg/find/ZOT_FindDialog.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <QDialog>

// Runs a user-defined search over the results of the selected reports and shows the matches as one
// new report. The find dialog fills the command, the job applies it to the collected reports and
// writes into the local report, and the results window then displays that report. All three stages
// share objects on this stack frame, so each must finish before the method returns.
void ZOT_SearchReportsDlg::SearchFiles() {
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    ZOT_SearchCommand command(m_userConfig);
    if (!CurrentSelectedRow()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more file search reports.");
        return;
    }
    ZOT_List<ZOT_SearchReportInfo*> reports;
    if (!CollectReports(&reports, "SearchFiles", 0)) return;
    if (reports.Count() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more file search reports.");
        return;
    }
    command.SetName("Search Files");
    {
        // The block closes the find dialog before the job starts; only the command outlives it.
        ZOT_FindDialog dialog(this);
        if (!dialog.FillDialog(m_config, m_userConfig, m_params, &command, "Search Files")) return;
        if (dialog.exec() != QDialog::Accepted || !dialog.GetSearchData(&command)) return;
    }
    const uint32_t status = RunReportJob(
        "Processing File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) { return loader->SearchFiles(&reports, &command, &report); },
        "ZOT_SearchReportsDlg::SearchFiles: Cannot start operation",
        "ZOT_SearchReportsDlg::SearchFiles: Cannot perform search operation");
    if (status != 1) return;
    // The window is parented to this dialog's own parent. It is given a pointer to the local
    // report, which is declared earlier and so outlives it.
    ZOT_SearchResultsDlg results(parentWidget(), m_config, m_userConfig, m_params, &report,
                                 m_userConfig->GetCustomRules());
    if (results.FillDialog()) results.exec();
}
