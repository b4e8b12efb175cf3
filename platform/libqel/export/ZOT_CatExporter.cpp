/*
 * Turns a table of file categories into one report file. ExportCategories checks the request,
 * sorts the table and copies it into a vector of rows, with shares worked out against the totals
 * given to the constructor. WriteText, WritePdf and WriteExcel only lay those rows out, so every
 * format starts from the same figures. The optional total row comes last, and the HTML layout
 * depends on that. WriteText fills a QEL_ExportSink and commits it, WriteExcel builds a temporary
 * workbook and lands it on the target, and WritePdf saves through ZOT_PdfDocument. A failure
 * returns 0 with a code in *error.
 */
#include "libqel/export/ZOT_CatExporter.h"

#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfTable.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/classify/ZOT_CatListEx.h"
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
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// One line of the output, holding its own copy of the name, so the writers do not depend on the
// category list. The total flag marks the closing row, which the formats set apart from the
// categories.
struct ZOT_CatExporter::Row {
    std::string name;
    uint64_t files;
    uint64_t space;
    double filesPercent;
    double spacePercent;
    bool total;
};

namespace {

struct CatFormatEntry {
    uint32_t format;
    const char* extension;
    const char* filter;
};
// The formats this exporter accepts. ExportCategories refuses a format missing here, and a format
// added here also needs a case in WriteText or a writer of its own.
const CatFormatEntry kCatFormats[] = {
    {QEL_FORMAT_HTML, "html", "HTML Files (*.html)"}, {QEL_FORMAT_TEXT, "txt", "Text Files (*.txt)"},
    {QEL_FORMAT_CSV, "csv", "CSV Files (*.csv)"},     {QEL_FORMAT_XML, "xml", "XML Files (*.xml)"},
    {QEL_FORMAT_PDF, "pdf", "PDF Files (*.pdf)"},     {QEL_FORMAT_EXCEL, "xlsx", "Excel Files (*.xlsx)"},
    {QEL_FORMAT_JSON, "json", "JSON Files (*.json)"},
};

// Captions in the order in which HTML, CSV and Excel write their cells. The PDF picks captions by
// index, and the text format spells out its own line, so a change of order has to be carried
// through to all of them.
const char* const kCatColumns[] = {"Category", "Files", "Files %", "Space", "Space (Bytes)", "Space %"};

const CatFormatEntry* CatFindFormat(uint32_t format) {
    for (const CatFormatEntry& entry : kCatFormats)
        if (entry.format == format) return &entry;
    return nullptr;
}

std::string CatPercent(double value) {
    char text[32];
    snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

std::string CatNumber(uint64_t value) {
    char text[32];
    snprintf(text, sizeof(text), "%" PRIu64, value);
    return text;
}

std::string CatSize(uint64_t value) {
    char text[64];
    ZOT_FormatSize(value, text, sizeof(text));
    return text;
}

// Share in percent: 25 of 200 gives 12.5, which CatPercent prints as "12.50". An empty whole gives
// 0 instead of a division by zero.
double CatShare(uint64_t part, uint64_t whole) {
    return whole ? static_cast<double>(part) * 100.0 / static_cast<double>(whole) : 0.0;
}

} // namespace

// The user's options take no part in the tables yet: the date and number texts are the product's.
ZOT_CatExporter::ZOT_CatExporter(QEL_Config* config, QEL_ConfigUser* /*userOptions*/, uint32_t sortMode,
                                 int totals, uint32_t totalFiles, uint64_t totalSpace)
    : m_config(config), m_sortMode(sortMode), m_totals(totals), m_totalFiles(totalFiles),
      m_totalSpace(totalSpace) {}

const char* ZOT_CatExporter::GetExtension(uint32_t format) {
    const CatFormatEntry* entry = CatFindFormat(format);
    return entry ? entry->extension : nullptr;
}

const char* ZOT_CatExporter::GetFilter(uint32_t format) {
    const CatFormatEntry* entry = CatFindFormat(format);
    return entry ? entry->filter : nullptr;
}

std::string ZOT_CatExporter::BuildDefaultFileName(uint32_t productType, const char* extension) {
    char home[4096];
    // Falls back to the root folder when the home directory cannot be read or comes back empty.
    std::string folder = ZOT_GetUserDir(home, sizeof(home)) && home[0] ? home : "/";
    // Drops one trailing slash so the join below adds exactly one: "/home/u/" becomes "/home/u".
    // The root keeps its slash, and the join then adds none.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    char now[64];
    // The time separator is empty here, unlike the ":" used for the generated line, which keeps
    // colons out of the file name.
    ZOT_GetDateTimeStringEx(now, sizeof(now), "-", "");
    return folder + (folder == "/" ? "" : "/") + QEL_GetFamilyNameEx(productType) + " File Categories " +
           now + "." + (extension ? extension : "");
}

int ZOT_CatExporter::ExportCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, const char* title,
                                      uint32_t format, const char* path, uint32_t* error) {
    uint32_t ignored = 0;
    // Points a null error at a local, so the code below and the writers can set *error without
    // testing it.
    if (!error) error = &ignored;
    *error = 0;
    // Checked before any work, so an unknown format or an empty path fails without a file being
    // opened.
    if (!CatFindFormat(format) || !path || !*path) {
        *error = QEL_EXPORT_ERR_FORMAT;
        return 0;
    }
    ZOT_CatListEx list;
    if (!table || !list.Init(table) || !list.Sort(m_sortMode)) {
        ZOT_REPORT(5, "ZOT_CatExporter::ExportCategories: cannot read the categories");
        *error = QEL_EXPORT_ERR_FORMAT;
        return 0;
    }
    std::vector<Row> rows;
    // One more than the categories, for the total row.
    rows.reserve(list.GetCatCount() + 1);
    for (uint32_t i = 0; i < list.GetCatCount(); ++i) {
        const tagZOT_CLS_CATEGORY* category = list.GetCatList()[i];
        // A category without a name gets an empty one, as std::string must not be built from a
        // null pointer. Shares use the constructor's totals, not the sum of the rows, so a file
        // counted in several categories can bring the column above 100.
        rows.push_back({category->name ? category->name : "", category->count, category->size,
                        CatShare(category->count, m_totalFiles), CatShare(category->size, m_totalSpace),
                        false});
    }
    // Appended after sorting, so the total stays last in every sort order. Its shares are 100, or
    // 0 when the total itself is 0, which matches what CatShare gives for an empty whole.
    if (m_totals)
        rows.push_back({"Total", m_totalFiles, m_totalSpace, m_totalFiles ? 100.0 : 0.0,
                        m_totalSpace ? 100.0 : 0.0, true});
    const std::string heading = title && *title ? title : "File Categories";
    char now[64];
    ZOT_GetDateTimeStringEx(now, sizeof(now), "-", ":");
    const std::string product = m_config ? QEL_GetFamilyName(m_config->GetProductType()) : "Trovix";
    const std::string generated = "Generated By: " + product + " v" + QEL_PRODUCT_VERSION + " " + now;
    const uint32_t count = static_cast<uint32_t>(rows.size());
    switch (format) {
    case QEL_FORMAT_PDF:
        return WritePdf(heading, generated, rows.data(), count, path, error);
    case QEL_FORMAT_EXCEL:
        return WriteExcel(heading, generated, rows.data(), count, path, error);
    default:
        return WriteText(format, heading, generated, rows.data(), count, path, error);
    }
}

