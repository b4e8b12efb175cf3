// ZOT_StoreTestReport: the database step of both self-tests, the local one and the server's.
#pragma once

#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libqel/tool/ZOT_CmdTool.h"
#include "trovix/ZOT_FinishReporter.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

// Stores the report in the configured ODBC data source through a report writer and deletes it again,
// so that the test leaves the database as it found it. 1 when all went well; 0 with the reason in
// message (no connection) or printed on standard error.
inline int ZOT_StoreTestReport(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                               ZOT_SearchReport* report, uint32_t stepMs, uint64_t limitMs, char* message,
                               size_t size) {
    ZOT_SqlManager sql(config, userConfig, options);
    if (!sql.Connect(userConfig->GetOdbcDataSource(), userConfig->GetOdbcUser(),
                     userConfig->GetOdbcPassword(), nullptr, 0)) {
        snprintf(message, size, "Unable to connect to the specified ODBC data source.");
        return 0;
    }
    ZOT_SearchReporter reporter(config, userConfig, options);
    reporter.SetCompress(0);
    reporter.SetFilterActive(0);
    if (!reporter.StartProcess(&sql, report, 0xFFFFFFFF, ZOT_REPORTER_OP_STORE)) return 0;
    const int finished = ZOT_FinishReporter(reporter, stepMs, limitMs, "the database store");
    if (finished < 0) return 0;
    if (!finished) {
        ZOT_CmdTool::PrintError("%s\n", reporter.GetStatusText().c_str());
        return 0;
    }
    if (!sql.DeleteReport(reporter.GetReportId())) {
        ZOT_CmdTool::PrintError("Cannot delete the test report %" PRIu32 " from the database.\n",
                                reporter.GetReportId());
        return 0;
    }
    return 1;
}
