/*
 * Runs the classifier over real files, an endless made-up source and background threads, and
 * compares the categories it makes. The tree fixture writes files of known size, date and owner
 * and fixes the clock; a test loads them into a report, and the classifier sorts every record it
 * accepts into a named category with a count and a size. Runs by mode number fill the category
 * hash, while a loaded module fills classes and groups in a results module. Synchronous runs add
 * up over calls unless a flag or a new mode starts afresh. Background runs are started, polled by
 * status, and then checked or stopped.
 */
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "common/WaitFor.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_ClsResultSource.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "qel/ClsTestReport.h"
#include "qel/ClsTestUtil.h"

#include <gtest/gtest.h>

#include <future>

#include <chrono>
#include <ctime>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Counts = std::map<std::string, std::pair<uint32_t, uint64_t>>;

// Seconds since 1970 of a UTC calendar day at noon.
time_t Utc(int year, int month, int day) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // The fields are read as UTC, unlike with mktime, so the file dates don't depend on the
    // machine's time zone. Years count from 1900 and months from 0: May 2023 is stored as 123 and
    // 4.
    return timegm(&tm);
}

// Converts Unix seconds to the FILETIME scale, which counts 100-nanosecond steps from 1601. The
// epochs lie 11644473600 seconds apart and a second has 10000000 steps, so time 0 becomes
// 116444736000000000.
uint64_t FileTime(time_t t) {
    return (static_cast<uint64_t>(t) + 11644473600ULL) * 10000000ULL;
}

