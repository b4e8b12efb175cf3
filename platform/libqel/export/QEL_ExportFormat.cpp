// QEL_ExportFormat: lookups in the format table.
#include "libqel/export/QEL_ExportFormat.h"

namespace {

// Answers each question about a format code by searching one table, expanded from the
// QEL_EXPORT_FORMATS list, so a row added to that list reaches every lookup here.
struct FormatInfo {
    uint32_t code;
    const char* name;
    const char* extension;
    int compressible;
};

constexpr FormatInfo kFormats[] = {
#define QEL_FORMAT_ROW(code, name, extension, compressible) {code, name, extension, compressible},
    QEL_EXPORT_FORMATS(QEL_FORMAT_ROW)
#undef QEL_FORMAT_ROW
};

const FormatInfo* Find(uint32_t format) {
    for (const FormatInfo& info : kFormats)
        if (info.code == format) return &info;
    return nullptr;
}

} // namespace

int QEL_IsReportFileFormat(uint32_t format) {
    return Find(format) ? 1 : 0;
}

int QEL_IsReportCompressible(uint32_t format) {
    const FormatInfo* info = Find(format);
    return info ? info->compressible : 0;
}

const char* QEL_GetReportFormatExtension(uint32_t format) {
    const FormatInfo* info = Find(format);
    return info ? info->extension : "";
}

const char* QEL_GetReportFormatName(uint32_t format) {
    // The database format has no row in the table because it is never a file, so its name is
    // answered before the search; the extension lookup finds nothing for it and gives "".
    if (format == QEL_FORMAT_SQL) return "SQL";
    const FormatInfo* info = Find(format);
    return info ? info->name : "";
}

int QEL_IsReportModeValid(uint32_t mode) {
    return mode == QEL_REPORT_SUMMARY || mode == QEL_REPORT_COMPACT || mode == QEL_REPORT_FULL ? 1 : 0;
}
