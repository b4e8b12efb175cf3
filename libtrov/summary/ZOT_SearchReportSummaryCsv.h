// ZOT_SearchReportSummaryCsv: the summary report as comma-separated lines, one block per part.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummary.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"

// Fields are separated by ", "; texts are written as they are, except that commas in category names
// become "/". Lines end with CR LF.
class ZOT_SearchReportSummaryCsv : public ZOT_SearchReportSummary {
public:
    ZOT_SearchReportSummaryCsv(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                               ZOT_Event* stop);

    // Creates the file (with the UTF-8 mark when the user's option asks for it) and writes the head.
    int Init(const char* file, const char* title, uint32_t sectionMask, uint32_t historyDays);
    int AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddReport(ZOT_SearchReport* report);
    // Releases the file; 0 when its last write fails.
    int Close();

protected:
    int AddHeader(const char* title);
    int AddTitle(const char* title);
    int AddSummary(const char* title, const ZOT_ConfigObj* object);
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddResults(ZOT_SearchReport* report);
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    ZOT_SummaryOutput m_out;
};
