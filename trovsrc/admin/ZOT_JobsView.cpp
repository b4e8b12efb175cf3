/*
 * Forwards each context menu event to the dialog, which is also the view's parent.
 */
#include "trovsrc/admin/ZOT_JobsView.h"

#include "trovsrc/admin/ZOT_PeriodicJobsDlg.h"

ZOT_JobsView::ZOT_JobsView(ZOT_PeriodicJobsDlg* dialog) : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_JobsView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}
