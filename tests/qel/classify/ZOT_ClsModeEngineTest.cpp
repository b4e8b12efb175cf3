/*
 * Feeds records to ZOT_ClsModeEngine and checks the categories it leaves in a ZOT_ClsCatHash. An
 * engine is built for one mode and one table, gets a report view where the mode needs one, and
 * then takes records through Add, which picks a label and adds the file and its size to that
 * category. The view resolves what a record holds only as an id, such as its directory or owner.
 * PreBuild can create empty categories beforehand for modes with a fixed range of values. Time
 * labels depend on the current day, so those tests override the clock before they build an engine.
 */
#include "libqel/classify/ZOT_ClsModeEngine.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsCatHash.h"
#include "qel/ClsTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// A report as the engine sees it: directories by id, owners by id, a host and inputs.
class FakeView : public ZOT_ClsReportView {
public:
    std::map<uint32_t, std::string> dirs;
    std::map<uint32_t, std::string> owners;
    std::string host;
    std::vector<std::string> inputs;
    // Counts the lookups, which lets a test see whether the engine remembers a directory instead
    // of asking for it again.
    int directoryCalls = 0;

    // An id that is not in the map gives null, which the engine has to turn into "Unknown". The
    // returned pointer belongs to the map entry, so a test must not change that entry while the
    // engine may still use it.
    const char* GetDirectory(uint32_t pathId) override {
        ++directoryCalls;
        auto found = dirs.find(pathId);
        return found == dirs.end() ? nullptr : found->second.c_str();
    }
    const char* GetOwnerName(uint32_t ownerId) override {
        auto found = owners.find(ownerId);
        return found == owners.end() ? nullptr : found->second.c_str();
    }
    const char* GetHostName() override { return host.c_str(); }
    uint32_t GetInputCount() override { return static_cast<uint32_t>(inputs.size()); }
    const char* GetInput(uint32_t index) override { return inputs.at(index).c_str(); }
};

// The size comes third here, ahead of owner and attributes, although the record stores it after
// them, so that calls can leave those two at zero. All three times start as zero.
tagZOT_CLS_RECORD Rec(const char* name, uint32_t pathId, uint64_t size, uint32_t ownerId = 0,
                      uint32_t attributes = 0) {
    return tagZOT_CLS_RECORD{name, pathId, ownerId, attributes, size, {0, 0, 0}};
}

// Copies each category into a map sorted by name, as a pair of file count and total size.
// Comparisons therefore do not depend on the order in which the table holds its categories.
std::map<std::string, std::pair<uint32_t, uint64_t>> Snapshot(const ZOT_ClsCatHash& table) {
    std::map<std::string, std::pair<uint32_t, uint64_t>> out;
    for (const auto* c : table.GetCategories())
        out[c->name] = {c->count, c->size};
    return out;
}

// File time (100-ns since 1601) of a UTC calendar time.
uint64_t FileTime(int year, int month, int day, int hour = 12, int minute = 0) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // timegm reads the fields as UTC whatever the zone of the machine, where mktime would shift
    // them by the local offset. The next line moves the start from 1970 back to 1601 and converts
    // seconds to 100-ns units.
    time_t t = timegm(&tm);
    return (static_cast<uint64_t>(t) + 11644473600ULL) * 10000000ULL;
}

using Counts = std::map<std::string, std::pair<uint32_t, uint64_t>>;

} // namespace

TEST(ZOT_ClsModeEngine, SupportedModes) {
    // The range starts below 100 and ends above 134, so modes just outside both limits are checked
    // too.
    for (uint32_t mode = 90; mode < 140; ++mode) {
        bool expected = (mode >= 100 && mode <= 134) && mode != 101 && mode != 113 && mode != 114 &&
                        mode != 120 && !(mode >= 127 && mode <= 132);
        EXPECT_EQ(ZOT_ClsModeEngine::IsModeSupported(mode, false), expected ? 1 : 0) << mode;
    }
    // Modes 101 and 113 are supported only when the second argument is true, while 114 is refused
    // either way.
    EXPECT_EQ(ZOT_ClsModeEngine::IsModeSupported(101, true), 1);
    EXPECT_EQ(ZOT_ClsModeEngine::IsModeSupported(113, true), 1);
    EXPECT_EQ(ZOT_ClsModeEngine::IsModeSupported(114, true), 0);
}

