/*
 * Pins down ZOT_FieldList, a doubly linked list whose ZOT_Field nodes carry their own next,
 * previous and list links. Most tests build a short list of one-letter names, run an operation and
 * compare the resulting order as a string such as "abcd". An int result is 1 when the operation
 * was done and 0 when it was refused, and a refusal must leave the order as it was. Since a field
 * knows its list, it can be linked into one list at a time; a field that was removed rather than
 * deleted belongs to the caller, who must delete it.
 */
#include "libkor/base/ZOT_FieldList.h"
#include "libkor/base/ZOT_Field.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Names from head to tail, checked against the backward links and the count on the way.
std::string Names(const ZOT_FieldList& list) {
    std::string forward;
    std::vector<const ZOT_Field*> seen;
    for (const ZOT_Field* field = list.GetHead(); field; field = field->GetNext()) {
        forward += field->GetName();
        seen.push_back(field);
    }
    EXPECT_EQ(seen.size(), list.Count());
    // Walks back with i decremented before use: four fields compare the tail with seen[3] and end
    // at 0. A backward chain that is too long makes at() throw, and one that is too short leaves i
    // above 0.
    size_t i = seen.size();
    for (const ZOT_Field* field = list.GetTail(); field; field = field->GetPrev())
        EXPECT_EQ(field, seen.at(--i));
    EXPECT_EQ(i, 0u);
    return forward;
}

// Counts destructions, to tell Remove (alive) from Delete.
struct CountedField : ZOT_Field {
    CountedField(const char* name, int* deaths) : ZOT_Field(name), m_deaths(deaths) {}
    ~CountedField() override { ++*m_deaths; }
    int* m_deaths;
};

// Makes one field per character and hands the new list to the caller. The view of length 1 is
// needed because the characters are not terminated one by one.
ZOT_FieldList* MakeList(const char* names) {
    auto* list = new ZOT_FieldList();
    for (const char* p = names; *p; ++p)
        list->AddItemToTail(new ZOT_Field(std::string_view(p, 1), nullptr));
    return list;
}

TEST(ZOT_FieldList, AddAndLookups) {
    ZOT_FieldList list;
    EXPECT_EQ(list.IsValid(), 1u);
    ZOT_Field* head = nullptr;
    EXPECT_EQ(list.GetHeadItem(&head), 0);
    ASSERT_EQ(list.AddItemToTail(new ZOT_Field("b")), 1);
    ASSERT_EQ(list.AddItemToHead(new ZOT_Field("a")), 1);
    ASSERT_EQ(list.AddItemToTail(new ZOT_Field("c")), 1);
    ASSERT_EQ(list.AddItemToTail(new ZOT_Field("b")), 1); // duplicates are the caller's business
    EXPECT_EQ(Names(list), "abcb");

    ZOT_Field* found = nullptr;
    ASSERT_EQ(list.GetItem("b", &found), 1);
    EXPECT_EQ(found, list.GetHead()->GetNext()); // first match from the head
    EXPECT_EQ(list.GetItem("B", &found), 0);     // case-sensitive
    EXPECT_EQ(list.GetItem(nullptr, &found), 0);
    // Positions count from 0, so in "abcb" 3 is the tail and 4 is past the end.
    EXPECT_EQ(list.GetItemByPos(3, &found), 1);
    EXPECT_EQ(found, list.GetTail());
    EXPECT_EQ(list.GetItemByPos(4, &found), 0);
    EXPECT_STREQ(list.GetNameByPos(2), "c");
    EXPECT_EQ(list.GetNameByPos(4), nullptr);
    EXPECT_EQ(list.IsItemValid("c"), 1);
    EXPECT_EQ(list.IsItemValid(""), 0);
    EXPECT_EQ(list.IsItemValid(nullptr), 0);
    EXPECT_EQ(list.AddItemToTail(nullptr), 0);
}

TEST(ZOT_FieldList, FieldIsInAtMostOneList) {
    ZOT_FieldList first;
    ZOT_FieldList second;
    auto* field = new ZOT_Field("x");
    ASSERT_EQ(first.AddItemToTail(field), 1);
    EXPECT_EQ(second.AddItemToTail(field), 0);
    // Its own list refuses it too: linking a field twice would overwrite its links and break the
    // chain.
    EXPECT_EQ(first.AddItemToHead(field), 0);
    EXPECT_EQ(second.RemoveListItem(field), 0); // not second's to unlink
    EXPECT_EQ(first.Count(), 1u);
    EXPECT_EQ(second.Count(), 0u);
}

