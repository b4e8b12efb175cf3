// ZOT_SearchResultsDlg: the results window over one loaded report: tool buttons, the results view, the
// categories tree, the status bar; the display, sorting, result actions, saving and exporting.
#pragma once

#include "libqeg/charts/ZOT_CategoryColors.h"
#include "libqeg/fileops/ZOT_FileOpHost.h"
#include "libqeg/pixmaps/ZOT_PixmapFactory.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/report/ZOT_SearchDisplay.h"

#include <QByteArray>
#include <QDialog>
#include <QModelIndex>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QComboBox;
class QContextMenuEvent;
class QEL_Config;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolButton;
class QTreeView;
class ZOT_ConfigObj;
class QAction;
class ZOT_SearchClsModel;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SearchResultsModel;
class ZOT_SearchResultsView;
class ZOT_SearchRuleList;
class ZOT_SearchRuleSet;
class ZOT_StatusLabel;
template <class T> class ZOT_List;

// Everything runs on the GUI thread; the display and the classifier have their own threads and are
// only started, stopped and read here. The report, configurations and rule set are borrowed and must
// outlive the window; the report must not be changed by others while it is open.
//
// Child object names: "results" (view), "categories" (tree), "clsMode", "clsStatus", "clsProgress",
// "clsClear", labels "date", "time", "resultsLabel", "displayed", tool buttons "copy", "move",
// "delete", "save", "export", "columns", "info", "close".
class ZOT_SearchResultsDlg : public QDialog, public ZOT_FileOpHost {
    Q_OBJECT
public:
    // Rows the timer adds at most per tick (all that are ready: a row costs nothing until painted).
    static constexpr uint32_t DEFAULT_ROWS_PER_TICK = 0xFFFFFFFF;
    // Above this many results a sort shows the wait window.
    static constexpr uint32_t SORT_WAIT_LIMIT = 50000;

    ZOT_SearchResultsDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                         ZOT_ConfigObj* params, ZOT_SearchReport* report, ZOT_SearchRuleSet* ruleSet);
    ~ZOT_SearchResultsDlg() override;

    // Status labels, the timer, the first display and classification. 1.
    int FillDialog();

    // ---- Internal operations (1 success) -------------------------------------------------------
    int InitResultsColumns();
    int InitResultsViewHeader();
    int StopResultsDisplay(int clear);
    int RestartDisplay();
    int RestartDisplayAndClassify();
    int StartClassification();
    int StopClassification();
    int LoadUserNames();
    int UpdateDisplayedLabel();
    // Moves at most n ready results into the view. 1.
    int DisplayResults(uint32_t n);
    // One timer tick: rows, progress bar, categories.
    void DisplayTick();

    // ---- Operations the file operations use ----------------------------------------------------
    // Full paths (value 1 file, 0 directory) of the selected rows into list; 0 after telling the user
    // when there are none.
    int CollectSelectedFiles(ZOT_List<uint32_t>* list, const char* verb) override;
    // The searched folder, size and modification time of each result CollectSelectedFiles appended. 1.
    int GetCollectedFacts(std::vector<ZOT_FileOpFacts>* facts) override;
    // Deletes the selected rows' results from the report and the rows. 1.
    int RemoveSelectedResults();
    // 1 when a file operation may go on (asks for reports of another host or day).
    int ConfirmReportOperation() override;

    // ---- File operations on the selected results -----------------------------------------------
    // Copy (move 0) or move (move 1) the selection; 1 when the process ran.
    int CopyMoveFiles(int move);
    // The selection into one archive, then (move 1) the originals removed; 1 when the process ran.
    int CompressFiles(int move);
    QWidget* GetDialogParent() override { return this; }
    QEL_MainWindow* GetMainWindow() override;
    int RemoveDoneResults(const std::vector<uint32_t>& doneInputs) override;
    void ClearSelection() override;
public slots:
    void CopyFiles();
    void MoveFiles();
    void CopyFilesGZip();
    void MoveFilesGZip();
    void ZipPreview();
    void CompareFiles();
    void DeleteFiles();

private:
    void InitFileOpButtons();
    void AddFileOpMenuEntries(QMenu* menu);
    // Deletes the results from the report and their rows from the view. 1.
    int RemoveResults(const std::vector<uint32_t>& results);
    // The result behind each item CollectSelectedFiles appended, by the item's place in the list
    // (NO_FILE_OP_RESULT for items that were in the list before).
    static constexpr uint32_t NO_FILE_OP_RESULT = 0xFFFFFFFF;
    std::vector<uint32_t> m_fileOpResults;
    // ---- end of the file operations ------------------------------------------------------------
