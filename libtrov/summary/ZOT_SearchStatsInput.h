// ZOT_SearchStatsInput: one searched input (disk, directory, share) of one server in the search
// statistics, with its reports and the totals of the newest of them.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/summary/ZOT_SearchStatsLevel.h"

#include <cstdint>

// The reports are borrowed: the caller keeps them alive as long as the input. The totals are valid
// after UpdateStats. Not thread-safe; not copied.
class ZOT_SearchStatsInput : public ZOT_Object, public ZOT_SearchStatsLevel {
public:
    static constexpr uint32_t TEXT_SIZE = 260;

    ZOT_SearchStatsInput(const char* inputSignature, const char* inputDescription);
    ~ZOT_SearchStatsInput() override;
    ZOT_SearchStatsInput(const ZOT_SearchStatsInput&) = delete;
    ZOT_SearchStatsInput& operator=(const ZOT_SearchStatsInput&) = delete;

    void Destroy() override { delete this; }

    // Appends the report (item id = its report id); 0 when no item can be made.
    int AddReport(ZOT_SearchReportInfo* report);
    // Takes the totals of the newest report: the largest absolute time, the first of equal times; the
    // last report when none has a time. An empty input has all totals 0. Returns 1.
    int UpdateStats();
    // Forgets the reports (never deletes them). Returns 1.
    int ClearAll();

    [[nodiscard]] const char* GetInputSignature() const { return m_inputSignature; }
    [[nodiscard]] const char* GetInputDescription() const { return m_inputDescription; }
    void SetInputDescription(const char* text);
    [[nodiscard]] ZOT_List<ZOT_SearchReportInfo*>* GetReportList() { return &m_reports; }
    [[nodiscard]] uint32_t GetReportCount() const { return m_reports.Count(); }
    // The newest report found by UpdateStats; null before it or for an empty input.
    [[nodiscard]] ZOT_SearchReportInfo* GetLatestReport() const { return m_latest; }

private:
    char m_inputSignature[TEXT_SIZE] = {};   // the key within the server
    char m_inputDescription[TEXT_SIZE] = {}; // from the first report
    ZOT_List<ZOT_SearchReportInfo*> m_reports;
    ZOT_SearchReportInfo* m_latest = nullptr;
};
