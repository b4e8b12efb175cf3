// The disk space monitor engine driven round by round without its threads: conditions, edges, repeat,
// frequency, sampling errors and auto-disable. The actions that fire wait in the output task queue.
#include "common/MountNamespaceRun.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "qel/SpaceMonTestUtil.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

using spacemon_test::ActionSpec;
using spacemon_test::Engine;
using spacemon_test::kGiB;

namespace {

// The actions queued since the last call: (monitor path, action id), in order.
std::vector<std::pair<std::string, uint32_t>> TakeTasks(Engine& e) {
    // Empties the queue, so a test that calls this after each round sees just the actions of that
    // round.
    std::vector<std::pair<std::string, uint32_t>> out;
    ZOT_SpaceMonOutputTask* task = nullptr;
    while (e.ctrl->GetOutputTaskQueue()->PopItem(0, &task)) {
        // A popped task belongs to the caller. The path is copied into the result before the task
        // is deleted at the end of the loop body.
        std::unique_ptr<ZOT_SpaceMonOutputTask> owned(task);
        out.emplace_back(task->GetMonitor()->GetPath(), task->GetActionId());
    }
    return out;
}

} // namespace

TEST(ZOT_SpaceMonCtrl, ConditionsUnitsAndTheirTexts) {
    // The comparisons are strict: with exactly 20 % free, "less than 20" does not hold and
    // "greater than 19" does. The units are binary: 20 GiB are 20480 MB, so 20481 MB is the first
    // whole figure that free space is less than.
    const uint64_t total = 100 * kGiB, free = 20 * kGiB; // 20 % free, 80 GiB used
    // known is the return value of EvaluateCondition, holds its output. An empty text is not
    // compared for a known condition; for an unknown type or unit the description must be empty.
    const struct {
        uint32_t type, value, units;
        int known, holds;
        const char* text;
    } cases[] = {
        {ZOT_SPACEMON_FREE_LESS, 25, ZOT_SPACEMON_UNIT_PERCENT, 1, 1, "Free space less than 25 %"},
        {ZOT_SPACEMON_FREE_LESS, 20, ZOT_SPACEMON_UNIT_PERCENT, 1, 0, "Free space less than 20 %"},
        {ZOT_SPACEMON_FREE_GREATER, 19, ZOT_SPACEMON_UNIT_PERCENT, 1, 1, "Free space greater than 19 %"},
        {ZOT_SPACEMON_USED_GREATER, 79, ZOT_SPACEMON_UNIT_PERCENT, 1, 1, "Used space greater than 79 %"},
        {ZOT_SPACEMON_USED_LESS, 80, ZOT_SPACEMON_UNIT_PERCENT, 1, 0, "Used space less than 80 %"},
        {ZOT_SPACEMON_FREE_LESS, 21, ZOT_SPACEMON_UNIT_GB, 1, 1, "Free space less than 21 GB"},
        {ZOT_SPACEMON_FREE_LESS, 20, ZOT_SPACEMON_UNIT_GB, 1, 0, "Free space less than 20 GB"},
        {ZOT_SPACEMON_FREE_LESS, 20481, ZOT_SPACEMON_UNIT_MB, 1, 1, "Free space less than 20481 MB"},
        {ZOT_SPACEMON_USED_GREATER, 1, ZOT_SPACEMON_UNIT_TB, 1, 0, "Used space greater than 1 TB"},
        {ZOT_SPACEMON_FREE_GREATER, 4000000000u, ZOT_SPACEMON_UNIT_BYTES, 1, 1, ""},
        {ZOT_SPACEMON_FREE_GREATER, 4000000000u, ZOT_SPACEMON_UNIT_KB, 1, 0, ""},
        {ZOT_SPACEMON_FREE_LESS, 0xFFFFFFFF, ZOT_SPACEMON_UNIT_TB, 1, 1, ""}, // no overflow
        {4, 10, ZOT_SPACEMON_UNIT_PERCENT, 0, 0, ""},
        {ZOT_SPACEMON_FREE_LESS, 10, 6, 0, 0, ""},
    };
    for (const auto& c : cases) {
        ZOT_SpaceMonAction action;
        action.SetCondType(c.type);
        action.SetCondValue(c.value);
        action.SetCondUnits(c.units);
        // A value that is neither 0 nor 1, so a known condition that left its output unwritten
        // would fail the check below.
        int holds = 7;
        EXPECT_EQ(c.known, ZOT_SpaceMonCtrl::EvaluateCondition(&action, total, free, &holds))
            << c.type << "/" << c.value << "/" << c.units;
        if (c.known) {
            EXPECT_EQ(c.holds, holds) << c.type << "/" << c.value << "/" << c.units;
        } else {
            // Type 4 and unit 6 are outside the known values: no verdict and no text.
            EXPECT_EQ("", ZOT_SpaceMonCtrl::DescribeCondition(&action));
        }
        if (*c.text) {
            EXPECT_EQ(c.text, ZOT_SpaceMonCtrl::DescribeCondition(&action));
        }
    }
    // A share of an empty disk is no figure at all.
    ZOT_SpaceMonAction share;
    int holds = 0;
    // A percentage of a total of 0 would divide by zero; the answer is "not known", as for an
    // unknown type.
    EXPECT_EQ(0, ZOT_SpaceMonCtrl::EvaluateCondition(&share, 0, 0, &holds));
}