int ZOT_CatExporter::WriteText(uint32_t format, const std::string& title, const std::string& generated,
                               const Row* rows, uint32_t count, const char* path, uint32_t* error) {
    // All text formats build the whole document in the sink's buffer. Nothing counts as written
    // until Commit at the end succeeds.
    QEL_ExportSink sink;
    if (!sink.OpenFile(path, error)) return 0;
    std::string& out = sink.Buffer();
    switch (format) {
    case QEL_FORMAT_HTML:
        out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
        ZOT_AppendHtml(out, title);
        out +=
            "</title><style>body{font-family:sans-serif}table{border-collapse:collapse}"
            "th,td{border:1px solid #999;padding:2px 8px}td.n{text-align:right}</style></head><body>\n<h1>";
        ZOT_AppendHtml(out, title);
        out += "</h1>\n<p>";
        ZOT_AppendHtml(out, generated);
        out += "</p>\n<table>\n<thead><tr>";
        for (const char* column : kCatColumns)
            out += std::string("<th>") + column + "</th>";
        out += "</tr></thead>\n<tbody>\n";
        for (uint32_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            // The total row closes the body and opens the footer, which works only because it is
            // the last row.
            if (row.total) out += "</tbody>\n<tfoot>\n";
            out += row.total ? "<tr><th>" : "<tr><td>";
            ZOT_AppendHtml(out, row.name);
            out += row.total ? "</th>" : "</td>";
            for (const std::string& cell :
                 {CatNumber(row.files), CatPercent(row.filesPercent), CatSize(row.space),
                  CatNumber(row.space), CatPercent(row.spacePercent)})
                out += "<td class=\"n\">" + cell + "</td>";
            out += "</tr>\n";
            if (row.total) out += "</tfoot>\n";
        }
        // Closes the body when no total row has done so: with no rows at all, or when the last row
        // is a category. With a total row the body is already closed, and a second end tag would
        // be wrong.
        if (count == 0 || !rows[count - 1].total) out += "</tbody>\n";
        out += "</table>\n</body></html>\n";
        break;
    case QEL_FORMAT_TEXT: {
        ZOT_AppendPlain(out, title);
        out += "\n" + std::string(std::max<size_t>(title.size(), 1), '=') + "\n";
        out += generated + "\n\n";
        char line[160];
        // The widths must match those of the row format below. Together with the gaps they take 72
        // characters, and the category starts after them.
        snprintf(line, sizeof(line), "%14s %8s %16s %20s %8s  %s\n", "Files", "Files %", "Space",
                 "Space (Bytes)", "Space %", "Category");
        out += line;
        for (uint32_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            if (row.total) out += std::string(100, '-') + "\n";
            snprintf(line, sizeof(line), "%14" PRIu64 " %8s %16s %20" PRIu64 " %8s  ", row.files,
                     CatPercent(row.filesPercent).c_str(), CatSize(row.space).c_str(), row.space,
                     CatPercent(row.spacePercent).c_str());
            out += line;
            // The name is appended outside the fixed line buffer, so its length is not limited by
            // it, and as the last column it cannot disturb the figures.
            ZOT_AppendPlain(out, row.name);
            out += "\n";
        }
        break;
    }
    case QEL_FORMAT_CSV:
        for (size_t c = 0; c < sizeof(kCatColumns) / sizeof(kCatColumns[0]); ++c) {
            if (c) out += ',';
            QEL_ExportCsv::AppendField(out, kCatColumns[c], ',');
        }
        out += "\r\n";
        for (uint32_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            QEL_ExportCsv::AppendField(out, row.name, ',');
            out += "," + CatNumber(row.files) + "," + CatPercent(row.filesPercent) + ",";
            // The readable size is text made by ZOT_FormatSize, so it goes through the field
            // writer like a name does, in case it holds a character that CSV has to quote.
            QEL_ExportCsv::AppendField(out, CatSize(row.space), ',');
            out += "," + CatNumber(row.space) + "," + CatPercent(row.spacePercent) + "\r\n";
        }
        break;
    case QEL_FORMAT_XML:
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<categories title=\"";
        ZOT_AppendXml(out, title);
        out += "\" generated=\"";
        ZOT_AppendXml(out, generated);
        out += "\">\n";
        for (uint32_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            // Leaves the tag open for the figures that both kinds of row share. A total is told
            // apart by its element and has no name attribute.
            out += row.total ? "  <total" : "  <category name=\"";
            if (!row.total) {
                ZOT_AppendXml(out, row.name);
                out += "\"";
            }
            out += " files=\"" + CatNumber(row.files) + "\" files-percent=\"" + CatPercent(row.filesPercent) +
                   "\" space=\"" + CatNumber(row.space) + "\" space-percent=\"" +
                   CatPercent(row.spacePercent) + "\"/>\n";
        }
        out += "</categories>\n";
        break;
    case QEL_FORMAT_JSON: {
        out += "{\"title\": \"";
        ZOT_AppendJson(out, title);
        out += "\", \"generated\": \"";
        ZOT_AppendJson(out, generated);
        out += "\",\n \"categories\": [";
        bool first = true;
        // The total is held back during the loop, because it belongs beside the categories array
        // and not inside it.
        std::string total;
        for (uint32_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            std::string item = "{\"files\": " + CatNumber(row.files) +
                               ", \"filesPercent\": " + CatPercent(row.filesPercent) +
                               ", \"space\": " + CatNumber(row.space) +
                               ", \"spacePercent\": " + CatPercent(row.spacePercent) + "}";
            if (row.total) {
                total = item;
                continue;
            }
            out += first ? "\n  {\"name\": \"" : ",\n  {\"name\": \"";
            first = false;
            ZOT_AppendJson(out, row.name);
            // The figures were built as a complete object, so its opening brace is cut off and the
            // rest joined to the name: {"files": 3, ...} becomes {"name": "Docs", "files": 3,
            // ...}.
            out += "\", " + item.substr(1);
        }
        out += "]";
        if (!total.empty()) out += ",\n \"total\": " + total;
        out += "}\n";
        break;
    }
    default:
        // Reached only if a format is in kCatFormats but has no case here. The output is dropped,
        // so no empty report is left as a result.
        sink.Discard();
        *error = QEL_EXPORT_ERR_FORMAT;
        return 0;
    }
    if (!sink.Commit(error)) {
        sink.Discard();
        return 0;
    }
    return 1;
}

