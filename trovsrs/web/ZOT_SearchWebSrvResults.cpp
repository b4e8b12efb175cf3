// The results pages of the web interface: the results of a report (or of a command's last report) with
// its categories and the category filter, and the properties of one result.
#include "trovsrs/web/ZOT_SearchWebSrv.h"
#include "trovsrs/web/ZOT_WebPageParts.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libqel/model/ZOT_SearchRuleUser.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/report/ZOT_UserList.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchCategories.h"
#include "libtrov/reports/ZOT_SearchFilter.h"
#include "libtrov/reports/ZOT_SearchReportDisplay.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Marks an id that is not set. CommandResults starts its command, task and report ids with it and
// later compares against it, so a command that has never run is told apart from one whose id is 0.
// AddRule passes it for its last two arguments as well.
constexpr uint32_t kResultsNoId = 0xFFFFFFFF;

// Ties a classification mode to the headline above the category table and to its text in the mode
// selector. The mode check, the headline and the selector all read the one table built from it, so
// a mode added there is accepted, titled and offered at once.
struct ModeInfo {
    uint32_t mode;
    const char* headline;
    const char* option;
};

// In the order of the mode selector.
const ModeInfo kModes[] = {
    {100, "Search Results Categorized By Extension", "Categorize Search Results By Extension"},
    {102, "Search Results Categorized By File Size", "Categorize Search Results By File Size"},
    {101, "Search Results Categorized By File Type", "Categorize Search Results By File Type"},
    {107, "Search Results Categorized By Creation Date", "Categorize Search Results By Creation Date"},
    {108, "Search Results Categorized By Modification Date",
     "Categorize Search Results By Modification Date"},
    {109, "Search Results Categorized By Last Access Date", "Categorize Search Results By Last Access Date"},
    {104, "Search Results Categorized By Creation Time", "Categorize Search Results By Creation Time"},
    {105, "Search Results Categorized By Modification Time",
     "Categorize Search Results By Modification Time"},
    {106, "Search Results Categorized By Last Access Time", "Categorize Search Results By Last Access Time"},
    {103, "Search Results Categorized By User Name", "Categorize Search Results By User Name"},
};

// The table doubles as the list of accepted modes. ShowReport takes over a posted mode only when
// it is found here, so a missing field (read as 0) or an unknown number leaves the view in the
// mode it had.
bool IsClassificationMode(uint32_t mode) {
    for (const ModeInfo& info : kModes)
        if (info.mode == mode) return true;
    return false;
}

const char* Headline(uint32_t mode) {
    for (const ModeInfo& info : kModes)
        if (info.mode == mode) return info.headline;
    // A mode outside the table still gets a neutral title, so callers never have to handle a null
    // pointer.
    return "Search Results Categories";
}

const char* ResultsRowClass(size_t index, size_t count) {
    // A lone row is both first and last, so it is tested before either. With three rows the
    // classes are fr, nr, lr; with two they are fr, lr.
    if (count == 1) return "qvr";
    if (index == 0) return "fr";
    return index + 1 == count ? "lr" : "nr";
}

std::string ResultsHtml(std::string_view text) {
    return ZOT_EscapeHtml(text);
}

std::string ResultsSizeText(uint64_t bytes) {
    // The buffer starts as an empty string, so the returned text is well defined even if the
    // formatter writes nothing into it.
    char text[64] = "";
    ZOT_FormatSize(bytes, text, sizeof(text));
    return text;
}

std::string DateTimeText(uint64_t absTime) {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    // A time that cannot be converted gives an empty text, and the table cell stays blank rather
    // than showing a made-up date.
    if (!ZOT_ConvertAbsTime(absTime, &date, &time)) return {};
    char day[64] = "", clock[64] = "";
    QEL_BuildDateString(&date, 0, "-", day, sizeof(day));
    QEL_BuildTimeString(&time, clock, sizeof(clock));
    return std::string(day) + " " + clock;
}

std::string OwnerName(const ZOT_SearchReport* report, uint32_t ownerId, const char* none) {
    ZOT_UserInfo* info = nullptr;
    // The tests run left to right: id 0 is settled without asking the user list, and a failed
    // lookup or a null entry falls back as well. The caller picks the fallback text, "NA" in the
    // results table and "Unknown" on the properties page.
    if (ownerId == 0 || !report->GetUserList()->GetUserInfo(ownerId, &info) || !info) return none;
    return info->GetUserName();
}

// One shown row of the results table.
struct ResultRow {
    // The position in the whole report, not on the page. It goes into the result link, and
    // ViewSearchResult hands it back to GetResult, so it must not be renumbered when a filter or
    // another page is shown.
    uint32_t index = 0;
    std::string name, directory, owner, size, modified;
};

// A copy of one category, made while the report is held in WithReport and written to the page
// after that call has returned. The name keeps the real spelling; it is turned into its shown form
// only when the HTML is written.
struct CategoryRow {
    std::string name;
    uint32_t count = 0;
    uint64_t size = 0;
    bool checked = false;
};

// The words of text split at blanks.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    // The loop has no end condition because the terminating zero is handled like a blank first:
    // the last word is stored before the break. Text such as "  More Than" gives "More" and
    // "Than"; an empty text gives no words.
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            // Runs of blanks and leading blanks produce no empty entries. ClsBuildFilterTime
            // relies on this when it looks at the first character of a word.
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (!*p) break;
        } else {
            word += *p;
        }
    }
    return words;
}

// A strict unsigned decimal.
bool ParseNumber(const std::string& text, uint32_t* value) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the conversion below cannot
    // overflow. The empty text is refused here because strtoul would turn it into 0, and the digit
    // check refuses signs and blanks that strtoul would accept.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *value = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    return true;
}

