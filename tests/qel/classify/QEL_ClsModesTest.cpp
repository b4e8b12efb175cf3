/*
 * Compares the two functions that turn a classification mode number into a caption, one for the
 * classifier and one for category reports. A table gives the exact text for each listed mode, and
 * a sweep over neighbouring numbers then confirms where the two functions part.
 */
#include "libqel/classify/QEL_ClsModes.h"

#include <gtest/gtest.h>

#include <string>

// Both caption tables over the whole range and its edges; they differ only at 101, 114 and 122.
TEST(QEL_ClsModes, CaptionTables) {
    struct Case {
        uint32_t mode;
        const char* classifier;
        const char* catReport;
    };
    // "Category" doubles as the answer for numbers without a caption of their own, such as 99,
    // 135, 0 and 0xFFFFFFFF, so callers get a usable text for out-of-range modes too.
    const Case cases[] = {
        {99, "Category", "Category"},
        {100, "File Extension", "File Extension"},
        {101, "Category", "File Type"},
        {102, "File Size", "File Size"},
        {103, "User", "User"},
        {104, "Creation Time", "Creation Time"},
        {105, "Modification Time", "Modification Time"},
        {106, "Last Access Time", "Last Access Time"},
        {107, "Creation Date", "Creation Date"},
        {108, "Modification Date", "Modification Date"},
        {109, "Last Access Date", "Last Access Date"},
        {110, "Creation Days", "Creation Days"},
        {111, "Modification Days", "Modification Days"},
        {112, "Last Access Days", "Last Access Days"},
        {113, "Category", "Category"},
        {114, "Category", "Change Type"},
        {115, "File Attribute", "File Attribute"},
        {116, "Directory", "Directory"},
        {117, "Creation Year", "Creation Year"},
        {118, "Modification Year", "Modification Year"},
        {119, "Last Access Year", "Last Access Year"},
        {120, "Category", "Category"},
        {121, "Creation Hour", "Creation Hour"},
        {122, "Modification Hour", "Change Hour"},
        {123, "Last Access Hour", "Last Access Hour"},
        {124, "User Group", "User Group"},
        {125, "User Domain", "User Domain"},
        {126, "Group Domain", "Group Domain"},
        {127, "Category", "Category"},
        {130, "Category", "Category"},
        {132, "Category", "Category"},
        {133, "Host", "Host"},
        {134, "Share", "Share"},
        {135, "Category", "Category"},
        {0, "Category", "Category"},
        {0xFFFFFFFF, "Category", "Category"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_STREQ(QEL_GetClsModeDescription(c.mode), c.classifier);
        EXPECT_STREQ(QEL_GetCatReportModeDescription(c.mode), c.catReport);
    }
    // The tables differ exactly at 101, 114 and 122.
    for (uint32_t mode = 95; mode < 140; ++mode) {
        // One side is made a std::string so that the texts are compared, not the pointers. Mode
        // 101 gives "Category" against "File Type" and differs; mode 100 gives "File Extension"
        // twice and does not. The sweep also reaches numbers the table leaves out, such as 128.
        bool differs = std::string(QEL_GetClsModeDescription(mode)) != QEL_GetCatReportModeDescription(mode);
        EXPECT_EQ(differs, mode == 101 || mode == 114 || mode == 122) << mode;
    }
}
