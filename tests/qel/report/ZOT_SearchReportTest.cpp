/*
 * Exercises a search report from the first added result to sorting, cloning, saving and loading. A
 * result goes in as a file task or as a ready record; the report keeps the record in its file
 * pool, the directory in a path dictionary and the owner in a user list, and ties them together by
 * ids. Running totals are kept beside these and must move with each add and delete, while
 * UpdateResults fills the header from the command and the figures of the finished search. The
 * clock and the host and user identity are overridden where the header depends on them.
 */
#include "libqel/report/ZOT_SearchReport.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchResult.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A file task as the engine hands it over.
std::unique_ptr<ZOT_FileTask> Task(const char* dir, const char* name, uint64_t size, const char* owner = "",
                                   uint32_t attributes = 0) {
    // The three dates are derived from the size, so each can be foretold: a size of 200 gives
    // creation 210, last write 220 and access 230. For the directory "/" the joined full name is
    // "//root.txt", while the report has to show "/root.txt".
    auto task = std::make_unique<ZOT_FileTask>();
    task->SetDirName(dir);
    task->SetFileName(name);
    task->SetFullName((std::string(dir) + "/" + name).c_str());
    task->SetSize(size);
    task->SetAttributes(attributes);
    task->SetFileDate(size + 10, size + 20, size + 30);
    task->SetUserName(owner);
    return task;
}

std::string FullName(const ZOT_SearchReport& report, uint32_t index) {
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    if (!report.GetResult(index, &record)) return "<none>";
    char text[4200];
    report.GetFullName(record, text, sizeof(text));
    return text;
}

} // namespace

TEST(ZOT_SearchReport, TypeAndPersistence) {
    ZOT_SearchReport report;
    EXPECT_EQ(report.GetType(), 208u);
    // Either flag is enough. One report runs through the rows in turn, so the last row also shows
    // that clearing both flags takes persistence away again.
    struct Case {
        int saved;
        int loaded;
        int persistent;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        report.SetSaved(c.saved);
        report.SetLoaded(c.loaded);
        EXPECT_EQ(report.IsPersistent(), c.persistent) << c.saved << c.loaded;
    }
}

TEST(ZOT_SearchReport, ResultsShareTheirDirectoryIds) {
    ZOT_SearchReport report;
    ZOT_SearchCommand command;
    const struct {
        const char* dir;
        const char* name;
        uint64_t size;
        uint32_t attributes;
    } files[] = {
        {"/data/a", "one.log", 100, 0},   {"/data/a", "two.log", 200, 0},
        {"/data/b", "three.log", 300, 0}, {"/data/a", "sub", 0, ZOT_FILE_ATTRIBUTE_DIRECTORY},
        {"/", "root.txt", 5, 0},
    };
    for (const auto& f : files) {
        // Preset to 1, so the 0 checked below proves that a successful AddResult writes the error
        // code and does not just leave it alone.
        uint32_t error = 1;
        auto task = Task(f.dir, f.name, f.size, "", f.attributes);
        ASSERT_EQ(report.AddResult(&command, task.get(), nullptr, nullptr, &error), 1) << f.name;
        EXPECT_EQ(error, 0u);
    }
    tagZOT_FILE_FIND_RESULT* r[5] = {};
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(report.GetResult(i, &r[i]), 1);
    EXPECT_EQ(r[0]->pathId, r[1]->pathId);
    EXPECT_NE(r[0]->pathId, r[2]->pathId);
    EXPECT_EQ(r[3]->pathId, r[0]->pathId); // /data/a again after /data/b
    // Five results but three directories: /data/a, /data/b and the root.
    EXPECT_EQ(report.GetPathHash()->GetPathCount(), 3u);
    EXPECT_EQ(FullName(report, 2), "/data/b/three.log");
    EXPECT_EQ(FullName(report, 4), "/root.txt");
    // The type is derived from the directory bit in the task's attributes.
    EXPECT_EQ(r[3]->type, ZOT_RESULT_TYPE_DIRECTORY);
    EXPECT_EQ(r[0]->type, ZOT_RESULT_TYPE_FILE);
    EXPECT_EQ(r[1]->fileDate.creationTime, 210u);
    EXPECT_EQ(r[1]->fileDate.lastWriteTime, 220u);
    EXPECT_EQ(r[0]->ownerId, 0u); // owners not asked for
    EXPECT_EQ(report.GetUserList()->Count(), 0u);

    EXPECT_EQ(report.GetResultCount(), 5u);
    // The directory "sub" counts as a result but not as a file, hence 4 of 5.
    EXPECT_EQ(report.GetResultFiles(), 4u);
    // Counts the distinct directories in which results lie, not the results that are directories:
    // /data/a, /data/b and "/" make 3, although only one result is a directory.
    EXPECT_EQ(report.GetResultDirs(), 3u);
    // 100 + 200 + 300 + 0 + 5; the directory adds nothing.
    EXPECT_EQ(report.GetResultSpace(), 605u);
}