int ZOT_CatExporter::WritePdf(const std::string& title, const std::string& generated, const Row* rows,
                              uint32_t count, const char* path, uint32_t* error) {
    ZOT_PdfDocument document;
    // Reads the document's error number at the moment of failure, and falls back to the library
    // code when there is none, so a failure does not report 0.
    auto fail = [&]() {
        *error = document.GetErrno() ? static_cast<uint32_t>(document.GetErrno()) : QEL_EXPORT_ERR_LIBRARY;
        return 0;
    };
    if (!document.Init(ZOT_PDF_A4_PORTRAIT, title.c_str(), "Trovix", "File Categories", "DejaVu Sans",
                       "DejaVu Sans"))
        return fail();
    document.SetHeaderLeft(title.c_str());
    document.SetHeaderRight(generated.c_str());
    if (!document.AddPage()) return fail();
    ZOT_PdfTable table(&document, title.c_str(), 1);
    // Five columns: "Space (Bytes)", index 4, is left out of the PDF. The cells of each row below
    // must follow this same order. The chain stops at the first call that fails.
    int ok = table.OpenHeader(0) && table.AddColumn(0, kCatColumns[0]) &&
             table.AddColumn(70, kCatColumns[1]) && table.AddColumn(55, kCatColumns[2]) &&
             table.AddColumn(70, kCatColumns[3]) && table.AddColumn(55, kCatColumns[5]) &&
             table.SetColumnWrap(0, 4) && table.CloseHeader();
    // Once a step fails, ok ends the loop, and the test after it skips Close and Save.
    for (uint32_t i = 0; ok && i < count; ++i) {
        const Row& row = rows[i];
        ok = table.OpenRow() && table.AddDataText(row.name.c_str()) &&
             table.AddDataText(CatNumber(row.files).c_str()) &&
             table.AddDataText(CatPercent(row.filesPercent).c_str()) &&
             table.AddDataText(CatSize(row.space).c_str()) &&
             table.AddDataText(CatPercent(row.spacePercent).c_str()) && table.CloseRow();
    }
    if (!ok || !table.Close() || !document.Save(path)) return fail();
    return 1;
}