// Gives the length of a unit in days, with a month counted as 30 and a year as 365 whatever the
// calendar says. The match is exact, so "Day" or "weeks" fails, and days is written only on
// success.
bool TimeUnit(const std::string& word, uint32_t* days) {
    static const std::pair<const char*, uint32_t> kUnits[] = {
        {"Days", 1}, {"Weeks", 7}, {"Months", 30}, {"Years", 365}};
    for (const auto& [name, count] : kUnits)
        if (word == name) {
            *days = count;
            return true;
        }
    return false;
}

} // namespace

// ---- Category filter builders ----------------------------------------------------------------------------

int ZOT_SearchWebSrv::BuildFilter(uint32_t mode, ZOT_ConfigObj* form, ZOT_ConfigObj* selected,
                                  ZOT_SearchRuleList* rules) {
    // The names ticked in the form are gathered into selected, then the builder for the mode turns
    // them into rules. A result of 0 means that there is no usable filter, either because nothing
    // was ticked or because a rule could not be made.
    selected->Clear();
    bool any = false;
    // A null form simply skips the loop and ends in the return of 0 below.
    for (uint32_t k = 0; form && k < form->GetFieldCount(); ++k) {
        ZOT_Field* field = nullptr;
        // Each ticked box arrives as its own field with the same name, so the form is walked by
        // index; a lookup by name could not tell the fields apart.
        if (!form->GetFieldByIndex(k, &field) || !field || strcmp(field->GetName(), "filters") != 0) continue;
        const char* value = field->GetValue() ? field->GetValue() : "";
        if (!value[0]) continue;
        // The category becomes the name of the new field, not its value, because BuildRules reads
        // it back with GetName. The "1" only fills the value.
        selected->AddField(value, "1", 0);
        any = true;
    }
    // This return comes before any builder runs, so the caller's rule list is left untouched when
    // no category is ticked.
    if (!any) return 0;
    // The three time modes and the three date modes each share a builder, which needs the mode to
    // choose between creation, modification and access. The other builders serve a single mode and
    // do not take it.
    switch (mode) {
    case 100:
        return ClsBuildFilterExt(selected, rules);
    case 101:
        return ClsBuildFilterType(selected, rules);
    case 102:
        return ClsBuildFilterSize(selected, rules);
    case 103:
        return ClsBuildFilterUser(selected, rules);
    case 104:
    case 105:
    case 106:
        return ClsBuildFilterTime(mode, selected, rules);
    case 107:
    case 108:
    case 109:
        return ClsBuildFilterDate(mode, selected, rules);
    default:
        ZOT_REPORT(5, "ZOT_SearchWebSrv::BuildFilter: unsupported filter mode - %" PRIu32, mode);
        return 0;
    }
}

namespace {

// The frame every builder shares: a fresh "match any" list, one rule per selected category.
template <class F>
int BuildRules(ZOT_SearchConfigUser* user, ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules, F&& addOne) {
    ZOT_SearchRuleFactory factory(user, 1);
    // Rules left from earlier use would widen the result, since a file needs to match only one of
    // them.
    rules->ClearAll();
    rules->SetRuleLogic(0);
    for (uint32_t k = 0; k < selected->GetFieldCount(); ++k) {
        ZOT_Field* field = nullptr;
        if (!selected->GetFieldByIndex(k, &field) || !field) return 0;
        // One bad category fails the whole filter. The list may by then hold the rules of the
        // categories before it, so it must not be used after a return of 0; BuildViewFilter passes
        // the 0 on, and ShowReport then shows the report unfiltered.
        if (!addOne(&factory, field->GetName())) return 0;
    }
    return 1;
}

// The rule type and the class R must belong together: the cast gives null when the factory made a
// different class. Null covers a failed add too, and each builder treats it as a failure of the
// filter.
template <class R> R* AddRule(ZOT_SearchRuleFactory* factory, ZOT_SearchRuleList* rules, uint32_t type) {
    ZOT_SearchRule* rule = nullptr;
    if (!rules->AddRule(factory, type, &rule, kResultsNoId, kResultsNoId) || !rule) return nullptr;
    return dynamic_cast<R*>(rule);
}

} // namespace

int ZOT_SearchWebSrv::ClsBuildFilterExt(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules) {
    return BuildRules(m_userConfig, selected, rules, [&](ZOT_SearchRuleFactory* factory, const char* name) {
        const std::vector<std::string> words = Words(name);
        // Only the first word of the category name is used as the extension, so words[0] has to
        // exist. A name such as "txt Files" would lead to the extension "TXT".
        if (words.empty()) return 0;
        auto* rule = AddRule<ZOT_SearchRuleExt>(factory, rules, ZOT_RULE_EXT);
        if (!rule) return 0;
        std::string ext = words[0];
        // Only the letters a to z are raised, independent of the locale, so the bytes of other
        // characters pass through unchanged.
        for (char& c : ext)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        rule->SetRuleOperator(ZOT_OP_EQ);
        return rule->SetExtData(ext.c_str()) ? 1 : 0;
    });
}

int ZOT_SearchWebSrv::ClsBuildFilterType(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules) {
    return BuildRules(m_userConfig, selected, rules, [&](ZOT_SearchRuleFactory* factory, const char* name) {
        auto* rule = AddRule<ZOT_SearchRuleCategory>(factory, rules, ZOT_RULE_CATEGORY);
        if (!rule) return 0;
        rule->SetPluginName("Default File Classification Plugin");
        // The whole category name is used, blanks included, both to select the group and as the
        // text shown for the rule. Unlike the extension builder, this one does not take the name
        // apart.
        rule->SetGroupName(name);
        rule->SetDisplayName(name);
        return 1;
    });
}

