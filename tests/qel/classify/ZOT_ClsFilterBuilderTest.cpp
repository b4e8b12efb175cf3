/*
 * Checks the step that turns labels picked in a classification report back into search rules.
 * Tests pass a mode and its labels to ZOT_ClsBuildFilter, or call one builder directly, and
 * compare the resulting rules after flattening them to text. Other tests feed in labels written by
 * ZOT_ClsKeyBuilder, so both sides must agree on the wording, and look into the rule set that
 * receives one named list per label. The builders return 1 on success and 0 on failure, and rules
 * built before a failing label stay in the list.
 */
#include "libqel/classify/ZOT_ClsFilterBuilder.h"

#include "libkor/containers/ZOT_StringList.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/classify/ZOT_ClsKeyBuilder.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleDirName.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libqel/model/ZOT_SearchRuleUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cls_filter_builder_test {

// "<type> <op> <values>" of one rule, enough to tell every builder's output apart.
std::string Describe(ZOT_SearchRule* rule) {
    // A rule that matches none of the casts below is still told apart by its type number and
    // operator.
    std::string out = std::to_string(rule->GetRuleType()) + " " +
                      ZOT_SearchRule::GetOpDescriptorEx(rule->GetRuleOperator());
    if (auto* size = dynamic_cast<ZOT_SearchRuleSize*>(rule)) {
        out += " " + std::to_string(size->GetFirstValue()) + " " + std::to_string(size->GetSecondValue());
    } else if (auto* age = dynamic_cast<ZOT_SearchRuleTime*>(rule)) {
        out += " " + std::to_string(age->GetFirstValue()) + " " + std::to_string(age->GetSecondValue()) +
               " u" + std::to_string(age->GetUnit());
    } else if (auto* date = dynamic_cast<ZOT_SearchRuleDate*>(rule)) {
        out += " " + std::string(date->GetDate());
    } else if (auto* attr = dynamic_cast<ZOT_SearchRuleAttr*>(rule)) {
        out += " " + std::to_string(attr->GetAttributes());
    } else if (auto* category = dynamic_cast<ZOT_SearchRuleCategory*>(rule)) {
        out += " " + std::string(category->GetPluginName()) + "|" + category->GetGroupName() + "|" +
               category->GetDisplayName();
    } else if (auto* text = dynamic_cast<ZOT_SearchRuleText*>(rule)) {
        // The quotes keep an empty value visible: the rule for NOEXT reads 6 EQ ''.
        out += " '" + std::string(text->GetValue()) + "'";
    } else if (auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule)) {
        // A nested list replaces the type and operator with its logic and rule count, such as
        // "list OR 1". Its own rules are not walked, so tests that care about them must describe
        // them separately.
        out = "list " + std::string(list->GetRuleLogicDescr()) + " " + std::to_string(list->GetRuleCount());
    }
    return out;
}

// Walks the linked list from its head, so comparing the result also checks that rules follow the
// order of the labels.
std::vector<std::string> DescribeAll(ZOT_SearchRuleList* list) {
    std::vector<std::string> out;
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext())
        out.push_back(Describe(item->GetData()));
    return out;
}

// The rules are the ones expected in the list after the call, also when the result is 0 and some
// labels had already been converted.
struct BuilderCase {
    uint32_t mode;
    std::vector<const char*> labels;
    int result;
    std::vector<std::string> rules;
};

