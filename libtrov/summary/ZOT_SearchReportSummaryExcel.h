// ZOT_SearchReportSummaryExcel: the summary report as an Excel workbook: a "Summary" sheet with the
// summary block and the report list, and one sheet per report with its summary, its top results and
// one table per pie section, each table of more than one row with a pie chart under it.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummary.h"
#include "libtrov/summary/ZOT_SummaryExcelFormats.h"

#include <set>
#include <string>

struct lxw_workbook;
struct lxw_worksheet;

// Nothing reaches the target before Close. A workbook that fails to start, or that is destroyed without
// Close, is released without writing the file; one whose writing fails leaves the target as it was.
class ZOT_SearchReportSummaryExcel : public ZOT_SearchReportSummary {
public:
    ZOT_SearchReportSummaryExcel(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                 ZOT_Event* stop);
    ~ZOT_SearchReportSummaryExcel() override;

    int Init(const char* file, const char* title, uint32_t sectionMask, uint32_t historyDays);
    int AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddReport(ZOT_SearchReport* report);
    // Writes the workbook and releases it; 0 (file deleted) when that fails or there is none.
    int Close();

    // The sheet name for a report of the command: its first 26 characters with everything but ASCII
    // letters, digits, blank, "-" and "_" turned into "_" ("Report" when nothing is left), made unique
    // with "_1", "_2", ... Names compare without regard to letter case; "Summary" is taken from the
    // start.
    std::string BuildWorksheetName(const char* name);

protected:
    int AddWorksheet(const char* title, const char* sheetName, lxw_worksheet** sheet, uint32_t* row);
    int AddSummary(lxw_worksheet* sheet, const char* title, const ZOT_ConfigObj* object, uint32_t* row);
    int AddReports(lxw_worksheet* sheet, const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports,
                   uint32_t* row);
    int AddResults(lxw_worksheet* sheet, ZOT_SearchReport* report, uint32_t* row);
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    void Discard();

    std::string m_file;
    std::string m_temp; // the private file the workbook is written to before it lands at m_file
    uint32_t m_summaryRow = 1;
    lxw_workbook* m_workbook = nullptr; // owned from Init to Close
    lxw_worksheet* m_summarySheet = nullptr;
    ZOT_SummaryExcelFormats m_formats;
    std::set<std::string> m_sheetNames; // lower-case names handed out
    // The sheet and row of the report being written, for the section steps.
    lxw_worksheet* m_reportSheet = nullptr;
    std::string m_reportSheetName;
    uint32_t m_reportRow = 0;
};
