// ZOT_ClnCallRunner: the GUI's calls to its server run on threads of their own, so that the window goes
// on answering while a server is slow or stopped; a call that takes more than a moment shows a wait
// box with Cancel, and the polls and reconnects run in the background without one.
#pragma once

#include "libkor/log/ZOT_ReportLevelCap.h"
#include "libtrov/protocol/ZOT_SearchCallRunner.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ZOT_SearchClient;

// GUI thread only (calls from other threads, such as a report job's, run in place). One per process.
// While a call runs, the GUI thread serves events: the first moment without the user's input (held
// until later), then with the wait box, which holds the other windows modal. A call made meanwhile on
// the same client (by a timer) waits until the exchange on its way has ended; a user's call stops a
// background one of that client.
class ZOT_ClnCallRunner : public ZOT_SearchCallRunner {
public:
    // How long a call runs before its wait box shows.
    static constexpr int kWaitBoxDelayMs = 500;

    static ZOT_ClnCallRunner* Get();

    int Run(ZOT_SearchClient* client, const std::function<int()>& exchange) override;

    // Runs work (exchanges of client, made in place) on a thread of its own, without a box; done follows
    // on the GUI thread with work's result, stopped when StopBackground or a user's call ended it. One
    // at a time per client: 0 (and no done) while client is busy.
    int RunInBackground(ZOT_SearchClient* client, std::function<int()> work,
                        std::function<void(int result, bool stopped)> done);
    // Ends the background work of client at once (its waits end within 100 ms) and runs its done.
    void StopBackground(ZOT_SearchClient* client);
    // A call or background work of client has not ended yet.
    [[nodiscard]] bool IsBusy(const ZOT_SearchClient* client) const;
    // The user cancelled a call and the step that made it has not returned to the event loop yet: its
    // failure is the user's own doing, so it says nothing of it.
    [[nodiscard]] bool IsAfterCancel() const { return m_quiet.has_value(); }

private:
    struct Job;
    ZOT_ClnCallRunner() = default;
    void FinishBackground(ZOT_SearchClient* client, const std::shared_ptr<Job>& job, bool stopped);

    // An exchange of client is running on a thread now (a call whose frame is still on the stack but
    // whose exchange has ended leaves the client free).
    [[nodiscard]] bool IsExchanging(const ZOT_SearchClient* client) const;

    // After a call the user cancelled, what the step that made it logs about its failure is the user's
    // own doing: kept to the debug log until the GUI thread is back in its event loop.
    void QuietUntilIdle();

    std::optional<ZOT_ReportLevelCap> m_quiet;
    std::map<const ZOT_SearchClient*, std::shared_ptr<Job>> m_background;
    // The calls whose frames are on the GUI thread's stack, by client, each with its exchange's end.
    std::multimap<const ZOT_SearchClient*, const std::atomic<bool>*> m_calls;
};
