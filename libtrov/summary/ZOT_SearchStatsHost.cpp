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
    ZOT_SearchStatsInput* input = nullptr;
    // Item names hold the whole signature: the list's lookup compares them exactly.
    if (!m_inputs.GetItem(report->GetInputSignature(), &input) || !input) {
        input = new (std::nothrow)
            ZOT_SearchStatsInput(report->GetInputSignature(), report->GetInputDescription());
        if (!ZOT_IsCreated(input)) {
            ZOT_REPORT(5, "ZOT_SearchStatsHost::AddReport: cannot create input object");
            delete input;
            return 0;
        }
        if (!m_inputs.AddItemToTail(input, input->GetInputSignature())) {
            ZOT_REPORT(5, "ZOT_SearchStats::AddReport: cannot add input object");
            delete input;
            return 0;
        }
    }
    if (!input->AddReport(report)) return 0;
    ++m_reportCount;
    return 1;
}

int ZOT_SearchStatsHost::UpdateStats() {
    m_totalFiles = 0;
    m_totalSpace = 0;
    m_resultsCount = 0;
    m_resultsSpace = 0;
    for (auto* item = m_inputs.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchStatsInput* input = item->GetData();
        if (!input->UpdateStats()) return 0;
        m_totalFiles += input->GetTotalFiles();
        m_totalSpace += input->GetTotalSpace();
        m_resultsCount += input->GetResultsCount();
        m_resultsSpace += input->GetResultsSpace();
    }
    return 1;
}

int ZOT_SearchStatsHost::GetLastReport(ZOT_SearchReportInfo** report) {
    ZOT_SearchReportInfo* last = nullptr;
    uint64_t newest = 0;
    for (auto* item = m_inputs.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchReportInfo* latest = item->GetData()->GetLatestReport();
        if (!latest) continue;
        uint64_t time = latest->GetAbsTime();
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
    m_inputs.Clear();
    return 1;
}
