/*
 * Builds a small directory tree by hand and checks how the tree counts, names and finds its
 * entries. The fixture holds the root by value and the subtrees on the heap, and joins them with
 * AddItem; an entry added with a null tree is a plain leaf. Calls on a deep node then show what
 * travels up to the root, while calls on the root show what is found below it.
 */
#include "libqel/report/ZOT_SizeTree.h"

#include <gtest/gtest.h>

#include <string>

namespace size_tree_test {

// root "/data" { a { b { c } }, x, x, y { p, q } }
struct SizeTreeFixture {
    ZOT_SizeTree root;
    ZOT_SizeTree* a = new ZOT_SizeTree;
    ZOT_SizeTree* b = new ZOT_SizeTree;
    ZOT_SizeTree* c = new ZOT_SizeTree;
    ZOT_SizeTree* y = new ZOT_SizeTree;
    // Two entries share the name "x", so only the address can tell which of them a lookup
    // returned.
    tagZOT_SIZE_LIST_ITEM* firstX = nullptr;
    SizeTreeFixture() {
        root.SetName("/data");
        a->SetName("a");
        b->SetName("b");
        c->SetName("c");
        y->SetName("y");
        // Distinct ids let one number single out a node (4 is y) and make the dotted path of c
        // read 0.1.2.3.
        root.SetTreeId(0);
        a->SetTreeId(1);
        b->SetTreeId(2);
        c->SetTreeId(3);
        y->SetTreeId(4);
        b->AddItem("c", c);
        a->AddItem("b", b);
        root.AddItem("a", a);
        firstX = root.AddItem("x", nullptr);
        root.AddItem("x", nullptr);
        y->AddItem("p", nullptr);
        y->AddItem("q", nullptr);
        root.AddItem("y", y);
    }
};

TEST(ZOT_SizeTree, GetItemFindsTheFirstExactName) {
    SizeTreeFixture f;
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"a", true}, {"x", true},   {"y", true},     {"X", false},
                 {"", false}, {"xx", false}, {nullptr, false}};
    for (const Case& c : cases) {
        tagZOT_SIZE_LIST_ITEM* item = nullptr;
        EXPECT_EQ(f.root.GetItem(c.name, &item), c.found ? 1 : 0) << (c.name ? c.name : "null");
        if (c.found) {
            EXPECT_STREQ(item->name, c.name);
        }
    }
    tagZOT_SIZE_LIST_ITEM* item = nullptr;
    ASSERT_EQ(f.root.GetItem("x", &item), 1);
    EXPECT_EQ(item, f.firstX);
    ZOT_SizeTree empty;
    EXPECT_EQ(empty.GetItem("a", &item), 0);
}

TEST(ZOT_SizeTree, ActionCountsRiseUpToTheRoot) {
    SizeTreeFixture f;
    f.c->AddActionCount(); // three levels below the root: four trees
    f.y->AddActionCount();
    EXPECT_EQ(f.c->GetActionCount(), 1u);
    EXPECT_EQ(f.b->GetActionCount(), 1u);
    EXPECT_EQ(f.a->GetActionCount(), 1u);
    EXPECT_EQ(f.y->GetActionCount(), 1u);
    // One count came up through c, b and a, the other through y; neither branch touches its
    // sibling.
    EXPECT_EQ(f.root.GetActionCount(), 2u);
    EXPECT_EQ(f.root.IsRootTree(), 1);
    EXPECT_EQ(f.c->IsRootTree(), 0);
}

TEST(ZOT_SizeTree, TotalItemsCountTheWholeTree) {
    SizeTreeFixture f;
    EXPECT_EQ(f.root.CalcTotalItems(), 4u + 1u + 1u + 2u); // root 4, a 1, b 1 (c has none), y 2
    // Counting starts at the tree it is called on: p and q, without the entry that holds y in the
    // root.
    EXPECT_EQ(f.y->CalcTotalItems(), 2u);
    // A root with 3 items, one of which has a subtree of 2 items: 5.
    ZOT_SizeTree root;
    auto* sub = new ZOT_SizeTree;
    sub->AddItem("1", nullptr);
    sub->AddItem("2", nullptr);
    root.AddItem("s", sub);
    root.AddItem("t", nullptr);
    root.AddItem("u", nullptr);
    EXPECT_EQ(root.CalcTotalItems(), 5u);
}

TEST(ZOT_SizeTree, NamesIdsAndLookups) {
    SizeTreeFixture f;
    char buffer[64];
    uint32_t length = 0;
    ASSERT_EQ(f.c->BuildFullName(buffer, sizeof(buffer), &length), 1);
    EXPECT_STREQ(buffer, "/data/a/b/c");
    EXPECT_EQ(length, 11u);
    ASSERT_EQ(f.c->BuildFullId(buffer, sizeof(buffer), &length), 1);
    EXPECT_STREQ(buffer, "0.1.2.3");
    char small[5];
    // Five bytes hold "/dat" and the terminator. The call fails but still reports the full length
    // of 11, so a caller would need 12 bytes.
    EXPECT_EQ(f.c->BuildFullName(small, sizeof(small), &length), 0);
    EXPECT_STREQ(small, "/dat");
    EXPECT_EQ(length, 11u);
    ZOT_SizeTree* found = nullptr;
    ASSERT_EQ(f.root.GetDirectory("a/b/c", &found), 1);
    EXPECT_EQ(found, f.c);
    ASSERT_EQ(f.root.GetDirectory("", &found), 1);
    EXPECT_EQ(found, &f.root);
    // The only entry of a is b; the "x" entries belong to the root and must not be picked up.
    EXPECT_EQ(f.root.GetDirectory("a/x", &found), 0);
    EXPECT_EQ(f.root.GetDirectory("x", &found), 0); // an entry without a tree
    ASSERT_EQ(f.root.GetDirectoryById(4, &found), 1);
    EXPECT_EQ(found, f.y);
    EXPECT_EQ(f.root.GetDirectoryById(9, &found), 0);
    // Deleting an entry takes its subtree along (ASan sees the frees).
    EXPECT_EQ(f.root.DeleteItem("a"), 1);
    // From here on f.a, f.b and f.c point to deleted trees and must not be used.
    EXPECT_EQ(f.root.DeleteItem("a"), 0);
    EXPECT_EQ(f.root.GetItemList()->count, 3u);
    EXPECT_EQ(f.root.DeleteItem("y"), 1);
    // Removing the tail entry has to move the last pointer back to the second "x".
    EXPECT_STREQ(f.root.GetItemList()->last->name, "x");
    EXPECT_EQ(f.root.CalcTotalItems(), 2u);
}

} // namespace size_tree_test
