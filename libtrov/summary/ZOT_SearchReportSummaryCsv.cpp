#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"

#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>

ZOT_SearchReportSummaryCsv::ZOT_SearchReportSummaryCsv(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                       ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummaryLines("ZOT_SearchReportSummaryCsv", true, config, userConfig, params, stop) {}

int ZOT_SearchReportSummaryCsv::AddHeader(const char* /*title*/) {
    return AddGeneratedBy();
}

int ZOT_SearchReportSummaryCsv::AddTitle(const char* title) {
    return m_out.WriteLine(title ? title : "") && m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddSummary(const char* title, const ZOT_ConfigObj* object) {
    return AddTitle(title) && AddFieldLines(object, 0, ", ");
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
        if (!m_out.WriteLineF("%s, %s, %s, %s, %" PRIu32 ", %" PRIu64, info->GetDate(), info->GetTime(),
                              shortName, info->GetHostName(), info->GetResultCount(), info->GetResultSpace()))
            return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddResults(ZOT_SearchReport* report, const char* caption,
                                           const std::vector<tagZOT_SUMMARY_RESULT>& results) {
    if (!AddTitle(caption) || !m_out.WriteLineF("Type, %s, %s, %s\r\n", "Size", "Last Modified", "Name"))
        return 0;
    for (const tagZOT_SUMMARY_RESULT& result : results) {
        const tagZOT_FILE_FIND_RESULT* record = result.record;
        if (!m_out.WriteLineF("%s, %" PRIu64 ", %s, %s", TypeLetter(record), record->size,
                              ModifiedText(record).c_str(), FullName(report, record).c_str()))
            return 0;
    }
    return m_out.WriteLine("");
}

int ZOT_SearchReportSummaryCsv::AddPieChart(const char* title, uint32_t valueKind,
                                            ZOT_List<uint64_t>* categories) {
    if (!categories || categories->Count() == 0) return 1;
    const char* caption = ZOT_SummaryValueCaption(valueKind);
    if (!m_out.WriteLineF("%s\r\n", title) ||
        !m_out.WriteLineF("%s, %s, %s %c\r\n", "Category", caption, caption, '%'))
        return 0;
    ZOT_SummaryPie pie(categories);
    std::string name;
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows()) {
        name = row.name;
        if (!row.remainder)
            for (char& c : name)
                if (c == ',') c = '/';
        if (!m_out.WriteLineF("%s, %" PRIu64 ", %.2f", name.c_str(), row.value, row.percent)) return 0;
    }
    return m_out.WriteLine("");
}