TEST(ZOT_ClsModeEngine, TopDirectories) {
    FakeView view;
    // The inputs overlap on purpose, and one ends in a slash, so the engine has to pick the
    // closest input and ignore the trailing slash.
    view.inputs = {"/data", "/data/deep/", "/srv"};
    view.dirs = {{1, "/data"},          {2, "/data/a"},    {3, "/data/a/b/c"},
                 {4, "/data/deep/x/y"}, {5, "/data/deep"}, {6, "/srv/www"},
                 {7, "/elsewhere/q"},   {8, "/"},          {9, "/database/files"}};
    ZOT_ClsCatHash table;
    ZOT_ClsModeEngine engine(QEL_CLS_Directory, &table, {});
    engine.SetReportView(&view);
    struct Case {
        uint32_t pathId;
        const char* label;
    };
    // The label is the closest input above the directory plus one more level. "/data/a/b/c"
    // becomes "/data/a", but "/data/deep/x/y" lies under the nearer input "/data/deep" and becomes
    // "/data/deep/x". Inputs match by whole names, so "/database/files" is not under "/data" and
    // falls back to its own first level, as does "/elsewhere/q". Id 42 has no directory at all.
    const Case cases[] = {
        {1, "/data"},    {2, "/data/a"},    {3, "/data/a"}, {4, "/data/deep/x"}, {5, "/data/deep"},
        {6, "/srv/www"}, {7, "/elsewhere"}, {8, "/"},       {9, "/database"}, // not under /data
        {42, "Unknown"},
    };
    for (const Case& c : cases) {
        // A new table for each case leaves exactly one category in it, which can then be read at
        // index 0.
        ZOT_ClsCatHash one;
        ZOT_ClsModeEngine single(QEL_CLS_Directory, &one, {});
        single.SetReportView(&view);
        ASSERT_EQ(single.Add(Rec("f", c.pathId, 1), nullptr), 1);
        ASSERT_EQ(one.GetCount(), 1u);
        EXPECT_STREQ(one.GetCategories()[0]->name, c.label) << c.pathId;
    }
    // Short names show the last name only; one directory is worked out once.
    tagZOT_CLS_ENGINE_OPTIONS shortNames;
    shortNames.buildShortNames = 1;
    ZOT_ClsModeEngine shorter(QEL_CLS_Directory, &table, shortNames);
    shorter.SetReportView(&view);
    view.directoryCalls = 0;
    // All five records share path id 3, so one lookup must do for them. Their sizes add up to 50
    // under "a", the last name of "/data/a".
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(shorter.Add(Rec("f", 3, 10), nullptr), 1);
    EXPECT_EQ(view.directoryCalls, 1);
    EXPECT_EQ(Snapshot(table), (Counts{{"a", {5, 50}}}));
}

TEST(ZOT_ClsModeEngine, SharesAndHosts) {
    FakeView view;
    view.host = "alpha";
    view.dirs = {{1, "//nas/media/films"}, {2, "//nas/media"}, {3, "//nas/backup/x"}, {4, "/proc/self"}};
    ZOT_ClsCatHash shares;
    ZOT_ClsModeEngine engine(QEL_CLS_Share, &shares, {});
    engine.SetReportView(&view);
    // The size equals the path id, so the totals show which paths were merged: ids 1 and 2 make 3
    // bytes under "//nas/media". A share is the host and the first name below it, and a local path
    // is grouped by its first level.
    for (uint32_t id = 1; id <= 4; ++id)
        ASSERT_EQ(engine.Add(Rec("f", id, id), nullptr), 1);
    EXPECT_EQ(Snapshot(shares),
              (Counts{{"//nas/media", {2, 3}}, {"//nas/backup", {1, 3}}, {"/proc", {1, 4}}}));

    ZOT_ClsCatHash hosts;
    ZOT_ClsModeEngine byHost(QEL_CLS_Host, &hosts, {});
    byHost.SetReportView(&view);
    byHost.Add(Rec("f", 1, 5), nullptr);
    FakeView other;
    other.host = "beta";
    // Changing the view must make the engine drop the host name it used before, while the table
    // keeps adding up across reports. "beta" gets 6 + 7 = 13 bytes, and an empty host name counts
    // as "Unknown".
    byHost.SetReportView(&other); // the next report
    byHost.Add(Rec("g", 1, 6), nullptr);
    byHost.Add(Rec("h", 1, 7), nullptr);
    FakeView nameless;
    byHost.SetReportView(&nameless);
    byHost.Add(Rec("i", 1, 1), nullptr);
    EXPECT_EQ(Snapshot(hosts), (Counts{{"alpha", {1, 5}}, {"beta", {2, 13}}, {"Unknown", {1, 1}}}));
}

