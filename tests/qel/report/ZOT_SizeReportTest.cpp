/*
 * Covers the size and classification reports and the command and action objects that go with them.
 * The smaller tests go through code-to-name tables, delays set by a mode, and lists of inputs and
 * actions. The two report classes are put through the same corrections and flags side by side, so
 * that they cannot drift apart. The last test also follows a directory node through adding,
 * finding, naming and deleting, and a pool buffer through release and reuse.
 */
#include "libqel/report/ZOT_SizeReport.h"
#include "libqel/report/ZOT_ClsReport.h"
#include "libqel/report/ZOT_SizeAction.h"
#include "libqel/report/ZOT_SizeCommand.h"

#include <gtest/gtest.h>

#include <string>

namespace size_report_test {

TEST(ZOT_SizeAction, NameTables) {
    struct Case {
        // The pointer type picks the static overload that takes a code; the overloads without
        // arguments are checked at the end with an object's own codes.
        const char* (*name)(uint32_t);
        uint32_t code;
        const char* text;
    } cases[] = {
        {ZOT_SizeAction::GetCondModeName, 0, "EID"},
        {ZOT_SizeAction::GetCondModeName, 2, "DIR"},
        {ZOT_SizeAction::GetCondModeName, 3, "INV"},
        {ZOT_SizeAction::GetCondTypeName, 0, "GT"},
        {ZOT_SizeAction::GetCondTypeName, 1, "LT"},
        {ZOT_SizeAction::GetCondTypeName, 2, "EQ"},
        {ZOT_SizeAction::GetCondTypeName, 3, "INV"},
        {ZOT_SizeAction::GetUnitsName, 0, "FILES"},
        {ZOT_SizeAction::GetUnitsName, 3, "TBYTES"},
        {ZOT_SizeAction::GetUnitsName, 7, "PSPACE"},
        {ZOT_SizeAction::GetUnitsName, 8, "INV"},
        {ZOT_SizeAction::GetActionTypeName, 0, "EMAIL-HTML"},
        {ZOT_SizeAction::GetActionTypeName, 5, "CUSTOM-CMD"},
        {ZOT_SizeAction::GetActionTypeName, 10, "REPORT-PDF"},
        {ZOT_SizeAction::GetActionTypeName, 11, "INV"},
        {ZOT_SizeAction::GetActionTypeName, 12, "REPORT-XLS"},
        {ZOT_SizeAction::GetActionTypeName, 18, "SEND-XLS"},
        {ZOT_SizeAction::GetActionTypeName, 19, "INV"},
        {ZOT_SizeAction::GetActionTypeName, 0xFFFFFFFF, "INV"},
    };
    // Codes outside a table give "INV" instead of a read past its end. Action code 11 is a gap
    // between two valid codes, so an upper limit alone would not be enough.
    for (const Case& c : cases)
        EXPECT_STREQ(c.name(c.code), c.text) << c.code;
    ZOT_SizeAction action;
    action.SetActionType(17);
    action.SetCondUnits(4);
    EXPECT_STREQ(action.GetActionTypeName(), "SEND-PDF");
    EXPECT_STREQ(action.GetUnitsName(), "MSPACE");
}

TEST(ZOT_SizeCommand, PerfModeSetsTheDelays) {
    struct Case {
        uint32_t mode, fileDelay, blockDelay;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 50, 20}, {3, 0, 0}, {0xFFFFFFFF, 0, 0}};
    for (const Case& c : cases) {
        ZOT_SizeCommand command;
        // Both delays start at 99, so a mode that should give 0 has to write it and cannot just
        // leave the field untouched.
        command.SetFileDelay(99);
        command.SetBlockDelay(99);
        command.SetPerfMode(c.mode);
        // An unknown mode such as 3 is stored as given; only the delays fall back to 0.
        EXPECT_EQ(command.GetPerfMode(), c.mode);
        EXPECT_EQ(command.GetFileDelay(), c.fileDelay) << c.mode;
        EXPECT_EQ(command.GetBlockDelay(), c.blockDelay) << c.mode;
    }
}

TEST(ZOT_SizeCommand, InputsAndActions) {
    ZOT_SizeCommand command;
    ASSERT_EQ(command.AddInputDir("/data"), 1);
    ASSERT_EQ(command.AddInput(3, "//host/share"), 1);
    // A null name is refused and adds no entry, so the count below stays at 2.
    EXPECT_EQ(command.AddInput(0, nullptr), 0);
    ASSERT_EQ(command.GetInputs()->Count(), 2u);
    EXPECT_STREQ(command.GetInputs()->GetItemNameByPos(0), "/data");
    // Preset to a value that neither input uses, so the 3 must come from the list.
    unsigned long type = 9;
    command.GetInputs()->GetItemByPos(1, &type);
    EXPECT_EQ(type, 3u);
    auto* first = new ZOT_SizeAction;
    auto* second = new ZOT_SizeAction;
    second->SetActionType(4);
    command.GetActionList()->AddItemToTail(first, 7u);
    command.GetActionList()->AddItemToTail(second, 9u);
    ZOT_SizeAction* found = nullptr;
    // Actions are found by the id given when they were added, 7 or 9, not by position or action
    // type. The pointer returned is the very object that was put in.
    ASSERT_EQ(command.GetActionList()->GetAction(9, &found), 1);
    EXPECT_EQ(found, second);
    EXPECT_EQ(command.GetActionList()->GetAction(8, &found), 0);
}

