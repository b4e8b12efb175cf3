/*
 * Checks the codec that turns configuration trees into length-prefixed bytes and back. Small
 * helpers write the format by hand, so expected bytes and malformed inputs do not depend on the
 * encoder under test. The first tests cover layout and round trips, and the later ones cover
 * refusals: truncation, false lengths and counts, and limits on depth, nodes and bytes. Heap use
 * is measured around decoding, because an input must not obtain memory by claims its bytes do not
 * back. The rest covers visiting objects by name, random damage and joining separate encodings.
 */
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include "common/CraftedConfigFile.h"
#include "common/HeapCounter.h"
#include "common/PeakRss.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Heap a decoded tree may take per encoded byte: the smallest node (a field without name or value) is
// five bytes and becomes a field object with its list links.
constexpr int64_t kHeapPerInputByte = 64;

// Writes the lowest byte first on any machine: 0x01020304 becomes 04 03 02 01.
void PutU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The length goes first and no terminator follows, so "xy" becomes 02 00 00 00 78 79 and a text
// may contain zero bytes.
void PutText(Bytes& out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A chain of nested objects: levels objects in all, the innermost holding one field.
Bytes NestedBytes(uint32_t levels) {
    // A parent is written before its children and has no end marker, so nesting is plain
    // appending. Each level takes 10 bytes (kind, five for the name, four for the child count) and
    // the leaf 14, so two levels make 34 bytes.
    Bytes out;
    for (uint32_t i = 0; i < levels; ++i) {
        out.push_back(3);
        PutText(out, "o");
        PutU32(out, 1);
    }
    out.push_back(1);
    PutText(out, "leaf");
    PutText(out, "v");
    return out;
}

// Builds as objects the tree that NestedBytes writes as bytes. The root is the first level, so the
// loop starts at 1; the returned root owns the chain and inner merely points into it.
std::unique_ptr<ZOT_ConfigObj> Nested(uint32_t levels) {
    auto root = std::make_unique<ZOT_ConfigObj>("o");
    ZOT_ConfigObj* inner = root.get();
    for (uint32_t i = 1; i < levels; ++i)
        inner = inner->AddConfigObj("o");
    inner->AddField("leaf", "v");
    return root;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The result can
// therefore be null after a failure, and callers check it before use.
std::unique_ptr<ZOT_ConfigObj> RoundTrip(const ZOT_ConfigObj& tree) {
    Bytes bytes;
    EXPECT_EQ(ZOT_ConfigCodec::Encode(tree, bytes), 1);
    EXPECT_EQ(bytes.size(), ZOT_ConfigCodec::GetEncodedSize(tree));
    std::unique_ptr<ZOT_ConfigObj> back;
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &back), 1);
    return back;
}

TEST(ZOT_ConfigCodec, ByteLayout) {
    ZOT_ConfigObj root("R");
    root.AddField("a", "xy");
    ZOT_Field* bare = nullptr;
    root.AddField("b", &bare, 1, 0);
    root.AddConfigObj("c");
    // Kind 3 is an object, followed by its name and child count; kind 1 is a field with a value;
    // kind 2 is a field that ends after its name. Here that gives 10 + 12 + 6 + 10 = 38 bytes.
    Bytes expected;
    expected.push_back(3);
    PutText(expected, "R");
    PutU32(expected, 3);
    expected.push_back(1);
    PutText(expected, "a");
    PutText(expected, "xy");
    expected.push_back(2);
    PutText(expected, "b");
    expected.push_back(3);
    PutText(expected, "c");
    PutU32(expected, 0);
    Bytes bytes = {0xAA}; // Encode appends
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, bytes), 1);
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.end()), expected);
    EXPECT_EQ(bytes[0], 0xAA);
}

