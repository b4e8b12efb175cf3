/*
 * Checks the actions tied to the outcome of a search: their type keywords, the trigger decision,
 * the list that numbers and copies them, and the texts built for descriptions and e-mails. An
 * action compares the result count or the result space, scaled to a unit, with its threshold
 * through an operator. The command makes that test for the enabled actions of its list, taking
 * count and space from a report. Lists and options also go through config objects and back.
 */
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZOT_SearchAction, TypeVocabulary) {
    // The position in this array is the type's number, so the order matters and a keyword inserted
    // in the middle would renumber those after it.
    const char* const keywords[] = {"EMAIL-HTML", "EMAIL-TEXT", "REPORT-HTML", "REPORT-TEXT", "REPORT-CSV",
                                    "REPORT-XML", "REPORT-QVR", "REPORT-SQL",  "COMMAND",     "REPORT-PDF",
                                    "EMAIL-PDF",  "REPORT-XLS", "EMAIL-XLS",   "REPORT-JSON", "EMAIL-JSON"};
    ZOT_SearchAction action;
    for (uint32_t type = 0; type < 15; ++type) {
        action.SetActionType(type);
        EXPECT_STREQ(keywords[type], action.GetActionTypeName());
        EXPECT_EQ(type, ZOT_SearchAction::FindActionType(keywords[type]));
    }
    // 15 is the first number past the last keyword.
    for (uint32_t type : {15u, 16u, 0xFFFFFFFFu}) {
        action.SetActionType(type);
        EXPECT_STREQ("INV", action.GetActionTypeName());
    }
    EXPECT_EQ(0xFFFFFFFFu, ZOT_SearchAction::FindActionType("report-html"));
}

TEST(ZOT_SearchAction, TriggerAtTheBoundaries) {
    constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    // Operator 0 fires above the threshold, 1 below it and 2 on equality. Mode 0 measures the
    // count, modes 1 to 4 the space in bytes, KB, MB and GB.
    struct Case {
        uint32_t mode;
        uint32_t op;
        uint32_t threshold;
        uint32_t count;
        uint64_t space;
        int fires;
    };
    // Space is rounded down to whole units before the comparison, so "greater than 5 MB" needs a
    // full 6 MB: one byte less still measures 5. The 0x100000000 row is one above the largest
    // threshold; cut to 32 bits it would become 0 and not fire.
    const Case cases[] = {
        // Result count, each operator: one below, equal, one above.
        {0, 0, 10, 9, 0, 0},
        {0, 0, 10, 10, 0, 0},
        {0, 0, 10, 11, 0, 1},
        {0, 1, 10, 9, 0, 1},
        {0, 1, 10, 10, 0, 0},
        {0, 1, 10, 11, 0, 0},
        {0, 2, 10, 9, 0, 0},
        {0, 2, 10, 10, 0, 1},
        {0, 2, 10, 11, 0, 0},
        {0, 2, 0, 0, 5 * GB, 1}, // equal 0 fires exactly when nothing was found
        {7, 2, 3, 3, 99, 1},     // unknown modes measure the result count
        // Bytes.
        {1, 0, 4096, 0, 4096, 0},
        {1, 0, 4096, 0, 4097, 1},
        {1, 1, 4096, 0, 4095, 1},
        // KB: 2047 bytes is 1 KB, 2048 is 2 KB.
        {2, 0, 1, 0, 2047, 0},
        {2, 0, 1, 0, 2048, 1},
        {2, 2, 1, 0, 1024, 1},
        {2, 2, 1, 0, 1023, 0},
        // MB and GB shifts.
        {3, 2, 5, 0, 5 * MB, 1},
        {3, 2, 5, 0, 5 * MB - 1, 0},
        {3, 0, 5, 0, 6 * MB - 1, 0},
        {3, 0, 5, 0, 6 * MB, 1},
        {4, 2, 2, 0, 2 * GB, 1},
        {4, 2, 2, 0, 2 * GB - 1, 0},
        {4, 1, 2, 0, 2 * GB - 1, 1},
        // The threshold is 32-bit, the measured space is compared as 64-bit.
        {1, 0, 0xFFFFFFFF, 0, 0x100000000ull, 1},
        {4, 0, 0xFFFFFFFF, 0, 0xFFFFFFFFull * GB, 0},
        // An invalid operator never fires.
        {0, 3, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " op " + std::to_string(c.op) + " threshold " +
                     std::to_string(c.threshold) + " count " + std::to_string(c.count) + " space " +
                     std::to_string(c.space));
        ZOT_SearchAction action;
        action.SetTriggerMode(c.mode);
        action.SetActionOperator(c.op);
        action.SetActionTrigger(c.threshold);
        // -1 is neither of the two expected answers, so a flag the call left unwritten fails the
        // check below.
        int valid = -1;
        EXPECT_EQ(c.fires, action.IsTriggered(c.count, c.space, &valid));
        // Validity is reported apart from the result, because 0 is also the normal answer of a
        // valid operator that does not fire.
        EXPECT_EQ(c.op <= 2 ? 1 : 0, valid);
    }
}

