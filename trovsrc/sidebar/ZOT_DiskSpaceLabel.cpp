/*
 * Turns mouse input on the label into a call of the view's ViewMonitors, at once on a double click
 * or through a one-entry menu. Both handlers accept the event, so it does not travel on to the
 * parent widget.
 */
#include "trovsrc/sidebar/ZOT_DiskSpaceLabel.h"

#include "trovsrc/sidebar/ZOT_MultiViewSpace.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

ZOT_DiskSpaceLabel::ZOT_DiskSpaceLabel(QWidget* parent, ZOT_MultiViewSpace* view, const char* caption)
    : ZOT_DataLabelEx(parent, caption, 0, 3, 0xFFFFFFFFu), m_view(view) {}

void ZOT_DiskSpaceLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    m_view->ViewMonitors();
}

void ZOT_DiskSpaceLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    QMenu menu(this);
    menu.addAction(QIcon(":/images/chart_16px.png"), "View Disk Space Monitors ...", m_view,
                   &ZOT_MultiViewSpace::ViewMonitors);
    menu.exec(event->globalPos());
}