TEST(ZOT_ConfigCodec, ValuesRoundTripByteForByte) {
    struct Case {
        const char* what;
        std::string name;
        std::string value;
        bool hasValue;
    };
    // The name with 0x01 is split into two literals because a hex escape takes every hex digit
    // after it, and the b would become part of the number. Names and values with zero bytes are
    // built with explicit lengths for a similar reason.
    const std::vector<Case> cases = {
        {"plain", "name", "value", true},
        {"0x01 inside",
         "a\x01"
         "b",
         "\x01\x01\x01", true},
        {"0xFF", "\xff", "\xff\xfe\xfd", true},
        {"invalid UTF-8", "\xc3\x28", "\xe2\x82\x28\x80", true},
        {"NUL inside", std::string("n\0m", 3), std::string("\0\0x", 3), true},
        {"empty value", "e", "", true},
        {"no value", "n", "", false},
        {"empty name", "", "v", true},
        {"long", std::string(70000, 'n'), std::string(300000, 'v'), true},
    };
    ZOT_ConfigObj root("root");
    for (const Case& c : cases) {
        ZOT_Field* field = nullptr;
        // The field is created bare and filled afterwards, so a name can hold zero bytes and a
        // case without a value stays without one. An empty value and no value must remain
        // distinct.
        ASSERT_EQ(root.AddField(nullptr, &field, 1, 0), 1);
        field->SetName(std::string_view(c.name));
        if (c.hasValue) field->SetValue(c.value.data(), static_cast<uint32_t>(c.value.size()));
    }
    std::unique_ptr<ZOT_ConfigObj> back = RoundTrip(root);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->IsEqual(&root), 1);
    // Cases and decoded fields are walked in step, so this also checks that the order of fields is
    // kept.
    const ZOT_Field* field = back->GetHead();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(std::string(field->GetNameView()), c.name);
        EXPECT_EQ(field->HasValue(), c.hasValue);
        EXPECT_EQ(std::string(field->GetValueView()), c.value);
        EXPECT_EQ(field->GetParent(), back.get());
        field = field->GetNext();
    }
}

TEST(ZOT_ConfigCodec, DeepAndWideTrees) {
    // 64 nested objects are the deepest tree; one more is refused both ways.
    std::unique_ptr<ZOT_ConfigObj> deep = Nested(64);
    std::unique_ptr<ZOT_ConfigObj> back = RoundTrip(*deep);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->IsEqual(deep.get()), 1);
    // The count takes in the 64 objects, root included, and the one leaf.
    EXPECT_EQ(back->GetTotalFieldCount(), 65u);

    std::unique_ptr<ZOT_ConfigObj> tooDeep = Nested(65);
    // The bytes already present show that a refused Encode leaves its output as it was.
    Bytes bytes = {1, 2};
    EXPECT_EQ(ZOT_ConfigCodec::Encode(*tooDeep, bytes), 0);
    EXPECT_EQ(bytes, (Bytes{1, 2}));
    const Bytes deep64 = NestedBytes(64);
    const Bytes deep65 = NestedBytes(65);
    std::unique_ptr<ZOT_ConfigObj> decoded;
    EXPECT_EQ(ZOT_ConfigCodec::Decode(deep64.data(), deep64.size(), &decoded), 1);
    // Emptied first, so that the null check below speaks for the refused call and not for the tree
    // decoded before it.
    decoded.reset();
    EXPECT_EQ(ZOT_ConfigCodec::Decode(deep65.data(), deep65.size(), &decoded), 0);
    EXPECT_EQ(decoded, nullptr);

    ZOT_ConfigObj wide("wide");
    // Siblings add no depth, so a very wide tree is not stopped by the depth limit.
    for (uint32_t i = 0; i < 100000; ++i)
        wide.AddField(std::to_string(i).c_str(), i);
    back = RoundTrip(wide);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFieldCount(), 100000u);
    EXPECT_EQ(back->IsEqual(&wide), 1);
}

