// ZOT_SearchActionStep: what the actions controller does for each action type — the worker step, the
// report format it writes and the file extension of that format.
#pragma once

#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/export/QEL_ExportFormat.h"

#include <cstdint>

enum : uint32_t {
    ZOT_ACTION_STEP_NONE = 0,  // not an action type
    ZOT_ACTION_STEP_MAIL,      // report as the message body
    ZOT_ACTION_STEP_MAIL_FILE, // report as an attached file
    ZOT_ACTION_STEP_SAVE,      // report file
    ZOT_ACTION_STEP_DATABASE,  // ODBC report database
    ZOT_ACTION_STEP_COMMAND,   // custom command line
};

struct tagZOT_ACTION_STEP {
    uint32_t step;
    uint32_t format;       // QEL_FORMAT_*; 0 where the step writes no report
    const char* extension; // of the saved or attached file; null where there is none
};

// Indexed by the action type.
inline constexpr tagZOT_ACTION_STEP ZOT_ACTION_STEPS[ZOT_ACTION_TYPE_COUNT] = {
    {ZOT_ACTION_STEP_MAIL, QEL_FORMAT_HTML, nullptr},      // EMAIL-HTML
    {ZOT_ACTION_STEP_MAIL, QEL_FORMAT_TEXT, nullptr},      // EMAIL-TEXT
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_HTML, "html"},       // REPORT-HTML
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_TEXT, "txt"},        // REPORT-TEXT
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_CSV, "csv"},         // REPORT-CSV
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_XML, "xml"},         // REPORT-XML
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_NATIVE, "qvr"},      // REPORT-QVR
    {ZOT_ACTION_STEP_DATABASE, 0, nullptr},                // REPORT-SQL
    {ZOT_ACTION_STEP_COMMAND, 0, nullptr},                 // COMMAND
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_PDF, "pdf"},         // REPORT-PDF
    {ZOT_ACTION_STEP_MAIL_FILE, QEL_FORMAT_PDF, "pdf"},    // EMAIL-PDF
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_EXCEL, "xlsx"},      // REPORT-XLS
    {ZOT_ACTION_STEP_MAIL_FILE, QEL_FORMAT_EXCEL, "xlsx"}, // EMAIL-XLS
    {ZOT_ACTION_STEP_SAVE, QEL_FORMAT_JSON, "json"},       // REPORT-JSON
    {ZOT_ACTION_STEP_MAIL_FILE, QEL_FORMAT_JSON, "json"},  // EMAIL-JSON
};

// The entry of a type; a step of ZOT_ACTION_STEP_NONE above the last type.
inline const tagZOT_ACTION_STEP& ZOT_GetActionStep(uint32_t type) {
    static constexpr tagZOT_ACTION_STEP kNone = {ZOT_ACTION_STEP_NONE, 0, nullptr};
    return type < ZOT_ACTION_TYPE_COUNT ? ZOT_ACTION_STEPS[type] : kNone;
}

// The extension of an attached file's report format (6 pdf, 9 xlsx, 14 json); null for any other.
inline const char* ZOT_GetAttachmentExtension(uint32_t format) {
    switch (format) {
    case QEL_FORMAT_PDF:
        return "pdf";
    case QEL_FORMAT_EXCEL:
        return "xlsx";
    case QEL_FORMAT_JSON:
        return "json";
    default:
        return nullptr;
    }
}
