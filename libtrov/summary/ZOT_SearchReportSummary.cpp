/*
 * Prepares the data that the summary writers put into their reports: the summary fields, the
 * largest results, and category lists made by classifying a report. AddSections is the main path:
 * it walks the section table, has ClassifySearchResults fill one shared list per chosen section,
 * and passes that list to the chart method of the derived writer. SelectTopResults sorts the
 * report it is given, so the positions it returns hold only until the report is sorted again.
 * Classification failures are logged where they happen, and AddSections goes on with the next
 * section.
 */
#include "libtrov/summary/ZOT_SearchReportSummary.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/classify/ZOT_SortCategories.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

// The custom rules are fetched here because only the parameter has the type that offers them;
// m_userConfig keeps the pointer as a QEL_ConfigUser. Without a user configuration the classifier
// is given null rules.
ZOT_SearchReportSummary::ZOT_SearchReportSummary(const char* className, QEL_Config* config,
                                                 ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                                 ZOT_Event* stop)
    : m_className(className), m_config(config), m_userConfig(userConfig), m_params(params), m_stop(stop),
      m_customRules(userConfig ? userConfig->GetCustomRules() : nullptr) {
    m_valid = 1;
}

const char* ZOT_SearchReportSummary::GetProductName() const {
    return m_config ? m_config->GetProductName() : QEL_GetProductName(0xFFFFFFFF);
}

const char* ZOT_SearchReportSummary::GetProductUrl() const {
    // Without a configuration this is an empty text and not null, so it can be passed on as a
    // string.
    return m_config ? m_config->GetProductUrl() : "";
}

int ZOT_SearchReportSummary::BuildSummaryObject(const ZOT_List<ZOT_SearchReportInfo*>* reports,
                                                ZOT_ConfigObj* summary) {
    if (!summary || !AddDateHostUser(summary, "Report Date", "Report Time")) return 0;
    // A null list is reported as 0 reports and is not an error.
    return summary->AddField("Reports", reports ? reports->Count() : 0u);
}

int ZOT_SearchReportSummary::AddDateHostUser(ZOT_ConfigObj* summary, const char* dateName,
                                             const char* timeName) {
    // One buffer serves all four values in turn, so each must be added to the summary before the
    // next call overwrites it.
    char text[260];
    ZOT_GetDateStringEx(text, sizeof(text), "-");
    if (!summary->AddField(dateName, text)) return 0;
    ZOT_GetTimeString(text, sizeof(text));
    if (!summary->AddField(timeName, text)) return 0;
    // A host name that cannot be had is passed over, but one that was read and cannot be added
    // gives 0. The user name below follows the same rule.
    if (ZOT_GetHostName(text, sizeof(text)) && !summary->AddField("Host Name", text)) return 0;
    return !ZOT_GetUserName(text, sizeof(text)) || summary->AddField("User Name", text) ? 1 : 0;
}

std::string ZOT_SearchReportSummary::ReportTitle(const ZOT_SearchReportInfo* report) {
    std::string title = report->GetCommandName();
    title += " - ";
    title += report->GetReportTitle();
    return title;
}

int ZOT_SearchReportSummary::SelectTopResults(ZOT_SearchReport* report, uint32_t top, bool skipDeleted,
                                              std::vector<tagZOT_SUMMARY_RESULT>* results, uint32_t* shown,
                                              std::string* caption, const char* logName) {
    results->clear();
    if (!logName) logName = m_className;
    // The sort changes the order within the report itself, and GetResult below reads by position,
    // so it must come first for the leading records to be the largest.
    if (!report->Sort(ZOT_SORT_FILE_SIZE, 1)) {
        ZOT_REPORT(5, "%s::AddResults: cannot sort file search results", logName);
        return 0;
    }
    // With top 20, a report of 50 results gives *shown 20 and the caption "Top 20 File Search
    // Results"; one of 12 gives 12 and the plain caption. Both are settled before any record is
    // skipped, so the list may hold fewer than *shown.
    uint32_t count = report->GetFilePool()->GetResultCount();
    *shown = count < top ? count : top;
    char text[64];
    if (count > *shown)
        snprintf(text, sizeof(text), "Top %" PRIu32 " File Search Results", *shown);
    else
        snprintf(text, sizeof(text), "File Search Results");
    *caption = text;
    for (uint32_t i = 0; i < *shown; ++i) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!report->GetResult(i, &record)) {
            ZOT_REPORT(5, "%s::AddResults: cannot get search result - %" PRIu32, logName, i);
            return 0;
        }
        // A skipped record is not replaced by a later one, and i still moves on. If the second of
        // three records is skipped, the indexes kept are 0 and 2.
        if (!record->fileName || (skipDeleted && record->state == ZOT_RESULT_DELETED)) continue;
        results->push_back({record, i});
    }
    return 1;
}

std::string ZOT_SearchReportSummary::FullName(const ZOT_SearchReport* report,
                                              const tagZOT_FILE_FIND_RESULT* record) {
    std::string name;
    const char* dir = report->GetPathHash()->GetPath(record->pathId);
    if (dir && *dir) {
        name = dir;
        // back() may be called because the directory was just found not to be empty. "/data" and
        // "a.txt" give "/data/a.txt", while "/" gives "/a.txt".
        if (name.back() != '/') name += '/';
    }
    name += record->fileName ? record->fileName : "";
    return name;
}

