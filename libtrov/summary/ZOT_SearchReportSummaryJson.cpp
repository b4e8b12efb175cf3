/*
 * Writes the summary report as JSON text by hand, one line at a time, so braces and commas are
 * this code's own duty. Init opens the outer object and the "reports" array, AddReport adds one
 * element per call, and Close ends both. A report's or chart's closing brace is held back until it
 * is known whether another follows, because JSON allows no comma after the last element.
 * m_reportOpen and m_chartCount carry that knowledge from call to call.
 */
#include "libtrov/summary/ZOT_SearchReportSummaryJson.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Product.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>

namespace {

// Names, titles and folders in their one spelling (JSON carries control characters itself): one that is
// not UTF-8 reads M\xe9il, never U+FFFD.
std::string Json(const char* text) {
    // The order matters: the shown name may contain backslashes, and the JSON step then doubles
    // them. M\xe9il stands in the file as M\\xe9il, which a reader turns back into M\xe9il. Null
    // becomes an empty text.
    return ZOT_EscapeJson(ZOT_ShownName(text ? text : "", true));
}

} // namespace

ZOT_SearchReportSummaryJson::ZOT_SearchReportSummaryJson(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                         ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummary("ZOT_SearchReportSummaryJson", config, userConfig, params, stop) {}

int ZOT_SearchReportSummaryJson::Init(const char* file, const char* title, uint32_t sectionMask,
                                      uint32_t historyDays, const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    ZOT_ConfigObj summary("Summary");
    // Built before the file is opened, so a failure here does not touch the target.
    if (!BuildSummaryObject(reports, &summary)) return 0;
    SetSections(sectionMask, historyDays);
    // A report left open by an earlier run must not put its brace at the start of this one.
    m_reportOpen = false;
    if (!m_out.Open(GetClassName(), file)) return 0;
    return m_out.WriteLine("{") && AddTopLevelSummary(SUMMARY_TITLE, &summary) &&
           m_out.WriteLine("\t\"reports\": [");
}

// Title and generator both end in a comma, so the object needs at least one field after them. The
// closing brace has a comma because "reports" follows.
int ZOT_SearchReportSummaryJson::AddTopLevelSummary(const char* title, const ZOT_ConfigObj* object) {
    if (!m_out.WriteLine("\t\"summary\": {") ||
        !m_out.WriteLineF("\t\t\"title\": \"%s\",", Json(title).c_str()) ||
        !m_out.WriteLineF("\t\t\"generator\": \"%s v%s\",", Json(GetProductName()).c_str(),
                          QEL_PRODUCT_VERSION))
        return 0;
    if (!AddFields(object, 2)) return 0;
    return m_out.WriteLine("\t},");
}

// Ends with a comma in any case: "results" may be left out, but "charts" follows in each report.
int ZOT_SearchReportSummaryJson::AddReportSummary(const char* title, const ZOT_ConfigObj* object) {
    if (!m_out.WriteLine("\t\t\"report\": {") ||
        !m_out.WriteLineF("\t\t\t\"title\": \"%s\",", Json(title).c_str()))
        return 0;
    if (!AddFields(object, 3)) return 0;
    return m_out.WriteLine("\t\t},");
}

// Writes the fields as string pairs, with a comma after each one that has a successor: three
// fields give two commas.
int ZOT_SearchReportSummaryJson::AddFields(const ZOT_ConfigObj* object, uint32_t tabs) {
    m_out.SetIndent(tabs);
    int ok = 1;
    for (const ZOT_Field* field = object->GetHead(); ok && field; field = field->GetNext())
        ok = m_out.WriteLineF("\"%s\": \"%s\"%s", Json(ZOT_JsonName(field->GetName()).c_str()).c_str(),
                              Json(field->GetValue()).c_str(), field->GetNext() ? "," : "");
    // Other lines bring their tabs in their own text, so the indent has to return to 0, after a
    // failed write as well.
    m_out.SetIndent(0);
    return ok;
}

// Writes the brace the previous AddReport held back. For two reports, the first AddReport finds
// nothing open, the second writes "}," and Close writes "}".
int ZOT_SearchReportSummaryJson::CloseOpenReport(bool more) {
    if (!m_reportOpen) return 1;
    m_reportOpen = false;
    return m_out.WriteLine(more ? "\t}," : "\t}");
}

int ZOT_SearchReportSummaryJson::AddReport(ZOT_SearchReport* report, int last) {
    if (!report) return 0;
    // Charts are counted per report; a count carried over would put a brace before this report's
    // first chart.
    m_chartCount = 0;
    if (!CloseOpenReport(true) || !m_out.WriteLine("\t{")) return 0;
    if (!AddReportSummary(report->GetReportTitle(), report->GetResults())) return 0;
    if (!AddResults(report) || !m_out.WriteLine("\t\t\"charts\": [")) return 0;
    AddSections(report);
    // AddPieChart leaves the last chart's object open, and it is ended here. Without charts there
    // is none, and the array stays empty.
    if (m_chartCount != 0 && !m_out.WriteLine("\t\t\t}")) return 0;
    if (!m_out.WriteLine("\t\t]")) return 0;
    m_reportOpen = true;
    return 1;
}

int ZOT_SearchReportSummaryJson::AddResults(ZOT_SearchReport* report) {
    std::vector<tagZOT_SUMMARY_RESULT> results;
    uint32_t shown = 0;
    std::string caption;
    if (!SelectTopResults(report, TOP_RESULTS, true, &results, &shown, &caption)) return 0;
    // No "results" member at all when there is nothing to list. The commas still fit, as the line
    // before ends in one and "charts" comes next.
    if (results.empty()) return 1;
    if (!m_out.WriteLine("\t\t\"results\": [")) return 0;
    char created[64];
    char modified[64];
    char accessed[64];
    for (size_t i = 0; i < results.size(); ++i) {
        const tagZOT_FILE_FIND_RESULT* record = results[i].record;
        ZOT_FormatAbsTimeEx(record->fileDate.creationTime, 3, "-", created, sizeof(created));
        ZOT_FormatAbsTimeEx(record->fileDate.lastWriteTime, 3, "-", modified, sizeof(modified));
        ZOT_FormatAbsTimeEx(record->fileDate.lastAccessTime, 3, "-", accessed, sizeof(accessed));
        // The size is written in quotes, so readers that keep numbers as doubles do not round
        // values above 2^53.
        if (!m_out.WriteLine("\t\t\t{") ||
            !m_out.WriteLineF("\t\t\t\t\"type\": \"%s\",",
                              record->type == ZOT_RESULT_TYPE_DIRECTORY ? "directory" : "file") ||
            !m_out.WriteLineF("\t\t\t\t\"name\": \"%s\",", Json(FullName(report, record).c_str()).c_str()) ||
            !m_out.WriteLineF("\t\t\t\t\"size\": \"%" PRIu64 "\",", record->size))
            return 0;
        // The optional owner stands in the middle, so the last line of the object is
        // "last-accessed" with or without it and the commas need no special case.
        if (report->GetShowUsers() &&
            !m_out.WriteLineF("\t\t\t\t\"owner\": \"%s\",", Json(OwnerName(report, record)).c_str()))
            return 0;
        if (!m_out.WriteLineF("\t\t\t\t\"created\": \"%s\",", Json(created).c_str()) ||
            !m_out.WriteLineF("\t\t\t\t\"last-modified\": \"%s\",", Json(modified).c_str()) ||
            !m_out.WriteLineF("\t\t\t\t\"last-accessed\": \"%s\"", Json(accessed).c_str()) ||
            !m_out.WriteLine(i + 1 < results.size() ? "\t\t\t}," : "\t\t\t}"))
            return 0;
    }
    return m_out.WriteLine("\t\t],");
}

// Writes one chart but not its closing brace. With two charts, the second call writes "}," for the
// first, and AddReport writes the final "}". An empty section returns before that, so it leaves no
// stray comma.
int ZOT_SearchReportSummaryJson::AddPieChart(const char* title, uint32_t valueKind,
                                             ZOT_List<uint64_t>* categories) {
    if (!categories || categories->Count() == 0) return 1;
    if (m_chartCount != 0 && !m_out.WriteLine("\t\t\t},")) return 0;
    if (!m_out.WriteLine("\t\t\t{") || !m_out.WriteLineF("\t\t\t\t\"title\": \"%s\",", Json(title).c_str()) ||
        !m_out.WriteLine("\t\t\t\t\"type\": \"pie\",") ||
        !m_out.WriteLineF("\t\t\t\t\"units\": \"%s\",",
                          valueKind == ZOT_SUMMARY_VALUE_SPACE ? "bytes" : "files") ||
        !m_out.WriteLine("\t\t\t\t\"data\": ["))
        return 0;
    ZOT_SummaryPie pie(categories);
    // True while a row's object still lacks its closing brace.
    bool ownRows = false;
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows()) {
        // The remainder row closes itself without a comma, so it has to come last. For A, B and a
        // remainder, "}," follows A and B, the remainder ends in "}", and the check after the loop
        // writes nothing more.
        if (row.remainder) {
            if (ownRows && !m_out.WriteLine("\t\t\t\t\t},")) return 0;
            ownRows = false;
            if (!m_out.WriteLine("\t\t\t\t\t{") ||
                !m_out.WriteLineF("\t\t\t\t\t\t\"label\": \"%s\",", Json(row.name).c_str()) ||
                !m_out.WriteLineF("\t\t\t\t\t\t\"value\": \"%" PRIu64 "\",", row.value) ||
                !m_out.WriteLineF("\t\t\t\t\t\t\"percent\": \"%.2f\"", row.percent) ||
                !m_out.WriteLine("\t\t\t\t\t}"))
                return 0;
            continue;
        }
        if (ownRows && !m_out.WriteLine("\t\t\t\t\t},")) return 0;
        ownRows = true;
        if (!m_out.WriteLine("\t\t\t\t\t{") ||
            !m_out.WriteLineF("\t\t\t\t\t\t\"label\": \"%s\",", Json(row.name).c_str()) ||
            !m_out.WriteLineF("\t\t\t\t\t\t\"value\": \"%" PRIu64 "\",", row.value) ||
            !m_out.WriteLineF("\t\t\t\t\t\t\"percent\": \"%.2f\"", row.percent))
            return 0;
    }
    // Without a remainder row, the last row is still open and gets its brace here.
    if (ownRows && !m_out.WriteLine("\t\t\t\t\t}")) return 0;
    if (!m_out.WriteLine("\t\t\t\t]")) return 0;
    // Counted only once the chart is complete up to its brace, which the next chart or AddReport
    // then adds.
    ++m_chartCount;
    return 1;
}

int ZOT_SearchReportSummaryJson::Close() {
    // The last report ends without a comma, then the "reports" array and the outer object from
    // Init are closed, in that order.
    if (!CloseOpenReport(false) || !m_out.WriteLine("\t]") || !m_out.WriteLine("}")) return 0;
    return m_out.Close();
}
