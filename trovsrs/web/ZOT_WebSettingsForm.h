// ZOT_WebSettingsForm: small pieces the settings pages share — strict numbers, escaping, the Save and
// Cancel buttons, and the parts of a configuration that a restore replaces whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ZOT_HttpPage;
class ZOT_SearchConfigUser;

class ZOT_WebSettingsForm {
public:
    // The style sheet of the settings pages, beside the main one.
    static constexpr const char* STYLE_SHEET = "resources/settings.css";

    // A decimal number of digits only (1 to 10 of them). false for anything else, empty included.
    static bool ParseNumber(std::string_view text, uint64_t* value);
    // Why the server could not keep its files in the folder path, or "" when it can: an absolute path
    // without a ".." component, of a folder that exists and in which the server can make a file (one is
    // made and removed again). Whose the folder is, ZOT_ServerFolders decides.
    static std::string FolderFault(const std::string& path);
    // HTML escaping of a text that may be null.
    static std::string Esc(const char* text);
    static std::string Esc(const std::string& text);
    // "Save" (submit) and "Cancel" (back to the settings menu) in the form's toolbar.
    static void AddSaveCancel(ZOT_HttpPage* page, const char* sessionId);
    // Makes every plug-in file that a restored configuration names the file of that base name in the
    // plug-ins folder (a name without one is left empty, to be found by module name there).
    static void ConfinePlugins(ZOT_SearchConfigUser* config, const char* pluginsDir);
};