TEST(ZOT_SearchReport, SearchFlagsDecideOwnersAndRuleTexts) {
    // The same match goes to each AddResult call, so whatever differs between the rows comes from
    // the flags alone.
    tagZOT_SEARCH_RESULT match;
    match.matchWord = ZOT_MATCH_YES;
    strcpy(match.ruleId, "0.2");
    strcpy(match.matchData, "*.log");
    // A null rule or data text means that the record must not carry it. The last row switches on
    // the three options together with one value.
    struct Case {
        uint32_t flags;
        bool owner;
        const char* rule;
        const char* data;
    } cases[] = {
        {0, false, nullptr, nullptr},
        {ZOT_SEARCH_SHOW_USER_NAMES, true, nullptr, nullptr},
        {ZOT_SEARCH_SHOW_MATCHING_RULE, false, "0.2", nullptr},
        {ZOT_SEARCH_SHOW_MATCHING_DATA, false, nullptr, "*.log"},
        {0xE, true, "0.2", "*.log"},
    };
    for (const Case& c : cases) {
        ZOT_SearchReport report;
        ZOT_SearchCommand command;
        // The flags reach the report through the command given to AddResult; the report's own
        // flags are not set here.
        command.SetSearchFlags(c.flags);
        auto alice1 = Task("/d", "a", 10, "alice");
        auto bob = Task("/d", "b", 20, "bob");
        auto alice2 = Task("/d", "c", 30, "alice");
        uint32_t error = 0;
        ASSERT_EQ(report.AddResult(&command, alice1.get(), nullptr, &match, &error), 1);
        ASSERT_EQ(report.AddResult(&command, bob.get(), nullptr, &match, &error), 1);
        // The owner text given by the caller wins over the task's.
        ASSERT_EQ(report.AddResult(&command, alice2.get(), "carol", &match, &error), 1);
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        ASSERT_EQ(report.GetResult(0, &record), 1);
        EXPECT_EQ(report.GetShowUsers(), c.owner ? 1 : 0) << c.flags;
        if (c.owner) {
            ZOT_UserInfo* info = nullptr;
            ASSERT_EQ(report.GetUserList()->GetUserInfo(record->ownerId, &info), 1);
            EXPECT_STREQ(info->GetUserName(), "alice");
            // Alice owns two tasks, but the second was booked under "carol". One file and 10 bytes
            // therefore remain, and the list holds three users: alice, bob and carol.
            EXPECT_EQ(info->GetTotalFiles(), 1u);
            EXPECT_EQ(info->GetTotalSpace(), 10u);
            EXPECT_EQ(report.GetUserList()->Count(), 3u);
            tagZOT_FILE_FIND_RESULT* third = nullptr;
            ASSERT_EQ(report.GetResult(2, &third), 1);
            ASSERT_EQ(report.GetUserList()->GetUserInfo(third->ownerId, &info), 1);
            EXPECT_STREQ(info->GetUserName(), "carol");
        } else {
            // Owner id 0 means that no owner is recorded; the first user added to a list gets id
            // 1.
            EXPECT_EQ(record->ownerId, 0u);
            EXPECT_EQ(report.GetUserList()->Count(), 0u);
        }
        // Null is turned into "(null)" on both sides, so an empty string stored in place of null
        // still fails the check.
        EXPECT_STREQ(record->ruleName ? record->ruleName : "(null)", c.rule ? c.rule : "(null)") << c.flags;
        EXPECT_STREQ(record->ruleData ? record->ruleData : "(null)", c.data ? c.data : "(null)") << c.flags;
    }
}

