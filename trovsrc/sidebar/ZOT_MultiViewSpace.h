// ZOT_MultiViewSpace: the side bar's disk space view — the free space of the server's enabled disk
// space monitors.
#pragma once

#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

class ZOT_DiskSpaceLabel;

class ZOT_MultiViewSpace : public ZOT_MultiViewTool {
    Q_OBJECT
public:
    explicit ZOT_MultiViewSpace(ZOT_MultiView* panel);

    int Init() override { return 1; }
    int SetDisconnected() override;
    int UpdateMonitors(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus) override;

    [[nodiscard]] ZOT_DiskSpaceLabel* GetLabel() const { return m_label; }

public slots:
    // Opens the disk space monitors from the main window.
    void ViewMonitors();

private:
    ZOT_DiskSpaceLabel* m_label;
};
