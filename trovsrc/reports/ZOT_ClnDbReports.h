// ZOT_ClnDbReports: the main window's way to a report of the report database — the browser of the
// stored headers, the chosen report loaded under a progress dialog, and the results window over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class ZOT_SearchReport;
class ZOT_SearchReporter;
class ZOT_SqlManager;
class ZOT_TrovixCln;

// One per run of the slot, on the GUI thread. Everything it builds (manager, reporters, browser,
// report, rule set) lives for one Run; the window's configurations are borrowed under its update lock.
class ZOT_ClnDbReports {
public:
    explicit ZOT_ClnDbReports(ZOT_TrovixCln* window) : m_window(window) {}

    // 1 when a report was loaded and the results window ran; 0 when the user or a failure ended it
    // earlier (every failure was shown or logged).
    int Run();

    // Cancelled loads still waiting on the database on a thread of their own.
    [[nodiscard]] static uint32_t GetAbandonedLoads() { return s_abandoned.load(); }

private:
    // How long a cancelled load is given to end before it is left to end by itself.
    static constexpr uint32_t kAbandonWaitMs = 200;

    // Stops a cancelled load: at once when it ends within kAbandonWaitMs, else on a detached thread that
    // owns the reporter, the report and the database connection until the driver gives the job back.
    // The window's configurations they borrow outlive it (they live as long as the window).
    static void Abandon(std::unique_ptr<ZOT_SearchReporter> reporter,
                        std::unique_ptr<ZOT_SearchReport> report, std::unique_ptr<ZOT_SqlManager> sql);

    static std::atomic<uint32_t> s_abandoned;
    ZOT_TrovixCln* m_window;
};
