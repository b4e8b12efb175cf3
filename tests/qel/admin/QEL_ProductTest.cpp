/*
 * Checks the product lookups, which are plain functions of a product id, and the names of the user
 * permission bits. Known and unknown ids run through the same calls, so an id without a product
 * must still yield usable names and limits.
 */
#include "libqel/admin/QEL_Product.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(QEL_Product, IdentityByProductId) {
    struct Case {
        uint32_t id;
        const char* name;
        int server;
    } const cases[] = {{129, "Trovix Server", 1},
                       {142, "Trovix Enterprise Server", 1},
                       {128, "Trovix Command Line", 0},
                       {126, "Trovix", 0},
                       {127, "Trovix Pro", 0},
                       {0, "Unknown Product", 0},
                       {0xFFFFFFFF, "Unknown Product", 0}};
    for (const Case& c : cases) {
        EXPECT_STREQ(QEL_GetProductName(c.id), c.name) << c.id;
        EXPECT_EQ(QEL_IsServer(c.id), c.server) << c.id;
        // The two unknown ids pass here as well: 0 and 0xFFFFFFFF still get the family name and a
        // nonzero thread limit.
        EXPECT_STREQ(QEL_GetFamilyName(c.id), "Trovix");
        EXPECT_GT(QEL_GetMaxProcThreads(c.id), 0u);
    }
    EXPECT_STREQ(QEL_GetProductSName(129), "trovsrs");
    // Ports: the server's defaults also serve unknown ids, and the two ports differ.
    EXPECT_EQ(QEL_GetControlPort(0xFFFFFFFF), QEL_GetControlPort(129));
    EXPECT_NE(QEL_GetControlPort(129), QEL_GetWebAccessPort(129));
    // Ports below 1024 are privileged on Unix, so a server without extra rights could not bind a
    // default there.
    EXPECT_GE(QEL_GetControlPort(129), 1024);
}

TEST(QEL_Product, PermissionNamesCoverEveryCheckedBit) {
    std::set<std::string> names;
    // The list skips 8, which has no name. If two bits shared a text, the set would end up smaller
    // than 13.
    for (uint32_t bit : {1u, 2u, 4u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u, 2048u, 4096u, 8192u}) {
        std::string name = QEL_GetUserPermissionName(bit);
        EXPECT_FALSE(name.empty()) << bit;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 13u); // all different
    EXPECT_STREQ(QEL_GetUserPermissionName(8), "");
    // 3 is 1 | 2: the lookup takes a single bit and does not join the names of a combination.
    EXPECT_STREQ(QEL_GetUserPermissionName(3), "");
}
