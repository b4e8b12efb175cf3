/*
 * Forwards each context menu event to the dialog, which is also the parent of the view.
 */
#include "trovsrc/admin/ZOT_CommandsView.h"

#include "trovsrc/admin/ZOT_BatchCommandsDlg.h"

ZOT_CommandsView::ZOT_CommandsView(ZOT_BatchCommandsDlg* dialog) : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_CommandsView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}
