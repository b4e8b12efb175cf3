// The reports browser's actions: context menu, opening, detached viewing, export, import, archive and
// deletion.
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_SpawnDetached.h"
#include "libkor/system/ZOT_System.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"
#include "trovsrc/reports/ZOT_SearchReportsView.h"
#include "trovsrc/reports/ZOT_ServerReportLoad.h"
#include "trovsrc/results/ZOT_CustomRulesEdit.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QTreeWidgetItemIterator>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

// The loader's status while a job is still at work. RunReportJob also returns it for a cancelled
// job, so callers that test for it are handling a cancel.
constexpr uint32_t kReportsJobRunning = 11;
constexpr uint32_t kReportsJobDone = 1;
// An answer of RunReportJob's own for a job that did not get going: no connection, a refused
// start, or a progress dialog that could not begin.
constexpr uint32_t kReportsJobNeverRan = 0xFFFFFFFFu;

// One entry of the export menu. The code becomes the action's data and reaches the loader
// unchanged through ExportReports.
struct ReportsExportFormat {
    const char* icon;
    const char* text;
    uint32_t code;
};

// Menu order, which is not the order of the codes. The program's own format is missing here
// because FillExportMenu adds it first, above a separator.
constexpr ReportsExportFormat kReportsExportFormats[] = {
    {":/images/file_html_16px.png", "HTML Format ...", 0},
    {":/images/file_pdf_16px.png", "PDF Format ...", 6},
    {":/images/file_excel_16px.png", "Excel Format ...", 9},
    {":/images/file_text_16px.png", "Text Format ...", 1},
    {":/images/file_json_16px.png", "JSON Format ...", 14},
    {":/images/file_csv_16px.png", "CSV Format ...", 2},
    {":/images/file_xml_16px.png", "XML Format ...", 5},
};

// "Old" is no age: said wherever the old reports are asked about.
constexpr const char* kOldMeaning =
    "A report is old when a newer report of the same search command is stored; "
    "the newest report of each command is kept.";

// Reads the id that FillView stored in column 0. The row must come from that view; one without the
// data would give 0.
uint32_t RowReportId(const QTreeWidgetItem* row) {
    return row->data(0, Qt::UserRole).toUInt();
}

} // namespace

// Zero takes the plural too: "0 reports", "1 report", "2 reports".
const char* ZOT_SearchReportsDlg::PluralSuffix(unsigned long count) {
    return count == 1 ? "" : "s";
}

// Shared by the Export button and the context menu. It sets each action's data but connects
// nothing, so the owner of the menu must connect its triggered signal to ExportReports.
void ZOT_SearchReportsDlg::FillExportMenu(QMenu* menu) {
    QAction* native = menu->addAction(QIcon(":/images/trovsr_16px.png"), "Trovix Format ...");
    native->setData(3u);
    menu->addSeparator();
    for (const ReportsExportFormat& format : kReportsExportFormats)
        menu->addAction(QIcon(format.icon), format.text)->setData(format.code);
}

