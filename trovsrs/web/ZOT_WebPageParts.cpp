/*
 * Helpers that read a request's fields, copy out one command and write list markup. ReadCommandId
 * turns the address into an id, and ReadCommand copies what a page shows into a CommandView under
 * the configuration's mutex, so no command pointer leaves the lock. A long list goes through
 * ReadListPage, then Fit with the list's length, then AddPager, which relies on the fitted numbers
 * and takes its page links from PagerWindow.
 */
#include "trovsrs/web/ZOT_WebPageParts.h"

#include "libkor/base/ZOT_Number.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/http/ZOT_HttpPage.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include <algorithm>
#include <cinttypes>

namespace web_parts {

uint32_t ReadCommandId(const tagZOT_HTTP_WEB_DATA* webData, uint32_t* shown) {
    char text[260] = "";
    uint32_t id = 0;
    const bool read = webData->urlParams && webData->urlParams->GetField("cid", text, sizeof(text)) &&
                      ZOT_ParseUInt32(text, &id);
    // "cid=0" and a missing cid both show 0; only the result tells them apart, 0 against
    // 0xFFFFFFFF.
    if (shown) *shown = read ? id : 0;
    return read ? id : 0xFFFFFFFF;
}

int ReadCommand(ZOT_SearchWebSrv* web, ZOT_SearchConfigUser* config, uint32_t id, uint32_t inputLimit,
                CommandView* view) {
    if (id == 0xFFFFFFFF) return 0;
    // Held until the return, because command is used up to the status call; the view gets copies
    // of its texts.
    ZOT_MutexLock owner(*config->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    if (!config->GetCommandList()->GetCommand(id, &command) || !command) return 0;
    view->id = id;
    view->name = command->GetName();
    char text[260] = "";
    ZOT_BuildShortName(command->GetName(), 40, text, sizeof(text));
    view->shortName = text;
    QEL_Command::BuildInputDescription(command->GetInputs(), inputLimit, text, sizeof(text));
    view->inputs = text;
    // The view's texts are already filled here, even when this result is 0.
    return web->GetCommandStatus(command, &view->status);
}

int ReadSavedCommand(ZOT_SearchWebSrv* web, ZOT_SearchConfigUser* config, uint32_t id, uint32_t inputLimit,
                     CommandView* view) {
    // Must come before ReadCommand takes the configuration's mutex, and lives until that read is
    // done.
    const ZOT_ConfigPartsRead saved(config, ZOT_CHANGE_COMMANDS);
    return ReadCommand(web, config, id, inputLimit, view);
}

std::string TokenField(ZOT_SearchWebSrv* web, tagZOT_HTTP_WEB_DATA* webData) {
    return "<input type=hidden name='token' value='" + ZOT_EscapeHtml(web->BuildFormToken(webData).c_str()) +
           "'>";
}

const char* RowClass(uint32_t index, uint32_t count, const char* first, const char* middle) {
    // Tested first: a single row is also row 0 and would otherwise get the class of a first row.
    if (count == 1) return "qvr";
    if (index == 0) return first;
    if (index + 1 == count) return "lr";
    return middle;
}

std::string Sid(const tagZOT_HTTP_WEB_DATA* webData) {
    return ZOT_EscapeUrlComponent(webData->sessionId);
}

int ParseFormNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t* value) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return 0;
    const size_t end = text.find_last_not_of(" \t") + 1;
    uint64_t number = 0;
    // Blanks are trimmed only at the ends, so " 12 " gives 12 while "1 2" is refused.
    for (size_t k = begin; k < end; ++k) {
        const char c = text[k];
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        // Checked at each digit, so number never exceeds a 32-bit high before the next
        // multiplication and cannot overflow 64 bits, however long the text. Leading zeros pass:
        // "007" is 7.
        if (number > high) return 0;
    }
    if (number < low) return 0;
    *value = static_cast<uint32_t>(number);
    return 1;
}

std::string NumberRangeText(const char* field, uint32_t low, uint32_t high) {
    return std::string(field) + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ".";
}

