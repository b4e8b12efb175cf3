/*
 * Accepts double clicks and context menu requests without acting on them, so that neither travels
 * on to the widgets around the label.
 */
#include "trovsrc/sidebar/ZOT_DiskStatusLabel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

ZOT_DiskStatusLabel::ZOT_DiskStatusLabel(QWidget* parent, ZOT_MultiViewDisk* view, const char* caption)
    : ZOT_DataLabelEx(parent, caption, 0, 3, 0xFFFFFFFFu), m_view(view) {}

void ZOT_DiskStatusLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ZOT_DiskStatusLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
