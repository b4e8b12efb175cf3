/*
 * Wraps ZOT_PdfTable so that each opening or closing step logs its own failure and titles and data
 * texts are put into printable form. A table is used in the order AddHeader, then BeginRow, the
 * data texts and EndRow for each row, then Finish.
 */
#include "libtrov/summary/ZOT_SummaryPdfTable.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"

// The caller and noun pointers are stored for later messages, so their strings must outlive the
// table.
ZOT_SummaryPdfTable::ZOT_SummaryPdfTable(ZOT_PdfDocument* document, const char* title, const char* caller,
                                         const char* noun)
    : ZOT_PdfTable(document, ZOT_ShownName(title ? title : "").c_str(), 1), m_caller(caller), m_noun(noun) {}

int ZOT_SummaryPdfTable::AddHeader(std::initializer_list<tagZOT_SUMMARY_PDF_COLUMN> columns) {
    if (!Check(OpenHeader(18), "open", m_noun, " header")) return 0;
    for (const tagZOT_SUMMARY_PDF_COLUMN& column : columns)
        AddColumn(column.width, column.title);
    return Check(CloseHeader(), "close", m_noun, " header");
}

int ZOT_SummaryPdfTable::AddDataText(const char* text) {
    // The class name is needed: without it this method would call itself.
    return ZOT_PdfTable::AddDataText(ZOT_ShownName(text ? text : "").c_str());
}

int ZOT_SummaryPdfTable::BeginRow() {
    return Check(OpenRow(), "open", m_noun, " row");
}

int ZOT_SummaryPdfTable::EndRow(const char* rowNoun) {
    // A row noun given here changes only this message; BeginRow keeps the table's noun.
    return Check(CloseRow(), "close", rowNoun ? rowNoun : m_noun, " row");
}

int ZOT_SummaryPdfTable::Finish() {
    return Check(Close(), "close", m_noun, "");
}

// Turns a step's result into 1 or 0. With noun "reports table", a failed Finish passes an empty
// part and logs "Cannot close reports table." after the caller's name.
int ZOT_SummaryPdfTable::Check(int ok, const char* step, const char* noun, const char* part) const {
    if (ok) return 1;
    ZOT_REPORT(5, "%s: Cannot %s %s%s.", m_caller, step, noun, part);
    return 0;
}
