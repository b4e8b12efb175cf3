// The actions controller's caller side without its worker: which actions trigger, how results are
// filled and named, and what a full queue or an idle controller refuses.
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_search_actions_ctrl_test {

namespace {

// Checks what the actions controller does on the caller's thread, from a command's actions and a
// report to the listed and queued results. A fixture marks the controller as running without
// starting its worker, so whatever is queued stays there to be inspected. Some tests go through
// ExecuteActions, which weighs each enabled action's trigger against the report; others call the
// method for one kind of action directly and so skip the trigger. Results are then read back from
// the controller's list, where a new one is at the tail. Two tests use a plain controller, for its
// refusal while idle and for its settings.
constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;

// 2024-03-05 07:04:09 UTC.
constexpr int64_t kStampSeconds = 1709622249;
// The form used in file names: the time's digits run together, while a result's time string has
// colons (07:04:09).
constexpr const char* kStampText = "2024-03-05 070409";

// Operator 0 means greater, 1 less and 2 equal. With the defaults an action fires only for more
// than 0 results, so tests with an empty report pass operator 2 and threshold 0 when the action
// has to fire.
ZOT_SearchAction* AddAction(ZOT_SearchCommand& command, uint32_t type, const std::string& value,
                            uint32_t mode = 0, uint32_t op = 0, uint32_t threshold = 0, int enable = 1) {
    ZOT_SearchAction* action = nullptr;
    EXPECT_TRUE(command.GetActionList()->AddAction(&action));
    action->SetActionType(type);
    action->SetActionValue(value.c_str());
    action->SetTriggerMode(mode);
    action->SetActionOperator(op);
    action->SetActionTrigger(threshold);
    action->SetEnable(enable);
    return action;
}

// The custom commands of the listed results, in list order.
std::vector<std::string> ListedCommands(ZOT_SearchActionsCtrl& ctrl) {
    std::vector<std::string> commands;
    // The list's mutex is held for the whole walk, and the commands are copied into strings, so
    // the returned vector does not depend on the list after the lock is released.
    ZOT_MutexLock lock(ctrl.GetActionList()->GetMutex());
    for (auto* item = ctrl.GetActionList()->GetHead(); item; item = item->GetNext())
        commands.push_back(item->GetData()->GetCustomCommand());
    return commands;
}

// A controller that accepts work while no worker takes it, so the queue and list can be inspected.
class HeldController : public ::testing::Test {
protected:
    // The status is set by hand in place of StartProcess: at 11 the controller accepts actions, at
    // its initial 10 it refuses them.
    HeldController() { ctrl.SetProcessStatus(11); }
    ZOT_SearchActionsCtrl ctrl{nullptr, nullptr, nullptr};
};

TEST_F(HeldController, TriggersAtTheBoundaries) {
    struct Case {
        uint32_t mode, op, threshold;
        uint32_t count;
        uint64_t space;
        bool fires;
    };
    // Mode 0 measures the result count, 1 the space in bytes, 2 in KB, 3 in MB and 4 in GB. Space
    // is divided and rounded down before the comparison: 2 MB - 1 byte is 1 MB and equals a
    // threshold of 1, and 1 GB - 1 byte is 0 GB and so is less than 1. Cut to 32 bits, 0x100000000
    // would be 0 and not exceed 0xFFFFFFFF.
    const Case cases[] = {
        {2, 0, 1, 0, 2048, true},  // 2 KB > 1 KB
        {2, 0, 1, 0, 2047, false}, // 1 KB (rounded down)
        {0, 2, 0, 0, 0, true},     // no results found
        {0, 2, 0, 1, 0, false},
        {0, 0, 5, 5, 0, false},
        {0, 0, 5, 6, 0, true},
        {0, 1, 5, 4, 0, true},
        {0, 1, 5, 5, 0, false},
        {1, 0, 100, 0, 100, false},
        {1, 0, 100, 0, 101, true},
        {1, 0, 0xFFFFFFFF, 0, 0x100000000ull, true}, // compared as 64-bit numbers
        {3, 2, 1, 0, MB, true},
        {3, 2, 1, 0, 2 * MB - 1, true},
        {3, 2, 1, 0, 2 * MB, false},
        {3, 2, 1, 0, MB - 1, false},
        {4, 1, 1, 0, GB - 1, true},
        {4, 1, 1, 0, GB, false},
        {7, 2, 3, 3, 0, true}, // a mode above 4 measures the result count
        {7, 2, 3, 0, 3, false},
    };
    for (const Case& c : cases) {
        ZOT_SearchCommand command(nullptr);
        AddAction(command, ZOT_ACTION_COMMAND, "/bin/true", c.mode, c.op, c.threshold);
        ZOT_SearchReport report;
        report.SetResultCount(c.count);
        report.SetResultSpace(c.space);
        // The return value is 1 whether or not the trigger fires; it says that the walk went
        // through, and only the action count tells what was queued.
        EXPECT_EQ(1, ctrl.ExecuteActions(&command, &report));
        EXPECT_EQ(c.fires ? 1u : 0u, ctrl.GetActionCount())
            << "mode " << c.mode << " op " << c.op << " threshold " << c.threshold << " count " << c.count
            << " space " << c.space;
        // One controller serves all cases, so the list is emptied to make the next count 0 or 1
        // again.
        ctrl.ClearAll();
    }
}

TEST_F(HeldController, WalkStopsAtAnInvalidOperatorOrType) {
    struct Case {
        const char* name;
        uint32_t type, op;
        int enable;
        int result;
        std::vector<std::string> queued;
        const char* message;
    };
    // Actions queued before the bad one stay queued, and those after it are not reached: "first"
    // is listed, "last" is not, and the call returns 0.
    const Case cases[] = {
        {"invalid operator",
         ZOT_ACTION_COMMAND,
         3,
         1,
         0,
         {"first"},
         "ZOT_SearchActionsCtrl::ExecuteActions: invalid action operator - 3"},
        {"type above 14",
         15,
         2,
         1,
         0,
         {"first"},
         "ZOT_SearchActionsCtrl::ExecuteActions: invalid action type - 15"},
        // Disabled: neither its operator nor its type is looked at.
        {"disabled", 99, 3, 0, 1, {"first", "last"}, nullptr},
    };
    for (const Case& c : cases) {
        ZOT_SearchCommand command(nullptr);
        // The report is empty, so "equal to 0 results" fires for the first and the last action.
        AddAction(command, ZOT_ACTION_COMMAND, "first", 0, 2, 0);
        // The case with type 15 uses the valid operator 2, which also fires, so that only the type
        // can stop the walk.
        AddAction(command, c.type, "middle", 0, c.op, 0, c.enable);
        AddAction(command, ZOT_ACTION_COMMAND, "last", 0, 2, 0);
        ZOT_SearchReport report;
        ZOT_CaptureLogSink log;
        EXPECT_EQ(c.result, ctrl.ExecuteActions(&command, &report)) << c.name;
        EXPECT_EQ(c.queued, ListedCommands(ctrl)) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message, 5)) << c.name;
        }
        // The submitted counter must agree with the list: the action that stopped the walk is not
        // counted.
        EXPECT_EQ(c.queued.size(), ctrl.GetSubmittedActions()) << c.name;
        ctrl.ClearAll();
    }
}