TEST(ZOT_SearchReport, AddResultRefusesTasksWithoutAName) {
    ZOT_SearchReport report;
    uint32_t error = 0;
    // Neither a null command nor a null task may crash the call; the missing task is what makes it
    // fail with the argument error. Further down a null command goes with a good task and is
    // accepted.
    EXPECT_EQ(report.AddResult(nullptr, nullptr, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, ZOT_REPORT_ERR_ARGUMENT);
    auto empty = std::make_unique<ZOT_FileTask>();
    EXPECT_EQ(report.AddResult(nullptr, empty.get(), nullptr, nullptr, &error), 0);
    // A refusal has to come before anything is stored: both the total and the pool stay at 0.
    EXPECT_EQ(report.GetResultCount(), 0u);
    EXPECT_EQ(report.GetFilePool()->GetResultCount(), 0u);

    // A task with only its full name is split at the last '/'.
    auto full = std::make_unique<ZOT_FileTask>();
    full->SetFullName("/srv/x/file.txt");
    ASSERT_EQ(report.AddResult(nullptr, full.get(), nullptr, nullptr, &error), 1);
    EXPECT_EQ(FullName(report, 0), "/srv/x/file.txt");
}

TEST(ZOT_SearchReport, DeleteResultTakesTheRecordOutOfTheTotals) {
    ZOT_SearchReport report;
    // With a null command below there are no command flags to take over, so the report's own flags
    // decide that owners are recorded.
    report.SetSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES);
    for (uint64_t size : {100u, 200u, 300u}) {
        auto task = Task("/d", ("f" + std::to_string(size)).c_str(), size, "alice");
        ASSERT_EQ(report.AddResult(nullptr, task.get(), nullptr, nullptr, nullptr), 1);
    }
    // Index 1 is the 200-byte file. The totals drop from 3 files and 600 bytes to 2 and 400, and
    // the owner's totals drop with them.
    ASSERT_EQ(report.DeleteResult(1), 1);
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    // A deleted record stays reachable under its index; only its state marks it, so code that
    // shows results has to ask ZOT_IsResultVisible.
    ASSERT_EQ(report.GetResult(1, &record), 1);
    EXPECT_EQ(record->state, ZOT_RESULT_DELETED);
    EXPECT_EQ(ZOT_IsResultVisible(record), 0);
    EXPECT_EQ(report.GetResultCount(), 2u);
    EXPECT_EQ(report.GetResultFiles(), 2u);
    EXPECT_EQ(report.GetResultSpace(), 400u);
    ZOT_UserInfo* alice = nullptr;
    ASSERT_EQ(report.GetUserList()->GetUserInfo(record->ownerId, &alice), 1);
    EXPECT_EQ(alice->GetTotalFiles(), 2u);
    EXPECT_EQ(alice->GetTotalSpace(), 400u);

    // In order: a record already deleted, the first index past the end, the largest index, and a
    // record still there. Refusing the first matters because a second delete would take the same
    // size off the totals again.
    struct Case {
        uint32_t index;
        int expected;
    } cases[] = {{1, 0}, {3, 0}, {0xFFFFFFFF, 0}, {0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(report.DeleteResult(c.index), c.expected) << c.index;
    // Only the 300-byte file is left, so the refused deletes changed nothing.
    EXPECT_EQ(report.GetResultCount(), 1u);
    EXPECT_EQ(report.GetResultSpace(), 300u);
    // The pool still holds every record: indexes do not shift.
    EXPECT_EQ(report.GetFilePool()->GetResultCount(), 3u);
}

TEST(ZOT_SearchReport, UpdateResultsFillsTheHeader) {
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1709622249, 0), 0); // 2024-03-05 07:04:09 UTC
    // Host and user go into the header and, through the host, into the comparison near the end, so
    // the override has to last until the final check.
    ZOT_SetIdentityOverride("hostA", "userA");
    ZOT_SearchReport report;
    ZOT_SearchCommand command;
    command.SetId(12);
    command.SetName("Logs");
    command.SetSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES);
    command.SetMaxDisplayResult(500);
    // Added in the order b, a on purpose; a second command further down adds them as a, b to show
    // that the signature does not depend on it.
    command.AddInputDir("/srv/b");
    command.AddInputDir("/srv/a");
    auto task = Task("/srv/a", "x.log", 2048);
    ASSERT_EQ(report.AddResult(&command, task.get(), nullptr, nullptr, nullptr), 1);
    // The figures are those of the whole search and come from the caller: 40 directories, 1000
    // files, 1 MB, 2500 milliseconds and a rate of 400 files per second. The result totals were
    // already counted by AddResult.
    ASSERT_EQ(report.UpdateResults(&command, 40, 1000, 1u << 20, 2500, 400.0), 1);

    EXPECT_EQ(report.GetTotalDirs(), 40u);
    EXPECT_EQ(report.GetTotalFiles(), 1000u);
    EXPECT_EQ(report.GetTotalSpace(), 1u << 20);
    EXPECT_EQ(report.GetProcessTime(), 2500u);
    EXPECT_EQ(report.GetFilesPerSec(), 400.0);
    EXPECT_EQ(report.GetStopTime(), ZOT_GetAbsTime());
    // Times count in units of 100 nanoseconds, so one millisecond is 10000 units and 2500 ms are
    // 25,000,000. The start is worked back from the stop time, which is the current time.
    EXPECT_EQ(report.GetStartTime(), ZOT_GetAbsTime() - 2500u * 10000u);
    EXPECT_STREQ(report.GetDate(), "2024-03-05");
    // Date and time texts describe the start of the search: 07:04:09 less 2.5 seconds is
    // 07:04:06.5, and the half second is dropped, not rounded up.
    EXPECT_STREQ(report.GetTime(), "07:04:06");
    EXPECT_STREQ(report.GetHostName(), "hostA");
    EXPECT_STREQ(report.GetUserName(), "userA");
    EXPECT_EQ(report.GetCommandId(), 12u);
    EXPECT_STREQ(report.GetCommandName(), "Logs");
    // The command's name also serves as the title here, since no other title was given.
    EXPECT_STREQ(report.GetReportTitle(), "Logs");
    EXPECT_EQ(report.GetMaxDisplayResult(), 500u);
    EXPECT_EQ(report.GetShowUsers(), 1);
    EXPECT_EQ(report.GetInputs()->Count(), 2u);
    EXPECT_NE(std::string(report.GetInputDescription()).find("/srv/b"), std::string::npos);
    EXPECT_EQ(strlen(report.GetInputSignature()), 64u);
    // One directory holds a result, against the 40 directories the search went through.
    EXPECT_EQ(report.GetResultDirs(), 1u);

    // The results object names the totals as the status views do.
    std::string value;
    // "Search Results" counts the matches and "Total Files" the files looked at, so 1 and 1000
    // must not be swapped.
    ASSERT_EQ(report.GetResults()->GetField("Search Results", &value), 1);
    EXPECT_EQ(value, "1");
    ASSERT_EQ(report.GetResults()->GetField("Total Files", &value), 1);
    EXPECT_EQ(value, "1000");
    ASSERT_EQ(report.GetResults()->GetField("Results Size", &value), 1);
    EXPECT_EQ(value, "2.00 KB");

    // The signature names the set of inputs, not their order.
    ZOT_SearchReport other;
    ZOT_SearchCommand swapped;
    swapped.SetName("Logs");
    swapped.AddInputDir("/srv/a");
    swapped.AddInputDir("/srv/b");
    // The figures are zero here and differ from those of the first report, which shows that they
    // play no part in the signature.
    ASSERT_EQ(other.UpdateResults(&swapped, 0, 0, 0, 0, 0.0), 1);
    EXPECT_STREQ(other.GetInputSignature(), report.GetInputSignature());
    // Needs the same host, command name and signature. The identity override supplies the host for
    // both reports and both commands are called "Logs".
    EXPECT_EQ(other.IsSameDataProcessed(&report), 1);
    swapped.AddInputDir("/srv/c");
    // The same report is updated a second time, so the signature has to be built anew from the
    // three inputs and not kept from the first call.
    ASSERT_EQ(other.UpdateResults(&swapped, 0, 0, 0, 0, 0.0), 1);
    EXPECT_STRNE(other.GetInputSignature(), report.GetInputSignature());
    ZOT_ClearIdentityOverride();
}

