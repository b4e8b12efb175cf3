/*
 * Checks that ZOT_ConfigWriter, which appends encoded bytes to a vector, yields the same bytes as
 * ZOT_ConfigCodec::Encode does for an equal ZOT_ConfigObj tree. The first two tests feed a tree
 * and a writer side by side, call Finish, and then compare the two buffers. The last test covers
 * refusals: bad call sequences and exceeded limits make Finish return 0, while a document exactly
 * at its limits passes both Finish and Decode.
 */
#include "libkor/base/ZOT_ConfigWriter.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The same calls, made on a tree and on a writer.
struct Both {
    ZOT_ConfigObj root{""};
    // The back is the object being filled, matching the writer's innermost open object; the
    // pointers own nothing. Copying a Both would leave these pointers and the writer aimed at the
    // source's members.
    std::vector<ZOT_ConfigObj*> open{&root};
    std::vector<uint8_t> bytes{0xAA}; // a byte before: the writer appends
    ZOT_ConfigWriter writer{&bytes, ""};

    void Begin(const char* name) {
        open.push_back(open.back()->AddConfigObj(name));
        writer.BeginObject(name);
    }
    // Needs a matching Begin: one End too many pops the root, and the next open.back() would then
    // be undefined.
    void End() {
        open.pop_back();
        writer.EndObject();
    }
    // V is deduced once for both sides, so the casts in the callers settle which AddField overload
    // the tree and the writer each get.
    template <class V> void Field(const char* name, V value) {
        open.back()->AddField(name, value);
        writer.AddField(name, value);
    }
};

TEST(ZOT_ConfigWriter, WritesTheBytesTheCodecWritesForTheSameTree) {
    struct Case {
        const char* what;
        std::function<void(Both&)> build;
    };
    const Case cases[] = {
        {"empty root", [](Both&) {}},
        {"numbers at their ends",
         [](Both& b) {
             b.Field("min", static_cast<int32_t>(INT32_MIN));
             b.Field("minus", static_cast<int32_t>(-1));
             b.Field("u32", static_cast<uint32_t>(UINT32_MAX));
             b.Field("u64", static_cast<uint64_t>(UINT64_MAX));
             b.Field("zero", static_cast<uint32_t>(0));
         }},
        {"texts: empty, bytes, long",
         [](Both& b) {
             b.Field("", "nameless");
             b.Field("empty", "");
             // Bytes go through as they are: 0xC3 followed by '(' is not valid UTF-8.
             b.Field("odd", "\x01\xff\xc3(tab\t)");
             b.Field("long", std::string(70000, 'x').c_str());
         }},
        {"nested and empty objects, duplicate names",
         [](Both& b) {
             b.Begin("a");
             b.Field("x", "1");
             b.Begin("");
             b.End();
             b.Begin("b");
             b.Field("x", "2");
             b.Field("x", "3");
             b.End();
             b.End();
             b.Begin("a");
             b.End();
             b.Field("after", "4");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Both both;
        c.build(both);
        ASSERT_EQ(both.writer.Finish(), 1);
        // Encode appends as well, so the expected buffer starts with the same byte as Both::bytes.
        std::vector<uint8_t> expected{0xAA};
        ASSERT_EQ(ZOT_ConfigCodec::Encode(both.root, expected), 1);
        EXPECT_EQ(both.bytes, expected);
    }
}

TEST(ZOT_ConfigWriter, AWholeTreeAddedIsWrittenAsItsOwnNodes) {
    Both both;
    both.Field("before", "1");
    ZOT_ConfigObj tree("list");
    ZOT_ConfigObj* item = tree.AddConfigObj("7");
    item->AddField("Path", "/srv");
    item->AddField("Free", static_cast<uint64_t>(123));
    // The tree side gets a clone, which leaves the local tree intact for AddTree below.
    both.open.back()->AddField(tree.GetName(), tree.Clone(), 0);
    both.writer.AddTree(tree);
    both.Field("after", "2");
    ASSERT_EQ(both.writer.Finish(), 1);
    std::vector<uint8_t> expected{0xAA};
    ASSERT_EQ(ZOT_ConfigCodec::Encode(both.root, expected), 1);
    EXPECT_EQ(both.bytes, expected);
}

TEST(ZOT_ConfigWriter, RefusesWhatTheDecoderWouldRefuse) {
    struct Case {
        const char* what;
        std::function<void(ZOT_ConfigWriter&)> build;
        ZOT_CodecLimits limits;
    };
    ZOT_CodecLimits shallow;
    // Depth counts objects including the root: root, a and b make 3 against 2. Fields add no
    // level, as the accepted document at the end shows.
    shallow.maxDepth = 2;
    ZOT_CodecLimits few;
    // The root counts as a node too, so three fields make 4 against 3.
    few.maxNodes = 3;
    ZOT_CodecLimits small;
    // The 40 characters of the value use up the limit alone; the name and the framing go past it.
    small.maxBytes = 40;
    const Case cases[] = {
        {"an object left open", [](ZOT_ConfigWriter& w) { w.BeginObject("a"); }, {}},
        {"an end without its object", [](ZOT_ConfigWriter& w) { w.EndObject(); }, {}},
        {"deeper than allowed",
         [](ZOT_ConfigWriter& w) {
             w.BeginObject("a");
             w.BeginObject("b");
             w.EndObject();
             w.EndObject();
         },
         shallow},
        {"more nodes than allowed",
         [](ZOT_ConfigWriter& w) {
             for (int i = 0; i < 3; ++i)
                 w.AddField("f", "v");
         },
         few},
        {"more bytes than allowed", [](ZOT_ConfigWriter& w) { w.AddField("f", std::string(40, 'v')); },
         small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes;
        ZOT_ConfigWriter writer(&bytes, "");
        c.build(writer);
        // The building calls are not checked one by one; a bad sequence shows up here, in the
        // result of Finish.
        EXPECT_EQ(writer.Finish(c.limits), 0);
    }
    // At the limits themselves it is taken, and the decoder agrees.
    std::vector<uint8_t> bytes;
    ZOT_ConfigWriter writer(&bytes, "root");
    writer.BeginObject("a");
    writer.AddField("f", "v");
    writer.EndObject();
    ZOT_CodecLimits exact;
    exact.maxDepth = 2;
    exact.maxNodes = 3;
    ASSERT_EQ(writer.Finish(exact), 1);
    std::unique_ptr<ZOT_ConfigObj> decoded;
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &decoded, nullptr, exact), 1);
}

} // namespace
