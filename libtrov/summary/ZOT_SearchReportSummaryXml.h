// ZOT_SearchReportSummaryXml: the summary report as one XML document: a root element "report" with
// a summary, the list of reports and per report its summary, results and category sections.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummaryLines.h"

// Every text taken from data is XML-escaped whole (never cut); attribute values are in single quotes.
class ZOT_SearchReportSummaryXml : public ZOT_SearchReportSummaryLines {
public:
    ZOT_SearchReportSummaryXml(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                               ZOT_Event* stop);

    // Closes the root element and releases the file; 0 (file kept) when a write fails.
    int Close() override;

    // Element name of a summary field: ASCII letters lower-cased, blanks turned into "-"; any other
    // character that an XML name cannot hold becomes "-" too, and a name that cannot start an element
    // gets a leading "_".
    static std::string ElementName(const char* fieldName);

protected:
    // The head; the title is not part of the document.
    int AddHeader(const char* title) override;
    int AddSummary(const char* title, const ZOT_ConfigObj* object) override;
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports) override;
    int AddResults(ZOT_SearchReport* report, const char* caption,
                   const std::vector<tagZOT_SUMMARY_RESULT>& results) override;
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;
};
