// ZOT_SearchReportsDlg: the reports browser — the server's stored reports with a filter, and the
// actions on them (open, open in a detached viewer, search in them, export, import, archive, delete).
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libtrov/reports/ZOT_ReportJobs.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidgetItem;
class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;
class ZOT_SearchInterface;
class ZOT_SearchReport;
class ZOT_SearchReportInfo;
class ZOT_SearchReportLoader;
class ZOT_SearchReportsView;
class ZOT_SearchRuleList;

// GUI thread only. The configurations, profile, options and interface are borrowed and must outlive the
// dialog; the index is the dialog's own copy, replaced as a whole by FillDialog and RefreshView.
//
// Child object names: "filterField", "filterMatch", "filterText", "selectFilter", "resetFilter",
// "reports" (view), buttons "search", "summary", "export", "import", "delete", "refresh", "close",
// labels "reportsLabel", "displayedLabel".
class ZOT_SearchReportsDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_SearchReportsDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                         ZOT_SearchConfigUser* profile, ZOT_ConfigObj* params, const char* configName,
                         ZOT_SearchInterface* connection, const char* serverHostName);
    ~ZOT_SearchReportsDlg() override;

    // Reads the index and fills the view; 0 (logged) when the index cannot be read.
    int FillDialog();
    // Rebuilds the rows from the index with the current filter; 0 when the index refuses the filter.
    int FillView();
    void ShowContextMenu(QContextMenuEvent* event);
    // Fetches one report into report (ZOT_LoadServerReport). 1 success.
    int LoadReport(uint32_t reportId, uint32_t resultFiles, ZOT_SearchReport* report);
    // The export formats, in menu order, each action's data its format code.
    static void FillExportMenu(QMenu* menu);
    // Writes a summary of the selected (else all shown) reports in the format; 1 when written.
    int SaveSummaryReport(uint32_t format);
    // The seven summary entries; prefix goes before each text ("To " on the button's menu).
    void FillSummaryMenu(QMenu* menu, const char* prefix);
    // "<home>/Trovix <kind> <date-time>.<extension>" (date parts joined by "-", time parts by nothing).
    static QString DefaultReportName(const char* kind, const char* extension);
    static constexpr uint32_t DEFAULT_CONS_CATEGORIES = 45;
    static constexpr const char* DEFAULT_CONS_TITLE = "Trovix Consolidated Report";
    // The consolidated report's sections at first, one classification mode each.
    static void DefaultConsModes(ZOT_List<unsigned long>* modes);
    // Writes a consolidated report of the selected reports (0 HTML, 6 PDF, 9 Excel); 1 when written.
    int SaveConsReport(uint32_t format);
    void FillConsMenu(QMenu* menu);
    // "s" unless count is 1.
    static const char* PluralSuffix(unsigned long count);

    [[nodiscard]] ZOT_SearchReportIndex* GetIndex() { return &m_index; }
    [[nodiscard]] ZOT_SearchReportsView* GetView() const { return m_view; }
    // Tests: the menu the next context-menu event builds is handed here instead of being run.
    void SetMenuInspector(std::function<void(QMenu*)> inspector) { m_menuInspector = std::move(inspector); }
    // The login a detached viewer uses: the window's own. Without one, the server of this dialog's
    // connection, with the profile's stored user and password only when they are for that server.
    void SetViewerLogin(const char* host, uint16_t port, const char* user, const char* password);
    // The detached viewer's words after the program: report, configuration, server, user and screen
    // (negative: none). Never the password.
    [[nodiscard]] std::vector<std::string> BuildDetachedArgs(const std::string& program, uint32_t reportId,
                                                             int screen) const;
    // Opens the borrowed connection again once it broke (a transfer that stalled ends it); 1 connected.
    void SetReconnect(std::function<int()> reconnect) { m_reconnect = std::move(reconnect); }
    // Tests: the program a detached viewer runs (empty: this program).
    void SetProgramOverride(const std::string& program) { m_programOverride = program; }
    // Tests: answers the import's choice of files instead of the file dialog.
    void SetImportChooser(std::function<QStringList()> chooser) { m_importChooser = std::move(chooser); }
    // Tests: the number of screens the context menu offers (0: the real count).
    void SetScreenCountOverride(int count) { m_screenCount = count; }

    // ---- Disk usage charts (ZOT_SearchReportsDlgCharts.cpp) ----------------------------------------
    // Classifies the selected reports by mode under the progress dialog (rules, when given, keep only
    // the files they match; label, when given, is the charts' second line) and shows the disk space and
    // file count charts. 1 when the job succeeded (charts shown, or no file matched).
    int ViewDiskUsageChart(uint32_t mode, ZOT_SearchRuleList* rules, const char* label);
    // The analysis filters, in menu order: "Analyze <description> ...", each action's data its code.
    static void FillAnalyzeMenu(QMenu* menu);
    // The "View Disk Space Usage By" entries, one per classification mode.
    void FillDiskUsageMenu(QMenu* menu);

