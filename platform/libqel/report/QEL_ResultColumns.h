// QEL_ResultColumns: the columns of a results view (bit of the column mask, header, width, first sort
// order) and the text of a result in each of them.
#pragma once

#include <cstdint>
#include <string>

class ZOT_SearchReport;
struct tagZOT_FILE_FIND_RESULT;

struct QEL_ResultColumn {
    uint32_t bit;        // bit of the column mask; also the report's sort column
    const char* header;  // header caption
    int width;           // initial width in pixels
    uint32_t firstOrder; // order of a first click: 0 ascending, 1 descending
};

// The entry of a column bit, or null for a bit outside the table.
const QEL_ResultColumn* QEL_FindResultColumn(uint32_t bit);
// The set bits of mask, lowest first, into list (at most 16); answers their number.
uint32_t QEL_BuildResultColumnList(uint32_t mask, uint32_t* list, uint32_t capacity);
// The text of record in the column of bit as a view shows it (UTF-8 as stored, the name and folder in their
// one spelling, ZOT_AppendName, so a name that is not UTF-8 reads "caf\xe9"; "NA" for a missing owner,
// rule name or rule data). 0 for a bit outside the table.
int QEL_BuildResultColumnText(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record,
                              uint32_t bit, std::string* out);
// The owner's name of record, or "NA" when its owner id is 0 or not in the report's user list.
std::string QEL_ResultOwnerName(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record);
// "<directory>/<name>", one '/' between them even after the root; the name alone when the directory is
// unknown.
std::string QEL_ResultFullPath(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record);
