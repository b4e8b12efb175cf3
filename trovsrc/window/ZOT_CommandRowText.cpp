/*
 * Builds the texts and picks the icon for a command's row from its status code and status object.
 * Text and icon come from the same table row, so they cannot disagree; missing fields give "NA"
 * instead of an error.
 */
#include "trovsrc/window/ZOT_CommandRowText.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"

#include <cinttypes>
#include <cstdio>

namespace {

struct CommandStatusRow {
    uint32_t code;
    const char* text;
    const char* icon;
};

// One table drives the text and the icon of every status.
constexpr CommandStatusRow kCommandStatusRows[] = {
    {0, "Failed", ":/images/search_errors_48px.png"},
    {1, "Completed", ":/images/search_ready_48px.png"},
    {10, "Idle", ":/images/search_command_48px.png"},
    {11, "Running", ":/images/search_task_48px.png"},
    {12, "Paused", ":/images/search_paused_48px.png"},
    {14, "Pending", ":/images/search_pending_48px.png"},
    {17, "Canceled", ":/images/search_warning_48px.png"},
    {22, "Completed With Errors", ":/images/search_warning_48px.png"},
    {24, "Aborted", ":/images/search_errors_48px.png"},
};
// Stands outside the table as the fallback, so its code is never compared with a status.
constexpr CommandStatusRow kInvalidCommandStatus = {0xFFFFFFFFu, "Invalid Command Status",
                                                    ":/images/search_command_48px.png"};

const CommandStatusRow& FindCommandStatusRow(uint32_t status) {
    // The codes have gaps, such as 2 to 9 and 13, so they are searched for and cannot serve as an
    // index.
    for (const CommandStatusRow& row : kCommandStatusRows)
        if (row.code == status) return row;
    return kInvalidCommandStatus;
}

} // namespace

const char* ZOT_CommandRowText::GetStatusString(uint32_t status) {
    return FindCommandStatusRow(status).text;
}

const char* ZOT_CommandRowText::GetStatusIcon(uint32_t status) {
    return FindCommandStatusRow(status).icon;
}

std::string ZOT_CommandRowText::GetLastSearchText(const ZOT_ConfigObj* status) {
    std::string date, time;
    // Date and time count only as a pair: if either is missing or empty, the other is not shown.
    if (status && status->GetField("LastStartDate", &date) && status->GetField("LastStartTime", &time) &&
        !date.empty() && !time.empty())
        return date + "\n" + time;
    return "NA";
}

std::string ZOT_CommandRowText::GetResultsText(const ZOT_ConfigObj* status) {
    uint32_t count = 0;
    uint64_t space = 0;
    // Both fields must be there, even for a count of 0, which would not show the space.
    if (!status || !status->GetField("ResultCount", &count) || !status->GetField("ResultSpace", &space))
        return "NA";
    if (count == 0) return "No Results";
    char size[260];
    // If the size cannot be formatted, the count is still shown, followed by an empty second line.
    if (!ZOT_FormatSize(space, size, sizeof(size))) size[0] = '\0';
    // Ample room: 10 digits, 9 characters for " Results" and the line break, at most 259 of size
    // and the end mark make 279.
    char text[600];
    // A count of 1 gives "1 Result", 2 gives "2 Results", each with the size on the line below.
    snprintf(text, sizeof(text), "%" PRIu32 " Result%s\n%s", count, count == 1 ? "" : "s", size);
    return text;
}
