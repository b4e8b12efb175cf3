#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/export/QEL_ExportCsv.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>
#include <cstdio>
#include <string>

ZOT_SearchReportSummaryCsv::ZOT_SearchReportSummaryCsv(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                       ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummaryLines("ZOT_SearchReportSummaryCsv", true, config, userConfig, params, stop) {}

int ZOT_SearchReportSummaryCsv::AddHeader(const char* /*title*/) {
    return AddGeneratedBy();
}

int ZOT_SearchReportSummaryCsv::AddTitle(const char* title) {
    return AddCaption(title) && m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddCaption(const char* title) {
    // One field, quoted like any other: a command named "Cmd, \"q\"" must not split its caption row.
    std::string row;
    AppendField(&row, title ? title : "", true);
    return m_out.WriteLine(row);
}

void ZOT_SearchReportSummaryCsv::AppendField(std::string* row, std::string_view text, bool first) {
    // CSV carries every character in quotes: a name is spelled as the JSON report spells it, as it is
    // unless it is not UTF-8 or holds a backslash (then escaped whole, so it is told from its escape).
    std::string shown;
    ZOT_AppendName(shown, text, true);
    // The report exporter's field rule: one formula guard and one quoting rule for every CSV file. A
    // tab is quoted as a comma is, so that an import that splits at tabs too takes the field whole.
    const bool tabOnly = shown.find('\t') != std::string::npos && shown.find(',') == std::string::npos;
    std::string field;
    QEL_ExportCsv::AppendField(field, shown, tabOnly ? '\t' : ',');
    if (!first) row->append(!field.empty() && field[0] == '"' ? "," : ", ");
    row->append(field);
}

int ZOT_SearchReportSummaryCsv::AddSummary(const char* title, const ZOT_ConfigObj* object) {
    if (!AddTitle(title)) return 0;
    std::string row;
    for (const ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        row.clear();
        AppendField(&row, field->GetName(), true);
        // A field without a value keeps its separator, as before.
        if (!field->GetValue() || !*field->GetValue())
            row.append(", ");
        else
            AppendField(&row, field->GetValue());
        if (!m_out.WriteLine(row)) return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddReports(const char* title,
                                           const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if (!AddTitle(title) || !m_out.WriteLineF("%s, %s, %s, %s, %s, %s\r\n", "Date", "Time", "Command Name",
                                              "Host Name", "Results", "Disk Space"))
        return 0;
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        char shortName[260];
        ZOT_BuildShortName(info->GetCommandName(), 34, shortName, sizeof(shortName));
        std::string row = std::string(info->GetDate()) + ", " + info->GetTime();
        AppendField(&row, shortName);
        AppendField(&row, info->GetHostName());
        row += ", " + std::to_string(info->GetResultCount()) + ", " + std::to_string(info->GetResultSpace());
        if (!m_out.WriteLine(row)) return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddResults(ZOT_SearchReport* report, const char* caption,
                                           const std::vector<tagZOT_SUMMARY_RESULT>& results) {
    if (!AddTitle(caption) || !m_out.WriteLineF("Type, %s, %s, %s\r\n", "Size", "Last Modified", "Name"))
        return 0;
    for (const tagZOT_SUMMARY_RESULT& result : results) {
        const tagZOT_FILE_FIND_RESULT* record = result.record;
        std::string row = std::string(TypeLetter(record)) + ", " + std::to_string(record->size) + ", " +
                          ModifiedText(record);
        AppendField(&row, FullName(report, record));
        if (!m_out.WriteLine(row)) return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddPieChart(const char* title, uint32_t valueKind,
                                            ZOT_List<uint64_t>* categories) {
    if (!categories || categories->Count() == 0) return 1;
    const char* caption = ZOT_SummaryValueCaption(valueKind);
    if (!AddTitle(title) || !m_out.WriteLineF("%s, %s, %s %c\r\n", "Category", caption, caption, '%'))
        return 0;
    ZOT_SummaryPie pie(categories);
    std::string line;
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows()) {
        char numbers[64];
        snprintf(numbers, sizeof(numbers), ", %" PRIu64 ", %.2f", row.value, row.percent);
        line.clear();
        AppendField(&line, row.name, true);
        if (!m_out.WriteLine(line + numbers)) return 0;
    }
    return m_out.WriteLine("");
}
