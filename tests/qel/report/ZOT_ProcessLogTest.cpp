/*
 * Checks the error log of a search from single entries up to use by several threads. A
 * ZOT_ProcessOp holds the date, time, name and description of one error; ZOT_ProcessLog stamps
 * such entries with the current time, keeps them in order and counts them. From there a log can be
 * copied, sent through a config tree or saved as a text report. Tests that compare stamps with
 * fixed texts replace the clock first, and tests of copies destroy the source before reading, so
 * that shared memory would show.
 */
#include "libqel/report/ZOT_ProcessLog.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/report/ZOT_ProcessOp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using test_files::ReadAll;

} // namespace

TEST(ZOT_ProcessOp, NameMasking) {
    struct Case {
        const char* text;
        int mask;
        const char* stored;
    } cases[] = {
        {"Photo-12.jpg", 1, "XXXXX-12.XXX"},
        {"Photo-12.jpg", 0, "Photo-12.jpg"},
        {"/home/Z_a/[9]", 1, "/XXXX/X_X/[9]"},
        {"\xc3\x9cn\xc3\xaf", 1, "\xc3\x9cX\xc3\xaf"}, // bytes of other scripts stay
    };
    // With the mask on, ASCII letters turn into X while digits, punctuation and slashes stay, so
    // length and structure remain readable: "Photo-12.jpg" becomes "XXXXX-12.XXX". In the last
    // case only the plain n between the two multi-byte letters changes, which keeps the text valid
    // UTF-8.
    for (const Case& c : cases) {
        ZOT_ProcessOp op;
        ASSERT_EQ(op.SetName(c.text, c.mask), 1);
        EXPECT_STREQ(op.GetName(), c.stored) << c.text;
    }
}

TEST(ZOT_ProcessOp, EmptyOrNullTextLeavesNoText) {
    ZOT_ProcessOp op;
    EXPECT_STREQ(op.GetName(), "");
    EXPECT_STREQ(op.GetDescription(), "");
    op.SetName("a.txt");
    op.SetDescription("Permission denied");
    // Both texts were set just before, so this shows that empty and null clear an old value
    // instead of leaving it. The getters still return "" and not null; only HasName and
    // HasDescription tell that there is no text.
    op.SetName("");
    op.SetDescription(nullptr);
    EXPECT_FALSE(op.HasName());
    EXPECT_FALSE(op.HasDescription());
    EXPECT_STREQ(op.GetName(), "");
    EXPECT_STREQ(op.GetDescription(), "");
}

TEST(ZOT_ProcessOp, CopyOwnsItsTexts) {
    auto source = std::make_unique<ZOT_ProcessOp>();
    source->SetDate("2024-03-05");
    source->SetTime("07:04:09");
    source->SetName("/srv/a");
    source->SetDescription("cannot open");
    ZOT_ProcessOp copy(*source);
    ZOT_ProcessOp assigned;
    // The target already has a name, so the assignment has to replace a text as well as copy one.
    assigned.SetName("old");
    assigned = *source;
    // Changing the source and then destroying it catches both kinds of sharing: a copy that
    // follows later changes and one that points at freed memory.
    source->SetName("/changed");
    source.reset();
    for (const ZOT_ProcessOp* op : {&copy, &assigned}) {
        EXPECT_STREQ(op->GetDate(), "2024-03-05");
        EXPECT_STREQ(op->GetTime(), "07:04:09");
        EXPECT_STREQ(op->GetName(), "/srv/a");
        EXPECT_STREQ(op->GetDescription(), "cannot open");
    }
}

TEST(ZOT_ProcessOp, DateAndTimeAreBounded) {
    ZOT_ProcessOp op;
    // Both fields keep at most 11 characters: the 10 of the date plus one dash, and the 8 of the
    // time plus ".12". Longer input is cut without an error.
    op.SetDate("2024-03-05-and-more");
    op.SetTime("07:04:09.123456");
    EXPECT_STREQ(op.GetDate(), "2024-03-05-");
    EXPECT_STREQ(op.GetTime(), "07:04:09.12");
}