TEST(ZOT_FieldList, RemoveKeepsTheFieldDeleteDestroysIt) {
    // Declared before the list so that it outlives it; a field destroyed along with the list still
    // writes through its pointer to this counter.
    int deaths = 0;
    ZOT_FieldList list;
    // Placed between two others, so that removing it has to join both neighbours.
    auto* kept = new CountedField("r", &deaths);
    list.AddItemToTail(new CountedField("d", &deaths));
    list.AddItemToTail(kept);
    list.AddItemToTail(new CountedField("t", &deaths));

    ZOT_Field* removed = nullptr;
    ASSERT_EQ(list.RemoveItem("r", &removed), 1);
    EXPECT_EQ(removed, kept);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(list.Count(), 2u);
    // With its links cleared, the removed field no longer points into the list and can outlive it.
    EXPECT_EQ(kept->GetNext(), nullptr);
    EXPECT_EQ(kept->GetPrev(), nullptr);
    EXPECT_EQ(kept->GetList(), nullptr);
    EXPECT_EQ(list.RemoveItem("r"), 0);

    ASSERT_EQ(list.DeleteItem("d"), 1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(Names(list), "t");
    EXPECT_EQ(list.DeleteItem("d"), 0);
    delete kept;
    EXPECT_EQ(deaths, 2);
}

TEST(ZOT_FieldList, DeleteVariantsTable) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        int (*op)(ZOT_FieldList&);
        int result;
        const char* after;
    };
    const Case cases[] = {
        {"head", [](ZOT_FieldList& l) { return l.DeleteHeadItem(); }, 1, "bcd"},
        {"tail", [](ZOT_FieldList& l) { return l.DeleteTailItem(); }, 1, "abc"},
        {"pos 2", [](ZOT_FieldList& l) { return l.DeleteItemByPos(2); }, 1, "abd"},
        {"pos 4", [](ZOT_FieldList& l) { return l.DeleteItemByPos(4); }, 0, "abcd"},
        {"by name", [](ZOT_FieldList& l) { return l.DeleteItem("b"); }, 1, "acd"},
        {"clear", [](ZOT_FieldList& l) { return l.Clear(); }, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZOT_FieldList> list(MakeList("abcd"));
        EXPECT_EQ(c.op(*list), c.result);
        EXPECT_EQ(Names(*list), c.after);
    }
    // On an empty list there is no head or tail to delete, which gives 0, but Clear still
    // succeeds.
    ZOT_FieldList empty;
    EXPECT_EQ(empty.DeleteHeadItem(), 0);
    EXPECT_EQ(empty.DeleteTailItem(), 0);
    EXPECT_EQ(empty.Clear(), 1);
}

TEST(ZOT_FieldList, MoveTable) {
    struct Case {
        const char* what;
        int (ZOT_FieldList::*op)(const char*);
        const char* name;
        int result;
        const char* after;
    };
    // A move with nowhere to go still returns 1 and changes nothing; 0 is for a name that is
    // absent or null. Up and down swap with one neighbour, so "c" up in "abcd" gives "acbd".
    // Moving the second up or the last but one down also replaces the head or the tail.
    const Case cases[] = {
        {"to head", &ZOT_FieldList::MoveItemToHead, "c", 1, "cabd"},
        {"to head, already", &ZOT_FieldList::MoveItemToHead, "a", 1, "abcd"},
        {"to tail", &ZOT_FieldList::MoveItemToTail, "b", 1, "acdb"},
        {"to tail, already", &ZOT_FieldList::MoveItemToTail, "d", 1, "abcd"},
        {"up", &ZOT_FieldList::MoveItemUp, "c", 1, "acbd"},
        {"up the head", &ZOT_FieldList::MoveItemUp, "a", 1, "abcd"},
        {"up the second", &ZOT_FieldList::MoveItemUp, "b", 1, "bacd"},
        {"down", &ZOT_FieldList::MoveItemDown, "b", 1, "acbd"},
        {"down the tail", &ZOT_FieldList::MoveItemDown, "d", 1, "abcd"},
        {"down the last but one", &ZOT_FieldList::MoveItemDown, "c", 1, "abdc"},
        {"absent", &ZOT_FieldList::MoveItemUp, "z", 0, "abcd"},
        {"null", &ZOT_FieldList::MoveItemDown, nullptr, 0, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZOT_FieldList> list(MakeList("abcd"));
        // The list is dereferenced first because unique_ptr has no ->* operator, and the outer
        // parentheses are needed because a call binds tighter than .* does.
        EXPECT_EQ(((*list).*c.op)(c.name), c.result);
        EXPECT_EQ(Names(*list), c.after);
    }
}

TEST(ZOT_FieldList, InsertNextToReference) {
    std::unique_ptr<ZOT_FieldList> list(MakeList("ac"));
    ZOT_Field* a = list->GetHead();
    ZOT_Field* c = list->GetTail();
    // The order grows from "ac" to "abc", "0abc" and "0abcd"; the last two inserts also have to
    // move the head and the tail.
    ASSERT_EQ(list->InsertItemAfter(new ZOT_Field("b"), a), 1);
    ASSERT_EQ(list->InsertItemBefore(new ZOT_Field("0"), a), 1);
    ASSERT_EQ(list->InsertItemAfter(new ZOT_Field("d"), c), 1);
    EXPECT_EQ(Names(*list), "0abcd");
    // Both live on the stack, so the insert below has to be refused: a linked one would be
    // destroyed while the list still pointed at it.
    ZOT_Field stray("s");
    ZOT_Field loose("l");
    EXPECT_EQ(list->InsertItemAfter(&loose, &stray), 0); // reference not in the list
    EXPECT_EQ(list->InsertItemAfter(nullptr, a), 0);
    EXPECT_EQ(list->InsertItemBefore(a, c), 0); // already linked
    EXPECT_EQ(Names(*list), "0abcd");
}

TEST(ZOT_FieldList, TakeAllAppendsInOrder) {
    std::unique_ptr<ZOT_FieldList> mine(MakeList("ab"));
    std::unique_ptr<ZOT_FieldList> theirs(MakeList("cd"));
    mine->TakeAll(*theirs);
    EXPECT_EQ(Names(*mine), "abcd");
    EXPECT_EQ(Names(*theirs), "");
    ZOT_Field* moved = mine->GetTail();
    // RemoveListItem refuses a field of another list, so success here shows that TakeAll also
    // updated each field's list link, not just the chain.
    EXPECT_EQ(mine->RemoveListItem(moved), 1); // the moved fields now belong to mine
    delete moved;
    ZOT_FieldList empty;
    // Taking into an empty list has to set its head as well; "d" is gone by now.
    empty.TakeAll(*mine);
    EXPECT_EQ(Names(empty), "abc");
}

} // namespace
