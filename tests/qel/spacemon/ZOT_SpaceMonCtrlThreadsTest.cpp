// The disk space monitor engine with its threads: notices to a loopback SMTP listener, commands run by
// a subclass, the full engine on its own clock, and StopAll with actions still queued.
#include "common/SmtpListener.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Event.h"
#include "qel/SpaceMonTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using spacemon_test::ActionSpec;
using spacemon_test::Engine;
using spacemon_test::kGiB;
using test_wait::WaitFor;

namespace {

// One limit in milliseconds for every wait on another thread, as an int so that it fits WaitFor,
// ZOT_Event::Wait and std::chrono::milliseconds alike.
constexpr int kWaitMs = static_cast<int>(test_wait::kPatienceMs);

// Runs commands by counting them; the first one can be held until the test lets it go.
class CommandCtrl : public ZOT_SpaceMonCtrl {
public:
    using ZOT_SpaceMonCtrl::ZOT_SpaceMonCtrl;
    // The workers must stop here, not in the base destructor: by then the events, the mutex and
    // the names are destroyed, and a virtual call would reach the base's ExecuteCommand instead of
    // this one.
    ~CommandCtrl() override { StopAll(); }

    // The result becomes the action's status: 1 ends as ZOT_SPACEMON_STATUS_OK, while the 0 of
    // ExecuteDefaultCommand ends as ZOT_SPACEMON_STATUS_ERROR.
    int ExecuteCommand(ZOT_SpaceMonAction* action) override {
        if (hold.load()) {
            // Signals before it blocks, so a test that waits for entered knows that the worker has
            // taken an action off the queue. The block comes before namesLock is taken, so Names()
            // stays callable meanwhile.
            entered.Set();
            release.Wait(ZOT_INFINITE);
        }
        std::lock_guard lock(namesLock);
        names.emplace_back(action->GetCommandName());
        return 1;
    }
    int ExecuteDefaultCommand(ZOT_SpaceMon* monitor, ZOT_SpaceMonAction*) override {
        std::lock_guard lock(namesLock);
        // The prefix shows which of the two overrides ran, and the path which monitor it ran for:
        // /g gives "default:/g".
        names.push_back(std::string("default:") + monitor->GetPath());
        return 0;
    }
    // Returns a copy made under the lock, because tests poll it while the worker may still be
    // appending.
    std::vector<std::string> Names() {
        std::lock_guard lock(namesLock);
        return names;
    }

    std::atomic<bool> hold{false};
    ZOT_Event entered;
    ZOT_Event release;
    std::mutex namesLock;
    std::vector<std::string> names;
};

// Factory handed to Engine's constructor. Tests that use it may cast e.ctrl back to CommandCtrl
// with static_cast; an Engine built without it must not be cast so.
ZOT_SpaceMonCtrl* MakeCommandCtrl(QEL_Config* config, QEL_ConfigUser* user, ZOT_SpaceMonList* monitors) {
    return new CommandCtrl(config, user, monitors);
}

// Call it before the first round, so that notices go to the loopback listener's own port. The
// address set here is the sender that the tests look for in mailFrom.
void UseListener(Engine& e, const smtp_test::SmtpListener& server) {
    e.user.SetEmailServer("127.0.0.1");
    e.user.SetEmailServerPort(server.Port());
    e.user.SetEmailAddress("trovix@example.org");
}

// Looks at the monitor's first action alone, which is enough here as the monitors asked about have
// one action each.
uint32_t ActionStatus(Engine& e, uint32_t id) {
    return e.With(id, [&](ZOT_SpaceMon* m) { return e.FirstAction(m)->GetRepStatus(); });
}

} // namespace

