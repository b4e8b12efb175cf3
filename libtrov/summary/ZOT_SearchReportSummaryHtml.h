// ZOT_SearchReportSummaryHtml: the summary report as one HTML page with its own style sheet.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummaryLines.h"

// Every text taken from data is HTML-escaped; every line gets as many tabs in front as the tab level
// holds.
class ZOT_SearchReportSummaryHtml : public ZOT_SearchReportSummaryLines {
public:
    ZOT_SearchReportSummaryHtml(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                ZOT_Event* stop);

    // Ends the page and releases the file; 0 when its last write fails.
    int Close() override;

    [[nodiscard]] uint32_t GetTabLevel() const { return m_tabLevel; }
    void SetTabLevel(uint32_t level) { m_tabLevel = level; }

protected:
    // The head of the page.
    int AddHeader(const char* title) override;
    int AddHtmlTailer();
    int WriteString(std::string_view text);
    int WriteStringEx(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AddSummary(const char* title, const ZOT_ConfigObj* object) override;
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports) override;
    int AddResults(ZOT_SearchReport* report, const char* caption,
                   const std::vector<tagZOT_SUMMARY_RESULT>& results) override;
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    uint32_t m_tabLevel = 0;
    std::string m_line;
};
