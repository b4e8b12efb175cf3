// ZOT_ConfigCodec: the length-prefixed binary form of a configuration tree, for files and the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class ZOT_ConfigObj;

// Bounds that a decoder enforces (and an encoder respects, so that it never writes what cannot be read).
// A decoded node costs 128 to 170 bytes of memory, while the smallest takes 5 bytes to encode: the nodes
// are budgeted by what the caller needs (maxNodes) and by what the input really holds (beyond the first
// freeNodes, every node must be paid for with bytesPerNode bytes of input), so that a tree holds at most
// about ten times the bytes it came from. Real trees take 18 to 30 bytes a node.
struct ZOT_CodecLimits {
    uint32_t maxDepth = 64;           // nesting of objects; the root object is at depth 1
    uint64_t maxNodes = 4000000;      // fields and objects, the root included
    uint64_t maxBytes = 256ull << 20; // size of the encoded tree
    uint32_t bytesPerNode = 16;       // input bytes each node beyond freeNodes needs; 0: no such bound
    uint64_t freeNodes = 4096;        // nodes any input may hold
};

// Why a decoder refused its input.
enum ZOT_CodecRefusal : uint32_t {
    ZOT_CODEC_OK = 0,
    ZOT_CODEC_MALFORMED = 1,      // a length, kind or count that the bytes do not bear out
    ZOT_CODEC_TOO_DEEP = 2,       // nesting beyond maxDepth
    ZOT_CODEC_TOO_MANY_NODES = 3, // more nodes than GetNodeBudget allows
    ZOT_CODEC_TOO_LARGE = 4,      // more bytes than maxBytes
};

// Format. A node is a kind byte, a u32 name length and the name bytes, then
//   kind 1 (text field with value):    u32 value length, value bytes
//   kind 2 (text field without value): nothing
//   kind 3 (object):                    u32 child count, the children
// Integers are little-endian. Names and values are raw bytes (any value, 0x01, NUL, invalid UTF-8). A
// nameless field is written with an empty name; an object's own value is not written. The root of a
// tree is always an object.
//
// Decoding trusts nothing: every length must fit in the bytes left, a child count may not promise more
// nodes than the bytes left could hold, and the limits above apply; anything else is refused.
class ZOT_ConfigCodec {
public:
    static constexpr uint8_t KIND_TEXT = 1;
    static constexpr uint8_t KIND_NO_VALUE = 2;
    static constexpr uint8_t KIND_OBJECT = 3;

    // Appends the encoding of root to out. 0 (out unchanged) when the tree exceeds the limits.
    static int Encode(const ZOT_ConfigObj& root, std::vector<uint8_t>& out,
                      const ZOT_CodecLimits& limits = {});

    // Appends to out the encoding of one object named as the first of objects, whose children are those
    // of each object in turn: trees encoded apart, joined without being decoded. Each must be an object's
    // whole encoding; 0 (out unchanged) when one is not, or for none.
    static int JoinObjects(const std::vector<const std::vector<uint8_t>*>& objects, std::vector<uint8_t>& out);
    // An object's encoding is its header (kind, name, child count) and then its children's encodings:
    // the header's size and the count of the object encoded in data. 0 when data holds no object's header.
    static int GetObjectHeader(const uint8_t* data, size_t length, size_t* size, uint32_t* count);
    // Appends the header of an object named name with count children.
    static void EncodeObjectHeader(std::string_view name, uint32_t count, std::vector<uint8_t>& out);
    // Size in bytes of root's encoding, 0 when the tree exceeds the limits.
    [[nodiscard]] static uint64_t GetEncodedSize(const ZOT_ConfigObj& root,
                                                 const ZOT_CodecLimits& limits = {});

    // Nodes, the root included, that a tree of encodedBytes may hold under limits.
    [[nodiscard]] static uint64_t GetNodeBudget(uint64_t encodedBytes, const ZOT_CodecLimits& limits = {});

    // The memory (allocator headers included) that Decode would take for the tree that fills data, found
    // by its checking pass without building a node: what a decoded tree really costs, whatever its bytes
    // are. 0 when Decode would refuse the input; *refusal (optional) then says why.
    [[nodiscard]] static uint64_t GetDecodedSize(const uint8_t* data, size_t length,
                                                 const ZOT_CodecLimits& limits = {},
                                                 ZOT_CodecRefusal* refusal = nullptr);

    // Decodes one tree from data. With consumed null the tree must fill the buffer exactly; otherwise
    // bytes may follow it and *consumed receives the tree's size (the node budget then counts every byte
    // given). On success *out owns the new root (named as encoded); on failure *out is left untouched and
    // *refusal (optional) says why.
    static int Decode(const uint8_t* data, size_t length, std::unique_ptr<ZOT_ConfigObj>* out,
                      size_t* consumed = nullptr, const ZOT_CodecLimits& limits = {},
                      ZOT_CodecRefusal* refusal = nullptr);

    // Checks the tree that fills data as Decode does, then builds only the objects named name below the
    // root (each alone, with what it holds; none inside another found one) and gives each to visit in
    // the tree's order, until visit returns false. A cheap look at a few parts of a large tree. 0 when
    // Decode would refuse the input (nothing visited then).
    static int VisitObjects(const uint8_t* data, size_t length, std::string_view name,
                            const std::function<bool(const ZOT_ConfigObj&)>& visit,
                            const ZOT_CodecLimits& limits = {}, ZOT_CodecRefusal* refusal = nullptr);
};
