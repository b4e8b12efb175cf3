// ZOT_SearchReportSummaryHtml: the summary report as one HTML page with its own style sheet.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummary.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"

// Every text taken from data is HTML-escaped; every line gets as many tabs in front as the tab level
// holds. Lines end with CR LF.
class ZOT_SearchReportSummaryHtml : public ZOT_SearchReportSummary {
public:
    ZOT_SearchReportSummaryHtml(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                ZOT_Event* stop);

    // Creates the file and writes the head of the page.
    int Init(const char* file, const char* title, uint32_t sectionMask, uint32_t historyDays);
    int AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddReport(ZOT_SearchReport* report);
    // Ends the page and releases the file; 0 when its last write fails.
    int Close();

    [[nodiscard]] uint32_t GetTabLevel() const { return m_tabLevel; }
    void SetTabLevel(uint32_t level) { m_tabLevel = level; }

protected:
    int AddHtmlHeader(const char* title);
    int AddHtmlTailer();
    int WriteString(std::string_view text);
    int WriteStringEx(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AddSummary(const char* title, const ZOT_ConfigObj* object);
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddResults(ZOT_SearchReport* report);
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    ZOT_SummaryOutput m_out;
    uint32_t m_tabLevel = 0;
    std::string m_line;
};
