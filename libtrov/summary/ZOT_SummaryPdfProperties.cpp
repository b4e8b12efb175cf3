/*
 * Lists a configuration object's fields on a new page of a PDF document, one table row per field
 * in list order. The first step that fails ends the work with 0, and the page added by then is not
 * taken back.
 */
#include "libtrov/summary/ZOT_SummaryPdfProperties.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libtrov/summary/ZOT_SummaryPdfTable.h"

int ZOT_AddPdfPropertyPage(ZOT_PdfDocument* document, const char* title, const ZOT_ConfigObj* object,
                           const char* caller) {
    if (!document->AddPage()) {
        ZOT_REPORT(5, "%s: Cannot add PDF document page.", caller);
        return 0;
    }
    ZOT_SummaryPdfTable table(document, title, caller);
    if (!table.AddHeader({{140, "Property"}, {160, "Value"}})) return 0;
    for (const ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        if (!table.BeginRow()) return 0;
        table.AddDataText(field->GetName());
        // A field without a value still gets its cell, so every row fills both columns.
        table.AddDataText(field->GetValue() ? field->GetValue() : "");
        if (!table.EndRow()) return 0;
    }
    return table.Finish();
}
