// ZOT_SearchReport::Export: a direct export of the report in the caller's thread.
#include "libqel/export/QEL_ReportExport.h"
#include "libqel/report/ZOT_SearchReport.h"

int ZOT_SearchReport::Export(const char* path, uint32_t format, uint32_t mode, uint32_t* error) {
    QEL_ExportSettings settings;
    QEL_ReportExport::ApplyUserOptions(m_userConfig, &settings);
    settings.format = format;
    settings.mode = mode;
    QEL_ReportExport exporter(this, settings);
    return exporter.Run(path, nullptr, nullptr, error);
}