TEST(ZOT_SpaceMonCtrlThreads, OneCrossingSendsOneNoticeNamingThePath) {
    smtp_test::SmtpListener server;
    Engine e;
    UseListener(e, server);
    const uint32_t text = e.Add("/srv/Dätä files", {ActionSpec{.email = "ops@example.org"}});
    const uint32_t html = e.Add("/srv/<web>", {ActionSpec{.email = "web@example.org", .emailFormat = 0}});
    e.provider.Set("/srv/Dätä files", 100 * kGiB, 50 * kGiB);
    e.provider.Set("/srv/<web>", 100 * kGiB, 50 * kGiB);
    // With 0 for the first two arguments the test drives the rounds itself through
    // DoCheckMonitors; the 1 asks for a single output worker, which sends the mails.
    ASSERT_EQ(1, e.ctrl->StartProcess(0, 0, 1));
    EXPECT_EQ(11u, e.ctrl->GetProcessStatus());
    EXPECT_EQ(0, e.ctrl->StartProcess(0, 0, 1)) << "already running";

    // This round sees 50 % free and sets the starting point above the 10 % limit. The next one
    // sees 5 of 100 GiB, so exactly one crossing lies between them.
    e.ctrl->DoCheckMonitors();
    e.provider.Set("/srv/Dätä files", 100 * kGiB, 5 * kGiB);
    e.provider.Set("/srv/<web>", 100 * kGiB, 5 * kGiB);
    e.Advance(60);
    e.ctrl->DoCheckMonitors();
    ASSERT_TRUE(WaitFor([&] { return server.Deliveries().size() == 2; }, kWaitMs));
    // Waited for separately, because the listener can have the mail before the worker has stored
    // the action's status.
    ASSERT_TRUE(WaitFor([&] { return ActionStatus(e, text) == 1 && ActionStatus(e, html) == 1; }, kWaitMs));

    // Staying crossed: no second notice. A third monitor crossing in the same round shows the round's
    // actions have all run (the worker takes them in order).
    e.Add("/srv/late", {ActionSpec{.email = "late@example.org"}});
    e.provider.Set("/srv/late", 100 * kGiB, 1 * kGiB);
    e.Advance(60);
    e.ctrl->DoCheckMonitors();
    ASSERT_TRUE(WaitFor([&] { return server.Deliveries().size() >= 3; }, kWaitMs));
    const std::vector<smtp_test::Delivery> mails = server.Deliveries();
    // Two mails from the first crossing and one for /srv/late; a fourth would mean that a monitor
    // staying at 5 % had sent again.
    ASSERT_EQ(3u, mails.size());
    EXPECT_EQ(std::vector<std::string>{"<late@example.org>"}, mails[2].rcpt);

    // The indexes rely on the order in which the monitors were added: one worker takes the actions
    // in turn, so the text notice comes before the HTML one.
    const smtp_test::Delivery& plain = mails[0];
    EXPECT_EQ(std::vector<std::string>{"<ops@example.org>"}, plain.rcpt);
    EXPECT_NE(std::string::npos, plain.mailFrom.find("trovix@example.org"));
    EXPECT_EQ("Disk Space Monitor - /srv/Dätä files", smtp_test::DecodeHeaderWords(plain.Header("Subject")));
    const std::string body = smtp_test::DecodeQuotedPrintable(plain.data);
    EXPECT_NE(std::string::npos, body.find("Disk Space Monitor: /srv/Dätä files")) << body;
    EXPECT_NE(std::string::npos, body.find("Condition: Free space less than 10 %")) << body;
    EXPECT_NE(std::string::npos, body.find("(5.0 %)")) << body;

    const smtp_test::Delivery& page = mails[1];
    EXPECT_NE(std::string::npos, page.Header("Content-Type").find("text/html"));
    // The headers are split off first, so that the search for the unescaped path below covers the
    // HTML alone.
    const std::string markup = smtp_test::DecodeQuotedPrintable(smtp_test::ParseMail(page.data).body);
    EXPECT_NE(std::string::npos, markup.find("/srv/&lt;web&gt;")) << markup;
    EXPECT_EQ(std::string::npos, markup.find("<web>")) << "the path is escaped";
    EXPECT_EQ(1, e.ctrl->StopAll());
    EXPECT_EQ(10u, e.ctrl->GetProcessStatus());
}

