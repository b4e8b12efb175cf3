/*
 * Checks the texts and icons that a command's row shows, built either from the fields of a status
 * object or from a status code. A field that is missing or cannot be used turns the whole text
 * into "NA", so no half-filled text appears. A code without a meaning of its own still gets a text
 * and an icon.
 */
#include "trovsrc/window/ZOT_CommandRowText.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"

#include <gtest/gtest.h>

#include <string>

namespace command_row_text_test {

// The expected size comes from ZOT_FormatSize itself, so the table below tests the wording and the
// line break but not how sizes are written.
std::string Size(uint64_t bytes) {
    char text[260];
    EXPECT_TRUE(ZOT_FormatSize(bytes, text, sizeof(text)));
    return text;
}

TEST(CommandRowText, ResultsAndLastSearchTexts) {
    struct Case {
        const char* name;
        const char* count;
        const char* space;
        std::string results;
    };
    // The count decides the form: "0" gives "No Results" without a size line even though 123 bytes
    // are present, and "1" drops the plural.
    const Case cases[] = {
        {"one result, no plural", "1", "2048", "1 Result\n" + Size(2048)},
        {"several results", "7", "5000000", "7 Results\n" + Size(5000000)},
        {"zero with space present", "0", "123", "No Results"},
        {"count without space", "3", nullptr, "NA"},
        {"space without count", nullptr, "3", "NA"},
        {"count not a number", "many", "3", "NA"},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj status("1");
        // A null in the table leaves the field out altogether, which is a different case from a
        // field that is there but holds no number, such as "many".
        if (c.count) status.AddField("ResultCount", c.count);
        if (c.space) status.AddField("ResultSpace", c.space);
        EXPECT_EQ(ZOT_CommandRowText::GetResultsText(&status), c.results) << c.name;
    }

    ZOT_ConfigObj both("1");
    both.AddField("LastStartDate", "2026/12/15");
    both.AddField("LastStartTime", "10:20:30");
    EXPECT_EQ(ZOT_CommandRowText::GetLastSearchText(&both), "2026/12/15\n10:20:30");
    // An empty time counts like a missing one, and the date that is present is not shown alone.
    ZOT_ConfigObj emptyTime("1");
    emptyTime.AddField("LastStartDate", "2026/12/15");
    emptyTime.AddField("LastStartTime", "");
    EXPECT_EQ(ZOT_CommandRowText::GetLastSearchText(&emptyTime), "NA");
    ZOT_ConfigObj none("1");
    EXPECT_EQ(ZOT_CommandRowText::GetLastSearchText(&none), "NA");
}

TEST(CommandRowText, StatusTextsAndIcons) {
    struct Case {
        uint32_t code;
        const char* text;
        const char* icon;
    };
    // Several codes share an icon, so the icon alone does not identify a status: 0 and 24 both
    // show the errors picture, 17 and 22 the warning one. Code 13 and the largest 32-bit value
    // fall back to the invalid text with the icon that Idle also uses.
    const Case cases[] = {
        {0, "Failed", ":/images/search_errors_48px.png"},
        {1, "Completed", ":/images/search_ready_48px.png"},
        {10, "Idle", ":/images/search_command_48px.png"},
        {11, "Running", ":/images/search_task_48px.png"},
        {12, "Paused", ":/images/search_paused_48px.png"},
        {13, "Invalid Command Status", ":/images/search_command_48px.png"},
        {14, "Pending", ":/images/search_pending_48px.png"},
        {17, "Canceled", ":/images/search_warning_48px.png"},
        {22, "Completed With Errors", ":/images/search_warning_48px.png"},
        {24, "Aborted", ":/images/search_errors_48px.png"},
        {0xFFFFFFFFu, "Invalid Command Status", ":/images/search_command_48px.png"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ZOT_CommandRowText::GetStatusString(c.code), c.text) << c.code;
        EXPECT_STREQ(ZOT_CommandRowText::GetStatusIcon(c.code), c.icon) << c.code;
    }
}

} // namespace command_row_text_test
