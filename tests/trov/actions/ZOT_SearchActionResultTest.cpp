// Action results and their list: status texts, descriptions, counters, removal rules and the
// configuration-object form.
#include "libtrov/actions/ZOT_SearchActionResult.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/actions/ZOT_SearchActionResults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks a single action result and the list that holds results. The single-result tests set
// fields through setters and read back texts, copies and return codes. The list tests go through a
// helper that adds a result, gives it its list id, counts it as submitted and, for a finished
// status, reports it completed; the counters follow these calls, and removal goes by that id. The
// last tests write the list into a configuration object and load it again, whole and with parts
// left out.
TEST(ZOT_SearchActionResult, StatusTextsAndIcons) {
    struct Case {
        uint32_t status;
        const char* text;
        const char* icon;
    };
    // Statuses 7 and 0xFFFFFFFF check the fallback for unknown values, whose icon (errors_16px)
    // differs from that of status 0 (error_16px).
    const Case cases[] = {
        {0, "Error", ":/images/error_16px.png"},   {1, "Completed", ":/images/ready_16px.png"},
        {10, "Pending", ":/images/idle_16px.png"}, {11, "Running", ":/images/gar_16px.png"},
        {7, "INV", ":/images/errors_16px.png"},    {0xFFFFFFFF, "INV", ":/images/errors_16px.png"},
    };
    // A result nobody has touched already counts as pending, the same text as status 10.
    ZOT_SearchActionResult fresh;
    EXPECT_STREQ("Pending", fresh.GetStatusString());
    for (const Case& c : cases) {
        ZOT_SearchActionResult result;
        result.SetProcessStatus(c.status);
        EXPECT_STREQ(c.text, result.GetStatusString()) << c.status;
        EXPECT_STREQ(c.icon, result.GetIconName()) << c.status;
    }
}

TEST(ZOT_SearchActionResult, Descriptions) {
    struct Case {
        int32_t type;
        int ok;
        const char* text;
    };
    // Mail types name the address; save types name only the last part of the path, so "/srv/out/r
    // 1.html" shows as "r 1.html". An unsupported type returns 0 but still writes a text, with the
    // number printed unsigned: -1 becomes 4294967295.
    const Case cases[] = {
        {0, 1, "Send HTML Notification To - ops@example.org"},
        {1, 1, "Send Text Notification To - ops@example.org"},
        {2, 1, "Save HTML Report To - r 1.html"},
        {3, 1, "Save Text Report To - r 1.html"},
        {4, 1, "Save CSV Report To - r 1.html"},
        {5, 1, "Save XML Report To - r 1.html"},
        {6, 1, "Save Search Report To - r 1.html"},
        {7, 1, "Export Search Results To SQL Database"},
        {8, 0, "Unsupported action type - 8"},
        {9, 1, "Save PDF Report To - r 1.html"},
        {10, 1, "Send PDF Notification To - ops@example.org"},
        {11, 1, "Save Excel Report To - r 1.html"},
        {12, 1, "Send Excel Notification To - ops@example.org"},
        {13, 1, "Save JSON Report To - r 1.html"},
        {14, 1, "Send JSON Report To - ops@example.org"},
        {15, 0, "Unsupported action type - 15"},
        {-1, 0, "Unsupported action type - 4294967295"},
    };
    for (const Case& c : cases) {
        ZOT_SearchActionResult result;
        result.SetActionType(c.type);
        // Address and file are both set for every type, so the text proves which of the two the
        // type picks.
        result.SetEmailAddress("ops@example.org");
        result.SetReportFile("/srv/out/r 1.html");
        char text[260];
        EXPECT_EQ(c.ok, result.BuildActionDescription(text, sizeof(text))) << c.type;
        EXPECT_STREQ(c.text, text) << c.type;
    }
    // Bounded by the caller's capacity.
    ZOT_SearchActionResult result;
    result.SetActionType(0);
    result.SetEmailAddress("ops@example.org");
    // Ten bytes hold the nine characters of "Send HTML" and the terminator; the rest of the
    // description is dropped.
    char small[10];
    result.BuildActionDescription(small, sizeof(small));
    EXPECT_STREQ("Send HTML", small);
}

