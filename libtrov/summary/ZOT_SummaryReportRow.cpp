/*
 * Takes from a report the pair of numbers that the table asks for, and shortens the command name
 * into a buffer the row itself holds.
 */
#include "libtrov/summary/ZOT_SummaryReportRow.h"

#include "libkor/text/ZOT_Text.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

namespace {

ZOT_SummaryAmount Amount(const ZOT_SearchReportInfo* info, ZOT_SummaryReportCounts counts) {
    switch (counts) {
    case ZOT_SummaryReportCounts::RESULT_FILES:
        return {info->GetResultFiles(), info->GetResultSpace()};
    case ZOT_SummaryReportCounts::TOTALS:
        return {info->GetTotalFiles(), info->GetTotalSpace()};
    case ZOT_SummaryReportCounts::RESULTS:
        // Leaves the switch so that RESULTS, and a value outside the enum, share the return below.
        break;
    }
    return {info->GetResultCount(), info->GetResultSpace()};
}

} // namespace

ZOT_SummaryReportRow::ZOT_SummaryReportRow(const ZOT_SearchReportInfo* info, ZOT_SummaryReportCounts counts)
    : m_amount(Amount(info, counts)) {
    ZOT_BuildShortName(info->GetCommandName(), SHORT_NAME_CHARS, m_shortName, sizeof(m_shortName));
}
