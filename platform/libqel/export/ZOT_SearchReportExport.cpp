// The report's saves and exports that an exporter drives: a direct export in the caller's thread, and
// the native saves that take a reporter's compression and progress. They live here, above the report
// folder, so that the report itself never looks up at its exporters.
#include "libkor/log/ZOT_Report.h"
#include "libqel/export/QEL_ReportExport.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"

int ZOT_SearchReport::Export(const char* path, uint32_t format, uint32_t mode, uint32_t* error) {
    QEL_ExportSettings settings;
    QEL_ReportExport::ApplyUserOptions(m_userConfig, &settings);
    settings.format = format;
    settings.mode = mode;
    QEL_ReportExport exporter(this, settings);
    return exporter.Run(path, nullptr, nullptr, error);
}

int ZOT_SearchReport::Save(const char* path, ZOT_SearchReporter* reporter, ZOT_ProgressObj* progress,
                           uint32_t* error, int compress) {
    if (reporter) {
        compress = compress || reporter->GetCompress();
        if (!progress) progress = reporter;
    }
    if (!QEL_ReportFile::Save(*this, path, compress, progress, error)) return 0;
    m_saved = 1;
    return 1;
}

int ZOT_SearchReport::Save(ZOT_ConfigObj* object, ZOT_SearchReporter* reporter) const {
    if (!object) return 0;
    object->Clear();
    std::string data;
    ZOT_ConfigObj* header = object->AddConfigObj("Header");
    if (!header || !SerializeHeader(header) || !QEL_ReportFile::EncodeData(*this, &data) ||
        data.size() > 0xFFFFFFFFu ||
        !object->AddField("Data", data.data(), static_cast<uint32_t>(data.size()), 0)) {
        ZOT_REPORT(5, "ZOT_SearchReport::Save: cannot serialize the report");
        return 0;
    }
    if (reporter) reporter->SetProgress(100);
    return 1;
}