TEST(ZOT_SearchActionResult, CopiesCarryEverythingButTheReportClone) {
    ZOT_SearchReport report;
    report.SetReportTitle("Title");
    ZOT_SearchActionResult result;
    result.SetActionId(4);
    result.SetActionType(8);
    result.SetProcessStatus(1);
    result.SetCustomCommand("/bin/true");
    // The result keeps its own clone of the report: another pointer with the same title.
    ASSERT_EQ(1, result.SetReport(&report));
    ASSERT_NE(nullptr, result.GetReport());
    EXPECT_NE(&report, result.GetReport());
    EXPECT_STREQ("Title", result.GetReport()->GetReportTitle());

    // A copy takes the plain fields but starts without a report, so two results never share one
    // clone.
    ZOT_SearchActionResult copy(result);
    EXPECT_EQ(nullptr, copy.GetReport());
    EXPECT_EQ(4u, copy.GetActionId());
    EXPECT_EQ(1u, copy.GetProcessStatus());
    EXPECT_STREQ("/bin/true", copy.GetCustomCommand());
    ZOT_SearchActionResult assigned;
    // The target is given a report first, so the null pointer below shows that assignment drops
    // the target's old clone as well as leaving out the source's.
    assigned.SetReport(&report);
    assigned = result;
    EXPECT_EQ(nullptr, assigned.GetReport());
    EXPECT_EQ(8, assigned.GetActionType());

    EXPECT_EQ(1, result.ClearAll());
    EXPECT_EQ(nullptr, result.GetReport());
    // A null report is answered with 0, unlike the 1 for a real one above.
    EXPECT_EQ(0, result.SetReport(nullptr));
}

TEST(ZOT_SearchActionResult, TextSettersSayWhenCut) {
    ZOT_SearchActionResult result;
    // 259 characters are the most the address field holds. One more gives 0, and the field still
    // holds 259 characters afterwards.
    EXPECT_EQ(1, result.SetEmailAddress(std::string(259, 'a').c_str()));
    EXPECT_EQ(0, result.SetEmailAddress(std::string(260, 'a').c_str()));
    EXPECT_EQ(259u, strlen(result.GetEmailAddress()));
    // The command field is much larger: 4095 characters fit whole.
    EXPECT_EQ(1, result.SetCustomCommand(std::string(4095, 'c').c_str()));
    EXPECT_EQ(4095u, strlen(result.GetCustomCommand()));
}

// Adds a result in the given state the way the controller does (listed, counted, then finished).
ZOT_SearchActionResult* AddResult(ZOT_SearchActionResults& list, uint32_t finalStatus) {
    // No test deletes this object: the list keeps this very pointer, as the head and tail
    // comparisons further down show.
    auto* result = new ZOT_SearchActionResult();
    uint32_t id = 0;
    EXPECT_TRUE(list.AddItemToTail(result, &id));
    // The action id must equal the id the list handed out, because DeleteAction is later called
    // with the action id.
    result->SetActionId(id);
    list.AddAction();
    result->SetProcessStatus(finalStatus);
    // Only 0 and 1 are finished states. Any other status, such as 10 or 11, leaves the action
    // counted as active.
    if (finalStatus == 0 || finalStatus == 1) list.ActionCompleted(finalStatus == 1);
    return result;
}