TEST(ZOT_SearchReport, LocalAndCurrent) {
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1709622249, 0), 0);
    ZOT_SetIdentityOverride("Alpha", "u");
    ZOT_SearchReport report;
    // The host names differ only in case, "Alpha" against "alpha", and still count as the same
    // machine.
    report.SetHostName("alpha");
    report.SetDate("2024-03-05");
    EXPECT_EQ(report.IsLocal(), 1);
    EXPECT_EQ(report.IsCurrent(), 1);
    report.SetHostName("beta");
    // One day before the pinned clock, so the report is no longer current.
    report.SetDate("2024-03-04");
    EXPECT_EQ(report.IsLocal(), 0);
    EXPECT_EQ(report.IsCurrent(), 0);
    ZOT_ClearIdentityOverride();
}

TEST(ZOT_SearchReport, CloneIsDeepAndClearDataKeepsTheHeader) {
    auto source = std::make_unique<ZOT_SearchReport>();
    // Turns on owners, rule names and rule data together, so that the clone has texts of each kind
    // to copy.
    source->SetSearchFlags(0xE);
    source->SetComment("comment");
    source->SetVersion("1.0");
    source->GetInputs()->AddItemToTail(0u, "/srv");
    source->GetResults()->AddField("Total Files", "3");
    tagZOT_SEARCH_RESULT match;
    strcpy(match.ruleId, "0.1");
    strcpy(match.matchData, "data");
    // The three files go to /srv/0, /srv/1 and /srv/0 again, so the clone has to keep a shared
    // directory id as well as a separate one.
    for (int i = 0; i < 3; ++i) {
        auto task =
            Task(("/srv/" + std::to_string(i % 2)).c_str(), ("n" + std::to_string(i)).c_str(), 10, "bob");
        ASSERT_EQ(source->AddResult(nullptr, task.get(), nullptr, &match, nullptr), 1);
    }
    std::unique_ptr<ZOT_SearchReport> copy(source->Clone());
    ASSERT_TRUE(copy);
    source.reset(); // nothing of the copy may point into the source
    EXPECT_EQ(copy->GetResultCount(), 3u);
    EXPECT_EQ(FullName(*copy, 2), "/srv/0/n2");
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    ASSERT_EQ(copy->GetResult(1, &record), 1);
    EXPECT_STREQ(record->ruleName, "0.1");
    EXPECT_STREQ(record->ruleData, "data");
    ZOT_UserInfo* owner = nullptr;
    ASSERT_EQ(copy->GetUserList()->GetUserInfo(record->ownerId, &owner), 1);
    EXPECT_STREQ(owner->GetUserName(), "bob");
    // The owner's totals come over as they were: three files, neither lost nor counted twice while
    // copying.
    EXPECT_EQ(owner->GetTotalFiles(), 3u);
    EXPECT_STREQ(copy->GetComment(), "comment");
    EXPECT_STREQ(copy->GetVersion(), "1.0");
    EXPECT_EQ(copy->GetSearchFlags(), 0xEu);
    EXPECT_EQ(copy->GetInputs()->Count(), 1u);
    EXPECT_EQ(copy->GetResults()->IsFieldExists("Total Files"), 1);

    // ClearData empties the pool, the path dictionary and the user list but leaves the header
    // alone, so afterwards the result count, 3, no longer matches the empty pool. ClearAll, used
    // at the end, wipes the header, inputs and results object too.
    ASSERT_EQ(copy->ClearData(), 1);
    EXPECT_EQ(copy->GetFilePool()->GetResultCount(), 0u);
    EXPECT_EQ(copy->GetPathHash()->GetPathCount(), 0u);
    EXPECT_EQ(copy->GetUserList()->Count(), 0u);
    EXPECT_EQ(copy->GetResultCount(), 3u); // the header still tells what the search found
    EXPECT_STREQ(copy->GetComment(), "comment");
    EXPECT_EQ(copy->GetInputs()->Count(), 1u);

    // Added after ClearData, results get fresh directory ids (no stale cache).
    auto task = Task("/srv/0", "again", 1);
    ASSERT_EQ(copy->AddResult(nullptr, task.get(), nullptr, nullptr, nullptr), 1);
    // The pool numbers from 0 again, and the directory is looked up afresh although the same path
    // was in use before the clearing.
    EXPECT_EQ(FullName(*copy, 0), "/srv/0/again");

    ASSERT_EQ(copy->ClearAll(), 1);
    EXPECT_EQ(copy->GetResultCount(), 0u);
    EXPECT_STREQ(copy->GetComment(), "");
    EXPECT_EQ(copy->GetInputs()->Count(), 0u);
    EXPECT_EQ(copy->GetResults()->GetFieldCount(), 0u);
}

