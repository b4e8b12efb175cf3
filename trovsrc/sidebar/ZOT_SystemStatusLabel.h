// ZOT_SystemStatusLabel: the value label of the system view; clicks and its context menu do nothing.
#pragma once

#include "libqeg/labels/ZOT_DataLabelEx.h"

class ZOT_MultiViewSystem;

class ZOT_SystemStatusLabel : public ZOT_DataLabelEx {
    Q_OBJECT
public:
    ZOT_SystemStatusLabel(QWidget* parent, ZOT_MultiViewSystem* view, const char* caption);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_MultiViewSystem* m_view;
};
