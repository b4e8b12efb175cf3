// ZOT_MultiViewDisk: the side bar's disk activity, transfer rate and IOPS views (modes 0, 1, 2).
#pragma once

#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

#include <cstdint>

class ZOT_DiskStatusLabel;

class ZOT_MultiViewDisk : public ZOT_MultiViewTool {
    Q_OBJECT
public:
    ZOT_MultiViewDisk(ZOT_MultiView* panel, uint32_t mode);

    // Nothing is left to prepare: the constructor has already built the label.
    int Init() override { return 1; }
    int SetDisconnected() override;
    int UpdateStatus(ZOT_ConfigObj* serverStatus) override;

    [[nodiscard]] uint32_t GetMode() const { return m_mode; }
    [[nodiscard]] ZOT_DiskStatusLabel* GetLabel() const { return m_label; }

private:
    // Fixed at construction; it selects the caption and the figures UpdateStatus shows.
    uint32_t m_mode;
    // A child of this widget, so Qt deletes it along with the view.
    ZOT_DiskStatusLabel* m_label;
};