int ZOT_SearchWebSrv::ClsBuildFilterSize(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules) {
    // One size category: the exact name it is shown under, the operator, and the bounds in bytes.
    struct SizeClass {
        const char* name;
        uint32_t op;
        uint64_t low, high;
    };
    // Both bounds belong to the class, and each upper bound is one byte below the next lower one,
    // so no size falls into two classes or between them: 102399 bytes is small, 102400 is
    // medium-sized. The top class has no upper limit and carries 0 as its second value. The names
    // are compared byte for byte with the ticked category, so they must stay equal to the category
    // texts.
    static const SizeClass kClasses[] = {
        {"Zero-Length Files", ZOT_OP_EQ, 0, 0},
        {"Tiny Files (1 Byte ... 1 KB)", ZOT_OP_IN, 1, 1023},
        {"Small Files (1 KB ... 100 KB)", ZOT_OP_IN, 1024, 102399},
        {"Medium-Sized Files (100 KB ... 10 MB)", ZOT_OP_IN, 102400, 10485759},
        {"Large Files (10 MB ... 100 MB)", ZOT_OP_IN, 10485760, 104857599},
        {"Very Large Files (100 MB ... 1 GB)", ZOT_OP_IN, 104857600, 1073741823},
        {"Huge Files (More Than 1 GB)", ZOT_OP_GE, 1073741824, 0},
    };
    return BuildRules(m_userConfig, selected, rules, [&](ZOT_SearchRuleFactory* factory, const char* name) {
        for (const SizeClass& c : kClasses) {
            if (strcmp(c.name, name) != 0) continue;
            auto* rule = AddRule<ZOT_SearchRuleSize>(factory, rules, ZOT_RULE_SIZE);
            if (!rule) return 0;
            rule->SetRuleOperator(c.op);
            rule->SetFirstValue(c.low);
            rule->SetSecondValue(c.high);
            // The bounds are already full byte counts, so no larger unit is set to scale them.
            rule->SetUnit(0);
            return 1;
        }
        return 1; // a name not in the table adds no rule
    });
}

int ZOT_SearchWebSrv::ClsBuildFilterUser(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules) {
    return BuildRules(m_userConfig, selected, rules, [&](ZOT_SearchRuleFactory* factory, const char* name) {
        auto* rule = AddRule<ZOT_SearchRuleUser>(factory, rules, ZOT_RULE_USER);
        if (!rule) return 0;
        rule->SetRuleOperator(ZOT_OP_EQ);
        // Owner names compare without letter case; a pattern operator keeps its text as given.
        std::string value = name;
        const uint32_t op = rule->GetRuleOperator();
        // The conversion works in place, which is why the name is first copied into value: the
        // original text belongs to the field and is const.
        if (op != ZOT_OP_REGEX && op != ZOT_OP_REGEX_FILE) ZOT_StrToUpper(value.data());
        return rule->SetUserName(value.c_str()) ? 1 : 0;
    });
}

int ZOT_SearchWebSrv::ClsBuildFilterTime(uint32_t mode, ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules) {
    // Only modes 104 to 106 arrive here through BuildFilter, so the last branch stands for 106,
    // the access time.
    const uint32_t type = mode == 104 ? ZOT_RULE_CTIME : mode == 105 ? ZOT_RULE_MTIME : ZOT_RULE_ATIME;
    // The number of leading words that name the kind of time, one for creation and two for the
    // others. They are dropped so that one parser can read the phrase after them in all three
    // modes.
    const size_t skip = mode == 104 ? 1 : 2;
    return BuildRules(m_userConfig, selected, rules, [&](ZOT_SearchRuleFactory* factory, const char* name) {
        const std::vector<std::string> words = Words(name);
        // At least one word must remain after the prefix; the code below reads w[0] without
        // another check.
        if (words.size() <= skip) return 0;
        const std::vector<std::string> w(words.begin() + static_cast<long>(skip), words.end());
        uint32_t op = 0, first = 0, second = 0, unit = 0, n = 0, m = 0;
        // The phrase is turned into an age in days. "Today" is an age equal to 0, which first
        // already holds, and "Yesterday" is an age equal to 1.
        if (w[0] == "Today") {
            op = ZOT_OP_EQ;
        } else if (w[0] == "Yesterday") {
            op = ZOT_OP_EQ;
            first = 1;
        } else if (w[0] == "More") {
            // The length is tested before w[1] to w[3] are read, and the order of the tests keeps
            // it that way. "More Than 2 Years" gives n = 2 and unit = 365, so the rule asks for an
            // age above 730 days.
            if (w.size() < 4 || w[1] != "Than" || !ParseNumber(w[2], &n) || !TimeUnit(w[3], &unit)) return 0;
            op = ZOT_OP_GT;
            first = n * unit;
        } else if (w[0][0] >= '0' && w[0][0] <= '9') {
            // A range has the form number, dash, number, unit, with the dash as a word of its own.
            // The unit applies to both ends: "2 - 4 Weeks" gives first = 14 and second = 28.
            if (w.size() < 4 || w[1] != "-" || !ParseNumber(w[0], &n) || !ParseNumber(w[2], &m) ||
                !TimeUnit(w[3], &unit))
                return 0;
            op = ZOT_OP_IN;
            first = n * unit;
            second = m * unit;
        } else if (w[0] == "in" && std::string(name).find("the Future") != std::string::npos) {
            op = ZOT_OP_FUTURE;
        } else {
            return 0;
        }
        // The rule is added only once the phrase has been understood, so a name that cannot be
        // read leaves no half-filled rule in the list.
        auto* rule = AddRule<ZOT_SearchRuleTime>(factory, rules, type);
        if (!rule) return 0;
        rule->SetRuleOperator(op);
        rule->SetFirstValue(first);
        rule->SetSecondValue(second);
        // The values were converted to days above, so the rule gets the same unit setting for
        // weeks, months and years.
        rule->SetUnit(0);
        return 1;
    });
}