// Falls back to the decimal id when the system knows no such account. The expected names thus
// follow the machine the test runs on, and the classifier must name an unknown owner in the same
// way for the maps to match.
std::string UserName(uid_t uid) {
    struct passwd* pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

// Same fallback for groups. The C library may reuse the record it returns, so the name is copied
// into a string before the next lookup.
std::string GroupName(gid_t gid) {
    struct group* gr = getgrgid(gid);
    return gr ? gr->gr_name : std::to_string(gid);
}

// One file to create. The table holds 8 files whose sizes add up to 152026 bytes, the totals that
// the tests compare with; a change to a row changes the expected counts in several tests.
struct TreeFile {
    const char* path;
    uint32_t size;
    time_t modified;
    uid_t uid;
    gid_t gid;
};

// Files of known extensions, sizes, modification dates, owners and groups. Owners other than root
// need root to set them; the fixture skips otherwise.
const TreeFile kTree[] = {
    {"a.txt", 10, Utc(2023, 5, 10), 0, 0},        {"b.TXT", 2000, Utc(2023, 5, 20), 1, 1},
    {"c.jpg", 0, Utc(2021, 1, 1), 0, 0},          {"noext", 5, Utc(2021, 1, 2), 65534, 0},
    {"sub/e.jpg", 150000, Utc(2023, 6, 1), 1, 1}, {"sub/deep/f.tar.gz", 3, Utc(2023, 6, 2), 0, 0},
    {".profile", 1, Utc(2023, 5, 11), 0, 0},      {"run.sh", 7, Utc(2023, 5, 12), 0, 1},
};

class ZOT_SearchClassifierTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test meets an empty tree.
        if (geteuid() != 0) GTEST_SKIP() << "setting file owners needs root";
        for (const TreeFile& f : kTree) {
            std::string path = dir / f.path;
            clstest::WriteFile(path, std::string(f.size, 'x'));
            ASSERT_EQ(chown(path.c_str(), f.uid, f.gid), 0) << path;
            // The times are set last, because writing the contents would move the modification
            // time to now. One value serves as both access and modification time.
            struct timespec times[2] = {{f.modified, 0}, {f.modified, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
        }
    }

    // Name -> (count, size) of the classifier's categories; categories left at zero are omitted.
    static Counts Snapshot(ZOT_SearchClassifier& cls) {
        Counts out;
        // The count decides what is left out, not the size, so a category that holds only empty
        // files stays in with size 0.
        for (const tagZOT_CLS_CATEGORY* c : cls.GetCatHash()->GetCategories())
            if (c->count) out[c->name] = {c->count, c->size};
        return out;
    }

    clstest::TempDir dir;
    // Local time is UTC for the calendar labels; "now" is after every file.
    ZOT_ScopedClockOverride clock{FileTime(Utc(2024, 1, 15)), 0};
};

TEST_F(ZOT_SearchClassifierTree, ModesOverARealTree) {
    const std::string root = UserName(0), daemon = UserName(1), nobody = UserName(65534);
    const std::string rootGroup = GroupName(0), daemonGroup = GroupName(1);
    // The map has to be complete: it is compared for equality, so a category with files that isn't
    // listed fails the case just as a missing one does.
    struct Case {
        uint32_t mode;
        Counts expected;
    };
    // The extension is the upper-cased text after the last dot, so f.tar.gz counts as GZ and a.txt
    // and b.TXT share TXT with 10 + 2000 bytes. A name without a dot, or with just a leading one,
    // goes to NOEXT: noext and .profile, 5 + 1 = 6. By directory, a file deeper down counts for
    // the first level below the root: sub holds e.jpg and deep/f.tar.gz, 150000 + 3. Owners
    // without a domain fall under the empty name.
    const Case cases[] = {
        {QEL_CLS_FileExtension,
         {{"TXT", {2, 2010}}, {"JPG", {2, 150000}}, {"NOEXT", {2, 6}}, {"GZ", {1, 3}}, {"SH", {1, 7}}}},
        {QEL_CLS_FileSize,
         {{"Zero-Length Files", {1, 0}},
          {"Tiny Files (1 Byte ... 1 KB)", {5, 26}},
          {"Small Files (1 KB ... 100 KB)", {1, 2000}},
          {"Medium-Sized Files (100 KB ... 10 MB)", {1, 150000}}}},
        {QEL_CLS_User, {{root, {5, 21}}, {daemon, {2, 152000}}, {nobody, {1, 5}}}},
        {QEL_CLS_UserGroup, {{rootGroup, {5, 19}}, {daemonGroup, {3, 152007}}}},
        {QEL_CLS_UserDomain, {{"", {8, 152026}}}},
        {QEL_CLS_ModificationDate,
         {{"Last Modified May-2023", {4, 2018}},
          {"Last Modified Jan-2021", {2, 5}},
          {"Last Modified Jun-2023", {2, 150003}}}},
        {QEL_CLS_ModificationYear, {{"Last Modified 2023", {6, 152021}}, {"Last Modified 2021", {2, 5}}}},
        {QEL_CLS_FileType,
         {{"Images, Pictures and Graphic Files", {2, 150000}},
          {"Documents, Books and Help Files", {2, 2010}},
          {"Archives and Compressed Files", {1, 3}},
          {"Programs, Extensions and Script Files", {1, 7}},
          {"Other Files", {2, 6}}}},
        {QEL_CLS_FileAttribute, {{"Normal", {7, 152025}}, {"Hidden", {1, 1}}}},
        {QEL_CLS_Directory, {{dir.Path(), {6, 2023}}, {dir / "sub", {2, 150003}}}},
        {QEL_CLS_Host, {{"testhost", {8, 152026}}}},
    };
    // Owners from the report's owner list and, without one, read from the files: the same categories.
    for (bool withOwners : {true, false}) {
        ZOT_SearchReport report;
        clstest::FillReport(&report, dir.Path(), withOwners);
        // The totals below hold only if the report took in all 8 files, the hidden .profile and
        // the two in subdirectories included.
        ASSERT_EQ(report.GetFilePool()->GetResultCount(), 8u);
        EXPECT_EQ(report.GetShowUsers(), withOwners ? 1 : 0);
        for (const Case& c : cases) {
            // A new classifier for each mode, so that no category or total carries over from the
            // case before.
            ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
            ASSERT_EQ(cls.Init(), 1);
            ASSERT_EQ(cls.DoClassify(&report, c.mode, nullptr, 1, nullptr), 1) << c.mode;
            EXPECT_EQ(Snapshot(cls), c.expected) << c.mode << " owners in report: " << withOwners;
            EXPECT_EQ(cls.GetTotalFiles(), 8u);
            EXPECT_EQ(cls.GetTotalSpace(), 152026u);
            EXPECT_EQ(cls.GetTotalCategories(), c.expected.size());
            EXPECT_EQ(cls.GetClsMode(), c.mode);
            EXPECT_EQ(cls.GetProgress(), 100u);
        }
    }
}

// The report's owner list decides over the files' owners; without one, the files are asked unless
// that is switched off.
TEST_F(ZOT_SearchClassifierTree, OwnersFromTheReportFirst) {
    ZOT_SearchReport named, unnamed;
    clstest::FillReport(&named, dir.Path(), true, "CORP\\alice");
    clstest::FillReport(&unnamed, dir.Path(), false);
    struct Case {
        ZOT_SearchReport* report;
        uint32_t mode;
        int fetch;
        Counts expected;
    };
    // CORP\alice must win over the real owners, and the domain is the part before the backslash.
    // Without a list, switching the fetch off puts all 8 files under Unknown, while leaving it on
    // finds the three real owners, 5 + 2 + 1 files.
    const Case cases[] = {
        {&named, QEL_CLS_User, 1, {{"CORP\\alice", {8, 152026}}}},
        {&named, QEL_CLS_UserDomain, 1, {{"CORP", {8, 152026}}}},
        {&unnamed, QEL_CLS_User, 0, {{"Unknown", {8, 152026}}}},
        {&unnamed,
         QEL_CLS_User,
         1,
         {{UserName(0), {5, 21}}, {UserName(1), {2, 152000}}, {UserName(65534), {1, 5}}}},
    };
    for (const Case& c : cases) {
        ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
        cls.SetFetchUserNames(c.fetch);
        ASSERT_EQ(cls.DoClassify(c.report, c.mode, nullptr, 1, nullptr), 1);
        EXPECT_EQ(Snapshot(cls), c.expected) << c.mode << " fetch " << c.fetch;
    }
}

TEST_F(ZOT_SearchClassifierTree, SkipsDeletedRecords) {
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    // Takes out 2000 + 0 + 7 bytes, which leaves 152026 - 2007 = 150019 in 5 files. c.jpg is
    // empty, so only the counts can show that it was skipped; run.sh was the one SH file, so that
    // category disappears.
    for (const char* name : {"b.TXT", "c.jpg", "run.sh"})
        ASSERT_EQ(report.DeleteResult(clstest::IndexOf(&report, name)), 1) << name;
    ASSERT_EQ(report.GetFilePool()->GetResultCount(), 8u); // deleted records stay in the pool
    struct Case {
        uint32_t mode;
        Counts expected;
    };
    const Case cases[] = {
        {QEL_CLS_FileExtension, {{"TXT", {1, 10}}, {"JPG", {1, 150000}}, {"NOEXT", {2, 6}}, {"GZ", {1, 3}}}},
        {QEL_CLS_User, {{UserName(0), {3, 14}}, {UserName(1), {1, 150000}}, {UserName(65534), {1, 5}}}},
    };
    for (const Case& c : cases) {
        ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(cls.DoClassify(&report, c.mode, nullptr, 1, nullptr), 1);
        EXPECT_EQ(Snapshot(cls), c.expected) << c.mode;
        EXPECT_EQ(cls.GetTotalFiles(), 5u);
        EXPECT_EQ(cls.GetTotalSpace(), 150019u);
    }
}

TEST_F(ZOT_SearchClassifierTree, AddsUpOverCallsAndStartsAfresh) {
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    // One classifier serves all steps, because the state it keeps between calls is what is tested.
    // The steps build on each other and can't be reordered without new numbers.
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    struct Step {
        uint32_t mode;
        int flag;
        uint32_t txtCount; // count of the TXT (or Tiny) category after the step
        uint32_t totalFiles;
    };
    const Step steps[] = {
        {QEL_CLS_FileExtension, 1, 2, 8},  // fresh
        {QEL_CLS_FileExtension, 0, 4, 16}, // a second report adds to the first
        {QEL_CLS_FileExtension, 0, 6, 24}, {QEL_CLS_FileExtension, 1, 2, 8}, // afresh again
        {QEL_CLS_FileSize, 0, 5, 8}, // another mode never mixes with the old categories
    };
    for (const Step& s : steps) {
        ASSERT_EQ(cls.DoClassify(&report, s.mode, nullptr, s.flag, nullptr), 1);
        const char* label = s.mode == QEL_CLS_FileExtension ? "TXT" : "Tiny Files (1 Byte ... 1 KB)";
        tagZOT_CLS_CATEGORY* c = cls.GetCatHash()->Find(label, static_cast<uint32_t>(strlen(label)));
        ASSERT_NE(c, nullptr) << label;
        EXPECT_EQ(c->count, s.txtCount) << s.mode << "/" << s.flag;
        EXPECT_EQ(cls.GetTotalFiles(), s.totalFiles);
    }
    // Empty, tiny, small and medium files make four. The five extension categories would show up
    // here if the change of mode hadn't dropped them, although the flag was 0.
    EXPECT_EQ(cls.GetTotalCategories(), 4u);
}

TEST_F(ZOT_SearchClassifierTree, CategoriesLiveInTheCallersPool) {
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    // Declared outside the inner block so that it outlives the classifier; the category records
    // read after that block lie in its memory.
    ZOT_MemPool1 pool;
    ASSERT_EQ(pool.Init(), 1);
    std::vector<tagZOT_CLS_CATEGORY*> categories;
    {
        ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(cls.DoClassify(&report, QEL_CLS_FileExtension, &pool, 1, nullptr), 1);
        // Copies the pointers out while the hash can still be reached through the classifier. They
        // stay usable as long as the pool lives.
        categories = cls.GetCatHash()->GetCategories();
        // Shows that the five records were taken from the caller's pool and not from memory of the
        // classifier's own.
        EXPECT_GT(pool.GetAllocatedLength(), 5 * sizeof(tagZOT_CLS_CATEGORY));
    }
    // The classifier is gone; the records it made are still the pool's.
    ASSERT_EQ(categories.size(), 5u);
    uint32_t files = 0;
    for (const tagZOT_CLS_CATEGORY* c : categories)
        files += c->count;
    EXPECT_EQ(files, 8u);
    EXPECT_STREQ(categories[0]->name, "NOEXT"); // first in the sorted walk: ".profile"
}

TEST_F(ZOT_SearchClassifierTree, RuleListNarrowsTheResults) {
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList rules;
    ZOT_SearchRule* rule = nullptr;
    ASSERT_EQ(rules.AddRule(&factory, ZOT_RULE_SIZE, &rule, 0xFFFFFFFF, 0xFFFFFFFF), 1);
    // The factory hands back the base type. The cast gives access to the operator and the value,
    // and yields null if another kind of rule was made.
    auto* size = dynamic_cast<ZOT_SearchRuleSize*>(rule);
    ASSERT_NE(size, nullptr);
    // At least 7 bytes, with the limit included: a.txt, b.TXT, e.jpg and run.sh (exactly 7) pass.
    // The files of 0, 5, 3 and 1 bytes fail, so NOEXT and GZ drop out and JPG keeps one file.
    size->SetRuleOperator(ZOT_OP_GE);
    size->SetFirstValue(7);
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(cls.DoClassify(&report, QEL_CLS_FileExtension, nullptr, 1, &rules), 1);
    EXPECT_EQ(Snapshot(cls), (Counts{{"TXT", {2, 2010}}, {"JPG", {1, 150000}}, {"SH", {1, 7}}}));
    EXPECT_EQ(cls.GetTotalFiles(), 4u);
}

TEST_F(ZOT_SearchClassifierTree, CustomRuleSets) {
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleSet sets;
    // Adds a named rule list with a single size rule to the sets. The ASSERT macros need a
    // function that returns void, and on a failure they leave this lambda, not the test around it.
    auto addSizeSet = [&](const char* name, uint32_t op, uint64_t value) {
        ZOT_SearchRule* list = nullptr;
        ASSERT_EQ(sets.AddRuleList(name, &factory, &list), 1);
        ZOT_SearchRule* rule = nullptr;
        ASSERT_EQ(static_cast<ZOT_SearchRuleList*>(list)->AddRule(&factory, ZOT_RULE_SIZE, &rule, 0xFFFFFFFF,
                                                                  0xFFFFFFFF),
                  1);
        auto* size = dynamic_cast<ZOT_SearchRuleSize*>(rule);
        ASSERT_NE(size, nullptr);
        size->SetRuleOperator(op);
        size->SetFirstValue(value);
    };
    // The order of the sets matters, as the first one that matches takes the file. Big gets b.TXT
    // and e.jpg, 2000 + 150000; Not Empty gets the other five with 10 + 5 + 3 + 1 + 7 = 26 bytes;
    // the empty c.jpg matches neither and lands in Other Files.
    addSizeSet("Big", ZOT_OP_GE, 1000);
    addSizeSet("Not Empty", ZOT_OP_GT, 0); // a file in "Big" is not counted again here
    // The sets are passed by address and are declared earlier, so they outlive the classifier that
    // uses them.
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, &sets);
    ASSERT_EQ(cls.DoClassify(&report, QEL_CLS_CustomRules, nullptr, 1, nullptr), 1);
    EXPECT_EQ(Snapshot(cls), (Counts{{"Big", {2, 152000}}, {"Not Empty", {5, 26}}, {"Other Files", {1, 0}}}));

    // Without rule sets the mode cannot run.
    ZOT_SearchClassifier none(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(none.DoClassify(&report, QEL_CLS_CustomRules, nullptr, 1, nullptr), 0);
}

// Per-class, per-group and module totals of a module classification.
Counts ClassCounts(ZOT_ClsResultsModule* results) {
    // Classes without files stay in the map as zeros, unlike the categories in a snapshot. The
    // name becomes the key, so it must not be null, and of two classes with the same name the
    // later one would replace the earlier.
    Counts out;
    for (auto* item = results->GetClassList()->GetHead(); item; item = item->GetNext())
        out[item->GetData()->GetClassName()] = {item->GetData()->GetFileCount(),
                                                item->GetData()->GetTotalSize()};
    return out;
}

TEST_F(ZOT_SearchClassifierTree, ManualModuleFillsClassesAndGroups) {
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    uint32_t error = 0;
    // Loading comes first: this kind of run takes its classes and groups from the classifier's
    // module and not from a mode number.
    ASSERT_EQ(cls.GetModule()->Load(clstest::DefaultPluginPath().c_str(), &error), 1) << error;
    ASSERT_EQ(cls.DoClassifyModule(&report, 1, nullptr), 1);
    ZOT_ClsResultsModule* results = cls.GetResultsModule();
    EXPECT_STREQ(results->GetModuleName(), "Default File Classification Plugin");
    // noext and .profile fall into no class.
    EXPECT_EQ(results->GetTotalFiles(), 6u);
    // 152026 less the 5 bytes of noext and the 1 of .profile.
    EXPECT_EQ(results->GetTotalSpace(), 152020u);
    // Only the file name is measured; with its folders, sub/deep/f.tar.gz would come to 17
    // characters.
    EXPECT_EQ(results->GetMaxFileNameLength(), 8u); // "f.tar.gz"
    Counts classes = ClassCounts(results);
    EXPECT_EQ(classes["Raster Images"], (std::pair<uint32_t, uint64_t>{2, 150000}));
    EXPECT_EQ(classes["Plain Text and Markup"], (std::pair<uint32_t, uint64_t>{2, 2010}));
    EXPECT_EQ(classes["Compressed Files"], (std::pair<uint32_t, uint64_t>{1, 3}));
    EXPECT_EQ(classes["Scripts"], (std::pair<uint32_t, uint64_t>{1, 7}));
    EXPECT_EQ(classes["Vector Graphics"], (std::pair<uint32_t, uint64_t>{0, 0}));
    ZOT_ClsResultsGroup* images = nullptr;
    // Both files come from the class Raster Images below this group, so the group's totals must
    // match that class's.
    ASSERT_EQ(results->GetGroup("Images, Pictures and Graphic Files", &images), 1);
    EXPECT_EQ(images->GetFileCount(), 2u);
    EXPECT_EQ(images->GetTotalSize(), 150000u);
    EXPECT_EQ(images->IsClassInGroup("Raster Images"), 1);
    // A second report adds up; flag 1 starts again.
    ASSERT_EQ(cls.DoClassifyModule(&report, 0, nullptr), 1);
    // The results and group pointers from the first run are read again, so a run with flag 0 has
    // to keep those objects and add to them: 6 + 6 files in all, 2 + 2 images.
    EXPECT_EQ(results->GetTotalFiles(), 12u);
    EXPECT_EQ(images->GetFileCount(), 4u);
    // After this fresh start only the module's totals are read; the group pointer from the earlier
    // run isn't used again.
    ASSERT_EQ(cls.DoClassifyModule(&report, 1, nullptr), 1);
    EXPECT_EQ(results->GetTotalFiles(), 6u);
}

TEST_F(ZOT_SearchClassifierTree, AutomaticModulesMakeAClassPerValue) {
    // The permission changes give AUTO-DACL three values to tell apart: run.sh, noext, and the six
    // other files with -rw-r--r--.
    ASSERT_EQ(chmod((dir / "run.sh").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "noext").c_str(), 0600), 0);
    // The first line names the interpreter, from which AUTO-PROGRAM makes the class sh. The file
    // grows from 7 to 10 + 5 = 15 bytes and the total from 152026 to 152034. This has to happen
    // before the report is filled, so that it takes in the new size.
    clstest::WriteFile(dir / "run.sh", "#!/bin/sh\necho\n"); // 15 bytes now
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), true);
    struct Case {
        const char* mode;
        const char* masterGroup; // null: none
        Counts expected;
    };
    const Case cases[] = {
        {"AUTO-EXTENSION",
         "By Extension",
         {{"TXT", {2, 2010}}, {"JPG", {2, 150000}}, {"NOEXT", {2, 6}}, {"GZ", {1, 3}}, {"SH", {1, 15}}}},
        {"AUTO-DACL",
         nullptr,
         {{"-rw-r--r--", {6, 152014}}, {"-rw-------", {1, 5}}, {"-rwxr-xr-x", {1, 15}}}},
        {"AUTO-PROGRAM", nullptr, {{"Not a Program", {7, 152019}}, {"sh", {1, 15}}}},
        {"AUTO-USER",
         "Owners",
         {{UserName(0), {5, 29}}, {UserName(1), {2, 152000}}, {UserName(65534), {1, 5}}}},
    };
    for (const Case& c : cases) {
        // The plugin text is put together for each case, with a group element just for the modes
        // that are to file their classes under a master group.
        std::string text = std::string("<classification-plugin name='Auto' mode='") + c.mode + "'>";
        if (c.masterGroup) text += std::string("<group name='") + c.masterGroup + "'/>";
        text += "</classification-plugin>";
        ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
        uint32_t error = 0;
        ASSERT_EQ(cls.GetModule()->LoadText(text.data(), text.size(), c.mode, &error), 1)
            << c.mode << " " << error;
        ASSERT_EQ(cls.DoClassifyModule(&report, 1, nullptr), 1) << c.mode;
        ZOT_ClsResultsModule* results = cls.GetResultsModule();
        EXPECT_EQ(ClassCounts(results), c.expected) << c.mode;
        EXPECT_EQ(results->GetTotalFiles(), 8u);
        EXPECT_EQ(results->GetTotalSpace(), 152034u);
        ZOT_ClsResultsGroup* master = nullptr;
        if (c.masterGroup) {
            ASSERT_EQ(results->GetGroup(c.masterGroup, &master), 1);
            // Each class made from a value must hang in the master group, so its class count
            // equals the number of expected values and its files add up to all 8.
            EXPECT_EQ(master->GetClassCount(), c.expected.size());
            EXPECT_EQ(master->GetFileCount(), 8u);
        } else {
            EXPECT_EQ(results->GetGroupList()->Count(), 0u);
        }
    }
    // A module that does not validate is refused.
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    const char* noMaster =
        "<classification-plugin name='Auto' mode='AUTO-EXTENSION'></classification-plugin>";
    uint32_t error = 0;
    // Loading accepts the text; the missing master group is noticed only when the classification
    // starts, and that call then returns 0.
    ASSERT_EQ(cls.GetModule()->LoadText(noMaster, strlen(noMaster), "no master", &error), 1);
    EXPECT_EQ(cls.DoClassifyModule(&report, 1, nullptr), 0);
}

