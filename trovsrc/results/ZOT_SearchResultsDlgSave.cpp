// ZOT_SearchResultsDlg: saving the report to a file or the report database, and the shown results into
// a table.
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libkor/files/ZOT_FifoOpen.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqeg/results/ZOT_SearchSaveReportDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ResultsTable.h"
#include "libtrov/reports/ZOT_SearchBatchReporter.h"

#include <QComboBox>
#include <QFileInfo>
#include <QToolButton>

#include <cinttypes>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {
const char* const kSaved = "Operation Successfully Completed";
const char* const kOdbcNotEnabled = "In order to enable database export, open the 'Options' dialog\n"
                                    "and specify a valid ODBC data source, user name and password.";

// The shared end of a save job: 1 written; 0 cancelled or failed. The user is told which, by one box
// each. what names the job in the log and the box ("Cannot save report file - <name>"); written, when
// given, is the file the success box names. ended runs once the job is over, before any box.
int FinishSaveJob(QWidget* parent, ZOT_SearchReporter* reporter, const char* method, const std::string& what,
                  const std::string& written = {}, const std::function<void()>& ended = {}) {
    ZOT_ProgressDlgEx progress(parent, reporter, 1, 1);
    progress.StartProcess();
    progress.exec();
    uint32_t status = reporter->GetProcessStatus();
    if (status == ZOT_THREAD_RUNNING) reporter->StopAll();
    if (ended) ended();
    if (status == ZOT_THREAD_RUNNING) {
        // A job that finished before it saw the stop has delivered: the box says what happened.
        status = reporter->GetProcessStatus();
        if (status != 1) {
            ZOT_GuiPrompts::Get()->Information(parent, "Operation Canceled");
            return 0;
        }
    }
    if (status == 1) {
        QString text = kSaved;
        if (!written.empty()) text += "\nThe report was written to - " + QString::fromStdString(written);
        ZOT_GuiPrompts::Get()->Information(parent, text);
        return 1;
    }
    const uint32_t code = reporter->GetStatusCode();
    ZOT_REPORT(5, "ZOT_SearchResultsDlg::%s: %s", method, what.c_str());
    ZOT_GuiPrompts::Get()->Critical(
        parent,
        QString("%1\n%2 (ERR:%3)")
            .arg(QString::fromStdString(what), QString::fromStdString(ZOT_SearchReporter::GetErrorText(code)))
            .arg(code));
    return 0;
}
// A pipe takes the report once a program reads it. The wait for that reader runs under a progress box,
// the window live; 1 with *fd open for writing. A cancelled wait writes nothing and says so.
int WaitForPipeReader(QWidget* parent, const char* fileName, int* fd) {
    ZOT_FifoOpen pipe(fileName);
    int ready = pipe.TryOpen() != 0;
    if (!ready) {
        ZOT_ProgressDlgEx wait(parent, &pipe, 1, 0);
        wait.setObjectName("pipeWait");
        wait.StartProcess();
        ready = wait.exec();
    }
    if (ready && (*fd = pipe.TakeFd()) >= 0) return 1;
    if (!ready) {
        ZOT_GuiPrompts::Get()->Information(parent, "Operation Canceled\nNothing was written to the pipe.");
        return 0;
    }
    const uint32_t code = pipe.GetError();
    ZOT_GuiPrompts::Get()->Critical(parent,
                                    QString("Cannot save report file - %1\n%2 (ERR:%3)")
                                        .arg(QString::fromUtf8(fileName), strerror(static_cast<int>(code)))
                                        .arg(code));
    return 0;
}

} // namespace

QString ZOT_SearchResultsDlg::BuildSaveFileName(const QString& fileName, uint32_t format, int compress) {
    if (!compress || format == QEL_FORMAT_NATIVE || format == QEL_FORMAT_SQL) return fileName;
    if (QFileInfo(fileName).suffix().toUpper() == "ZIP") return fileName;
    return fileName + ".zip";
}

