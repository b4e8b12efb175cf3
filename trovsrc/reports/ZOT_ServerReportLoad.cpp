#include "trovsrc/reports/ZOT_ServerReportLoad.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include <memory>
#include <string>

int ZOT_LoadServerReport(QWidget* parent, const char* owner, QEL_Config* config,
                         ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                         ZOT_SearchInterface* connection, uint32_t reportId, uint32_t resultCount,
                         ZOT_SearchReport* report, int* cancelled) {
    const unsigned long id = reportId;
    if (cancelled) *cancelled = 0;
    if (resultCount < ZOT_REPORT_LOADER_THRESHOLD) {
        std::string why;
        if (!connection->GetLocalReport(reportId, report, &why)) {
            ZOT_REPORT(5, "%s: Cannot download report - %lu", owner, id);
            // Brought forward in a box (a report another client deleted, a file the server cannot read): the
            // message console alone is easily missed.
            if (why.empty()) why = connection->GetLastReason();
            if (why.empty()) why = "Cannot download report " + std::to_string(id) + ".";
            ZOT_GuiPrompts::Get()->Warning(parent, QString::fromStdString(why));
            return 0;
        }
        return 1;
    }
    auto loader = std::make_unique<ZOT_SearchReportLoader>(config, userConfig, params, connection);
    loader->SetStatusString("Loading File Search Report ...");
    if (!loader->DownloadReport(reportId, report)) {
        ZOT_REPORT(5, "%s: Cannot start download operation", owner);
        return 0;
    }
    int finished = 0;
    {
        ZOT_ProgressDlgEx progress(parent, loader.get(), 1, 1);
        if (!progress.StartProcess()) {
            loader->StopAll();
            return 0;
        }
        finished = progress.exec();
    }
    const uint32_t status = loader->GetProcessStatus();
    // Cancel counts even when the job ended just after it was pressed: the user was told it would stop.
    if (!finished || status == 11) {
        // The partial report is dropped with the job.
        loader->StopAll();
        if (cancelled) *cancelled = 1;
        ZOT_GuiPrompts::Get()->Information(parent, "Operation Canceled");
        return 0;
    }
    if (status != 1) {
        // The job told the console why in words; the box brings it forward. The code is for the developer's
        // log.
        ZOT_REPORT(2, "%s: Cannot download report - %lu (ERR:%lu)", owner, id,
                   static_cast<unsigned long>(loader->GetStatusCode()));
        std::string why = loader->GetDownloadFailure();
        if (why.empty()) why = connection->GetLastReason();
        if (why.empty()) why = "Cannot download report " + std::to_string(id) + ".";
        ZOT_GuiPrompts::Get()->Warning(parent, QString::fromStdString(why));
        return 0;
    }
    return 1;
}
