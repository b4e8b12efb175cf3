// ZOT_SearchConsReport: the consolidated report of many stored reports (typically the latest searches
// of many servers): overall totals, a table per server, the reports included and, per classification
// mode, the categories of all their results together; written as HTML, PDF or Excel.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/summary/ZOT_SummaryExcelFormats.h"

#include <cstdint>
#include <string>

class QEL_Config;
class ZOT_CatListEx;
class ZOT_PdfDocument;
class ZOT_SearchClassifier;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SearchStats;
class ZOT_SummaryOutput;
struct lxw_workbook;
struct lxw_worksheet;

// Report formats that Save writes.
enum : uint32_t {
    ZOT_CONS_FORMAT_HTML = 0,
    ZOT_CONS_FORMAT_PDF = 6,
    ZOT_CONS_FORMAT_EXCEL = 9,
};

// Use: construct, ProcessReport per loaded report and classification mode, Save once per file. Keeps
// a copy of every report header it has seen (the results are not kept) and one classifier per mode,
// which sums the categories across reports. The pointers given to the constructor are borrowed and
// must outlive the object. Not thread-safe; not copied.
class ZOT_SearchConsReport : public ZOT_Object {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr const char* DEFAULT_TITLE = "Trovix Consolidated Report";
    static constexpr uint32_t DEFAULT_MAX_CATEGORIES = 45;

