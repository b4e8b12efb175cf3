// ZOT_ConfigWriter: writes the codec form of a configuration tree (ZOT_ConfigCodec) straight into bytes,
// node by node, for answers built often enough that making and freeing the tree would cost more than
// the bytes themselves.
#pragma once

#include "libkor/base/ZOT_ConfigCodec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ZOT_ConfigObj;

// Appends to the caller's vector the bytes ZOT_ConfigCodec::Encode writes for the same tree: the root
// object, then the fields and objects in the order they are added, with numbers written as
// ZOT_ConfigObj::AddField writes them. An object's child count is patched in when it ends. Finish tells
// whether the result is one the decoder takes (every object ended, within the limits); after a 0 the
// bytes must not be sent. Not thread-safe.
class ZOT_ConfigWriter {
public:
    // Starts the root object named rootName at the end of out (kept by reference, not owned).
    ZOT_ConfigWriter(std::vector<uint8_t>* out, std::string_view rootName);
    ZOT_ConfigWriter(const ZOT_ConfigWriter&) = delete;
    ZOT_ConfigWriter& operator=(const ZOT_ConfigWriter&) = delete;

    void BeginObject(std::string_view name);
    void EndObject();
    // A text field with its value (an empty value is a value).
    void AddField(std::string_view name, std::string_view text);
    void AddField(std::string_view name, int32_t value);
    void AddField(std::string_view name, uint32_t value);
    void AddField(std::string_view name, uint64_t value);
    // A whole tree as one child of the open object, under its own name.
    void AddTree(const ZOT_ConfigObj& tree);

    // Ends the root. 1 when every object was ended and the tree is within limits; 0 otherwise.
    int Finish(const ZOT_CodecLimits& limits = {});

private:
    void PutNode(uint8_t kind, std::string_view name);
    void PutU32(uint32_t value);
    void PutBytes(std::string_view bytes);
    void CountChild();

    std::vector<uint8_t>* m_out;
    size_t m_start;
    // Offsets of the open objects' child counts, and the counts so far.
    struct Open {
        size_t countAt;
        uint32_t children;
    };
    std::vector<Open> m_open;
    uint32_t m_maxDepth = 1;
    uint64_t m_nodes = 1;
    bool m_broken = false; // a length a u32 cannot say, or an EndObject without its object
};