TEST(ZOT_SearchReport, AddResultRecordUsesTheCallersDirectoryId) {
    ZOT_SearchReport report;
    // The id has to come from this report's own dictionary, because the record carries just the
    // number and the path text is looked up again when a full name is built.
    const uint32_t dir = report.GetPathHash()->GetPathId("/merge/dir");
    tagZOT_FILE_FIND_RESULT record{};
    record.fileName = "merged.bin";
    record.pathId = dir;
    record.size = 77;
    // Preset to 9, so the 0 checked below can only have been written by the call.
    uint32_t index = 9;
    uint32_t error = 1;
    ASSERT_EQ(report.AddResultRecord(record, "dave", &error, 0xFFFFFFFF, &index), 1);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(FullName(report, 0), "/merge/dir/merged.bin");
    tagZOT_FILE_FIND_RESULT* stored = nullptr;
    ASSERT_EQ(report.GetResult(0, &stored), 1);
    ZOT_UserInfo* owner = nullptr;
    ASSERT_EQ(report.GetUserList()->GetUserInfo(stored->ownerId, &owner), 1);
    // No search flags were set, yet the owner is stored: here the owner text passed with the
    // record is enough, whereas AddResult goes by the flags.
    EXPECT_STREQ(owner->GetUserName(), "dave");
    EXPECT_EQ(report.GetResultSpace(), 77u);
    EXPECT_EQ(report.GetResultDirs(), 1u);

    // A result without a name is refused: a saved report could not tell it from a missing one.
    record.fileName = "";
    EXPECT_EQ(report.AddResultRecord(record, nullptr, &error), 0);
    EXPECT_EQ(error, ZOT_REPORT_ERR_ARGUMENT);
    record.fileName = "abc";
    // Name and directory are good again, so the 0 given as fourth argument is the only reason left
    // to refuse; the first record went in with 0xFFFFFFFF there.
    EXPECT_EQ(report.AddResultRecord(record, nullptr, &error, 0), 0);
    // Nor is one whose directory id the dictionary does not hold.
    record.pathId = dir + 1;
    // Only one path was ever entered, so the number after its id belongs to nothing. Storing it
    // would leave a result without a full name.
    EXPECT_EQ(report.AddResultRecord(record, nullptr, &error), 0);
    EXPECT_EQ(error, ZOT_REPORT_ERR_PATH);
    // After three refusals the pool and the total still stand at the single good record.
    EXPECT_EQ(report.GetFilePool()->GetResultCount(), 1u);
    EXPECT_EQ(report.GetResultCount(), 1u);
}