TEST(ZOT_SpaceMonCtrl, RepeatIntervals) {
    // An interval of 0 means no repeat. It comes out when repeating is off, when the unit is
    // unknown (5) and when the value is 0.
    const struct {
        int repeat;
        uint32_t value, units;
        uint64_t seconds;
    } cases[] = {
        {0, 5, ZOT_SPACEMON_REPEAT_MINUTES, 0},
        {1, 30, ZOT_SPACEMON_REPEAT_SECONDS, 30},
        {1, 5, ZOT_SPACEMON_REPEAT_MINUTES, 300},
        {1, 2, ZOT_SPACEMON_REPEAT_HOURS, 7200},
        {1, 1, ZOT_SPACEMON_REPEAT_DAYS, 86400},
        {1, 1, ZOT_SPACEMON_REPEAT_WEEKS, 604800},
        {1, 1, 5, 0},
        {1, 0, ZOT_SPACEMON_REPEAT_HOURS, 0},
    };
    for (const auto& c : cases) {
        ZOT_SpaceMonAction action;
        action.SetRepeatAction(c.repeat);
        action.SetRepeatTimeValue(c.value);
        action.SetRepeatTimeUnits(c.units);
        // The interval is in the unit of the engine's clock, so the seconds of the table are
        // scaled: 5 minutes are 300 times kSecond.
        EXPECT_EQ(c.seconds * spacemon_test::kSecond, ZOT_SpaceMonCtrl::GetRepeatInterval(&action))
            << c.value << " " << c.units;
    }
}

TEST(ZOT_SpaceMonCtrl, ActionFiresOnTheEdgeAndRepeatsOnlyWhenAsked) {
    Engine e;
    // Both monitors get the same figures in each round and differ in the repeat setting alone, so
    // a difference in what fires comes from that.
    const uint32_t once = e.Add("/data/once", {ActionSpec{.email = "ops@example.org"}});
    const uint32_t again =
        e.Add("/data/again", {ActionSpec{.email = "ops@example.org", .repeat = 1, .repeatValue = 5}});
    for (const char* path : {"/data/once", "/data/again"})
        e.provider.Set(path, 100 * kGiB, 50 * kGiB);

    // Rounds: seconds advanced before the round, free GiB, the paths whose action is queued.
    const struct {
        uint64_t advance;
        uint64_t freeGiB;
        std::vector<std::string> fired;
    } rounds[] = {
        {0, 50, {}},
        {60, 5, {"/data/once", "/data/again"}}, // crossing
        {60, 5, {}},                            // staying crossed
        {180, 4, {}},                           // 4 minutes after the edge
        {60, 4, {"/data/again"}},               // 5 minutes: the repeat
        {60, 4, {}},
        {60, 50, {}},                           // back above: re-armed
        {60, 5, {"/data/once", "/data/again"}}, // a new crossing fires again
    };
    uint32_t triggers = 0;
    for (size_t i = 0; i < std::size(rounds); ++i) {
        // The clock and the figures are set before the check, because the round judges the
        // condition on what it reads at that moment.
        e.Advance(rounds[i].advance);
        for (const char* path : {"/data/once", "/data/again"})
            e.provider.Set(path, 100 * kGiB, rounds[i].freeGiB * kGiB);
        ASSERT_EQ(1, e.ctrl->DoCheckMonitors());
        std::vector<std::string> fired;
        for (const auto& [path, actionId] : TakeTasks(e)) {
            fired.push_back(path);
            // Each monitor has a single action, with id 0.
            EXPECT_EQ(0u, actionId);
        }
        EXPECT_EQ(rounds[i].fired, fired) << "round " << i;
        triggers += static_cast<uint32_t>(std::count(fired.begin(), fired.end(), "/data/once"));
    }
    e.With(once, [&](ZOT_SpaceMon* m) {
        // The action's own count must agree with the tasks seen in the queue: 2, for the edges at
        // 60 s and 540 s.
        EXPECT_EQ(triggers, e.FirstAction(m)->GetTriggerCount());
        EXPECT_EQ(1, e.FirstAction(m)->IsTriggered());
        EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_WARNING), m->GetRepStatus());
        // The action still reports running, because its task was taken off the queue here and
        // nothing has carried it out.
        EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_RUNNING), e.FirstAction(m)->GetRepStatus());
        EXPECT_EQ(1u, m->GetStatus());
        EXPECT_EQ(100 * kGiB, m->GetTotalDiskSpace());
        EXPECT_EQ(5 * kGiB, m->GetFreeDiskSpace());
        EXPECT_DOUBLE_EQ(5.0, m->GetFreeSpacePercent());
        // 5 GiB free of 100 GiB, shown with one decimal.
        EXPECT_NE(std::string::npos, std::string(m->GetStatusString()).find("(5.0 %)"))
            << m->GetStatusString();
    });
    // Two edges and the one repeat at 360 s.
    e.With(again, [&](ZOT_SpaceMon* m) { EXPECT_EQ(3u, e.FirstAction(m)->GetTriggerCount()); });
}

