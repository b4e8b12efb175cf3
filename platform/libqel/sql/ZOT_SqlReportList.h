// ZOT_SqlReportList: the header rows of the reports stored in the report database, as loaded.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/sql/ZOT_SqlReportInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class ZOT_SqlManager;
class ZOT_SqlStatement;

// Items: data = the record (owned), id = the report id, no name; in the order of loading.
class ZOT_SqlReportList : public QEL_OwnedList<ZOT_SqlReportInfo> {
public:
    ZOT_SqlReportList() = default;

    // Appends the stored reports of the type through a connected manager. oldestFirst: 1 in the order
    // the reports were stored (ascending ids), 0 newest first. clear: 1 empties the list first.
    // 0 (logged) when the manager is not connected or the query fails; the rows read before a failure
    // stay in the list.
    // A row whose report_id is not a report id of this server (NULL, not a number, negative, 0xFFFFFFFF
    // or wider than 32 bits) is not listed: it is logged (level 4) and named in GetLeftOut.
    int Load(ZOT_SqlManager* manager, uint32_t reportType, uint32_t oldestFirst, int clear);
    // The rows the loads since the last clearing one left out: "report_id <as stored> (<date> <time>)".
    [[nodiscard]] const std::vector<std::string>& GetLeftOut() const { return m_leftOut; }

private:
    void LeaveOut(const ZOT_SqlStatement* query, const std::string& table);

    std::vector<std::string> m_leftOut;
};