TEST(ZOT_ConfigCodec, EveryTruncationIsRefused) {
    ZOT_ConfigObj root("root");
    root.AddField("a", "1");
    ZOT_Field* bare = nullptr;
    root.AddField("b", &bare, 1, 0);
    root.AddConfigObj("c")->AddField("d", "");
    Bytes bytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, bytes), 1);
    for (size_t length = 0; length < bytes.size(); ++length) {
        Bytes cut(bytes.begin(), bytes.begin() + length); // exact size, so ASan sees any over-read
        std::unique_ptr<ZOT_ConfigObj> out;
        EXPECT_EQ(ZOT_ConfigCodec::Decode(cut.data(), cut.size(), &out), 0) << length;
        // Passing consumed permits bytes after the tree but does not excuse missing ones, so both
        // forms must refuse every cut.
        size_t consumed = 0;
        EXPECT_EQ(ZOT_ConfigCodec::Decode(cut.data(), cut.size(), &out, &consumed), 0) << length;
    }
}

TEST(ZOT_ConfigCodec, TrailingBytesAndPrefixDecoding) {
    ZOT_ConfigObj root("root");
    root.AddField("a", "1");
    Bytes bytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, bytes), 1);
    const size_t size = bytes.size();
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, bytes), 1); // two trees back to back
    std::unique_ptr<ZOT_ConfigObj> out;
    // Without consumed the input must be exactly one tree, so the second copy makes it invalid.
    // With consumed the first tree is decoded and its length reported, which is where the next one
    // starts.
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out), 0);
    size_t consumed = 0;
    ASSERT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out, &consumed), 1);
    EXPECT_EQ(consumed, size);
    ASSERT_EQ(ZOT_ConfigCodec::Decode(bytes.data() + consumed, bytes.size() - consumed, &out), 1);
    EXPECT_EQ(out->IsEqual(&root), 1);
}

TEST(ZOT_ConfigCodec, MalformedInputTable) {
    // Writes a root header with whatever child count is asked for, and nothing checks it against
    // what follows. The cases below append too little or the wrong thing.
    auto root = [](uint32_t count) {
        Bytes b;
        b.push_back(3);
        PutText(b, "r");
        PutU32(b, count);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.push_back(1);
        PutText(b, "r");
        PutText(b, "v");
        cases.push_back({"root is a field", b});
    }
    {
        Bytes b = root(1);
        b.push_back(4);
        PutText(b, "x");
        cases.push_back({"unknown kind", b});
    }
    {
        Bytes b = root(1);
        b.push_back(0);
        PutText(b, "x");
        cases.push_back({"kind 0", b});
    }
    {
        Bytes b = root(1);
        b.push_back(1);
        // The largest 32-bit length with one byte behind it: adding it to a position in 32 bits
        // would wrap round to a small number and seem to fit.
        PutU32(b, 0xFFFFFFFFu);
        b.push_back('x');
        cases.push_back({"name length beyond the end", b});
    }
    {
        Bytes b = root(1);
        b.push_back(1);
        PutText(b, "x");
        // Claims two bytes and supplies one, the narrowest miss.
        PutU32(b, 2);
        b.push_back('v');
        cases.push_back({"value length beyond the end", b});
    }
    {
        // At five bytes for the smallest node, this count would need 1.25 GiB of input, yet six
        // bytes follow. The claim must be refused and not used to reserve memory.
        Bytes b = root(0x10000000u);
        b.push_back(2);
        PutText(b, "x");
        cases.push_back({"child count beyond what the bytes can hold", b});
    }
    {
        Bytes b = root(2);
        b.push_back(2);
        PutText(b, "x");
        cases.push_back({"fewer children than promised", b});
    }
    {
        Bytes b = root(1);
        b.push_back(3);
        PutText(b, "c");
        // The same false claim one level down, so a check made for the root alone would not catch
        // it.
        PutU32(b, 0xFFFFFFFFu);
        cases.push_back({"nested count lies", b});
    }
    cases.push_back({"empty", Bytes()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZOT_ConfigObj> out;
        EXPECT_EQ(ZOT_ConfigCodec::Decode(c.bytes.data(), c.bytes.size(), &out), 0);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(ZOT_ConfigCodec, LimitsApplyBothWays) {
    ZOT_ConfigObj root("root");
    for (int i = 0; i < 10; ++i)
        root.AddField("f", "0123456789");
    Bytes bytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, bytes), 1);
    std::unique_ptr<ZOT_ConfigObj> out;

    ZOT_CodecLimits nodes;
    nodes.maxNodes = 10; // the root and ten fields make eleven
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out, nullptr, nodes), 0);
    Bytes again;
    // The encoder counts nodes the same way, so it cannot produce bytes that a reader with the
    // same limits would reject.
    EXPECT_EQ(ZOT_ConfigCodec::Encode(root, again, nodes), 0);
    nodes.maxNodes = 11;
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out, nullptr, nodes), 1);

    ZOT_CodecLimits size;
    // The byte limit is inclusive. The root takes 13 bytes and each field 20, 213 in all, so 212
    // is refused and 213 accepted.
    size.maxBytes = bytes.size() - 1;
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out, nullptr, size), 0);
    EXPECT_EQ(ZOT_ConfigCodec::Encode(root, again, size), 0);
    EXPECT_TRUE(again.empty());
    size.maxBytes = bytes.size();
    EXPECT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out, nullptr, size), 1);
}

