/*
 * Keeps borrowed reports in order of arrival and takes its totals from just one of them, the
 * newest. Adding a report changes only the list, so UpdateStats has to run before the totals or
 * the latest report reflect it.
 */
#include "libtrov/summary/ZOT_SearchStatsInput.h"

#include "libqel/base/QEL_Text.h"

ZOT_SearchStatsInput::ZOT_SearchStatsInput(const char* inputSignature, const char* inputDescription) {
    QEL_SetText(m_inputSignature, inputSignature);
    QEL_SetText(m_inputDescription, inputDescription);
}

ZOT_SearchStatsInput::~ZOT_SearchStatsInput() {
    ClearAll();
}

void ZOT_SearchStatsInput::SetInputDescription(const char* text) {
    QEL_SetText(m_inputDescription, text);
}

int ZOT_SearchStatsInput::AddReport(ZOT_SearchReportInfo* report) {
    if (!report) return 0;
    return m_reports.AddItemToTail(report, nullptr, report->GetReportId());
}

int ZOT_SearchStatsInput::UpdateStats() {
    m_latest = nullptr;
    SetTotals(0, 0, 0, 0);
    uint64_t newest = 0;
    for (auto* item = m_reports.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchReportInfo* report = item->GetData();
        if (!report) continue;
        uint64_t time = report->GetAbsTime();
        // Strictly greater, so time 0 never wins here and a tie keeps the earlier report: times 0,
        // 7 and 7 pick the second.
        if (time > newest) {
            newest = time;
            m_latest = report;
        }
    }
    // No time above 0 was found, so the report added last stands in; an empty list keeps the zero
    // totals set above.
    if (!m_latest && m_reports.GetTail()) m_latest = m_reports.GetTail()->GetData();
    if (m_latest) {
        SetTotals(m_latest->GetTotalFiles(), m_latest->GetTotalSpace(), m_latest->GetResultCount(),
                  m_latest->GetResultSpace());
    }
    return 1;
}

int ZOT_SearchStatsInput::ClearAll() {
    m_reports.Clear();
    // Borrowed like the list's items, so it is dropped together with them.
    m_latest = nullptr;
    return 1;
}