TEST(ZOT_SpaceMonCtrlThreads, RepeatSendsAgainOnceItsTimeHasPassed) {
    smtp_test::SmtpListener server;
    Engine e;
    UseListener(e, server);
    e.Add("/vol",
          {ActionSpec{.email = "ops@example.org",
                      .repeat = 1,
                      .repeatValue = 2,
                      .repeatUnits = ZOT_SPACEMON_REPEAT_MINUTES}},
          0);
    // 1 of 100 is 1 % free, under the 10 % limit, so the very first round already raises the
    // action without an earlier round above the limit.
    e.provider.Set("/vol", 100, 1);
    ASSERT_EQ(1, e.ctrl->StartProcess(0, 0, 1));
    e.ctrl->DoCheckMonitors();
    ASSERT_TRUE(WaitFor([&] { return server.Deliveries().size() == 1; }, kWaitMs));
    // Two minutes are 120 s: this round comes one second short of the repeat, and the following
    // step of 1 s reaches it.
    e.Advance(119);
    e.ctrl->DoCheckMonitors();
    e.Advance(1);
    e.ctrl->DoCheckMonitors();
    ASSERT_TRUE(WaitFor([&] { return server.Deliveries().size() >= 2; }, kWaitMs));
    EXPECT_EQ(2u, server.Deliveries().size()) << "nothing at 119 s, one at 120 s";
}

TEST(ZOT_SpaceMonCtrlThreads, AddressWithALineBreakIsRefusedBeforeAnyConnection) {
    smtp_test::SmtpListener server;
    Engine e;
    UseListener(e, server);
    ZOT_CaptureLogSink log;
    const uint32_t id = e.Add("/x", {ActionSpec{.email = "ops@example.org\r\nBcc: spy@example.org"}}, 0);
    e.provider.Set("/x", 100, 1);
    ASSERT_EQ(1, e.ctrl->StartProcess(0, 0, 1));
    e.ctrl->DoCheckMonitors();
    // The error status shows that the worker is done with the action; checking the listener's
    // sessions earlier would pass merely because nothing had been tried yet.
    ASSERT_TRUE(WaitFor([&] { return ActionStatus(e, id) == ZOT_SPACEMON_STATUS_ERROR; }, kWaitMs));
    EXPECT_TRUE(server.Sessions().empty());
    EXPECT_TRUE(log.Contains("invalid e-mail address for disk space monitor - /x", 5));
}

TEST(ZOT_SpaceMonCtrlThreads, CommandsRunOnTheOutputWorkerAndTheBaseRunsNone) {
    {
        Engine e(MakeCommandCtrl);
        auto* ctrl = static_cast<CommandCtrl*>(e.ctrl.get());
        const uint32_t named = e.Add("/n", {ActionSpec{.executeCommand = 1, .commandName = "Nightly"}}, 0);
        const uint32_t generated =
            e.Add("/g", {ActionSpec{.executeCommand = 1, .commandType = ZOT_SPACEMON_COMMAND_DEFAULT}}, 0);
        e.provider.Set("/n", 100, 1);
        e.provider.Set("/g", 100, 1);
        ASSERT_EQ(1, e.ctrl->StartProcess(0, 0, 1));
        e.ctrl->DoCheckMonitors();
        ASSERT_TRUE(WaitFor([&] { return ctrl->Names().size() == 2; }, kWaitMs));
        // The order is fixed, as the single worker takes /n before /g.
        EXPECT_EQ((std::vector<std::string>{"Nightly", "default:/g"}), ctrl->Names());
        ASSERT_TRUE(
            WaitFor([&] { return ActionStatus(e, generated) == ZOT_SPACEMON_STATUS_ERROR; }, kWaitMs));
        // Needs no wait of its own: /n was handled before /g, whose final status has just been
        // seen.
        EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK), ActionStatus(e, named));
    }
    // An Engine without a factory runs the base ExecuteCommand, which logs the command's name and
    // fails, so the action ends in error.
    Engine base;
    ZOT_CaptureLogSink log;
    const uint32_t id = base.Add("/b", {ActionSpec{.executeCommand = 1, .commandName = "Weekly"}}, 0);
    base.provider.Set("/b", 100, 1);
    ASSERT_EQ(1, base.ctrl->StartProcess(0, 0, 1));
    base.ctrl->DoCheckMonitors();
    ASSERT_TRUE(WaitFor([&] { return ActionStatus(base, id) == ZOT_SPACEMON_STATUS_ERROR; }, kWaitMs));
    EXPECT_TRUE(log.Contains("ZOT_SpaceMonCtrl::ExecuteCommand: no command runner for - Weekly", 4));
}

