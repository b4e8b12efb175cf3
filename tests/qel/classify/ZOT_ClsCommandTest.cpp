/*
 * Checks the copy, delete and classify commands: their speed settings, inputs, flags, copying and
 * stored form. A classify command embeds a copy and a delete command with settings of their own,
 * so copying or serializing it has to carry those along. FillClsCommand and ExpectFilled form a
 * pair used by the copy and the round-trip tests; a value changed in one must be changed in the
 * other.
 */
#include "libqel/classify/ZOT_ClsCommand.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/command/ZOT_CopyCommand.h"
#include "libqel/command/ZOT_DelCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The three commands share the mode table except for the classify command's MEDIUM file delay.
TEST(ZOT_FileCommands, SetPerfModeTables) {
    struct Case {
        uint32_t mode;
        uint32_t copyFile, copyBlock, clsFile, clsBlock;
    };
    // Modes without an entry, such as 3, behave like mode 0 and give no delay. In mode 1 the copy
    // and delete commands wait 5 per file, the classify command 1.
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {1, 5, 1, 1, 1}, {2, 50, 20, 50, 20}, {3, 0, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ZOT_CopyCommand copy;
        ZOT_DelCommand del;
        ZOT_ClsCommand cls;
        // Start from other delays, so that every row must set both.
        for (QEL_Command* command : {static_cast<QEL_Command*>(&copy), static_cast<QEL_Command*>(&del),
                                     static_cast<QEL_Command*>(&cls)}) {
            command->SetPerfMode(2);
            command->SetPerfMode(c.mode);
            // An unknown mode is stored as given and not corrected, which is why its name below
            // comes out as "INV".
            EXPECT_EQ(command->GetPerfMode(), c.mode);
        }
        EXPECT_EQ(copy.GetFileDelay(), c.copyFile) << c.mode;
        EXPECT_EQ(copy.GetBlockDelay(), c.copyBlock) << c.mode;
        EXPECT_EQ(del.GetFileDelay(), c.copyFile) << c.mode;
        EXPECT_EQ(del.GetBlockDelay(), c.copyBlock) << c.mode;
        EXPECT_EQ(cls.GetFileDelay(), c.clsFile) << c.mode;
        EXPECT_EQ(cls.GetBlockDelay(), c.clsBlock) << c.mode;
        EXPECT_STREQ(QEL_Command::GetPerfModeName(copy.GetPerfMode()), c.mode == 0   ? "FULL"
                                                                       : c.mode == 1 ? "MEDIUM"
                                                                       : c.mode == 2 ? "LOW"
                                                                                     : "INV");
    }
}

TEST(ZOT_FileCommands, InputsAndCounts) {
    ZOT_CopyCommand copy;
    ZOT_DelCommand del;
    // Starting at 7 shows that the counts are really written, even when they are 0.
    uint32_t dirs = 7, others = 7;
    EXPECT_EQ(copy.GetInputCounts(&dirs, &others), 1);
    EXPECT_EQ(dirs, 0u);
    EXPECT_EQ(others, 0u);
    ASSERT_EQ(copy.AddInputDir("/a"), 1);
    ASSERT_EQ(copy.AddInputDir("/b"), 1);
    // Type 0 marks a directory, which is what AddInputDir stores; an input of type 2 is counted
    // among the others.
    copy.GetInputs()->AddItemToTail(2u, "/c.txt");
    EXPECT_EQ(copy.GetInputCounts(&dirs, &others), 1);
    EXPECT_EQ(dirs, 2u);
    EXPECT_EQ(others, 1u);
    EXPECT_EQ(copy.GetInputs()->GetHead()->GetId(), 0xFFFFFFFFu); // inputs carry no item id
    EXPECT_STREQ(copy.GetInputs()->GetHead()->GetName(), "/a");

    del.AddInputDir("/x");
    // The second count may be left out by passing null.
    EXPECT_EQ(del.GetInputCounts(&dirs, nullptr), 1);
    EXPECT_EQ(dirs, 1u);

    ZOT_ClsCommand cls;
    // The type given to AddInput is kept as the item's data, and items stay in the order of
    // adding: type 3 at the head, the directory's 0 at the tail.
    ASSERT_EQ(cls.AddInput(3, "/list.txt"), 1);
    ASSERT_EQ(cls.AddInputDir("/d"), 1);
    EXPECT_EQ(cls.GetInputs()->GetHead()->GetData(), 3u);
    EXPECT_EQ(cls.GetInputs()->GetTail()->GetData(), 0u);
}

