// ZOT_SearchReportSummaryHtml: the summary report as one HTML page with its own style sheet.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummaryLines.h"
#include "libtrov/summary/ZOT_SummaryHtmlPage.h"

// Every text taken from data is HTML-escaped; every line gets as many tabs in front as the tab level
// holds.
class ZOT_SearchReportSummaryHtml : public ZOT_SearchReportSummaryLines {
public:
    ZOT_SearchReportSummaryHtml(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                ZOT_Event* stop);

    // Ends the page and releases the file; 0 when its last write fails.
    int Close() override;

    // Tabs in front of the lines written next.
    [[nodiscard]] uint32_t GetTabLevel() const { return m_out.GetIndent(); }
    void SetTabLevel(uint32_t level) { m_out.SetIndent(level); }

protected:
    // The head of the page.
    int AddHeader(const char* title) override;
    int AddSummary(const char* title, const ZOT_ConfigObj* object) override;
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports) override;
    int AddResults(ZOT_SearchReport* report, const char* caption,
                   const std::vector<tagZOT_SUMMARY_RESULT>& results) override;
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    ZOT_SummaryHtmlPage m_page{&m_out, true};
};
