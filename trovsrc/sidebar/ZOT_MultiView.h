// ZOT_MultiView: one panel of the side bar — a header naming its view kind, and the view below it.
#pragma once

#include <QWidget>

#include <cstdint>

class QVBoxLayout;
class ZOT_ConfigObj;
class ZOT_MultiViewHeader;
class ZOT_MultiViewTool;
class ZOT_SideBar;
class ZOT_TrovixCln;

// GUI thread only. Owns its view; borrows the main window and the side bar.
class ZOT_MultiView : public QWidget {
    Q_OBJECT
public:
    ZOT_MultiView(QWidget* parent, ZOT_TrovixCln* mainWindow, ZOT_SideBar* sideBar, uint32_t kind);
    ~ZOT_MultiView() override;

    // At least 140 wide, and as wide as its header and view need at the current font: the side bar
    // widens to it, so that a longer title or a larger font is not cut.
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Replaces the view by a new one of the kind (config: its saved fields, may be null). 0 for a kind
    // without a view: the panel then stays empty below its header.
    int SetViewType(uint32_t kind, ZOT_ConfigObj* config);
    // Writes "ViewMode", "ViewWidth", "ViewHeight", then the view's own fields.
    int SaveConfig(ZOT_ConfigObj* config);
    // The view's answer; 0 without a view.
    int SetDisconnected();
    virtual int UpdateStatus(ZOT_ConfigObj* serverStatus);
    virtual int UpdateMonitors(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus);

    // Title and header icon of a kind ("INV View Mode" out of range).
    [[nodiscard]] static const char* GetKindTitle(uint32_t kind);
    [[nodiscard]] static const char* GetKindIcon(uint32_t kind);

    [[nodiscard]] uint32_t GetKind() const { return m_kind; }
    [[nodiscard]] uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    [[nodiscard]] ZOT_TrovixCln* GetMainWindow() const { return m_mainWindow; }
    [[nodiscard]] ZOT_SideBar* GetSideBar() const { return m_sideBar; }
    [[nodiscard]] ZOT_MultiViewHeader* GetHeader() const { return m_header; }
    [[nodiscard]] ZOT_MultiViewTool* GetView() const { return m_view; }

private:
    ZOT_TrovixCln* m_mainWindow;
    ZOT_SideBar* m_sideBar;
    uint32_t m_kind;
    uint32_t m_id = 0;
    QVBoxLayout* m_layout;
    ZOT_MultiViewHeader* m_header;
    ZOT_MultiViewTool* m_view = nullptr;
};