TEST(ZOT_SearchActionsCtrl, IdleControllerQueuesNothing) {
    ZOT_SearchActionsCtrl ctrl(nullptr, nullptr, nullptr);
    // A new controller is pending (10), not running (11), and that alone makes it refuse the work
    // below.
    EXPECT_EQ(10u, ctrl.GetProcessStatus());
    EXPECT_EQ(20u, ctrl.GetMaxAction());
    EXPECT_EQ(0, ctrl.GetAutoTestMode());
    EXPECT_EQ(1, ctrl.GetEnableDebugReports());
    ZOT_SearchCommand command(nullptr);
    // This trigger would fire on the empty report (0 equals 0), so the empty queue comes from the
    // idle state and not from the trigger.
    AddAction(command, ZOT_ACTION_COMMAND, "/bin/true", 0, 2, 0);
    ZOT_SearchReport report;
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, ctrl.ExecuteActions(&command, &report));
    EXPECT_TRUE(log.Contains("Trovix actions controller is not active.", 5));
    EXPECT_EQ(0u, ctrl.GetActionCount());
    EXPECT_EQ(0u, ctrl.GetSubmittedActions());
    // The cast makes this the form that takes an engine; it returns 0 here too.
    EXPECT_EQ(0, ctrl.ExecuteActions(static_cast<ZOT_SearchEngine*>(nullptr)));
}

