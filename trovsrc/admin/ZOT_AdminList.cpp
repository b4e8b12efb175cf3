/*
 * Sets up a tree widget as a flat table and leaves its context menu to the handler given at
 * construction. SetColumns records the widths while it builds the header, so GivenWidths still
 * answers them after a column was resized. SelectedRows walks the top level only.
 */
#include "trovsrc/admin/ZOT_AdminList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QStringList>

ZOT_AdminList::ZOT_AdminList(QWidget* parent, const char* name, MenuHandler menu,
                             QAbstractItemView::SelectionMode selection)
    : QTreeWidget(parent), m_menu(std::move(menu)) {
    setObjectName(name);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(selection);
    header()->setSectionsMovable(false);
}

void ZOT_AdminList::SetColumns(const std::vector<Column>& columns) {
    QStringList titles;
    m_widths.clear();
    for (const Column& column : columns) {
        titles << column.title;
        m_widths.push_back(column.width);
    }
    setColumnCount(static_cast<int>(columns.size()));
    setHeaderLabels(titles);
    // A width takes effect only on a column that exists, so the count is set before this loop.
    for (size_t i = 0; i < m_widths.size(); ++i)
        setColumnWidth(static_cast<int>(i), m_widths[i]);
}

void ZOT_AdminList::UseRowGradient() {
    setStyleSheet(
        "QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, "
        "x2: 0, y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }");
}

std::vector<QTreeWidgetItem*> ZOT_AdminList::SelectedRows() const {
    std::vector<QTreeWidgetItem*> rows;
    // A row can stay current after it was deselected, so both are tested.
    if (!currentItem() || !currentItem()->isSelected()) return rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) rows.push_back(topLevelItem(i));
    return rows;
}

void ZOT_AdminList::contextMenuEvent(QContextMenuEvent* event) {
    if (m_menu)
        m_menu(event);
    else
        event->accept();
}