int ZOT_SearchWebSrv::ClsBuildFilterDate(uint32_t mode, ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules) {
    // As in the time builder, the mode picks the rule type and the last branch stands for the
    // access date, here mode 109.
    const uint32_t type = mode == 107 ? ZOT_RULE_CDATE : mode == 108 ? ZOT_RULE_MDATE : ZOT_RULE_ADATE;
    const size_t skip = mode == 107 ? 1 : 2;
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return BuildRules(m_userConfig, selected, rules, [&](ZOT_SearchRuleFactory* factory, const char* name) {
        const std::vector<std::string> words = Words(name);
        // The words after the prefix are joined again with single blanks. A name with too few
        // words leaves rest empty, which then fails the month test below.
        std::string rest;
        for (size_t k = skip; k < words.size(); ++k)
            rest += (rest.empty() ? "" : " ") + words[k];
        const size_t dash = rest.find('-');
        const std::string monthText = rest.substr(0, dash);
        // Month 0 means that no abbreviation matched. Real months count from 1, so "Mar", at index
        // 2, becomes 3.
        uint32_t month = 0, year = 0;
        for (uint32_t k = 0; k < 12; ++k)
            if (monthText == kMonths[k]) month = k + 1;
        // The year runs from the first dash to the next one or to the end. In "Mar-2021" the dash
        // is at 3 and there is no second one; the length then comes out huge and substr cuts it at
        // the end, giving "2021". In "Mar-2021-x" the second dash is at 8, and 8 - 3 - 1 gives the
        // same four characters.
        const std::string yearText = dash == std::string::npos
                                         ? std::string()
                                         : rest.substr(dash + 1, rest.find('-', dash + 1) - dash - 1);
        if (!month || !ParseNumber(yearText, &year) || year > 9999) {
            ZOT_REPORT(5, "ZOT_SearchWebSrv::ClsBuildFilterDate: internal error");
            return 0;
        }
        auto* rule = AddRule<ZOT_SearchRuleDate>(factory, rules, type);
        if (!rule) return 0;
        rule->SetRuleOperator(ZOT_OP_EQ);
        // The category covers a whole month, so the day is passed as 0.
        rule->SetDate(year, month, 0);
        return 1;
    });
}

// A category's box carries its one spelling: a box sent back stands for the category it was shown for.
void ZOT_SearchWebSrv::TakeBackCategories(ZOT_SearchReportDisplay* display, ZOT_SearchReport* report,
                                          std::vector<std::string>* selected) {
    // The list depends on the display's filter mode, so ShowReport sets the mode before it calls
    // this. The rewritten names are the real ones, which the rule builders and the later
    // comparison with the category list both need.
    ZOT_SearchCategories* list = nullptr;
    if (selected->empty() || !display->GetCategories(report, &list) || !list) return;
    std::unordered_map<std::string, std::string> spelt; // only names that are not shown as they are
    tagZOT_CLS_CATEGORY** items = list->GetCatList();
    for (uint32_t k = 0; items && k < list->GetCatCount(); ++k) {
        if (!items[k] || !items[k]->name) continue;
        std::string shown = ZOT_ShownName(items[k]->name);
        // If two categories share one shown form, emplace keeps the first, and the posted box
        // stands for that one.
        if (shown != items[k]->name) spelt.emplace(std::move(shown), items[k]->name);
    }
    // A name without an entry stays as it was posted: either it is shown as it is, or it belongs
    // to no category of the list and is left for the rule builder to judge.
    for (std::string& name : *selected) {
        const auto found = spelt.find(name);
        if (found != spelt.end()) name = found->second;
    }
}

int ZOT_SearchWebSrv::BuildViewFilter(const ZOT_WebReportFilters::Filter& view, ZOT_SearchRuleList* rules) {
    if (view.selected.empty()) return 0;
    // The stored names are packed as if a browser had posted them, so that BuildFilter has one way
    // in for all of them. The second object only receives the names that BuildFilter gathers.
    ZOT_ConfigObj posted("filters"), chosen("selected");
    for (const std::string& name : view.selected)
        posted.AddField("filters", name.c_str(), 0);
    // The rules are initialised after they are all in the list, and only if building them
    // succeeded. A return of 1 therefore means a list that is ready for DoFilter.
    return BuildFilter(view.mode, &posted, &chosen, rules) &&
                   rules->Init(m_productConfig, m_userConfig, m_params)
               ? 1
               : 0;
}