TEST(ZOT_SearchClassifier, RefusesWhatItCannotClassify) {
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    ZOT_SearchReport empty;
    // The report stays the same for the supported mode further down, so it is the number that is
    // refused and not the data. The classifier still works after these refusals.
    for (uint32_t mode : {99u, 114u, 120u, 127u, 132u, 135u})
        EXPECT_EQ(cls.DoClassify(&empty, mode, nullptr, 1, nullptr), 0) << mode;
    EXPECT_EQ(
        cls.DoClassify(static_cast<ZOT_SearchReport*>(nullptr), QEL_CLS_FileExtension, nullptr, 1, nullptr),
        0);
    // An empty report classifies into no category.
    EXPECT_EQ(cls.DoClassify(&empty, QEL_CLS_FileExtension, nullptr, 1, nullptr), 1);
    EXPECT_EQ(cls.GetTotalCategories(), 0u);
    EXPECT_EQ(cls.GetTotalFiles(), 0u);
}

TEST(ZOT_SearchClassifier, ModeCaptions) {
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    ZOT_SearchReport empty;
    struct Case {
        uint32_t mode;
        const char* caption;
    };
    const Case cases[] = {
        {100, "File Extension"}, {101, "Category"}, {122, "Modification Hour"}, {134, "Share"}};
    for (const Case& c : cases) {
        // The caption belongs to the mode of the last run, so a run has to come first; an empty
        // report is enough for that.
        ASSERT_EQ(cls.DoClassify(&empty, c.mode, nullptr, 1, nullptr), 1) << c.mode;
        EXPECT_STREQ(cls.GetClsModeDescription(), c.caption);
    }
}

