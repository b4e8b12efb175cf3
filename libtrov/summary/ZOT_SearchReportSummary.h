// ZOT_SearchReportSummary: what the seven summary report writers share — their configuration, the
// section mask and history span, the "Summary" block, the choice of the top results, the
// classification of a report into a category list and the walk over the section table.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_SearchConfigUser;
class ZOT_Event;
class ZOT_SearchRuleSet;

// One of the top results chosen for a table.
struct tagZOT_SUMMARY_RESULT {
    const tagZOT_FILE_FIND_RESULT* record;
    uint32_t index; // position among the shown records (skipped ones count)
};

// Life cycle of every writer: construct, Init, AddReportIndex, AddReport per report, Close (the
// variants are the writers'). None of the pointers given to the constructor is owned; the stop event
// is kept for the driving job, the writers never wait on it. A writer is used by one thread.
class ZOT_SearchReportSummary : public ZOT_Object {
public:
    static constexpr const char* SUMMARY_TITLE = "Trovix Summary Report";
    static constexpr const char* REPORTS_TITLE = "File Search Reports Included in the Summary";
    static constexpr uint32_t TOP_RESULTS = 20;

    // className names the writer in its log messages. The user configuration's custom rule sets go to
    // the classifier.
    ZOT_SearchReportSummary(const char* className, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                            ZOT_ConfigObj* params, ZOT_Event* stop);
    ~ZOT_SearchReportSummary() override = default;
    ZOT_SearchReportSummary(const ZOT_SearchReportSummary&) = delete;
    ZOT_SearchReportSummary& operator=(const ZOT_SearchReportSummary&) = delete;

    [[nodiscard]] uint32_t GetSectionMask() const { return m_sectionMask; }
    [[nodiscard]] uint32_t GetHistoryDays() const { return m_historyDays; }
    [[nodiscard]] ZOT_Event* GetStopEvent() const { return m_stop; }

    // The "Summary" block of a summary report: "Report Date", "Report Time", "Host Name" and "User
    // Name" (each left out when it cannot be had) and "Reports", the number of reports.
    static int BuildSummaryObject(const ZOT_List<ZOT_SearchReportInfo*>* reports, ZOT_ConfigObj* summary);
    // The fields that open every summary block, under the caller's names for the first two: today's
    // date and the time, then "Host Name" and "User Name", each left out when it cannot be had.
    static int AddDateHostUser(ZOT_ConfigObj* summary, const char* dateName, const char* timeName);

    // Category list of one classification: item data the value (results, or bytes for value kind 3),
    // item name the category, sorted by sortMode (0xFFFFFFFF: as classified); zero values kept only
    // with keepZero. 1 also for an empty list; 0 (logged) when the classifier fails.
    int ClassifySearchResults(ZOT_SearchReport* report, uint32_t mode, uint32_t historyDays,
                              uint32_t valueKind, uint32_t sortMode, int keepZero,
                              ZOT_List<uint64_t>* categories);

protected:
    // "<command> - <title>" of a report.
    static std::string ReportTitle(const ZOT_SearchReportInfo* report);
    // Sorts the report by size, largest first, and picks the records of its top results table: the
    // first `top` records, less those without a name and, with skipDeleted, the deleted ones.
    // *shown is the number of records looked at; *caption "Top n File Search Results" when the report
    // holds more than that, else "File Search Results". 0 (logged) when sorting or a fetch fails.
    // logName replaces the writer's class name in the messages when given.
    int SelectTopResults(ZOT_SearchReport* report, uint32_t top, bool skipDeleted,
                         std::vector<tagZOT_SUMMARY_RESULT>* results, uint32_t* shown, std::string* caption,
                         const char* logName = nullptr);
    // Directory, '/' and name; a directory that ends in '/' is not given a second one. A record whose
    // directory is unknown gives its name alone.
    static std::string FullName(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record);
    // The owner's name when the report carries owners and knows the record's owner, else "NA".
    static const char* OwnerName(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record);

    // Classifies the report once per section of the table whose bit is set and hands each non-empty
    // category list to AddPieChart or AddLineChart. A section that fails is skipped. Returns 1.
    int AddSections(ZOT_SearchReport* report);
    virtual int AddPieChart(const char* title, uint32_t valueKind, ZOT_List<uint64_t>* categories) = 0;
    // History sections: only the PDF writer draws them.
    virtual int AddLineChart(const char* title, uint32_t valueKind, uint32_t historyDays,
                             ZOT_List<uint64_t>* categories) {
        return 1;
    }

    void SetSections(uint32_t sectionMask, uint32_t historyDays) {
        m_sectionMask = sectionMask;
        m_historyDays = historyDays;
    }
    [[nodiscard]] const char* GetClassName() const { return m_className; }
    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] const char* GetProductName() const;
    [[nodiscard]] const char* GetProductUrl() const;

private:
    const char* m_className;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_Event* m_stop;
    ZOT_SearchRuleSet* m_customRules;
    uint32_t m_sectionMask = 0xFFFFFFFF;
    uint32_t m_historyDays = 30;
};