// ---- The results page ---------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ShowReport(tagZOT_HTTP_WEB_DATA* webData,
                                 const std::shared_ptr<ZOT_SearchReport>& shared, uint32_t reportId,
                                 uint32_t mode, const char* closeUrl, const char* selfUrl) {
    // The work goes in a fixed order: read the session's filter, apply a post to it, collect
    // everything from the report under WithReport, store the filter, then either redirect or write
    // the page from the copies. Two modes meet here: the parameter mode is the rm value of the
    // report and goes into the links, while view.mode is the classification of the categories.
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_HttpRequest* request = webData->request;
    ZOT_SearchFilter filter(m_productConfig, m_userConfig, m_params);
    ZOT_SearchReportManager::DisplayPtr display;
    ZOT_SearchReport* report = shared.get();
    // The display of this very report: categories counted from another report of the id never show.
    if (!m_reportManager->GetReportDisplay(reportId, &display, shared) || !display)
        return AddErrorMessage(page, 200, 1, "Cannot get report display - %" PRIu32, reportId), 1;
    web_parts::ListPage pager = web_parts::ReadListPage(webData, RESULTS_PAGE_ROWS, RESULTS_PAGE_SIZES);
    // The asked number is kept apart from the pager, because it may turn out to be past the last
    // page once the matching rows have been counted.
    uint32_t pageNumber = pager.number;
    const uint32_t pageRows = pager.rows;

    // The filter is this session's own: what one browser sets never changes another's view.
    const std::string session = webData->sessionId;
    // The report's mode is part of the key, so reports with the same id in different modes keep
    // separate filters.
    const uint64_t filterKey = ZOT_WebReportFilters::Key(mode, reportId);
    // This is a working copy. Changes made to it below reach the session only through the Set call
    // further down.
    ZOT_WebReportFilters::Filter view = m_reportFilters.Get(session, filterKey);
    if (request->GetMethod() == ZOT_HTTP_METHOD_POST) {
        ZOT_ConfigObj* form = request->GetPostData();
        // Both values stay 0 when the form lacks the fields: 0 as a submit mode means a plain Set
        // Filter, and 0 as a filter mode is refused by the table check.
        uint32_t submitMode = 0, postedMode = 0;
        form->GetField("submit_mode", &submitMode);
        form->GetField("filter_mode", &postedMode);
        if (IsClassificationMode(postedMode)) view.mode = postedMode;
        // Each post replaces the selection as a whole, because unticked boxes are not sent and
        // could not be told from the old state otherwise. With submit mode 1 (Clear Filter) or 2
        // (another classification) it stays empty; names from one classification mean nothing in
        // another.
        view.active = 0;
        view.selected.clear();
        if (submitMode != 1 && submitMode != 2)
            for (uint32_t k = 0; form && k < form->GetFieldCount(); ++k) {
                ZOT_Field* field = nullptr;
                if (!form->GetFieldByIndex(k, &field) || !field || strcmp(field->GetName(), "filters") != 0)
                    continue;
                if (field->GetValue() && field->GetValue()[0]) view.selected.emplace_back(field->GetValue());
            }
    }

    // Count and space describe the report or the filtered part as totals, while shown is counted
    // row by row and decides the number of pages.
    uint32_t count = 0, shown = 0, totalResults = 0;
    uint64_t space = 0;
    int haveCategories = 0;
    std::string label;
    std::vector<ResultRow> rows;
    std::vector<CategoryRow> categories;
    // The category lists and the result marks are shared by every page of this report: one request at
    // a time. The display's mode is only the key of its category cache here.
    m_reportManager->WithReport(reportId, [&] {
        // This must come first: TakeBackCategories and the category table below both ask the
        // display for the list of this mode.
        display->SetFilterMode(view.mode);
        // Only posted names come in their shown form. Names read back from the session were
        // converted when they were stored.
        if (request->GetMethod() == ZOT_HTTP_METHOD_POST)
            TakeBackCategories(display.get(), report, &view.selected);
        ZOT_SearchRuleList rules(m_userConfig);
        // The rules are built anew from the stored names for each request. If that fails, the
        // selection is dropped with it, so that the page never shows ticked boxes next to
        // unfiltered results.
        view.active = BuildViewFilter(view, &rules);
        if (!view.active) view.selected.clear();
        label = report->GetLabel();
        totalResults = report->GetResultCount();
        if (view.active) {
            // The filter has to run before its totals are read and before collect looks at the
            // marks on the records.
            filter.DoFilter(report, &rules);
            display->SetFilteredResults(filter.GetFilteredResults());
            display->SetFilteredSpace(filter.GetFilteredSpace());
            count = filter.GetFilteredResults();
            space = filter.GetFilteredSpace();
        } else {
            count = report->GetResultCount();
            space = report->GetResultSpace();
        }
        // The rows of the asked page; the others are reached through the page links.
        const ZOT_SearchFilePool* pool = report->GetFilePool();
        // With nothing to show, the record count is forced to 0 and collect finishes at once
        // without touching the pool.
        const uint32_t records = count && pool ? pool->GetResultCount() : 0;
        // The lambda sees its variables by reference, so a second call after pageNumber has been
        // corrected collects the right page. It resets shown and rows first, because otherwise the
        // second run would add to the first.
        const auto collect = [&] {
            // Pages count from 1: page 3 with 50 rows starts at row 100. The product is taken in
            // 64 bits, since a large page number times the rows would not fit in 32.
            const uint64_t first = static_cast<uint64_t>(pageNumber - 1) * pageRows;
            shown = 0;
            rows.clear();
            for (uint32_t index = 0; index < records; ++index) {
                tagZOT_FILE_FIND_RESULT* record = nullptr;
                if (!report->GetResult(index, &record) || !ZOT_IsResultVisible(record)) continue;
                // The marks sit on the shared report and may come from another session's filter,
                // so they count only when this request has just run its own.
                if (view.active && record->filterMark != 1) continue;
                // Each matching record is counted, including those on other pages, because the
                // page links need the full number. Only records whose position falls on the asked
                // page are formatted.
                const uint64_t ordinal = shown++;
                if (ordinal < first || ordinal >= first + pageRows) continue;
                ResultRow row;
                row.index = index;
                // Names in their one spelling: one that is not UTF-8 reads "caf\xe9", not as another.
                row.name = ZOT_ShortShownName(record->fileName ? record->fileName : "", 30);
                const char* dir = report->GetPathHash()->GetPath(record->pathId);
                row.directory = dir ? ZOT_ShortShownName(dir, 42) : std::string();
                row.owner = OwnerName(report, record->ownerId, "NA");
                row.size = ResultsSizeText(record->size);
                row.modified = DateTimeText(record->fileDate.lastWriteTime);
                rows.push_back(std::move(row));
            }
        };
        collect();
        // A page past the last (an old link after a filter, a typed number) shows the last page.
        const uint32_t lastPage = shown ? (shown + pageRows - 1) / pageRows : 1;
        if (pageNumber > lastPage) {
            pageNumber = lastPage;
            collect();
        }
        ZOT_SearchCategories* list = nullptr;
        // The test uses the unfiltered total, so the category table remains when the filter
        // matches nothing and the user can tick something else.
        if (totalResults && display->GetCategories(report, &list) && list) {
            haveCategories = 1;
            tagZOT_CLS_CATEGORY** items = list->GetCatList();
            for (uint32_t k = 0; items && k < list->GetCatCount(); ++k) {
                if (!items[k]) continue;
                CategoryRow c;
                c.name = items[k]->name ? items[k]->name : "";
                c.count = items[k]->count;
                c.size = items[k]->size;
                // Both sides are real names here, since TakeBackCategories has already replaced
                // the shown spellings in the selection.
                c.checked = view.active && std::find(view.selected.begin(), view.selected.end(), c.name) !=
                                               view.selected.end();
                categories.push_back(std::move(c));
            }
        }
        return 0;
    });
    // A post is stored even when it leaves no active filter, or clearing would be forgotten at the
    // next request. A plain view is stored only with an active filter. The callback tells the
    // store whether another session is still open. This has to follow the WithReport block, which
    // settles the final selection.
    if (request->GetMethod() == ZOT_HTTP_METHOD_POST || view.active)
        m_reportFilters.Set(session, filterKey, view, [this](const std::string& other) {
            return m_sessions.IsOpen(other.c_str()) != 0;
        });
    // A filter post is answered with the page it changed (its first page), so that Back and reload
    // never post the form again.
    if (request->GetMethod() == ZOT_HTTP_METHOD_POST)
        return page->RedirectTo(
            "%s%s", selfUrl,
            pageRows == RESULTS_PAGE_ROWS ? "" : ("&rows=" + std::to_string(pageRows)).c_str());

    // The string must live until the page is finished, as s points into it.
    const std::string sid = ResultsHtml(webData->sessionId);
    const char* s = sid.c_str();
    // Both conditions are needed: an active filter that matches nothing must still get the form
    // below, or there would be no way to clear it from this page.
    if (count == 0 && !view.active) {
        // Nothing to filter either: the report itself is empty.
        if (!page->OpenPage(label.c_str())) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<div style='margin-top: 100px;' class='caption'>%s</div>",
                        ResultsHtml(label).c_str());
        AddMessage(page, 20, "warning_message", closeUrl, "No Search Results To Display");
        return AddPageFooter(webData);
    }
    char summary[400];
    snprintf(summary, sizeof(summary), "%" PRIu32 " Result%s, %s%s", count, count == 1 ? "" : "s",
             ResultsSizeText(space).c_str(), view.active ? " - Filter Active" : "");
    const std::string title = label + " - " + summary;
    if (!page->OpenPage(title.c_str())) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='caption'>%s</div>", ResultsHtml(title).c_str());
    if (count == 0) {
        // The filter matched nothing: say so and keep the controls that change or clear it.
        AddMessage(page, 20, "warning_message", nullptr,
                   "No Search Results To Display\nNo result falls into the ticked categories. Tick others "
                   "and Set Filter, or Clear Filter to see all results.");
    } else {
        // The header is a table of its own above the rows, so its column widths are repeated in
        // the first row of the results table to keep the two in line.
        page->AddString(
            "<table border=0 cellpadding=0 cellspacing=0 class='search_results_header'><tr>"
            "<th width=220>Name</th><th>Directory</th><th width=120>User Name</th><th width=120>Size</th>"
            "<th width=172>Last Modified</th></tr></table>");
        page->AddString("<div class='search_results'><table border=0 cellpadding=0 cellspacing=0 "
                        "class='search_results'>");
        // The rows are gathered in one string and written with a single call. The reserve is an
        // estimate of 400 bytes a row and not a limit.
        std::string body;
        body.reserve(rows.size() * 400);
        for (size_t k = 0; k < rows.size(); ++k) {
            const ResultRow& row = rows[k];
            const bool first = k == 0;
            // Only the first row carries widths; the rows after it follow the columns it sets.
            const auto w = [first](const char* width) {
                return first ? std::string(" width=") + width : std::string();
            };
            // The fixed buffer takes only the class, the session id and numbers. File names,
            // directories and owners are appended to the string instead, where their length does
            // not matter.
            char head[600];
            snprintf(head, sizeof(head),
                     "<tr class='%s'><td%s><a href='search_result?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32
                     "&result=%" PRIu32 "'>",
                     ResultsRowClass(k, rows.size()), w("220").c_str(), s, reportId, mode, row.index);
            body += head;
            body += ResultsHtml(row.name) + "</a></td><td>" + ResultsHtml(row.directory) + "</td><td" +
                    w("120") + ">" + ResultsHtml(row.owner) + "</td><td" + w("120") + ">" +
                    ResultsHtml(row.size) + "</td><td" + w("172") + ">" + ResultsHtml(row.modified) +
                    "</td></tr>\n";
        }
        // The text goes in as an argument and not as the format, because file names may contain
        // percent signs.
        page->AddString("%s", body.c_str());
        page->AddString("</table></div>");
    }
    // Page links stay on this page's own route, so that Close still leads where it did.
    pager.number = pageNumber;
    // Fit gets the number of matching rows in the report, not the rows on this page, after the
    // corrected page number has been set.
    pager.Fit(shown);
    web_parts::AddPager(page, selfUrl, "Results", pager, RESULTS_PAGE_SIZES, RESULTS_PAGER_RADIUS);

    // The token is held no longer than needed: it is built, written into the hidden field and
    // wiped straight after. OPENSSL_cleanse is used because a compiler may drop a plain memset on
    // a buffer that is not read again.
    char token[260] = "";
    BuildPostToken(webData, token, sizeof(token), nullptr);
    // A page size other than the default travels in the form's address, so the redirect after the
    // post can keep it.
    page->AddString("<form method='POST' action='%s%s'>", selfUrl,
                    pageRows == RESULTS_PAGE_ROWS ? "" : ("&rows=" + std::to_string(pageRows)).c_str());
    page->AddString("<input type=hidden name='token' value='%s'>", token);
    OPENSSL_cleanse(token, sizeof(token));
    // 0 stands for a plain Set Filter. The selector and the Clear Filter button carry 2 and 1, the
    // two values for which ShowReport ignores the ticked boxes.
    page->AddString("<input type=hidden name='submit_mode' value='0'>");
    if (haveCategories) {
        page->AddString(
            "<table border=0 cellpadding=0 cellspacing=0 class='filters_header'><tr><th width=28></th>"
            "<th>%s</th><th width=128>Disk Space</th><th width=72>Results</th><th width=100></th></tr>"
            "</table>",
            Headline(view.mode));
        page->AddString("<div class='filters'><table border=0 cellpadding=0 cellspacing=0 class='filters'>");
        for (size_t k = 0; k < categories.size(); ++k) {
            const CategoryRow& c = categories[k];
            const bool first = k == 0;
            const auto w = [first](const char* width) {
                return first ? std::string(" width=") + width : std::string();
            };
            // The bar shows the category's share of the whole report, whatever the filter: 50 of
            // 200 results give 0.25 * 74 = 18.5, cut to 18 pixels. The test on the total also
            // keeps the division away from 0.
            const long bar = c.count && totalResults
                                 ? static_cast<long>(static_cast<double>(c.count) / totalResults * 74.0)
                                 : 0;
            // The box carries the full shown name, because TakeBackCategories looks it up in that
            // form. The visible text in the next cell is shortened to 40 and would not be enough
            // to find the category again.
            page->AddString("<tr class='%s'><td%s><input type='checkbox' name='filters' value='%s'%s></td>",
                            ResultsRowClass(k, categories.size()), w("28").c_str(),
                            ResultsHtml(ZOT_ShownName(c.name)).c_str(), c.checked ? " checked" : "");
            page->AddString("<td>%s</td><td%s>%s</td><td%s>%" PRIu32 "</td>",
                            ResultsHtml(ZOT_ShortShownName(c.name, 40)).c_str(), w("128").c_str(),
                            ResultsHtml(ResultsSizeText(c.size)).c_str(), w("72").c_str(), c.count);
            page->AddString("<td%s><div class='pbar' style='width: %ldpx;'></div></td></tr>", w("84").c_str(),
                            bar);
        }
        page->AddString("</table></div>");
    }
    page->AddString("<div class='filter_control'>");
    // The rm in this link is the report's mode, not the classification chosen in the selector
    // below.
    page->AddString("<input type='button' value='Save Report' data-href='save_report?sid=%s&rid=%" PRIu32
                    "&rm=%" PRIu32 "'>",
                    s, reportId, mode);
    page->AddString("<select name='filter_mode' class='filter_control' data-submit-mode='2'>");
    for (const ModeInfo& info : kModes)
        page->AddString("<option value='%" PRIu32 "'%s>%s</option>", info.mode,
                        info.mode == view.mode ? " selected" : "", info.option);
    page->AddString("</select>");
    page->AddString("<input type=submit value='Set Filter'>");
    page->AddString("<input type='button' value='Clear Filter' data-submit-mode='1'>");
    page->AddString("<input type='button' value='Properties' data-href='report_details?sid=%s&rid=%" PRIu32
                    "&rm=%" PRIu32 "'>",
                    s, reportId, mode);
    page->AddString("<input type='button' value='Close' data-href='%s'>", closeUrl);
    page->AddString("</div></form>");
    return AddPageFooter(webData);
}

