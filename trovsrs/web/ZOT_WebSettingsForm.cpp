#include "trovsrs/web/ZOT_WebSettingsForm.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpPage.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

bool ZOT_WebSettingsForm::ParseNumber(std::string_view text, uint64_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = number;
    return true;
}

std::string ZOT_WebSettingsForm::Esc(const char* text) {
    return ZOT_EscapeHtml(text ? text : "");
}

std::string ZOT_WebSettingsForm::Esc(const std::string& text) {
    return ZOT_EscapeHtml(text);
}

void ZOT_WebSettingsForm::AddSaveCancel(ZOT_HttpPage* page, const char* sessionId) {
    page->AddString("<div class='toolbar'><center><input type='submit' value='Save'>"
                    "<input type='button' value='Cancel' data-href='settings?sid=%s'></center></div>",
                    Esc(sessionId).c_str());
}

void ZOT_WebSettingsForm::ClearRestoredParts(ZOT_SearchConfigUser* config) {
    config->GetCommandList()->ClearAll();
    config->GetPeriodicJobs()->ClearAll();
    config->GetNetShares()->ClearAll();
    config->GetCustomRules()->ClearAll();
    config->GetSpaceMonitors()->ClearAll();
    config->GetSoundList()->ClearAll();
}
