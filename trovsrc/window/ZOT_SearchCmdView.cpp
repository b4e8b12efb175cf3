#include "trovsrc/window/ZOT_SearchCmdView.h"

#include "trovsrc/window/ZOT_TrovixCln.h"

#include <QKeyEvent>

ZOT_SearchCmdView::ZOT_SearchCmdView(QWidget* parent, ZOT_TrovixCln* window)
    : QTreeWidget(parent), m_window(window) {
    // Generated names share their start and differ at their end: a cut in the middle keeps both ends.
    setTextElideMode(Qt::ElideMiddle);
}

void ZOT_SearchCmdView::contextMenuEvent(QContextMenuEvent* event) {
    m_window->ShowCommandMenu(event);
}

void ZOT_SearchCmdView::keyPressEvent(QKeyEvent* event) {
    if (m_window->ProcessShortcut(event)) return;
    if (event->key() == Qt::Key_Escape) {
        clearSelection();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
