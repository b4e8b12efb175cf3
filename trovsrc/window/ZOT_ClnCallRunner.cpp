#include "trovsrc/window/ZOT_ClnCallRunner.h"

#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/threads/ZOT_Event.h"
#include "libtrov/protocol/ZOT_SearchClient.h"
#include "trovsrc/window/ZOT_ClnWaitDlg.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <thread>

struct ZOT_ClnCallRunner::Job {
    std::thread thread;
    ZOT_Event stop;
    ZOT_Event* outerStop = nullptr;
    std::atomic<bool> finished{false};
    int result = 0;
    std::function<void(int, bool)> done;
};

namespace {

bool OnGuiThread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

// Wakes the GUI thread's wait for events (from any thread).
void WakeGui() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
        dispatcher->wakeUp();
}

// Serves the GUI thread's events until ended() holds: for the first moment without user input (held
// for later), then with the wait box up, whose Cancel sets cancel.
void ServeUntil(const std::function<bool()>& ended, ZOT_Event* cancel) {
    if (ended()) return;
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(ZOT_ClnCallRunner::kWaitBoxDelayMs); // its time-out wakes the wait below
    std::unique_ptr<ZOT_ClnWaitDlg> box;
    while (!ended()) {
        if (!box && !delay.isActive()) {
            QWidget* parent = QApplication::activeModalWidget();
            if (!parent) parent = QApplication::activeWindow();
            box = std::make_unique<ZOT_ClnWaitDlg>(parent, cancel);
            box->show();
        }
        QCoreApplication::processEvents((box ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
                                        QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

ZOT_ClnCallRunner* ZOT_ClnCallRunner::Get() {
    static ZOT_ClnCallRunner runner;
    return &runner;
}

bool ZOT_ClnCallRunner::IsExchanging(const ZOT_SearchClient* client) const {
    const auto [first, last] = m_calls.equal_range(client);
    for (auto it = first; it != last; ++it)
        if (!it->second->load()) return true;
    return false;
}

bool ZOT_ClnCallRunner::IsBusy(const ZOT_SearchClient* client) const {
    return IsExchanging(client) || m_background.count(client);
}

int ZOT_ClnCallRunner::Run(ZOT_SearchClient* client, const std::function<int()>& exchange) {
    if (!OnGuiThread() || !client) return exchange();
    // The user's call goes first: a background poll of the same client is given up.
    if (m_background.count(client)) StopBackground(client);
    ZOT_Event cancel;
    // The exchange of a call further out on this thread's stack (a timer's call came in its wait) ends
    // first: the client serves one exchange at a time.
    ServeUntil([&] { return !IsExchanging(client) || cancel.IsSet(); }, &cancel);
    if (cancel.IsSet()) {
        QuietUntilIdle();
        return 0;
    }
    std::atomic<bool> finished{false};
    const auto entry = m_calls.emplace(client, &finished);
    ZOT_NetTransport* transport = client->GetNetTransport();
    ZOT_Event* const outerStop = transport->GetStopEvent();
    transport->SetStopEvent(&cancel);
    int result = 0;
    std::thread worker([&] {
        result = exchange();
        finished = true;
        WakeGui();
    });
    ServeUntil([&] { return finished.load(); }, &cancel);
    worker.join();
    transport->SetStopEvent(outerStop);
    m_calls.erase(entry);
    if (cancel.IsSet()) QuietUntilIdle();
    return result;
}

void ZOT_ClnCallRunner::QuietUntilIdle() {
    if (m_quiet) return;
    m_quiet.emplace(2);
    // Runs once the step that made the call has returned to an event loop.
    QTimer::singleShot(0, qApp, [this] { m_quiet.reset(); });
}

int ZOT_ClnCallRunner::RunInBackground(ZOT_SearchClient* client, std::function<int()> work,
                                       std::function<void(int, bool)> done) {
    if (!client || IsBusy(client)) return 0;
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    ZOT_NetTransport* transport = client->GetNetTransport();
    job->outerStop = transport->GetStopEvent();
    transport->SetStopEvent(&job->stop);
    m_background[client] = job;
    job->thread = std::thread([this, client, job, work = std::move(work)] {
        job->result = work();
        job->finished = true;
        // Queued to the GUI thread; a job already finished by StopBackground is left alone there.
        QMetaObject::invokeMethod(
            qApp, [this, client, job] { FinishBackground(client, job, false); }, Qt::QueuedConnection);
        WakeGui();
    });
    return 1;
}

void ZOT_ClnCallRunner::StopBackground(ZOT_SearchClient* client) {
    auto found = m_background.find(client);
    if (found == m_background.end()) return;
    std::shared_ptr<Job> job = found->second;
    job->stop.Set();
    FinishBackground(client, job, true);
}

void ZOT_ClnCallRunner::FinishBackground(ZOT_SearchClient* client, const std::shared_ptr<Job>& job,
                                         bool stopped) {
    auto found = m_background.find(client);
    if (found == m_background.end() || found->second != job) return;
    m_background.erase(found);
    job->thread.join();
    client->GetNetTransport()->SetStopEvent(job->outerStop);
    if (job->done) job->done(job->result, stopped);
}
