// ZOT_SearchCmdView: the main window's list of the server's search commands with their live status.
#pragma once

#include <QTreeWidget>

class ZOT_TrovixCln;

class ZOT_SearchCmdView : public QTreeWidget {
    Q_OBJECT
public:
    ZOT_SearchCmdView(QWidget* parent, ZOT_TrovixCln* window);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The profile's shortcuts first; then Escape clears the selection; other keys move in the list.
    void keyPressEvent(QKeyEvent* event) override;

private:
    ZOT_TrovixCln* m_window;
};