// With 20 pages, current 10 and radius 2 the result is 1, 0, 8, 9, 10, 11, 12, 0, 20.
std::vector<uint32_t> PagerWindow(uint32_t pages, uint32_t current, uint32_t radius) {
    std::vector<uint32_t> shown;
    if (pages == 0) return shown;
    current = std::clamp(current, 1u, pages);
    // Both bounds compare before they add or subtract, since current - radius or current + radius
    // could wrap around in unsigned arithmetic.
    const uint32_t low = current > radius ? current - radius : 1;
    const uint32_t high = pages - current > radius ? current + radius : pages;
    const auto add = [&shown](uint32_t p) {
        if (!shown.empty()) {
            const uint32_t last = shown.back();
            // The window may already hold page 1 or the last page; a repeated number is dropped
            // here.
            if (p <= last) return;
            // A gap of one page would hide no more than its "..." takes: the page is shown instead.
            if (p == last + 2) shown.push_back(last + 1);
            // last is still the value from before the push above, so a filled gap gets no 0: after
            // 1, page 3 adds 2 and 3, while page 4 adds 0 and 4.
            if (p > last + 2) shown.push_back(0);
        }
        shown.push_back(p);
    };
    add(1);
    // The counter has 64 bits because a 32-bit one would wrap and never end if high were
    // 4294967295.
    for (uint64_t p = low; p <= high; ++p)
        add(static_cast<uint32_t>(p));
    add(pages);
    return shown;
}

uint32_t ListPage::Pages() const {
    // An empty list still has one page, so Fit's clamp keeps a valid range; rows of 0 must not
    // reach the division.
    if (count == 0 || rows == 0) return 1;
    return static_cast<uint32_t>(std::min<size_t>((count + rows - 1) / rows, UINT32_MAX));
}

void ListPage::Fit(size_t listCount) {
    // The order matters: Pages() reads count, and from needs the clamped number. With 250 rows,
    // 100 per page and page 9 asked for, number becomes 3, from 200 and to 250.
    count = listCount;
    number = std::clamp(number, 1u, Pages());
    from = std::min(static_cast<size_t>(number - 1) * rows, count);
    to = std::min(from + rows, count);
}

ListPage ReadListPage(const tagZOT_HTTP_WEB_DATA* webData, uint32_t defaultRows,
                      std::span<const uint32_t> sizes, bool* asked) {
    ListPage list;
    list.rows = list.defaultRows = defaultRows;
    uint32_t number = 0, rows = 0;
    const bool hasPage = webData->urlParams && webData->urlParams->GetField("page", &number);
    const bool hasRows = webData->urlParams && webData->urlParams->GetField("rows", &rows);
    if (asked) *asked = hasPage || hasRows;
    // Page 0 keeps the default of 1. A number past the end stays until Fit, as the list's length
    // is not known here.
    if (hasPage && number) list.number = number;
    if (hasRows && std::find(sizes.begin(), sizes.end(), rows) != sizes.end()) list.rows = rows;
    return list;
}

void AddPager(ZOT_HttpPage* page, const char* self, const char* noun, const ListPage& list,
              std::span<const uint32_t> sizes, uint32_t radius) {
    const uint32_t pages = list.Pages();
    // A single page still gets the line when its size is not the default, so the reader can switch
    // back.
    if (pages < 2 && list.rows == list.defaultRows) return;
    const std::string rowsParam =
        list.rows == list.defaultRows ? std::string() : "&rows=" + std::to_string(list.rows);
    page->AddString("<div class='result_pages'>");
    if (pages > 1) {
        page->AddString("%s %zu - %zu of %zu:", noun, list.from + 1, list.to, list.count);
        // The first and the last page and a window around this one: a long list keeps one line.
        for (uint32_t p : PagerWindow(pages, list.number, radius)) {
            if (p == 0)
                page->AddString(" <span class='page_gap'>&hellip;</span>");
            else if (p == list.number)
                page->AddString(" <b>%" PRIu32 "</b>", p);
            else
                page->AddString(" <a href='%s&page=%" PRIu32 "%s'>%" PRIu32 "</a>", self, p,
                                rowsParam.c_str(), p);
        }
    }
    page->AddString(" <span class='page_sizes'>%s per page:", noun);
    // Size links carry no page number, so a new size starts at page 1.
    for (uint32_t size : sizes) {
        if (size == list.rows)
            page->AddString(" <b>%" PRIu32 "</b>", size);
        else
            page->AddString(" <a href='%s&rows=%" PRIu32 "'>%" PRIu32 "</a>", self, size, size);
    }
    page->AddString("</span></div>");
}

} // namespace web_parts
