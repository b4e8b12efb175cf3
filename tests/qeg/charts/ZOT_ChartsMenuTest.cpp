/*
 * Builds the charts menu and reads it back, splitting its entries at the separators and comparing
 * the mode numbers carried as action data, the texts, the icons and the captions with what is
 * expected.
 */
#include "libqeg/charts/ZOT_ChartsMenu.h"
#include "libqel/classify/QEL_ClsModes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <set>
#include <vector>

namespace charts_menu_test {

TEST(ZOT_ChartsMenu, TwentyOneEntriesInSixGroups) {
    QMenu menu;
    ASSERT_EQ(ZOT_ChartsMenu::InitChartsMenu(&menu), 1);
    // Begins with one open group; each separator opens the next, so six closing separators leave
    // seven groups, the last one empty.
    std::vector<std::vector<int>> groups(1);
    std::vector<QString> texts;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            groups.emplace_back();
            continue;
        }
        groups.back().push_back(action->data().toInt());
        texts.push_back(action->text());
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
    ASSERT_TRUE(groups.back().empty()) << "the menu ends with a separator";
    // Drops the empty group behind the final separator, which would otherwise spoil the
    // comparison.
    groups.pop_back();
    const std::vector<std::vector<int>> expected = {{100, 101, 102, 115, 116}, {103, 125, 124, 126},
                                                    {104, 105, 106},           {107, 108, 109},
                                                    {117, 118, 119},           {121, 122, 123}};
    EXPECT_EQ(groups, expected);
    // Has to stop the test on a wrong count, because the texts are indexed next. Entry 6 is the
    // second of the second group, mode 125.
    ASSERT_EQ(texts.size(), 21u);
    EXPECT_EQ(texts.front(), "Search Results By Extension ...");
    EXPECT_EQ(texts[6], "Search Results By User Domain ...");
    EXPECT_EQ(texts.back(), "Search Results By Last Access Hour ...");
    // Every mode has a caption of its own but the file type.
    for (const auto& group : groups)
        for (int mode : group)
            EXPECT_EQ(std::string(QEL_GetClsModeDescription(static_cast<uint32_t>(mode))) == "Category",
                      mode == 101)
                << mode;
}

} // namespace charts_menu_test
