#include "libtrov/summary/ZOT_SummaryPdfProperties.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfTable.h"

int ZOT_AddPdfPropertyPage(ZOT_PdfDocument* document, const char* title, const ZOT_ConfigObj* object,
                           const char* caller) {
    if (!document->AddPage()) {
        ZOT_REPORT(5, "%s: Cannot add PDF document page.", caller);
        return 0;
    }
    ZOT_PdfTable table(document, title, 1);
    if (!table.OpenHeader(18)) {
        ZOT_REPORT(5, "%s: Cannot open PDF table header.", caller);
        return 0;
    }
    table.AddColumn(140, "Property");
    table.AddColumn(160, "Value");
    if (!table.CloseHeader()) {
        ZOT_REPORT(5, "%s: Cannot close PDF table header.", caller);
        return 0;
    }
    for (const ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        if (!table.OpenRow()) {
            ZOT_REPORT(5, "%s: Cannot open PDF table row.", caller);
            return 0;
        }
        table.AddDataText(field->GetName());
        table.AddDataText(field->GetValue() ? field->GetValue() : "");
        if (!table.CloseRow()) {
            ZOT_REPORT(5, "%s: Cannot close PDF table row.", caller);
            return 0;
        }
    }
    if (!table.Close()) {
        ZOT_REPORT(5, "%s: Cannot close PDF table.", caller);
        return 0;
    }
    return 1;
}
