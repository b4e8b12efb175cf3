/*
 * Tests the result tree of a module classification, together with the totals kept by its classes
 * and its module. The fixture registers each class with the module and then adds the same pointer
 * to a group, so the module's flat list and the tree share objects. The queries differ in reach:
 * membership and the total class count go down the tree, while lookups by name stop at the direct
 * children. The copy test depends on that sharing being rebuilt inside the copy, and the rest
 * checks the arithmetic of removing and merging.
 */
#include "libqel/classify/ZOT_ClsResultsModule.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Module result with a three-level tree:
//   Top (own class "a")
//     Middle (own class "b")
//       Bottom (own classes "c", "d")
//     Side (no classes)
//   Other (own class "e")
struct ResultsFixture {
    ZOT_ClsResultsModule module;
    ZOT_ClsResultsGroup* top = nullptr;
    ZOT_ClsResultsGroup* middle = nullptr;
    ZOT_ClsResultsGroup* bottom = nullptr;
    ZOT_ClsResultsGroup* side = nullptr;
    ZOT_ClsResultsGroup* other = nullptr;

    // Registers the class with the module before returning it, so a group that takes the pointer
    // refers to an object the module holds as well. Nothing here deletes the classes or groups
    // made with new.
    ZOT_ClsResultsClass* NewClass(const char* name, uint32_t classId) {
        auto* c = new ZOT_ClsResultsClass;
        c->SetClassName(name);
        c->SetClassId(classId);
        EXPECT_EQ(module.AddClass(c), 1);
        return c;
    }
    static ZOT_ClsResultsGroup* NewGroup(const char* name) {
        auto* g = new ZOT_ClsResultsGroup;
        g->SetGroupName(name);
        return g;
    }
    ResultsFixture() {
        top = NewGroup("Top");
        middle = NewGroup("Middle");
        bottom = NewGroup("Bottom");
        side = NewGroup("Side");
        other = NewGroup("Other");
        // Only Top and Other go into the module itself, in this order, which makes Other item 1 of
        // the group list. The remaining groups are reached through their parents.
        EXPECT_EQ(module.AddGroup(top), 1);
        EXPECT_EQ(module.AddGroup(other), 1);
        EXPECT_EQ(top->AddGroup(middle), 1);
        EXPECT_EQ(top->AddGroup(side), 1);
        EXPECT_EQ(middle->AddGroup(bottom), 1);
        // The order of these calls fixes the list ids: a to e get 0 to 4, while their class id
        // fields hold 100 to 104. The lookups by id rely on it.
        top->AddClass(NewClass("a", 100));
        middle->AddClass(NewClass("b", 101));
        bottom->AddClass(NewClass("c", 102));
        bottom->AddClass(NewClass("d", 103));
        other->AddClass(NewClass("e", 104));
    }
};

} // namespace

