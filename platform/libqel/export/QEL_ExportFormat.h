// QEL_ExportFormat: the report format codes and report modes that every export names, with the
// facts of each format (file extension, whether the exporter can compress its files), kept in one table.
#pragma once

#include <cstdint>

// Report format codes shared by every caller (the command line, actions, the web and the GUI).
enum : uint32_t {
    QEL_FORMAT_HTML = 0,
    QEL_FORMAT_TEXT = 1,
    QEL_FORMAT_CSV = 2,
    QEL_FORMAT_NATIVE = 3, // the .qvr report file
    QEL_FORMAT_SQL = 4,    // the ODBC report database (StartProcess, never a file)
    QEL_FORMAT_XML = 5,
    QEL_FORMAT_PDF = 6,
    QEL_FORMAT_EXCEL = 9,
    QEL_FORMAT_JSON = 14,
};

// Report modes: what of the report a file holds.
enum : uint32_t {
    QEL_REPORT_SUMMARY = 0, // the header and the summary fields, no results
    QEL_REPORT_COMPACT = 1, // the header and one short row per result (name, size, modification time)
    QEL_REPORT_FULL = 5,    // the header, the summary fields and every column of every result
};

// The X-macro of the file formats: code, caption, extension, compressible by the exporter.
#define QEL_EXPORT_FORMATS(X)                                                                                \
    X(QEL_FORMAT_HTML, "HTML", "html", 1)                                                                    \
    X(QEL_FORMAT_TEXT, "Text", "txt", 1)                                                                     \
    X(QEL_FORMAT_CSV, "CSV", "csv", 1)                                                                       \
    X(QEL_FORMAT_NATIVE, "QVR", "qvr", 0)                                                                    \
    X(QEL_FORMAT_XML, "XML", "xml", 1)                                                                       \
    X(QEL_FORMAT_PDF, "PDF", "pdf", 1)                                                                       \
    X(QEL_FORMAT_EXCEL, "Excel", "xlsx", 1)                                                                  \
    X(QEL_FORMAT_JSON, "JSON", "json", 1)

// 1 for a format the exporter writes to a file.
int QEL_IsReportFileFormat(uint32_t format);
// 1 when the exporter can put a file of the format into a zip archive (the native file compresses
// its own body and is never zipped); 0 for other codes.
int QEL_IsReportCompressible(uint32_t format);
// "html", "txt", ...; "" for a code that is not a file format.
const char* QEL_GetReportFormatExtension(uint32_t format);
// "HTML", "Text", ...; "" for an unknown code ("SQL" for the database).
const char* QEL_GetReportFormatName(uint32_t format);
// 1 for the modes 0, 1 and 5.
int QEL_IsReportModeValid(uint32_t mode);
