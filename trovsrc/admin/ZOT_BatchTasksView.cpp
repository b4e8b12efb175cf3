/*
 * Accepts each context menu event and shows nothing, so a right click does not travel on to the
 * dialog.
 */
#include "trovsrc/admin/ZOT_BatchTasksView.h"

#include "trovsrc/admin/ZOT_BatchProcessDlg.h"

#include <QContextMenuEvent>

ZOT_BatchTasksView::ZOT_BatchTasksView(ZOT_BatchProcessDlg* dialog) : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_BatchTasksView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