TEST(ZOT_ClsFilterBuilder, LabelsBecomeRulesByMode) {
    const std::string plugin = "Default File Classification Plugin";
    // Size bounds are inclusive byte counts: "Small Files" gives 1024 to 102399, one below the
    // 102400 where the next band starts. Ages come out in days whatever unit the label uses: 2
    // weeks is 14, 1 - 3 months is 30 to 90, 3 years is 1095. Date parts that the label lacks
    // become 00, so "Created Mar-2015" gives 2015/03/00 and "Created 2015" gives 2015/00/00. A
    // failing label ends the run: after "Bogus Files" the valid "Huge Files" adds nothing.
    const BuilderCase cases[] = {
        // Extensions: the first word; NOEXT is the empty extension; an empty label fails.
        {100, {"PDF", "NOEXT", "TXT trailing"}, 1, {"6 EQ 'PDF'", "6 EQ ''", "6 EQ 'TXT'"}},
        {100, {"DOC", ""}, 0, {"6 EQ 'DOC'"}},
        {101, {"Documents"}, 1, {"14 EQ " + plugin + "|Documents|Documents"}},
        // Every size band, then an unknown one that fails without leaving a default rule.
        {102,
         {"Zero-Length Files", "Tiny Files (1 Byte ... 1 KB)", "Small Files (1 KB ... 100 KB)",
          "Medium-Sized Files (100 KB ... 10 MB)", "Large Files (10 MB ... 100 MB)",
          "Very Large Files (100 MB ... 1 GB)", "Huge Files (More Than 1 GB)"},
         1,
         {"7 EQ 0 0", "7 IN 1 1023", "7 IN 1024 102399", "7 IN 102400 10485759", "7 IN 10485760 104857599",
          "7 IN 104857600 1073741823", "7 GE 1073741824 0"}},
        {102,
         {"Tiny Files (1 Byte ... 1 KB)", "Bogus Files", "Huge Files (More Than 1 GB)"},
         0,
         {"7 IN 1 1023"}},
        {102, {"tiny files (1 byte ... 1 kb)"}, 0, {}},
        // Ages: one skipped word for creation, two for the others.
        {104,
         {"Created Today", "Created Yesterday", "Created More Than 2 Weeks", "Created 1 - 3 Months Ago",
          "Created in the Future", "Created More Than 3 Years Ago", "Created 2 - 7 Days Ago"},
         1,
         {"9 EQ 0 0 u0", "9 EQ 1 0 u0", "9 GT 14 0 u0", "9 IN 30 90 u0", "9 FUTURE 0 0 u0", "9 GT 1095 0 u0",
          "9 IN 2 7 u0"}},
        {105, {"Last Modified Today", "Last Modified More Than 1 Days"}, 1, {"10 EQ 0 0 u0", "10 GT 1 0 u0"}},
        {106,
         {"Last Accessed Yesterday", "Last Accessed 8 - 30 Days Ago"},
         1,
         {"8 EQ 1 0 u0", "8 IN 8 30 u0"}},
        // Age failures: unknown unit, missing words, "in" without "the Future", two words not skipped.
        {104, {"Created Today", "Created 3 - 5 Fortnights"}, 0, {"9 EQ 0 0 u0"}},
        {104, {"Created More Than"}, 0, {}},
        {104, {"Created More Than 2"}, 0, {}},
        {104, {"Created 3 5 Days"}, 0, {}},
        {104, {"Created in the past"}, 0, {}},
        {104, {"Created"}, 0, {}},
        {104, {"Created Sometime"}, 0, {}},
        {105, {"Modified Today"}, 0, {}},
        // Months and years.
        {107, {"Created Mar-2015", "Created Dec-1999"}, 1, {"16 EQ 2015/03/00", "16 EQ 1999/12/00"}},
        {108, {"Last Modified Jan-2024"}, 1, {"17 EQ 2024/01/00"}},
        {109, {"Last Accessed   Feb-2020"}, 1, {"15 EQ 2020/02/00"}},
        {107, {"Created Mar-2015", "Created Foo-2015"}, 0, {"16 EQ 2015/03/00"}},
        {107, {"Created mar-2015"}, 0, {}},
        {107, {"Created Mar-"}, 0, {}},
        {107, {"Created Mar-20x5"}, 0, {}},
        {107, {"Created Unknown"}, 0, {}},
        {117, {"Created 2015"}, 1, {"16 EQ 2015/00/00"}},
        {118, {"Last Modified 2001"}, 1, {"17 EQ 2001/00/00"}},
        {119, {"Last Accessed 2026"}, 1, {"15 EQ 2026/00/00"}},
        {117, {"Created Unknown"}, 0, {}},
        {117, {"Created 20a5"}, 0, {}},
        // Attributes: unknown names are skipped, not failures.
        {115, {"Hidden", "No-Such-Attribute", "Read-Only"}, 1, {"11 EQ 2", "11 EQ 1"}},
        // Directories and users.
        {116, {"/srv/data", "projects"}, 1, {"25 EQ '/srv/data'", "25 EQ 'projects'"}},
        {103, {"alice", "bob"}, 1, {"21 EQ 'alice'", "21 EQ 'bob'"}},
        // Modes without a builder.
        {110, {"2024-03-05"}, 0, {}},
        {121, {"Created 07:00 - 07:59"}, 0, {}},
    };
    for (const BuilderCase& c : cases) {
        ZOT_CaptureLogSink capture;
        ZOT_SearchRuleList list;
        // Starting from AND means the later check for OR can pass only if the builder set the
        // logic itself.
        list.SetRuleLogic(ZOT_LOGIC_AND);
        const std::string where = std::to_string(c.mode) + " " + (c.labels.empty() ? "" : c.labels.back());
        EXPECT_EQ(ZOT_ClsBuildFilter(c.mode, c.labels.data(), static_cast<uint32_t>(c.labels.size()), &list,
                                     nullptr, nullptr, nullptr),
                  c.result)
            << where;
        EXPECT_EQ(DescribeAll(&list), c.rules) << where;
        // Modes without a builder must return 0 and add no rules, but nothing is required of the
        // list's logic for them.
        if (ZOT_ClsHasFilterBuilder(c.mode)) {
            EXPECT_EQ(list.GetRuleLogic(), ZOT_LOGIC_OR) << where;
        }
    }
}

