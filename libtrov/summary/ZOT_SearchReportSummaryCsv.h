// ZOT_SearchReportSummaryCsv: the summary report as comma-separated lines, one block per part.
#pragma once

#include "libtrov/summary/ZOT_SearchReportSummaryLines.h"

// Fields are separated by ", "; texts follow the report exporter's field rule (QEL_ExportCsv): a text with
// a comma or a double quote is quoted as RFC 4180 has it ("a,""b""") and follows a bare "," so that
// strict readers take the quotes, and a text a spreadsheet would run as a formula (=, +, -, @) gets a
// single quote in front. A text is written as it is (a tab or a line break too, quoted); one that is
// not UTF-8 or holds a backslash is written whole with backslash escapes (ZOT_AppendName), so the file
// stays UTF-8 and a name is told from the text of its escape. Starts with the UTF-8 mark when the
// user's option asks for it.
class ZOT_SearchReportSummaryCsv : public ZOT_SearchReportSummaryLines {
public:
    ZOT_SearchReportSummaryCsv(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                               ZOT_Event* stop);

protected:
    int AddHeader(const char* title) override;
    // A caption row and the empty row after it.
    int AddTitle(const char* title);
    int AddSummary(const char* title, const ZOT_ConfigObj* object) override;
    int AddReports(const char* title, const ZOT_List<ZOT_SearchReportInfo*>* reports) override;
    int AddResults(ZOT_SearchReport* report, const char* caption,
                   const std::vector<tagZOT_SUMMARY_RESULT>& results) override;
    int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) override;

private:
    // Appends a text field to a row, after its separator unless it is the row's first.
    static void AppendField(std::string* row, std::string_view text, bool first = false);
    // A row of one text field: a caption.
    int AddCaption(const char* title);
};
