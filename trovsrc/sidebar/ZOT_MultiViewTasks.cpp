/*
 * Sets up a two-column list without header or branches and adds no rows to it. The click slots
 * have empty bodies, and the view keeps the base class's UpdateStatus and UpdateMonitors, which
 * ignore the status objects.
 */
#include "trovsrc/sidebar/ZOT_MultiViewTasks.h"

#include "trovsrc/sidebar/ZOT_MultiViewTasksView.h"

#include <QHeaderView>
#include <QVBoxLayout>

ZOT_MultiViewTasks::ZOT_MultiViewTasks(ZOT_MultiView* panel) : ZOT_MultiViewTool(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new ZOT_MultiViewTasksView(this);
    m_list->setStyleSheet(
        "QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, x2: "
        "0, "
        "y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }");
    m_list->header()->hide();
    // Lets the tree take one row's height for all of them; rows of different heights would be
    // drawn wrongly.
    m_list->setUniformRowHeights(true);
    m_list->setSortingEnabled(false);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setAcceptDrops(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must come before the widths: a tree widget starts with one column, and a width set for
    // column 1 would be ignored until that column exists.
    m_list->setColumnCount(2);
    m_list->setColumnWidth(0, 20);
    m_list->setColumnWidth(1, 100);
    connect(m_list, &QTreeWidget::itemClicked, this, &ZOT_MultiViewTasks::ItemSelected);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ZOT_MultiViewTasks::ItemClicked);
    layout->addWidget(m_list, 1);
}

void ZOT_MultiViewTasks::ItemSelected(QTreeWidgetItem*, int) {}

void ZOT_MultiViewTasks::ItemClicked(QTreeWidgetItem*, int) {}

void ZOT_MultiViewTasks::DeleteTask() {}