TEST(ZOT_SearchAction, CommandCountsTriggeredEnabledActions) {
    ZOT_SearchCommand command(nullptr);
    ZOT_SearchAction* action = nullptr;
    struct ActionCase {
        uint32_t mode, op, trigger;
        int enable;
    };
    // In order: count above 5, the same but disabled, space equal to 3 KB, count below 100, and an
    // invalid operator that never fires but is logged.
    const ActionCase cases[] = {{0, 0, 5, 1}, {0, 0, 5, 0}, {2, 2, 3, 1}, {0, 1, 100, 1}, {0, 9, 0, 1}};
    for (const ActionCase& s : cases) {
        // The pointer handed back refers to the action inside the list, so the settings made
        // through it are the ones the command later tests.
        ASSERT_EQ(1, command.GetActionList()->AddAction(&action));
        action->SetTriggerMode(s.mode);
        action->SetActionOperator(s.op);
        action->SetActionTrigger(s.trigger);
        action->SetEnable(s.enable);
    }
    struct RunCase {
        uint32_t count;
        uint64_t space;
        uint32_t triggered;
    };
    // With 150 results the fourth action drops out, as 150 is not below 100; with 5 the first
    // does, as 5 is not above 5.
    const RunCase runs[] = {
        {6, 3 * 1024, 3},        // first, third, fourth; the disabled one not
        {6, 0, 2},               // first, fourth
        {150, 0, 1},             // first
        {5, 3 * 1024 + 1023, 2}, // third (3 KB), fourth
    };
    // The sink must exist before the runs, since the message about operator 9 is written during
    // them and looked up at the end.
    ZOT_CaptureLogSink log;
    for (const RunCase& run : runs) {
        ZOT_SearchReport report;
        report.SetResultCount(run.count);
        report.SetResultSpace(run.space);
        EXPECT_EQ(run.triggered, command.GetTriggeredActions(&report)) << run.count << " " << run.space;
    }
    EXPECT_EQ(0u, command.GetTriggeredActions(nullptr));
    EXPECT_TRUE(log.Contains("ZOT_SearchCommand::GetTriggeredActions: invalid action operator - 9", 4));
}

TEST(ZOT_SearchActionList, AddDeleteFindAndCountAboveValue) {
    ZOT_SearchActionList list;
    ZOT_SearchAction* action = nullptr;
    const uint32_t triggers[] = {5, 10, 10, 20};
    for (uint32_t t : triggers) {
        ASSERT_EQ(1, list.AddAction(&action));
        action->SetActionTrigger(t);
        // Ids count up from 0, so the newest id equals the count minus one as long as nothing has
        // been deleted.
        EXPECT_EQ(list.Count() - 1, action->GetActionId());
    }
    // This disables the action with trigger 20. Of the triggers 5, 10 and 10 that remain, three
    // are not below 5, two are not below 10 and none reaches 11.
    list.GetAction(3, &action);
    action->SetEnable(0);
    // Enabled actions whose trigger value is not below the value.
    EXPECT_EQ(3u, list.GetTriggeredActionCount(5));
    EXPECT_EQ(2u, list.GetTriggeredActionCount(10));
    EXPECT_EQ(0u, list.GetTriggeredActionCount(11));
    EXPECT_EQ(1, list.DeleteAction(1));
    EXPECT_EQ(0, list.DeleteAction(1));
    // A dummy address that is never dereferenced. It shows that a failed lookup leaves the
    // caller's pointer as it was, so callers must go by the return value.
    ZOT_SearchAction* found = reinterpret_cast<ZOT_SearchAction*>(0x1);
    EXPECT_EQ(0, list.GetAction(1, &found));
    EXPECT_EQ(reinterpret_cast<ZOT_SearchAction*>(0x1), found);
    ASSERT_EQ(1, list.AddAction(&action));
    // Ids 0, 2 and 3 are left and the new action gets 4, not the free 1. A deleted id is not
    // handed out again here, and ids no longer follow from the count.
    EXPECT_EQ(4u, action->GetActionId());
    EXPECT_EQ(0, list.AddActionCopy(action, 0)); // id 0 is taken
}

