// ZOT_ClnDbReports: the main window's way to a report of the report database — the browser of the
// stored headers, the chosen report loaded under a progress dialog, and the results window over it.
#pragma once

#include <cstdint>

class ZOT_TrovixCln;

// One per run of the slot, on the GUI thread. Everything it builds (manager, reporters, browser,
// report, rule set) lives for one Run; the window's configurations are borrowed under its update lock.
class ZOT_ClnDbReports {
public:
    explicit ZOT_ClnDbReports(ZOT_TrovixCln* window) : m_window(window) {}

    // 1 when a report was loaded and the results window ran; 0 when the user or a failure ended it
    // earlier (every failure was shown or logged).
    int Run();

private:
    ZOT_TrovixCln* m_window;
};
