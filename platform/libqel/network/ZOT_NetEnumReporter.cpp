/*
 * Turns the listed servers, or the shares under them, into a report file in HTML, plain text, CSV,
 * JSON, PDF or Excel. Save first copies the server list into a NetEnumDoc of captions and typed
 * cells, then hands it to one writer chosen by format, so the writers never touch the servers
 * themselves. The four text formats build one string and land it through NetEnumWriteFile; PDF and
 * Excel go through their libraries. Writers return 1 or 0 and put a code in the optional error. No
 * lock is taken while rows are copied, so the server list must not change until they are built.
 */
#include "libqel/network/ZOT_NetEnumReporter.h"

#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfTable.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/export/QEL_ExportCsv.h"
#include "libqel/export/QEL_ExportExcel.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/QEL_ExportSink.h"
#include "libqel/export/QEL_ReportWriter.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One cell: the text people read, and for figures the number machines read.
struct NetEnumCell {
    // Chooses both the value a writer takes and its alignment: HTML and plain text set everything
    // but TEXT to the right, while CSV, JSON and Excel write the figure instead of the text for
    // those kinds.
    enum Kind { TEXT, BYTES, COUNT, PERCENT } kind = TEXT;
    // Filled for every kind, so a writer that only shows text need not look at kind.
    std::string text;
    // Exact value of BYTES and COUNT cells; a PERCENT cell keeps its value in percent and leaves
    // this at 0.
    uint64_t number = 0;
    double percent = 0;
};

struct NetEnumRow {
    // A host state even in share rows, because the colour and weight functions take host states,
    // not share states.
    uint32_t hostStatus = 0; // colours the row
    // One cell per column, in the order of the column table. The text, CSV and JSON writers index
    // this by column number, so a row with fewer cells would be read past its end.
    std::vector<NetEnumCell> cells;
};

// Adding a column means adding an entry here and a cell at the same position in the matching row
// builder; nothing checks that the two agree.
struct NetEnumColumn {
    const char* caption; // headers of every format
    const char* key;     // JSON member
    uint32_t pdfWidth;   // points, 0 shares what is left
};

// The columns of the two lists: one table for every format.
const NetEnumColumn kNetEnumServerColumns[] = {
    {"Server", "server", 0},          {"Provider", "provider", 70}, {"Comment", "comment", 90},
    {"Status", "status", 60},         {"Shares", "shares", 40},     {"Selected", "selected", 45},
    {"Total", "total", 60},           {"Used", "used", 60},         {"Free", "free", 60},
    {"Free (%)", "free-percent", 70},
};
// Nine columns for the nine cells NetEnumShareRows makes. The fixed PDF widths add up to 525
// points, and the first column, with width 0, takes the remainder for the long share paths.
const NetEnumColumn kNetEnumShareColumns[] = {
    {"Share", "share", 0},    {"Server", "server", 90},     {"Comment", "comment", 90},
    {"Status", "status", 50}, {"Selected", "selected", 45}, {"Total", "total", 60},
    {"Used", "used", 60},     {"Free", "free", 60},         {"Free (%)", "free-percent", 70},
};

// A null text becomes an empty cell, since building a std::string from null is undefined.
NetEnumCell NetEnumText(const char* text) {
    NetEnumCell cell;
    cell.text = text ? text : "";
    return cell;
}

NetEnumCell NetEnumCount(uint64_t count) {
    NetEnumCell cell;
    cell.kind = NetEnumCell::COUNT;
    cell.number = count;
    cell.text = std::to_string(count);
    return cell;
}

// Keeps the exact byte count beside the rounded, readable size, so spreadsheets and scripts can
// calculate with it while people read the short form.
NetEnumCell NetEnumBytes(uint64_t bytes) {
    NetEnumCell cell;
    cell.kind = NetEnumCell::BYTES;
    cell.number = bytes;
    char text[260];
    ZOT_FormatSize(bytes, text, sizeof(text));
    cell.text = text;
    return cell;
}