TEST(ZOT_SpaceMonCtrlThreads, FullEngineSamplesOnItsThreadsAndSendsTheNotice) {
    smtp_test::SmtpListener server;
    Engine e;
    UseListener(e, server);
    const uint32_t id = e.Add("/full", {ActionSpec{.email = "ops@example.org"}}, 60);
    e.provider.Set("/full", 100 * kGiB, 50 * kGiB);
    ASSERT_EQ(1, e.ctrl->StartProcess(1, 1, 1));
    EXPECT_EQ(1u, e.ctrl->GetInputWorkers()->Count());
    EXPECT_EQ(1u, e.ctrl->GetOutputWorkers()->Count());
    // The first sample, at 50 %, must be in before the figures change. Otherwise the engine's
    // first read could already see 1 %, and the count of two reads below would not hold.
    ASSERT_TRUE(
        WaitFor([&] { return e.With(id, [](ZOT_SpaceMon* m) { return m->GetStatus() == 1; }); }, kWaitMs));
    // Set before the clock moves: once the 60 s are over the engine may read at any moment, and a
    // read of the old 50 % would use up the only sample due.
    e.provider.Set("/full", 100 * kGiB, 1 * kGiB);
    e.Advance(60);
    ASSERT_TRUE(WaitFor([&] { return server.Deliveries().size() == 1; }, kWaitMs));
    EXPECT_EQ("Disk Space Monitor - /full",
              smtp_test::DecodeHeaderWords(server.Deliveries()[0].Header("Subject")));
    ASSERT_TRUE(WaitFor([&] { return ActionStatus(e, id) == ZOT_SPACEMON_STATUS_OK; }, kWaitMs));
    EXPECT_EQ(2, e.provider.Calls("/full")) << "the clock stood still after the crossing";
    EXPECT_EQ(1, e.ctrl->StopAll());
    EXPECT_EQ(0u, e.ctrl->GetInputWorkers()->Count());
    EXPECT_EQ(0, e.ctrl->IsRunning());
}

TEST(ZOT_SpaceMonCtrlThreads, StopAllWithActionsQueuedDrainsThem) {
    Engine e(MakeCommandCtrl);
    auto* ctrl = static_cast<CommandCtrl*>(e.ctrl.get());
    ZOT_CaptureLogSink log;
    for (int i = 0; i < 5; ++i) {
        const std::string path = "/q" + std::to_string(i);
        e.Add(path, {ActionSpec{.executeCommand = 1, .commandName = "C"}}, 0);
        e.provider.Set(path, 100, 1);
    }
    // Must be set before the workers start, or the first command could run through without
    // stopping.
    ctrl->hold = true;
    ASSERT_EQ(1, e.ctrl->StartProcess(0, 0, 1));
    e.ctrl->DoCheckMonitors();
    ASSERT_EQ(ZOT_WAIT_OBTAINED, ctrl->entered.Wait(kWaitMs));
    // Five actions were raised and the held one has left the queue, which leaves four.
    EXPECT_EQ(4u, e.ctrl->GetOutputTaskQueue()->Count());

    // While an action runs, the list's lock is free: requests and a sampling round go on.
    const uint32_t locked = e.monitors.GetMutex()->Lock(test_wait::kPatienceMs);
    if (locked == ZOT_WAIT_OBTAINED)
        e.monitors.GetMutex()->Unlock();
    else
        ctrl->release.Set(); // let the action go, so that the engine can stop
    ASSERT_EQ(ZOT_WAIT_OBTAINED, locked) << "the list's lock is held while an action runs";
    e.Advance(1);
    // The monitors are still at 1 %, so this round queues nothing new; the count of discarded
    // actions below stays at 4.
    EXPECT_EQ(1, e.ctrl->DoCheckMonitors());

    ASSERT_EQ(1u, e.ctrl->GetOutputWorkers()->Count());
    // Fetched before StopAll begins, since StopAll empties the worker list.
    auto* worker = e.ctrl->GetOutputWorkers()->GetHead()->GetData();
    // Runs on a thread of its own because StopAll blocks until the held action returns, and this
    // thread is the one that releases it.
    auto stopped = std::async(std::launch::async, [&] { return e.ctrl->StopAll(); });
    // The action goes on only once the worker was told to stop, so that it takes none of the queue.
    const bool told = WaitFor([&] { return worker->IsStopRequested(); }, kWaitMs);
    EXPECT_EQ(std::future_status::timeout, stopped.wait_for(std::chrono::milliseconds(50)))
        << "StopAll waits for the running action";
    // Released before told is asserted. A failed assertion leaves the test, and the destructor of
    // the std::async future would then wait for a StopAll that waits for the held action, forever.
    ctrl->release.Set();
    ASSERT_TRUE(told);
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::milliseconds(kWaitMs)));
    EXPECT_EQ(1, stopped.get());
    EXPECT_EQ(1u, ctrl->Names().size()) << "only the running action ran";
    EXPECT_EQ(0u, e.ctrl->GetOutputTaskQueue()->Count());
    EXPECT_TRUE(log.Contains("4 queued monitor actions discarded", 3));
    EXPECT_EQ(0u, e.ctrl->GetOutputWorkers()->Count());
}

