// ZOT_SearchReportSummaryJson: the summary report as one JSON document: a "summary" object and a
// "reports" array with, per report, its "report" summary, its "results" and its "charts".
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummary.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"

// Every value is a JSON string; keys from field names go through the platform's JSON name form and
// texts through its value escaping. Lines end with CR LF, nesting is shown by tabs.
//
// The document is valid JSON however the driver ends: a report object's closing line is written when
// the next report or Close arrives, so a job stopped after a report that was not flagged last still
// gets a closed array.
class ZOT_SearchReportSummaryJson : public ZOT_SearchReportSummary {
public:
    ZOT_SearchReportSummaryJson(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                ZOT_Event* stop);

    // Creates the file and writes the head, the summary object and the opening of the reports array.
    // The title is not used: the summary is always titled "Trovix Summary Report".
    int Init(const char* file, const char* title, uint32_t sectionMask, uint32_t historyDays,
             const ZOT_List<ZOT_SearchReportInfo*>* reports);
    // One report object; last is nonzero for the final report.
    int AddReport(ZOT_SearchReport* report, int last);
    // Closes the open report object, the array and the root, and releases the file; 0 (file kept)
    // when a write fails.
    int Close();

protected:
    int AddTopLevelSummary(const char* title, const ZOT_ConfigObj* object);
    int AddReportSummary(const char* title, const ZOT_ConfigObj* object);
    int AddResults(ZOT_SearchReport* report);
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    // The object's fields as "name": "value" members, one a line, indented by the tabs.
    int AddFields(const ZOT_ConfigObj* object, uint32_t tabs);
    int CloseOpenReport(bool more);

    ZOT_SummaryOutput m_out;
    uint32_t m_chartCount = 0; // chart objects written in the current report
    bool m_reportOpen = false; // a report object waits for its closing line
};
