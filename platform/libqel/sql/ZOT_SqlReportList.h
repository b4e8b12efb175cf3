// ZOT_SqlReportList: the header rows of the reports stored in the report database, as loaded.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/sql/ZOT_SqlReportInfo.h"

#include <cstdint>

class ZOT_SqlManager;

// Items: data = the record (owned), id = the report id, no name; in the order of loading.
class ZOT_SqlReportList : public QEL_OwnedList<ZOT_SqlReportInfo> {
public:
    ZOT_SqlReportList() = default;

    // Appends the stored reports of the type through a connected manager. oldestFirst: 1 in the order
    // the reports were stored (ascending ids), 0 newest first. clear: 1 empties the list first.
    // 0 (logged) when the manager is not connected or the query fails; the rows read before a failure
    // stay in the list.
    int Load(ZOT_SqlManager* manager, uint32_t reportType, uint32_t oldestFirst, int clear);
};
