/*
 * Sums many reports into one and hands the result to the HTML, PDF or Excel writer. ProcessReport,
 * called per report and mode, puts the results into the mode's classifier and, when a report id is
 * new, keeps a header copy and adds the report to the totals. Save makes the per-host figures from
 * those header copies and passes them to the writer, which also uses the totals and the
 * classifiers. A report therefore has to be processed before the Save that should show it. The
 * small helpers near the end serve the writers' tables.
 */
#include "libtrov/summary/ZOT_SearchConsReport.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/summary/ZOT_SearchReportSummary.h"
#include "libtrov/summary/ZOT_SearchStats.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"

#include <cinttypes>
#include <memory>
#include <new>

ZOT_SearchConsReport::ZOT_SearchConsReport(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                           ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {
    QEL_SetText(m_reportTitle, DEFAULT_TITLE);
}

ZOT_SearchConsReport::~ZOT_SearchConsReport() {
    ClearAll();
}

void ZOT_SearchConsReport::SetReportTitle(const char* title) {
    QEL_SetText(m_reportTitle, title);
}

const char* ZOT_SearchConsReport::GetProductName() const {
    return m_config ? m_config->GetProductName() : QEL_GetProductName(0xFFFFFFFF);
}

const char* ZOT_SearchConsReport::GetProductUrl() const {
    return m_config ? m_config->GetProductUrl() : "";
}

int ZOT_SearchConsReport::GetClassifier(uint32_t mode, ZOT_SearchClassifier** classifier) {
    ZOT_SearchClassifier* found = nullptr;
    if (m_classifiers.GetItem(mode, &found) && found) {
        *classifier = found;
        return 1;
    }
    // The unique_ptr owns the classifier until the list has taken the pointer, so every early
    // return frees it. It is released only after that, and from then on ClearAll deletes it. A
    // mode that failed leaves nothing in the list and is tried afresh on the next call.
    std::unique_ptr<ZOT_SearchClassifier> made(
        new (std::nothrow) ZOT_SearchClassifier(m_config, m_userConfig, m_params, nullptr));
    if (!ZOT_IsCreated(made.get())) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::GetClassifier: Cannot create classifier - %" PRIu32, mode);
        return 0;
    }
    if (!made->Init()) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::GetClassifier: Cannot init classifier - %" PRIu32, mode);
        return 0;
    }
    if (!m_classifiers.AddItemToTail(made.get(), mode)) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::GetClassifier: Cannot add classifier - %" PRIu32, mode);
        return 0;
    }
    *classifier = made.release();
    return 1;
}

int ZOT_SearchConsReport::ProcessReport(ZOT_SearchReportInfo* header, ZOT_SearchReport* report,
                                        uint32_t mode) {
    if (!header || !report) return 0;
    ZOT_SearchClassifier* classifier = nullptr;
    if (!GetClassifier(mode, &classifier)) return 0;
    // Flag 0: this report's results join the categories the classifier already holds.
    if (!classifier->DoClassify(report, mode, nullptr, 0, nullptr)) return 0;
    // Keeps the totals to one count per report id: a report of 1,000 files run through three modes
    // adds 1,000, not 3,000. The test has to follow the classifying, which every mode needs.
    // Nothing here checks for a repeated pair of report and mode, so the caller must pass each
    // pair once.
    if (m_reports.GetListItem(header->GetReportId())) return 1; // counted under an earlier mode
    ZOT_SearchReportInfo* copy = header->Clone();
    if (!copy) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::ProcessReport: cannot copy report info");
        return 0;
    }
    if (!m_reports.AddItemToTail(copy, header->GetReportId())) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::ProcessReport: cannot add report info");
        delete copy;
        return 0;
    }
    // Counted only once the copy is in the list, so the count and the sums match the headers kept.
    ++m_reportCount;
    m_totalFiles += report->GetTotalFiles();
    m_totalSpace += report->GetTotalSpace();
    m_resultsCount += report->GetResultCount();
    m_resultsSpace += report->GetResultSpace();
    return 1;
}

