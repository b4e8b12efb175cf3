// ZOT_DiskSpaceLabel: the value label of the disk space view; a double click or its one menu entry
// opens the disk space monitors.
#pragma once

#include "libqeg/labels/ZOT_DataLabelEx.h"

class ZOT_MultiViewSpace;

class ZOT_DiskSpaceLabel : public ZOT_DataLabelEx {
    Q_OBJECT
public:
    ZOT_DiskSpaceLabel(QWidget* parent, ZOT_MultiViewSpace* view, const char* caption);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_MultiViewSpace* m_view;
};