TEST(ZOT_SpaceMonCtrl, ConditionWithoutWorkToDoCountsButQueuesNothing) {
    Engine e;
    ZOT_CaptureLogSink log;
    // An action without an e-mail address or any other work set; its condition is the default one,
    // free space below 10 %.
    const uint32_t id = e.Add("/quiet", {ActionSpec{}});
    // 1 GiB of 100 GiB is the 1.0 % expected in the log line.
    e.provider.Set("/quiet", 100 * kGiB, kGiB);
    e.ctrl->DoCheckMonitors();
    EXPECT_TRUE(TakeTasks(e).empty());
    // The crossing is logged with its figures all the same, once.
    const std::string line = "Disk space monitor /quiet: Free space less than 10 % (total ";
    EXPECT_TRUE(log.Contains(line, 3));
    EXPECT_TRUE(log.Contains(", 1.0 %)", 3));
    // In the second round the condition still holds, which is no new edge: neither the log line
    // nor the trigger count may grow.
    e.Advance(60);
    e.ctrl->DoCheckMonitors();
    const auto entries = log.GetEntries();
    // Counted rather than looked up, since Contains cannot tell one line from two.
    EXPECT_EQ(1, std::count_if(entries.begin(), entries.end(), [&](const ZOT_CaptureLogSink::Entry& entry) {
                  return entry.text.find(line) != std::string::npos;
              }));
    e.With(id, [&](ZOT_SpaceMon* m) {
        EXPECT_EQ(1u, e.FirstAction(m)->GetTriggerCount());
        EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_WARNING), m->GetRepStatus());
    });
}

TEST(ZOT_SpaceMonCtrl, FrequencyAndEnabledFlagDecideWhatIsSampled) {
    Engine e;
    // The last argument is the sampling frequency in seconds; with 0 the monitor is read in every
    // round of this test.
    const uint32_t fast = e.Add("/fast", {}, 0);
    e.Add("/slow", {}, 300);
    const uint32_t off = e.Add("/off", {}, 0);
    e.With(off, [](ZOT_SpaceMon* m) { m->SetEnabled(0); });
    for (const char* path : {"/fast", "/slow", "/off"})
        e.provider.Set(path, 100, 50);

    // Added up, the rounds run at 0, 1, 101, 299 and 300 s. /slow is read at 0 s, is not yet due
    // at 299 s and is due at 300 s exactly.
    const uint64_t steps[] = {0, 1, 100, 198, 1};
    const int slowCalls[] = {1, 1, 1, 1, 2}; // due again once 300 s have passed
    for (size_t i = 0; i < std::size(steps); ++i) {
        e.Advance(steps[i]);
        e.ctrl->DoCheckMonitors();
        EXPECT_EQ(static_cast<int>(i) + 1, e.provider.Calls("/fast")) << i;
        EXPECT_EQ(slowCalls[i], e.provider.Calls("/slow")) << i;
    }
    EXPECT_EQ(0, e.provider.Calls("/off")) << "a disabled monitor is not sampled";
    // An update time of 0 means that no figures were ever stored.
    e.With(off, [](ZOT_SpaceMon* m) { EXPECT_EQ(0u, m->GetUpdateTime()); });
    e.With(fast, [](ZOT_SpaceMon* m) {
        EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK), m->GetRepStatus());
    });
}

