/*
 * Checks the image table's own consistency: unique roles, each with an icon name and at least one
 * size, found again by name, and null for names it does not hold.
 */
#include "libqel/gui/QEL_ImageTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(QEL_ImageTable, RolesAreUniqueAndComeInAtLeastOneSize) {
    std::set<std::string> roles;
    for (const tagQEL_IMAGE_ROLE& role : QEL_IMAGE_ROLES) {
        EXPECT_TRUE(roles.insert(role.role).second) << role.role;
        EXPECT_NE(role.sizes, 0u) << role.role;
        // Only the five lowest bits may be set, 31 being 0b11111.
        EXPECT_EQ(role.sizes & ~31u, 0u) << role.role;
        EXPECT_NE(role.iconName, nullptr) << role.role;
        // Compares addresses, so the loop variable must stay a reference to the table's own
        // element.
        EXPECT_EQ(QEL_FindImageRole(role.role), &role);
    }
    EXPECT_EQ(QEL_FindImageRole("no_such_role"), nullptr);
    EXPECT_EQ(QEL_FindImageRole(nullptr), nullptr);
}

// The ones the GUI components library brings itself are not drawn here, so they cannot clash.
TEST(QEL_ImageTable, LeavesTheComponentLibrarysOwnImagesAlone) {
    for (const char* own :
         {"trovsr", "trovsr_desktop_shortcut", "trovsr_ready", "search_command", "search_mon_error"})
        EXPECT_EQ(QEL_FindImageRole(own), nullptr) << own;
}