using test_files::TinyNodes;

// Nodes are paid for by the bytes they come in: past the free ones, 16 bytes a node. The encoder
// refuses what the decoder would, and what a refusal cost is only the check.
TEST(ZOT_ConfigCodec, NodesArePaidForByTheInput) {
    const ZOT_CodecLimits limits;
    // The largest count of 5-byte fields within the budget: count + 1 <= free + (9 + 5 count) / 16.
    uint32_t fit = 0;
    // Tries fit + 1 fields, which make fit + 2 nodes with the root; the nameless root takes 9
    // bytes. With 100 free nodes and 16 bytes a node, 144 fields pass (145 <= 100 + 729 / 16 =
    // 145) and 145 fail (146 > 145). One more field adds a node but at most one to the rounded
    // budget, so nothing fits again after the first failure. The 64-bit product cannot overflow.
    while (fit + 2 <= limits.freeNodes + (9 + 5 * uint64_t(fit + 1)) / limits.bytesPerNode)
        ++fit;
    struct Case {
        const char* what;
        Bytes bytes;
        int decodes;
        ZOT_CodecRefusal refusal;
    };
    // Kind, two lengths, a four-letter name and a three-letter value add up to 16 bytes, so each
    // field pays for its own node and the total may go far past the free ones.
    ZOT_ConfigObj paid("paid");
    for (int i = 0; i < 100000; ++i)
        paid.AddField("Flds", "abc"); // 16 bytes each
    Bytes paidBytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(paid, paidBytes), 1);
    const Case cases[] = {
        {"tiny fields up to the budget", TinyNodes(fit), 1, ZOT_CODEC_OK},
        {"one tiny field more", TinyNodes(fit + 1), 0, ZOT_CODEC_TOO_MANY_NODES},
        {"a million tiny fields", TinyNodes(1000000), 0, ZOT_CODEC_TOO_MANY_NODES},
        {"100,000 fields of 16 bytes", paidBytes, 1, ZOT_CODEC_OK},
        {"nested past the depth", NestedBytes(limits.maxDepth + 1), 0, ZOT_CODEC_TOO_DEEP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZOT_ConfigObj> out;
        // Starts at a value that no case expects, so a Decode that failed to set it would be
        // noticed.
        ZOT_CodecRefusal refusal = ZOT_CODEC_MALFORMED;
        int64_t peak = 0;
        int decoded = 0;
        {
            // The scope surrounds the Decode call alone, and the peak is read before it closes, so
            // encoding back further down is not counted.
            heap_counter::PeakScope scope;
            decoded =
                ZOT_ConfigCodec::Decode(c.bytes.data(), c.bytes.size(), &out, nullptr, limits, &refusal);
            peak = scope.PeakAbove();
        }
        EXPECT_EQ(decoded, c.decodes);
        EXPECT_EQ(refusal, c.refusal);
        if (!decoded) {
            // Nodes must be counted before they are built; building even part of a million fields
            // before refusing would go far over this bound.
            EXPECT_LT(peak, 4096) << "a refused input built nodes";
            continue;
        }
        // What decodes encodes back, under the same limits.
        Bytes again;
        EXPECT_EQ(ZOT_ConfigCodec::Encode(*out, again, limits), 1);
        EXPECT_EQ(again, c.bytes);
    }
    // The encoder does not write what the decoder would refuse: one bare field more than fits.
    std::unique_ptr<ZOT_ConfigObj> tiny;
    const Bytes fitting = TinyNodes(fit);
    ASSERT_EQ(ZOT_ConfigCodec::Decode(fitting.data(), fitting.size(), &tiny), 1);
    ZOT_Field* bare = nullptr;
    // An empty name and no value give the same five-byte field as the others, which takes the tree
    // just over its budget.
    ASSERT_EQ(tiny->AddField("", &bare, 1, 0), 1);
    Bytes bytes;
    EXPECT_EQ(ZOT_ConfigCodec::Encode(*tiny, bytes), 0);
    EXPECT_TRUE(bytes.empty());
    // A tree that Encode refuses has an encoded size of 0.
    EXPECT_EQ(ZOT_ConfigCodec::GetEncodedSize(*tiny), 0u);
}