namespace {

// Five records labelled P (deleted) and Q, R, S, T, with ties and awkward orders in every column.
void FillSortReport(ZOT_SearchReport* report) {
    struct Row {
        char label;
        const char* dir;
        const char* name;
        uint64_t size;
        // Creation, last write and access time, in the order in which fileDate takes them.
        uint64_t times[3];
        const char* owner;
        uint32_t attributes;
        const char* rule;
        const char* data;
    } rows[] = {
        {'P', "/x", "0", 1, {9, 9, 9}, "aaron", 0, "0.0", "m0"},
        {'Q', "/x", "b", 300, {3, 1, 5}, "bob", 0x1, "0.2", "m2"},
        {'R', "/x/y", "a", 100, {1, 3, 5}, "alice", 0x20, nullptr, "m1"},
        {'S', "/x", "C", 100, {2, 2, 4}, nullptr, 0x10, "0.1", nullptr},
        {'T', "/x.y", "a", 200, {5, 5, 1}, "alice", 0x1, "0.3", "m3"},
    };
    for (const Row& row : rows) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = row.name;
        record.pathId = report->GetPathHash()->GetPathId(row.dir);
        record.size = row.size;
        record.fileDate = {row.times[0], row.times[1], row.times[2]};
        record.attributes = row.attributes;
        record.ruleName = row.rule;
        record.ruleData = row.data;
        // The label travels in a field of the record that is not a sort column, so the order after
        // sorting can be read back without touching the sorted values.
        record.filterMark = row.label;
        ASSERT_EQ(report->AddResultRecord(record, row.owner, nullptr), 1);
    }
    // P has the lowest name and size and the highest times. By value it would come first in one
    // direction or the other, so finding it last in both proves that its deleted state outranks
    // the column.
    ASSERT_EQ(report->DeleteResult(0), 1);
}

