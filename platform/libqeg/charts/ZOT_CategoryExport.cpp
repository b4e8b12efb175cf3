/*
 * Leads the user through saving a category table: check that there is something to save, ask for a
 * path, write, report the outcome. Each early return leaves before the exporter is created, so a
 * cancelled chooser writes nothing.
 */
#include "libqeg/charts/ZOT_CategoryExport.h"

#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/classify/ZOT_SortCategories.h"
#include "libqel/export/ZOT_CatExporter.h"

#include <QString>

#include <string>

int ZOT_CategoryExport::ExportCategories(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                         ZOT_SearchClassifier* classifier, uint32_t format) {
    ZOT_GuiPrompts* prompts = ZOT_GuiPrompts::Get();
    if (!classifier || classifier->GetTotalCategories() == 0) {
        prompts->Information(parent, QStringLiteral("No file categories to export."));
        return 0;
    }
    const char* extension = ZOT_CatExporter::GetExtension(format);
    const char* filter = ZOT_CatExporter::GetFilter(format);
    // A format without an extension or filter ends here without a message, before the user is
    // asked for a path.
    if (!extension || !filter) return 0;
    // Without a configuration the server product type is used for the suggested file name.
    const uint32_t productType = config ? config->GetProductType() : QEL_PRODUCT_SERVER;
    const std::string name = ZOT_CatExporter::BuildDefaultFileName(productType, extension);
    const QString path = prompts->GetSaveFileName(parent, QStringLiteral("Save File Categories"),
                                                  QString::fromUtf8(name.c_str()), QString::fromUtf8(filter));
    if (path.isEmpty()) return 0;
    ZOT_CatExporter exporter(config, userOptions, ZOT_CAT_SORT_COUNT, 1, classifier->GetTotalFiles(),
                             classifier->GetTotalSpace());
    uint32_t error = 0;
    // Keeps the UTF-8 bytes of the path alive in a named variable while the exporter reads them
    // through a plain pointer.
    const QByteArray target = path.toUtf8();
    if (!exporter.ExportCategories(classifier->GetCatHash(), "File Search Results Categories", format,
                                   target.constData(), &error)) {
        prompts->Critical(parent, QStringLiteral("Cannot export file categories to %1 (ERR:%2).")
                                      .arg(path)
                                      .arg(static_cast<qulonglong>(error)));
        return 0;
    }
    prompts->Information(parent, QStringLiteral("Operation Successfully Completed"));
    return 1;
}