// A 20 MB body of the smallest nodes: refused, at no cost beyond its bytes (peak resident set measured).
TEST(ZOT_ConfigCodec, OversizedTreeCostsNoMemory) {
    // At five bytes a node this is about 20,000,000 bytes, just above the 19,922,944 asserted
    // below.
    const Bytes bytes = TinyNodes(4000000 - 1); // four million nodes with the root: the old ceiling
    ASSERT_GT(bytes.size(), 19u << 20);
    const peak_rss::Result r = peak_rss::Measure([&] {
        std::unique_ptr<ZOT_ConfigObj> out;
        ZOT_CodecRefusal refusal = ZOT_CODEC_OK;
        const int decoded = ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out, nullptr, {}, &refusal);
        // The outcome travels back as one number. Adding 10 keeps refusal codes apart from the 1
        // that stands for a successful decode.
        return decoded ? 1 : static_cast<int>(refusal) + 10;
    });
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.value, ZOT_CODEC_TOO_MANY_NODES + 10);
    EXPECT_LT(r.heapAbove, 64 << 10);
    // The resident set is judged only where its figure means something; the heap bound above holds
    // in every build.
    if (peak_rss::kMeaningful) {
        EXPECT_LT(r.rssAbove, 2 << 20);
    }
    RecordProperty("peak_rss_above_bytes", std::to_string(r.rssAbove));
    printf("20 MB of tiny nodes: peak RSS +%lld KiB, heap +%lld KiB\n",
           static_cast<long long>(r.rssAbove >> 10), static_cast<long long>(r.heapAbove >> 10));
}