TEST(ZOT_SpaceMonCtrl, ChangeCounterRisesOnlyWhenSomethingChanged) {
    Engine e;
    // With 50 % and then 49 % free the condition at 30 % is never met, so the counter can move for
    // the figures alone.
    e.Add("/d", {ActionSpec{.condValue = 30}}, 0);
    e.provider.Set("/d", 100, 50);
    // Taken after the monitor was added, so the steps below are counted from there whatever adding
    // it did to the counter.
    const uint32_t start = e.monitors.GetMonitorsStatus();
    e.ctrl->DoCheckMonitors();
    EXPECT_EQ(start + 1, e.monitors.GetMonitorsStatus()) << "the first figures";
    e.Advance(1);
    e.ctrl->DoCheckMonitors();
    EXPECT_EQ(start + 1, e.monitors.GetMonitorsStatus()) << "the same figures again";
    // A change of one unit in the free space is enough to raise the counter.
    e.provider.Set("/d", 100, 49);
    e.Advance(1);
    e.ctrl->DoCheckMonitors();
    EXPECT_EQ(start + 2, e.monitors.GetMonitorsStatus());
}

TEST(ZOT_SpaceMonCtrl, SamplingErrorsDisableTheMonitorPastItsMaximum) {
    // The same failing monitor with and without auto-disable, each time in a fresh engine.
    for (int autoDisable : {1, 0}) {
        SCOPED_TRACE(autoDisable);
        Engine e;
        ZOT_CaptureLogSink log;
        // The provider is given no figures for /gone, so each attempt to read it fails.
        const uint32_t id = e.Add("/gone", {ActionSpec{.email = "ops@example.org"}}, 0);
        e.With(id, [&](ZOT_SpaceMon* m) {
            m->SetAutoDisable(autoDisable);
            // With auto-disable the first error leaves the count at 1 and the second brings it to
            // 2 and disables the monitor; rounds 3 to 5 no longer read it. Without auto-disable
            // all five rounds read it and count.
            m->SetMaxErrorCount(2);
        });
        for (int round = 1; round <= 5; ++round) {
            e.Advance(1);
            // A monitor in error does not make the round itself fail.
            ASSERT_EQ(1, e.ctrl->DoCheckMonitors());
        }
        EXPECT_TRUE(TakeTasks(e).empty()) << "no figures, no condition";
        const int sampled = autoDisable ? 2 : 5; // the second error reaches the maximum of 2
        EXPECT_EQ(sampled, e.provider.Calls("/gone"));
        e.With(id, [&](ZOT_SpaceMon* m) {
            EXPECT_EQ(static_cast<uint32_t>(sampled), m->GetErrorCount());
            EXPECT_EQ(autoDisable ? 0 : 1, m->IsEnabled());
            EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR), m->GetRepStatus());
            EXPECT_EQ(0u, m->GetStatus());
        });
        EXPECT_TRUE(log.Contains("cannot read disk space of /gone", 4));
        // The line about disabling must also be absent when auto-disable is off.
        EXPECT_EQ(autoDisable != 0, log.Contains("disk space monitor disabled after 2 errors - /gone", 4));
        // Figures again: the count of consecutive errors starts over.
        if (!autoDisable) {
            // Possible just for the monitor that is still enabled; the other one would not be read
            // again.
            e.provider.Set("/gone", 100, 50);
            e.Advance(1);
            e.ctrl->DoCheckMonitors();
            e.With(id, [&](ZOT_SpaceMon* m) {
                EXPECT_EQ(0u, m->GetErrorCount());
                EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK), m->GetRepStatus());
            });
        }
    }
}

TEST(ZOT_SpaceMonCtrl, UnmountedDiskThroughTheFileSystemIsASamplingError) {
    TempDir dir;
    const std::string mount = dir.File("mnt");
    ASSERT_EQ(0, mkdir(mount.c_str(), 0700));
    Engine e;
    // Without a provider the engine reads the real file system, so the checks below compare
    // figures with each other and not with fixed values.
    e.ctrl->SetProvider(nullptr); // statvfs
    // A limit of 100 % makes the condition hold on a disk with anything in use, so the first round
    // fires.
    const uint32_t id = e.Add(mount, {ActionSpec{.condValue = 100, .email = "ops@example.org"}}, 0);
    e.ctrl->DoCheckMonitors();
    e.With(id, [&](ZOT_SpaceMon* m) {
        EXPECT_EQ(1u, m->GetStatus());
        EXPECT_GT(m->GetTotalDiskSpace(), 0u);
        EXPECT_LE(m->GetFreeDiskSpace(), m->GetTotalDiskSpace());
    });
    EXPECT_EQ(1u, TakeTasks(e).size()) << "free below 100 % holds";
    // With the directory gone statvfs fails with ENOENT, the 2 in "ERR:2" below.
    ASSERT_EQ(0, rmdir(mount.c_str()));
    e.Advance(1);
    ASSERT_EQ(1, e.ctrl->DoCheckMonitors());
    e.With(id, [&](ZOT_SpaceMon* m) {
        EXPECT_EQ(0u, m->GetStatus());
        EXPECT_EQ(1u, m->GetErrorCount());
        EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR), m->GetRepStatus());
        EXPECT_NE(std::string::npos, std::string(m->GetStatusString()).find("ERR:2")) << m->GetStatusString();
    });
}

