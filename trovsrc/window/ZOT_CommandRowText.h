// ZOT_CommandRowText: the texts and icons of one row of the command list, from a command's status
// object of the server's poll.
#pragma once

#include <cstdint>
#include <string>

class ZOT_ConfigObj;

class ZOT_CommandRowText {
public:
    // "Failed", "Completed", ... ; "Invalid Command Status" for a code without a text.
    [[nodiscard]] static const char* GetStatusString(uint32_t status);
    // The 48-pixel resource icon of the status.
    [[nodiscard]] static const char* GetStatusIcon(uint32_t status);
    // "date\ntime" when both are present and not empty, else "NA".
    [[nodiscard]] static std::string GetLastSearchText(const ZOT_ConfigObj* status);
    // "N Result(s)\nsize", "No Results" for a count of 0, "NA" without count and space.
    [[nodiscard]] static std::string GetResultsText(const ZOT_ConfigObj* status);
};