// Reads the pool directly, so the deleted record appears in the string as well.
std::string Labels(const ZOT_SearchReport& report) {
    std::string labels;
    for (uint32_t i = 0; i < report.GetFilePool()->GetResultCount(); ++i)
        labels += static_cast<char>(report.GetFilePool()->GetRecord(i)->filterMark);
    return labels;
}

} // namespace

TEST(ZOT_SearchReport, SortByEveryColumnIsStableWithDeletedLast) {
    // Ties keep their order of entry in both directions, so the descending text is not the
    // ascending one reversed. By size, R and S have 100, T 200 and Q 300: ascending gives R S T Q,
    // descending Q T R S, with R before S each time and the deleted P at the end.
    struct Case {
        uint32_t column;
        const char* ascending;
        const char* descending;
    } cases[] = {
        {ZOT_SORT_FILE_NAME, "SRTQP", "QRTSP"}, // bytes: 'C' before 'a'; the two "a" keep their order
        {ZOT_SORT_FULL_NAME, "TSQRP", "RQSTP"}, // "/x.y/a" < "/x/C" < "/x/b" < "/x/y/a"
        {ZOT_SORT_FILE_SIZE, "RSTQP", "QTRSP"},
        {ZOT_SORT_CREATION_DATE, "RSQTP", "TQSRP"},
        {ZOT_SORT_MODIFICATION_DATE, "QSRTP", "TRSQP"},
        {ZOT_SORT_ACCESS_DATE, "TSQRP", "QRSTP"},
        {ZOT_SORT_USER_NAME, "SRTQP", "QRTSP"}, // no owner first, then alice, alice, bob
        {ZOT_SORT_ATTRIBUTES, "QTSRP", "RSQTP"},
        {ZOT_SORT_RULE_NAME, "RSQTP", "TQSRP"}, // no rule text sorts as empty
        {ZOT_SORT_RULE_DATA, "SRQTP", "TQRSP"},
    };
    for (const Case& c : cases) {
        for (uint32_t order : {0u, 1u}) {
            // A new report for each direction, so sorting starts from P Q R S T and the expected
            // order of ties does not depend on an earlier sort.
            ZOT_SearchReport report;
            FillSortReport(&report);
            ASSERT_EQ(report.Sort(c.column, order), 1) << c.column;
            EXPECT_EQ(Labels(report), order ? c.descending : c.ascending)
                << "column " << c.column << " order " << order;
            // Records move whole: every name still resolves with its own directory.
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            ASSERT_EQ(report.GetResult(4, &record), 1);
            EXPECT_EQ(record->state, ZOT_RESULT_DELETED);
            // P was entered first as /x/0 and now stands at index 4; its name and directory id
            // must have moved with it.
            EXPECT_EQ(FullName(report, 4), "/x/0");
        }
    }
}

TEST(ZOT_SearchReport, SortRefusesUnknownColumns) {
    for (uint32_t column : {0u, 3u, 1024u, 0xFFFFFFFFu}) {
        ZOT_SearchReport report;
        FillSortReport(&report);
        EXPECT_EQ(report.Sort(column, 0), 0) << column;
        // A refused sort moves nothing: P still stands first, though a sort that ran would have
        // put it last.
        EXPECT_EQ(Labels(report), "PQRST");
    }
    ZOT_SearchReport empty;
    // Having no records is not an error; only the column number is.
    EXPECT_EQ(empty.Sort(ZOT_SORT_FILE_SIZE, 1), 1);
}

