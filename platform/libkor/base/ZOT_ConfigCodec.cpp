#include "libkor/base/ZOT_ConfigCodec.h"

#include "libkor/base/ZOT_ByteCoding.h"

#include "libkor/base/ZOT_ConfigObj.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace {

// ---- Encoding -------------------------------------------------------------------------------------

// Size of the children of obj; false when a limit is passed.
bool MeasureChildren(const ZOT_ConfigObj& obj, uint32_t depth, const ZOT_CodecLimits& limits, uint64_t* size,
                     uint64_t* nodes) {
    for (const ZOT_Field* field = obj.GetHead(); field; field = field->GetNext()) {
        if (++*nodes > limits.maxNodes) return false;
        *size += 5 + field->GetNameLength();
        if (field->IsConfigObj()) {
            if (depth + 1 > limits.maxDepth) return false;
            *size += 4;
            if (!MeasureChildren(*static_cast<const ZOT_ConfigObj*>(field), depth + 1, limits, size, nodes))
                return false;
        } else if (field->HasValue()) {
            *size += 4 + uint64_t(field->GetValueLength());
        }
    }
    return *size <= limits.maxBytes;
}

inline uint8_t* PutBytes(uint8_t* out, std::string_view bytes) {
    if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

uint8_t* WriteNode(const ZOT_Field& field, uint8_t* out) {
    const bool object = field.IsConfigObj();
    *out++ = object ? ZOT_ConfigCodec::KIND_OBJECT
                    : (field.HasValue() ? ZOT_ConfigCodec::KIND_TEXT : ZOT_ConfigCodec::KIND_NO_VALUE);
    out = ZOT_PutU32(out, field.GetNameLength());
    out = PutBytes(out, field.GetNameView());
    if (object) {
        const auto& obj = static_cast<const ZOT_ConfigObj&>(field);
        out = ZOT_PutU32(out, obj.GetFieldCount());
        for (const ZOT_Field* child = obj.GetHead(); child; child = child->GetNext())
            out = WriteNode(*child, out);
    } else if (field.HasValue()) {
        out = ZOT_PutU32(out, field.GetValueLength());
        out = PutBytes(out, field.GetValueView());
    }
    return out;
}

// ---- Decoding -------------------------------------------------------------------------------------

// Smallest node: a kind byte and a name length.
constexpr size_t kMinNodeSize = 5;

// What a block of bytes takes from the allocator: its 8-byte header, in 16-byte steps, 32 at the least.
constexpr uint64_t HeapBytes(uint64_t bytes) {
    return std::max<uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
}

// A name or value of a decoded node: kept in the text's own buffer up to 15 bytes (the standard library's
// inline capacity), else on the heap with its terminator.
uint64_t TextBytes(size_t length) {
    return length <= 15 ? 0 : HeapBytes(uint64_t(length) + 1);
}

// The memory one decoded node takes: itself, its name and its value.
uint64_t NodeBytes(uint8_t kind, size_t nameLength, size_t valueLength) {
    return HeapBytes(kind == ZOT_ConfigCodec::KIND_OBJECT ? sizeof(ZOT_ConfigObj) : sizeof(ZOT_Field)) +
           TextBytes(nameLength) + TextBytes(valueLength);
}

// Reads a tree in two passes: the first checks every length, kind, depth and the node budget without
// allocating anything, so that a refused input costs no memory, and adds up what the nodes will take;
// the second builds the nodes.
struct Decoder {
    const uint8_t* pos;
    const uint8_t* end;
    uint64_t nodes;
    uint64_t maxNodes; // the budget for this input
    const ZOT_CodecLimits& limits;
    ZOT_CodecRefusal refusal = ZOT_CODEC_MALFORMED;
    uint64_t memory = 0; // of the nodes the first pass checked

    size_t Left() const { return static_cast<size_t>(end - pos); }

    bool ReadU32(uint32_t* value) {
        if (Left() < 4) return false;
        *value = ZOT_GetU32(pos);
        pos += 4;
        return true;
    }

    bool ReadBytes(std::string_view* bytes) {
        uint32_t length = 0;
        if (!ReadU32(&length) || length > Left()) return false;
        *bytes = std::string_view(reinterpret_cast<const char*>(pos), length);
        pos += length;
        return true;
    }

    // First pass: checks count children of an object at the given depth.
    bool CheckChildren(uint32_t count, uint32_t depth) {
        for (uint32_t i = 0; i < count; ++i) {
            if (Left() < kMinNodeSize) return false;
            if (++nodes > maxNodes) {
                refusal = ZOT_CODEC_TOO_MANY_NODES;
                return false;
            }
            const uint8_t kind = *pos++;
            std::string_view name, value;
            if (!ReadBytes(&name)) return false;
            if (kind == ZOT_ConfigCodec::KIND_TEXT && !ReadBytes(&value)) return false;
            memory += NodeBytes(kind, name.size(), value.size());
            if (kind == ZOT_ConfigCodec::KIND_OBJECT) {
                uint32_t childCount = 0;
                if (depth + 1 > limits.maxDepth) {
                    refusal = ZOT_CODEC_TOO_DEEP;
                    return false;
                }
                if (!ReadU32(&childCount) || childCount > Left() / kMinNodeSize ||
                    !CheckChildren(childCount, depth + 1))
                    return false;
            } else if (kind != ZOT_ConfigCodec::KIND_TEXT && kind != ZOT_ConfigCodec::KIND_NO_VALUE) {
                return false;
            }
        }
        return true;
    }

    // Second pass, over bytes the first pass accepted: reads count children into obj.
    void ReadChildren(ZOT_ConfigObj* obj, uint32_t count) {
        ZOT_FieldList* children = obj->GetFieldList();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t kind = *pos++;
            std::string_view name;
            ReadBytes(&name);
            if (kind == ZOT_ConfigCodec::KIND_OBJECT) {
                uint32_t childCount = 0;
                ReadU32(&childCount);
                auto* child = new ZOT_ConfigObj(name, obj);
                children->AddItemToTail(child);
                ReadChildren(child, childCount);
            } else {
                auto* field = new ZOT_Field(name, obj);
                if (kind == ZOT_ConfigCodec::KIND_TEXT) {
                    std::string_view value;
                    ReadBytes(&value);
                    field->SetValue(value.data(), static_cast<uint32_t>(value.size()));
                }
                children->AddItemToTail(field);
            }
        }
    }

    // Second pass without building the tree: each object named wanted (with what it holds) is built
    // alone and given to visit; the rest is stepped over. false when visit says stop.
    bool VisitChildren(uint32_t count, std::string_view wanted,
                       const std::function<bool(const ZOT_ConfigObj&)>& visit) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t kind = *pos++;
            std::string_view name;
            ReadBytes(&name);
            if (kind == ZOT_ConfigCodec::KIND_OBJECT) {
                uint32_t childCount = 0;
                ReadU32(&childCount);
                if (name != wanted) {
                    if (!VisitChildren(childCount, wanted, visit)) return false;
                    continue;
                }
                ZOT_ConfigObj found(name, nullptr);
                ReadChildren(&found, childCount);
                if (!visit(found)) return false;
            } else if (kind == ZOT_ConfigCodec::KIND_TEXT) {
                std::string_view value;
                ReadBytes(&value);
            }
        }
        return true;
    }
};

