// ZOT_MultiViewTool: the common base of the side bar's status views; the panel hands each view the
// status objects of the main window's poll.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <QWidget>

class ZOT_ConfigObj;
class ZOT_MultiView;
class ZOT_TrovixCln;

// GUI thread only. The status objects belong to the caller and are valid during the call only.
class ZOT_MultiViewTool : public QWidget, public ZOT_Object {
    Q_OBJECT
public:
    explicit ZOT_MultiViewTool(ZOT_MultiView* panel);
    ~ZOT_MultiViewTool() override;

    virtual int Init() = 0;
    virtual int SetDisconnected() = 0;
    // No view of this program stores fields of its own.
    virtual int SaveConfig(ZOT_ConfigObj* config);
    virtual int LoadConfig(ZOT_ConfigObj* config);
    virtual int UpdateStatus(ZOT_ConfigObj* serverStatus);
    virtual int UpdateMonitors(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus);

    [[nodiscard]] ZOT_MultiView* GetPanel() const { return m_panel; }
    // The main window, through the panel; null when the panel has none.
    [[nodiscard]] ZOT_TrovixCln* GetMainWindow() const;

private:
    ZOT_MultiView* m_panel;
};
