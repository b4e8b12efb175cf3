/*
 * Exercises a tree of named fields, where an object is itself a field that holds an ordered,
 * linked list of children. The tests build small trees with the add overloads, then read them back
 * by name, index, id or type and compare return codes, output arguments, child order and captured
 * log text. Ownership runs through all of it: a successful add hands the field to the object, a
 * refused one leaves it with whoever held it, and removal gives it back. The later tests copy and
 * compare whole trees, relying on one shared sample tree.
 */
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Puts a comma after every name, the last included, so one string comparison checks both the order
// and the number of direct children; an object without children gives an empty string.
std::string ChildNames(const ZOT_ConfigObj& obj) {
    std::string names;
    for (const ZOT_Field* f = obj.GetHead(); f; f = f->GetNext())
        names += std::string(f->GetNameView()) + ",";
    return names;
}

TEST(ZOT_ConfigObj, DuplicateNamesPerOverload) {
    // Each linking overload, with the check on, refuses a taken name with its own numbered message.
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer; each returns the overload's own result and passes check through unchanged.
        int (*add)(ZOT_ConfigObj&, int check);
        const char* message;
    };
    const Case cases[] = {
        {"rename and link",
         [](ZOT_ConfigObj& o, int check) {
             auto* f = new ZOT_Field("other");
             const int ok = o.AddField("a", f, check);
             // A refused field still belongs to the caller and must be deleted here. After success
             // the object owns it, so deleting it then would free it twice.
             if (!ok) delete f;
             return ok;
         },
         "ZOT_ConfigObj::AddField(12): Duplicate field name - a"},
        {"link with check",
         [](ZOT_ConfigObj& o, int check) {
             auto* f = new ZOT_Field("a");
             const int ok = o.AddField(f, check);
             if (!ok) delete f;
             return ok;
         },
         "ZOT_ConfigObj::AddField(13): Duplicate field name - a"},
        {"link with parent flag",
         [](ZOT_ConfigObj& o, int check) {
             auto* f = new ZOT_Field("a");
             // The last argument asks for the parent to be set; with 0 the field is linked but
             // keeps the parent it had.
             const int ok = o.AddField(f, check, 1);
             if (!ok) delete f;
             return ok;
         },
         "ZOT_ConfigObj::AddField(14): Duplicate field name - a"},
        {"create",
         [](ZOT_ConfigObj& o, int check) {
             ZOT_Field* f = nullptr;
             // Here the 1 is the position argument (append) and check comes fourth, unlike in the
             // linking overloads.
             return o.AddField("a", &f, 1, check);
         },
         "ZOT_ConfigObj::AddField(15): Duplicate field name - a"},
        {"typed text", [](ZOT_ConfigObj& o, int check) { return o.AddField("a", "text", check); },
         "ZOT_ConfigObj::AddField(15): Duplicate field name - a"},
        {"typed number", [](ZOT_ConfigObj& o, int check) { return o.AddField("a", uint32_t(5), check); },
         "ZOT_ConfigObj::AddField(15): Duplicate field name - a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps the counts below independent of the overloads tried
        // before.
        ZOT_ConfigObj obj("root");
        ASSERT_EQ(obj.AddField("a", "first"), 1);
        ZOT_Field* first = obj.GetHead();
        {
            // This capture ends with the block, so the refusal's message cannot show up in the
            // second capture, which expects no duplicate message.
            ZOT_CaptureLogSink capture;
            EXPECT_EQ(c.add(obj, 1), 0);
            EXPECT_TRUE(capture.Contains(c.message, 2));
            EXPECT_EQ(obj.GetFieldCount(), 1u);
        }
        ZOT_CaptureLogSink capture;
        EXPECT_EQ(c.add(obj, 0), 1);
        EXPECT_FALSE(capture.Contains("Duplicate"));
        EXPECT_EQ(obj.GetFieldCount(), 2u);
        ZOT_Field* found = nullptr;
        ASSERT_EQ(obj.GetFieldByName("a", &found), 1);
        // With two children named "a", lookup by name returns the earlier one, so a duplicate
        // added without the check does not hide the first.
        EXPECT_EQ(found, first);
        // The total counts the object itself: root plus two fields gives 3, while GetFieldCount
        // gives 2.
        EXPECT_EQ(obj.GetTotalFieldCount(), 3u);
    }
}

