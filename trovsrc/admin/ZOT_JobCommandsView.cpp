/*
 * Forwards each context menu event to the job editor, which builds the menu and runs its actions.
 */
#include "trovsrc/admin/ZOT_JobCommandsView.h"

#include "trovsrc/admin/ZOT_PeriodicJobDlg.h"

ZOT_JobCommandsView::ZOT_JobCommandsView(ZOT_PeriodicJobDlg* dialog)
    : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_JobCommandsView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}
