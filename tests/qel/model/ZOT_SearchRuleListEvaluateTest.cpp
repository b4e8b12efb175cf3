// The rule blocks of the product's self-test, evaluated over a small fixture directory: each block's
// result count must be the figure the self-test derives from what it learned about the files.
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace rule_eval_test;

namespace {

struct FixtureFile {
    const char* name;
    uint64_t size;
    int64_t ageDays; // of the modification time; negative: in the future
};

// Names, sizes and ages chosen around the blocks' boundaries: 1 KB, 1 MB and 1 GB (sparse files), the
// 30, 180, 365 and 1095 day windows, a future file, extensions in both letter cases, names without
// extension, a name with a blank.
const FixtureFile kFiles[] = {
    {"alpha.doc", 0, 0},
    {"Beta.DOC", 1024, 5},
    {"gamma.doc", 1025, 30},
    {"delta.txt", 2048, 31},
    {"alpha.doc.bak", 10, 179},
    {"readme", 100, 180},
    {"notes.txt", 1048576, 181},
    {"big.iso", 1048577, 364},
    {"huge.img", 1073741825, 365},
    {"sub/omega.txt", 500, 366},
    {"sub/.hidden", 1, 1094},
    {"sub/zeta.doc", 3, 1095},
    {"sub/future.dat", 7, -2},
    {"sub/zz last.log", 1023, 1096},
    // For the category blocks: three images (two classes of the image group) and two programs, old
    // enough to leave the time and date figures alone.
    {"photo.JPG", 10, 2000},
    {"pic.png", 20, 2100},
    {"shot.nef", 30, 2200},
    {"setup.exe", 40, 2300},
    {"sub/run.sh", 50, 2400},
};

// Ends with the closing category tag but has no opening one; Image() puts that in front with the
// operator, and Program() does the same for kProgramBlock.
const char kImageBlock[] = "<plugin>Default File Classification Plugin</plugin>"
                           "<group>Images, Pictures and Graphic Files</group>"
                           "<display>Images, Pictures and Graphic Files</display></category>";
const char kProgramBlock[] = "<plugin>Default File Classification Plugin</plugin>"
                             "<group>Programs, Extensions and Script Files</group>"
                             "<display>Programs, Extensions and Script Files</display></category>";

std::string Image(const char* op) {
    return std::string("<category op='") + op + "'>" + kImageBlock;
}
std::string Program(const char* op) {
    return std::string("<category op='") + op + "'>" + kProgramBlock;
}

// What the self-test learns from its first search, computed the same way from the file tasks.
struct Learned {
    uint32_t total = 0;
    std::string first, last;
    // "Matches" counts names equal to the first or last one, "Contained" counts names that have it
    // anywhere inside, which is what the CS and NC blocks need.
    uint32_t firstMatches = 0, lastMatches = 0, firstContained = 0, lastContained = 0;
    uint32_t empty = 0, over1K = 0, over1M = 0, over1G = 0;
    uint32_t created[4] = {}, modified[4] = {}; // within 30, 180, 365, 1095 days
    std::string topCreationMonth, topModificationMonth;
    uint32_t topCreationFiles = 0, topModificationFiles = 0;
    // Files of the top month dated the 31st, which Blocks takes off because its date ranges end on
    // day 30.
    uint32_t topCreationDay31 = 0, topModificationDay31 = 0;
    std::string topExt, secondExt;
    uint32_t topExtFiles = 0, secondExtFiles = 0;
};

// Top entry of counted keys in the order they were first met; ties go to the earlier key.
void Top(const std::vector<std::pair<std::string, uint32_t>>& counts, std::string* key, uint32_t* count) {
    *count = 0;
    for (const auto& [k, c] : counts)
        if (c > *count) {
            *key = k;
            *count = c;
        }
}

// A list searched from the front rather than a map, because Top settles ties by the order in which
// keys were first met and a map would sort them.
void Count(std::vector<std::pair<std::string, uint32_t>>* counts, const std::string& key) {
    for (auto& entry : *counts)
        if (entry.first == key) {
            ++entry.second;
            return;
        }
    counts->emplace_back(key, 1);
}

// Returns year and month as "2024:06" and hands the day back separately. Blocks pastes this key
// into the date rules, giving "2024:06:01...2024:06:30", so its format must stay one the rule
// parser reads.
std::string MonthKey(uint64_t time, uint32_t* day) {
    tagZOT_DATE date{};
    ZOT_ConvertAbsTime(time, &date, nullptr);
    char key[32];
    snprintf(key, sizeof(key), "%.2u:%.2u", date.year, date.month);
    *day = date.day;
    return key;
}

// Needs tasks in their final order, with at least one task and at least one extension among them:
// first and last come from the two ends of the list, and ties between months depend on the order.
Learned Learn(const std::vector<std::unique_ptr<ZOT_FileTask>>& tasks) {
    Learned l;
    l.total = static_cast<uint32_t>(tasks.size());
    l.first = tasks.front()->GetFileName();
    l.last = tasks.back()->GetFileName();
    // A day number, not a moment. Both sides of the subtraction below are cut to whole days first,
    // so the time of day never shifts an age.
    const uint64_t today = ZOT_GetAbsTime() / ZOT_ABS_TIME_PER_DAY;
    const uint64_t limits[4] = {30, 180, 365, 1095};
    std::vector<std::pair<std::string, uint32_t>> exts, cmonths, mmonths;
    for (const auto& task : tasks) {
        std::string name = task->GetFileName();
        l.firstMatches += name == l.first;
        l.lastMatches += name == l.last;
        l.firstContained += name.find(l.first) != std::string::npos;
        l.lastContained += name.find(l.last) != std::string::npos;
        if (task->GetFileExt()[0]) {
            char upper[260];
            // Brings "doc" and "DOC" under one key, which is how the fixture reaches four DOC
            // files.
            ZOT_StrCopyToUpper(task->GetFileExt(), upper, sizeof(upper));
            Count(&exts, upper);
        }
        const uint64_t size = task->GetSize();
        // Strictly greater, so a file of exactly the limit is not over it: Beta.DOC with 1024
        // bytes stays out of over1K while gamma.doc with 1025 is in.
        l.over1G += size > 1073741824;
        l.over1M += size > 1048576;
        l.over1K += size > 1024;
        l.empty += size == 0;
        const tagZOT_FILE_DATE* date = task->GetFileDate();
        // Unsigned on purpose of the comparison below: a file dated two days ahead wraps to a huge
        // age and falls in none of the windows.
        const uint64_t cage = today - date->creationTime / ZOT_ABS_TIME_PER_DAY;
        const uint64_t mage = today - date->lastWriteTime / ZOT_ABS_TIME_PER_DAY;
        // The windows are cumulative: a file 31 days old misses the first and counts in the other
        // three.
        for (int i = 0; i < 4; ++i) {
            l.created[i] += cage <= limits[i];
            l.modified[i] += mage <= limits[i];
        }
        uint32_t day = 0;
        Count(&cmonths, MonthKey(date->creationTime, &day));
        Count(&mmonths, MonthKey(date->lastWriteTime, &day));
    }
    Top(exts, &l.topExt, &l.topExtFiles);
    // With the winner removed, the next call to Top finds the runner-up.
    exts.erase(std::find_if(exts.begin(), exts.end(), [&](const auto& e) { return e.first == l.topExt; }));
    Top(exts, &l.secondExt, &l.secondExtFiles);
    Top(cmonths, &l.topCreationMonth, &l.topCreationFiles);
    Top(mmonths, &l.topModificationMonth, &l.topModificationFiles);
    for (const auto& task : tasks) {
        uint32_t day = 0;
        // MonthKey stores the day before the right side of && reads it, so the two conditions must
        // keep this order.
        l.topCreationDay31 +=
            MonthKey(task->GetFileDate()->creationTime, &day) == l.topCreationMonth && day == 31;
        l.topModificationDay31 +=
            MonthKey(task->GetFileDate()->lastWriteTime, &day) == l.topModificationMonth && day == 31;
    }
    return l;
}

struct Block {
    std::string test;
    std::string xml;
    uint32_t expected;
};

// The operators come in opposite pairs (EQ and NE, BW and NB, EW and NS, CS and NC). A file meets
// exactly one of each pair, so joined with OR the lines take every file and joined with AND they
// take none.
std::string Eight(const char* element, const std::string& value) {
    std::string lines;
    for (const char* op : {"EQ", "NE", "BW", "NB", "EW", "NS", "CS", "NC"})
        lines += std::string("<") + element + " op='" + op + "'>" + value + "</" + element + ">";
    return lines;
}

// Turns the learned figures into rule texts with their expected counts. Many blocks come as a rule
// and its opposite, whose counts add up to the total: with 19 files and 4 of them DOC, EQ expects
// 4 and NE 15. Two extensions in one rule count as either of them, so DOC and TXT give 4 + 3 = 7.
// The sums for the first and last name hold because these names differ and no file name contains
// both.
std::vector<Block> Blocks(const Learned& l) {
    const uint32_t t = l.total;
    std::vector<Block> blocks = {
        {"Extension 1", "<rules><extension op='EQ'>" + l.topExt + "</extension></rules>", l.topExtFiles},
        {"Extension 2", "<rules><extension op='NE'>" + l.topExt + "</extension></rules>", t - l.topExtFiles},
        {"Extension 3", "<rules logic='OR'>" + Eight("extension", l.topExt) + "</rules>", t},
        {"Extension 4", "<rules logic='AND'>" + Eight("extension", l.topExt) + "</rules>", 0},
        {"Extension 5", "<rules><extension op='EQ'>" + l.topExt + " " + l.secondExt + "</extension></rules>",
         l.topExtFiles + l.secondExtFiles},
        {"Extension 6", "<rules><extension op='NE'>" + l.topExt + " " + l.secondExt + "</extension></rules>",
         t - (l.topExtFiles + l.secondExtFiles)},
        {"File Name 1", "<rules><name op='EQ'>" + l.first + "</name></rules>", l.firstMatches},
        {"File Name 2", "<rules><name op='NE'>" + l.first + "</name></rules>", t - l.firstMatches},
        {"File Name 3",
         "<rules logic='OR'><name op='EQ'>" + l.first + "</name><name op='EQ'>" + l.last + "</name></rules>",
         l.firstMatches + l.lastMatches},
        {"File Name 4",
         "<rules logic='AND'><name op='EQ'>" + l.first + "</name><name op='EQ'>" + l.last + "</name></rules>",
         0},
        {"File Name 5", "<rules logic='AND'>" + Eight("name", l.first) + "</rules>", 0},
        {"File Name 6", "<rules><name op='CS'>" + l.first + "</name></rules>", l.firstContained},
        {"File Name 7", "<rules><name op='NC'>" + l.first + "</name></rules>", t - l.firstContained},
        {"File Name 8", "<rules><name op='WILDCARD'>*." + l.topExt + "</name></rules>", l.topExtFiles},
        {"File Name 9", "<rules><name op='REGEX'>" + l.first + "|" + l.last + "</name></rules>",
         l.firstContained + l.lastContained},
    };
    // Holds both "equal to 0" and "not equal to 0", which settles the result for any file: none
    // pass with AND, all pass with OR.
    const std::string sizes = "<size op='EQ'>Bytes(0)</size><size op='NE'>Bytes(0)</size>"
                              "<size op='GT'>KBytes(0)</size><size op='LT'>MBytes(0)</size>"
                              "<size op='GE'>GBytes(0)</size><size op='LE'>Bytes(0)</size>"
                              "<size op='IN'>Bytes(0...1024)</size><size op='NI'>MBytes(0...1024)</size>";
    // Ranges include both ends and units scale by 1024, so "0...1024 bytes" and "at most 1 KB"
    // expect the same figure: 19 - 5 = 14 files, Beta.DOC with its 1024 bytes among them.
    const std::vector<Block> sizeBlocks = {
        {"File Size 1", "<rules><size op='EQ'>Bytes(0)</size></rules>", l.empty},
        {"File Size 2", "<rules><size op='NE'>Bytes(0)</size></rules>", t - l.empty},
        {"File Size 3", "<rules logic='AND'>" + sizes + "</rules>", 0},
        {"File Size 4", "<rules logic='OR'>" + sizes + "</rules>", t},
        {"File Size 5", "<rules><size op='LE'>Bytes(1024)</size></rules>", t - l.over1K},
        {"File Size 6", "<rules><size op='GT'>KBytes(1)</size></rules>", l.over1K},
        {"File Size 7", "<rules><size op='LE'>MBytes(1)</size></rules>", t - l.over1M},
        {"File Size 8", "<rules><size op='GT'>MBytes(1)</size></rules>", l.over1M},
        {"File Size 9", "<rules><size op='LE'>GBytes(1)</size></rules>", t - l.over1G},
        {"File Size 10", "<rules><size op='GT'>GBytes(1)</size></rules>", l.over1G},
        {"File Size 11", "<rules><size op='IN'>Bytes(0...1024)</size></rules>", t - l.over1K},
        {"File Size 12", "<rules><size op='NI'>KBytes(0...1)</size></rules>", l.over1K},
    };
    blocks.insert(blocks.end(), sizeBlocks.begin(), sizeBlocks.end());
    // Units count as fixed numbers of days here: 30 for MONTH, 180 for Months(6), 365 for a year
    // and 1095 for three. For mtime, Months(6) expects 6 files with LE, readme at 180 days being
    // the oldest, and 13 with GT. The future file is in no window, so the GT and NI figures
    // include it.
    for (const char* element : {"ctime", "mtime"}) {
        const uint32_t* w = element[0] == 'c' ? l.created : l.modified;
        const std::string e = element;
        // An empty op leaves the attribute out altogether, as the MONTH and YEAR blocks need.
        auto line = [&](const std::string& op, const std::string& value) {
            return "<rules><" + e + (op.empty() ? "" : " op='" + op + "'") + ">" + value + "</" + e +
                   "></rules>";
        };
        const std::string kind = element[0] == 'c' ? "File CTime " : "File MTime ";
        const std::vector<Block> timeBlocks = {
            {kind + "1", line("", "MONTH"), w[0]},
            {kind + "2", line("", "YEAR"), w[2]},
            {kind + "3", line("LE", "Days(30)"), w[0]},
            {kind + "4", line("GT", "Days(30)"), t - w[0]},
            {kind + "5", line("LE", "Months(6)"), w[1]},
            {kind + "6", line("GT", "Months(6)"), t - w[1]},
            {kind + "7", line("LE", "Years(1)"), w[2]},
            {kind + "8", line("GT", "Years(1)"), t - w[2]},
            {kind + "9", line("LE", "Years(3)"), w[3]},
            {kind + "10", line("GT", "Years(3)"), t - w[3]},
            {kind + "11", line("IN", "Days(0...365)"), w[2]},
            {kind + "12", line("NI", "Days(0...365)"), t - w[2]},
        };
        blocks.insert(blocks.end(), timeBlocks.begin(), timeBlocks.end());
    }
    // The range runs from day 01 to day 30 of the month. Dates compare as keys, so a file of the 31st
    // falls outside it, although the self-test's figure counts every file of the month.
    for (const char* element : {"cdate", "mdate"}) {
        const bool c = element[0] == 'c';
        const std::string& month = c ? l.topCreationMonth : l.topModificationMonth;
        // For the fixture's modification dates this is three files less none, as June has no 31st.
        // Creation dates can fall on one, so the correction matters there.
        const uint32_t files = (c ? l.topCreationFiles : l.topModificationFiles) -
                               (c ? l.topCreationDay31 : l.topModificationDay31);
        const std::string e = element;
        blocks.push_back({std::string(c ? "File CDate 1" : "File MDate 1"),
                          "<rules><" + e + " op='IN'>" + month + ":01..." + month + ":30</" + e + "></rules>",
                          files});
        blocks.push_back({std::string(c ? "File CDate 2" : "File MDate 2"),
                          "<rules><" + e + " op='NI'>" + month + ":01..." + month + ":30</" + e + "></rules>",
                          t - files});
    }
    return blocks;
}

TEST(ZOT_SearchRuleListEvaluate, SelfTestRuleBlocksOnAFixtureDirectory) {
    // Comes before any file is dated or any rule is made, and lasts to the end of the test, so
    // Learn measures ages from the same moment throughout.
    ZOT_ScopedClockOverride clock(kNow, 0);
    search_test::TempDir dir;
    // open() creates files but not directories, so this has to exist before the "sub/" entries are
    // written.
    ASSERT_EQ(0, mkdir(dir.File("sub").c_str(), 0700));
    std::vector<std::unique_ptr<ZOT_FileTask>> tasks;
    for (const FixtureFile& f : kFiles) {
        const std::string path = dir.File(f.name);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(f.size))); // sparse: no disk space used
        close(fd);
        // An age of 5 gives kToday less 432000 seconds, plus one hour; an age of -2 lands two days
        // and one hour after it.
        const int64_t seconds = ZOT_UnixFromAbsTime(kToday) - f.ageDays * 86400 + 3600;
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        // Done last, because resizing the file would set its modification time anew. The call sets
        // access and modification time but not creation time, so the creation figures come only
        // from what Learn reads.
        ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    }
    for (const FixtureFile& f : kFiles)
        tasks.push_back(TaskOfFile(dir.File(f.name)));
    // Byte order puts capitals before small letters, which makes Beta.DOC the first task ahead of
    // alpha.doc. The names asserted below and the winner of a tie between months both rest on this
    // order.
    std::sort(tasks.begin(), tasks.end(),
              [](const auto& a, const auto& b) { return strcmp(a->GetFullName(), b->GetFullName()) < 0; });
    const Learned learned = Learn(tasks);
    // These stop the test early: the rule texts are built from these names, and the counts further
    // down assume them.
    ASSERT_EQ("DOC", learned.topExt);
    ASSERT_EQ("TXT", learned.secondExt);
    ASSERT_EQ("Beta.DOC", learned.first);
    ASSERT_EQ("zz last.log", learned.last);

    // Result count of a block over the fixture; 0xFFFFFFFF when it cannot be prepared or evaluated.
    auto count = [&tasks](const std::string& xml) -> uint32_t {
        auto rules = MakeRules(xml);
        if (!rules) {
            // A non-fatal failure with a return value, since the fatal macros cannot be used in a
            // function that returns something. The value returned is far above any count the
            // fixture can give, so the comparison fails too.
            ADD_FAILURE() << "cannot prepare " << xml;
            return 0xFFFFFFFF;
        }
        uint32_t found = 0;
        for (const auto& task : tasks) {
            uint32_t error = 0;
            int rc = Evaluate(rules.get(), task.get(), &error);
            if (rc < 0) {
                ADD_FAILURE() << task->GetFullName() << ": " << ZOT_GetRuleErrorText(error);
                return 0xFFFFFFFF;
            }
            // Evaluate gives 1 for a match and 0 for none once errors are out of the way, so the
            // sum is the number of matching files.
            found += static_cast<uint32_t>(rc);
        }
        return found;
    };
    for (const Block& block : Blocks(learned)) {
        SCOPED_TRACE(block.test + ": " + block.xml);
        EXPECT_EQ(block.expected, count(block.xml));
    }

    // The category blocks: "Category 1" and "Category 3" learn the image and program counts, which the
    // fixture fixes here; the others are checked against them as the self-test does.
    const uint32_t t = learned.total;
    const uint32_t images = count("<rules>" + Image("EQ") + "</rules>");
    const uint32_t programs = count("<rules>" + Program("EQ") + "</rules>");
    EXPECT_EQ(3u, images);
    EXPECT_EQ(2u, programs);
    // No file is both an image and a program, so OR expects 3 + 2 = 5 files and both NE rules
    // together the other 14. In the last block the size rule holds for every file, which leaves
    // the result to the nested OR list.
    const std::vector<Block> categoryBlocks = {
        {"Category 2", "<rules>" + Image("NE") + "</rules>", t - images},
        {"Category 4", "<rules>" + Program("NE") + "</rules>", t - programs},
        {"Category 5", "<rules logic='OR'>" + Image("EQ") + Program("EQ") + "</rules>", images + programs},
        {"Category 6", "<rules logic='AND'>" + Image("NE") + Program("NE") + "</rules>",
         t - (images + programs)},
        {"Category 7",
         "<rules logic='AND'><rules logic='OR'>" + Image("EQ") + Program("EQ") +
             "</rules><size op='GE'>Bytes(0)</size></rules>",
         images + programs},
    };
    for (const Block& block : categoryBlocks) {
        SCOPED_TRACE(block.test + ": " + block.xml);
        EXPECT_EQ(block.expected, count(block.xml));
    }
    // A figure of each kind that the blocks above depend on, so a fixture change cannot hollow them out.
    EXPECT_EQ(4u, learned.topExtFiles);
    EXPECT_EQ(3u, learned.secondExtFiles);
    // gamma.doc, delta.txt, notes.txt, big.iso and huge.img.
    EXPECT_EQ(5u, learned.over1K);
    EXPECT_EQ(1u, learned.over1G);
    // Ages 0, 5 and 30; the future file is not among them.
    EXPECT_EQ(3u, learned.modified[0]);
    // The oldest one counted is sub/zeta.doc at exactly 1095 days; "sub/zz last.log" at 1096 is
    // just outside.
    EXPECT_EQ(12u, learned.modified[3]);
    EXPECT_EQ("2024:06", learned.topModificationMonth); // three files, met before December's three
}

} // namespace