    ZOT_SearchConsReport(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchConsReport() override;
    ZOT_SearchConsReport(const ZOT_SearchConsReport&) = delete;
    ZOT_SearchConsReport& operator=(const ZOT_SearchConsReport&) = delete;

    void Destroy() override { delete this; }

    [[nodiscard]] const char* GetReportTitle() const { return m_reportTitle; }
    void SetReportTitle(const char* title);
    // Rows of a category table at most (the rest are summed into one "Others" row).
    [[nodiscard]] uint32_t GetMaxCategories() const { return m_maxCategories; }
    void SetMaxCategories(uint32_t value) { m_maxCategories = value; }

    // Adds the report's results to the categories of the mode; the header and its totals are kept
    // once per report id, whatever the number of modes. 0 (logged) when classifying or keeping fails;
    // earlier modes may then already hold the report.
    int ProcessReport(ZOT_SearchReportInfo* header, ZOT_SearchReport* report, uint32_t mode);
    // Writes the report in a ZOT_CONS_FORMAT_* format. Another format is refused (logged) and no file
    // is written. May be called more than once.
    int Save(const char* file, uint32_t format);

    [[nodiscard]] uint32_t GetReportCount() const { return m_reportCount; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    [[nodiscard]] uint32_t GetResultsCount() const { return m_resultsCount; }
    [[nodiscard]] uint64_t GetResultsSpace() const { return m_resultsSpace; }
    // Header copies in order of first arrival (item id = report id); classifiers in order of first use
    // (item id = mode).
    [[nodiscard]] const ZOT_List<ZOT_SearchReportInfo*>* GetReportList() const { return &m_reports; }
    [[nodiscard]] const ZOT_List<ZOT_SearchClassifier*>* GetClassifierList() const { return &m_classifiers; }

protected:
    // The classifier of the mode, made and initialised on first use. 0 (logged) when that fails.
    int GetClassifier(uint32_t mode, ZOT_SearchClassifier** classifier);
    // The summary rows every writer prints, in order: "Date", "Time", "Host Name", "User Name" (each
    // of these two only when it can be had), "Reports", "Servers", "Total Results", "Results Disk
    // Space", "Total Files", "Total Disk Space".
    int BuildSummary(ZOT_ConfigObj* summary, const ZOT_SearchStats* stats);
    // Deletes the classifiers and header copies; the totals and the worksheet registry stay.
    int ClearAll();
    // The steps of one format that SaveParts calls on its target (a page, a document).
    template <class T>
    using SummaryStep = int (ZOT_SearchConsReport::*)(T*, const char*, const ZOT_ConfigObj*);
    template <class T> using IndexStep = int (ZOT_SearchConsReport::*)(T*, ZOT_SearchStats*);
    template <class T>
    using CategoriesStep = int (ZOT_SearchConsReport::*)(T*, ZOT_SearchClassifier*, const char*, uint32_t,
                                                         uint32_t);
    // The parts in order: the summary (built here, under the report title), the report index and one
    // categories part per mode, captioned with CategoriesCaption and in classified order. A failed
    // summary or index step is logged as "<method>: Cannot add report summary" or "... index".
    template <class T>
    int SaveParts(const char* method, ZOT_SearchStats* stats, T* target, SummaryStep<T> addSummary,
                  IndexStep<T> addIndex, CategoriesStep<T> addCategories);
    // Logs "<method>: Cannot <step>"; returns 0.
    static int StepFailed(const char* method, const char* step);
    // "Search Results and Disk Space Per <mode>".
    static std::string CategoriesCaption(uint32_t mode);
    // The classifier's categories in the list, sorted by sortMode. 0 when that fails.
    static int SortCategories(ZOT_SearchClassifier* classifier, uint32_t sortMode, ZOT_CatListEx* list);
    // The rows of a category table from the sorted list: at most the category limit, the rest summed
    // into one. 0 (logged as "<method>: cannot build value list") when that fails.
    int BuildValueList(ZOT_CatListEx* list, const char* method);
    // part of whole in percent; 0 when either is 0.
    static double Percent(uint64_t part, uint64_t whole);

    [[nodiscard]] const char* GetProductName() const;
    [[nodiscard]] const char* GetProductUrl() const;

    // HTML: one self-contained page, every text from data escaped.
    int SaveHtml(const char* file, ZOT_SearchStats* stats);
    int SaveHeaderHtml(ZOT_SummaryOutput* out, const char* title);
    int SaveSummaryHtml(ZOT_SummaryOutput* out, const char* title, const ZOT_ConfigObj* summary);
    int SaveReportIndexHtml(ZOT_SummaryOutput* out, ZOT_SearchStats* stats);
    int SaveHostsHtml(ZOT_SummaryOutput* out, ZOT_SearchStats* stats, const char* caption);
    int SaveReportsHtml(ZOT_SummaryOutput* out, ZOT_SearchStats* stats, const char* caption);
    int SaveCategoriesHtml(ZOT_SummaryOutput* out, ZOT_SearchClassifier* classifier, const char* caption,
                           uint32_t mode, uint32_t sortMode);
    int SaveHtmlTailer(ZOT_SummaryOutput* out);

    // PDF: built in memory, on disk only when the whole document is done.
    int SavePdf(const char* file, ZOT_SearchStats* stats);
    int SaveSummaryPdf(ZOT_PdfDocument* document, const char* title, const ZOT_ConfigObj* summary);
    int SaveReportIndexPdf(ZOT_PdfDocument* document, ZOT_SearchStats* stats);
    int SaveCategoriesPdf(ZOT_PdfDocument* document, ZOT_SearchClassifier* classifier, const char* title,
                          uint32_t mode, uint32_t sortMode);
    int SaveCategoriesChartPdf(ZOT_PdfDocument* document, ZOT_SearchClassifier* classifier,
                               ZOT_CatListEx* list, const char* title, uint32_t mode, uint32_t byCount);
    int SaveCategoriesTablePdf(ZOT_PdfDocument* document, ZOT_SearchClassifier* classifier,
                               ZOT_CatListEx* list, const char* title, uint32_t mode, uint32_t byCount);

    // Excel: written when the workbook is closed; a failure before that leaves no file.
    int SaveExcel(const char* file, ZOT_SearchStats* stats);
    int InitFormatsExcel(lxw_workbook* workbook);
    int AddWorksheetExcel(const char* title, const char* sheetName, lxw_workbook* workbook,
                          lxw_worksheet** sheet, uint32_t* row);
    // A sheet name unique within the registry: the base's first 26 characters with everything but
    // ASCII letters, digits, blank, "-" and "_" turned into "_", then "_1", "_2", ... when taken.
    int BuildWorksheetNameExcel(const char* base, char* name, uint32_t size);
    int AddSummaryExcel(lxw_worksheet* sheet, const char* title, const ZOT_ConfigObj* summary, uint32_t* row);
    int AddHostsExcel(lxw_workbook* workbook, lxw_worksheet* sheet, const char* caption,
                      ZOT_SearchStats* stats, uint32_t* row);
    int AddReportsExcel(lxw_worksheet* sheet, const char* caption, uint32_t* row);
    int AddCategoriesExcel(lxw_workbook* workbook, lxw_worksheet* sheet, const char* sheetName,
                           ZOT_SearchClassifier* classifier, const char* caption, uint32_t mode,
                           uint32_t sortMode, uint32_t* row);

private:
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    char m_reportTitle[TEXT_SIZE] = {};
    uint32_t m_maxCategories = DEFAULT_MAX_CATEGORIES;
    uint32_t m_reportCount = 0; // headers kept
    uint32_t m_totalFiles = 0;  // sums over the kept reports
    uint64_t m_totalSpace = 0;
    uint32_t m_resultsCount = 0;
    uint64_t m_resultsSpace = 0;
    ZOT_List<ZOT_SearchReportInfo*> m_reports;        // owned copies
    ZOT_List<ZOT_SearchClassifier*> m_classifiers;    // owned
    ZOT_SummaryExcelFormats m_formats;                // of the workbook being written
    ZOT_ConfigObj m_worksheetNames{"WorksheetNames"}; // sheet names used by every Excel save so far
};

template <class T>
int ZOT_SearchConsReport::SaveParts(const char* method, ZOT_SearchStats* stats, T* target,
                                    SummaryStep<T> addSummary, IndexStep<T> addIndex,
                                    CategoriesStep<T> addCategories) {
    ZOT_ConfigObj summary("Summary");
    if (!BuildSummary(&summary, stats)) return StepFailed(method, "build report summary");
    if (!(this->*addSummary)(target, m_reportTitle, &summary))
        return StepFailed(method, "add report summary");
    if (!(this->*addIndex)(target, stats)) return StepFailed(method, "add report index");
    for (auto* item = m_classifiers.GetHead(); item; item = item->GetNext()) {
        uint32_t mode = item->GetId();
        if (!(this->*addCategories)(target, item->GetData(), CategoriesCaption(mode).c_str(), mode, 0))
            return 0;
    }
    return 1;
}