int ZOT_SearchWebSrv::ViewReport(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t reportId = 0, mode = 0;
    // The comma drops the result of the message call, so the method returns 1 once the error page
    // has been added. The same form is used for the other early exits.
    if (!webData->urlParams->GetField("rid", &reportId))
        return AddErrorMessage(page, 200, 1, "Report ID is missing - %" PRIu32, static_cast<uint32_t>(0)), 1;
    // The parameter is optional: when it is missing, mode stays 0 and the id is checked against
    // the index below.
    webData->urlParams->GetField("rm", &mode);
    // An id the index does not know is the user's mistake, not a fault of the server: 404, nothing logged.
    if (mode > 1 || (mode == 0 && !m_reportManager->IsReportExists(0, reportId)))
        return webData->response->SetStatus(404),
               AddErrorMessage(page, 200, 1, "Cannot access report - %" PRIu32, reportId), 1;
    // The shared pointer keeps the report alive until ShowReport has finished with it.
    ZOT_SearchReportManager::ReportPtr report;
    uint32_t error = 0;
    std::string reason;
    if (!m_reportManager->GetReport(mode, reportId, &report, &error, &reason) || !report)
        return AddErrorMessage(page, 200, 1, "%s", reason.c_str()), 1;
    char closeUrl[300];
    snprintf(closeUrl, sizeof(closeUrl), "view_reports?sid=%s&rm=%" PRIu32,
             ResultsHtml(webData->sessionId).c_str(), mode);
    // The address must already contain a question mark and parameters, since ShowReport appends
    // "&rows=" to it. It leaves out the page number, so the redirect after a filter post lands on
    // the first page.
    char selfUrl[300];
    snprintf(selfUrl, sizeof(selfUrl), "view_report?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32,
             ResultsHtml(webData->sessionId).c_str(), reportId, mode);
    return ShowReport(webData, report, reportId, mode, closeUrl, selfUrl);
}

