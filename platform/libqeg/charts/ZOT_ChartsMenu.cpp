/*
 * Builds the Charts menu from one constant table. InitChartsMenu walks the table in order, turns
 * each row into an action through AddChartsMenuItem and closes each group with a separator. The
 * link back to the classification is the mode number stored as the action's data, so whoever
 * handles a triggered action reads the mode from there and not from its text or position.
 */
#include "libqeg/charts/ZOT_ChartsMenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace {

// Row order is menu order. Rows of one group must stay next to each other, because a separator is
// added wherever the group number changes; a row put among another group would split it.
const tagZOT_CHARTS_MENU_ENTRY kChartsMenuEntries[] = {
    {1, 100, "Search Results By Extension ...", ":/images/profiles_16px.png"},
    {1, 101, "Search Results By File Type ...", ":/images/plugin_16px.png"},
    {1, 102, "Search Results By File Size ...", ":/images/size_16px.png"},
    {1, 115, "Search Results By Attributes ...", ":/images/attr_16px.png"},
    {1, 116, "Search Results By Directory ...", ":/images/folder_16px.png"},
    {2, 103, "Search Results By User Name ...", ":/images/user_16px.png"},
    {2, 125, "Search Results By User Domain ...", ":/images/user_16px.png"},
    {2, 124, "Search Results By Group Name ...", ":/images/user_16px.png"},
    {2, 126, "Search Results By Group Domain ...", ":/images/user_16px.png"},
    {3, 104, "Search Results By Creation Time ...", ":/images/time_16px.png"},
    {3, 105, "Search Results By Modification Time ...", ":/images/time_16px.png"},
    {3, 106, "Search Results By Last Access Time ...", ":/images/time_16px.png"},
    {4, 107, "Search Results By Creation Date ...", ":/images/date_16px.png"},
    {4, 108, "Search Results By Modification Date ...", ":/images/date_16px.png"},
    {4, 109, "Search Results By Last Access Date ...", ":/images/date_16px.png"},
    {5, 117, "Search Results By Creation Year ...", ":/images/year_16px.png"},
    {5, 118, "Search Results By Modification Year ...", ":/images/year_16px.png"},
    {5, 119, "Search Results By Last Access Year ...", ":/images/year_16px.png"},
    {6, 121, "Search Results By Creation Hour ...", ":/images/time_16px.png"},
    {6, 122, "Search Results By Modification Hour ...", ":/images/time_16px.png"},
    {6, 123, "Search Results By Last Access Hour ...", ":/images/time_16px.png"},
};

} // namespace

const tagZOT_CHARTS_MENU_ENTRY* ZOT_ChartsMenu::GetEntries(uint32_t* count) {
    if (count) *count = sizeof(kChartsMenuEntries) / sizeof(kChartsMenuEntries[0]);
    return kChartsMenuEntries;
}

int ZOT_ChartsMenu::AddChartsMenuItem(QMenu* menu, const char* icon, const char* text, uint32_t mode) {
    if (!menu) return 0;
    QAction* action = menu->addAction(QIcon(QString::fromUtf8(icon)), QString::fromUtf8(text));
    // Stored as an int, so the handler gets the mode back with toInt or toUInt.
    action->setData(static_cast<int>(mode));
    return 1;
}

// Appends to what the menu already holds, so a second call on the same menu would double the
// entries.
int ZOT_ChartsMenu::InitChartsMenu(QMenu* menu) {
    if (!menu) return 0;
    uint32_t count = 0;
    const tagZOT_CHARTS_MENU_ENTRY* entries = GetEntries(&count);
    for (uint32_t i = 0; i < count; ++i) {
        AddChartsMenuItem(menu, entries[i].icon, entries[i].text, entries[i].mode);
        // The test for the last row comes first and keeps entries[i + 1] inside the table. At i =
        // 4 the group goes from 1 to 2, so a separator follows mode 116; the last row gets one
        // too.
        if (i + 1 == count || entries[i + 1].group != entries[i].group) menu->addSeparator();
    }
    return 1;
}
