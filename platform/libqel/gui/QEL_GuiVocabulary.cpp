/*
 * Translates numeric codes into texts, icons, colours and chart kinds by linear search in small
 * constant tables, plus one switch. No state is kept, and the strings are literals. An unknown
 * code is handled differently by each group: command statuses get a fixed text and icon, status
 * kinds fall back to their first row, chart kinds become 0, and view kinds give null, which the
 * caller must check.
 */
#include "libqel/gui/QEL_GuiVocabulary.h"

namespace {

// code, text, icon
#define QEL_COMMAND_STATUS_TABLE(X)                                                                          \
    X(0, "Failed", ":/images/search_errors_48px.png")                                                        \
    X(1, "Completed", ":/images/search_ready_48px.png")                                                      \
    X(10, "Idle", ":/images/search_command_48px.png")                                                        \
    X(11, "Running", ":/images/search_task_48px.png")                                                        \
    X(12, "Paused", ":/images/search_paused_48px.png")                                                       \
    X(14, "Pending", ":/images/search_pending_48px.png")                                                     \
    X(17, "Canceled", ":/images/search_warning_48px.png")                                                    \
    X(22, "Completed With Errors", ":/images/search_warning_48px.png")                                       \
    X(24, "Aborted", ":/images/search_errors_48px.png")

struct CommandStatus {
    uint32_t code;
    const char* text;
    const char* icon;
};
// Codes have gaps, so a row's position is not its code: status 22 is in the eighth row. Rows come
// from the macro table above, which is the place to add one.
constexpr CommandStatus kCommandStatus[] = {
#define QEL_ROW(code, text, icon) {code, text, icon},
    QEL_COMMAND_STATUS_TABLE(QEL_ROW)
#undef QEL_ROW
};

// Gives null for an unknown code; the two callers below each choose their own substitute.
const CommandStatus* FindStatus(uint32_t status) {
    for (const CommandStatus& row : kCommandStatus)
        if (row.code == status) return &row;
    return nullptr;
}

struct StatusKind {
    uint32_t kind;
    const char* icon;
    uint32_t color;
};
// The first row doubles as the fallback for unknown kinds, so kind 0 must stay in front. Kind 2,
// for instance, has no row and gets the bullet icon and black.
constexpr StatusKind kStatusKinds[] = {
    {0, ":/images/bullet_16px.png", 0x000000}, {1, ":/images/ok_16px.png", 0x207030},
    {3, ":/images/idle_16px.png", 0x606060},   {4, ":/images/pending_16px.png", 0xA06000},
    {5, ":/images/error_16px.png", 0xC00000},  {7, ":/images/warning_16px.png", 0x808080},
};

struct ViewKind {
    uint32_t kind;
    const char* caption;
    const char* icon;
};
constexpr ViewKind kViewKinds[] = {
    {0, "Details", ":/images/details_16px.png"},
    {1, "Categories", ":/images/filter_16px.png"},
    {2, "Chart", ":/images/chart_16px.png"},
};

} // namespace

const char* QEL_GetCommandStatusText(uint32_t status) {
    const CommandStatus* row = FindStatus(status);
    return row ? row->text : "Invalid Command Status";
}

const char* QEL_GetCommandStatusIcon(uint32_t status) {
    const CommandStatus* row = FindStatus(status);
    return row ? row->icon : ":/images/search_command_48px.png";
}

const char* QEL_GetStatusKindIcon(uint32_t kind) {
    for (const StatusKind& row : kStatusKinds)
        if (row.kind == kind) return row.icon;
    return kStatusKinds[0].icon;
}

uint32_t QEL_GetStatusKindColor(uint32_t kind) {
    for (const StatusKind& row : kStatusKinds)
        if (row.kind == kind) return row.color;
    // Uses the same fallback row as the icon lookup, so icon and colour of an unknown kind still
    // belong together.
    return kStatusKinds[0].color;
}

uint32_t QEL_GetClsModeChartType(uint32_t mode) {
    // The listed modes are not one range: 103, 113 to 116 and 120 lie between them and give 0. A
    // new ordered mode must be added here, or it silently gets the default.
    switch (mode) {
    case 102: // size
    case 104:
    case 105:
    case 106: // times
    case 107:
    case 108:
    case 109: // dates
    case 110:
    case 111:
    case 112: // days
    case 117:
    case 118:
    case 119: // years
    case 121:
    case 122:
    case 123: // hours
        return 1;
    default:
        return 0;
    }
}

const char* QEL_GetViewKindCaption(uint32_t kind) {
    for (const ViewKind& row : kViewKinds)
        if (row.kind == kind) return row.caption;
    // There is no substitute caption here, unlike the status lookups above.
    return nullptr;
}

const char* QEL_GetViewKindIcon(uint32_t kind) {
    for (const ViewKind& row : kViewKinds)
        if (row.kind == kind) return row.icon;
    // Gives null for the same kinds as the caption lookup, since both search one table.
    return nullptr;
}
