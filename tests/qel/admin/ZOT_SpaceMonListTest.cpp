/*
 * Checks disk space monitors and their actions as list members, as copies and as configuration
 * trees. MakeMonitor builds one monitor with distinctive settings and run-time values, and
 * ExpectSame compares two monitors field by field, so the round-trip and copy tests share one set
 * of numbers. A flag given to both Serialize and Deserialize decides whether run-time data such as
 * the status and the error count travels with the settings. The fired state of an action is kept
 * even with that flag at 0, so it has a test of its own that edits the tree between writing and
 * reading.
 */
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The caller holds the new monitor until it passes it to a list or a smart pointer. Run-time
// values differ from those of a fresh monitor, for example status 11 against 10 and error count 2
// against 0, so a value that was lost cannot pass for one that was kept.
ZOT_SpaceMon* MakeMonitor(const char* path) {
    auto* monitor = new ZOT_SpaceMon();
    monitor->SetPath(path);
    monitor->SetEnabled(1);
    monitor->SetFrequency(30);
    monitor->SetAutoDisable(1);
    monitor->SetMaxErrorCount(4);
    monitor->SetReadOnly(1);
    monitor->SetStatus(11);
    monitor->SetRepStatus(4);
    monitor->SetStatusString("Free: 12%");
    monitor->SetUpdateTime(133000000000000000ull);
    monitor->SetTotalDiskSpace(1000);
    monitor->SetFreeDiskSpace(120);
    // Seventeen significant digits identify a double exactly. ExpectSame compares without a
    // tolerance, so a stored form that rounded this to 12.3457 would fail.
    monitor->SetFreeSpacePercent(12.345678901234567);
    monitor->SetErrorCount(2);
    auto* action = new ZOT_SpaceMonAction();
    action->SetCondType(1);
    action->SetCondValue(10);
    action->SetCondUnits(2);
    action->SetSendEmail(1);
    action->SetEmailFormat(5);
    action->SetEmailAddress("ops@example.org");
    action->SetExecuteCommand(1);
    action->SetCommandType(2);
    action->SetCommandName("Disk Space Monitor - /data");
    action->SetRepeatAction(1);
    action->SetRepeatTimeValue(6);
    action->SetRepeatTimeUnits(2);
    action->SetTriggered(1);
    action->SetTriggerTime(99);
    // Brings the trigger count to 1, the number from which CountersAndLookups goes on to 2.
    action->AddTrigger();
    action->SetRepStatus(1);
    action->SetRepStatusString("sent");
    monitor->AddAction(action);
    return monitor;
}

// Compares the settings, and with runTime also the measured and counted values. Both monitors need
// at least one action, because the head of each action list is dereferenced, and just that first
// action is compared.
void ExpectSame(const ZOT_SpaceMon& a, const ZOT_SpaceMon& b, bool runTime) {
    EXPECT_EQ(a.GetMonitorId(), b.GetMonitorId());
    EXPECT_EQ(a.IsEnabled(), b.IsEnabled());
    EXPECT_STREQ(a.GetPath(), b.GetPath());
    EXPECT_EQ(a.GetFrequency(), b.GetFrequency());
    EXPECT_EQ(a.GetAutoDisable(), b.GetAutoDisable());
    EXPECT_EQ(a.GetMaxErrorCount(), b.GetMaxErrorCount());
    EXPECT_EQ(a.GetReadOnly(), b.GetReadOnly());
    // A mismatch here leaves this helper before the lists are touched, but the calling test
    // carries on.
    ASSERT_EQ(a.GetActionCount(), b.GetActionCount());
    ZOT_SpaceMonAction* x = a.GetActionList()->GetHead()->GetData();
    ZOT_SpaceMonAction* y = b.GetActionList()->GetHead()->GetData();
    EXPECT_EQ(x->GetActionId(), y->GetActionId());
    EXPECT_EQ(x->GetCondType(), y->GetCondType());
    EXPECT_EQ(x->GetCondValue(), y->GetCondValue());
    EXPECT_EQ(x->GetCondUnits(), y->GetCondUnits());
    EXPECT_EQ(x->GetSendEmail(), y->GetSendEmail());
    EXPECT_EQ(x->GetEmailFormat(), y->GetEmailFormat());
    EXPECT_STREQ(x->GetEmailAddress(), y->GetEmailAddress());
    EXPECT_EQ(x->GetExecuteCommand(), y->GetExecuteCommand());
    EXPECT_EQ(x->GetCommandType(), y->GetCommandType());
    EXPECT_STREQ(x->GetCommandName(), y->GetCommandName());
    EXPECT_EQ(x->GetRepeatAction(), y->GetRepeatAction());
    EXPECT_EQ(x->GetRepeatTimeValue(), y->GetRepeatTimeValue());
    EXPECT_EQ(x->GetRepeatTimeUnits(), y->GetRepeatTimeUnits());
    // Without run-time data the two sides are expected to differ from here on, so the caller
    // checks the fresh values itself.
    if (!runTime) return;
    EXPECT_EQ(a.GetStatus(), b.GetStatus());
    EXPECT_EQ(a.GetRepStatus(), b.GetRepStatus());
    EXPECT_STREQ(a.GetStatusString(), b.GetStatusString());
    EXPECT_EQ(a.GetUpdateTime(), b.GetUpdateTime());
    EXPECT_EQ(a.GetTotalDiskSpace(), b.GetTotalDiskSpace());
    EXPECT_EQ(a.GetFreeDiskSpace(), b.GetFreeDiskSpace());
    EXPECT_EQ(a.GetFreeSpacePercent(), b.GetFreeSpacePercent());
    EXPECT_EQ(a.GetErrorCount(), b.GetErrorCount());
    EXPECT_EQ(x->IsTriggered(), y->IsTriggered());
    EXPECT_EQ(x->GetTriggerTime(), y->GetTriggerTime());
    EXPECT_EQ(x->GetTriggerCount(), y->GetTriggerCount());
    EXPECT_EQ(x->GetRepStatus(), y->GetRepStatus());
    EXPECT_STREQ(x->GetRepStatusString(), y->GetRepStatusString());
}

} // namespace