int ZOT_SearchConsReport::Save(const char* file, uint32_t format) {
    // Built anew from the header copies on each call, so a second Save does not count a host
    // twice. The sort fixes the order in which the host table lists its rows. The format is looked
    // at only after this.
    ZOT_SearchStats stats;
    if (!stats.AddReportList(&m_reports) || !stats.UpdateStats() ||
        !stats.SortHosts(ZOT_STATS_SORT_SPACE_DOWN))
        return 0;
    switch (format) {
    case ZOT_CONS_FORMAT_HTML:
        return SaveHtml(file, &stats);
    case ZOT_CONS_FORMAT_PDF:
        return SavePdf(file, &stats);
    case ZOT_CONS_FORMAT_EXCEL:
        return SaveExcel(file, &stats);
    default:
        ZOT_REPORT(5, "ZOT_SearchConsReport::Save: invalid report format - %" PRIu32, format);
        return 0;
    }
}

int ZOT_SearchConsReport::BuildSummary(ZOT_ConfigObj* summary, const ZOT_SearchStats* stats) {
    if (!summary || !stats || !ZOT_SearchReportSummary::AddDateHostUser(summary, "Date", "Time")) return 0;
    char text[260];
    if (!summary->AddField("Reports", m_reportCount) || !summary->AddField("Servers", stats->GetHostCount()))
        return 0;
    // The four amounts go in as finished text, while "Reports" and "Servers" are passed as
    // numbers. The first field that fails ends the build, and the callers then give up the partly
    // filled summary.
    ZOT_FormatCount(m_resultsCount, text, sizeof(text));
    if (!summary->AddField("Total Results", text)) return 0;
    ZOT_FormatSize(m_resultsSpace, text, sizeof(text));
    if (!summary->AddField("Results Disk Space", text)) return 0;
    ZOT_FormatCount(m_totalFiles, text, sizeof(text));
    if (!summary->AddField("Total Files", text)) return 0;
    ZOT_FormatSize(m_totalSpace, text, sizeof(text));
    return summary->AddField("Total Disk Space", text);
}

int ZOT_SearchConsReport::StepFailed(const char* method, const char* step) {
    ZOT_REPORT(5, "%s: Cannot %s", method, step);
    return 0;
}

std::string ZOT_SearchConsReport::CategoriesCaption(uint32_t mode) {
    return ZOT_SummaryFormat("Search Results and Disk Space Per %s", QEL_GetClsModeDescription(mode));
}

int ZOT_SearchConsReport::SortCategories(ZOT_SearchClassifier* classifier, uint32_t sortMode,
                                         ZOT_CatListEx* list) {
    // Has to come before BuildValueList: with more categories than the limit, the sorted order
    // decides which keep a row of their own and which are summed into the last one.
    return list->Init(classifier->GetCatHash()) && list->Sort(sortMode) ? 1 : 0;
}

int ZOT_SearchConsReport::BuildValueList(ZOT_CatListEx* list, const char* method) {
    // The limit is read at this point, so SetMaxCategories takes effect up to the moment of
    // saving, without classifying again.
    if (list->BuildValueList(m_maxCategories)) return 1;
    ZOT_REPORT(5, "%s: cannot build value list", method);
    return 0;
}

double ZOT_SearchConsReport::Percent(uint64_t part, uint64_t whole) {
    // The casts come before the division: 25 of 200 gives 12.5, where whole-number division would
    // give 0. The zero test also keeps an empty report from dividing by 0.
    return part != 0 && whole != 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100.0 : 0.0;
}

int ZOT_SearchConsReport::ClearAll() {
    // The lists hold bare pointers, so the objects are deleted first and the items dropped after.
    // In between, the items point to deleted objects and must not be read. On empty lists both
    // loops do nothing, so a second call does no harm.
    for (auto* item = m_classifiers.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_classifiers.Clear();
    for (auto* item = m_reports.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_reports.Clear();
    return 1;
}
