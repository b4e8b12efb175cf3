// ZOT_CategoryExport: asks where to save a classification's category table and writes it.
#pragma once

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QWidget;
class ZOT_SearchClassifier;

// What "Export Categories" does for any view that holds a finished classification: without
// categories it says "No file categories to export." and asks nothing; otherwise it offers the
// default name in the home folder ("<family> File Categories <date time>.<ext>") in the save
// chooser, writes the table through ZOT_CatExporter and confirms "Operation Successfully
// Completed". A failed write shows an error box with its error code. Prompts go through
// ZOT_GuiPrompts.
class ZOT_CategoryExport {
public:
    // 1 when the file was written; 0 when there was nothing to export, the user cancelled or the
    // write failed. format: a report format code with a category export (0, 1, 2, 5, 6, 9, 14).
    static int ExportCategories(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                ZOT_SearchClassifier* classifier, uint32_t format);
};