// "Mai" is not a month name the builder knows, so the call returns 0 and also logs a message. The
// sink has to exist before the call in order to catch it.
TEST(ZOT_ClsFilterBuilder, UnknownMonthIsLoggedAsInternalError) {
    ZOT_CaptureLogSink capture;
    ZOT_SearchRuleList list;
    const char* labels[] = {"Last Modified Mai-2015"};
    EXPECT_EQ(ZOT_ClsBuildFilterDate(108, labels, 1, &list, nullptr, nullptr), 0);
    EXPECT_TRUE(capture.Contains("ZOT_SearchResultsDlg::ClsBuildFilterDate: internal error", 5));
}

// Whatever the classifier writes as a label, the filter of its mode can read.
TEST(ZOT_ClsFilterBuilder, EveryLabelTheClassifierWritesBuilds) {
    ZOT_ClsKeyBuilder keys;
    // Each of the three age modes has its own label prefix, and the builder must skip the right
    // number of words for it, so every band is tried under every mode.
    for (uint32_t mode : {104u, 105u, 106u}) {
        for (uint32_t band = 0; band < ZOT_ClsKeyBuilder::kAgeBandCount; ++band) {
            char label[260];
            ASSERT_EQ(keys.BuildAgeBandLabel(mode, band, label, sizeof(label)), 1);
            const char* labels[] = {label};
            ZOT_SearchRuleList list;
            EXPECT_EQ(ZOT_ClsBuildFilter(mode, labels, 1, &list, nullptr, nullptr, nullptr), 1) << label;
            EXPECT_EQ(list.GetRuleCount(), 1u) << label;
        }
    }
    for (uint32_t band = 0; band < ZOT_ClsKeyBuilder::kSizeBandCount; ++band) {
        const char* labels[] = {ZOT_ClsKeyBuilder::GetSizeBandLabel(band)};
        ZOT_SearchRuleList list;
        EXPECT_EQ(ZOT_ClsBuildFilterSize(labels, 1, &list, nullptr, nullptr), 1) << labels[0];
    }
    uint32_t count = 0;
    const ZOT_ClsKeyBuilder::AttributeName* names = ZOT_ClsKeyBuilder::GetAttributeNames(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* labels[] = {names[i].name};
        ZOT_SearchRuleList list;
        EXPECT_EQ(ZOT_ClsBuildFilterAttr(labels, 1, &list, nullptr, nullptr), 1);
        EXPECT_EQ(list.GetRuleCount(), 1u) << names[i].name;
    }
    // Month and year labels of a known time.
    for (uint32_t mode : {107u, 117u}) {
        char label[260];
        uint64_t order = 0;
        // 2015-03-10 12:00 UTC in file-time units.
        const uint64_t time = (1425988800ULL + 11644473600ULL) * 10000000ULL;
        // Noon on the 10th is far enough from both ends of the month that the label says March
        // 2015 in whatever time zone the test runs.
        ASSERT_EQ(keys.BuildTimeLabel(mode, time, 0, label, sizeof(label), &order), 1);
        const char* labels[] = {label};
        ZOT_SearchRuleList list;
        ASSERT_EQ(ZOT_ClsBuildFilter(mode, labels, 1, &list, nullptr, nullptr, nullptr), 1) << label;
        // Mode 107 keeps the month, while mode 117 writes only the year and therefore yields month
        // 00.
        EXPECT_EQ(DescribeAll(&list),
                  std::vector<std::string>{mode == 107 ? "16 EQ 2015/03/00" : "16 EQ 2015/00/00"});
    }
}

