// ZOT_DiskStatusLabel: the value label of the disk views; clicks and its context menu do nothing.
#pragma once

#include "libqeg/labels/ZOT_DataLabelEx.h"

class ZOT_MultiViewDisk;

class ZOT_DiskStatusLabel : public ZOT_DataLabelEx {
    Q_OBJECT
public:
    ZOT_DiskStatusLabel(QWidget* parent, ZOT_MultiViewDisk* view, const char* caption);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_MultiViewDisk* m_view;
};