TEST_F(HeldController, FullQueueRefusesTheNextActionAndKeepsTheList) {
    ZOT_SearchCommand command(nullptr);
    // The one action is queued again and again by direct calls. Its default trigger (more than 0
    // results) plays no part in them.
    ZOT_SearchAction* action = AddAction(command, ZOT_ACTION_COMMAND, "/bin/true");
    ZOT_SearchReport report;
    for (uint32_t i = 0; i < ZOT_SearchActionsCtrl::QUEUE_CAPACITY; ++i)
        ASSERT_EQ(1, ctrl.ExecuteCommand(&command, action)) << i;
    EXPECT_EQ(64u, ctrl.GetActionQueue()->Count());

    struct Case {
        const char* message;
        // Each case wraps one of the four queuing methods, since every one of them has to refuse a
        // full queue under its own name in the log.
        std::function<int()> queue;
    };
    const Case cases[] = {
        {"ZOT_SearchActionsCtrl::ExecuteCommand: Action queue overflow",
         [&] { return ctrl.ExecuteCommand(&command, action); }},
        {"ZOT_SearchActionsCtrl::SaveReportFile: Action queue overflow",
         [&] { return ctrl.SaveReportFile(&report, &command, action); }},
        {"ZOT_SearchActionsCtrl::SendNotification: Action queue overflow",
         [&] { return ctrl.SendNotification(&report, &command, action); }},
        {"ZOT_SearchActionsCtrl::ExportToDatabase: Action queue overflow",
         [&] { return ctrl.ExportToDatabase(&report, &command, action); }},
    };
    for (const Case& c : cases) {
        ZOT_CaptureLogSink log;
        EXPECT_EQ(0, c.queue()) << c.message;
        EXPECT_TRUE(log.Contains(c.message, 5)) << c.message;
        // A refused action must leave no trace in the list, counters or queue. A result that
        // stayed listed would count as active with nothing queued to finish it.
        EXPECT_EQ(64u, ctrl.GetActionCount());
        EXPECT_EQ(64u, ctrl.GetSubmittedActions());
        EXPECT_EQ(64u, ctrl.GetActionList()->GetActiveActions());
        EXPECT_EQ(64u, ctrl.GetActionQueue()->Count());
    }
    // Every listed result is a queued one, with its list id as action id.
    ZOT_MutexLock lock(ctrl.GetActionList()->GetMutex());
    for (auto* item = ctrl.GetActionList()->GetHead(); item; item = item->GetNext())
        EXPECT_EQ(item->GetId(), item->GetData()->GetActionId());
}