TEST(ZOT_SpaceMonList, CountersAndLookups) {
    ZOT_SpaceMonList monitors;
    monitors.SetMonitorsStatus(0);
    for (int i = 0; i < 3; ++i)
        monitors.UpdateMonitorsStatus();
    EXPECT_EQ(monitors.GetMonitorsStatus(), 3u);
    // Ids follow the order of adding and start at 0: "/data" becomes 0 and "/srv" becomes 1, which
    // the lookups below rely on.
    ASSERT_TRUE(monitors.AddMonitor(MakeMonitor("/data")));
    ASSERT_TRUE(monitors.AddMonitor(MakeMonitor("/srv")));
    ZOT_SpaceMon* monitor = nullptr;
    EXPECT_TRUE(monitors.GetMonitor("/srv", &monitor));
    EXPECT_EQ(monitor->GetMonitorId(), 1u);
    // The u suffix selects the lookup by id. A plain 0 also converts to a null path pointer, so
    // the call would be ambiguous.
    EXPECT_TRUE(monitors.GetMonitor(0u, &monitor));
    EXPECT_STREQ(monitor->GetPath(), "/data");
    // Paths are matched with their case, so "/SRV" does not find "/srv".
    EXPECT_FALSE(monitors.IsMonitorExists("/SRV"));
    monitor->AddError();
    EXPECT_EQ(monitor->GetErrorCount(), 3u);
    ZOT_SpaceMonAction* action = nullptr;
    EXPECT_TRUE(monitor->GetAction(0u, &action));
    action->AddTrigger();
    EXPECT_EQ(action->GetTriggerCount(), 2u);
    // The monitor has a single action with id 0, so id 1 must be reported as absent.
    EXPECT_FALSE(monitor->GetAction(1u, &action));
    EXPECT_EQ(monitors.GetReady()->IsValid(), 1u);
}

TEST(ZOT_SpaceMonList, RunTimeDataTravelsOnlyWhenAsked) {
    ZOT_SpaceMonList monitors;
    ASSERT_TRUE(monitors.AddMonitor(MakeMonitor("/data")));
    ZOT_SpaceMon* source = nullptr;
    monitors.GetMonitor(0u, &source);
    // Each pass uses a new tree and a new list, so nothing read with one flag value can leak into
    // the other.
    for (int runTime : {0, 1}) {
        ZOT_ConfigObj tree("SpaceMonitors");
        ASSERT_TRUE(monitors.Serialize(&tree, runTime));
        ZOT_SpaceMonList read;
        ASSERT_TRUE(read.Deserialize(&tree, runTime));
        ZOT_SpaceMon* copy = nullptr;
        ASSERT_TRUE(read.GetMonitor("/data", &copy));
        ExpectSame(*source, *copy, runTime != 0);
        if (!runTime) {
            EXPECT_EQ(copy->GetStatus(), 10u); // a fresh monitor's
            EXPECT_EQ(copy->GetErrorCount(), 0u);
            // Searching the whole tree proves that the status text was not written at all, which
            // is stronger than seeing that the reader ignored it.
            EXPECT_FALSE(admin_test::TreeContains(&tree, "Free: 12%"));
        }
    }
}

