// ZOT_MultiViewSystem: the side bar's system status view (CPU and memory of the server's machine).
#pragma once

#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

class ZOT_SystemStatusLabel;

class ZOT_MultiViewSystem : public ZOT_MultiViewTool {
    Q_OBJECT
public:
    explicit ZOT_MultiViewSystem(ZOT_MultiView* panel);

    int Init() override { return 1; }
    int SetDisconnected() override;
    int UpdateStatus(ZOT_ConfigObj* serverStatus) override;

    [[nodiscard]] ZOT_SystemStatusLabel* GetLabel() const { return m_label; }

private:
    ZOT_SystemStatusLabel* m_label;
};