TEST(ZOT_ClsModeEngine, OwnersDomainsAndAttributes) {
    FakeView view;
    view.owners = {{1, "alice"}, {2, "CORP\\bob"}, {3, "carol@example.org"}};
    ZOT_ClsCatHash users, domains, attributes;
    tagZOT_CLS_ENGINE_OPTIONS noFetch;
    // With this off, names come from the view by owner id. With the default options the engine
    // looks at the files themselves, as the test of owners and groups read from files relies on.
    noFetch.fetchUserNames = 0;
    ZOT_ClsModeEngine byUser(QEL_CLS_User, &users, noFetch);
    ZOT_ClsModeEngine byDomain(QEL_CLS_UserDomain, &domains, noFetch);
    ZOT_ClsModeEngine byAttr(QEL_CLS_FileAttribute, &attributes, noFetch);
    for (auto* e : {&byUser, &byDomain, &byAttr})
        e->SetReportView(&view);
    // Owners 0 and 9 have no name in the view, so their 50 + 60 bytes go to "Unknown". Record "b"
    // has two attributes and counts under both, so the attribute counts add up to seven for six
    // files. Bit 0x8 has no name, which puts "f" under "Normal" beside "a", 70 bytes in all.
    const tagZOT_CLS_RECORD records[] = {
        Rec("a", 1, 10, 1, 0x0), Rec("b", 1, 20, 1, 0x1 | 0x2), Rec("c", 1, 30, 2, 0x10),
        Rec("d", 1, 40, 3, 0x2), Rec("e", 1, 50, 0, 0x400),     Rec("f", 1, 60, 9, 0x8),
    };
    for (const auto& r : records)
        for (auto* e : {&byUser, &byDomain, &byAttr})
            ASSERT_EQ(e->Add(r, nullptr), 1);
    EXPECT_EQ(Snapshot(users), (Counts{{"alice", {2, 30}},
                                       {"CORP\\bob", {1, 30}},
                                       {"carol@example.org", {1, 40}},
                                       {"Unknown", {2, 110}}}));
    // An account without a domain gets a category with an empty name, kept apart from "Unknown",
    // which stands for owners with no name.
    EXPECT_EQ(Snapshot(domains),
              (Counts{{"", {2, 30}}, {"CORP", {1, 30}}, {"example.org", {1, 40}}, {"Unknown", {2, 110}}}));
    // A file counts in every attribute it has; files with none are "Normal".
    EXPECT_EQ(Snapshot(attributes), (Counts{{"Normal", {2, 70}},
                                            {"Read-Only", {1, 20}},
                                            {"Hidden", {2, 60}},
                                            {"Directory", {1, 30}},
                                            {"Reparse-Point", {1, 50}}}));
}

TEST(ZOT_ClsModeEngine, OwnersAndGroupsReadFromFiles) {
    clstest::TempDir dir;
    clstest::WriteFile(dir / "mine", "1");
    // The owner is read back because the expected names hold only when the test runs as root;
    // under another account it stops with a message.
    struct stat st {};
    ASSERT_EQ(stat((dir / "mine").c_str(), &st), 0);
    FakeView view;
    view.dirs = {{1, dir.Path()}};
    ZOT_ClsCatHash users, groups;
    ZOT_ClsModeEngine byUser(QEL_CLS_User, &users, {});
    ZOT_ClsModeEngine byGroup(QEL_CLS_UserGroup, &groups, {});
    byUser.SetReportView(&view);
    byGroup.SetReportView(&view);
    // The path to look up is the view's directory joined with the record's name. A file that does
    // not exist is still counted, under "Unknown", and Add returns 1.
    for (auto* e : {&byUser, &byGroup}) {
        ASSERT_EQ(e->Add(Rec("mine", 1, 1), nullptr), 1);
        ASSERT_EQ(e->Add(Rec("absent", 1, 1), nullptr), 1);
    }
    // Root is uid and gid 0 here, and every system names them "root".
    ASSERT_EQ(st.st_uid, 0u) << "the expectations below name the account of uid 0";
    EXPECT_EQ(Snapshot(users), (Counts{{"root", {1, 1}}, {"Unknown", {1, 1}}}));
    EXPECT_EQ(Snapshot(groups), (Counts{{"root", {1, 1}}, {"Unknown", {1, 1}}}));
}

