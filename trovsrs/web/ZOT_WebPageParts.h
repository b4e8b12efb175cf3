// ZOT_WebPageParts: small pieces that the status, run and console pages share — the command id of a
// request, the form token field, row classes and the snapshot of one command.
#pragma once

#include "libqel/http/ZOT_HttpWebData.h"
#include "trovsrs/web/ZOT_WebCommandStatus.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ZOT_HttpPage;
class ZOT_SearchConfigUser;
class ZOT_SearchWebSrv;

namespace web_parts {

// What a page shows of one command, read under the configuration's lock and used after it.
struct CommandView {
    uint32_t id = 0xFFFFFFFF;
    std::string name;      // the full name
    std::string shortName; // shortened to 40 characters
    std::string inputs;    // the input description
    tagZOT_WEB_COMMAND_STATUS status;
};

// The "cid" of the URL. *shown gets the number read (0 when absent or not a number, as the messages
// show it); the result is the id to look up, 0xFFFFFFFF when absent or not a number, so that a request
// without an id never reaches the command that happens to have id 0.
uint32_t ReadCommandId(const tagZOT_HTTP_WEB_DATA* webData, uint32_t* shown);

// Reads the command with the id into *view (inputs described with inputLimit paths). Takes the user
// configuration's lock for the read only. 0 when no command has the id.
int ReadCommand(ZOT_SearchWebSrv* web, ZOT_SearchConfigUser* config, uint32_t id, uint32_t inputLimit,
                CommandView* view);
// The same as saved: while a change that may touch the commands is being saved, after its save (a
// command it adds is not there before, a renamed one has its old name). Taken holding no lock.
int ReadSavedCommand(ZOT_SearchWebSrv* web, ZOT_SearchConfigUser* config, uint32_t id, uint32_t inputLimit,
                     CommandView* view);

// The hidden field that carries the session's form token.
std::string TokenField(ZOT_SearchWebSrv* web, tagZOT_HTTP_WEB_DATA* webData);

// Row classes of a list: "qvr" for the only row, first for the first, "lr" for the last, middle
// between.
const char* RowClass(uint32_t index, uint32_t count, const char* first, const char* middle);

// The session id as it goes into markup.
std::string Sid(const tagZOT_HTTP_WEB_DATA* webData);

// A number typed into a form: decimal digits only (blanks around allowed), from low to high. 0 for a
// sign, another character, an empty text or a value out of the range, which a form refuses with
// NumberRangeText.
int ParseFormNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t* value);
// "<field> must be a whole number from <low> to <high>."
std::string NumberRangeText(const char* field, uint32_t low, uint32_t high);

// The page numbers a pager of pages pages shows around page current (1-based): the first, the last and
// those within radius of the current one, in order, with 0 where numbers are left out. A gap of a single
// page shows that page instead.
std::vector<uint32_t> PagerWindow(uint32_t pages, uint32_t current, uint32_t radius);

// One page of a long list, as the address asks for it: "page" (1-based) and "rows", one of the sizes
// offered (any other number is the default). Whole lists are slow to show in a browser.
struct ListPage {
    uint32_t number = 1;      // the page shown, from 1 to Pages()
    uint32_t rows = 0;        // rows per page
    uint32_t defaultRows = 0; // rows per page when the address names none
    size_t count = 0;         // rows in the whole list
    size_t from = 0, to = 0;  // the rows on the page: [from, to)

    [[nodiscard]] uint32_t Pages() const;
    // The rows of the list of count rows on the page asked for; a page past the last shows the last.
    void Fit(size_t listCount);
};
// The page the address asks for (Fit gives its rows); the bool: whether it named "page" or "rows".
ListPage ReadListPage(const tagZOT_HTTP_WEB_DATA* webData, uint32_t defaultRows,
                      std::span<const uint32_t> sizes, bool* asked = nullptr);
// The line under a list of several pages, or of a size other than the default: "<noun> 101 - 200 of 5000:"
// with links to the first, the last and nearby pages, then "<noun> per page:" with the sizes. Links go to
// self (an address with its query already started) plus "&page=" and "&rows=".
void AddPager(ZOT_HttpPage* page, const char* self, const char* noun, const ListPage& list,
              std::span<const uint32_t> sizes, uint32_t radius);

} // namespace web_parts