TEST(ZOT_SearchActionResults, CountersFollowFinishingAndRemoval) {
    ZOT_SearchActionResults list;
    AddResult(list, 1);
    ZOT_SearchActionResult* failed = AddResult(list, 0);
    AddResult(list, 1);
    EXPECT_EQ(3u, list.GetSubmittedActions());
    EXPECT_EQ(0u, list.GetActiveActions());
    // A failed action counts as completed too: statuses 1, 0, 1 give three completed, one of them
    // an error.
    EXPECT_EQ(3u, list.GetCompletedActions());
    EXPECT_EQ(1u, list.GetErrorActions());

    // Removing a finished result takes it out of the completed and error counters, but the
    // submitted counter stays at 3 because it counts what was handed in, not what is listed.
    EXPECT_EQ(1, list.DeleteAction(failed->GetActionId()));
    EXPECT_EQ(3u, list.GetSubmittedActions());
    EXPECT_EQ(2u, list.GetCompletedActions());
    EXPECT_EQ(0u, list.GetErrorActions());
    EXPECT_EQ(2u, list.Count());
    // An id that is not in the list gives 0.
    EXPECT_EQ(0, list.DeleteAction(999));

    // Pending and running results stay where they are, counters untouched.
    ZOT_SearchActionResult* running = AddResult(list, 11);
    ZOT_SearchActionResult* pending = AddResult(list, 10);
    EXPECT_EQ(0, list.DeleteAction(running->GetActionId()));
    EXPECT_EQ(0, list.DeleteAction(pending->GetActionId()));
    EXPECT_EQ(5u, list.GetSubmittedActions());
    EXPECT_EQ(2u, list.GetActiveActions());
    EXPECT_EQ(2u, list.GetCompletedActions());

    // Only the two finished results go; the running and the pending one keep their order as head
    // and tail.
    EXPECT_EQ(1, list.ClearCompletedActions());
    EXPECT_EQ(2u, list.Count());
    EXPECT_EQ(0u, list.GetCompletedActions());
    EXPECT_EQ(running, list.GetHead()->GetData());
    EXPECT_EQ(pending, list.GetTail()->GetData());

    // Unlike the call above, this also drops the running and pending results and sets the
    // submitted counter back to 0.
    EXPECT_EQ(1, list.ClearAll());
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(0u, list.GetSubmittedActions());
    EXPECT_EQ(0u, list.GetActiveActions());
}

TEST(ZOT_SearchActionResults, SerializedListComesBackEqual) {
    ZOT_SearchActionResults list;
    ZOT_SearchActionResult* command = AddResult(list, 1);
    command->SetActionType(8);
    // Fields of 4096 bytes travel whole.
    const std::string longCommand = "/usr/bin/printf " + std::string(4095 - 16, 'x');
    const std::string longFile = "/srv/" + std::string(4095 - 5, 'f');
    command->SetCustomCommand(longCommand.c_str());
    command->SetReportStatusDescription("Exit code 0");
    // One completed, one failed and one pending result make the counters differ: 3 submitted, 2
    // completed, 1 active, 1 error. A counter loaded into the wrong place would mostly show.
    ZOT_SearchActionResult* mail = AddResult(list, 0);
    mail->SetActionType(0);
    mail->SetEmailAddress("ops@example.org");
    mail->SetEmailSubject("Trovix Search Report - Nightly");
    mail->SetMaxResult(1000);
    mail->SetReportFormat(0);
    mail->SetCommandName("Nightly");
    mail->SetReportTitle("Nightly run");
    mail->UpdateDateTime();
    ZOT_SearchActionResult* save = AddResult(list, 10);
    save->SetActionType(4);
    save->SetReportFile(longFile.c_str());
    save->SetServerHostName("host-a");
    save->SetReportId(17);
    save->SetReportStatus(3);

    ZOT_ConfigObj obj("Actions");
    ASSERT_EQ(1, list.Serialize(&obj));
    ZOT_SearchActionResults loaded;
    ASSERT_EQ(1, loaded.Deserialize(&obj));
    EXPECT_EQ(list.GetSubmittedActions(), loaded.GetSubmittedActions());
    EXPECT_EQ(list.GetCompletedActions(), loaded.GetCompletedActions());
    EXPECT_EQ(list.GetActiveActions(), loaded.GetActiveActions());
    EXPECT_EQ(list.GetErrorActions(), loaded.GetErrorActions());
    ASSERT_EQ(3u, loaded.Count());
    // Written again, the loaded list gives the same object: every field came back.
    ZOT_ConfigObj again("Actions");
    ASSERT_EQ(1, loaded.Serialize(&again));
    EXPECT_EQ(1, obj.IsEqual(&again));
    ZOT_SearchActionResult* first = loaded.GetHead()->GetData();
    EXPECT_EQ(longCommand, first->GetCustomCommand());
    EXPECT_EQ(longFile, loaded.GetTail()->GetData()->GetReportFile());
    // The list id is restored along with the action id; if they differed, lookups by action id
    // would miss after a load.
    EXPECT_EQ(first->GetActionId(), loaded.GetHead()->GetId());

    // The children are named by action id, fields in their stored order.
    ZOT_ConfigObj* actions = nullptr;
    ASSERT_TRUE(obj.GetField("ActionList", &actions));
    ZOT_ConfigObj* child = nullptr;
    // Ids start at 0, so the child "1" is the second result, the mail.
    ASSERT_TRUE(actions->GetField("1", &child));
    const char* const order[] = {"ActionId",
                                 "ActionType",
                                 "Date",
                                 "Time",
                                 "CommandName",
                                 "ProcessStatus",
                                 "ReportTitle",
                                 "ReportFormat",
                                 "ReportFile",
                                 "EmailAddress",
                                 "EmailSubject",
                                 "CustomCommand",
                                 "ServerHostName",
                                 "MaxResult",
                                 "ReportId",
                                 "ReportStatus",
                                 "ReportStatusDescription"};
    ZOT_Field* field = child->GetHead();
    // Walks names and stored fields in step. A missing field ends the test, a misplaced one fails
    // by name, and the null check after the loop rules out an extra field behind the last.
    for (const char* name : order) {
        ASSERT_NE(nullptr, field) << name;
        EXPECT_STREQ(name, field->GetName());
        field = field->GetNext();
    }
    EXPECT_EQ(nullptr, field);

    // New ids after a load never repeat a loaded one.
    uint32_t id = 0;
    auto* extra = new ZOT_SearchActionResult();
    ASSERT_TRUE(loaded.AddItemToTail(extra, &id));
    // The loaded ids are 0, 1 and 2, so the next free one is 3.
    EXPECT_EQ(3u, id);
}