// A full disk unmounted under its mount point: the path now reads the disk below, with other figures.
// That is the monitor's error, logged once by name; the condition is not judged on those figures, so the
// fired action is not re-armed. The disk mounted back is good again; a monitor moved to another path, or
// disabled and enabled, takes the file system it finds then.
TEST(ZOT_SpaceMonCtrl, AnotherFileSystemAtThePathIsTheMonitorsError) {
    Engine e;
    ZOT_CaptureLogSink log;
    const uint32_t id = e.Add("/mnt1", {ActionSpec{.email = "ops@example.org"}}, 0);
    // Identities of two file systems; the provider reports one of them with the figures, and the
    // engine tells by it that the path leads to another disk.
    const uint64_t disk = 7, below = 1;
    const struct {
        const char* what;
        uint64_t fileSystem;
        uint64_t freeGiB; // of 100
        bool error;
        bool fired;
    } rounds[] = {
        {"full", disk, 1, false, true},
        {"unmounted: the disk below, 75 % free", below, 75, true, false},
        {"still unmounted", below, 75, true, false},
        {"mounted back, still full", disk, 1, false, false},
        {"unmounted again", below, 75, true, false},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        e.Advance(1);
        e.provider.Set("/mnt1", 100 * kGiB, round.freeGiB * kGiB, round.fileSystem);
        ASSERT_EQ(1, e.ctrl->DoCheckMonitors());
        // Judged on the disk below, 75 % free would re-arm the action, and the full disk mounted
        // back in round 4 would fire it a second time. So round 1 alone may queue a task.
        EXPECT_EQ(round.fired ? 1u : 0u, TakeTasks(e).size());
        e.With(id, [&](ZOT_SpaceMon* m) {
            EXPECT_EQ(round.error ? static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR)
                                  : static_cast<uint32_t>(ZOT_SPACEMON_STATUS_WARNING),
                      m->GetRepStatus());
            EXPECT_EQ(round.error ? 0u : 1u, m->GetStatus());
            // Still triggered in each round, in those with an error too.
            EXPECT_EQ(1, e.FirstAction(m)->IsTriggered());
            if (round.error)
                EXPECT_NE(std::string::npos, std::string(m->GetStatusString()).find("unmounted"))
                    << m->GetStatusString();
            else
                EXPECT_EQ(kGiB, m->GetFreeDiskSpace());
        });
    }
    const auto entries = log.GetEntries();
    // Two lines for three rounds in error: the second round starts one spell, the third continues
    // it, and the fifth starts another.
    EXPECT_EQ(2, std::count_if(entries.begin(), entries.end(), [](const ZOT_CaptureLogSink::Entry& entry) {
                  return entry.level == 4 &&
                         entry.text.find("/mnt1 is no longer on the file system it was monitored on") !=
                             std::string::npos;
              }));
    // The read itself succeeded in each round, so the message for a failed read must not appear.
    EXPECT_FALSE(log.Contains("cannot read disk space"));

    // Moved to another path, or disabled and enabled again: the file system found then is the one kept.
    e.provider.Set("/mnt2", 100 * kGiB, 50 * kGiB, 9);
    // The new path is on file system 9. Compared with the identity learnt for /mnt1 it would be an
    // error, so changing the path has to drop that.
    e.With(id, [](ZOT_SpaceMon* m) { m->SetPath("/mnt2"); });
    e.Advance(1);
    e.ctrl->DoCheckMonitors();
    e.With(id, [](ZOT_SpaceMon* m) { EXPECT_EQ(1u, m->GetStatus()); });
    e.With(id, [](ZOT_SpaceMon* m) { m->SetEnabled(0); });
    // A round passes while the monitor is off. Then the same path shows file system 10 instead of
    // 9, which is accepted because the monitor was switched off and on in between.
    e.ctrl->DoCheckMonitors();
    e.provider.Set("/mnt2", 100 * kGiB, 50 * kGiB, 10);
    e.With(id, [](ZOT_SpaceMon* m) { m->SetEnabled(1); });
    e.Advance(1);
    e.ctrl->DoCheckMonitors();
    e.With(id, [](ZOT_SpaceMon* m) {
        EXPECT_EQ(1u, m->GetStatus());
        EXPECT_EQ(50 * kGiB, m->GetFreeDiskSpace());
    });
}