// Random damage to valid encodings: decoding must either refuse or give a tree that encodes back to
// the same bytes. Run under the sanitizers, this is what shows that no input makes the decoder read out
// of bounds, leak or crash. The seed is fixed so that a failure repeats.
// Only the objects of the name asked for are built, whole, in order; the root and what lies inside a
// found one are not visited on their own; input Decode refuses visits nothing.
TEST(ZOT_ConfigCodec, VisitObjectsBuildsOnlyTheNamedOnes) {
    // The name S is given to the root, a child, an object inside that child, one two levels down,
    // an empty object and a plain field, so each rule about what is visited has a node that would
    // break it.
    ZOT_ConfigObj root("S");
    root.AddField("a", "1");
    ZOT_ConfigObj* first = root.AddConfigObj("S");
    first->AddField("k", "first");
    first->AddConfigObj("S")->AddField("k", "inner"); // inside a found one
    ZOT_ConfigObj* deep = root.AddConfigObj("x")->AddConfigObj("y")->AddConfigObj("S");
    deep->AddField("k", "deep");
    root.AddConfigObj("S"); // empty
    root.AddField("S", "a field, not an object");
    Bytes bytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, bytes), 1);

    std::vector<std::string> seen;
    // Records name, value of k and field count. The first entry reads S:first:2 because the object
    // nested in it counts as a field, though it gets no visit of its own; the empty object leaves
    // value empty and gives S::0.
    auto collect = [&](const ZOT_ConfigObj& found) {
        std::string value;
        found.GetField("k", &value);
        seen.push_back(std::string(found.GetName()) + ":" + value + ":" +
                       std::to_string(found.GetFieldCount()));
        return true;
    };
    ASSERT_EQ(ZOT_ConfigCodec::VisitObjects(bytes.data(), bytes.size(), "S", collect), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"S:first:2", "S:deep:1", "S::0"}));

    // The callback still records the object but returns false, which ends the walk. Stopping early
    // is no error, so the result stays 1.
    seen.clear();
    ASSERT_EQ(
        ZOT_ConfigCodec::VisitObjects(bytes.data(), bytes.size(), "S",
                                      [&](const ZOT_ConfigObj& found) { return collect(found) && false; }),
        1);
    EXPECT_EQ(seen.size(), 1u) << "visit asked to stop";

    // Just the last byte is missing, so complete objects named S come before the damage. They must
    // not be visited, which means the whole input is checked before the first callback.
    const Bytes cut(bytes.begin(), bytes.end() - 1);
    const Bytes tooDeep = NestedBytes(65);
    for (const Bytes* refused : {&cut, &tooDeep}) {
        seen.clear();
        EXPECT_EQ(ZOT_ConfigCodec::VisitObjects(refused->data(), refused->size(), "S", collect), 0);
        // The objects in the nested input are called o, so this name would find some if the depth
        // were not checked first.
        EXPECT_EQ(ZOT_ConfigCodec::VisitObjects(refused->data(), refused->size(), "o", collect), 0);
        EXPECT_TRUE(seen.empty());
    }
}

TEST(ZOT_ConfigCodec, RandomMutationsNeverCrash) {
    std::vector<Bytes> seeds;
    {
        ZOT_ConfigObj root("root");
        root.AddField("name", "value");
        ZOT_Field* bare = nullptr;
        root.AddField("bare", &bare, 1, 0);
        ZOT_ConfigObj* child = root.AddConfigObj("child");
        child->AddField("x", "\x01\xff");
        child->AddConfigObj("inner")->AddField("y", uint32_t(7));
        root.AddConfigObj("empty");
        seeds.emplace_back();
        ZOT_ConfigCodec::Encode(root, seeds.back());
    }
    // One level below the deepest tree allowed, so the undamaged seed is valid yet sits close to
    // the limit.
    seeds.push_back(NestedBytes(63));
    std::mt19937 random(20240611);
    int accepted = 0;
    int64_t worstPeak = 0; // heap bytes per input byte, in 1/16
    for (int iteration = 0; iteration < 20000; ++iteration) {
        Bytes bytes = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // A cut can leave nothing, and the remainder by a size of zero would be undefined, so
        // editing ends there.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 2:
                // Keeps the first at bytes, which may be none.
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
                break;
            default: // a plausible small or huge length
                // Overwrites up to four bytes, the width of a length or count, each with 0xFF or a
                // number from 0 to 7.
                for (size_t i = at; i < bytes.size() && i < at + 4; ++i)
                    bytes[i] = (random() % 2) ? 0xFF : static_cast<uint8_t>(random() % 8);
            }
        }
        std::unique_ptr<ZOT_ConfigObj> out;
        heap_counter::PeakScope scope;
        const int decoded = ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &out);
        // A tree costs memory by the bytes it really holds: no length or count claim is allocated for.
        const int64_t peak = scope.PeakAbove();
        // Kept in sixteenths because the division is on integers: a peak of 3200 for 99 bytes
        // gives 51200 / 100 = 512, or 32 heap bytes per input byte. The added 1 avoids dividing by
        // zero when the input was cut to nothing.
        worstPeak = std::max(worstPeak, peak * 16 / static_cast<int64_t>(bytes.size() + 1));
        // An input of 100 bytes may use 10496 bytes; the fixed part covers small inputs, down to
        // an empty one.
        ASSERT_LT(peak, kHeapPerInputByte * static_cast<int64_t>(bytes.size()) + 4096) << bytes.size();
        if (decoded == 1) {
            ++accepted;
            Bytes again;
            ASSERT_EQ(ZOT_ConfigCodec::Encode(*out, again), 1);
            // Whatever is accepted must come back byte for byte, so a tree has one encoding and
            // the decoder may not quietly tolerate a variant.
            ASSERT_EQ(again, bytes);
        }
    }
    EXPECT_GT(accepted, 0); // some mutations (inside values) stay valid
    RecordProperty("WorstHeapPerInputByteX16", std::to_string(worstPeak));
}

} // namespace