TEST(ZOT_ClsFilterBuilder, RuleSetGetsOneListPerLabel) {
    ZOT_SearchRuleList list;
    ZOT_SearchRuleSet set;
    const char* labels[] = {"Tiny Files (1 Byte ... 1 KB)", "Huge Files (More Than 1 GB)"};
    ASSERT_EQ(ZOT_ClsBuildFilterSize(labels, 2, &list, &set, nullptr), 1);
    ASSERT_EQ(set.Count(), 2u);
    // The rule at position i of the list must read the same as the single rule in the set entry
    // named after label i, but the two must be different objects. Comparing the text first and the
    // pointers after it tells a copy from a shared rule.
    for (uint32_t i = 0; i < 2; ++i) {
        ZOT_SearchRuleList* entry = nullptr;
        ASSERT_EQ(set.GetRuleList(labels[i], &entry), 1);
        ASSERT_EQ(entry->GetRuleCount(), 1u);
        ZOT_SearchRule* mine = nullptr;
        ZOT_SearchRule* theirs = nullptr;
        list.GetRuleList()->GetItemByPos(i, &mine);
        entry->GetRuleList()->GetHeadItem(&theirs);
        EXPECT_EQ(Describe(theirs), Describe(mine));
        EXPECT_NE(theirs, mine); // a copy, owned by the set
    }
    // Batch export by user: one user rule per name, each in its own set entry.
    ZOT_SearchRuleList users;
    ZOT_SearchRuleSet userSet;
    const char* names[] = {"alice", "bob"};
    ASSERT_EQ(ZOT_ClsBuildFilter(103, names, 2, &users, &userSet, nullptr, nullptr), 1);
    EXPECT_EQ(userSet.Count(), 2u);
    EXPECT_EQ(userSet.IsRuleListExists("bob"), 1);
}