// The switches for verify, progress and compressed copy are single bits of one metadata word, so
// setting or clearing one must leave the others alone.
TEST(ZOT_FileCommands, MetadataFlags) {
    ZOT_CopyCommand copy;
    copy.SetVerify(1);
    EXPECT_EQ(copy.GetVerify(), 0x80u); // the bit, not 1
    copy.SetShowProgress(1);
    EXPECT_EQ(copy.GetShowProgress(), 0x40u);
    copy.SetCompressedCopy(1);
    EXPECT_EQ(copy.IsCompressedCopy(), 0x400u);
    copy.AddMetaDataFlags(0x1 | 0x1000);
    // AddMetaDataFlags merges into what is set: 0x40, 0x80 and 0x400 joined by 0x1 and 0x1000 make
    // 0x14C1. Clearing compressed copy afterwards leaves 0x10C1.
    EXPECT_EQ(copy.GetCopyMetaData(), 0x1u | 0x40 | 0x80 | 0x400 | 0x1000);
    copy.SetCompressedCopy(0); // clears only its own bit
    EXPECT_EQ(copy.GetCopyMetaData(), 0x1u | 0x40 | 0x80 | 0x1000);
    EXPECT_EQ(copy.AreAdminPrivilegesRequired(), 0);
    for (uint32_t bit : {0x02u, 0x08u, 0x20u}) {
        // A new command for each bit shows that every one of the three is enough by itself to
        // require administrator rights.
        ZOT_CopyCommand c;
        c.SetCopyMetaData(bit);
        EXPECT_EQ(c.AreAdminPrivilegesRequired(), 1) << bit;
    }
    ZOT_ClsCommand cls;
    EXPECT_EQ(cls.AreAdminPrivilegesRequired(), 0);
    // The classify command has no such flags of its own here: it answers from its embedded copy
    // command.
    cls.GetCopyCommand()->AddMetaDataFlags(0x08);
    EXPECT_EQ(cls.AreAdminPrivilegesRequired(), 1);
    EXPECT_EQ(cls.GetCopyMetaData(), 0x08u);
}

TEST(ZOT_ClsCommand, ProcessModeNames) {
    const char* names[] = {"CLASSIFY", "LINK",   "COPY", "MOVE",     "MOVE-AND-LINK",
                           "EXECUTE",  "DELETE", "ZIP",  "ZIP-COPY", "ZIP-MOVE"};
    ZOT_ClsCommand cls;
    for (uint32_t mode = 0; mode < 12; ++mode) {
        cls.SetProcessMode(mode);
        // Modes 10 and 11 lie past the ten names, and the condition keeps them from indexing the
        // array.
        EXPECT_STREQ(cls.GetProcessModeName(), mode < 10 ? names[mode] : "INV") << mode;
    }
}