// The first pass over a tree at data: 1 with the decoder after it and the root's name and child count.
int CheckTree(const uint8_t* data, size_t length, size_t* consumed, const ZOT_CodecLimits& limits,
              ZOT_CodecRefusal* refusal, Decoder* decoder, std::string_view* name, uint32_t* count) {
    *refusal = ZOT_CODEC_MALFORMED;
    if (!data || limits.maxDepth < 1 || limits.maxNodes < 1) return 0;
    if (length > limits.maxBytes) {
        *refusal = ZOT_CODEC_TOO_LARGE;
        return 0;
    }
    if (decoder->Left() < kMinNodeSize || *decoder->pos++ != ZOT_ConfigCodec::KIND_OBJECT ||
        !decoder->ReadBytes(name) || !decoder->ReadU32(count) || *count > decoder->Left() / kMinNodeSize)
        return 0;
    decoder->memory = NodeBytes(ZOT_ConfigCodec::KIND_OBJECT, name->size(), 0);
    if (!decoder->CheckChildren(*count, 1)) {
        *refusal = decoder->refusal;
        return 0;
    }
    const size_t used = static_cast<size_t>(decoder->pos - data);
    if (consumed)
        *consumed = used;
    else if (used != length)
        return 0;
    *refusal = ZOT_CODEC_OK;
    return 1;
}

} // namespace

uint64_t ZOT_ConfigCodec::GetNodeBudget(uint64_t encodedBytes, const ZOT_CodecLimits& limits) {
    if (limits.bytesPerNode == 0) return limits.maxNodes;
    const uint64_t paid = encodedBytes / limits.bytesPerNode;
    return std::min(limits.maxNodes, limits.freeNodes + paid);
}

uint64_t ZOT_ConfigCodec::GetEncodedSize(const ZOT_ConfigObj& root, const ZOT_CodecLimits& limits) {
    uint64_t size = 9 + uint64_t(root.GetNameLength());
    uint64_t nodes = 1;
    if (limits.maxDepth < 1 || nodes > limits.maxNodes || !MeasureChildren(root, 1, limits, &size, &nodes))
        return 0;
    // Never written: what the decoder would refuse for holding more nodes than its bytes pay for.
    if (nodes > GetNodeBudget(size, limits)) return 0;
    return size <= limits.maxBytes ? size : 0;
}

int ZOT_ConfigCodec::Encode(const ZOT_ConfigObj& root, std::vector<uint8_t>& out,
                            const ZOT_CodecLimits& limits) {
    const uint64_t size = GetEncodedSize(root, limits);
    if (size == 0) return 0;
    const size_t start = out.size();
    out.resize(start + size);
    uint8_t* end = WriteNode(root, out.data() + start);
    if (end == out.data() + out.size()) return 1;
    out.resize(start); // the measure and the write disagree: keep out as it was
    return 0;
}