TEST(ZOT_ClsFilterBuilder, CustomFiltersAndUnknownFiles) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleSet custom;
    // Each custom filter holds one extension rule whose value is the filter's own name, so a
    // copied rule shows which filter it came from.
    for (const char* name : {"Images", "Archives"}) {
        ZOT_SearchRule* made = nullptr;
        ASSERT_EQ(custom.AddRuleList(name, &factory, &made), 1);
        auto* lst = dynamic_cast<ZOT_SearchRuleList*>(made);
        ASSERT_NE(lst, nullptr);
        ZOT_SearchRule* ext = nullptr;
        ASSERT_EQ(lst->AddRule(&factory, ZOT_RULE_EXT, &ext, 0xFFFFFFFF, 0xFFFFFFFF), 1);
        dynamic_cast<ZOT_SearchRuleExt*>(ext)->SetExtData(name);
    }
    {
        ZOT_SearchRuleList list;
        ZOT_SearchRuleSet set;
        const char* labels[] = {"Archives", "Missing"};
        // A label that names no custom filter is skipped and the call still succeeds, unlike an
        // unknown size or age label. Only "Archives" therefore reaches the list and the set.
        ASSERT_EQ(ZOT_ClsBuildFilterCustom(labels, 2, &list, &set, nullptr, &custom), 1);
        EXPECT_EQ(DescribeAll(&list), std::vector<std::string>{"list OR 1"});
        ZOT_SearchRule* nested = nullptr;
        list.GetRuleList()->GetHeadItem(&nested);
        // The description of the nested list gives just its size, so its first rule is fetched to
        // prove that the right filter was copied.
        ZOT_SearchRule* inner = nullptr;
        dynamic_cast<ZOT_SearchRuleList*>(nested)->GetRuleList()->GetHeadItem(&inner);
        EXPECT_EQ(Describe(inner), "6 EQ 'Archives'");
        EXPECT_EQ(set.Count(), 1u);
        EXPECT_EQ(set.IsRuleListExists("Archives"), 1);
    }
    // The classifier's own label for the files no custom filter matched reads the same.
    for (const char* unmatched : {"Unknown Files", "Other Files"}) {
        SCOPED_TRACE(unmatched);
        ZOT_SearchRuleList list;
        ZOT_SearchRuleSet set;
        const char* labels[] = {unmatched};
        // An unmatched file is one that no custom filter accepts, so the builder adds a NOR list
        // holding a copy of each custom filter. With "Images" and "Archives" that reads "list NOR
        // 2", in the order of the custom set. No set entry is made for this label.
        ASSERT_EQ(ZOT_ClsBuildFilterCustom(labels, 1, &list, &set, nullptr, &custom), 1);
        EXPECT_EQ(DescribeAll(&list), std::vector<std::string>{"list NOR 2"});
        ZOT_SearchRule* exclude = nullptr;
        list.GetRuleList()->GetHeadItem(&exclude);
        auto* excludeList = dynamic_cast<ZOT_SearchRuleList*>(exclude);
        std::vector<std::string> inner;
        for (auto* item = excludeList->GetRuleList()->GetHead(); item; item = item->GetNext()) {
            auto* copy = dynamic_cast<ZOT_SearchRuleList*>(item->GetData());
            ASSERT_NE(copy, nullptr);
            inner.push_back(DescribeAll(copy).at(0));
        }
        EXPECT_EQ(inner, (std::vector<std::string>{"6 EQ 'Images'", "6 EQ 'Archives'"}));
        EXPECT_EQ(set.Count(), 0u);
    }
    {
        ZOT_SearchRuleSet empty;
        ZOT_SearchRuleList list;
        const char* labels[] = {"Unknown Files"};
        // With no custom filters there is nothing to exclude, so the call succeeds without adding
        // an empty NOR list.
        EXPECT_EQ(ZOT_ClsBuildFilterCustom(labels, 1, &list, nullptr, nullptr, &empty), 1);
        EXPECT_EQ(list.GetRuleCount(), 0u);
    }
}

// The builder clears the list before filling it, which is why "stale" is gone afterwards. Names go
// in unchanged, including the apostrophe, and an empty name is kept as an entry: it accounts for
// the trailing separator in the joined text. A count of zero still clears the list.
TEST(ZOT_ClsFilterBuilder, UserFilterReplacesTheNames) {
    ZOT_StringList users;
    users.AddString("stale");
    const char* labels[] = {"alice", "o'brien", ""};
    ASSERT_EQ(ZOT_ClsBuildUserFilter(labels, 3, &users), 1);
    EXPECT_EQ(users.Join("|"), "alice|o'brien|");
    EXPECT_EQ(ZOT_ClsBuildUserFilter(labels, 0, &users), 1);
    EXPECT_EQ(users.Count(), 0u);
}

TEST(ZOT_ClsFilterBuilder, NoSelectionGivesAnEmptyMatchAnyList) {
    ZOT_SearchRuleList list;
    list.SetRuleLogic(ZOT_LOGIC_AND);
    // A null label array is accepted together with a count of zero, and the logic is still
    // switched from AND to OR.
    EXPECT_EQ(ZOT_ClsBuildFilter(100, nullptr, 0, &list, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(list.GetRuleCount(), 0u);
    EXPECT_EQ(list.GetRuleLogic(), ZOT_LOGIC_OR);
}

} // namespace cls_filter_builder_test
