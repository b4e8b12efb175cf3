// ZOT_SideBar: the left pane of the main window — a vertical stack of status panels, remembered in the
// client profile under "SideBar" and fed by every status poll.
#pragma once

#include <QSplitter>

#include <cstdint>
#include <vector>

class ZOT_ConfigObj;
class ZOT_MultiView;
class ZOT_SearchConfigUser;
class ZOT_TrovixCln;

// GUI thread only. The panels are children of the side bar; ids count from 0 in creation order.
class ZOT_SideBar : public QSplitter {
    Q_OBJECT
public:
    // profile: the client profile whose custom configurations hold "SideBar" (borrowed).
    ZOT_SideBar(QWidget* parent, ZOT_TrovixCln* mainWindow, ZOT_SearchConfigUser* profile);
    ~ZOT_SideBar() override;

    // At least 240 wide, and as wide as its widest panel needs (titles whole at any font size).
    [[nodiscard]] QSize minimumSizeHint() const override;

    int AddView(uint32_t kind, ZOT_ConfigObj* config, ZOT_MultiView** panel);
    int AddDefaultViews();
    int LoadConfig();
    int SaveConfig();
    int UpdateStatus(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus);
    int SetDisconnected();

    [[nodiscard]] const std::vector<ZOT_MultiView*>& GetPanels() const { return m_panels; }

private:
    ZOT_TrovixCln* m_mainWindow;
    ZOT_SearchConfigUser* m_profile;
    std::vector<ZOT_MultiView*> m_panels;
    uint32_t m_nextId = 0;
};