// Builds a fresh menu for each request, so the monitor entries follow the screens present at that
// moment. The menu lives on the stack: exec returns once it has closed, and the submenus and
// actions go with it.
void ZOT_SearchReportsDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName("reportsMenu");
    menu.addAction(QIcon(":/images/options_16px.png"), "Open Report ...", this,
                   &ZOT_SearchReportsDlg::OpenReport);
    const int screens =
        m_screenCount > 0 ? m_screenCount : static_cast<int>(QGuiApplication::screens().size());
    // Declared after the menu on purpose. Locals are destroyed in reverse order, so the group goes
    // first and takes itself off its parent's list of children; the other way round, the menu
    // would delete an object that sits on the stack.
    QActionGroup group(&menu);
    // With a single screen there is nothing to choose, so one plain entry opens the viewer with no
    // screen given.
    if (screens < 2) {
        menu.addAction(QIcon(":/images/display_16px.png"), "Open Detached ...", this,
                       qOverload<>(&ZOT_SearchReportsDlg::OpenReportDetached));
    } else {
        menu.addSeparator();
        for (int screen = 0; screen < screens; ++screen) {
            // The text counts from one and the data from zero: with two screens, "Monitor 2"
            // carries 1, which ends up as "-screen 1" in the viewer's arguments.
            QAction* action = menu.addAction(QIcon(":/images/display_16px.png"),
                                             QString("Open Detached on Monitor %1").arg(screen + 1));
            action->setData(screen);
            group.addAction(action);
        }
        // The signal comes from the group, not from the menu, since the menu's own triggered
        // signal would also fire for the entries that have nothing to do with monitors.
        connect(&group, &QActionGroup::triggered, this,
                qOverload<QAction*>(&ZOT_SearchReportsDlg::OpenReportDetached));
    }
    menu.addSeparator();
    menu.addAction(QIcon(":/images/search_16px.png"), "Search Files In Reports ...", this,
                   &ZOT_SearchReportsDlg::SearchFiles);
    menu.addSeparator();
    FillDiskUsageMenu(menu.addMenu(QIcon(":/images/disk_space_16px.png"), "View Disk Space Usage By"));
    QMenu* hostMenu = menu.addMenu(QIcon(":/images/system_16px.png"), "View Disk Space Per Host");
    // The host and share submenus are filled alike. What sets them apart is the slot each is
    // connected to, so swapping the two connections would go unnoticed in the menu itself.
    FillAnalyzeMenu(hostMenu);
    connect(hostMenu, &QMenu::triggered, this, &ZOT_SearchReportsDlg::ViewSpaceByHostMenuTriggered);
    QMenu* shareMenu = menu.addMenu(QIcon(":/images/network_drive_16px.png"), "View Disk Space Per Share");
    FillAnalyzeMenu(shareMenu);
    connect(shareMenu, &QMenu::triggered, this, &ZOT_SearchReportsDlg::ViewSpaceByShareMenuTriggered);
    QMenu* summaryMenu = menu.addMenu(QIcon(":/images/reports_16px.png"), "Save Summary Report To");
    FillSummaryMenu(summaryMenu, "");
    FillConsMenu(menu.addMenu(QIcon(":/images/select_16px.png"), "Save Consolidated Summary To"));
    menu.addSeparator();
    QMenu* exportMenu = menu.addMenu(QIcon(":/images/floppy_disk_16px.png"), "Export Reports To");
    FillExportMenu(exportMenu);
    connect(exportMenu, &QMenu::triggered, this, qOverload<QAction*>(&ZOT_SearchReportsDlg::ExportReports));
    menu.addAction(QIcon(":/images/add_blue_16px.png"), "Import Reports ...", this,
                   &ZOT_SearchReportsDlg::ImportReports);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/dir_16px.png"), "Archive Old Reports ...", this,
                   &ZOT_SearchReportsDlg::ArchiveOldReports);
    menu.addAction(QIcon(":/images/clear_16px.png"), "Delete Old Reports", this,
                   &ZOT_SearchReportsDlg::DeleteOldReports);
    menu.addAction(QIcon(":/images/close_16px.png"), "Delete All Reports", this,
                   &ZOT_SearchReportsDlg::DeleteAllReports);
    // The inspector gets the finished menu in place of exec. It must use the menu during the call,
    // as the menu is destroyed when this method returns.
    if (m_menuInspector) {
        m_menuInspector(&menu);
        return;
    }
    // Without an event, as when called from code, the menu opens at the mouse pointer.
    menu.exec(event ? event->globalPos() : QCursor::pos());
}

