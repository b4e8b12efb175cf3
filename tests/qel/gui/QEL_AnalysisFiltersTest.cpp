/*
 * Walks every code from the first filter to the last, requiring a description no other code has
 * and an icon whose role the image table offers at 16 pixels, while 0, 23 and 0xFFFFFFFF must give
 * null from both lookups.
 */
#include "libqel/gui/QEL_AnalysisFilters.h"

#include "libqel/gui/QEL_ImageTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(QEL_AnalysisFilters, EveryCodeHasADistinctDescriptionAndADrawnIcon) {
    std::set<std::string> seen;
    for (uint32_t code = QEL_ANALYSIS_FILTER_FIRST; code <= QEL_ANALYSIS_FILTER_LAST; ++code) {
        const char* description = QEL_GetFilterDescription(code);
        const char* icon = QEL_GetFilterIconName(code);
        ASSERT_NE(description, nullptr) << code;
        ASSERT_NE(icon, nullptr) << code;
        EXPECT_TRUE(seen.insert(description).second) << "two filters read the same: " << description;
        std::string role(icon);
        ASSERT_EQ(role.rfind(":/images/", 0), 0u) << icon;
        // The prefix is 9 characters long: in ":/images/abc_16px.png" the suffix starts at 12, so
        // 12 - 9 = 3 characters remain, "abc".
        role = role.substr(9, role.rfind("_16px.png") - 9);
        const tagQEL_IMAGE_ROLE* entry = QEL_FindImageRole(role.c_str());
        ASSERT_NE(entry, nullptr) << icon;
        EXPECT_TRUE(entry->sizes & QEL_IMG_16) << icon;
    }
    for (uint32_t code : {0u, 23u, 0xFFFFFFFFu}) {
        EXPECT_EQ(QEL_GetFilterDescription(code), nullptr);
        EXPECT_EQ(QEL_GetFilterIconName(code), nullptr);
    }
}