TEST(ZOT_ClsModeEngine, TimeLabels) {
    ZOT_ScopedClockOverride clock(FileTime(2024, 3, 15, 18, 30), 0); // local time is UTC
    tagZOT_CLS_ENGINE_OPTIONS options;
    options.historyDays = 7;
    options.minYear = 2000;
    options.maxYear = 2030;
    struct Case {
        uint32_t mode;
        uint64_t time;
        const char* label; // null: the record is left out
    };
    // Ages count calendar days, not spans of 24 hours: 23:59 on 14 March is "Yesterday" although
    // it is under 19 hours back. 2023-03-16 is 365 days before the fixed date and 2023-03-15 is
    // 366, because 29 February 2024 lies between. A time later the same day is already in the
    // future. Time zero falls in the oldest age band, but month labels call it "Unknown". A
    // history of 7 days includes today and so reaches back to 9 March.
    const Case cases[] = {
        {QEL_CLS_CreationTime, FileTime(2024, 3, 15, 0, 1), "Created Today"},
        {QEL_CLS_ModificationTime, FileTime(2024, 3, 14, 23, 59), "Last Modified Yesterday"},
        {QEL_CLS_LastAccessTime, FileTime(2024, 3, 13), "Last Accessed 2 - 7 Days Ago"},
        {QEL_CLS_CreationTime, FileTime(2024, 3, 8), "Created 2 - 7 Days Ago"},
        {QEL_CLS_CreationTime, FileTime(2024, 3, 7), "Created 8 - 30 Days Ago"},
        {QEL_CLS_CreationTime, FileTime(2023, 3, 16), "Created 181 - 365 Days Ago"},
        {QEL_CLS_CreationTime, FileTime(2023, 3, 15), "Created 366 - 730 Days Ago"},
        {QEL_CLS_CreationTime, FileTime(2021, 1, 1), "Created More Than 3 Years Ago"},
        {QEL_CLS_CreationTime, FileTime(2024, 3, 15, 19, 0), "Created in the Future"},
        {QEL_CLS_CreationTime, 0, "Created More Than 3 Years Ago"},
        {QEL_CLS_CreationDate, FileTime(2024, 2, 29), "Created Feb-2024"},
        {QEL_CLS_ModificationDate, FileTime(1999, 12, 31, 23, 59), "Last Modified Dec-1999"},
        {QEL_CLS_LastAccessDate, 0, "Last Accessed Unknown"},
        {QEL_CLS_CreationYear, FileTime(2024, 1, 1, 0, 0), "Created 2024"},
        {QEL_CLS_ModificationYear, FileTime(1995, 6, 1), "Last Modified Before 2000"},
        {QEL_CLS_LastAccessYear, FileTime(2031, 6, 1), "Last Accessed After 2030"},
        {QEL_CLS_CreationHour, FileTime(2020, 5, 5, 0, 0), "Created 00:00 - 00:59"},
        {QEL_CLS_ModificationHour, FileTime(2020, 5, 5, 23, 59), "Last Modified 23:00 - 23:59"},
        {QEL_CLS_CreationDays, FileTime(2024, 3, 15, 0, 0), "2024-03-15"},
        {QEL_CLS_ModificationDays, FileTime(2024, 3, 9, 1, 0), "2024-03-09"},
        {QEL_CLS_ModificationDays, FileTime(2024, 3, 8, 23, 0), nullptr}, // 7 days ago: outside 7 days
        {QEL_CLS_LastAccessDays, FileTime(2024, 3, 16, 0, 0), nullptr},   // in the future
    };
    for (const Case& c : cases) {
        ZOT_ClsCatHash table;
        ZOT_ClsModeEngine engine(c.mode, &table, options);
        tagZOT_CLS_RECORD record = Rec("f", 1, 1);
        // Setting all three times lets one table serve creation, modification and access modes,
        // whichever slot each of them reads.
        record.times[0] = record.times[1] = record.times[2] = c.time;
        EXPECT_EQ(engine.Add(record, nullptr), c.label ? 1 : 0) << c.mode << " " << (c.label ? c.label : "-");
        if (c.label) {
            ASSERT_EQ(table.GetCount(), 1u);
            EXPECT_STREQ(table.GetCategories()[0]->name, c.label);
        } else {
            EXPECT_EQ(table.GetCount(), 0u);
        }
    }
}