// The same figure gives the number and its text, so they always agree.
NetEnumCell NetEnumPercent(double percent) {
    NetEnumCell cell;
    cell.kind = NetEnumCell::PERCENT;
    cell.percent = percent;
    char text[32];
    // Whole percents for reading: 42.66 gives "43 %". The unrounded value stays in percent, from
    // which the CSV, JSON and Excel writers make their one decimal.
    snprintf(text, sizeof(text), "%.0f %%", percent);
    cell.text = text;
    return cell;
}

// One row per server in the current order of the list, so a report follows whatever sorting was
// applied before. Items without a server are skipped.
std::vector<NetEnumRow> NetEnumServerRows(QEL_OwnedList<ZOT_NetEnumServer>* servers) {
    std::vector<NetEnumRow> rows;
    for (auto* item = servers->GetHead(); item; item = item->GetNext()) {
        const ZOT_NetEnumServer* s = item->GetData();
        if (!s) continue;
        NetEnumRow row;
        row.hostStatus = s->GetStatus();
        // The order must match kNetEnumServerColumns: ten cells for ten columns.
        row.cells = {NetEnumText(s->GetHostName()),
                     NetEnumText(s->GetProvider()),
                     NetEnumText(s->GetComment()),
                     NetEnumText(ZOT_NetEnumReporter::GetHostStatusText(s->GetStatus())),
                     NetEnumCount(s->GetShareCount()),
                     NetEnumCount(s->GetSelectedShareCount()),
                     NetEnumBytes(s->GetTotalDiskSpace(1)),
                     NetEnumBytes(s->GetUsedDiskSpace(1)),
                     NetEnumBytes(s->GetFreeDiskSpace(1)),
                     NetEnumPercent(s->GetFreeSpacePercent())};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Flattens the shares of all servers into one list, grouped by server in list order. With
// selectedOnly set, unselected shares are left out, and a server with none selected gives no row
// at all.
std::vector<NetEnumRow> NetEnumShareRows(QEL_OwnedList<ZOT_NetEnumServer>* servers, int selectedOnly) {
    std::vector<NetEnumRow> rows;
    for (auto* item = servers->GetHead(); item; item = item->GetNext()) {
        const ZOT_NetEnumServer* s = item->GetData();
        if (!s) continue;
        for (auto* shareItem = s->GetShareList()->GetHead(); shareItem; shareItem = shareItem->GetNext()) {
            const ZOT_NetEnumShare* share = shareItem->GetData();
            if (!share || (selectedOnly && !share->IsSelected())) continue;
            NetEnumRow row;
            // A share whose space is unknown is marked as its host would be.
            row.hostStatus =
                share->GetStatus() == ZOT_NETENUM_SHARE_FAILED ? ZOT_NETENUM_HOST_FAILED : s->GetStatus();
            // The order must match kNetEnumShareColumns. The status text is the share's own,
            // although the row's colour may come from its host.
            row.cells = {NetEnumText(share->GetSharePath()),
                         NetEnumText(s->GetHostName()),
                         NetEnumText(share->GetComment()),
                         NetEnumText(ZOT_NetEnumReporter::GetShareStatusText(share->GetStatus())),
                         NetEnumText(share->IsSelected() ? "Yes" : "No"),
                         NetEnumBytes(share->GetTotalDiskSpace()),
                         NetEnumBytes(share->GetUsedDiskSpace()),
                         NetEnumBytes(share->GetFreeDiskSpace()),
                         NetEnumPercent(share->GetFreeSpacePercent())};
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// A text file through a replacing writer.
int NetEnumWriteFile(const char* path, const std::string& bytes, uint32_t* error) {
    ZOT_ReplaceFile file;
    if (!file.Open(path) || !file.Write(bytes.data(), bytes.size())) {
        // errno is read straight after the failed call, before anything else can change it. EIO
        // stands in when it is 0, so a failure is not reported with the code for success.
        if (error) *error = static_cast<uint32_t>(errno ? errno : EIO);
        return 0;
    }
    // Commit returns 0 on success and an error code otherwise, the reverse of the 1 and 0 this
    // function returns.
    const uint32_t code = file.Commit();
    if (code) {
        if (error) *error = code;
        return 0;
    }
    return 1;
}

// What every writer gets. The columns, listKey and sheetName point to static tables and literals
// and need no freeing; columnCount must equal the number of cells in each row.
struct NetEnumDoc {
    std::string title;
    std::string generated;
    const NetEnumColumn* columns;
    size_t columnCount;
    const char* listKey;   // JSON array
    const char* sheetName; // Excel sheet
    std::vector<NetEnumRow> rows;
};

// Builds the whole page in memory with its style sheet inside, so the file needs nothing beside
// it. Titles, captions and cell texts are escaped, because host names and comments may hold markup
// characters.
std::string NetEnumHtml(const NetEnumDoc& doc) {
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    ZOT_AppendHtml(out, doc.title);
    out +=
        "</title>\n<style>body{font-family:sans-serif;font-size:10pt}table{border-collapse:collapse}"
        "th,td{border:1px solid #80A0C0;padding:2px 6px}th{background:#E0E0E0}td.n{text-align:right}</style>"
        "</head>\n<body>\n<h1>";
    ZOT_AppendHtml(out, doc.title);
    out += "</h1>\n<p>";
    ZOT_AppendHtml(out, doc.generated);
    out += "</p>\n<table>\n<tr>";
    for (size_t i = 0; i < doc.columnCount; ++i) {
        out += "<th>";
        ZOT_AppendHtml(out, doc.columns[i].caption);
        out += "</th>";
    }
    out += "</tr>\n";
    for (const NetEnumRow& row : doc.rows) {
        char style[96];
        // Needs no escaping, as it is made only of constants and a number. CSS wants six hex
        // digits, hence %06X: 0xFFE0E0 becomes #FFE0E0. The longest result is 41 characters and
        // fits the buffer.
        snprintf(style, sizeof(style), "background-color:#%06X%s",
                 static_cast<unsigned>(ZOT_NetEnumReporter::GetStatusColorExcel(row.hostStatus)),
                 ZOT_NetEnumReporter::IsStatusFondBold(row.hostStatus) ? ";font-weight:bold" : "");
        out += "<tr style=\"";
        out += style;
        out += "\">";
        for (const NetEnumCell& cell : row.cells) {
            out += cell.kind == NetEnumCell::TEXT ? "<td>" : "<td class=\"n\">";
            ZOT_AppendHtml(out, cell.text);
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n</body></html>\n";
    return out;
}

// Control characters of names become blanks so that a line stays one row.
std::string NetEnumLineText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// Lays the rows out in fixed-width columns, in two passes: the first finds the widest text of each
// column, the second pads every cell to that width.
std::string NetEnumTextDoc(const NetEnumDoc& doc) {
    std::vector<size_t> widths(doc.columnCount);
    for (size_t i = 0; i < doc.columnCount; ++i)
        widths[i] = strlen(doc.columns[i].caption);
    // Measured on the raw text, which still fits after NetEnumLineText because that swaps single
    // bytes and never changes the length. A "Shares" column holding "3" and "120" stays 6 wide,
    // the length of its caption.
    for (const NetEnumRow& row : doc.rows)
        for (size_t i = 0; i < doc.columnCount; ++i)
            widths[i] = std::max(widths[i], row.cells[i].text.size());
    // Shared by the caption line and the data rows so that both use the same widths and gaps. In a
    // column 6 wide, "42" aligned right gets four blanks before it. A last column aligned left is
    // not padded, which avoids trailing blanks.
    auto line = [&](auto textOf, auto alignRight) {
        std::string out;
        for (size_t i = 0; i < doc.columnCount; ++i) {
            const std::string text = NetEnumLineText(textOf(i));
            // The comparison guards the subtraction: sizes are unsigned, so a text longer than its
            // column would otherwise wrap to a huge pad.
            const std::string pad(widths[i] > text.size() ? widths[i] - text.size() : 0, ' ');
            if (i) out += "  ";
            out += alignRight(i) ? pad + text : (i + 1 < doc.columnCount ? text + pad : text);
        }
        return out + "\n";
    };
    std::string out = NetEnumLineText(doc.title) + "\n" + NetEnumLineText(doc.generated) + "\n\n";
    out += line([&](size_t i) { return std::string(doc.columns[i].caption); }, [](size_t) { return false; });
    // The dashes span all columns plus the two blanks between neighbours: widths 5, 3 and 4 give 5
    // + 2 + 3 + 2 + 4 = 16.
    size_t ruleLength = 0;
    for (size_t i = 0; i < doc.columnCount; ++i)
        ruleLength += widths[i] + (i ? 2 : 0);
    out += std::string(ruleLength, '-') + "\n";
    for (const NetEnumRow& row : doc.rows)
        out += line([&](size_t i) { return row.cells[i].text; },
                    [&](size_t i) { return row.cells[i].kind != NetEnumCell::TEXT; });
    return out;
}

// The form for programs: byte sizes and counts as plain digits without unit or grouping, percents
// with one decimal and no sign, so 42.66 gives "42.7". Text cells pass through unescaped; the
// caller must quote or escape them for its format.
std::string NetEnumNumberText(const NetEnumCell& cell) {
    if (cell.kind == NetEnumCell::PERCENT) {
        char text[32];
        snprintf(text, sizeof(text), "%.1f", cell.percent);
        return text;
    }
    if (cell.kind == NetEnumCell::TEXT) return cell.text;
    return std::to_string(cell.number);
}

std::string NetEnumCsv(const NetEnumDoc& doc) {
    std::string out;
    for (size_t i = 0; i < doc.columnCount; ++i) {
        if (i) out += ',';
        QEL_ExportCsv::AppendField(out, doc.columns[i].caption, ',');
    }
    out += "\r\n";
    for (const NetEnumRow& row : doc.rows) {
        for (size_t i = 0; i < doc.columnCount; ++i) {
            if (i) out += ',';
            // Texts from the network go through the report writer's field rule: quoted as needed, and
            // a leading '=', '+', '-' or '@' defused so that no spreadsheet runs it as a formula.
            QEL_ExportCsv::AppendField(out, NetEnumNumberText(row.cells[i]), ',');
        }
        out += "\r\n";
    }
    return out;
}

// Writes title, generation line and one array of objects named by listKey. Figures go out unquoted
// so that readers get numbers; keys are constants of the column table and are not escaped.
std::string NetEnumJson(const NetEnumDoc& doc) {
    std::string out = "{\n  \"title\": \"";
    ZOT_AppendJson(out, doc.title);
    out += "\",\n  \"generated\": \"";
    ZOT_AppendJson(out, doc.generated);
    out += "\",\n  \"";
    out += doc.listKey;
    out += "\": [";
    bool firstRow = true;
    for (const NetEnumRow& row : doc.rows) {
        out += firstRow ? "\n    {" : ",\n    {";
        firstRow = false;
        for (size_t i = 0; i < doc.columnCount; ++i) {
            if (i) out += ", ";
            out += '"';
            out += doc.columns[i].key;
            out += "\": ";
            const NetEnumCell& cell = row.cells[i];
            if (cell.kind == NetEnumCell::TEXT) {
                out += '"';
                ZOT_AppendJson(out, cell.text);
                out += '"';
            } else {
                out += NetEnumNumberText(cell);
            }
        }
        out += "}";
    }
    // firstRow is still true only when there were no rows, so an empty list closes as "[]" on one
    // line, while a filled one puts the bracket on a line of its own.
    out += firstRow ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// Draws the table on landscape pages. Sizes and counts appear as their readable text, percents as
// progress bars drawn from the figure; row colours are not used here.
int NetEnumPdf(const NetEnumDoc& doc, const char* path, uint32_t* error) {
    ZOT_PdfDocument document;
    // Every failure leaves through here: the document's own errno is preferred, and the general
    // library code is used when it has none.
    auto fail = [&]() {
        if (error)
            *error =
                document.GetErrno() ? static_cast<uint32_t>(document.GetErrno()) : QEL_EXPORT_ERR_LIBRARY;
        return 0;
    };
    if (!document.Init(ZOT_PDF_A4_LANDSCAPE, doc.title.c_str(), "Trovix", "Network, File Servers",
                       "DejaVu Sans", "DejaVu Sans"))
        return fail();
    document.SetHeaderLeft(doc.title.c_str());
    document.SetHeaderRight(doc.generated.c_str());
    document.SetFooterLeft("Trovix");
    if (!document.AddPage()) return fail();
    {
        ZOT_PdfTable table(&document, doc.title.c_str(), 1);
        // ok carries the first failure through the whole table: once it is 0, the && chains skip
        // all further table calls, and the loops run out without drawing. Header, rows and Close
        // must come in this order.
        int ok = table.OpenHeader(0);
        for (size_t i = 0; ok && i < doc.columnCount; ++i)
            ok = table.AddColumn(doc.columns[i].pdfWidth, doc.columns[i].caption);
        ok = ok && table.CloseHeader();
        for (const NetEnumRow& row : doc.rows) {
            ok = ok && table.OpenRow();
            for (const NetEnumCell& cell : row.cells)
                ok = ok && (cell.kind == NetEnumCell::PERCENT ? table.AddDataProgress(60, cell.percent)
                                                              : table.AddDataText(cell.text.c_str()));
            ok = ok && table.CloseRow();
        }
        if (!ok || !table.Close()) return fail();
    }
    return document.Save(path) ? 1 : fail();
}

int NetEnumExcel(const NetEnumDoc& doc, const char* path, uint32_t* error) {
    // The library writes a private temporary file, which then lands whole at path.
    char tempBuffer[4096];
    // Stays 0 if the temporary file fails without giving a reason; EIO is reported then.
    uint32_t code = 0;
    if (!ZOT_CreateTempFile("servers-", ".xlsx", tempBuffer, sizeof(tempBuffer), &code)) {
        if (error) *error = code ? code : EIO;
        return 0;
    }
    const std::string temp = tempBuffer;
    lxw_workbook* book = workbook_new(temp.c_str());
    if (!book) {
        unlink(temp.c_str());
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    std::string text;
    lxw_worksheet* sheet = workbook_add_worksheet(book, doc.sheetName);
    lxw_format* title = workbook_add_format(book);
    format_set_bold(title);
    format_set_font_size(title, 12);
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_bg_color(header, 0xE0E0E0);
    format_set_border(header, LXW_BORDER_THIN);
    // One text and one number format per host state, so each row carries its colour and weight.
    auto rowFormat = [&](uint32_t status, bool number) {
        // Each call adds a new format, and each row makes two calls. The workbook owns the formats
        // and frees them when it is closed, so they must not be freed here.
        lxw_format* format = workbook_add_format(book);
        format_set_bg_color(format, ZOT_NetEnumReporter::GetStatusColorExcel(status));
        if (ZOT_NetEnumReporter::IsStatusFondBold(status)) format_set_bold(format);
        format_set_border(format, LXW_BORDER_THIN);
        if (number) format_set_num_format(format, "#,##0");
        return format;
    };
    // The one buffer is cleared before each Sanitize, which adds to it. Reusing it is possible
    // because the library keeps its own copy of a written string.
    text.clear();
    QEL_ExportExcel::Sanitize(text, doc.title);
    worksheet_write_string(sheet, 0, 0, text.c_str(), title);
    text.clear();
    QEL_ExportExcel::Sanitize(text, doc.generated);
    worksheet_write_string(sheet, 1, 0, text.c_str(), nullptr);
    // Rows count from 0: the title is in row 0, the generation line in row 1, row 2 stays blank,
    // captions are in row 3 and data starts in row 4, which Excel shows as row 5.
    const lxw_row_t headerRow = 3;
    for (size_t i = 0; i < doc.columnCount; ++i) {
        worksheet_write_string(sheet, headerRow, static_cast<lxw_col_t>(i), doc.columns[i].caption, header);
        // Widths are in characters: 36 for the first column, which holds the host name or share
        // path, and 14 for the others.
        worksheet_set_column(sheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), i == 0 ? 36 : 14,
                             nullptr);
    }
    lxw_row_t r = headerRow + 1;
    for (const NetEnumRow& row : doc.rows) {
        lxw_format* textFormat = rowFormat(row.hostStatus, false);
        lxw_format* numberFormat = rowFormat(row.hostStatus, true);
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const NetEnumCell& cell = row.cells[i];
            const auto column = static_cast<lxw_col_t>(i);
            if (cell.kind == NetEnumCell::TEXT) {
                text.clear();
                QEL_ExportExcel::Sanitize(text, cell.text);
                // An empty text still gets the row's colour and border, as the library writes a
                // formatted blank cell for it.
                worksheet_write_string(sheet, r, column, text.c_str(), textFormat);
            } else if (cell.kind == NetEnumCell::PERCENT) {
                // Rounds to one decimal: 42.66 * 10 + 0.5 is 427.1, cut to 427, which gives 42.7.
                // The text format is used on purpose, since "#,##0" would show that as 43.
                worksheet_write_number(
                    sheet, r, column, static_cast<double>(static_cast<int64_t>(cell.percent * 10 + 0.5)) / 10,
                    textFormat);
            } else {
                // Excel stores numbers as doubles, so byte counts are exact up to 2^53, about nine
                // million billion bytes.
                worksheet_write_number(sheet, r, column, static_cast<double>(cell.number), numberFormat);
            }
        }
        ++r;
    }
    // The file is written only now, so most write errors show up here. The call frees the workbook
    // with its sheets and formats even when it fails; none of these pointers may be used
    // afterwards.
    if (workbook_close(book) != LXW_NO_ERROR) {
        unlink(temp.c_str());
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    const int ok = QEL_ExportSink::LandFile(temp.c_str(), path, error);
    // Runs whether landing succeeded or not, so no temporary file stays behind. Should the name be
    // gone already, unlink just fails, and its result is ignored.
    unlink(temp.c_str());
    return ok;
}

} // namespace

ZOT_NetEnumReporter::ZOT_NetEnumReporter(QEL_Config* config, QEL_ConfigUser* userConfig)
    : m_config(config), m_userConfig(userConfig) {}

// Gives 0xRRGGBB, the form both the HTML style and the Excel library take, so the two formats
// share one palette. States without a colour of their own get white.
uint32_t ZOT_NetEnumReporter::GetStatusColorExcel(uint32_t status) {
    switch (status) {
    case 0:
        return 0xE0F0FF;
    case 1:
        return 0xF0FFF0;
    case 4:
        return 0xFFFFD0;
    case 5:
        return 0xFFE0E0;
    default:
        return 0xFFFFFF;
    }
}

// Returns 1 for states 4 and 5, which also have their own background colours, so these rows stand
// out even in a print without colour.
int ZOT_NetEnumReporter::IsStatusFondBold(uint32_t status) {
    return status == 4 || status == 5 ? 1 : 0;
}

// Returns string literals, never null, so the result needs no freeing and can go straight into a
// cell. A value outside the known states gives "INV".
const char* ZOT_NetEnumReporter::GetHostStatusText(uint32_t status) {
    switch (status) {
    case ZOT_NETENUM_HOST_PENDING:
        return "Pending";
    case ZOT_NETENUM_HOST_READY:
        return "Ready";
    case ZOT_NETENUM_HOST_LISTING:
        return "Listing";
    case ZOT_NETENUM_HOST_PARTIAL:
        return "Space Unknown";
    case ZOT_NETENUM_HOST_FAILED:
        return "Failed";
    default:
        return "INV";
    }
}

// Share states are a separate set from host states, so the two text functions must not be swapped.
// A failed share reads "Space Unknown", the same words as a partly listed host.
const char* ZOT_NetEnumReporter::GetShareStatusText(uint32_t status) {
    switch (status) {
    case ZOT_NETENUM_SHARE_LISTED:
        return "Listed";
    case ZOT_NETENUM_SHARE_READY:
        return "Ready";
    case ZOT_NETENUM_SHARE_FAILED:
        return "Space Unknown";
    default:
        return "INV";
    }
}

// Lists all servers; the selected-only setting affects share lists alone.
int ZOT_NetEnumReporter::SaveServerList(QEL_OwnedList<ZOT_NetEnumServer>* servers, uint32_t format,
                                        const char* path, uint32_t* error) {
    return Save(servers, 0, format, path, error);
}

int ZOT_NetEnumReporter::SaveShareList(QEL_OwnedList<ZOT_NetEnumServer>* servers, uint32_t format,
                                       const char* path, uint32_t* error) {
    return Save(servers, 1, format, path, error);
}

// Returns 1 when the report is at path, 0 otherwise. A null list or an empty path fails with
// EINVAL before anything is written; an empty list is valid and gives a report with captions and
// no rows.
int ZOT_NetEnumReporter::Save(QEL_OwnedList<ZOT_NetEnumServer>* servers, int shares, uint32_t format,
                              const char* path, uint32_t* error) {
    // Cleared first so that a caller's old value is not taken for the result of this call.
    if (error) *error = 0;
    if (!servers || !path || !*path) {
        if (error) *error = EINVAL;
        return 0;
    }
    NetEnumDoc doc;
    doc.title = shares ? "Network Shares Report" : "Network Servers Report";
    char stamp[260] = {};
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", ":");
    doc.generated = std::string("Generated By: Trovix ") + stamp;
    // Columns, their count, the names and the rows all hang on the same shares flag and must be
    // switched together, or cells would appear under the wrong captions.
    doc.columns = shares ? kNetEnumShareColumns : kNetEnumServerColumns;
    doc.columnCount = shares ? std::size(kNetEnumShareColumns) : std::size(kNetEnumServerColumns);
    doc.listKey = shares ? "shares" : "servers";
    doc.sheetName = shares ? "Shares" : "Servers";
    doc.rows = shares ? NetEnumShareRows(servers, m_selectedOnly) : NetEnumServerRows(servers);
    int ok = 0;
    switch (format) {
    case QEL_FORMAT_HTML:
        ok = NetEnumWriteFile(path, NetEnumHtml(doc), error);
        break;
    case QEL_FORMAT_TEXT:
        ok = NetEnumWriteFile(path, NetEnumTextDoc(doc), error);
        break;
    case QEL_FORMAT_CSV:
        ok = NetEnumWriteFile(path, NetEnumCsv(doc), error);
        break;
    case QEL_FORMAT_JSON:
        ok = NetEnumWriteFile(path, NetEnumJson(doc), error);
        break;
    case QEL_FORMAT_PDF:
        ok = NetEnumPdf(doc, path, error);
        break;
    case QEL_FORMAT_EXCEL:
        ok = NetEnumExcel(doc, path, error);
        break;
    default:
        // Nothing has been written at this point, so a file already at path is left as it was.
        if (error) *error = QEL_EXPORT_ERR_FORMAT;
        ZOT_REPORT(5, "ZOT_NetEnumReporter::Save: unknown format %u", static_cast<unsigned>(format));
        return 0;
    }
    // The writer has already set the error code; this only logs it. A caller that passed no error
    // pointer gets 0 in the log line, although the save failed.
    if (!ok)
        ZOT_REPORT(5, "ZOT_NetEnumReporter::Save: cannot write %s (%u)", path,
                   static_cast<unsigned>(error ? *error : 0));
    return ok;
}
