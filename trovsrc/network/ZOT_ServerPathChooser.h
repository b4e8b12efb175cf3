// ZOT_ServerPathChooser: "Browse Server ..." beside an inputs list — picks disks, folders or files of the
// server machine in the server file-system browser and hands them to the list.
#pragma once

#include <QStringList>

class QWidget;
class ZOT_InputsWidget;
class ZOT_TrovixCln;

class ZOT_ServerPathChooser {
public:
    // Adds the button to inputs; the window (borrowed, outlives inputs) gives the connection at each use.
    static void Attach(ZOT_InputsWidget* inputs, ZOT_TrovixCln* window);
    // Runs the browser; the chosen paths, or none when the user closed it or there is no connection.
    static QStringList Choose(QWidget* parent, ZOT_TrovixCln* window);
};
