/*
 * Pins the words, icons, colors and chart types the GUI derives from numeric codes. Command
 * statuses are compared with literal texts and resource paths, while status kind and view icons
 * are looked up in the image table, so a picture that is named but not drawn fails here.
 */
#include "libqel/gui/QEL_GuiVocabulary.h"

#include "libqel/gui/QEL_ImageTable.h"

#include <gtest/gtest.h>

#include <string>

TEST(QEL_GuiVocabulary, CommandStatusTextsAndIcons) {
    struct Case {
        uint32_t status;
        const char* text;
        const char* icon;
    } cases[] = {
        {0, "Failed", ":/images/search_errors_48px.png"},
        {1, "Completed", ":/images/search_ready_48px.png"},
        {10, "Idle", ":/images/search_command_48px.png"},
        {11, "Running", ":/images/search_task_48px.png"},
        {12, "Paused", ":/images/search_paused_48px.png"},
        {14, "Pending", ":/images/search_pending_48px.png"},
        {17, "Canceled", ":/images/search_warning_48px.png"},
        {22, "Completed With Errors", ":/images/search_warning_48px.png"},
        {24, "Aborted", ":/images/search_errors_48px.png"},
        {13, "Invalid Command Status", ":/images/search_command_48px.png"},
        {0xFFFFFFFF, "Invalid Command Status", ":/images/search_command_48px.png"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(QEL_GetCommandStatusText(c.status), c.text) << c.status;
        EXPECT_STREQ(QEL_GetCommandStatusIcon(c.status), c.icon) << c.status;
    }
}

// Every picture the vocabularies name is one the image table draws.
TEST(QEL_GuiVocabulary, StatusKindAndViewIconsAreImagesOfTheTable) {
    // Splits a resource path into role and size and asks the table for both.
    // ":/images/search_ready_48px.png" is cut at its last underscore into "search_ready" and
    // "48px.png", of which std::stoul reads 48 and stops at the p.
    auto drawn = [](const char* resource) {
        std::string name(resource);
        const std::string prefix = ":/images/";
        if (name.rfind(prefix, 0) != 0) return false;
        name = name.substr(prefix.size());
        const size_t cut = name.rfind('_');
        if (cut == std::string::npos) return false;
        const tagQEL_IMAGE_ROLE* role = QEL_FindImageRole(name.substr(0, cut).c_str());
        if (!role) return false;
        const uint32_t size = uint32_t(std::stoul(name.substr(cut + 1)));
        // Bit k of sizes stands for the pixel size in QEL_IMAGE_SIZES[k].
        for (uint32_t bit = 0; bit < 5; ++bit)
            if ((role->sizes & (1u << bit)) && QEL_IMAGE_SIZES[bit] == size) return true;
        return false;
    };
    // Even a kind such as 99 needs a drawn icon. A null result is not allowed, since the lambda
    // builds a std::string from it.
    for (uint32_t kind : {0u, 1u, 3u, 4u, 5u, 7u, 99u})
        EXPECT_TRUE(drawn(QEL_GetStatusKindIcon(kind))) << kind;
    // The first null caption ends the walk; the check after the loop pins that kind 3 has none.
    for (uint32_t kind = 0; QEL_GetViewKindCaption(kind); ++kind)
        EXPECT_TRUE(drawn(QEL_GetViewKindIcon(kind)));
    EXPECT_EQ(QEL_GetViewKindCaption(3), nullptr);
    EXPECT_NE(QEL_GetStatusKindColor(5), QEL_GetStatusKindColor(0));
}

TEST(QEL_GuiVocabulary, ChartKindIsBarForOrderedModes) {
    for (uint32_t mode : {102u, 104u, 107u, 110u, 117u, 118u, 119u, 121u, 123u})
        EXPECT_EQ(QEL_GetClsModeChartType(mode), 1u) << mode;
    for (uint32_t mode : {100u, 101u, 103u, 113u, 115u, 116u, 124u, 133u, 134u, 0u})
        EXPECT_EQ(QEL_GetClsModeChartType(mode), 0u) << mode;
}