namespace {

// Sets values that are easy to damage: a total above 32 bits, and texts with markup characters,
// quotes and semicolons that a careless stored form would split or alter.
void FillClsCommand(ZOT_ClsCommand& cls) {
    cls.SetName("Sort photos");
    cls.SetProcessMode(ZOT_CLS_PROCESS_COPY);
    cls.SetPerfMode(2);
    cls.SetTotalSpace(0x1234567890ULL);
    cls.SetSaveReportFile("/tmp/out & <report>.html");
    cls.SetPluginName("Default File Classification Plugin");
    cls.SetLastStartDate("2024-05-01");
    cls.SetSendReport(1);
    cls.GetSendReportOptions()->SetSubject("Subject 'quoted'");
    cls.AddInputDir("/photos");
    cls.AddInput(1, "/list;with;semicolons");
    cls.GetCopyCommand()->SetDestDir("/archive");
    cls.GetCopyCommand()->SetVerify(1);
    cls.GetCopyCommand()->AddInputDir("/photos/2024");
    cls.GetDelCommand()->SetWipe(1);
    // Differs from the outer command's mode 2 on purpose. ExpectFilled wants a file delay of 5
    // here and 50 outside, so mixing up the two commands would be noticed.
    cls.GetDelCommand()->SetPerfMode(1);
}

void ExpectFilled(const ZOT_ClsCommand& c) {
    ZOT_ClsCommand& cls = const_cast<ZOT_ClsCommand&>(c);
    EXPECT_STREQ(cls.GetName(), "Sort photos");
    EXPECT_EQ(cls.GetProcessMode(), ZOT_CLS_PROCESS_COPY);
    EXPECT_EQ(cls.GetPerfMode(), 2u);
    // The delay follows from mode 2, so a copy that took over the mode but not its delays fails
    // here.
    EXPECT_EQ(cls.GetFileDelay(), 50u);
    EXPECT_EQ(cls.GetTotalSpace(), 0x1234567890ULL);
    EXPECT_STREQ(cls.GetSaveReportFile(), "/tmp/out & <report>.html");
    EXPECT_STREQ(cls.GetPluginName(), "Default File Classification Plugin");
    EXPECT_STREQ(cls.GetLastStartDate(), "2024-05-01");
    EXPECT_EQ(cls.GetSendReport(), 1);
    EXPECT_STREQ(cls.GetSendReportOptions()->GetSubject(), "Subject 'quoted'");
    // Stops the helper on a wrong count, before the tail item is read.
    ASSERT_EQ(cls.GetInputs()->Count(), 2u);
    EXPECT_STREQ(cls.GetInputs()->GetTail()->GetName(), "/list;with;semicolons");
    EXPECT_EQ(cls.GetInputs()->GetTail()->GetData(), 1u);
    EXPECT_STREQ(cls.GetCopyCommand()->GetDestDir(), "/archive");
    EXPECT_EQ(cls.GetCopyCommand()->GetVerify(), 0x80u);
    EXPECT_EQ(cls.GetCopyCommand()->GetInputs()->Count(), 1u);
    EXPECT_EQ(cls.GetDelCommand()->GetWipe(), 1);
    EXPECT_EQ(cls.GetDelCommand()->GetFileDelay(), 5u);
}

} // namespace

// Copies never share inputs or embedded commands with their source.
TEST(ZOT_ClsCommand, CopiesAreIndependent) {
    auto source = std::make_unique<ZOT_ClsCommand>();
    FillClsCommand(*source);
    ZOT_ClsCommand copy(*source);
    ZOT_ClsCommand assigned;
    // This input must be gone after the assignment; if it were merged, the count would be 3 and
    // not 2.
    assigned.AddInputDir("/old");
    assigned = *source;
    // Destroys the source first, so the checks below read nothing but what the copies own.
    source.reset();
    ExpectFilled(copy);
    ExpectFilled(assigned);
    copy.GetInputs()->Clear();
    EXPECT_EQ(assigned.GetInputs()->Count(), 2u);

    auto del = std::make_unique<ZOT_DelCommand>();
    del->AddInputDir("/x");
    ZOT_DelCommand delCopy(*del);
    del.reset();
    EXPECT_STREQ(delCopy.GetInputs()->GetHead()->GetName(), "/x");
}

TEST(ZOT_ClsCommand, SerializeRoundTrip) {
    ZOT_ClsCommand source;
    FillClsCommand(source);
    ZOT_ConfigObj obj("ClsCommand");
    ASSERT_EQ(source.Serialize(&obj), 1);
    ZOT_ClsCommand read;
    ASSERT_EQ(read.Deserialize(&obj), 1);
    ExpectFilled(read);

    // A second round trip gives the same tree.
    ZOT_ConfigObj again("ClsCommand");
    ASSERT_EQ(read.Serialize(&again), 1);
    // Comparing whole trees also covers fields that ExpectFilled does not look at.
    EXPECT_EQ(obj.IsEqual(&again), 1);
}

