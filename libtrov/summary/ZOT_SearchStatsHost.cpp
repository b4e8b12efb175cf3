/*
 * Groups the reports of one host by input signature and rolls their figures up. AddReport hands
 * each report to the input holding its signature; UpdateStats later has the inputs pick their
 * newest report and adds up their totals, and GetLastReport compares those picks. A report added
 * after UpdateStats shows in neither result until UpdateStats runs again.
 */
#include "libtrov/summary/ZOT_SearchStatsHost.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_Text.h"

#include <new>

ZOT_SearchStatsHost::ZOT_SearchStatsHost(const char* hostName) {
    QEL_SetText(m_hostName, hostName);
}

ZOT_SearchStatsHost::~ZOT_SearchStatsHost() {
    ClearAll();
}

int ZOT_SearchStatsHost::AddReport(ZOT_SearchReportInfo* report) {
    if (!report) return 0;
    // Item names hold the whole signature: the list's lookup compares them exactly. The second
    // message has always named the statistics class.
    ZOT_SearchStatsInput* input =
        FindOrAddChild(&m_inputs, report->GetInputSignature(), &ZOT_SearchStatsInput::GetInputSignature,
                       "ZOT_SearchStatsHost::AddReport: cannot create input object",
                       "ZOT_SearchStats::AddReport: cannot add input object", report->GetInputSignature(),
                       report->GetInputDescription());
    if (!input || !input->AddReport(report)) return 0;
    // Counted only after the input has taken the report, so a failed add leaves the count alone.
    ++m_reportCount;
    return 1;
}

int ZOT_SearchStatsHost::UpdateStats() {
    return SumChildren(&m_inputs);
}

int ZOT_SearchStatsHost::GetLastReport(ZOT_SearchReportInfo** report) {
    ZOT_SearchReportInfo* last = nullptr;
    uint64_t newest = 0;
    for (auto* item = m_inputs.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchReportInfo* latest = item->GetData()->GetLatestReport();
        if (!latest) continue;
        uint64_t time = latest->GetAbsTime();
        // The first pick is taken even at time 0, and a tie moves on: picks at 5, 9 and 9 give the
        // third.
        if (!last || time >= newest) {
            last = latest;
            newest = time;
        }
    }
    if (report) *report = last;
    return last ? 1 : 0;
}

int ZOT_SearchStatsHost::ClearAll() {
    for (auto* item = m_inputs.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    // The items still point at deleted inputs until this call.
    m_inputs.Clear();
    return 1;
}