TEST(ZOT_ClsResultsGroup, TreeQueries) {
    ResultsFixture f;
    struct Case {
        const ZOT_ClsResultsGroup* group;
        const char* name;
        int inGroup;
    };
    // Upper and lower case differ ("A" isn't "a"), a null name is in no group, and a group doesn't
    // see the classes of its parent or of another branch.
    const Case cases[] = {
        {f.top, "a", 1},  {f.top, "b", 1}, {f.top, "c", 1}, // two levels below
        {f.top, "d", 1},  {f.top, "e", 0}, {f.middle, "a", 0},  {f.middle, "d", 1}, {f.bottom, "b", 0},
        {f.side, "a", 0}, {f.top, "A", 0}, {f.top, nullptr, 0}, {f.other, "e", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.group->IsClassInGroup(c.name), c.inGroup)
            << c.group->GetGroupName() << " " << (c.name ? c.name : "null");

    // Top has its own a, then b from Middle and c and d from Bottom, 1 + 1 + 2 = 4; Side adds
    // none.
    EXPECT_EQ(f.top->GetTotalClassCount(), 4u);
    EXPECT_EQ(f.middle->GetTotalClassCount(), 3u);
    EXPECT_EQ(f.bottom->GetTotalClassCount(), 2u);
    EXPECT_EQ(f.side->GetTotalClassCount(), 0u);
    EXPECT_EQ(f.top->GetClassCount(), 1u);
    EXPECT_EQ(f.top->GetGroupCount(), 2u);

    // Direct children only.
    ZOT_ClsResultsGroup* found = nullptr;
    EXPECT_EQ(f.top->GetGroup("Middle", &found), 1);
    EXPECT_EQ(found, f.middle);
    // Reset, because the pointer to Middle would otherwise still be there and the check after the
    // failed lookup would mean nothing.
    found = nullptr;
    EXPECT_EQ(f.top->GetGroup("Bottom", &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(f.top->GetGroup(static_cast<const char*>(nullptr), &found), 0);
    EXPECT_EQ(f.bottom->GetParentGroup(), f.middle);
    EXPECT_EQ(f.top->GetParentGroup(), nullptr);
    ZOT_ClsResultsClass* cls = nullptr;
    EXPECT_EQ(f.top->GetClass("b", &cls), 0); // own classes only
    EXPECT_EQ(f.middle->GetClass("b", &cls), 1);
    EXPECT_STREQ(cls->GetClassName(), "b");
}

TEST(ZOT_ClsResultsModule, LookupsByNameAndItemId) {
    ResultsFixture f;
    ZOT_ClsResultsClass* cls = nullptr;
    // Item ids come from the list (0, 1, ...), not from the class id field (100, ...).
    ASSERT_EQ(f.module.GetClass(2u, &cls), 1);
    EXPECT_STREQ(cls->GetClassName(), "c");
    cls = nullptr;
    EXPECT_EQ(f.module.GetClass(102u, &cls), 0);
    EXPECT_EQ(cls, nullptr);
    EXPECT_EQ(f.module.GetClass("e", &cls), 1);
    EXPECT_EQ(cls->GetClassId(), 104u);
    EXPECT_EQ(f.module.GetClass(static_cast<const char*>(nullptr), &cls), 0);
    ZOT_ClsResultsGroup* group = nullptr;
    EXPECT_EQ(f.module.GetGroup(1u, &group), 1);
    EXPECT_EQ(group, f.other);
    EXPECT_EQ(f.module.GetGroup("Middle", &group), 0); // top level only
    ZOT_ClsResultsModule empty;
    EXPECT_EQ(empty.GetGroup("Top", &group), 0);
    EXPECT_EQ(empty.GetClass(0u, &cls), 0);
}

TEST(ZOT_ClsResultsModule, CopyIsDeepAndRefersToItsOwnClasses) {
    auto f = std::make_unique<ResultsFixture>();
    f->module.SetModuleName("M");
    f->module.AddFile(10);
    auto copy = std::make_unique<ZOT_ClsResultsModule>(f->module);
    ZOT_ClsResultsClass* original = nullptr;
    ASSERT_EQ(f->module.GetClass("c", &original), 1);
    f.reset(); // the copy must not touch anything of the source from here on
    EXPECT_STREQ(copy->GetModuleName(), "M");
    EXPECT_EQ(copy->GetTotalFiles(), 1u);
    ZOT_ClsResultsGroup *top = nullptr, *middle = nullptr, *bottom = nullptr;
    ASSERT_EQ(copy->GetGroup("Top", &top), 1);
    ASSERT_EQ(top->GetGroup("Middle", &middle), 1);
    ASSERT_EQ(middle->GetGroup("Bottom", &bottom), 1);
    EXPECT_EQ(bottom->GetParentGroup(), middle);
    ZOT_ClsResultsClass *inGroup = nullptr, *inModule = nullptr;
    ASSERT_EQ(bottom->GetClass("c", &inGroup), 1);
    ASSERT_EQ(copy->GetClass("c", &inModule), 1);
    // One object reached by two paths. If the copy gave its groups separate class objects, the 5
    // bytes added through the group wouldn't show in the module's list.
    EXPECT_EQ(inGroup, inModule);
    inGroup->AddFile(5);
    EXPECT_EQ(inModule->GetTotalSize(), 5u);
    EXPECT_EQ(top->GetTotalClassCount(), 4u);

    ZOT_ClsResultsModule assigned;
    // Assignment has to copy as deeply: the class changed after the first copy brings its 5 bytes
    // along and outlives the module it came from.
    assigned = *copy;
    copy.reset();
    ASSERT_EQ(assigned.GetClass("c", &inModule), 1);
    EXPECT_EQ(inModule->GetTotalSize(), 5u);
}

TEST(ZOT_ClsResultsModule, RemoveFileTotals) {
    struct Case {
        uint32_t files;
        uint32_t filterFiles;
        int filtered;
        int result;
        uint32_t filesAfter;
        uint64_t spaceAfter;
        uint32_t filterFilesAfter;
        uint64_t filterSpaceAfter;
    };
    // An accepted removal takes 10 bytes from the 100 of total space, and from the 50 of filter
    // space only if the file is filtered and a filter count is left.
    const Case cases[] = {
        {0, 0, 1, 0, 0, 100, 0, 50}, // nothing to remove: unchanged
        {2, 1, 1, 1, 1, 90, 0, 40},  // filtered file
        {2, 1, 0, 1, 1, 90, 1, 50},  // not filtered: filter totals stay
        {2, 0, 1, 1, 1, 90, 0, 50},  // filtered, but no filter count left: it stays at 0
    };
    for (const Case& c : cases) {
        ZOT_ClsResultsModule m;
        m.SetTotalFiles(c.files);
        m.SetTotalSpace(100);
        m.SetFilterFiles(c.filterFiles);
        m.SetFilterSpace(50);
        tagQEL_FILE_EX file{};
        file.size = 10;
        EXPECT_EQ(m.RemoveFile(c.filtered, &file), c.result);
        EXPECT_EQ(m.GetTotalFiles(), c.filesAfter);
        EXPECT_EQ(m.GetTotalSpace(), c.spaceAfter);
        EXPECT_EQ(m.GetFilterFiles(), c.filterFilesAfter);
        EXPECT_EQ(m.GetFilterSpace(), c.filterSpaceAfter);
    }
}

TEST(ZOT_ClsResultsClass, NamesCountsAndCopies) {
    ZOT_ClsResultsClass c;
    EXPECT_EQ(c.GetClassName(), nullptr);
    EXPECT_EQ(c.SetClassName("Images"), 1);
    EXPECT_STREQ(c.GetClassName(), "Images");
    // Hands the setter its own buffer, so one that released the old name before copying the new
    // one would read freed memory.
    EXPECT_EQ(c.SetClassName(c.GetClassName()), 1); // its own name
    EXPECT_STREQ(c.GetClassName(), "Images");
    // An empty name counts as no name: the getter gives null, just as after setting null.
    EXPECT_EQ(c.SetClassName(""), 1);
    EXPECT_EQ(c.GetClassName(), nullptr);
    c.SetClassName("x");
    EXPECT_EQ(c.SetClassName(nullptr), 1);
    EXPECT_EQ(c.GetClassName(), nullptr);

    c.SetClassName("A");
    c.AddFile(7);
    c.SetFilterFiles(3);
    c.AddFilterFiles(2);
    c.AddFilterSpace(9);
    ZOT_ClsResultsClass other;
    other.AddFile(5);
    other.AddFile(6);
    other.SetFilterFiles(100);
    // Merging adds files, 1 + 2 = 3, and sizes, 7 + 5 + 6 = 18, but leaves the filter totals
    // alone: the other class's 100 stays out and 3 + 2 = 5 remains. Merging null changes nothing.
    c.MergeResults(&other);
    c.MergeResults(nullptr);
    EXPECT_EQ(c.GetFileCount(), 3u);
    EXPECT_EQ(c.GetTotalSize(), 18u);
    EXPECT_EQ(c.GetFilterFiles(), 5u);
    EXPECT_EQ(c.GetFilterSpace(), 9u);

    auto copy = std::make_unique<ZOT_ClsResultsClass>(c);
    c.SetClassName("changed");
    EXPECT_STREQ(copy->GetClassName(), "A");
    EXPECT_NE(copy->GetClassName(), c.GetClassName());
    EXPECT_EQ(copy->GetTotalSize(), 18u);
}
