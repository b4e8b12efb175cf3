// ZOT_SearchReportSummaryXml: the summary report as one XML document: a root element "report" with
// a summary, the list of reports and per report its summary, results and category sections.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummary.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"

// Every text taken from data is XML-escaped whole (never cut); attribute values are in single quotes.
// Lines end with CR LF.
class ZOT_SearchReportSummaryXml : public ZOT_SearchReportSummary {
public:
    ZOT_SearchReportSummaryXml(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                               ZOT_Event* stop);

    // Creates the file and writes the head (the title is not part of the document).
    int Init(const char* file, const char* title, uint32_t sectionMask, uint32_t historyDays);
    int AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddReport(ZOT_SearchReport* report);
    // Closes the root element and releases the file; 0 (file kept) when a write fails.
    int Close();

protected:
    int AddHeader(const char* title);

public:
    // Element name of a summary field: ASCII letters lower-cased, blanks turned into "-"; any other
    // character that an XML name cannot hold becomes "-" too, and a name that cannot start an element
    // gets a leading "_".
    static std::string ElementName(const char* fieldName);

protected:
    int AddSummary(const char* title, const ZOT_ConfigObj* object);
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports);
    int AddResults(ZOT_SearchReport* report);
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    ZOT_SummaryOutput m_out;
};