// Qt can keep a current item that is no longer selected, for example after the user toggled it
// off. Both conditions are therefore tested, and the actions treat a null answer as "nothing
// chosen".
QTreeWidgetItem* ZOT_SearchReportsDlg::CurrentSelectedRow() const {
    QTreeWidgetItem* row = m_view->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

// The user's directory, or the system disk when that cannot be found. It is where the choosers
// start; the user may go elsewhere from there.
QString ZOT_SearchReportsDlg::DefaultDirectory() {
    char dir[4096] = "";
    if (!ZOT_GetUserDir(dir, sizeof(dir))) ZOT_GetSystemDisk(dir, sizeof(dir));
    return QString::fromUtf8(dir);
}

// Turns the selected rows into index entries, each added under its report id. The list then holds
// pointers obtained from m_index, so it must be used before a refresh replaces the index. With
// nothing selected it stays empty and the answer is still 1. On failure it may hold the entries
// added so far, and the callers then give up instead of working on part of the selection.
int ZOT_SearchReportsDlg::CollectReports(ZOT_List<ZOT_SearchReportInfo*>* list, const char* method,
                                         int oldOnly) {
    for (QTreeWidgetItemIterator it(m_view, QTreeWidgetItemIterator::Selected); *it; ++it) {
        const uint32_t id = RowReportId(*it);
        ZOT_SearchReportInfo* info = nullptr;
        // A row can outlive its report: a refresh that read a new index but could not rebuild the
        // list, or one row left over from an earlier state, ends here instead of in a job with a
        // null entry.
        if (!m_index.GetReportInfo(0, id, &info) || !info) {
            ZOT_REPORT(5, "ZOT_SearchReportsDlg::%s: cannot access report info - %lu", method,
                       static_cast<unsigned long>(id));
            return 0;
        }
        // Skips the newest report of its kind. If three selected reports share a command and one
        // of them is the newest stored, two are collected.
        if (oldOnly && !m_index.IsNewerReportExists(info)) continue;
        list->AddItemToTail(info, id);
    }
    return 1;
}

// The common path of export, import, archive and delete: connect, start the job, wait in the
// progress dialog, then sort out how it ended. It returns only after the dialog has closed, which
// is why the callers' starters may capture local variables by reference. Cancels and failures are
// told to the user here, except a failed import; success is left to the caller.
uint32_t ZOT_SearchReportsDlg::RunReportJob(const char* statusText, const JobStarter& start,
                                            const char* startFailLine, const char* failLine, int showPercent,
                                            std::vector<ZOT_ReportJobs::WrittenFile>* written,
                                            std::vector<ZOT_ReportJobs::ImportedFile>* imported) {
    // Nothing has been written to the two optional lists on the early returns, so a caller that
    // passed empty vectors still has empty ones.
    if (!KeepConnected()) return kReportsJobNeverRan;
    auto loader = std::make_unique<ZOT_SearchReportLoader>(m_config, m_userConfig, m_params, m_connection);
    loader->SetStatusString(statusText);
    if (!start(loader.get())) {
        ZOT_REPORT(5, "%s", startFailLine);
        return kReportsJobNeverRan;
    }
    int finished = 0;
    {
        // The inner block ends the dialog's life before the loader is questioned, stopped or
        // destroyed, since the dialog works on a plain pointer to it.
        ZOT_ProgressDlgEx progress(this, loader.get(), 1, showPercent);
        if (!progress.StartProcess()) {
            // The job had already been started above, so it has to be stopped before the loader
            // goes out of scope.
            loader->StopAll();
            return kReportsJobNeverRan;
        }
        finished = progress.exec();
    }
    const uint32_t status = loader->GetProcessStatus();
    // Cancel counts even when the job ended just after it was pressed: the user was told it would stop.
    if (!finished || status == kReportsJobRunning) {
        // The job is stopped before its lists are read, and the link is dropped after that, when
        // the loader no longer works on it. The lists are filled even on a cancel, because some
        // files may have been finished by then.
        loader->StopAll();
        if (written) *written = loader->GetWrittenFiles();
        if (imported) *imported = loader->GetImportedFiles();
        DropAfterCancel();
        ZOT_GuiPrompts::Get()->Information(this, "Operation Canceled");
        return kReportsJobRunning;
    }
    // Copied out here because the loader, and its lists with it, ends with this method.
    if (written) *written = loader->GetWrittenFiles();
    if (imported) *imported = loader->GetImportedFiles();
    // The log line is written for a failed import as well; only the warning box below leaves
    // imports out.
    if (status != kReportsJobDone) {
        ZOT_REPORT(5, "%s (ERR:%lu)", failLine, static_cast<unsigned long>(loader->GetStatusCode()));
    }
    // Brought forward in a box: a report another client deleted, the server gone meanwhile. An import
    // gives its own account of each file in its closing box.
    if (status != kReportsJobDone && !imported) {
        // The reasons are tried from the most exact to the most general: the loader's own, then
        // the connection's last one, then a fixed sentence, so the box is never empty.
        std::string why = loader->GetDownloadFailure();
        if (why.empty()) why = m_connection->GetLastReason();
        if (why.empty()) why = "The operation did not finish; the message console says why.";
        ZOT_GuiPrompts::Get()->Warning(this, QString::fromStdString(why));
    }
    return status;
}

// Shows a box for a finished job alone. RunReportJob has already spoken about a cancel or failure,
// and a second box here would repeat it.
int ZOT_SearchReportsDlg::TellSaved(uint32_t status,
                                    const std::vector<ZOT_ReportJobs::WrittenFile>* written) {
    if (status != kReportsJobDone) return 0;
    QString text = "Operation Successfully Completed";
    if (written && !written->empty()) text += "\n\n" + WrittenFilesText(*written);
    ZOT_GuiPrompts::Get()->Information(this, text);
    return 1;
}

QString ZOT_SearchReportsDlg::WrittenFilesText(const std::vector<ZOT_ReportJobs::WrittenFile>& written) {
    // A taken name got a "-K" one: each file is named, so nobody looks for a report in the wrong file.
    constexpr size_t kShown = 20;
    QString text;
    // The path is filled in last, so a "%1" that is part of a file name is left as it is.
    for (size_t k = 0; k < written.size() && k < kShown; ++k)
        text +=
            QString("Report %1: %2\n").arg(written[k].reportId).arg(QString::fromStdString(written[k].path));
    // With 25 files, 20 lines are listed and the last one reads "and 5 more"; with exactly 20 it
    // is left out.
    if (written.size() > kShown) text += QString("and %1 more\n").arg(written.size() - kShown);
    return text.trimmed();
}

// Sorts each file into one of three groups: refused, already stored, or newly added. Five files
// with one refused and one already stored give "1 of 5 files were not imported." and then "3
// reports imported, 1 already stored, 1 not imported".
void ZOT_SearchReportsDlg::TellImported(uint32_t status,
                                        const std::vector<ZOT_ReportJobs::ImportedFile>& imported) {
    // No file reached the point of an answer, so there is nothing to list.
    if (imported.empty()) return;
    constexpr size_t kShown = 20;
    size_t added = 0, refused = 0;
    QString lines;
    for (size_t k = 0; k < imported.size(); ++k) {
        const ZOT_ReportJobs::ImportedFile& file = imported[k];
        // A refusal is tested first, so a refused file is never counted as stored, whatever its
        // other fields say.
        if (!file.refused.empty())
            ++refused;
        else if (!file.alreadyStored)
            ++added;
        // Only the lines stop at the limit. The counting above goes on through the whole list, so
        // the totals stay right for a long import.
        if (k >= kShown) continue;
        if (!file.refused.empty())
            lines += QString("Not imported: %1: %2\n")
                         .arg(QString::fromStdString(file.path))
                         .arg(QString::fromStdString(file.refused));
        else
            lines += QString("%1 report %2: %3\n")
                         .arg(file.alreadyStored ? "Already stored as" : "Imported as")
                         .arg(file.reportId)
                         .arg(QString::fromStdString(file.path));
    }
    if (imported.size() > kShown) lines += QString("and %1 more\n").arg(imported.size() - kShown);
    // What is left after the added and the refused ones are the reports the server already had: 5
    // - 3 - 1 = 1.
    const size_t held = imported.size() - added - refused;
    // Files that are no reports were passed over: the import ran to its end, but did not do all it was
    // asked.
    QString text = "Operation Successfully Completed";
    // An unfinished import takes precedence over refused files in the headline; the refused ones
    // still show in the counts below it.
    if (status != kReportsJobDone)
        text = "The import did not finish.";
    else if (refused)
        text = QString("%1 of %2 files were not imported.").arg(refused).arg(imported.size());
    text += QString("\n\n%1 report%2 imported, %3 already stored").arg(added).arg(PluralSuffix(added)).arg(held);
    if (refused) text += QString(", %1 not imported").arg(refused);
    ZOT_GuiPrompts::Get()->Information(this, (text + ".\n\n" + lines).trimmed());
}

// Loads one report over a checked connection. A cancel is reported apart from the result because
// it needs more than a plain failure does: the link may hold the rest of an answer and is dropped
// before anything else uses it.
int ZOT_SearchReportsDlg::LoadReport(uint32_t reportId, uint32_t resultFiles, ZOT_SearchReport* report) {
    if (!KeepConnected()) return 0;
    int cancelled = 0;
    const int loaded =
        ZOT_LoadServerReport(this, "ZOT_SearchReportsDlg::LoadReport", m_config, m_userConfig, m_params,
                             m_connection, reportId, resultFiles, report, &cancelled);
    if (cancelled) DropAfterCancel();
    return loaded;
}

void ZOT_SearchReportsDlg::ItemClicked(QTreeWidgetItem*, int) {
    OpenReport();
}

// Opens the current row in the results dialog. The report and the rules are locals that the dialog
// borrows, so they are declared before it and live until it has closed.
void ZOT_SearchReportsDlg::OpenReport() {
    ZOT_SearchReport report(m_config, m_userConfig, m_params);
    ZOT_SearchRuleSet rules(m_userConfig);
    QTreeWidgetItem* row = CurrentSelectedRow();
    if (!row) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a report to open");
        return;
    }
    const uint32_t id = RowReportId(row);
    ZOT_SearchReportInfo* info = nullptr;
    // The info is needed for its number of result files, which LoadReport asks for. A row whose
    // report has left the index stops here.
    if (!m_index.GetReportInfo(0, id, &info) || !info) {
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::OpenReport: Cannot access report info - %lu",
                   static_cast<unsigned long>(id));
        return;
    }
    ZOT_CustomRulesEdit rulesEdit;
    // The order saves work: the rules are not read from the server when the report could not be
    // loaded.
    if (!LoadReport(id, info->GetResultFiles(), &report) || !rulesEdit.Read(m_connection, &rules)) return;
    ZOT_SearchResultsDlg results(parentWidget(), m_config, m_userConfig, m_params, &report, &rules);
    // The rules are stored after the dialog has closed, when the user's changes to them are
    // complete. If the dialog cannot be filled, it is not shown and nothing is stored.
    if (results.FillDialog()) {
        results.exec();
        rulesEdit.Store(this, m_connection, &rules);
    }
    // The column choice is the user's: kept in the profile between sessions.
    if (m_profile && m_profile->GetSearchColumns() != m_userConfig->GetSearchColumns()) {
        m_profile->SetSearchColumns(m_userConfig->GetSearchColumns());
        uint32_t error = 0;
        if (!m_profile->SaveConfig(&error)) ZOT_REPORT(5, "Cannot save configuration file");
    }
}

