#include "libtrov/summary/ZOT_SummaryReportRow.h"

#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

ZOT_SummaryReportRow::ZOT_SummaryReportRow(const ZOT_SearchReportInfo* info, ZOT_SummaryReportCounts counts) {
    ZOT_BuildShortName(info->GetCommandName(), SHORT_NAME_CHARS, m_shortName, sizeof(m_shortName));
    switch (counts) {
    case ZOT_SummaryReportCounts::RESULTS:
        ZOT_FormatCount(info->GetResultCount(), m_count, sizeof(m_count));
        ZOT_FormatSize(info->GetResultSpace(), m_space, sizeof(m_space));
        break;
    case ZOT_SummaryReportCounts::RESULT_FILES:
        ZOT_FormatCount(info->GetResultFiles(), m_count, sizeof(m_count));
        ZOT_FormatSize(info->GetResultSpace(), m_space, sizeof(m_space));
        break;
    case ZOT_SummaryReportCounts::TOTALS:
        ZOT_FormatCount(info->GetTotalFiles(), m_count, sizeof(m_count));
        ZOT_FormatSize(info->GetTotalSpace(), m_space, sizeof(m_space));
        break;
    }
}
