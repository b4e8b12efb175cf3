// ZOT_SummaryReportRow: the cells of one report in a table of reports, as every summary and
// consolidated report writer shows them: the command's short name, a count and a disk space.
#pragma once

#include "libtrov/summary/ZOT_SummaryAmount.h"

#include <cstdint>

class ZOT_SearchReportInfo;

// Which numbers of a report a table shows: the tables differ on purpose.
enum class ZOT_SummaryReportCounts : uint32_t {
    RESULTS,      // results and their space
    RESULT_FILES, // result files and the results' space
    TOTALS,       // files searched and their space
};

class ZOT_SummaryReportRow {
public:
    static constexpr uint32_t SHORT_NAME_CHARS = 34; // longer command names are cut in the middle

    ZOT_SummaryReportRow(const ZOT_SearchReportInfo* info, ZOT_SummaryReportCounts counts);

    [[nodiscard]] const char* GetShortName() const { return m_shortName; }
    [[nodiscard]] const char* GetCount() const { return m_amount.GetCount(); }
    [[nodiscard]] const char* GetSpace() const { return m_amount.GetSpace(); }

private:
    char m_shortName[260];
    ZOT_SummaryAmount m_amount;
};
