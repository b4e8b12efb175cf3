#include "libqel/report/ZOT_SizeReport.h"

// Corrections take off what was removed from the report; they clamp at 0 so that a correction that
// is larger than what was counted cannot wrap a total round to a huge number.
void ZOT_SizeReport::DelTotalFiles(uint32_t n) {
    SetTotalFiles(GetTotalFiles() > n ? GetTotalFiles() - n : 0);
    SetProcessedFiles(GetProcessedFiles() > n ? GetProcessedFiles() - n : 0);
}

void ZOT_SizeReport::DelTotalSpace(uint64_t s) {
    SetTotalSpace(GetTotalSpace() > s ? GetTotalSpace() - s : 0);
    SetProcessedSpace(GetProcessedSpace() > s ? GetProcessedSpace() - s : 0);
}
