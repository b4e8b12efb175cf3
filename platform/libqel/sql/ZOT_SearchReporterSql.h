// ZOT_SearchReporterSql: the database operation record of file search reports.
#pragma once

#include "libqel/sql/ZOT_SqlReporter.h"

// Adds no data: copies are those of ZOT_SqlReporter.
class ZOT_SearchReporterSql : public ZOT_SqlReporter {
public:
    using ZOT_SqlReporter::ZOT_SqlReporter;
    ZOT_SearchReporterSql(const ZOT_SearchReporterSql&) = default;
    ZOT_SearchReporterSql& operator=(const ZOT_SearchReporterSql&) = default;
    ~ZOT_SearchReporterSql() override = default;

    void Destroy() override { delete this; }
};