public slots:
    void ViewChartExtensions();
    void ViewChartFileTypes();
    void ViewChartFileSize();
    void ViewChartUserName();
    void ViewChartAttributes();
    void ViewChartCreationYear();
    void ViewChartModificationYear();
    void ViewChartLastAccessYear();
    void ViewChartCreationHour();
    void ViewChartModificationHour();
    void ViewChartLastAccessHour();
    void ViewSpaceByHostMenuTriggered(QAction* action);
    void ViewSpaceByShareMenuTriggered(QAction* action);

public slots:
    void FilterModeChanged(int index);
    void FilterOperatorChanged(int index);
    void FilterReports();
    void SelectFilter();
    void SaveSummaryReportPdf();
    void SaveSummaryReportHtml();
    void SaveSummaryReportExcel();
    void SaveSummaryReportText();
    void SaveSummaryReportJson();
    void SaveSummaryReportCsv();
    void SaveSummaryReportXml();
    void SaveConsReportPdf();
    void SaveConsReportHtml();
    void SaveConsReportExcel();
    void ResetFilter();
    void ItemClicked(QTreeWidgetItem* item, int column);
    void OpenReport();
    int OpenReportDetached();
    int OpenReportDetached(QAction* action);
    int ExportReports(QAction* action);
    void ImportReports();
    void ArchiveOldReports();
    void DeleteOldReports();
    void DeleteAllReports();
    void RefreshView();
    // Searches the selected reports' results by rules the user gives (see ZOT_SearchReportsDlgFind.cpp).
    void SearchFiles();

private:
    // A job step of an action: the starter, run on the loader (1 started).
    using JobStarter = std::function<int(ZOT_SearchReportLoader*)>;
    // Runs one loader job under the progress dialog. Answers the loader's final status: 11 when the
    // user cancelled ("Operation Canceled" shown), 1 done, other values failed (logged with
    // failLine); 0xFFFFFFFF when it never ran.
    // written (optional) gets the files the job wrote, each report's id and path, whatever its end.
    uint32_t RunReportJob(const char* statusText, const JobStarter& start, const char* startFailLine,
                          const char* failLine, int showPercent = 1,
                          std::vector<ZOT_ReportJobs::WrittenFile>* written = nullptr,
                          std::vector<ZOT_ReportJobs::ImportedFile>* imported = nullptr);
    // The end of a job that writes files: a written one says so in a box, naming the files of written
    // (optional). 1 when status is done.
    int TellSaved(uint32_t status, const std::vector<ZOT_ReportJobs::WrittenFile>* written = nullptr);
    // "Report <id>: <file>" a line each (the first ones, and how many more).
    static QString WrittenFilesText(const std::vector<ZOT_ReportJobs::WrittenFile>& written);
    // The end of an import: what the server answered for each file it was sent, in one box (none when
    // no file got that far).
    void TellImported(uint32_t status, const std::vector<ZOT_ReportJobs::ImportedFile>& imported);
    // The current row, when it is selected; else null.
    QTreeWidgetItem* CurrentSelectedRow() const;
    // The selected rows' reports in view order (all rows with allWhenNone and no selection); oldOnly
    // keeps only reports a later report of the same data exists for. 0 (logged with method) when a
    // row's report is not in the index.
    int CollectReports(ZOT_List<ZOT_SearchReportInfo*>* list, const char* method, int oldOnly);
    // The folder to start choosers in.
    static QString DefaultDirectory();
    // Deletes the old or all selected reports.
    void DeleteReports(int oldOnly);
    void SetFilterText(const QString& text);
    int OpenDetachedOn(int screen);
    // Before a step that calls the server: a connection that broke is opened again (SetReconnect).
    int KeepConnected();
    // After a step the user cancelled: the connection is closed, for KeepConnected to open anew.
    void DropAfterCancel();
    // The detached viewer's server, port, user and password (see SetViewerLogin).
    struct ViewerLogin {
        std::string host;
        uint16_t port = 0;
        std::string user;
        std::string password;
    };
    [[nodiscard]] ViewerLogin GetViewerLogin() const;

    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_SearchConfigUser* m_profile;
    ZOT_ConfigObj* m_params;
    ZOT_SearchInterface* m_connection;
    char m_configName[260] = {};
    ZOT_SearchReportIndex m_index;
    QComboBox* m_filterField;
    QComboBox* m_filterMatch;
    QLineEdit* m_filterText;
    QToolButton* m_selectFilter;
    QToolButton* m_resetFilter;
    ZOT_SearchReportsView* m_view;
    QLabel* m_reportsLabel;
    QLabel* m_displayedLabel;
    std::function<void(QMenu*)> m_menuInspector;
    int m_screenCount = 0;
    std::string m_programOverride;
    std::function<QStringList()> m_importChooser;
    std::function<int()> m_reconnect;
    bool m_viewerLoginSet = false;
    std::string m_viewerHost;
    uint16_t m_viewerPort = 0;
    std::string m_viewerUser;
    std::string m_viewerPassword;
};