TEST(ZOT_ClsModeEngine, PreBuiltCategories) {
    ZOT_ScopedClockOverride clock(FileTime(2024, 3, 15), 0);
    tagZOT_CLS_ENGINE_OPTIONS options;
    options.historyDays = 5;
    struct Case {
        uint32_t mode;
        uint32_t count;
        const char* first;
    };
    // Five days of history ending on 15 March start on 11 March, since today is one of the five.
    // Extensions have no fixed range of values, so nothing is created for them in advance.
    const Case cases[] = {
        {QEL_CLS_FileSize, 7, "Zero-Length Files"},
        {QEL_CLS_CreationTime, 11, "Created Today"},
        {QEL_CLS_LastAccessHour, 24, "Last Accessed 00:00 - 00:59"},
        {QEL_CLS_CreationDays, 5, "2024-03-11"},
        {QEL_CLS_FileExtension, 0, nullptr},
    };
    for (const Case& c : cases) {
        ZOT_ClsCatHash table;
        ZOT_ClsModeEngine engine(c.mode, &table, options);
        ASSERT_EQ(engine.PreBuild(), 1);
        ASSERT_EQ(table.GetCount(), c.count) << c.mode;
        for (const auto* cat : table.GetCategories())
            EXPECT_EQ(cat->count, 0u);
        if (c.first) {
            EXPECT_STREQ(table.GetCategories()[0]->name, c.first) << c.mode;
        }
    }
    // Years: every year of the span, oldest first, and none without a span.
    tagZOT_CLS_ENGINE_OPTIONS years;
    // Both limits are included: 2009 to 2024 gives 16 categories, with the last one at index 15.
    years.minYear = 2009;
    years.maxYear = 2024;
    for (const auto& [span, count, first] :
         {std::tuple{years, 16u, "Created 2009"}, std::tuple{options, 0u, ""}}) {
        ZOT_ClsCatHash table;
        ZOT_ClsModeEngine engine(QEL_CLS_CreationYear, &table, span);
        ASSERT_EQ(engine.PreBuild(), 1);
        ASSERT_EQ(table.GetCount(), count);
        if (count) {
            EXPECT_STREQ(table.GetCategories()[0]->name, first);
            EXPECT_STREQ(table.GetCategories()[15]->name, "Created 2024");
        }
    }
    // Values land in the pre-built categories; a second pre-build adds nothing.
    ZOT_ClsCatHash table;
    ZOT_ClsModeEngine engine(QEL_CLS_FileSize, &table, options);
    ASSERT_EQ(engine.PreBuild(), 1);
    engine.Add(Rec("x", 1, 2048), nullptr);
    ASSERT_EQ(engine.PreBuild(), 1);
    EXPECT_EQ(table.GetCount(), 7u);
    // 29 is the length of the label without its terminator. A count of 1 after the second PreBuild
    // shows that existing categories are kept and not reset.
    EXPECT_EQ(table.Find("Small Files (1 KB ... 100 KB)", 29)->count, 1u);
}

// Calendar labels follow the local time zone: two hours east of UTC, 23:30 UTC on the last day of
// a year is already the next hour, day, month and year.
TEST(ZOT_ClsModeEngine, TimeLabelsUseTheLocalZone) {
    // The offset is given in minutes, so 120 is two hours. The record's 23:30 UTC on 31 December
    // becomes 01:30 on 1 January local time, the same local day as the fixed clock, and hence
    // "Today".
    ZOT_ScopedClockOverride clock(FileTime(2024, 1, 1, 12), 120);
    uint64_t time = FileTime(2023, 12, 31, 23, 30);
    struct Case {
        uint32_t mode;
        const char* label;
    };
    const Case cases[] = {
        {QEL_CLS_CreationHour, "Created 01:00 - 01:59"},
        {QEL_CLS_CreationDate, "Created Jan-2024"},
        {QEL_CLS_CreationYear, "Created 2024"},
        {QEL_CLS_CreationTime, "Created Today"},
        {QEL_CLS_CreationDays, "2024-01-01"},
    };
    for (const Case& c : cases) {
        ZOT_ClsCatHash table;
        ZOT_ClsModeEngine engine(c.mode, &table, {});
        tagZOT_CLS_RECORD record = Rec("f", 1, 1);
        // Creation modes read the first time slot, so the other two can stay at zero here.
        record.times[0] = time;
        ASSERT_EQ(engine.Add(record, nullptr), 1) << c.mode;
        EXPECT_STREQ(table.GetCategories()[0]->name, c.label);
    }
}