// Keeps its own copies, with null strings taken as empty. The flag, not the host's content, marks
// the login as given, so from then on even an empty one is used as it is and the profile is no
// longer asked.
void ZOT_SearchReportsDlg::SetViewerLogin(const char* host, uint16_t port, const char* user,
                                          const char* password) {
    m_viewerHost = host ? host : "";
    m_viewerPort = port;
    m_viewerUser = user ? user : "";
    m_viewerPassword = password ? password : "";
    m_viewerLoginSet = true;
}

int ZOT_SearchReportsDlg::OpenReportDetached() {
    // A negative screen means none was chosen, and BuildDetachedArgs then leaves out the "-screen"
    // words.
    return OpenDetachedOn(-1);
}

int ZOT_SearchReportsDlg::OpenReportDetached(QAction* action) {
    return OpenDetachedOn(action ? action->data().toInt() : -1);
}

// Picks the login in order: the one given through SetViewerLogin, else the connection's server
// with the profile's user and password if they belong to it, else that server with both left
// empty. Without a connection all fields are empty and the port is 0.
ZOT_SearchReportsDlg::ViewerLogin ZOT_SearchReportsDlg::GetViewerLogin() const {
    if (m_viewerLoginSet) return {m_viewerHost, m_viewerPort, m_viewerUser, m_viewerPassword};
    ViewerLogin login;
    if (!m_connection) return login;
    // The connection's "host:port" names its server whole (its short name may be cut).
    const std::string full = m_connection->GetFullName();
    // The last colon is the one before the port, so "alpha:5000" gives "alpha" and "::1:5000"
    // gives "::1". A name without a colon is taken whole. The port itself comes from GetPort, not
    // from this text.
    const size_t colon = full.rfind(':');
    login.host = colon == std::string::npos ? full : full.substr(0, colon);
    login.port = m_connection->GetPort();
    // A stored password goes only to the server it was stored for.
    if (m_profile && login.host == m_profile->GetConnectHostName() &&
        login.port == m_profile->GetConnectControlPort()) {
        login.user = m_profile->GetConnectUserName();
        login.password = m_profile->GetConnectPassword();
    }
    return login;
}

