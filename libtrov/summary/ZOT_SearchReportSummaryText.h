// ZOT_SearchReportSummaryText: the summary report as plain text for reading: underlined titles,
// "name: value" summaries and fixed-width columns.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummaryLines.h"

// Columns are printf widths that pad and never cut; counts and sizes use the platform's formatting.
// Starts with the UTF-8 mark when the user's option asks for it.
class ZOT_SearchReportSummaryText : public ZOT_SearchReportSummaryLines {
public:
    ZOT_SearchReportSummaryText(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                ZOT_Event* stop);

protected:
    int AddHeader(const char* title) override;
    int AddTitle(const char* title);
    int AddSummary(const char* title, const ZOT_ConfigObj* object) override;
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports) override;
    int AddResults(ZOT_SearchReport* report, const char* caption,
                   const std::vector<tagZOT_SUMMARY_RESULT>& results) override;
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;
};
