// ZOT_CatExporter: writes a table of categories (name, files, space, their shares, totals) in one of
// the seven report formats.
#pragma once

#include "libkor/containers/ZOT_NameHashTable.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>
#include <string>

class QEL_Config;
class QEL_ConfigUser;

// One row per category, in sortMode order (ZOT_SortCategories), then, with totals, a "Total" row
// of the classification's totals (a file that went into several categories, as with attributes,
// counts once there). Shares are of those totals. Every text is escaped for its format. The file
// is written beside its target and renamed over it once complete, as every export lands. Formats:
// 0 HTML, 1 text, 2 CSV, 5 XML, 6 PDF, 9 Excel, 14 JSON.
class ZOT_CatExporter {
public:
    ZOT_CatExporter(QEL_Config* config, QEL_ConfigUser* userOptions, uint32_t sortMode, int totals,
                    uint32_t totalFiles, uint64_t totalSpace);

    // 1 when the file was written; 0 with *error (errno, or a QEL_EXPORT_ERR_* code) otherwise.
    int ExportCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, const char* title,
                         uint32_t format, const char* path, uint32_t* error = nullptr);

    // "<folder>/<family name> File Categories <YYYY-MM-DD HHMMSS>.<extension>" with the current
    // date and time (ZOT_Clock); the folder is the user's home, else "/".
    static std::string BuildDefaultFileName(uint32_t productType, const char* extension);
    // Extension and chooser filter of a format ("html", "HTML Files (*.html)"); null for others.
    static const char* GetExtension(uint32_t format);
    static const char* GetFilter(uint32_t format);

private:
    struct Row;
    int WriteText(uint32_t format, const std::string& title, const std::string& generated, const Row* rows,
                  uint32_t count, const char* path, uint32_t* error);
    int WritePdf(const std::string& title, const std::string& generated, const Row* rows, uint32_t count,
                 const char* path, uint32_t* error);
    int WriteExcel(const std::string& title, const std::string& generated, const Row* rows, uint32_t count,
                   const char* path, uint32_t* error);

    QEL_Config* m_config;
    uint32_t m_sortMode;
    int m_totals;
    uint32_t m_totalFiles;
    uint64_t m_totalSpace;
};