int ZOT_SearchWebSrv::CommandResults(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    // All three start as not set, so the message for an unknown command shows that value when cid
    // was missing altogether.
    uint32_t commandId = kResultsNoId, taskId = kResultsNoId, reportId = kResultsNoId;
    const int given = webData->urlParams->GetField("cid", &commandId);
    bool found = false;
    if (given) {
        // The ids are copied while the configuration and the command list are held, and the
        // command pointer is not used after the block. Both are released at its end, before the
        // task and report managers are called.
        const ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (commands->GetCommand(commandId, &command) && command) {
            found = true;
            taskId = command->GetLastTaskId();
            reportId = command->GetLastReportId();
        }
    }
    if (!found)
        return webData->response->SetStatus(404),
               AddErrorMessage(page, 200, 1, "Invalid command ID - %" PRIu32, commandId), 1;
    const std::string sid = ResultsHtml(webData->sessionId);
    char back[300];
    snprintf(back, sizeof(back), "command?sid=%s&cid=%" PRIu32, sid.c_str(), commandId);
    // While the command's last task is in one of these four states the page asks the user to wait,
    // even if an older report exists, so that its results are not taken for those of the current
    // run.
    if (taskId != kResultsNoId) {
        const uint32_t status = m_taskManager->GetTaskStatus(taskId);
        if (status == 10 || status == 11 || status == 12 || status == 14)
            return AddMessage(page, 200, "error_message", back, "Please Wait, Operation In Progress ..."), 1;
    }
    ZOT_SearchReportInfo info;
    // The report is looked up before it is loaded. A last report that is no longer known then
    // leads to the plain message at the end, while one that is known but fails to load gives its
    // reason.
    if (reportId != kResultsNoId && m_reportManager->GetReportInfo(0, reportId, &info)) {
        ZOT_SearchReportManager::ReportPtr report;
        uint32_t error = 0;
        std::string reason;
        if (!m_reportManager->GetReport(0, reportId, &report, &error, &reason) || !report)
            return AddErrorMessage(page, 200, 1, "%s", reason.c_str()), 1;
        char closeUrl[300];
        snprintf(closeUrl, sizeof(closeUrl), "status?sid=%s", sid.c_str());
        char selfUrl[300];
        // The address names the command and not the report, so each page link and filter post
        // looks up the last report again. After a new run the same address shows the new report.
        snprintf(selfUrl, sizeof(selfUrl), "command_results?sid=%s&cid=%" PRIu32, sid.c_str(), commandId);
        return ShowReport(webData, report, reportId, 0, closeUrl, selfUrl);
    }
    return AddMessage(page, 200, "info_message", back, "No file search results to display."), 1;
}