// Mounts a small tmpfs at mount and fills it up; "" or why it could not.
std::string MountFullTmpfs(const std::string& mount) {
    // 256 KiB fill up in a moment; the caller must be in a mount namespace where it may mount.
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
        return "cannot mount a tmpfs: " + std::string(strerror(errno));
    // The file is closed on return. Left open, it would keep the tmpfs busy and the later umount
    // would fail.
    std::ofstream filler(mount + "/filler");
    const std::string block(4096, 'x');
    // Flushing each block brings the failed write to the stream's state at once, which ends the
    // loop when the tmpfs is full.
    while (filler << block << std::flush) {
    }
    return "";
}

// Reads the monitor of an unmounted disk once more; "" when that is its error, named once in the log,
// with its fired action still fired, else what is wrong (when: the moment, for the message).
std::string DiskBelowIsTheError(Engine& e, uint32_t id, const std::string& mount, ZOT_CaptureLogSink& log,
                                const char* when) {
    // Problems are gathered as text instead of EXPECT calls, because the callers hand them on as
    // the result of the function that runs in the mount namespace.
    std::string failures;
    e.ctrl->DoCheckMonitors();
    e.With(id, [&](ZOT_SpaceMon* m) {
        if (m->GetRepStatus() != ZOT_SPACEMON_STATUS_ERROR)
            failures += "status " + std::to_string(m->GetRepStatus()) + " " + when + "\n";
        if (!e.FirstAction(m)->IsTriggered()) failures += "the action was re-armed\n";
    });
    // Level 4 is the level of this message in the provider-driven test as well.
    if (!log.Contains(mount + " is no longer on the file system it was monitored on", 4))
        failures += "no log line names the path\n";
    return failures;
}