// Report 42 on the second monitor gives "-vdr 42", the configuration name, host, port and user,
// then "-screen 1". Each word is its own element, so a name with spaces stays in one piece.
std::vector<std::string> ZOT_SearchReportsDlg::BuildDetachedArgs(const std::string& program,
                                                                 uint32_t reportId, int screen) const {
    std::vector<std::string> argv = {program, "-vdr", std::to_string(reportId), "-conf_name", m_configName};
    const ViewerLogin login = GetViewerLogin();
    argv.insert(argv.end(), {"-host", login.host, "-port", std::to_string(login.port), "-user", login.user});
    if (screen >= 0) argv.insert(argv.end(), {"-screen", std::to_string(screen)});
    return argv;
}

// Starts a separate program for the current row and does not wait for it. 1 means that the program
// was started, not that it could show the report.
int ZOT_SearchReportsDlg::OpenDetachedOn(int screen) {
    QTreeWidgetItem* row = CurrentSelectedRow();
    if (!row) {
        ZOT_GuiPrompts::Get()->Information(this, "Please, select a report to open.");
        return 0;
    }
    const uint32_t id = RowReportId(row);
    std::string program = m_programOverride;
    if (program.empty()) {
        char exe[4096] = "";
        // Without an override the viewer is this same program, run again with other arguments, so
        // its full path is asked for first.
        if (!ZOT_GetExeFileName(exe, sizeof(exe))) {
            ZOT_REPORT(5,
                       "ZOT_SearchReportsDlg::OpenReportDetached: cannot get the module file name (ERR:%lu)",
                       static_cast<unsigned long>(errno));
            return 0;
        }
        program = exe;
    }
    // The password goes through a pipe to the viewer's standard input, never onto its command line.
    const std::string password = GetViewerLogin().password + "\n";
    uint32_t error = 0;
    if (!ZOT_SpawnDetached(BuildDetachedArgs(program, id, screen), password, nullptr, &error)) {
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::OpenReportDetached: cannot execute monitor command (ERR:%lu)",
                   static_cast<unsigned long>(error));
        return 0;
    }
    return 1;
}