namespace {

// Figures as FakeProvider gives them; a read can be held until the test lets it go.
class HeldProvider : public spacemon_test::FakeProvider {
public:
    int GetDiskSpace(const char* path, uint64_t* total, uint64_t* free, uint64_t* fileSystem,
                     uint32_t* error) override {
        // The exchange holds one read and clears the flag in the same step, so later reads pass
        // straight through, unlike the hold in CommandCtrl.
        if (hold.exchange(false)) {
            entered.Set();
            release.Wait(ZOT_INFINITE);
        }
        return FakeProvider::GetDiskSpace(path, total, free, fileSystem, error);
    }
    std::atomic<bool> hold{false};
    ZOT_Event entered;
    ZOT_Event release;
};

} // namespace

// A sample read (without its mount point) for the file system the monitor had, that comes back after the
// monitor was edited, does not stand for the file system it must learn anew: the monitor learns its mount
// point at a read of its own after the edit.
TEST(ZOT_SpaceMonCtrlThreads, ASampleReadBeforeAnEditDoesNotStandForTheFileSystemLearntAfterIt) {
    HeldProvider held; // outlives the engine, whose workers read through it
    Engine e;
    const uint32_t id = e.Add("/mnt1", {}, 60); // read again only once the test's clock says so
    held.Mount("/mnt1", "/mnt1", 100 * kGiB, 50 * kGiB, 7);
    // Set before StartProcess, so that the input worker reads through the held provider from its
    // first sample on.
    e.ctrl->SetProvider(&held);
    // One input worker and no output worker: the reads happen off this thread, and the monitor has
    // no actions to run.
    ASSERT_EQ(1, e.ctrl->StartProcess(0, 1, 0));
    auto mountPoint = [&] {
        return e.With(id, [](ZOT_SpaceMon* m) { return std::string(m->GetMountPoint()); });
    };
    ASSERT_TRUE(WaitFor([&] { return e.ctrl->DoCheckMonitors() && mountPoint() == "/mnt1"; }, kWaitMs));

    // The next read (of the kept file system, without its mount point) is on its way when the monitor is
    // saved from an editor.
    held.hold = true;
    e.Advance(60);
    e.ctrl->DoCheckMonitors();
    ASSERT_EQ(1u, held.entered.Wait(kWaitMs));
    // Stands in for the editor's save while the read is still held, so the sample that comes back
    // belongs to the old revision.
    e.With(id, [](ZOT_SpaceMon* m) {
        m->SetRevision(m->GetRevision() + 1);
        m->ForgetFileSystem();
    });
    held.release.Set();
    EXPECT_TRUE(WaitFor(
        [&] {
            // Each try moves the clock by the monitor's 60 s, so a new read falls due even if the
            // earlier round only brought back the outdated sample.
            e.Advance(60);
            return e.ctrl->DoCheckMonitors() && mountPoint() == "/mnt1";
        },
        kWaitMs))
        << "the mount point was never learnt again";
    e.With(id,
           [](ZOT_SpaceMon* m) { EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK), m->GetStatus()); });
}