TEST(ZOT_ClsCommand, DeserializeRefusesMalformedFields) {
    struct Case {
        const char* field;
        const char* value;
    };
    // The values fail in different ways: no number at all, text after a number, and 4294967296,
    // which is one more than 32 bits can hold.
    const Case cases[] = {
        {"ProcessMode", "seven"},
        {"TotalSpace", "5 GB"},
        {"PerfMode", "4294967296"},
        {"ShowUsers", "1x"},
    };
    for (const Case& c : cases) {
        ZOT_ClsCommand cls;
        cls.SetPluginName("Kept");
        ZOT_ConfigObj obj("ClsCommand");
        ASSERT_EQ(cls.Serialize(&obj), 1);
        // The written field is removed first so that the bad value is the one the reader finds;
        // the assertion also proves that Serialize wrote a field of that name.
        ASSERT_EQ(obj.DeleteField(c.field), 1);
        obj.AddField(c.field, c.value);
        ZOT_ClsCommand target;
        // The tree holds "Kept" as the plugin name. Finding "Original" afterwards shows that a
        // refused tree changes nothing, not even fields that were fine.
        target.SetPluginName("Original");
        EXPECT_EQ(target.Deserialize(&obj), 0) << c.field;
        EXPECT_STREQ(target.GetPluginName(), "Original") << c.field;
    }
    // A text longer than its field is refused, not cut.
    ZOT_ClsCommand cls;
    ZOT_ConfigObj obj("ClsCommand");
    ASSERT_EQ(cls.Serialize(&obj), 1);
    obj.DeleteField("LastStartDate");
    obj.AddField("LastStartDate", std::string(64, 'd'));
    EXPECT_EQ(cls.Deserialize(&obj), 0);
    // Absent fields keep their values.
    ZOT_ConfigObj sparse("ClsCommand");
    // A tree with a single field updates that field and leaves the rest, including the inputs, as
    // it was.
    sparse.AddField("ReportLevels", 9u);
    ZOT_ClsCommand kept;
    kept.SetPluginName("Stays");
    kept.AddInputDir("/stays");
    ASSERT_EQ(kept.Deserialize(&sparse), 1);
    EXPECT_EQ(kept.GetReportLevels(), 9u);
    EXPECT_STREQ(kept.GetPluginName(), "Stays");
    EXPECT_EQ(kept.GetInputs()->Count(), 1u);
}

TEST(ZOT_CopyCommand, SerializeRoundTrip) {
    ZOT_CopyCommand source;
    source.SetMove(1);
    source.SetDestDir("/dest dir");
    source.SetRetryCount(9);
    source.SetBufferSize(65536);
    // 0x4C2 combines compressed copy (0x400), verify (0x80) and progress (0x40) with bit 0x02, so
    // the whole word must survive, not just the bits with setters.
    source.SetCopyMetaData(0x4C2);
    source.AddInputDir("/in");
    source.AddExcludeDir("/in/skip");
    ZOT_ConfigObj obj("CopyCommand");
    ASSERT_EQ(source.Serialize(&obj), 1);
    ZOT_CopyCommand read;
    ASSERT_EQ(read.Deserialize(&obj), 1);
    EXPECT_EQ(read.IsMove(), 1);
    EXPECT_STREQ(read.GetDestDir(), "/dest dir");
    EXPECT_EQ(read.GetRetryCount(), 9u);
    EXPECT_EQ(read.GetBufferSize(), 65536u);
    EXPECT_EQ(read.GetCopyMetaData(), 0x4C2u);
    EXPECT_EQ(read.GetInputs()->Count(), 1u);
    // Excluded directories are kept apart from the inputs, whose count stays at 1.
    EXPECT_EQ(read.IsExcludeDirExists("/in/skip"), 1);
}