public:
    // Saves the report to a file in the way the save dialog would (the ".zip" naming included). 1 when
    // written.
    int DoSaveReport(const char* fileName, uint32_t format, uint32_t mode, int compress,
                     const QString& title);
    int DoSaveToDatabase();
    // The file name a save with compress writes: ".zip" appended unless the name ends in ".zip" (any
    // case); unchanged for the native file, the database or without compress.
    static QString BuildSaveFileName(const QString& fileName, uint32_t format, int compress);
    // Writes one report file per rule list of ruleSet into directory under the progress window; the
    // unfiltered display and the classification start again afterwards. 1 when every file was written.
    int DoBatchExport(ZOT_SearchRuleSet* ruleSet, uint32_t format, uint32_t limit, const char* directory);
    // The results table of the shown rows (selected ones when the current row is selected) into table.
    int ExportRowsToTable(const char* table);

    // The results context menu (owned by the caller); null when the current row is not selected.
    QMenu* BuildResultsMenu();

    // How files and folders are opened (the desktop's handler by default); tests replace it.
    static void SetUrlOpener(std::function<bool(const QUrl&)> opener);

    // ---- Test and viewer access ----------------------------------------------------------------
    [[nodiscard]] ZOT_SearchResultsView* GetView() const { return m_view; }
    [[nodiscard]] ZOT_SearchResultsModel* GetModel() const { return m_model; }
    [[nodiscard]] ZOT_SearchReport* GetReport() const { return m_report; }
    [[nodiscard]] QTreeView* GetClsView() const { return m_clsView; }
    [[nodiscard]] ZOT_SearchDisplay* GetDisplay() { return &m_display; }
    [[nodiscard]] ZOT_SearchClassifier* GetClassifier() { return &m_classifier; }
    [[nodiscard]] QProgressBar* GetProgressBar() const { return m_clsProgress; }
    [[nodiscard]] int GetSortOrder() const { return m_sortOrder; }
    [[nodiscard]] int GetLastSortedSection() const { return m_lastSortedSection; }
    [[nodiscard]] uint32_t GetSortWaitCount() const { return m_sortWaits; }
    [[nodiscard]] int IsProgressComplete() const { return m_progressComplete; }
    void SetRowsPerTick(uint32_t rows) { m_rowsPerTick = rows; }
    [[nodiscard]] int GetTimerId() const { return m_timerId; }

public slots:
    void ClsModeChanged(int index);
    void ClsItemClicked(const QModelIndex& index);
    void ResultClicked(const QModelIndex& index);
    void ViewSectionClicked(int section);
    void ViewSearchColumns();
    void ViewReportInfo();
    void SaveReport();
    void ResultProperties();
    void FileProperties();
    void OpenFileWith();
    void OpenFileLocation();
    void CopyFileNamesToClipboard();
    void CopyFileDetailsToClipboard();
    void ExportToDatabase();
    void CloseDialog();

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* AddToolButton(const char* name, const char* text, const char* icon);
    void AddToolSeparator();
    void InitResultsView();
    void InitClsPanel();
    void InitClsView();
    void ClsUpdateView();
    int StopClsAndDisplay();
    void ResultsContextMenu(QContextMenuEvent* event);
    [[nodiscard]] uint32_t CurrentClsMode() const;
    // Names, in a box, the plug-in files that do not load where one may have been meant as the file-type
    // plug-in, and the file used instead.
    void ClsSayUnloadablePlugins();
    void SetProgressStyle(bool complete);
    // The bar at percent: the rows' stage (stage null; full at 100) or a stage that follows them, named
    // before the figure and never full.
    void ShowProgress(int percent, const char* stage);
    // The classifier runs for the panel (its categories are not in yet).
    [[nodiscard]] bool IsClassifying();
    // The record of the current row when it is selected; logs "<slot>: cannot get result - N" when it
    // has none. null otherwise.
    struct tagZOT_FILE_FIND_RESULT* CurrentResult(const char* slot);
    // Selected rows' result indexes in view order.
    [[nodiscard]] std::vector<uint32_t> SelectedResults() const;
    int CopyToClipboard(bool details);
    // Opens url through the desktop; failure is the warning shown when that fails, now or (a launcher
    // that starts and then finds no handler) when the launcher ends.
    void OpenUrl(const QUrl& url, const QString& failure);
    // Waits for a display job that is still examining records, so that the report can be changed.
    void FinishDisplayJob();

    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SearchReport* m_report;
    int m_columnsFitted = 0;
    ZOT_SearchRuleSet* m_ruleSet;
    QBoxLayout* m_mainLayout = nullptr;
    QBoxLayout* m_toolLayout = nullptr;
    int m_timerId = -1;
    int m_localCurrent = 0;
    // 0 once "Yes to All" was answered: later operations of this window go on without asking.
    int m_askReportOperation = 1;
    int m_progressComplete = 0;
    uint32_t m_columnCount = 0;
    uint32_t m_columns[16] = {};
    QSplitter* m_splitter = nullptr;
    ZOT_PixmapFactory m_iconFactory;
    ZOT_SearchResultsModel* m_model = nullptr;
    ZOT_SearchResultsView* m_view = nullptr;
    QFrame* m_clsPanel = nullptr;
    QComboBox* m_clsMode = nullptr;
    ZOT_StatusLabel* m_clsStatus = nullptr;
    QProgressBar* m_clsProgress = nullptr;
    QToolButton* m_clsClear = nullptr;
    QTreeView* m_clsView = nullptr;
    ZOT_SearchClsModel* m_clsModel = nullptr;
    // One colour per category in the categories view and every chart of the window.
    ZOT_CategoryColors m_categoryColors;
    uint32_t m_lastUpdateId = 0;
    int m_clsRunning = 0;
    // The plug-in files that do not load were named to the user (once per window).
    bool m_clsPluginsSaid = false;
    int m_filterActive = 0;
    int m_sortOrder = 0;
    int m_lastSortedSection = -1;
    uint32_t m_sortWaits = 0;
    uint32_t m_rowsPerTick = DEFAULT_ROWS_PER_TICK;
    ZOT_SearchDisplay m_display;
    ZOT_SearchClassifier m_classifier;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_resultsLabel = nullptr;
    QLabel* m_displayedLabel = nullptr;

    // ---- Categories panel: category filters, charts, category export --------------------------
