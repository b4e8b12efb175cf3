/*
 * Hands a context menu request on the tree to the view given at construction; a null view drops
 * it.
 */
#include "trovsrc/sidebar/ZOT_MonitorsViewWidget.h"

#include "trovsrc/sidebar/ZOT_MultiViewMonitors.h"

ZOT_MonitorsViewWidget::ZOT_MonitorsViewWidget(QWidget* parent, ZOT_MultiViewMonitors* view)
    : QTreeWidget(parent), m_view(view) {}

void ZOT_MonitorsViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (m_view) m_view->ShowContextMenu(event);
}
