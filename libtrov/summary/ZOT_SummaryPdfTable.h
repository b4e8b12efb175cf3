// ZOT_SummaryPdfTable: a PDF table of the summary and consolidated report documents whose steps log
// their failures in the writers' words.
#pragma once

#include "libkor/pdf/ZOT_PdfTable.h"

#include <cstdint>
#include <initializer_list>

struct tagZOT_SUMMARY_PDF_COLUMN {
    uint32_t width; // points; 0 shares what the others leave
    const char* title;
};

// The messages read "<caller>: Cannot open <noun> row." and the like. Both texts must outlive the
// table. The title and the data texts show in the one spelling of names; the other cells are added with
// the ZOT_PdfTable calls.
class ZOT_SummaryPdfTable : public ZOT_PdfTable {
public:
    ZOT_SummaryPdfTable(ZOT_PdfDocument* document, const char* title, const char* caller,
                        const char* noun = "PDF table");

    // The header row (18 points high) with the columns. 0 (logged) on failure.
    int AddHeader(std::initializer_list<tagZOT_SUMMARY_PDF_COLUMN> columns);
    // OpenRow, CloseRow and Close; 0 (logged) on failure. rowNoun, when given, replaces the noun in the
    // message of a row that cannot be closed.
    int BeginRow();
    // A data cell in the one spelling of names (ZOT_ShownName): a name that is not UTF-8 reads M\xe9il.
    int AddDataText(const char* text);
    int EndRow(const char* rowNoun = nullptr);
    int Finish();

private:
    // "<caller>: Cannot <step> <noun><part>." when the step failed; 1 when it did not.
    int Check(int ok, const char* step, const char* noun, const char* part) const;

    const char* m_caller;
    const char* m_noun;
};