public:
    // Turns the selected categories into the display's filter and shows only what it accepts. 1 when
    // the filtered display started.
    int ClsSetFilters();
    // Drops the filter and shows every result again. 1 when the display restarted.
    int ClsClearFilters();
    // Marks the categories of the selected rows (and only those). 1.
    int ClsMarkSelected();
    // Writes the current category table in a report format (0, 1, 2, 5, 6, 9, 14). 1 when written.
    int ClsExportCategories(uint32_t format);
    // The categories context menu (owned by the caller).
    QMenu* BuildClsMenu();
    [[nodiscard]] ZOT_SearchClsModel* GetClsModel() const { return m_clsModel; }
    [[nodiscard]] QComboBox* GetClsModeCombo() const { return m_clsMode; }
    [[nodiscard]] ZOT_StatusLabel* GetClsStatus() const { return m_clsStatus; }
    [[nodiscard]] QToolButton* GetClsClearButton() const { return m_clsClear; }
    [[nodiscard]] QMenu* GetChartsMenu() const { return m_chartsMenu; }
    [[nodiscard]] int IsFilterActive() const { return m_filterActive; }
    [[nodiscard]] ZOT_SearchRuleList* GetClsFilter() const { return m_clsFilter.get(); }
    // Refreshes the categories view as the timer does.
    void RefreshCategories() { ClsUpdateView(); }

public slots:
    void ClsEditFilters();
    void BatchExportReports();
    int ClsExportCategoriesPdf();
    int ClsExportCategoriesCsv();
    int ClsExportCategoriesText();
    int ClsExportCategoriesHtml();
    int ClsExportCategoriesXml();
    int ClsExportCategoriesExcel();
    int ClsExportCategoriesJson();
    void ChartsMenuTriggered(QAction* action);

private:
    void InitChartsButton();
    void ClsContextMenu(QContextMenuEvent* event);
    // Waits (under the filter progress window) for a classification still running. 1 once it ended,
    // 0 when the user cancelled.
    int ClsWaitClassification();
    // Labels of the selected categories, in selection order.
    [[nodiscard]] std::vector<QByteArray> SelectedClsLabels() const;
    // Sets the records' filter marks by the class filter (or, in mode 103, by the user filter). 1 when
    // every record was marked.
    int ClsApplyMarks(uint32_t mode);
    void ClsShowFilterState(int active);

    QMenu* m_chartsMenu = nullptr;
    // Shared only so that the header needs no rule-list definition for the destructor.
    std::shared_ptr<ZOT_SearchRuleList> m_clsFilter;
};
