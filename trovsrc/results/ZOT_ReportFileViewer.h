// ZOT_ViewReportFile: the stand-alone viewer of a local report file (.qvr): the results window without
// a server.
#pragma once

#include <QString>

#include <cstdint>

// Loads file and runs the results window over it until the window closes; answers the exit code (0).
// A file that does not load gives a message naming the file and the reason, and 1. With screenshot set,
// the window is drawn into that PNG once its first rows are shown, and closed (for tests and
// documentation). Needs a QApplication.
int ZOT_ViewReportFile(const QString& file, const QString& screenshot = QString());

// Words for a load error of a report file (errno or ZOT_CFGFILE_ERR_*).
QString ZOT_ReportLoadErrorText(uint32_t error);
