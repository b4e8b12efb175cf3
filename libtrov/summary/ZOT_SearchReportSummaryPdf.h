// ZOT_SearchReportSummaryPdf: the summary report as a PDF document: tables for the summaries, the
// report list and the top results, pie charts for the pie sections and line charts for the history
// sections.
#pragma once

#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libtrov/summary/ZOT_SearchReportSummary.h"

// The document is built in memory and reaches the disk only in SaveReport: a job that fails before
// leaves no file. Every summary starts a new page.
class ZOT_SearchReportSummaryPdf : public ZOT_SearchReportSummary {
public:
    ZOT_SearchReportSummaryPdf(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                               ZOT_Event* stop);

    // Sets the page texts and starts the document with the user's fonts.
    int Init(const char* title, uint32_t sectionMask, uint32_t historyDays);
    int AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddReport(ZOT_SearchReport* report);
    // Writes the document to the file.
    int SaveReport(const char* file);

    [[nodiscard]] ZOT_PdfDocument* GetDocument() { return &m_document; }

    // The history list of a category list: item data the value as shown (a count, or megabytes for
    // value kind 3), item name the category; total, minimum, maximum and average of those values.
    // 0 for an empty list.
    static int BuildHistoryList(uint32_t valueKind, const ZOT_List<uint64_t>* categories,
                                ZOT_List<double>* history, double* minimum, double* maximum, double* average,
                                double* total);
    // "%.0f Files" for counts, "%.2f MB" for disk space, "%.2f" otherwise.
    static int FormatHistoryValue(uint32_t valueKind, double value, char* text, uint32_t size);

protected:
    int AddSummary(const char* title, const ZOT_ConfigObj* object);
    int AddResults(ZOT_SearchReport* report);
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;
    int AddLineChart(const char* title, uint32_t valueKind, uint32_t historyDays,
                     ZOT_List<uint64_t>* categories) override;

private:
    ZOT_PdfDocument m_document;
};