// Objects encoded apart join into the encoding of one object holding all their children, in order; an
// input that is no object's encoding is refused and out stays as it was.
TEST(ZOT_ConfigCodec, ObjectsEncodedApartJoinIntoOne) {
    // The joined object takes its name from the first input, so whole is called Root and the name
    // Other disappears. The empty object placed between the two adds no children.
    ZOT_ConfigObj first("Root"), second("Other"), empty("Empty"), whole("Root");
    first.AddField("a", "1");
    first.AddConfigObj("list")->AddField("x", "y");
    second.AddField("b", "");
    second.AddConfigObj("more");
    whole.AddField("a", "1");
    whole.AddConfigObj("list")->AddField("x", "y");
    whole.AddField("b", "");
    whole.AddConfigObj("more");
    std::vector<uint8_t> one, two, none, expected;
    ASSERT_TRUE(ZOT_ConfigCodec::Encode(first, one));
    ASSERT_TRUE(ZOT_ConfigCodec::Encode(second, two));
    ASSERT_TRUE(ZOT_ConfigCodec::Encode(empty, none));
    ASSERT_TRUE(ZOT_ConfigCodec::Encode(whole, expected));
    // The byte already there must survive, since joining appends; the comparison below skips it.
    std::vector<uint8_t> joined{7};
    ASSERT_TRUE(ZOT_ConfigCodec::JoinObjects({&one, &none, &two}, joined));
    EXPECT_EQ(std::vector<uint8_t>(joined.begin() + 1, joined.end()), expected);

    std::vector<uint8_t> field;
    ASSERT_TRUE(ZOT_ConfigCodec::Encode(first, field));
    // The first byte is the kind, so this turns the root from an object into a field and leaves
    // everything after it alone.
    field[0] = ZOT_ConfigCodec::KIND_TEXT;
    // Six bytes hold the kind, the name's length and one letter of the name, so the cut falls
    // inside the name.
    const std::vector<uint8_t> cut(one.begin(), one.begin() + 6);
    // The cast gives both list elements the same pointer type, which the loop needs because field
    // is not const and cut is.
    for (const std::vector<uint8_t>* bad : {static_cast<const std::vector<uint8_t>*>(&field), &cut}) {
        std::vector<uint8_t> out{7};
        // A good input stands before the bad one, so out would show its children if anything were
        // written before all inputs had been checked.
        EXPECT_FALSE(ZOT_ConfigCodec::JoinObjects({&one, bad}, out));
        EXPECT_EQ(out, std::vector<uint8_t>{7});
    }
    std::vector<uint8_t> out;
    // With no inputs there is no first object to name the result, and the call is refused.
    EXPECT_FALSE(ZOT_ConfigCodec::JoinObjects({}, out));
}