// The same through the file system: a small tmpfs filled up, then unmounted (in a mount namespace of the
// test's own).
TEST(ZOT_SpaceMonCtrl, UnmountedTmpfsUnderItsMountPointIsTheMonitorsError) {
    TempDir dir;
    const std::string mount = dir.File("mnt1");
    // Created before the tmpfs goes on top, so that after the unmount the path still exists and
    // reads the disk below. Without it the read would fail, which is a different error.
    ASSERT_EQ(0, mkdir(mount.c_str(), 0700));
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        const std::string mounted = MountFullTmpfs(mount);
        if (!mounted.empty()) return mounted;
        Engine e;
        ZOT_CaptureLogSink log;
        e.ctrl->SetProvider(nullptr); // the file system
        const uint32_t id = e.Add(mount, {ActionSpec{.email = "ops@example.org"}}, 0);
        // The first read learns the file system of the path; with the tmpfs full, free space is
        // below the default 10 % and the action fires.
        e.ctrl->DoCheckMonitors();
        std::string failures;
        if (TakeTasks(e).size() != 1) failures += "the full tmpfs fired no action\n";
        // Needed between the two reads: the path stays the same, but what it leads to changes.
        if (umount(mount.c_str()) != 0) return "cannot unmount: " + std::string(strerror(errno));
        e.Advance(1);
        return failures + DiskBelowIsTheError(e, id, mount, log, "after the unmount");
    });
    // Where the mount namespace cannot be had the test is skipped, not failed.
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// A restart while the disk is unmounted: the monitor kept the mount point of its first read with its
// stored form, so the disk below is still its error, logged by name, and the fired action stays fired.
// The disk mounted back is read again.
TEST(ZOT_SpaceMonCtrl, ARestartWhileItsDiskIsUnmountedStillTellsTheDiskBelow) {
    TempDir dir;
    const std::string mount = dir.File("mnt1");
    ASSERT_EQ(0, mkdir(mount.c_str(), 0700));
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        const std::string mounted = MountFullTmpfs(mount);
        if (!mounted.empty()) return mounted;
        // Declared outside the block, since it has to outlive the first engine and carry its
        // monitors to the second.
        ZOT_ConfigObj stored("SpaceMonitors");
        uint32_t id = 0;
        std::string failures;
        {
            // The first engine ends with this block, before the unmount, as a stopped program
            // would; nothing but the stored form passes to the next one.
            Engine first;
            first.ctrl->SetProvider(nullptr); // the file system
            id = first.Add(mount, {ActionSpec{.email = "ops@example.org"}}, 0);
            first.ctrl->DoCheckMonitors();
            if (TakeTasks(first).size() != 1) failures += "the full tmpfs fired no action\n";
            // The list is stored under its mutex, and likewise read back under it below.
            ZOT_MutexLock lock(*first.monitors.GetMutex());
            if (!first.monitors.Serialize(&stored, 0)) return "cannot store the monitors";
        }
        if (umount(mount.c_str()) != 0) return "cannot unmount: " + std::string(strerror(errno));
        Engine next;
        ZOT_CaptureLogSink log;
        next.ctrl->SetProvider(nullptr);
        {
            ZOT_MutexLock lock(*next.monitors.GetMutex());
            // The id goes through the stored form as well, so the same one finds the monitor in
            // the new engine.
            if (!next.monitors.Deserialize(&stored, 0)) return "cannot read the stored monitors";
        }
        // This is the new engine's first round. It has read no disk before, so it can tell the
        // disk below only by what was stored.
        failures += DiskBelowIsTheError(next, id, mount, log, "after the restart");
        // A freshly made tmpfs, not the one from before, yet at the same mount point; the monitor
        // has to accept it as its disk. It is empty, so the low space condition is over too.
        if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
            return "cannot mount the tmpfs again: " + std::string(strerror(errno));
        next.Advance(1);
        next.ctrl->DoCheckMonitors();
        next.With(id, [&](ZOT_SpaceMon* m) {
            if (m->GetStatus() != ZOT_SPACEMON_STATUS_OK)
                failures += "mounted back, still " + std::string(m->GetStatusString()) + "\n";
        });
        return failures;
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

TEST(ZOT_SpaceMonCtrl, MovedAndDeletedMonitorsAreFollowed) {
    Engine e;
    const uint32_t id = e.Add("/a", {}, 0);
    e.provider.Set("/a", 100, 50);
    e.provider.Set("/b", 100, 10);
    e.ctrl->DoCheckMonitors();
    // Moved to another path, then deleted: the engine follows without a fault.
    e.With(id, [](ZOT_SpaceMon* m) { m->SetPath("/b"); });
    // The new path was set between two rounds; the next one must read /b, whose 10 units free tell
    // it from the 50 of /a.
    e.Advance(1);
    e.ctrl->DoCheckMonitors();
    e.With(id, [](ZOT_SpaceMon* m) { EXPECT_EQ(10u, m->GetFreeDiskSpace()); });
    {
        // Deleting needs the mutex of the list, and the block gives it back before the next round.
        ZOT_MutexLock lock(*e.monitors.GetMutex());
        EXPECT_EQ(1, e.monitors.DeleteRecord(id));
    }
    e.Advance(1);
    // A round over an empty list succeeds as well.
    EXPECT_EQ(1, e.ctrl->DoCheckMonitors());
}

// A monitor added on a folder with nothing mounted keeps the root disk; a tmpfs mounted there later is
// "another file system" until the monitor is edited. The edit has the file system learnt again (in this
// run, not only at the next start): the tmpfs's figures are the monitor's, and once it is unmounted the
// root disk's figures are never shown as the monitor's, after a restart neither.
TEST(ZOT_SpaceMonCtrl, AnEditLearnsTheFileSystemAgainAndNeverShowsAnothersFigures) {
    using Edit = std::function<void(Engine&, uint32_t)>;
    // Two ways to make a monitor forget its file system. Both must lead to the same behaviour, so
    // the whole sequence below runs once for each.
    const struct {
        const char* road;
        Edit edit;
    } edits[] = {
        {"saved from an editor (a new revision, the learnt mount point forgotten)",
         [](Engine& e, uint32_t id) {
             e.With(id, [](ZOT_SpaceMon* m) {
                 m->SetRevision(m->GetRevision() + 1);
                 m->ForgetFileSystem();
             });
         }},
        {"the stored mount point taken out by hand and the file read again",
         [](Engine& e, uint32_t) {
             // Held over storing, editing and reading back, so the list cannot change between the
             // two copies.
             ZOT_MutexLock lock(*e.monitors.GetMutex());
             ZOT_ConfigObj stored("SpaceMonitors");
             ASSERT_EQ(1, e.monitors.Serialize(&stored, 0));
             // Each child of the stored list is the configuration of one monitor.
             for (ZOT_Field* child = stored.GetHead(); child; child = child->GetNext()) {
                 auto* monitor = static_cast<ZOT_ConfigObj*>(child);
                 // Both fields go: the mount point and the path it was learnt for.
                 monitor->DeleteField("MountPoint");
                 monitor->DeleteField("MountPointPath");
             }
             // Read back into the same engine, which keeps running: the file system has to be
             // learnt again without a restart.
             ASSERT_EQ(1, e.monitors.Deserialize(&stored, 0));
         }},
    };
    // kTmpfsAgain differs from kTmpfs because a disk mounted anew after a restart need not have
    // its old identity.
    constexpr uint64_t kRoot = 1, kTmpfs = 7, kTmpfsAgain = 8;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.road);
        Engine e;
        const uint32_t id = e.Add("/mnt1", {}, 0);
        // Runs one round and expects the figures of the disk with the given total. The engine is a
        // parameter because the sequence moves on to a second one, in which the stored id is still
        // valid.
        auto expectHealthy = [&](Engine& engine, const char* when, uint64_t totalGiB) {
            SCOPED_TRACE(when);
            engine.Advance(1);
            engine.ctrl->DoCheckMonitors();
            engine.With(id, [&](ZOT_SpaceMon* m) {
                EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_OK), m->GetStatus())
                    << m->GetStatusString();
                EXPECT_EQ(totalGiB * kGiB, m->GetTotalDiskSpace());
            });
        };
        // Runs one round and expects the error, and also that the total of 500 GiB has not become
        // the monitor's.
        auto expectUnmounted = [&](Engine& engine, const char* when) {
            SCOPED_TRACE(when);
            engine.Advance(1);
            engine.ctrl->DoCheckMonitors();
            engine.With(id, [&](ZOT_SpaceMon* m) {
                EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR), m->GetRepStatus());
                EXPECT_NE(std::string::npos, std::string(m->GetStatusString()).find("unmounted"))
                    << m->GetStatusString();
                EXPECT_NE(500 * kGiB, m->GetTotalDiskSpace()) << "the root disk's figures";
            });
        };
        // The arguments are the path, the mount point it lies on, total, free and the file
        // system's identity. With nothing mounted at /mnt1 its mount point is "/".
        e.provider.Mount("/mnt1", "/", 500 * kGiB, 300 * kGiB, kRoot);
        expectHealthy(e, "nothing mounted: the root disk", 500);
        // The monitor has learnt the root disk, so the tmpfs is the foreign one for now: an error
        // until the edit.
        e.provider.Mount("/mnt1", "/mnt1", 100 * kGiB, 1 * kGiB, kTmpfs);
        e.Advance(1);
        e.ctrl->DoCheckMonitors();
        e.With(id, [](ZOT_SpaceMon* m) {
            EXPECT_EQ(static_cast<uint32_t>(ZOT_SPACEMON_STATUS_ERROR), m->GetRepStatus());
        });

        edit.edit(e, id);
        expectHealthy(e, "edited with the tmpfs mounted", 100);
        // The edit made the monitor learn /mnt1 instead of "/", and the rest of the test depends
        // on that.
        e.With(id, [](ZOT_SpaceMon* m) { EXPECT_STREQ("/mnt1", m->GetMountPoint()); });

        // From here the root disk is the foreign one, though the monitor began on it.
        e.provider.Mount("/mnt1", "/", 500 * kGiB, 300 * kGiB, kRoot);
        expectUnmounted(e, "the tmpfs unmounted");

        // Stored while the monitor is in error, so the learnt mount point has to survive that
        // state.
        ZOT_ConfigObj stored("SpaceMonitors");
        {
            ZOT_MutexLock lock(*e.monitors.GetMutex());
            ASSERT_EQ(1, e.monitors.Serialize(&stored, 0));
        }
        Engine next;
        // Set before the first round, so the new engine first sees the path with the disk
        // unmounted.
        next.provider.Mount("/mnt1", "/", 500 * kGiB, 300 * kGiB, kRoot);
        {
            ZOT_MutexLock lock(*next.monitors.GetMutex());
            ASSERT_EQ(1, next.monitors.Deserialize(&stored, 0));
        }
        expectUnmounted(next, "restarted while unmounted");
        next.provider.Mount("/mnt1", "/mnt1", 100 * kGiB, 2 * kGiB, kTmpfsAgain);
        // Identity 8 instead of 7 at the mount point /mnt1 is accepted: after a restart the mount
        // point decides.
        expectHealthy(next, "mounted back", 100);
    }
}