void ZOT_SearchResultsDlg::SaveReport() {
    if (!m_report || m_report->GetResultCount() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "No data to save a file search report.");
        return;
    }
    ZOT_SearchSaveReportDlg dialog(this, m_config, m_userConfig, 1);
    dialog.InitDialog(m_report);
    uint32_t format = 0;
    uint32_t mode = 0;
    char fileName[4096] = {};
    QString title;
    int compress = 0;
    QByteArray name;
    // An existing file is replaced only on the user's yes; a no brings the dialog back to pick another.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted ||
            !dialog.GetData(&format, &mode, fileName, sizeof(fileName), &title, &compress))
            return;
        if (format == QEL_FORMAT_NATIVE || format == QEL_FORMAT_SQL) compress = 0;
        if (format == QEL_FORMAT_SQL) break;
        name = BuildSaveFileName(QString::fromUtf8(fileName), format, compress).toUtf8();
        // A pipe keeps its name, and its reader takes the report as it is: an archive is written only to
        // a file of its own.
        if (compress && (ZOT_FifoOpen::IsFifo(fileName) || ZOT_FifoOpen::IsFifo(name.constData()))) {
            const char* pipe = ZOT_FifoOpen::IsFifo(fileName) ? fileName : name.constData();
            ZOT_GuiPrompts::Get()->Critical(
                this, QString("%1 is a pipe: a compressed (ZIP) report cannot be written to it.\n"
                              "Clear \"Compress (ZIP)\" to write the report to the pipe, or choose a file.")
                          .arg(QString::fromUtf8(pipe)));
            continue;
        }
        const QFileInfo existing(QString::fromUtf8(name));
        // A pipe is written, never replaced: nothing to ask.
        if ((!existing.exists() && !existing.isSymLink()) || dialog.IsChosenInChooser(existing.filePath()) ||
            ZOT_FifoOpen::IsFifo(name.constData()))
            break;
        if (ZOT_GuiPrompts::Get()->Question(this,
                                            QString("The file %1 already exists.\nDo you want to replace it?")
                                                .arg(QString::fromUtf8(name))) == ZOT_PROMPT_YES)
            break;
    }
    if (format == QEL_FORMAT_SQL) {
        const QByteArray text = (title.isEmpty() ? QString("File Search Report") : title).toUtf8();
        m_report->SetReportTitle(text.constData());
        DoSaveToDatabase();
        return;
    }
    DoSaveReport(name.constData(), format, mode, compress, title);
}

int ZOT_SearchResultsDlg::DoSaveReport(const char* fileName, uint32_t format, uint32_t mode, int compress,
                                       const QString& title) {
    if (!m_report || !fileName) return 0;
    // A pipe is written through a descriptor opened once its reader is there, so that the export never
    // waits in open() where no Cancel reaches it.
    std::string target = fileName;
    int pipeFd = -1;
    if (ZOT_FifoOpen::IsFifo(fileName)) {
        if (!WaitForPipeReader(this, fileName, &pipeFd)) return 0;
        target = "/dev/fd/" + std::to_string(pipeFd);
    }
    // Closed as soon as the export ends, so that the reader sees the end before the user closes the box.
    struct ClosePipe {
        int fd;
        void Close() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        ~ClosePipe() { Close(); }
    } closePipe{pipeFd};
    const uint32_t clsMode = CurrentClsMode();
    const QByteArray text = (title.isEmpty() ? QString("File Search Report") : title).toUtf8();
    m_report->SetReportTitle(text.constData());
    // The exporter reads the records on its thread: the display job is done with them first.
    FinishDisplayJob();
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    reporter.SetCompress(compress);
    reporter.SetFilterActive(m_filterActive);
    // The categories travel only when a finished classification holds some.
    if (m_clsRunning && m_classifier.GetProcessStatus() != ZOT_THREAD_RUNNING &&
        m_classifier.GetCatHash()->GetCount() > 0) {
        reporter.SetCategories(m_classifier.GetCatHash());
        reporter.SetCatSpace(m_classifier.GetTotalSpace());
        reporter.SetCatMode(clsMode);
    }
    if (!reporter.StartExport(m_report, format, mode, target.c_str())) {
        ZOT_GuiPrompts::Get()->Critical(
            this, QString("Cannot save report file - %1\n%2 (ERR:%3)")
                      .arg(QString::fromUtf8(fileName))
                      .arg(QString::fromStdString(ZOT_SearchReporter::GetErrorText(reporter.GetStatusCode())))
                      .arg(reporter.GetStatusCode()));
        return 0;
    }
    return FinishSaveJob(this, &reporter, "DoSaveReport",
                         std::string("Cannot save report file - ") + fileName, fileName,
                         [&closePipe] { closePipe.Close(); });
}

int ZOT_SearchResultsDlg::DoSaveToDatabase() {
    if (!m_report || !m_userConfig) return 0;
    ZOT_SqlManager sql(m_config, m_userConfig, m_params);
    if (!m_userConfig->GetEnableOdbc()) {
        ZOT_GuiPrompts::Get()->Information(this, kOdbcNotEnabled);
        return 0;
    }
    char reason[4096] = {};
    if (!sql.Connect(m_userConfig->GetOdbcDataSource(), m_userConfig->GetOdbcUser(),
                     m_userConfig->GetOdbcPassword(), reason, sizeof(reason))) {
        QString text = "Unable to connect to the specified ODBC data source.";
        if (reason[0]) text += "\n" + QString::fromUtf8(reason);
        ZOT_GuiPrompts::Get()->Critical(this, text);
        return 0;
    }
    uint32_t reportId = 0xFFFFFFFF;
    if (sql.IsReportStored(m_report, &reportId)) {
        ZOT_GuiPrompts::Get()->Information(
            this, QString("This report (%1) is already in the database.").arg(reportId));
        return 0;
    }
    FinishDisplayJob();
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    if (!reporter.StartProcess(&sql, m_report, 0xFFFFFFFF, ZOT_REPORTER_OP_STORE)) {
        ZOT_GuiPrompts::Get()->Critical(
            this, QString("Cannot save the report in the database (ERR:%1)").arg(reporter.GetStatusCode()));
        return 0;
    }
    return FinishSaveJob(this, &reporter, "DoSaveToDatabase", "Cannot save database report");
}