TEST_F(HeldController, NotificationFields) {
    struct Case {
        uint32_t type;
        uint32_t maxSearchResult;
        uint32_t format;
        uint32_t maxResult;
    };
    // The result limit of a mail is the command's own, capped at 1000: 5000 and 1001 become 1000,
    // while 300 and 0 stay as they are.
    const Case cases[] = {
        {ZOT_ACTION_EMAIL_HTML, 5000, 0, 1000}, {ZOT_ACTION_EMAIL_TEXT, 300, 1, 300},
        {ZOT_ACTION_EMAIL_PDF, 1000, 6, 1000},  {ZOT_ACTION_EMAIL_XLS, 1001, 9, 1000},
        {ZOT_ACTION_EMAIL_JSON, 0, 14, 0},
    };
    for (const Case& c : cases) {
        ZOT_SearchCommand command(nullptr);
        command.SetName("Nightly");
        command.SetMaxSearchResult(c.maxSearchResult);
        ZOT_SearchAction* action = AddAction(command, c.type, "ops@example.org");
        ZOT_SearchReport report;
        report.SetReportTitle("Nightly run");
        ASSERT_EQ(1, ctrl.SendNotification(&report, &command, action));
        // Results of earlier cases stay in the list, so the tail is the one just queued.
        ZOT_SearchActionResult* result = ctrl.GetActionList()->GetTail()->GetData();
        EXPECT_EQ(static_cast<int32_t>(c.type), result->GetActionType());
        EXPECT_EQ(c.format, result->GetReportFormat()) << c.type;
        EXPECT_EQ(c.maxResult, result->GetMaxResult()) << c.type;
        EXPECT_STREQ("ops@example.org", result->GetEmailAddress());
        char subject[260];
        // The expected subject comes from the action itself, which ties the result to that method
        // and not to a fixed wording.
        action->BuildEmailSubject("Nightly", subject, sizeof(subject));
        EXPECT_STREQ(subject, result->GetEmailSubject());
        EXPECT_STREQ("Nightly run", result->GetReportTitle());
        ASSERT_NE(nullptr, result->GetReport());
        // The result holds a clone, so the caller's report need not outlive the call.
        EXPECT_NE(&report, result->GetReport());
        // The clock is not fixed in this test, so the date is only checked for being filled in.
        EXPECT_NE('\0', result->GetDateString()[0]);
        EXPECT_EQ(10u, result->GetProcessStatus());
    }

    // An address that does not fit is refused, never cut.
    ZOT_SearchCommand command(nullptr);
    // 300 characters and the 12 of "@example.org" make 312, more than the 259 an address field
    // holds.
    ZOT_SearchAction* action =
        AddAction(command, ZOT_ACTION_EMAIL_HTML, std::string(300, 'a') + "@example.org");
    ZOT_SearchReport report;
    // The loop above left its results listed, so the refusal is checked against this count and not
    // against 0.
    const uint32_t before = ctrl.GetActionCount();
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, ctrl.SendNotification(&report, &command, action));
    EXPECT_TRUE(log.Contains("e-mail address too long", 5));
    EXPECT_EQ(before, ctrl.GetActionCount());
}

TEST_F(HeldController, ReportFileNames) {
    TempDir dir;
    // The folder must exist before the call, because that decides the naming: an existing folder
    // gets a dated file name inside it, while a name that does not exist is taken as the file.
    ASSERT_EQ(0, mkdir((dir / "out").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir / "root").c_str(), 0700));
    // The root stands in for an empty action value. Values outside it are still accepted here, as
    // queuing only names the file.
    ctrl.SetOutputRoot((dir / "root").c_str());

    struct Case {
        uint32_t type;
        std::string value;
        std::string file;
        uint32_t format;
    };
    const std::string stamp = std::string("File Search Report ") + kStampText;
    // With or without a trailing slash, the folder gives the same path with a single slash. In the
    // last case the double slash is folded and "x/.." is dropped, although no folder x exists.
    const Case cases[] = {
        {ZOT_ACTION_REPORT_HTML, dir / "out", dir / "out/" + stamp + ".html", 0},
        {ZOT_ACTION_REPORT_TEXT, dir / "out/", dir / "out/" + stamp + ".txt", 1},
        {ZOT_ACTION_REPORT_CSV, dir / "out", dir / "out/" + stamp + ".csv", 2},
        {ZOT_ACTION_REPORT_XML, dir / "out", dir / "out/" + stamp + ".xml", 5},
        {ZOT_ACTION_REPORT_QVR, dir / "out", dir / "out/" + stamp + ".qvr", 3},
        {ZOT_ACTION_REPORT_PDF, dir / "out", dir / "out/" + stamp + ".pdf", 6},
        {ZOT_ACTION_REPORT_XLS, dir / "out", dir / "out/" + stamp + ".xlsx", 9},
        {ZOT_ACTION_REPORT_JSON, dir / "out", dir / "out/" + stamp + ".json", 14},
        // The root folder does not turn into a network share name ("//...").
        {ZOT_ACTION_REPORT_HTML, "/", "/" + stamp + ".html", 0},
        // An empty value writes into the output root.
        {ZOT_ACTION_REPORT_CSV, "", dir / "root/" + stamp + ".csv", 2},
        // A name that does not exist is the file itself, normalised, without date or extension.
        {ZOT_ACTION_REPORT_HTML, dir / "out//x/../weekly", dir / "out/weekly", 0},
    };
    for (const Case& c : cases) {
        ZOT_SearchCommand command(nullptr);
        command.SetName("Weekly");
        command.SetMaxSearchResult(5000);
        ZOT_SearchAction* action = AddAction(command, c.type, c.value);
        ZOT_SearchReport report;
        report.SetReportTitle("Weekly run");
        {
            // The clock is fixed only around the call, so the file name and the result's date and
            // time are known exactly: 2024-03-05 and 07:04:09.
            ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(kStampSeconds, 0), 0);
            ASSERT_EQ(1, ctrl.SaveReportFile(&report, &command, action));
        }
        ZOT_SearchActionResult* result = ctrl.GetActionList()->GetTail()->GetData();
        EXPECT_EQ(c.file, result->GetReportFile()) << c.type << " " << c.value;
        EXPECT_EQ(c.format, result->GetReportFormat()) << c.type;
        // The command's limit of 5000 goes through uncut here; the cap of 1000 belongs to mails.
        EXPECT_EQ(5000u, result->GetMaxResult());
        EXPECT_STREQ("Weekly", result->GetCommandName());
        EXPECT_STREQ("Weekly run", result->GetReportTitle());
        EXPECT_STREQ("2024-03-05", result->GetDateString());
        EXPECT_STREQ("07:04:09", result->GetTimeString());
    }
}

