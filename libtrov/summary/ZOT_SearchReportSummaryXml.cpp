/*
 * Writes the summary report as one XML document through m_out. AddHeader opens the root element
 * "report", which stays open while the other methods add their elements, so it must come first and
 * Close last. Names, titles and other free texts pass through Xml on their way out, and field
 * names through ElementName, since a tag name cannot be escaped. A failed write returns 0 at once
 * and leaves the elements open at that point unclosed.
 */
#include "libtrov/summary/ZOT_SearchReportSummaryXml.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Product.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>

namespace {

// Names, titles and folders in their one spelling: one that is not UTF-8 reads M\xe9il, never U+FFFD.
std::string Xml(const char* text) {
    // Escaping comes last, so that whatever ZOT_ShownName puts into the text is escaped too. A
    // null text reads as empty.
    return ZOT_EscapeXml(ZOT_ShownName(text ? text : ""));
}

} // namespace

ZOT_SearchReportSummaryXml::ZOT_SearchReportSummaryXml(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                       ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummaryLines("ZOT_SearchReportSummaryXml", false, config, userConfig, params, stop) {}

// Works byte by byte: "Disk Space (MB)" becomes "disk-space--mb-", and a character of two UTF-8
// bytes becomes two dashes. Different field names can thus end up as the same element name.
std::string ZOT_SearchReportSummaryXml::ElementName(const char* fieldName) {
    std::string name;
    for (const char* p = fieldName ? fieldName : ""; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            name += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')
            name += c;
        else
            name += '-';
    }
    // An element name may not start with a digit, a dash or a dot: "2nd Host" becomes "_2nd-host",
    // and an empty name becomes "_".
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_')) name.insert(0, "_");
    return name;
}

int ZOT_SearchReportSummaryXml::AddHeader(const char* title) {
    char now[64];
    ZOT_GetDateTimeStringEx(now, sizeof(now), "-", ":");
    // A comment cannot hold "--": the product texts are settings, so keep them out of its way.
    std::string product = Xml(GetProductName());
    std::string url = Xml(GetProductUrl());
    // Each search starts again from the beginning, because a replacement can leave a new pair
    // behind it: "---" becomes "- --" and then "- - -". A dash at the very end does no harm, as
    // the comment line puts a blank before its closing mark.
    for (std::string* text : {&product, &url})
        for (size_t pos; (pos = text->find("--")) != std::string::npos;)
            text->replace(pos, 2, "- -");
    // The XML declaration must be the very first thing in the document, so nothing may be written
    // before it.
    return m_out.WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") &&
           m_out.WriteLineF("<!-- %s v%s - %s -->", product.c_str(), QEL_PRODUCT_VERSION, url.c_str()) &&
           m_out.WriteLine("") && m_out.WriteLineF("<report date='%s'>", Xml(now).c_str()) &&
           m_out.WriteLine("");
}

int ZOT_SearchReportSummaryXml::AddSummary(const char* title, const ZOT_ConfigObj* object) {
    if (!m_out.WriteLine("<summary>") || !m_out.WriteLineF("\t<title>%s</title>", Xml(title).c_str()))
        return 0;
    // The object must not be null. Its fields are written in list order, one element each.
    for (const ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        // Made once and used for both tags, so the opening and closing names cannot differ.
        std::string element = ElementName(field->GetName());
        if (!m_out.WriteLineF("\t<%s>%s</%s>", element.c_str(), Xml(field->GetValue()).c_str(),
                              element.c_str()))
            return 0;
    }
    return m_out.WriteLine("</summary>") && m_out.WriteLine("");
}

int ZOT_SearchReportSummaryXml::AddReports(const char* title,
                                           const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if (!m_out.WriteLine("<reports>")) return 0;
    // A null list gives an empty "reports" element, and null entries are passed over.
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        // Count and space are written as bare integers, not in the formatted sizes of the text
        // report, so a program can read them back exactly.
        if (!m_out.WriteLineF("\t<report date='%s' time='%s' server='%s' results='%" PRIu32
                              "' disk-space='%" PRIu64 "'>%s</report>",
                              Xml(info->GetDate()).c_str(), Xml(info->GetTime()).c_str(),
                              Xml(info->GetHostName()).c_str(), info->GetResultCount(),
                              info->GetResultSpace(), Xml(info->GetCommandName()).c_str()))
            return 0;
    }
    return m_out.WriteLine("</reports>\r\n");
}

int ZOT_SearchReportSummaryXml::AddResults(ZOT_SearchReport* report, const char* /*caption*/,
                                           const std::vector<tagZOT_SUMMARY_RESULT>& results) {
    if (!m_out.WriteLine("<results>")) return 0;
    for (const tagZOT_SUMMARY_RESULT& result : results) {
        const tagZOT_FILE_FIND_RESULT* record = result.record;
        if (!m_out.WriteLineF("\t<result type='%s' size='%" PRIu64 "' last-modified='%s'>%s</result>",
                              TypeLetter(record), record->size, ModifiedText(record).c_str(),
                              Xml(FullName(report, record).c_str()).c_str()))
            return 0;
    }
    return m_out.WriteLine("</results>\r\n");
}

int ZOT_SearchReportSummaryXml::AddPieChart(const char* title, uint32_t valueKind,
                                            ZOT_List<uint64_t>* categories) {
    // Without categories the whole element is left out, which counts as success.
    if (!categories || categories->Count() == 0) return 1;
    if (!m_out.WriteLineF("<categories title='%s'>", Xml(title).c_str())) return 0;
    // Any kind other than space is labelled as a file count.
    const char* attribute = valueKind == ZOT_SUMMARY_VALUE_SPACE ? "disk-space" : "file-count";
    ZOT_SummaryPie pie(categories);
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows())
        if (!m_out.WriteLineF("\t<category %s='%" PRIu64 "' percent='%.2f'>%s</category>", attribute,
                              row.value, row.percent, Xml(row.name).c_str()))
            return 0;
    return m_out.WriteLine("</categories>\r\n");
}

int ZOT_SearchReportSummaryXml::Close() {
    // The root's closing tag must be written while the file is still open; if that fails,
    // m_out.Close is not called.
    if (!m_out.WriteLine("</report>")) return 0; // also without a file
    return m_out.Close();
}