TEST(ZOT_ConfigObj, CreateOverloadPlacesAndChecksNames) {
    ZOT_ConfigObj obj("root");
    obj.AddField("b", "2");
    ZOT_Field* front = nullptr;
    // Position 0 puts the new field in front of the existing "b", so it becomes index 0 and "b"
    // moves to index 1.
    ASSERT_EQ(obj.AddField("a", &front, 0, 1), 1);
    ZOT_Field* atZero = nullptr;
    ASSERT_EQ(obj.GetFieldByIndex(0, &atZero), 1);
    EXPECT_EQ(atZero, front);
    EXPECT_EQ(front->GetParent(), &obj);
    EXPECT_FALSE(front->HasValue());
    EXPECT_EQ(obj.GetFieldByIndex(2, &atZero), 0);

    for (const char* bad : {static_cast<const char*>(nullptr), ""}) {
        ZOT_CaptureLogSink capture;
        // Starts as a bogus non-null pointer, so the null check below proves that a refused call
        // resets the output. It must not be dereferenced.
        ZOT_Field* field = reinterpret_cast<ZOT_Field*>(1);
        EXPECT_EQ(obj.AddField(bad, &field, 1, 1), 0);
        EXPECT_EQ(field, nullptr);
        EXPECT_TRUE(capture.Contains("ZOT_ConfigObj::AddField: Invalid field name.", 2));
    }
    // Without the check a null name gives a nameless field that no lookup matches.
    ZOT_Field* nameless = nullptr;
    ASSERT_EQ(obj.AddField(nullptr, &nameless, 1, 0), 1);
    EXPECT_FALSE(nameless->HasName());
    EXPECT_EQ(obj.IsFieldExists(""), 0);
    EXPECT_EQ(obj.GetFieldCount(), 3u);
}

TEST(ZOT_ConfigObj, LinkingOverloadsSetParentAndRefuseLinkedFields) {
    ZOT_ConfigObj obj("root");
    auto* renamed = new ZOT_Field("old");
    ASSERT_EQ(obj.AddField("new", renamed, 1), 1);
    EXPECT_STREQ(renamed->GetName(), "new");
    EXPECT_EQ(renamed->GetParent(), &obj);

    ZOT_ConfigObj other("other");
    // The constructor only records other as the parent; it does not link the field into other's
    // list, which is why other still has no fields at the end.
    auto* keepParent = new ZOT_Field("k", &other);
    ASSERT_EQ(obj.AddField(keepParent, 1, 0), 1);
    EXPECT_EQ(keepParent->GetParent(), &other);

    ZOT_CaptureLogSink capture;
    EXPECT_EQ(other.AddField(renamed), 0); // already a child of obj
    EXPECT_EQ(obj.AddField(&obj), 0);      // an object cannot contain itself
    ZOT_ConfigObj* child = obj.AddConfigObj("child");
    // Linking an ancestor under its own descendant would close a loop in the tree. The refusal has
    // to come before the rename, since obj is still called "root" afterwards and not "up".
    EXPECT_EQ(child->AddField("up", &obj, 0), 0);
    EXPECT_STREQ(obj.GetName(), "root");
    EXPECT_EQ(obj.AddField(nullptr), 0);
    // The refused calls changed neither list: obj keeps its three children in the order they were
    // added.
    EXPECT_EQ(ChildNames(obj), "new,k,child,");
    EXPECT_EQ(other.GetFieldCount(), 0u);
}

TEST(ZOT_ConfigObj, GetFieldByIdMatchesTheDecimalText) {
    ZOT_ConfigObj obj("ids");
    obj.AddField("07", "zero-seven");
    obj.AddField("7", "seven");
    obj.AddField("4294967295", "none");
    ZOT_Field* field = nullptr;
    // The id is compared as the text "7", not as a number, so "07" is passed over although it
    // comes first in the list.
    ASSERT_EQ(obj.GetFieldById(7, &field), 1);
    EXPECT_STREQ(field->GetValue(), "seven");
    // The largest 32-bit id is looked up like any other, as "4294967295".
    ASSERT_EQ(obj.GetFieldById(0xFFFFFFFFu, &field), 1);
    EXPECT_STREQ(field->GetValue(), "none");
    EXPECT_EQ(obj.GetFieldById(70, &field), 0);
}

