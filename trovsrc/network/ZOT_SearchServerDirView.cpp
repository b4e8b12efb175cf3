/*
 * Forwards each context-menu event of the tree to the dialog, which is also its Qt parent.
 */
#include "trovsrc/network/ZOT_SearchServerDirView.h"

#include "trovsrc/network/ZOT_SearchServerDlg.h"

ZOT_SearchServerDirView::ZOT_SearchServerDirView(ZOT_SearchServerDlg* dialog)
    : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_SearchServerDirView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}
