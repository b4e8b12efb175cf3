/*
 * Forwards context menu events to the dialog, and ignores them when the view was made without one.
 */
#include "trovsrc/admin/ZOT_MonitorsView.h"

#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"

ZOT_MonitorsView::ZOT_MonitorsView(ZOT_SpaceMonitorsDlg* dialog) : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_MonitorsView::contextMenuEvent(QContextMenuEvent* event) {
    if (m_dialog) m_dialog->ShowContextMenu(event);
}
