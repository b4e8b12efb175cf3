/*
 * Prepares what the summary workbooks need before cells are written: a set of libxlsxwriter
 * formats, and names made fit for cells and sheet tabs. Init has to succeed before the formats are
 * used, since a failure can leave some of them null. Each kind of row format comes in two
 * variants, the second closing the table with a bottom border.
 */
#include "libtrov/summary/ZOT_SummaryExcelFormats.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"

#include <xlsxwriter.h>

namespace {

// Alignment left with borders left and right; bottom too for the last row of a table.
lxw_format* RowFormat(lxw_workbook* workbook, bool last, const char* numberFormat) {
    lxw_format* format = workbook_add_format(workbook);
    if (!format) return nullptr;
    format_set_align(format, LXW_ALIGN_LEFT);
    format_set_left(format, LXW_BORDER_THIN);
    format_set_right(format, LXW_BORDER_THIN);
    if (last) format_set_bottom(format, LXW_BORDER_THIN);
    // A null number format leaves the cell's default, as the text rows want.
    if (numberFormat) format_set_num_format(format, numberFormat);
    return format;
}

} // namespace

int ZOT_SummaryExcelFormats::Init(lxw_workbook* workbook) {
    if (!workbook) return 0;
    plain = workbook_add_format(workbook);
    sectionTitle = workbook_add_format(workbook);
    header = workbook_add_format(workbook);
    // Checked before the setters below, which write through these pointers. Formats already made
    // stay with the workbook, which frees them when it is closed.
    if (!plain || !sectionTitle || !header) return 0;
    format_set_font_color(plain, 0x404040);
    format_set_bold(sectionTitle);
    format_set_font_color(sectionTitle, 0x204060);
    format_set_font_size(sectionTitle, 12);
    format_set_underline(sectionTitle, LXW_UNDERLINE_SINGLE);
    format_set_bold(header);
    format_set_bg_color(header, 0xE0E0E0);
    format_set_border(header, LXW_BORDER_THIN);
    rowText = RowFormat(workbook, false, nullptr);
    lastRowText = RowFormat(workbook, true, nullptr);
    rowNumber = RowFormat(workbook, false, "#,##0");
    lastRowNumber = RowFormat(workbook, true, "#,##0");
    rowPercent = RowFormat(workbook, false, "0.00");
    lastRowPercent = RowFormat(workbook, true, "0.00");
    rowDate = RowFormat(workbook, false, "dd/mm/yyyy hh:mm AM/PM");
    lastRowDate = RowFormat(workbook, true, "dd/mm/yyyy hh:mm AM/PM");
    return rowText && lastRowText && rowNumber && lastRowNumber && rowPercent && lastRowPercent && rowDate &&
                   lastRowDate
               ? 1
               : 0;
}

std::string ZOT_SummaryExcelText(const char* text) {
    return ZOT_ShownName(text ? text : "");
}

std::string ZOT_SummarySheetNameBase(const char* name) {
    constexpr uint32_t kNameChars = 26;
    std::string base;
    const auto* p = reinterpret_cast<const unsigned char*>(name ? name : "");
    // Each pass reads one character and appends one ASCII byte, so the result never exceeds 26
    // bytes. "A/é" gives "A__": the slash and the two-byte é become one underscore each.
    for (uint32_t chars = 0; *p && chars < kNameChars; ++chars) {
        unsigned char c = *p;
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_';
        base += keep ? static_cast<char>(c) : '_';
        uint32_t length = ZOT_Utf8SequenceLength(p);
        // A length of 0 still advances by one byte, so the loop cannot stall on bytes that form no
        // sequence.
        p += length ? length : 1;
    }
    return base;
}