TEST(ZOT_ProcessLog, OperationsAreStampedAndCounted) {
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1709622249, 0), 0); // 2024-03-05 07:04:09 UTC
    ZOT_ProcessLog log;
    ASSERT_EQ(log.AddOperation("/a", "first"), 1);
    ASSERT_EQ(log.AddOperation("/b", nullptr), 1);
    // A missing name or description does not stop an entry from being logged and counted, and
    // neither does the optional third argument.
    ASSERT_EQ(log.AddOperation(nullptr, "third", 1), 1);
    EXPECT_EQ(log.GetErrorCount(), 3u);
    // The entry belongs to the log, so it is read here, before Clear empties the list.
    const ZOT_ProcessOp* first = log.GetOperationList()->GetHead()->GetData();
    EXPECT_STREQ(first->GetDate(), "2024-03-05");
    EXPECT_STREQ(first->GetTime(), "07:04:09");
    log.Clear();
    EXPECT_EQ(log.GetErrorCount(), 0u);
}

TEST(ZOT_ProcessLog, SerializeRoundTripKeepsMissingTexts) {
    ZOT_ProcessLog log;
    log.AddOperation("/srv/x & <y>", "Permission denied");
    // The name holds a control byte and the description is missing; both must survive the tree as
    // they are.
    log.AddOperation("/srv/\x01z", nullptr);
    log.AddOperation(nullptr, "no name");
    ZOT_ConfigObj object("ErrorsObj");
    ASSERT_EQ(log.Serialize(&object), 1);

    ZOT_ProcessLog back;
    // An entry already in the target must be gone after Deserialize, otherwise the count would be
    // 4 and not 3.
    back.AddOperation("stale", "entry");
    ASSERT_EQ(back.Deserialize(&object), 1);
    ASSERT_EQ(back.GetErrorCount(), 3u);
    auto* a = log.GetOperationList()->GetHead();
    auto* b = back.GetOperationList()->GetHead();
    // The getters give "" for a missing text as well as for an empty one, so the Has methods are
    // compared too. The walk ends with the shorter list, and the two null checks after it prove
    // that both had the same length.
    for (; a && b; a = a->GetNext(), b = b->GetNext()) {
        EXPECT_STREQ(a->GetData()->GetDate(), b->GetData()->GetDate());
        EXPECT_STREQ(a->GetData()->GetTime(), b->GetData()->GetTime());
        EXPECT_STREQ(a->GetData()->GetName(), b->GetData()->GetName());
        EXPECT_EQ(a->GetData()->HasName(), b->GetData()->HasName());
        EXPECT_STREQ(a->GetData()->GetDescription(), b->GetData()->GetDescription());
        EXPECT_EQ(a->GetData()->HasDescription(), b->GetData()->HasDescription());
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

TEST(ZOT_ProcessLog, SetContentIsIndependent) {
    auto source = std::make_unique<ZOT_ProcessLog>();
    source->AddOperation("/a", "one");
    source->AddOperation("/b", nullptr);
    ZOT_ProcessLog copy;
    // The old entry must be replaced, not kept in front: the count below is 2 and the head is
    // "/a".
    copy.AddOperation("old", "old");
    ASSERT_EQ(copy.SetContent(*source), 1);
    source.reset();
    ASSERT_EQ(copy.GetErrorCount(), 2u);
    EXPECT_STREQ(copy.GetOperationList()->GetHead()->GetData()->GetName(), "/a");
    EXPECT_FALSE(copy.GetOperationList()->GetTail()->GetData()->HasDescription());
}

// Errors that explain others (a host lost) lead the log whenever they were logged, in their own order;
// the rest keep theirs. A copy and a log cleared and refilled keep the rule.
TEST(ZOT_ProcessLog, LeadingOperationsComeFirst) {
    // Collects the names from head to tail, so a whole order can be compared in one check.
    auto names = [](ZOT_ProcessLog& log) {
        std::vector<std::string> out;
        for (auto* item = log.GetOperationList()->GetHead(); item; item = item->GetNext())
            out.emplace_back(item->GetData()->GetName());
        return out;
    };
    ZOT_ProcessLog log;
    ASSERT_EQ(log.AddOperation("/a", "denied"), 1);
    // A leading entry goes behind the earlier leading ones and before the ordinary ones. "//one"
    // moves ahead of "/a", and "//two" later lands between "//one" and "/a" although "/b" was
    // logged before it.
    ASSERT_EQ(log.AddLeadingOperation("//one", "lost"), 1);
    ASSERT_EQ(log.AddOperation("/b", "denied"), 1);
    ASSERT_EQ(log.AddLeadingOperation("//two", "lost"), 1);
    EXPECT_EQ(log.GetErrorCount(), 4u);
    EXPECT_EQ(names(log), (std::vector<std::string>{"//one", "//two", "/a", "/b"}));

    // The copy has to know where the leading group ends, not just the order of the names; without
    // that "//three" could not be placed between "//two" and "/a".
    ZOT_ProcessLog copy;
    ASSERT_EQ(copy.SetContent(log), 1);
    ASSERT_EQ(copy.AddLeadingOperation("//three", "lost"), 1);
    EXPECT_EQ(names(copy), (std::vector<std::string>{"//one", "//two", "//three", "/a", "/b"}));

    // Clear has to forget the old leading group along with the entries, so that "//four" is placed
    // by the new content alone.
    log.Clear();
    ASSERT_EQ(log.AddOperation("/c", "denied"), 1);
    ASSERT_EQ(log.AddLeadingOperation("//four", "lost"), 1);
    EXPECT_EQ(names(log), (std::vector<std::string>{"//four", "/c"}));
}

TEST(ZOT_ProcessLog, SaveTextReport) {
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1709622249, 0), 0);
    TempDir dir;
    std::string path = dir.Path() + "/errors.txt";
    ZOT_ProcessLog log;
    // The newline in the name is written as a question mark, because an entry has to stay on one
    // line of the report.
    log.AddOperation("/srv/bad\nname", "Permission denied");
    log.AddOperation("/srv/other", nullptr);
    ASSERT_EQ(log.SaveTextReport(path.c_str()), 1);
    // The report is a count line followed by one line per entry, ended with CR LF. The dash
    // appears only when there is a description, so "/srv/other" ends right after the name.
    EXPECT_EQ(ReadAll(path), "Errors: 2\r\n"
                             "2024-03-05 07:04:09 /srv/bad?name - Permission denied\r\n"
                             "2024-03-05 07:04:09 /srv/other\r\n");
    // A second report replaces the first.
    log.Clear();
    // The empty report is shorter than the first, so leftovers of the old content would show up in
    // the comparison.
    ASSERT_EQ(log.SaveTextReport(path.c_str()), 1);
    EXPECT_EQ(ReadAll(path), "Errors: 0\r\n");
}