TEST(ZOT_SearchActionList, CopiesAreIndependent) {
    auto source = std::make_unique<ZOT_SearchActionList>();
    ZOT_SearchAction* action = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, source->AddAction(&action));
        action->SetActionValue(("/reports/" + std::to_string(i)).c_str());
    }
    // Leaves the ids 1 and 2, so a copy that renumbered its actions from 0 would fail the lookup
    // of id 2 below.
    source->DeleteAction(0);
    source->SetListWord1(7);
    source->SetListWord2(8);
    ZOT_SearchActionList copy;
    ASSERT_EQ(1, copy.SetContent(source.get()));
    ZOT_ConfigObj before("actions");
    // The source has to be written out before it is destroyed; this record is what the copy is
    // compared with afterwards.
    ASSERT_EQ(1, source->Serialize(&before));
    source.reset();
    ZOT_ConfigObj after("actions");
    ASSERT_EQ(1, copy.Serialize(&after));
    EXPECT_EQ(1, before.IsEqual(&after));
    EXPECT_EQ(7u, copy.GetListWord1());
    EXPECT_EQ(8u, copy.GetListWord2());
    ASSERT_EQ(1, copy.GetAction(2, &action));
    EXPECT_STREQ("/reports/2", action->GetActionValue());
    ASSERT_EQ(1, copy.AddAction(&action));
    // The copy also goes on with the source's numbering: it holds only two actions, yet the next
    // id is 3.
    EXPECT_EQ(3u, action->GetActionId());
    ZOT_SearchActionList read;
    ASSERT_EQ(1, read.Deserialize(&after));
    ZOT_ConfigObj again("actions");
    // Writing the list just read and comparing it with its input shows that reading lost nothing
    // that Serialize stores.
    ASSERT_EQ(1, read.Serialize(&again));
    EXPECT_EQ(1, after.IsEqual(&again));
}

TEST(ZOT_SearchAction, DescriptionAndEmailSubject) {
    ZOT_SearchAction action;
    action.SetActionType(ZOT_ACTION_REPORT_HTML);
    action.SetActionValue("/srv/r.html");
    action.SetActionOperator(ZOT_TRIGGER_GREATER);
    action.SetActionTrigger(10);
    char text[260];
    EXPECT_EQ(1, action.BuildDescription(text, sizeof(text)));
    EXPECT_STREQ("Save an HTML report to /srv/r.html when the result count is greater than 10", text);
    action.SetActionType(ZOT_ACTION_REPORT_SQL);
    // Without a value the sentence names no target. Mode, operator and the disabled state each
    // change their own part of it.
    action.SetActionValue("");
    action.SetTriggerMode(ZOT_TRIGGER_SPACE_MB);
    action.SetActionOperator(ZOT_TRIGGER_EQUAL);
    action.SetEnable(0);
    EXPECT_EQ(1, action.BuildDescription(text, sizeof(text)));
    EXPECT_STREQ("Export the results to the database when the result space in MB equals 10 (disabled)", text);
    // Invalid settings still give a full sentence and a result of 1. The bad type appears by
    // number, while mode, threshold and disabled state carry over from above.
    action.SetActionType(99);
    action.SetActionOperator(5);
    EXPECT_EQ(1, action.BuildDescription(text, sizeof(text)));
    EXPECT_STREQ("Invalid action type 99 when the result space in MB (invalid operator) 10 (disabled)", text);

    EXPECT_EQ(1, action.BuildEmailSubject("Find logs", text, sizeof(text)));
    EXPECT_STREQ("Trovix Search Report - Find logs", text);
    // A name with line breaks must not add header lines to the e-mail.
    EXPECT_EQ(1, action.BuildEmailSubject("a\r\nBcc: x@y\tz", text, sizeof(text)));
    // Carriage return, line feed and tab each become one space, hence the two spaces after the a.
    EXPECT_STREQ("Trovix Search Report - a  Bcc: x@y z", text);
    char small[10];
    // Ten bytes hold nine characters and the terminator. The result 0 reports the cut, but the
    // buffer is still a valid string.
    EXPECT_EQ(0, action.BuildEmailSubject("x", small, sizeof(small)));
    EXPECT_STREQ("Trovix Se", small);
}

TEST(ZOT_EmailOptions, FormatsAndRecord) {
    ZOT_EmailOptions options;
    // The answer is the format's bit from a mask, not 1, which is why it is compared with 0.
    for (uint32_t format : {0u, 1u, 6u, 9u, 14u})
        EXPECT_NE(0u, options.IsFormatSupported(format)) << format;
    // 32 and 1000 lie outside a 32-bit mask. Shifting by that much is undefined in C++, so the
    // range has to be checked first.
    for (uint32_t format : {2u, 3u, 4u, 5u, 31u, 32u, 1000u})
        EXPECT_EQ(0u, options.IsFormatSupported(format)) << format;
    // Replaces the default mask to reach the highest format it can hold, 31.
    options.SetSupportedFormats(1u << 31);
    EXPECT_EQ(1u << 31, options.IsFormatSupported(31));
    options.SetSubject("Subject & more");
    options.SetFormat(9);
    ZOT_ConfigObj obj("options");
    ASSERT_EQ(1, options.Serialize(&obj));
    ZOT_EmailOptions read;
    ASSERT_EQ(1, read.Deserialize(&obj));
    EXPECT_STREQ("Subject & more", read.GetSubject());
    EXPECT_EQ(9u, read.GetFormat());
    // The mask is part of the stored record, so the reader gets the changed value instead of its
    // own default.
    EXPECT_EQ(1u << 31, read.GetSupportedFormats());
}

} // namespace