// Corrections lower totals and processed counts alike and stop at 0.
TEST(ZOT_SizeReport, DelTotalsClampAtZero) {
    // n files and s bytes are taken off the total and the processed pair, and each counter stops
    // at 0 by itself. In the second row 1 - 3 stops at 0 while 5 - 3 gives 2, and 50 - 60 stops at
    // 0 while 500 - 60 gives 440. The last row takes the largest values from 0, where unsigned
    // numbers would otherwise wrap around.
    struct Case {
        uint32_t files, processed;
        uint64_t space, processedSpace;
        uint32_t n;
        uint64_t s;
        uint32_t files2, processed2;
        uint64_t space2, processedSpace2;
    } cases[] = {
        {10, 8, 1000, 900, 2, 100, 8, 6, 900, 800},
        {1, 5, 50, 500, 3, 60, 0, 2, 0, 440},
        {0, 0, 0, 0, 0xFFFFFFFF, UINT64_MAX, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ZOT_SizeReport size;
        ZOT_ClsReport cls;
        size.SetTotalFiles(c.files);
        size.SetProcessedFiles(c.processed);
        size.SetTotalSpace(c.space);
        size.SetProcessedSpace(c.processedSpace);
        cls.SetTotalFiles(c.files);
        cls.SetProcessedFiles(c.processed);
        cls.SetTotalSpace(c.space);
        cls.SetProcessedSpace(c.processedSpace);
        // Both reports start from the same figures and get the same correction, so one set of
        // expected values serves for the two classes.
        size.DelTotals(c.n, c.s);
        cls.DelTotals(c.n, c.s);
        EXPECT_EQ(size.GetTotalFiles(), c.files2);
        EXPECT_EQ(size.GetProcessedFiles(), c.processed2);
        EXPECT_EQ(size.GetTotalSpace(), c.space2);
        EXPECT_EQ(size.GetProcessedSpace(), c.processedSpace2);
        EXPECT_EQ(cls.GetTotalFiles(), c.files2);
        EXPECT_EQ(cls.GetProcessedFiles(), c.processed2);
        EXPECT_EQ(cls.GetTotalSpace(), c.space2);
        EXPECT_EQ(cls.GetProcessedSpace(), c.processedSpace2);
    }
}

TEST(ZOT_SizeReport, TypesPersistenceAndForwarding) {
    ZOT_SizeReport size;
    ZOT_ClsReport cls;
    EXPECT_EQ(size.GetType(), 202u);
    EXPECT_EQ(cls.GetType(), 203u);
    for (int saved : {0, 1})
        for (int loaded : {0, 1}) {
            size.SetSaved(saved);
            size.SetLoaded(loaded);
            cls.SetSaved(saved);
            cls.SetLoaded(loaded);
            EXPECT_EQ(size.IsPersistent(), saved || loaded);
            EXPECT_EQ(cls.IsPersistent(), saved || loaded);
        }
    size.GetSizeTree()->SetName("/r");
    auto* sub = new ZOT_SizeTree;
    sub->SetName("s");
    // Gives the node an id of its own, so that the lookup by id below is told apart from the
    // lookup by name.
    sub->SetTreeId(5);
    size.GetSizeTree()->AddItem("s", sub);
    ZOT_SizeTree* found = nullptr;
    ASSERT_EQ(size.GetDirectory("s", &found), 1);
    EXPECT_EQ(found, sub);
    ASSERT_EQ(size.GetDirectoryById(size.GetSizeTree(), 5, &found), 1);
    char name[32];
    uint32_t length = 0;
    ASSERT_EQ(size.BuildFullName(sub, name, sizeof(name), &length), 1);
    // The root's own name, "/r", already holds the leading slash; one more slash joins it to the
    // child's name.
    EXPECT_STREQ(name, "/r/s");
    EXPECT_EQ(size.BuildFullName(nullptr, name, sizeof(name), &length), 0);
    EXPECT_EQ(size.DeleteTreeItem(size.GetSizeTree(), "s"), 1);
    // After the delete the node is looked up by name only; the test no longer uses the old pointer
    // to it.
    EXPECT_EQ(size.GetDirectory("s", &found), 0);
    // The classification report's pool takes single records back.
    char* record = cls.GetMemPool()->AllocBuffer(48);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(cls.GetMemPool()->ReleaseBuffer(record), 1);
    // Asking for the same size again must give the same address, which shows that the released
    // record is reused. EXPECT_EQ compares the pointers here, not the text behind them.
    EXPECT_EQ(cls.GetMemPool()->AllocBuffer(48), record);
}

} // namespace size_report_test