int ZOT_SearchWebSrv::ViewSearchResult(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t reportId = 0, mode = 0, index = 0;
    if (!webData->urlParams->GetField("rid", &reportId))
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::ViewSearchResult: Report ID is missing."), 1;
    webData->urlParams->GetField("rm", &mode);
    ZOT_SearchReportManager::ReportPtr report;
    uint32_t error = 0;
    std::string reason;
    if (mode > 1 || (mode == 0 && !m_reportManager->IsReportExists(0, reportId)))
        return webData->response->SetStatus(404),
               AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::ViewSearchResult: Cannot access report - %" PRIu32,
                               reportId),
               1;
    // A report that is there but does not load says why.
    if (!m_reportManager->GetReport(mode, reportId, &report, &error, &reason) || !report)
        return AddErrorMessage(page, 200, 1, "%s", reason.c_str()), 1;
    // The index is asked for only after the report has loaded, so a request lacking both a valid
    // report and an index is answered with the report's error.
    if (!webData->urlParams->GetField("result", &index))
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::ViewSearchResult: Result index is missing."),
               1;
    // Two flags carry the outcome out of the lambda, because the cases are answered differently: a
    // result that cannot be read gives status 404, while one without a file name gives an error
    // message only.
    int readable = 0, named = 0;
    // The labels are string literals and can be kept as pointers. The values are copies, so the
    // page can be written after the report has been released.
    std::vector<std::pair<const char*, std::string>> rows;
    m_reportManager->WithReport(reportId, [&] {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        // A deleted result is treated like one that does not exist, so an old link to it ends in
        // the 404 answer.
        if (!report->GetResult(index, &record) || !record || record->state == ZOT_RESULT_DELETED) return 0;
        readable = 1;
        if (!record->fileName) return 0;
        named = 1;
        // A path that is not in the table leaves the directory empty and does not stop the page.
        const char* dir = report->GetPathHash()->GetPath(record->pathId);
        rows.emplace_back("File Name", ZOT_ShownName(record->fileName));
        rows.emplace_back("Directory", ZOT_ShownName(dir ? dir : ""));
        rows.emplace_back("File Size", ResultsSizeText(record->size));
        rows.emplace_back("Created", DateTimeText(record->fileDate.creationTime));
        rows.emplace_back("Last Modified", DateTimeText(record->fileDate.lastWriteTime));
        rows.emplace_back("Last Accessed", DateTimeText(record->fileDate.lastAccessTime));
        rows.emplace_back("File Owner", OwnerName(report.get(), record->ownerId, "Unknown"));
        return 0;
    });
    if (!readable)
        return webData->response->SetStatus(404),
               AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::ViewSearchResult: Cannot access result %" PRIu32
                               " in report %" PRIu32,
                               index, reportId),
               1;
    if (!named)
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::ViewSearchResult: Invalid file name in result %" PRIu32
                               " in report %" PRIu32,
                               index, reportId),
               1;
    if (!page->OpenPage("Search Result Properties")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='caption'>Search Result Properties</div>");
    page->AddString("<table border=0 cellpadding=0 cellspacing=0 class='results' width=600>"
                    "<tr><th width=120>Property</th><th>Value</th></tr>");
    // Values are escaped here, at the moment of writing, and the list keeps them as plain text.
    // The labels are fixed texts from this method and need no escaping.
    for (const auto& [name, value] : rows)
        page->AddString("<tr><td>%s</td><td>%s</td></tr>", name, ResultsHtml(value).c_str());
    page->AddString("</table><div class='toolbar'><input type='button' value='Close' data-back='1'></div>");
    return AddPageFooter(webData);
}
