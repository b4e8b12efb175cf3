// ZOT_SearchReportDisplay: the view state of one stored report (classification mode, file filter and
// the category lists already computed).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_MemPool1.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libtrov/reports/ZOT_SearchCategories.h"

#include <cstdint>
#include <memory>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchReport;
class ZOT_SearchRuleSet;

// The four configuration pointers are borrowed. Each classification mode is computed once and kept
// until the display goes; the category records come from the display's own page pool, released at
// once with it. No lock: the report store serialises every use of a display.
class ZOT_SearchReportDisplay : public ZOT_Object {
public:
    static constexpr uint32_t DEFAULT_FILTER_MODE = 100;

    // Valid flag 0 when the memory pool cannot be prepared (the store then refuses the display).
    ZOT_SearchReportDisplay(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params,
                            ZOT_SearchRuleSet* ruleSet, uint32_t reportId);
    ~ZOT_SearchReportDisplay() override;
    ZOT_SearchReportDisplay(const ZOT_SearchReportDisplay&) = delete;
    ZOT_SearchReportDisplay& operator=(const ZOT_SearchReportDisplay&) = delete;

    // The category list of the current filter mode, classified from report on first use and cached;
    // the list stays the display's. 0 when the classification fails (the cache is unchanged).
    int GetCategories(ZOT_SearchReport* report, ZOT_SearchCategories** list);
    // Empties the selection of every cached list and keeps the lists. 1.
    int ClearSelectedCategories();

    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }
    [[nodiscard]] uint32_t GetFilterMode() const { return m_filterMode; }
    void SetFilterMode(uint32_t mode) { m_filterMode = mode; }
    [[nodiscard]] int IsFilterActive() const { return m_filterActive; }
    void SetFilterActive(int active) { m_filterActive = active; }
    [[nodiscard]] uint32_t GetFilteredResults() const { return m_filteredResults; }
    void SetFilteredResults(uint32_t results) { m_filteredResults = results; }
    [[nodiscard]] uint64_t GetFilteredSpace() const { return m_filteredSpace; }
    void SetFilteredSpace(uint64_t space) { m_filteredSpace = space; }
    [[nodiscard]] ZOT_SearchRuleList* GetFileFilter() { return &m_fileFilter; }
    // Number of classification modes computed so far.
    [[nodiscard]] uint32_t GetCachedModes() const { return static_cast<uint32_t>(m_cache.size()); }

private:
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SearchRuleSet* m_ruleSet;
    uint32_t m_reportId;
    uint32_t m_filterMode = DEFAULT_FILTER_MODE;
    int m_filterActive = 0;
    uint32_t m_filteredResults = 0;
    uint64_t m_filteredSpace = 0;
    ZOT_SearchRuleList m_fileFilter;
    std::vector<std::unique_ptr<ZOT_SearchCategories>> m_cache; // one list per mode
    ZOT_MemPool1 m_pool;
};
