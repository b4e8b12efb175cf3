// ZOT_SearchClnApplication: the client's application object; it knows the main window once there is
// one (never in the report viewer modes).
#pragma once

#include <QApplication>

class ZOT_TrovixCln;

class ZOT_SearchClnApplication : public QApplication {
    Q_OBJECT
public:
    ZOT_SearchClnApplication(int& argc, char** argv);

    void SetMainWindow(ZOT_TrovixCln* window) { m_window = window; }
    [[nodiscard]] ZOT_TrovixCln* GetMainWindow() const { return m_window; }

private:
    ZOT_TrovixCln* m_window = nullptr;
};