TEST(ZOT_SpaceMon, CopiesOwnTheirActions) {
    std::unique_ptr<ZOT_SpaceMon> source(MakeMonitor("/data"));
    ZOT_SpaceMon copy(*source);
    ExpectSame(*source, copy, true);
    ZOT_SpaceMon assigned;
    // Assignment is tested apart from the copy constructor, since either one could share the
    // action list by mistake.
    assigned = *source;
    source.reset(); // the copies must not depend on the source's actions
    ASSERT_EQ(copy.GetActionCount(), 1u);
    EXPECT_STREQ(copy.GetActionList()->GetHead()->GetData()->GetEmailAddress(), "ops@example.org");
    EXPECT_STREQ(assigned.GetActionList()->GetHead()->GetData()->GetCommandName(),
                 "Disk Space Monitor - /data");
}

// The stored form keeps an action that fired, with its time, so that a restart while the condition holds
// waits for a new crossing; one armed writes nothing, and one of an older file (or unreadable) is not
// fired. A client's copy sent in is armed again, as an edit always was.
TEST(ZOT_SpaceMonAction, FiredStateIsStoredAndAnOlderFileReadsNotFired) {
    struct Case {
        const char* name;
        int triggered;
        void (*edit)(ZOT_ConfigObj*); // what an older or hand-edited file holds instead
        int expectTriggered;
        uint64_t expectTime;
    };
    const Case cases[] = {
        {"fired", 1, nullptr, 1, 99},
        {"armed", 0, nullptr, 0, 0},
        {"older file", 1,
         [](ZOT_ConfigObj* o) {
             // RemoveField hands the detached field to the caller, which has to delete it.
             delete o->RemoveField("Triggered");
             delete o->RemoveField("TriggerTime");
         },
         0, 0},
        {"unreadable", 1,
         [](ZOT_ConfigObj* o) {
             // TriggerTime stays in the tree as 99, yet the expected time is 0: a fired flag that
             // cannot be read takes its time down with it.
             delete o->RemoveField("Triggered");
             o->AddField("Triggered", "yes");
         },
         0, 0},
        {"no time", 1, [](ZOT_ConfigObj* o) { delete o->RemoveField("TriggerTime"); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_SpaceMonAction sent;
        sent.SetActionId(0);
        sent.SetTriggered(c.triggered);
        sent.SetTriggerTime(c.triggered ? 99 : 0);
        // Gives the action a count to lose, so the check that "TriggerCount" is absent at flag 0
        // means something.
        sent.AddTrigger();
        ZOT_ConfigObj obj("Action");
        ASSERT_EQ(sent.Serialize(&obj, 0), 1);
        EXPECT_EQ(obj.IsFieldExists("Triggered") != 0, c.triggered != 0);
        EXPECT_FALSE(obj.IsFieldExists("TriggerCount"));
        if (c.edit) c.edit(&obj);
        ZOT_SpaceMonAction read;
        ASSERT_EQ(read.Deserialize(&obj, 0), 1);
        // Fired needs both fields. With "TriggerTime" removed, an intact "Triggered" still reads
        // as 0.
        EXPECT_EQ(read.IsTriggered(), c.expectTriggered);
        EXPECT_EQ(read.GetTriggerTime(), c.expectTime);
    }

    std::unique_ptr<ZOT_SpaceMon> sent(MakeMonitor("/data"));
    // MakeMonitor's action is fired with time 99. Clearing must reset both values and leave
    // settings such as the command name alone.
    sent->ClearFired();
    const ZOT_SpaceMonAction* action = sent->GetActionList()->GetHead()->GetData();
    EXPECT_EQ(action->IsTriggered(), 0);
    EXPECT_EQ(action->GetTriggerTime(), 0u);
    EXPECT_STREQ(action->GetCommandName(), "Disk Space Monitor - /data");
}