TEST(ZOT_SearchActionResults, DeserializeWithoutListKeepsTheCounters) {
    ZOT_ConfigObj obj("Actions");
    obj.AddField("SubmittedActions", uint32_t{5});
    obj.AddField("ErrorActions", uint32_t{2});
    ZOT_SearchActionResults list;
    // The list starts with one completed result, so the checks below show that a failed load still
    // empties it and replaces its counters.
    AddResult(list, 1);
    ZOT_CaptureLogSink log;
    // The return value is 0 because the list object is missing, yet the counters that are present
    // (5 and 2) are taken. The completed counter is absent and ends at 0, not at its earlier 1.
    EXPECT_EQ(0, list.Deserialize(&obj));
    EXPECT_TRUE(log.Contains("Cannot get action list object", 5));
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(5u, list.GetSubmittedActions());
    EXPECT_EQ(2u, list.GetErrorActions());
    EXPECT_EQ(0u, list.GetCompletedActions());

    // A result missing fields keeps its defaults for them.
    ZOT_ConfigObj partial("Actions");
    ZOT_ConfigObj* actions = partial.AddConfigObj("ActionList");
    ZOT_ConfigObj* one = actions->AddConfigObj("7");
    one->AddField("ActionId", uint32_t{7});
    one->AddField("CustomCommand", "/bin/true");
    // The same list is loaded again after the failed attempt, which leaves it usable.
    ASSERT_EQ(1, list.Deserialize(&partial));
    ASSERT_EQ(1u, list.Count());
    ZOT_SearchActionResult* result = list.GetHead()->GetData();
    EXPECT_EQ(7u, list.GetHead()->GetId());
    // The type, the result limit and the report status were not stored, so they show the values of
    // a new result: -1, 0xFFFFFFFF and 1.
    EXPECT_EQ(-1, result->GetActionType());
    EXPECT_EQ(0xFFFFFFFFu, result->GetMaxResult());
    EXPECT_EQ(1u, result->GetReportStatus());
    EXPECT_STREQ("/bin/true", result->GetCustomCommand());
}

} // namespace