TEST(ZOT_ConfigObj, TotalFieldCountAndDataSize) {
    ZOT_ConfigObj obj("r");
    EXPECT_EQ(obj.GetTotalFieldCount(), 1u);
    EXPECT_EQ(obj.GetDataSize(), 3u + 11u);
    obj.AddField("a", "1");
    obj.AddField("b", "2");
    ZOT_ConfigObj* child = obj.AddConfigObj("c");
    child->AddField("d", "3");
    // Counts r, a, b, c and d through all levels, while GetFieldCount below sees only the direct
    // children a, b and c.
    EXPECT_EQ(obj.GetTotalFieldCount(), 5u);
    EXPECT_EQ(obj.GetFieldCount(), 3u);
    // r: 3 + 11; a, b, d: 3 + 3 + 5 each; c: 3 + 11.
    EXPECT_EQ(obj.GetDataSize(), 14u + 3 * 11u + 14u);
}

TEST(ZOT_ConfigObj, TypedValuesTable) {
    ZOT_ConfigObj obj("values");
    obj.AddField("text", "hello");
    obj.AddField("int", int32_t(-5));
    obj.AddField("u32", uint32_t(0xFFFFFFFFu));
    obj.AddField("u64", uint64_t(0xFFFFFFFFFFFFFFFFull));
    obj.AddField("minus1", "-1");
    obj.AddField("big", "4294967296");
    obj.AddField("junk", "12abc");
    // The explicit length of 3 keeps the zero byte and the "b" after it; measured as a C string
    // the value would end after "a".
    obj.AddField("bytes", "a\0b", 3, 0);
    obj.AddConfigObj("child");
    ZOT_Field* bare = nullptr;
    obj.AddField("bare", &bare, 1, 0);

    struct Case {
        const char* name;
        int u32ok;
        uint32_t u32;
        int i32ok;
        int32_t i32;
        int u64ok;
        uint64_t u64;
    };
    // Three different preset values, so a failed read can be seen to leave its output untouched.
    const uint32_t d32 = 11;
    const int32_t di = 22;
    const uint64_t d64 = 33;
    // Negative text wraps into the unsigned types: -5 reads as 2^32 - 5 = 0xFFFFFFFB in 32 bits.
    // In the other direction 4294967295 reads as int32 -1. A number that needs more than 32 bits,
    // such as 4294967296, fails for both 32-bit types but still reads as 64-bit, and trailing
    // letters as in "12abc" fail for all three.
    const Case cases[] = {
        {"int", 1, 0xFFFFFFFBu, 1, -5, 1, 0xFFFFFFFFFFFFFFFBull},
        {"u32", 1, 0xFFFFFFFFu, 1, -1, 1, 0xFFFFFFFFull},
        {"u64", 0, d32, 0, di, 1, 0xFFFFFFFFFFFFFFFFull},
        {"minus1", 1, 0xFFFFFFFFu, 1, -1, 1, 0xFFFFFFFFFFFFFFFFull},
        {"big", 0, d32, 0, di, 1, 4294967296ull},
        {"junk", 0, d32, 0, di, 0, d64},
        {"text", 0, d32, 0, di, 0, d64},
        {"bare", 0, d32, 0, di, 0, d64},
        {"child", 0, d32, 0, di, 0, d64},
        {"absent", 0, d32, 0, di, 0, d64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset again for each case, so a value read in an earlier pass cannot satisfy a later
        // check.
        uint32_t u32 = d32;
        int32_t i32 = di;
        uint64_t u64 = d64;
        EXPECT_EQ(obj.GetField(c.name, &u32), c.u32ok);
        EXPECT_EQ(obj.GetField(c.name, &i32), c.i32ok);
        EXPECT_EQ(obj.GetField(c.name, &u64), c.u64ok);
        EXPECT_EQ(u32, c.u32);
        EXPECT_EQ(i32, c.i32);
        EXPECT_EQ(u64, c.u64);
    }

    std::string text;
    ASSERT_EQ(obj.GetField("bytes", &text), 1);
    EXPECT_EQ(text, std::string("a\0b", 3));
    EXPECT_EQ(obj.GetField("absent", &text), 0);
    EXPECT_EQ(text, std::string("a\0b", 3));
}

TEST(ZOT_ConfigObj, TextIntoFixedBuffer) {
    ZOT_ConfigObj obj("buffers");
    obj.AddField("long", "abcdefgh");
    ZOT_Field* bare = nullptr;
    obj.AddField("bare", &bare, 1, 0);
    char buffer[8];
    memset(buffer, '#', sizeof(buffer));
    ASSERT_EQ(obj.GetField("long", buffer, 5), 1);
    EXPECT_STREQ(buffer, "abcd"); // cut to capacity - 1 and terminated
    EXPECT_EQ(buffer[5], '#');    // nothing written past the capacity
    // A field without a value succeeds and gives an empty string, whereas an absent field returns
    // 0 and leaves the buffer as it was.
    ASSERT_EQ(obj.GetField("bare", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "");
    strcpy(buffer, "keep");
    EXPECT_EQ(obj.GetField("absent", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "keep");
    // With capacity 0 there is no room even for the terminator, so the call fails.
    EXPECT_EQ(obj.GetField("long", buffer, 0), 0);

    // A value cut to the buffer ends before the character that does not fit whole; bytes that are no
    // character are cut where they fall.
    struct Cut {
        const char* value;
        // Includes the terminator. The 4 bytes of "ab\xC3\xA9" therefore need 5; with 4 there is
        // room for 3 bytes, and the lone \xC3 is dropped instead of leaving half a character.
        uint32_t capacity;
        const char* kept;
    } const cuts[] = {
        {"ab\xC3\xA9", 4, "ab"},                        // 2-byte character, one byte short
        {"ab\xC3\xA9", 5, "ab\xC3\xA9"},                // fits
        {"a\xE2\x82\xAC", 3, "a"},                      // 3-byte character
        {"a\xE2\x82\xAC", 4, "a"},                      // one byte short
        {"a\xF0\x9F\x98\x80z", 5, "a"},                 // 4-byte character
        {"a\xF0\x9F\x98\x80z", 6, "a\xF0\x9F\x98\x80"}, // cut after it
        {"ab\x80\x80\x80", 4, "ab\x80"},                // stray continuation bytes
    };
    for (const Cut& c : cuts) {
        ZOT_ConfigObj cut("cut");
        cut.AddField("name", c.value);
        // Larger than every capacity in the table, so only the capacity passed in decides where
        // the text is cut.
        char out[16];
        ASSERT_EQ(cut.GetField("name", out, c.capacity), 1);
        EXPECT_STREQ(out, c.kept) << c.value << " into " << c.capacity;
    }
}

TEST(ZOT_ConfigObj, ChildObjects) {
    ZOT_ConfigObj obj("root");
    ZOT_ConfigObj* child = obj.AddConfigObj("child", 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), &obj);
    obj.AddField("plain", "v");
    {
        ZOT_CaptureLogSink capture;
        EXPECT_EQ(obj.AddConfigObj("child", 1), nullptr);
        EXPECT_TRUE(capture.Contains("Duplicate field name - child", 2));
        EXPECT_EQ(obj.AddConfigObj("", 1), nullptr);
    }
    ZOT_ConfigObj* found = nullptr;
    ASSERT_EQ(obj.GetField("child", &found), 1);
    EXPECT_EQ(found, child);
    EXPECT_EQ(obj.GetField("plain", &found), 0); // a plain field is not handed out as an object
    // found still held child from the lookup above, so null here shows that a failed object lookup
    // clears its output, unlike the numeric and text reads.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(obj.GetField("absent", &found), 0);
}

TEST(ZOT_ConfigObj, RemoveDeleteAndClear) {
    ZOT_ConfigObj obj("root");
    obj.AddField("a", "1");
    obj.AddField("b", "2");
    obj.AddField("c", "3");
    // RemoveField unlinks the field without deleting it, and the caller becomes its owner. The
    // cleared parent and list are what let it be linked elsewhere, since a field still in a list
    // is refused.
    std::unique_ptr<ZOT_Field> removed(obj.RemoveField("b"));
    ASSERT_TRUE(removed);
    EXPECT_STREQ(removed->GetValue(), "2");
    EXPECT_EQ(removed->GetParent(), nullptr);
    EXPECT_EQ(removed->GetList(), nullptr);
    EXPECT_EQ(obj.RemoveField("b"), nullptr);
    EXPECT_EQ(ChildNames(obj), "a,c,");
    // A removed field can be linked again, elsewhere.
    ZOT_ConfigObj other("other");
    ASSERT_EQ(other.AddField(removed.release()), 1);

    EXPECT_EQ(obj.DeleteFieldByIndex(1), 1);
    // Only "a" is left after "c" was deleted, so index 1 is now out of range.
    EXPECT_EQ(obj.DeleteFieldByIndex(1), 0);
    EXPECT_EQ(obj.DeleteField("a"), 1);
    EXPECT_EQ(obj.DeleteField("a"), 0);
    obj.AddField("x", "1");
    obj.AddConfigObj("y")->AddField("z", "2");
    EXPECT_EQ(obj.Clear(), 1);
    EXPECT_EQ(obj.GetFieldCount(), 0u);
    EXPECT_EQ(obj.GetHead(), nullptr);
}

// The caller owns the returned tree. It mixes a field with no value, one with an empty value,
// bytes that are not valid UTF-8, a number beyond 32 bits and two levels of nesting, so a copy
// that loses any of these differs from its source.
ZOT_ConfigObj* SampleTree() {
    auto* root = new ZOT_ConfigObj("root");
    root->AddField("a", "1");
    ZOT_Field* bare = nullptr;
    root->AddField("bare", &bare, 1, 0);
    root->AddField("empty", "");
    ZOT_ConfigObj* child = root->AddConfigObj("child");
    child->AddField("b", "\x01\xff\xc3\x28", 4, 0);
    child->AddConfigObj("grandchild")->AddField("c", uint64_t(1) << 40);
    return root;
}

TEST(ZOT_ConfigObj, CloneIsDeepAndIndependent) {
    std::unique_ptr<ZOT_ConfigObj> root(SampleTree());
    std::unique_ptr<ZOT_ConfigObj> copy(root->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->IsEqual(root.get()), 1);
    EXPECT_EQ(copy->GetTotalFieldCount(), root->GetTotalFieldCount());
    EXPECT_EQ(copy->GetParent(), nullptr);
    ZOT_ConfigObj* copyChild = nullptr;
    ASSERT_EQ(copy->GetField("child", &copyChild), 1);
    // The nested objects of a clone must point to the clone as parent, not back into the source
    // tree.
    EXPECT_EQ(copyChild->GetParent(), copy.get());
    ZOT_ConfigObj* rootChild = nullptr;
    ASSERT_EQ(root->GetField("child", &rootChild), 1);
    EXPECT_NE(copyChild, rootChild);

    // Changes only the source: its child now has one field while the copy's still has two, which
    // is the difference IsEqual logs below.
    rootChild->DeleteField("b");
    EXPECT_EQ(copyChild->IsFieldExists("b"), 1);
    ZOT_CaptureLogSink capture;
    EXPECT_EQ(copy->IsEqual(root.get()), 0);
    EXPECT_TRUE(capture.Contains("Different field count", 2));
}

TEST(ZOT_ConfigObj, SetContentReplacesChildrenKeepsName) {
    std::unique_ptr<ZOT_ConfigObj> source(SampleTree());
    ZOT_ConfigObj target("target");
    target.AddField("stale", "x");
    ASSERT_EQ(target.SetContent(source.get()), 1);
    EXPECT_STREQ(target.GetName(), "target");
    EXPECT_EQ(target.IsFieldExists("stale"), 0);
    // The source still has its children after the call, so they were copied and not moved.
    EXPECT_EQ(ChildNames(target), ChildNames(*source));
    // SetContent left the target's own name alone, so it is matched to the source's before the two
    // trees are compared.
    target.SetName("root");
    EXPECT_EQ(target.IsEqual(source.get()), 1);
    EXPECT_EQ(target.SetContent(nullptr), 0);

    // The source may be the object itself or lie inside it.
    ASSERT_EQ(target.SetContent(&target), 1);
    // Had the old children been dropped before the source was copied, setting an object from
    // itself would have emptied it.
    EXPECT_EQ(target.IsEqual(source.get()), 1);
    ZOT_ConfigObj* child = nullptr;
    ASSERT_EQ(target.GetField("child", &child), 1);
    // The source is one of the children being replaced, so its content has to be secured first; do
    // not use child after this call.
    ASSERT_EQ(target.SetContent(child), 1);
    EXPECT_EQ(ChildNames(target), "b,grandchild,");
    for (const ZOT_Field* f = target.GetHead(); f; f = f->GetNext())
        EXPECT_EQ(f->GetParent(), &target);
}

} // namespace
