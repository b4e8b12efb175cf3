// ZOT_WebPageParts: small pieces that the status, run and console pages share — the command id of a
// request, the form token field, row classes and the snapshot of one command.
#pragma once

#include "libqel/http/ZOT_HttpWebData.h"
#include "trovsrs/web/ZOT_WebCommandStatus.h"

#include <cstdint>
#include <string>
#include <vector>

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

} // namespace web_parts