const char* ZOT_SearchReportSummary::OwnerName(const ZOT_SearchReport* report,
                                               const tagZOT_FILE_FIND_RESULT* record) {
    ZOT_UserInfo* user = nullptr;
    // Owner id 0 counts as no owner and is not looked up. The name returned is the user entry's
    // own text, so it should not be kept longer than the report.
    if (report->GetShowUsers() && record->ownerId != 0 &&
        report->GetUserList()->GetUserInfo(record->ownerId, &user) && user)
        return user->GetUserName();
    return "NA";
}

int ZOT_SearchReportSummary::ClassifySearchResults(ZOT_SearchReport* report, uint32_t mode,
                                                   uint32_t historyDays, uint32_t valueKind,
                                                   uint32_t sortMode, int keepZero,
                                                   ZOT_List<uint64_t>* categories) {
    // The classifier holds a thread object and pools: on the heap, released on every path.
    auto classifier = std::make_unique<ZOT_SearchClassifier>(m_config, m_userConfig, m_params, m_customRules);
    // Emptied before anything can fail, so a caller that reuses the list never sees the values of
    // an earlier classification.
    categories->Clear();
    classifier->SetHistoryDays(historyDays);
    // Kept zero values only exist when every category is made up front (the history days).
    classifier->SetPreBuildCategories(keepZero ? 1 : 0);
    // The history span and the pre-build flag are set before Init; keep that order when adding a
    // setting.
    if (!classifier->Init()) {
        ZOT_REPORT(5, "%s::ClassifySearchResults: cannot init classifier", m_className);
        return 0;
    }
    if (!classifier->DoClassify(report, mode, nullptr, 1, nullptr)) {
        ZOT_REPORT(5, "%s::ClassifySearchResults: cannot classify search results", m_className);
        return 0;
    }
    // Only the pointers are copied, so the sort below leaves the classifier's own collection as it
    // is. The classifier is destroyed on return, so no category pointer may be kept beyond this
    // method.
    std::vector<tagZOT_CLS_CATEGORY*> list(classifier->GetCatHash()->GetCategories());
    // No categories is a success, so callers have to test the count of the list as well as the
    // result.
    if (list.empty()) return 1;
    if (list.size() >= 2 && sortMode != ZOT_CAT_SORT_NONE)
        ZOT_SortCategories(list.data(), static_cast<uint32_t>(list.size()), sortMode);
    for (const tagZOT_CLS_CATEGORY* category : list) {
        // Kind 3 takes bytes and every other kind takes the number of results: a category with 4
        // results and 8192 bytes gives 8192 for kind 3 and 4 for kind 1.
        uint64_t value = valueKind == 3 ? category->size : category->count;
        // If an item cannot be added, the list is cleared again, so a failure never leaves a
        // partial list that could be drawn as a complete one.
        if ((value != 0 || keepZero) && !categories->AddItemToTail(value, category->name)) {
            ZOT_REPORT(5, "%s::ClassifyDupFiles: Cannot alloc category list", m_className);
            categories->Clear();
            return 0;
        }
    }
    return 1;
}

int ZOT_SearchReportSummary::AddSections(ZOT_SearchReport* report) {
    ZOT_List<uint64_t> categories;
    for (const tagZOT_SUMMARY_SECTION& section : ZOT_SUMMARY_SECTIONS) {
        if (!(m_sectionMask & section.bit)) continue;
        // Sections about owners need a report that carries users, so without them the section is
        // passed over before the cost of classifying.
        if (section.owners && !report->GetShowUsers()) continue;
        if (section.history) {
            // History lists are left unsorted and keep their zeros, so the days stay in the order
            // they were classified and a day without results still has its point on the line.
            if (!ClassifySearchResults(report, section.mode, m_historyDays, section.valueKind,
                                       ZOT_CAT_SORT_NONE, 1, &categories) ||
                categories.Count() == 0)
                continue;
            std::string title = section.title;
            size_t days = title.find("%u");
            // The two characters "%u" are replaced as plain text, with "30" for the default span.
            // The title is never used as a format, so any other percent sign in it stays as it is.
            if (days != std::string::npos) title.replace(days, 2, std::to_string(m_historyDays));
            AddLineChart(title.c_str(), section.valueKind, m_historyDays, &categories);
        } else {
            // Kind 1 is ordered by count and kind 3 by size, the same figures that
            // ClassifySearchResults puts into the list. Zeros are dropped here, since they would
            // have no slice.
            uint32_t sortMode = section.valueKind == 1 ? ZOT_CAT_SORT_COUNT : ZOT_CAT_SORT_SIZE;
            if (!ClassifySearchResults(report, section.mode, 0, section.valueKind, sortMode, 0,
                                       &categories) ||
                categories.Count() == 0)
                continue;
            AddPieChart(section.title, section.valueKind, &categories);
        }
    }
    return 1;
}