// Exports the selected reports in the format the menu action carries. The folder is asked for
// before the rows are collected, and an empty choice means the user backed out.
int ZOT_SearchReportsDlg::ExportReports(QAction* action) {
    if (!action) return 0;
    const uint32_t format = action->data().toUInt();
    if (!CurrentSelectedRow()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more reports to export.");
        return 0;
    }
    const QString chosen = ZOT_GuiPrompts::Get()->GetExistingDirectory(
        this, "Select a Directory To Export Reports To", DefaultDirectory());
    if (chosen.isEmpty()) return 0;
    // The array is kept in a variable because the job receives a plain pointer to its bytes; a
    // temporary would be gone before the loader had used them.
    const QByteArray directory = chosen.toUtf8();
    ZOT_List<ZOT_SearchReportInfo*> reports;
    if (!CollectReports(&reports, "ExportReports", 0)) return 0;
    std::vector<ZOT_ReportJobs::WrittenFile> written;
    const uint32_t status = RunReportJob(
        "Exporting File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) {
            return loader->ExportReports(&reports, format, directory.constData());
        },
        "ZOT_SearchReportsDlg::ExportReports: Cannot start export operation",
        "ZOT_SearchReportsDlg::ExportReports: Cannot export reports", 1, &written);
    return TellSaved(status, &written);
}

// Sends chosen files to the server as reports. It needs no selection in the list, unlike the other
// jobs here.
void ZOT_SearchReportsDlg::ImportReports() {
    QStringList chosen;
    if (m_importChooser) {
        chosen = m_importChooser();
    } else {
        chosen =
            QFileDialog::getOpenFileNames(this, "Import Reports", DefaultDirectory(), "Report Files (*.qvr)");
        // Names from Qt's file dialog are passed through NormalizeChosen; those from a chooser set
        // by a test are taken as they come.
        for (QString& path : chosen)
            path = ZOT_GuiPrompts::NormalizeChosen(path);
    }
    if (chosen.isEmpty()) return;
    ZOT_List<unsigned long> files;
    // The running number serves as each item's key, 0 for the first file, and the items keep the
    // order in which they were chosen.
    unsigned long position = 0;
    for (const QString& path : chosen)
        files.AddItemToTail(position++, path.toUtf8().constData());
    std::vector<ZOT_ReportJobs::ImportedFile> imported;
    const uint32_t status = RunReportJob(
        "Importing File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) { return loader->ImportReports(&files); },
        "ZOT_SearchReportsDlg::ImportReports: Cannot start import operation",
        "ZOT_SearchReportsDlg::ImportReports: Cannot import reports", 1, nullptr, &imported);
    // A cancelled or failed import still has its list shown, since some files may have been
    // answered before the end. When the job never ran there is no list to show.
    if (status != kReportsJobNeverRan) TellImported(status, imported);
    // A cancel refreshes too, because reports sent before it may already be on the server. The
    // link was dropped on the cancel, and RefreshView opens it again through KeepConnected.
    if (status == kReportsJobDone || status == kReportsJobRunning) RefreshView();
}