TEST(ZOT_SearchReport, SortAcrossManyBlocksKeepsRecordsWhole) {
    ZOT_SearchReport report;
    const uint32_t dir = report.GetPathHash()->GetPathId("/d");
    // Four full blocks and 11 records in a fifth, so records must cross block borders and the last
    // block is only partly filled.
    const uint32_t count = ZOT_SearchFilePool::RECORDS_PER_BLOCK * 4 + 11;
    for (uint32_t i = 0; i < count; ++i) {
        // 7919 is a prime, so each size from 0 to count - 1 turns up once as long as count is not
        // a multiple of it and the product fits in 32 bits. Keep to that when changing the count,
        // because the checks below expect no gaps and no ties.
        const uint64_t size = (i * 7919u) % count; // every size once, scattered
        const std::string name = "s" + std::to_string(size);
        tagZOT_FILE_FIND_RESULT record{};
        // The string lives only for this pass of the loop, so the pool must keep its own copy of
        // the name; the checks after the sort read it from there.
        record.fileName = name.c_str();
        record.pathId = dir;
        record.size = size;
        ASSERT_EQ(report.AddResultRecord(record, nullptr, nullptr), 1);
    }
    ASSERT_EQ(report.Sort(ZOT_SORT_FILE_SIZE, 1), 1);
    for (uint32_t i = 0; i < count; ++i) {
        const tagZOT_FILE_FIND_RESULT* record = report.GetFilePool()->GetRecord(i);
        // In descending order, index 0 holds count - 1 and the last index holds 0.
        ASSERT_EQ(record->size, count - 1 - i);
        // The name was made from the size, so a sort that moved one without the other is noticed
        // here.
        ASSERT_EQ(std::string(record->fileName), "s" + std::to_string(record->size));
    }
}

TEST(ZOT_SearchReport, OwnersStayRightWithManyOwnersAndChangedLists) {
    ZOT_SearchReport report;
    const uint32_t dir = report.GetPathHash()->GetPathId("/home");
    // Adds one file for the given owner and hands back the owner id that was stored. It uses
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    auto add = [&](const std::string& owner, uint64_t size) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = "f";
        record.pathId = dir;
        record.size = size;
        uint32_t index = 0;
        EXPECT_EQ(report.AddResultRecord(record, owner.c_str(), nullptr, 0xFFFFFFFF, &index), 1);
        return report.GetFilePool()->GetRecord(index)->ownerId;
    };
    // Looks the owner up anew on each use, so no pointer is kept across the deletes, clears and
    // loads below; it gives null for an unknown name.
    auto owner = [&](const char* name) {
        ZOT_UserInfo* info = nullptr;
        return report.GetUserList()->GetUserInfo(name, &info) ? info : nullptr;
    };
    // Owners met in turn, not in runs: each is found again by name, never added twice.
    for (uint32_t i = 0; i < 3000; ++i)
        EXPECT_EQ(add("u" + std::to_string(i % 300), i), i % 300 + 1) << i;
    ASSERT_EQ(report.GetUserList()->Count(), 300u);
    ASSERT_NE(owner("u7"), nullptr);
    EXPECT_EQ(owner("u7")->GetTotalFiles(), 10u);
    // u7 gets the sizes 7, 307, 607 and so on up to 2707. That is ten times 7 plus 300 times the
    // sum of 0 to 9, or 70 + 13500 = 13570 bytes.
    EXPECT_EQ(owner("u7")->GetTotalSpace(), 7u * 10 + 300u * 45);

    // Changes made to the list from outside are seen: no stale record is used.
    ASSERT_EQ(report.GetUserList()->DeleteUser(owner("u5")->GetUserId()), 1);
    // Ids are not handed out twice: u5 had id 6, and after its removal it comes back as 301, with
    // its count starting again at 1.
    EXPECT_EQ(add("u5", 1), 301u);
    EXPECT_EQ(owner("u5")->GetTotalFiles(), 1u);
    report.GetUserList()->Clear();
    // Clear also restarts the numbering, so the first owner after it gets id 1.
    EXPECT_EQ(add("u1", 2), 1u);
    EXPECT_EQ(owner("u1")->GetTotalFiles(), 1u);
    EXPECT_EQ(report.GetUserList()->Count(), 1u);

    // A loaded report adds to the owners it read.
    ZOT_ConfigObj tree("Report");
    ASSERT_EQ(report.Save(&tree, nullptr), 1);
    // Loading into the same report replaces its contents by what was just saved. The calls that
    // follow still pass the old directory id, so the path dictionary has to come back with the
    // same ids.
    ASSERT_EQ(report.Load(&tree), 1);
    EXPECT_EQ(add("u1", 3), 1u);
    // One file came from the loaded list and one was added after it. The next new owner gets id 2,
    // so the numbering goes on from the ids that were read.
    EXPECT_EQ(owner("u1")->GetTotalFiles(), 2u);
    EXPECT_EQ(add("new", 3), 2u);
}