int ZOT_ConfigCodec::GetObjectHeader(const uint8_t* data, size_t length, size_t* size, uint32_t* count) {
    // Kind, name length, name, child count; the children follow to the end.
    if (!data || length < 9 || data[0] != KIND_OBJECT) return 0;
    const uint32_t nameLength = ZOT_GetU32(data + 1);
    if (length - 9 < nameLength) return 0;
    *size = 9 + static_cast<size_t>(nameLength);
    *count = ZOT_GetU32(data + 5 + nameLength);
    return 1;
}

void ZOT_ConfigCodec::EncodeObjectHeader(std::string_view name, uint32_t count, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + 9 + name.size());
    uint8_t* at = out.data() + start;
    *at++ = KIND_OBJECT;
    at = ZOT_PutU32(at, static_cast<uint32_t>(name.size()));
    at = PutBytes(at, name);
    ZOT_PutU32(at, count);
}

int ZOT_ConfigCodec::JoinObjects(const std::vector<const std::vector<uint8_t>*>& objects,
                                 std::vector<uint8_t>& out) {
    auto header = [](const std::vector<uint8_t>& object, size_t* size, uint32_t* count) {
        return GetObjectHeader(object.data(), object.size(), size, count) != 0;
    };
    if (objects.empty()) return 0;
    uint64_t children = 0;
    size_t bytes = 0;
    for (const std::vector<uint8_t>* object : objects) {
        size_t size = 0;
        uint32_t count = 0;
        if (!object || !header(*object, &size, &count)) return 0;
        children += count;
        bytes += object->size() - size;
    }
    size_t first = 0;
    uint32_t count = 0;
    header(*objects[0], &first, &count);
    if (children > UINT32_MAX) return 0;
    const size_t start = out.size();
    out.resize(start + first + bytes);
    uint8_t* at = out.data() + start;
    memcpy(at, objects[0]->data(), first - 4);
    at = ZOT_PutU32(at + first - 4, static_cast<uint32_t>(children));
    for (const std::vector<uint8_t>* object : objects) {
        size_t size = 0;
        header(*object, &size, &count);
        if (object->size() > size) memcpy(at, object->data() + size, object->size() - size);
        at += object->size() - size;
    }
    return 1;
}

uint64_t ZOT_ConfigCodec::GetDecodedSize(const uint8_t* data, size_t length, const ZOT_CodecLimits& limits,
                                         ZOT_CodecRefusal* refusal) {
    ZOT_CodecRefusal localRefusal = ZOT_CODEC_OK;
    if (refusal) *refusal = ZOT_CODEC_MALFORMED;
    if (!data) return 0;
    Decoder decoder{data, data + length, 1, GetNodeBudget(length, limits), limits};
    std::string_view name;
    uint32_t count = 0;
    if (!CheckTree(data, length, nullptr, limits, refusal ? refusal : &localRefusal, &decoder, &name, &count))
        return 0;
    return decoder.memory;
}

int ZOT_ConfigCodec::Decode(const uint8_t* data, size_t length, std::unique_ptr<ZOT_ConfigObj>* out,
                            size_t* consumed, const ZOT_CodecLimits& limits, ZOT_CodecRefusal* refusal) {
    ZOT_CodecRefusal localRefusal = ZOT_CODEC_OK;
    if (!refusal) refusal = &localRefusal;
    *refusal = ZOT_CODEC_MALFORMED;
    if (!data || !out) return 0;
    Decoder decoder{data, data + length, 1, GetNodeBudget(length, limits), limits};
    std::string_view name;
    uint32_t count = 0;
    const uint8_t* start = data;
    if (!CheckTree(data, length, consumed, limits, refusal, &decoder, &name, &count)) return 0;
    // The children follow the root's kind, name and count.
    auto root = std::make_unique<ZOT_ConfigObj>(name, nullptr);
    decoder.pos = start + 1 + 4 + name.size() + 4;
    decoder.ReadChildren(root.get(), count);
    *out = std::move(root);
    return 1;
}

int ZOT_ConfigCodec::VisitObjects(const uint8_t* data, size_t length, std::string_view name,
                                  const std::function<bool(const ZOT_ConfigObj&)>& visit,
                                  const ZOT_CodecLimits& limits, ZOT_CodecRefusal* refusal) {
    ZOT_CodecRefusal localRefusal = ZOT_CODEC_OK;
    if (!refusal) refusal = &localRefusal;
    *refusal = ZOT_CODEC_MALFORMED;
    if (!data || !visit) return 0;
    Decoder decoder{data, data + length, 1, GetNodeBudget(length, limits), limits};
    std::string_view rootName;
    uint32_t count = 0;
    if (!CheckTree(data, length, nullptr, limits, refusal, &decoder, &rootName, &count)) return 0;
    decoder.pos = data + 1 + 4 + rootName.size() + 4;
    decoder.VisitChildren(count, name, visit);
    return 1;
}