// Works on the old ones among the selected reports; the newest of each command is passed over even
// when selected. The user confirms the number that is really affected, which may be lower than the
// number of selected rows.
void ZOT_SearchReportsDlg::ArchiveOldReports() {
    if (!CurrentSelectedRow()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more reports to archive.");
        return;
    }
    const QString chosen = ZOT_GuiPrompts::Get()->GetExistingDirectory(
        this, "Select a Directory To Archive Reports To", DefaultDirectory());
    if (chosen.isEmpty()) return;
    const QByteArray directory = chosen.toUtf8();
    ZOT_List<ZOT_SearchReportInfo*> reports;
    if (!CollectReports(&reports, "ArchiveOldReports", 1)) return;
    const unsigned long count = reports.Count();
    // A selection made up of newest reports alone leaves nothing to do. The box explains what
    // "old" means, as the user did select something.
    if (!count) {
        ZOT_GuiPrompts::Get()->Information(this, QString("No old reports to archive.\n\n") + kOldMeaning);
        return;
    }
    if (ZOT_GuiPrompts::Get()->Question(this,
                                        QString("Are you sure you want to archive %1 old report%2?\n\n%3")
                                            .arg(count)
                                            .arg(PluralSuffix(count))
                                            .arg(kOldMeaning)) != ZOT_PROMPT_YES)
        return;
    std::vector<ZOT_ReportJobs::WrittenFile> written;
    const uint32_t status = RunReportJob(
        "Archiving File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) {
            return loader->ArchiveReports(&reports, directory.constData());
        },
        "ZOT_SearchReportsDlg::ArchiveOldReports: Cannot start archive operation",
        "ZOT_SearchReportsDlg::ArchiveOldReports: Cannot archive reports", 1, &written);
    TellSaved(status, &written);
    // The job may have changed what the server stores, also when it was cancelled midway. The
    // refresh comes last because the collected pointers belong to the index it replaces.
    if (status == kReportsJobDone || status == kReportsJobRunning) RefreshView();
}

void ZOT_SearchReportsDlg::DeleteOldReports() {
    DeleteReports(1);
}

// "All" means all selected rows, old or not; rows that are not selected stay.
void ZOT_SearchReportsDlg::DeleteAllReports() {
    DeleteReports(0);
}

// Both delete commands run through here and differ in which rows are collected and how the
// question is worded. Nothing is sent to the server before the user answers yes.
void ZOT_SearchReportsDlg::DeleteReports(int oldOnly) {
    if (!CurrentSelectedRow()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more reports to delete.");
        return;
    }
    ZOT_List<ZOT_SearchReportInfo*> reports;
    if (!CollectReports(&reports, oldOnly ? "DeleteOldReports" : "DeleteAllReports", oldOnly)) return;
    const unsigned long count = reports.Count();
    // Filtering by age can empty the list even though rows are selected, so this case is tested
    // for old reports and answered with the explanation.
    if (oldOnly && !count) {
        ZOT_GuiPrompts::Get()->Information(this, QString("No old reports to delete.\n\n") + kOldMeaning);
        return;
    }
    // The placeholders are filled below, after the explanation has been added; it holds no percent
    // sign, so nothing in it is replaced. Three old reports give "delete 3 old reports?", and one
    // selected report gives "delete 1 selected report?".
    const QString question =
        oldOnly ? QString("Are you sure you want to delete %1 old report%2?\n\n") + kOldMeaning
                : QString("Are you sure you want to delete %1 selected report%2?");
    if (ZOT_GuiPrompts::Get()->Question(this, question.arg(count).arg(PluralSuffix(count))) != ZOT_PROMPT_YES)
        return;
    const uint32_t status = RunReportJob(
        "Deleting File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) { return loader->DeleteReports(&reports); },
        "ZOT_SearchReportsDlg::DeleteReports: Cannot start delete operation",
        "ZOT_SearchReportsDlg::DeleteReports: Cannot delete reports");
    // After a cancel some reports may already be gone, so the list is read again then as well. The
    // collected pointers are not used past this point.
    if (status == kReportsJobDone || status == kReportsJobRunning) RefreshView();
}