TEST(ZOT_ProcessLog, SaveTextReportRefusesALinkAndAMissingDirectory) {
    TempDir dir;
    std::string target = dir.Path() + "/target.txt";
    std::string link = dir.Path() + "/link.txt";
    { std::ofstream(target) << "keep"; }
    // The link points at a file with known content. Saving through it must fail, and "keep" must
    // still be there afterwards, which shows that the target was neither truncated nor written.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ZOT_ProcessLog log;
    log.AddOperation("/a", "b");
    // The sink is in place before the saves, so the message they log on failure can be checked at
    // the end.
    ZOT_CaptureLogSink capture;
    uint32_t error = 0;
    EXPECT_EQ(log.SaveTextReport(link.c_str(), &error), 0);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_EQ(log.SaveTextReport((dir.Path() + "/missing/e.txt").c_str(), &error), 0);
    EXPECT_TRUE(capture.Contains("ZOT_ProcessLog::SaveTextReport: cannot create file", 5));
}

// Four writers add 500 entries each while a reader counts, copies and serializes the same log, so
// these calls have to work side by side. The total of 2000 shows that no entry was lost.
TEST(ZOT_ProcessLogThreads, LoggingWhileOthersReadAndCopy) {
    ZOT_ProcessLog log;
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.AddOperation(("/w" + std::to_string(t) + "/" + std::to_string(i)).c_str(), "err");
        });
    std::thread reader([&] {
        uint32_t last = 0;
        while (!done.load()) {
            uint32_t now = log.GetErrorCount();
            // Nothing clears the log during the test, so a count lower than the one before would
            // mean the reader saw a broken state.
            EXPECT_GE(now, last);
            last = now;
            ZOT_ProcessLog copy;
            EXPECT_EQ(copy.SetContent(log), 1);
            ZOT_ConfigObj object("o");
            EXPECT_EQ(log.Serialize(&object), 1);
        }
    });
    // The writers are joined before done is set, so the reader keeps going for as long as entries
    // are added. The final count is read only after all threads have ended.
    for (auto& w : writers)
        w.join();
    done.store(true);
    reader.join();
    EXPECT_EQ(log.GetErrorCount(), 2000u);
}
