/*
 * Keeps a flat tree of two columns whose rows are found by an id stored in column 0 under
 * Qt::UserRole. SetStatus, SetValue and GetValue go through FindRow, so neither the order of the
 * rows nor their texts matter to the lookup.
 */
#include "libqeg/labels/ZOT_StatusList.h"

#include "libqeg/window/ZOT_GuiLook.h"

#include <QHeaderView>
#include <QIcon>

ZOT_StatusList::ZOT_StatusList(QWidget* parent, uint32_t nameWidth, int showHeader, const char* title)
    : QTreeWidget(parent) {
    setObjectName("statusList");
    setColumnCount(2);
    setHeaderLabels({"Name", QString::fromUtf8(title ? title : "")});
    setHeaderHidden(!showHeader);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setStyleSheet(ZOT_GuiLook::GetTreeStyleSheet());
    // A nameWidth of 0 gives 120 pixels.
    setColumnWidth(0, int(nameWidth ? nameWidth : 120));
    header()->setStretchLastSection(true);
}

QTreeWidgetItem* ZOT_StatusList::FindRow(uint32_t id) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->data(0, Qt::UserRole).toUInt() == id) return item;
    }
    return nullptr;
}

void ZOT_StatusList::SetStatus(uint32_t id, const char* iconName, const char* name, const char* value) {
    QTreeWidgetItem* item = FindRow(id);
    if (!item) {
        // Passing the tree as parent appends the row and gives the tree ownership, so clear()
        // deletes it.
        item = new QTreeWidgetItem(this);
        item->setData(0, Qt::UserRole, id);
    }
    item->setIcon(0, iconName && *iconName ? QIcon(QString::fromUtf8(iconName)) : QIcon());
    item->setText(0, QString::fromUtf8(name ? name : ""));
    item->setText(1, QString::fromUtf8(value ? value : ""));
}

int ZOT_StatusList::SetValue(uint32_t id, const char* value) {
    QTreeWidgetItem* item = FindRow(id);
    if (!item) return 0;
    item->setText(1, QString::fromUtf8(value ? value : ""));
    return 1;
}

// An unknown id gives an empty string, just as a row with an empty value does.
QString ZOT_StatusList::GetValue(uint32_t id) const {
    QTreeWidgetItem* item = FindRow(id);
    return item ? item->text(1) : QString();
}

void ZOT_StatusList::ClearStatus() {
    clear();
}
