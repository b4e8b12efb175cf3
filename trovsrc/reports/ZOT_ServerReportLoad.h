// ZOT_LoadServerReport: fetches one stored report of the server into a report object — small reports in
// place, large ones by a background job under the progress dialog.
#pragma once

#include <cstdint>

class QWidget;
class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;
class ZOT_SearchInterface;
class ZOT_SearchReport;

// From this many results on a report is fetched by the background job.
inline constexpr uint32_t ZOT_REPORT_LOADER_THRESHOLD = 100000;

// Log lines begin with owner ("ZOT_TrovixCln::LoadReport"). A cancelled job shows "Operation Canceled"
// over parent and gives 0, with *cancelled (optional) 1; so does every failure (logged), with *cancelled 0.
// 1 when report holds the report.
int ZOT_LoadServerReport(QWidget* parent, const char* owner, QEL_Config* config,
                         ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                         ZOT_SearchInterface* connection, uint32_t reportId, uint32_t resultCount,
                         ZOT_SearchReport* report, int* cancelled = nullptr);
