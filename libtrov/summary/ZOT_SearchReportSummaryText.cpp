/*
 * Writes the summary report as plain text, line by line through m_out, which the base class
 * provides. Each block begins with AddTitle, goes on with a row of column headings where it has
 * columns, and ends with an empty line. Texts taken from reports pass through ShownText before
 * they are padded or written. The first failed write makes a method return 0, and the lines
 * already written stay.
 */
#include "libtrov/summary/ZOT_SearchReportSummaryText.h"

#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummaryReportRow.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>

ZOT_SearchReportSummaryText::ZOT_SearchReportSummaryText(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                         ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummaryLines("ZOT_SearchReportSummaryText", true, config, userConfig, params, stop) {}

int ZOT_SearchReportSummaryText::AddHeader(const char* /*title*/) {
    return AddGeneratedBy();
}

// The title, a line of as many "-" as the title has characters, an empty line.
int ZOT_SearchReportSummaryText::AddTitle(const char* title) {
    // A report's heading is its command's name and title: never a control sequence nor a second line.
    std::string text = ShownText(title ? title : "");
    // Counted in characters of the shown text, not in bytes: "Größe" takes 7 bytes in UTF-8 but
    // gets 5 dashes.
    std::string underline(ZOT_Utf8CharCount(text.data(), text.size()), '-');
    underline += "\r\n";
    return m_out.WriteLine(text) && m_out.WriteLine(underline);
}

int ZOT_SearchReportSummaryText::AddSummary(const char* title, const ZOT_ConfigObj* object) {
    return AddTitle(title) && AddFieldLines(object, 16, ": ");
}

int ZOT_SearchReportSummaryText::AddReports(const char* title,
                                            const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    // The widths here must match those of the rows below, or the columns drift apart. The line end
    // inside the format comes on top of the one WriteLineF adds and so gives the empty line under
    // the headings.
    if (!AddTitle(title) || !m_out.WriteLineF("%-10s %-8s %-20s %-16s %-10s %s\r\n", "Date", "Time",
                                              "Command Name", "Host Name", "Results", "Disk Space"))
        return 0;
    // A null list still gives the title and the headings, with no rows.
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        ZOT_SummaryReportRow row(info, ZOT_SummaryReportCounts::RESULTS);
        // printf widths count bytes: with %-20s, "José" (5 bytes) would get 15 blanks and end one
        // column short. Names therefore go through Padded, with the same 20 and 16 as the
        // headings. The padded strings are temporaries that live until the call has returned.
        if (!m_out.WriteLineF("%-10s %-8s %s %s %-10s %s", info->GetDate(), info->GetTime(),
                              Padded(ShownText(row.GetShortName()).c_str(), 20).c_str(),
                              Padded(ShownText(info->GetHostName()).c_str(), 16).c_str(),
                              row.GetCount(), row.GetSpace()))
            return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryText::AddResults(ZOT_SearchReport* report, const char* caption,
                                            const std::vector<tagZOT_SUMMARY_RESULT>& results) {
    if (!AddTitle(caption) || !m_out.WriteLineF("Type %-10s %-20s %s\r\n", "Size", "Last Modified", "Name"))
        return 0;
    for (const tagZOT_SUMMARY_RESULT& result : results) {
        const tagZOT_FILE_FIND_RESULT* record = result.record;
        char size[260];
        ZOT_FormatSize(record->size, size, sizeof(size));
        // The name comes last and has no width, so a long path moves no other column. The 4 of the
        // first column is the length of its heading, "Type".
        if (!m_out.WriteLineF("%-4s %-10s %-20s %s", TypeLetter(record), size, ModifiedText(record).c_str(),
                              ShownText(FullName(report, record)).c_str()))
            return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryText::AddPieChart(const char* title, uint32_t valueKind,
                                             ZOT_List<uint64_t>* categories) {
    if (!categories || categories->Count() == 0) return 1;
    const char* caption = ZOT_SummaryValueCaption(valueKind);
    // The percent sign is passed as a %c argument, since a bare one in the format would start a
    // conversion. The caption appears twice: for the value column and, followed by the sign, for
    // the share.
    if (!AddTitle(title) || !m_out.WriteLineF("%-40s %-12s %s %c\r\n", "Category", caption, caption, '%'))
        return 0;
    ZOT_SummaryPie pie(categories);
    char value[260];
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows()) {
        // The value is formatted by its kind, while the share is a plain number with two decimals.
        ZOT_SummaryFormatValue(valueKind, row.value, value, sizeof(value));
        if (!m_out.WriteLineF("%s %-12s %.2f %c", Padded(ShownText(row.name).c_str(), 40).c_str(), value, row.percent,
                              '%'))
            return 0;
    }
    return m_out.WriteLine("");
}
