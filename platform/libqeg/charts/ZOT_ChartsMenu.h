// ZOT_ChartsMenu: the Charts menu of the results window — 21 classification modes in 6 groups.
#pragma once

#include <cstdint>

class QMenu;

// One entry: its group, the classification mode its action carries as data, text and icon.
struct tagZOT_CHARTS_MENU_ENTRY {
    uint32_t group;
    uint32_t mode;
    const char* text;
    const char* icon;
};

class ZOT_ChartsMenu {
public:
    // The entries in menu order; *count receives their number.
    static const tagZOT_CHARTS_MENU_ENTRY* GetEntries(uint32_t* count);
    // Fills menu: every entry (action data = mode), a separator after the last entry of each group.
    // 1.
    static int InitChartsMenu(QMenu* menu);
    // One action with the icon and text, its data the mode. 1, or 0 for a null menu.
    static int AddChartsMenuItem(QMenu* menu, const char* icon, const char* text, uint32_t mode);
};
