/*
 * Keeps the sorted category lists of one report, one for each filter mode asked for. GetCategories
 * first looks in the cache and otherwise classifies the report, with the category records going
 * into the display's pool and a sorted list of pointers to them into the cache. Those pointers tie
 * the lists to the pool, so the pool must outlast them.
 */
#include "libtrov/reports/ZOT_SearchReportDisplay.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_SearchClassifier.h"

#include <new>

ZOT_SearchReportDisplay::ZOT_SearchReportDisplay(QEL_Config* config, QEL_ConfigUser* userConfig,
                                                 ZOT_ConfigObj* params, ZOT_SearchRuleSet* ruleSet,
                                                 uint32_t reportId)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_ruleSet(ruleSet), m_reportId(reportId),
      m_fileFilter(userConfig) {
    if (!m_pool.Init()) {
        ZOT_REPORT(5, "ZOT_SearchReportDisplay::ZOT_SearchReportDisplay: cannot init memory pool");
        SetValid(0);
    }
}

// Members are destroyed in reverse order of declaration, which would take m_pool before m_cache,
// so the order is set by hand.
ZOT_SearchReportDisplay::~ZOT_SearchReportDisplay() {
    // The lists point into the pool: they go first, then every record at once.
    m_cache.clear();
    m_pool.ClearAll();
}

int ZOT_SearchReportDisplay::GetCategories(ZOT_SearchReport* report, ZOT_SearchCategories** list) {
    if (!list) return 0;
    for (const auto& cached : m_cache) {
        if (cached->GetFilterMode() == m_filterMode) {
            *list = cached.get();
            return 1;
        }
    }
    ZOT_SearchClassifier classifier(m_config, m_userConfig, m_params, m_ruleSet);
    // Only the owners the report holds: a name read from the file now is one the filter cannot match.
    classifier.SetFetchUserNames(0);
    if (!classifier.DoClassify(report, m_filterMode, &m_pool, 1, nullptr)) return 0;
    std::unique_ptr<ZOT_SearchCategories> categories(new (std::nothrow) ZOT_SearchCategories(
        m_filterMode, classifier.GetTotalSpace(), classifier.GetCatHash()));
    if (!ZOT_IsCreated(categories.get())) {
        ZOT_REPORT(5, "ZOT_SearchReportDisplay::GetCategories: cannot create categories object");
        return 0;
    }
    try {
        // The cache holds pointers, so its growth does not move lists handed out earlier. A failed
        // push_back leaves the cache as it was.
        m_cache.push_back(std::move(categories));
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchReportDisplay::GetCategories: cannot add categories object");
        return 0;
    }
    *list = m_cache.back().get();
    return 1;
}

int ZOT_SearchReportDisplay::ClearSelectedCategories() {
    for (const auto& cached : m_cache)
        cached->GetSelectedCategories()->Clear();
    return 1;
}
