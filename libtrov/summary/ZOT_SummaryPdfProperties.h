// ZOT_AddPdfPropertyPage: the "Property / Value" page that both the summary and the consolidated report
// open their PDF documents with.
#pragma once

class ZOT_ConfigObj;
class ZOT_PdfDocument;

// Adds a page holding a two-column table of the object's fields (name, value). caller names the writer
// in the messages ("<caller>: Cannot open PDF table row."). 1 on success.
int ZOT_AddPdfPropertyPage(ZOT_PdfDocument* document, const char* title, const ZOT_ConfigObj* object,
                           const char* caller);