int ZOT_CatExporter::WriteExcel(const std::string& title, const std::string& generated, const Row* rows,
                                uint32_t count, const char* path, uint32_t* error) {
    char temp[4096];
    uint32_t code = 0;
    // The workbook is built in a temporary file, so the target is not touched until the workbook
    // is complete. EIO stands in when no code was given.
    if (!ZOT_CreateTempFile("categories-", ".xlsx", temp, sizeof(temp), &code)) {
        *error = code ? code : EIO;
        return 0;
    }
    const std::string tempPath = temp;
    lxw_workbook* workbook = workbook_new(temp);
    if (!workbook) {
        unlink(temp);
        *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Categories");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* percent = workbook_add_format(workbook);
    format_set_num_format(percent, "0.00");
    std::string text;
    // Cleans a text and writes it as a string cell. The shared buffer is emptied first so nothing
    // of the previous cell remains, and it can be reused because the library keeps its own copy of
    // the string.
    auto put = [&](uint32_t r, uint16_t c, const std::string& value, lxw_format* format) {
        text.clear();
        QEL_ExportExcel::Sanitize(text, value);
        worksheet_write_string(sheet, r, c, text.c_str(), format);
    };
    put(0, 0, title, bold);
    put(1, 0, generated, nullptr);
    // Headings go to row 3, counted from 0, below the title in row 0, the generated line in row 1
    // and an empty row.
    for (uint16_t c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 3, c, kCatColumns[c], bold);
    for (uint32_t i = 0; i < count; ++i) {
        const Row& row = rows[i];
        // Data starts right under the headings, so the first category is in row 4 and the third in
        // row 6.
        const uint32_t r = 4 + i;
        put(r, 0, row.name, row.total ? bold : nullptr);
        worksheet_write_number(sheet, r, 1, static_cast<double>(row.files), row.total ? bold : nullptr);
        // Stored as a number with a two-decimal format, so a sheet can calculate with it, while
        // the readable size in column 3 is text.
        worksheet_write_number(sheet, r, 2, row.filesPercent, percent);
        put(r, 3, CatSize(row.space), nullptr);
        worksheet_write_number(sheet, r, 4, static_cast<double>(row.space), row.total ? bold : nullptr);
        worksheet_write_number(sheet, r, 5, row.spacePercent, percent);
    }
    worksheet_set_column(sheet, 0, 0, 40, nullptr);
    worksheet_set_column(sheet, 1, 5, 14, nullptr);
    // libxlsxwriter writes the file only here, so a full disk shows up at this call. The call also
    // frees the workbook, even on failure, so neither it nor its sheet and formats may be used
    // afterwards.
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        unlink(tempPath.c_str());
        *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    // Brings the finished workbook to the target path. The temporary file is removed whether this
    // succeeds or not, and the result is kept first so that it can still be returned.
    const int ok = QEL_ExportSink::LandFile(tempPath.c_str(), path, error);
    unlink(tempPath.c_str());
    return ok;
}