// Endless records of one file, as fast as the classifier can read them.
class EndlessSource : public ZOT_ClsResultSource {
public:
    // That is 4294967280 records, far more than a test can wait for, yet low enough for a 32-bit
    // index to step past the end without wrapping.
    uint32_t GetResultCount() override { return 0xFFFFFFF0; }
    // Ignores the index and fills the whole record on each call. The object has no state that
    // changes, so the worker thread can read it while the test thread goes on, and the name is a
    // literal that stays valid after the call.
    int GetRecord(uint32_t, tagZOT_CLS_SOURCE_RECORD* out) override {
        *out = tagZOT_CLS_SOURCE_RECORD{{"x.dat", 0, 0, 0, 1, {0, 0, 0}}, 0, 1};
        return 1;
    }
    const char* GetDirectory(uint32_t) override { return "/data"; }
    const char* GetOwnerName(uint32_t) override { return nullptr; }
    const char* GetHostName() override { return ""; }
    uint32_t GetInputCount() override { return 0; }
    const char* GetInput(uint32_t) override { return ""; }
};

// Polls until the classifier leaves the running status; fails loudly after the time-out.
bool WaitWhileRunning(ZOT_SearchClassifier& cls, std::chrono::milliseconds timeout) {
    // The steady clock isn't moved by changes of the system time, which could otherwise cut the
    // wait short or stretch it.
    auto end = std::chrono::steady_clock::now() + timeout;
    while (cls.GetProcessStatus() == ZOT_CLS_STATUS_RUNNING) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

TEST(ZOT_SearchClassifierThreads, BackgroundRunFinishesWithTheFilteredRecords) {
    clstest::TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.jpg", "d.jpg", "e.jpg"})
        clstest::WriteFile(dir / name, "12345");
    ZOT_SearchReport report;
    clstest::FillReport(&report, dir.Path(), false);
    // The report's filter passed every result but a.txt and c.jpg.
    for (uint32_t i = 0; i < report.GetFilePool()->GetResultCount(); ++i)
        report.GetFilePool()->GetRecord(i)->filterMark = 1;
    // Without these two marks, b.txt, d.jpg and e.jpg are left: 1 TXT and 2 JPG with the filter
    // on. With it off the marks are ignored, which gives 2 and 3.
    report.GetFilePool()->GetRecord(clstest::IndexOf(&report, "a.txt"))->filterMark = 0;
    report.GetFilePool()->GetRecord(clstest::IndexOf(&report, "c.jpg"))->filterMark = 0;
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(cls.GetProcessStatus(), ZOT_CLS_STATUS_IDLE);
    struct Case {
        int filterActive;
        uint32_t txt, jpg;
    };
    // The second run starts on the same classifier with no stop in between. Its counts are 2 and
    // 3, not 1 + 2 and 2 + 3, so a background start drops the earlier results.
    for (const Case& c : {Case{1, 1, 2}, Case{0, 2, 3}}) {
        ASSERT_EQ(cls.StartProcess(&report, nullptr, QEL_CLS_FileExtension, c.filterActive, nullptr), 1);
        // The categories may be read only after the run has left the running status, since the
        // worker fills them until then.
        ASSERT_TRUE(WaitWhileRunning(cls, test_wait::kPatience)) << "classification did not end";
        ASSERT_EQ(cls.GetProcessStatus(), ZOT_CLS_STATUS_DONE);
        EXPECT_EQ(cls.GetProgress(), 100u);
        EXPECT_EQ(cls.GetReadyResultCount(), c.txt + c.jpg);
        EXPECT_EQ(cls.GetCatHash()->Find("TXT", 3)->count, c.txt);
        EXPECT_EQ(cls.GetCatHash()->Find("JPG", 3)->count, c.jpg);
    }
    // Stopping a run that has already ended succeeds too, and takes the status from done back to
    // idle.
    EXPECT_EQ(cls.StopProcess(), 1);
    EXPECT_EQ(cls.GetProcessStatus(), ZOT_CLS_STATUS_IDLE);
}

TEST(ZOT_SearchClassifierThreads, StopEndsALongRunPromptly) {
    // Declared before the classifier and therefore destroyed after it, because the worker reads
    // from the source for as long as the run lasts.
    EndlessSource source;
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(cls.StartProcess(&source, nullptr, QEL_CLS_FileExtension, 0, nullptr), 1);
    auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    // Waits for the first counted record, so that the stop meets a run at work and not one that
    // has yet to begin.
    while (cls.GetReadyResultCount() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "classification never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(cls.GetProcessStatus(), ZOT_CLS_STATUS_RUNNING);
    // The run looks at the stop request every 1024 records; one that did not would go on through four
    // billion of them.
    auto stopped = std::async(std::launch::async, [&] { return cls.StopProcess(); });
    // The stop runs on a thread of its own so that this one can time it; called directly, a stop
    // that went unheard would block the test without a message.
    ASSERT_EQ(stopped.wait_for(test_wait::kPatience), std::future_status::ready) << "the stop was not heard";
    EXPECT_EQ(stopped.get(), 1);
    EXPECT_EQ(cls.GetProcessStatus(), ZOT_CLS_STATUS_IDLE);
    // Less than 100 shows that the run was cut off and didn't reach its end.
    EXPECT_LT(cls.GetProgress(), 100u);
    // A new run after a stop starts afresh.
    clstest::TempDir dir;
    clstest::WriteFile(dir / "one.txt", "1");
    ZOT_SearchReport small;
    clstest::FillReport(&small, dir.Path(), false);
    ASSERT_EQ(cls.StartProcess(&small, nullptr, QEL_CLS_FileExtension, 0, nullptr), 1);
    ASSERT_TRUE(WaitWhileRunning(cls, test_wait::kPatience));
    // One file in one category: nothing is left of the x.dat records counted before the stop.
    EXPECT_EQ(cls.GetTotalFiles(), 1u);
    EXPECT_EQ(cls.GetTotalCategories(), 1u);
}
