/*
 * Swallows double clicks and context menu requests on the system view's value label: accepting the
 * events keeps Qt from passing them on to the parent widget.
 */
#include "trovsrc/sidebar/ZOT_SystemStatusLabel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

ZOT_SystemStatusLabel::ZOT_SystemStatusLabel(QWidget* parent, ZOT_MultiViewSystem* view, const char* caption)
    : ZOT_DataLabelEx(parent, caption, 0, 3, 0xFFFFFFFFu), m_view(view) {}

void ZOT_SystemStatusLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ZOT_SystemStatusLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