int ZOT_SearchResultsDlg::DoBatchExport(ZOT_SearchRuleSet* ruleSet, uint32_t format, uint32_t limit,
                                        const char* directory) {
    if (!m_report || !ruleSet || !directory) return 0;
    // The batch reporter rewrites the records' filter marks: no other job may read them meanwhile.
    FinishDisplayJob();
    StopClassification();
    ZOT_SearchBatchReporter reporter(m_config, m_userConfig, m_params);
    reporter.SetStatusString("Please Wait, Exporting Reports ...");
    int written = 0;
    if (!reporter.SaveReports(m_report, format, limit, ruleSet, directory)) {
        ZOT_REPORT(5, "ZOT_SearchResultsDlg::BatchExportReports: Cannot start export operation");
        ZOT_GuiPrompts::Get()->Critical(
            this, QString("Cannot export the reports (ERR:%1)").arg(reporter.GetStatusCode()));
    } else {
        ZOT_ProgressDlgEx progress(this, &reporter, 1, 1);
        progress.StartProcess();
        progress.exec();
        const uint32_t status = reporter.GetProcessStatus();
        if (status == ZOT_THREAD_RUNNING || status == ZOT_SearchBatchReporter::STATUS_STOPPED) {
            reporter.StopAll();
            ZOT_GuiPrompts::Get()->Information(this, "Operation Canceled");
        } else if (status == 1) {
            written = 1;
            ZOT_GuiPrompts::Get()->Information(this, kSaved);
        } else {
            ZOT_REPORT(5, "ZOT_SearchResultsDlg::BatchExportReports: Cannot export reports (ERR:%" PRIu32 ")",
                       reporter.GetStatusCode());
            ZOT_GuiPrompts::Get()->Critical(this, QString("Cannot export the reports: %1 (ERR:%2)")
                                                      .arg(QString::fromUtf8(reporter.GetStatusString()))
                                                      .arg(reporter.GetStatusCode()));
        }
    }
    // The marks the reporter left are no filter: everything is shown again.
    m_filterActive = 0;
    m_clsClear->setEnabled(false);
    RestartDisplayAndClassify();
    return written;
}

void ZOT_SearchResultsDlg::ExportToDatabase() {
    if (!m_userConfig || !m_userConfig->GetEnableOdbc()) {
        ZOT_GuiPrompts::Get()->Information(this, kOdbcNotEnabled);
        return;
    }
    ZOT_EntryDlg entry(this, "Enter SQL Database Table Name", 0);
    entry.AddEntry("Database Table Name:", "", 130);
    char table[260] = {};
    if (entry.exec() != QDialog::Accepted || !entry.GetData(0, table, sizeof(table)) || !table[0]) return;
    ExportRowsToTable(table);
}

int ZOT_SearchResultsDlg::ExportRowsToTable(const char* table) {
    if (!m_report || !m_userConfig) return 0;
    if (!m_userConfig->GetEnableOdbc()) {
        ZOT_GuiPrompts::Get()->Information(this, kOdbcNotEnabled);
        return 0;
    }
    if (!ZOT_SqlInterface::IsValidTableName(table)) {
        ZOT_GuiPrompts::Get()->Critical(this, QString("Invalid SQL database table name - %1.\n"
                                                      "Use letters, digits and '_', starting with a letter.")
                                                  .arg(QString::fromUtf8(table ? table : "")));
        return 0;
    }
    // Only the connection: a results table needs none of the report tables.
    ZOT_SqlManager sql(m_config, m_userConfig, m_params);
    char reason[4096] = {};
    if (!sql.ZOT_SqlInterface::Connect(m_userConfig->GetOdbcDataSource(), m_userConfig->GetOdbcUser(),
                                       m_userConfig->GetOdbcPassword(), reason, sizeof(reason))) {
        QString text = "Unable to connect to the specified ODBC data source.";
        if (reason[0]) text += "\n" + QString::fromUtf8(reason);
        ZOT_GuiPrompts::Get()->Critical(this, text);
        return 0;
    }
    // The selected rows when the current row is selected, else every row shown.
    std::vector<uint32_t> indexes = m_view->IsCurrentSelected() ? SelectedResults() : m_model->GetRows();
    uint32_t rows = 0;
    uint32_t failure = 0;
    std::string error;
    if (!ZOT_SaveResultsTable(&sql, m_report, &indexes, table, &rows, &failure, &error)) {
        QString text = failure == ZOT_RESULTS_TABLE_CREATE
                           ? "Cannot create SQL database table."
                           : "Cannot export the search results; nothing was stored.";
        if (!error.empty()) text += "\n" + QString::fromStdString(error);
        ZOT_GuiPrompts::Get()->Critical(this, text);
        return 0;
    }
    ZOT_GuiPrompts::Get()->Information(
        this, QString("%1 Search Result%2 Exported to SQL Database").arg(rows).arg(rows == 1 ? "" : "s"));
    return 1;
}