TEST_F(HeldController, DatabaseAndCommandFields) {
    ZOT_SearchCommand command(nullptr);
    command.SetName("Archive");
    command.SetMaxSearchResult(70000);
    ZOT_SearchAction* export_ = AddAction(command, ZOT_ACTION_REPORT_SQL, "");
    // 16 characters and 4000 more make 4016, which must arrive whole in the result.
    const std::string line = "/usr/bin/printf " + std::string(4000, 'y');
    ZOT_SearchAction* run = AddAction(command, ZOT_ACTION_COMMAND, line);
    ZOT_SearchReport report;
    report.SetReportTitle("Archive run");
    // The export is queued first, so it is the head with id 0, and the command is the tail with id
    // 1.
    ASSERT_EQ(1, ctrl.ExportToDatabase(&report, &command, export_));
    ASSERT_EQ(1, ctrl.ExecuteCommand(&command, run));
    ZOT_SearchActionResult* stored = ctrl.GetActionList()->GetHead()->GetData();
    EXPECT_EQ(7, stored->GetActionType());
    // As with report files, the limit of a database export is not capped.
    EXPECT_EQ(70000u, stored->GetMaxResult());
    EXPECT_STREQ("Archive", stored->GetCommandName());
    EXPECT_STREQ("Archive run", stored->GetReportTitle());
    EXPECT_NE(nullptr, stored->GetReport());
    ZOT_SearchActionResult* command_ = ctrl.GetActionList()->GetTail()->GetData();
    EXPECT_EQ(8, command_->GetActionType());
    EXPECT_EQ(line, command_->GetCustomCommand());
    // A custom command is queued without a report, so its result has no clone.
    EXPECT_EQ(nullptr, command_->GetReport());
    // Named, so that a failed command is its run's error naming the command.
    EXPECT_STREQ("Archive", command_->GetCommandName());
    EXPECT_EQ(0u, stored->GetActionId());
    EXPECT_EQ(1u, command_->GetActionId());
}

TEST(ZOT_SearchActionsCtrl, SettingsFromTheStartParameters) {
    ZOT_ConfigObj params("Params");
    params.AddField("actions_output_root", "/srv/reports");
    params.AddField("actions_command_timeout", uint32_t{90});
    ZOT_SearchActionsCtrl ctrl(nullptr, nullptr, &params);
    EXPECT_EQ("/srv/reports", ctrl.GetOutputRoot());
    // The parameter is in seconds and the controller's limit in milliseconds: 90 becomes 90000.
    EXPECT_EQ(90000u, ctrl.GetCommandTimeLimit());
    // Zero does not switch the limit off; it brings back the default.
    ctrl.SetCommandTimeLimit(0);
    EXPECT_EQ(ZOT_SearchActionsCtrl::DEFAULT_COMMAND_TIME_LIMIT_MS, ctrl.GetCommandTimeLimit());
}

} // namespace

}  // namespace zot_search_actions_ctrl_test
