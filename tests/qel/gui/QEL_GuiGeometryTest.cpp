/*
 * Checks how a window's saved geometry is read, written and fitted to the screens: Parse and
 * Format must round-trip the five-field text, and ClampToScreens must move or shrink the rectangle
 * until one screen holds it.
 */
#include "libqel/gui/QEL_GuiGeometry.h"

#include <gtest/gtest.h>

TEST(QEL_GuiGeometry, ParseTakesOnlyFiveStrictFields) {
    struct Case {
        const char* text;
        int ok;
    } cases[] = {
        {"10,20,300,200,1", 1},     {"-10,-20,300,200,0", 1}, {"", 0},
        {"10,20,300,200", 0},       {"10,20,0,200,0", 0},     {"10,20,300,-1,0", 0},
        {"1,2,3,4,5,6", 0},         {"a,2,3,4,0", 0},         {"10,20,300,200,0 ", 0},
        {"99999999999,0,1,1,0", 0},
    };
    for (const Case& c : cases) {
        QEL_GuiGeometry g;
        // A known rectangle to start from, so that a refused text can be seen to leave the width
        // at 3.
        g.rect = {1, 2, 3, 4};
        EXPECT_EQ(g.Parse(c.text), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(g.rect.width, 3) << "a refused text left the object changed";
        }
    }
    QEL_GuiGeometry g;
    ASSERT_EQ(g.Parse("-10,-20,300,200,1"), 1);
    EXPECT_EQ(g.Format(), "-10,-20,300,200,1");
}

TEST(QEL_GuiGeometry, ClampPutsTheWindowWhollyOnTheScreenItOverlapsMost) {
    // The right screen ends at x 3200 and y 1024, so the window at 3000,900 moves to 3200 - 800 =
    // 2400 and 1024 - 600 = 424. The one at 9000,9000 goes to 1920 - 800 = 1120 and 1080 - 600 =
    // 480.
    const std::vector<tagQEL_RECT> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        tagQEL_RECT in, out;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},    // fits
        {{-500, -500, 800, 600}, {0, 0, 800, 600}},      // partly off the left screen
        {{3000, 900, 800, 600}, {2400, 424, 800, 600}},  // mostly on the right screen
        {{9000, 9000, 800, 600}, {1120, 480, 800, 600}}, // on no screen: the nearest corner of the first
        {{0, 0, 4000, 3000}, {0, 0, 1920, 1080}},        // too large: shrunk
    };
    for (const Case& c : cases) {
        QEL_GuiGeometry g;
        g.rect = c.in;
        ASSERT_EQ(g.ClampToScreens(screens), 1);
        EXPECT_EQ(g.rect.x, c.out.x);
        EXPECT_EQ(g.rect.y, c.out.y);
        EXPECT_EQ(g.rect.width, c.out.width);
        EXPECT_EQ(g.rect.height, c.out.height);
    }
    // Without a screen there is nothing to fit to, and the call returns 0.
    QEL_GuiGeometry none;
    EXPECT_EQ(none.ClampToScreens({}), 0);
}
