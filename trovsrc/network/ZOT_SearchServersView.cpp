/*
 * Hands each context-menu event of the tree to the dialog, which is also its Qt parent.
 */
#include "trovsrc/network/ZOT_SearchServersView.h"

#include "trovsrc/network/ZOT_SearchNetDlg.h"

ZOT_SearchServersView::ZOT_SearchServersView(ZOT_SearchNetDlg* dialog) : QTreeWidget(dialog), m_dialog(dialog) {}

void ZOT_SearchServersView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}
