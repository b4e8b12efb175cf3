#include "trovsrs/web/ZOT_WebPageParts.h"

#include "libkor/base/ZOT_Number.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/QEL_Command.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include <algorithm>

namespace web_parts {

uint32_t ReadCommandId(const tagZOT_HTTP_WEB_DATA* webData, uint32_t* shown) {
    char text[260] = "";
    uint32_t id = 0;
    const bool read = webData->urlParams && webData->urlParams->GetField("cid", text, sizeof(text)) &&
                      ZOT_ParseUInt32(text, &id);
    if (shown) *shown = read ? id : 0;
    return read ? id : 0xFFFFFFFF;
}

int ReadCommand(ZOT_SearchWebSrv* web, ZOT_SearchConfigUser* config, uint32_t id, uint32_t inputLimit,
                CommandView* view) {
    if (id == 0xFFFFFFFF) return 0;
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
    return web->GetCommandStatus(command, &view->status);
}

int ReadSavedCommand(ZOT_SearchWebSrv* web, ZOT_SearchConfigUser* config, uint32_t id, uint32_t inputLimit,
                     CommandView* view) {
    const ZOT_ConfigPartsRead saved(config, ZOT_CHANGE_COMMANDS);
    return ReadCommand(web, config, id, inputLimit, view);
}

std::string TokenField(ZOT_SearchWebSrv* web, tagZOT_HTTP_WEB_DATA* webData) {
    return "<input type=hidden name='token' value='" + ZOT_EscapeHtml(web->BuildFormToken(webData).c_str()) +
           "'>";
}

const char* RowClass(uint32_t index, uint32_t count, const char* first, const char* middle) {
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
    for (size_t k = begin; k < end; ++k) {
        const char c = text[k];
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<uint64_t>(c - '0');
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

std::vector<uint32_t> PagerWindow(uint32_t pages, uint32_t current, uint32_t radius) {
    std::vector<uint32_t> shown;
    if (pages == 0) return shown;
    current = std::clamp(current, 1u, pages);
    const uint32_t low = current > radius ? current - radius : 1;
    const uint32_t high = pages - current > radius ? current + radius : pages;
    const auto add = [&shown](uint32_t p) {
        if (!shown.empty()) {
            const uint32_t last = shown.back();
            if (p <= last) return;
            // A gap of one page would hide no more than its "..." takes: the page is shown instead.
            if (p == last + 2) shown.push_back(last + 1);
            if (p > last + 2) shown.push_back(0);
        }
        shown.push_back(p);
    };
    add(1);
    for (uint64_t p = low; p <= high; ++p)
        add(static_cast<uint32_t>(p));
    add(pages);
    return shown;
}

} // namespace web_parts
