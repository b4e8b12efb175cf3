/*
 * A tree widget that accepts context menu events without opening a menu, so they do not pass on to
 * its parent.
 */
#include "trovsrc/sidebar/ZOT_MultiViewTasksView.h"

#include <QContextMenuEvent>

ZOT_MultiViewTasksView::ZOT_MultiViewTasksView(QWidget* parent) : QTreeWidget(parent) {}

void ZOT_MultiViewTasksView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
