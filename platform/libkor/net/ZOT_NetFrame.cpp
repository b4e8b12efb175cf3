/*
 * Converts frame headers and message bodies to bytes and back. A body is a length-prefixed name
 * followed by the tree bytes of ZOT_ConfigCodec. The functions share no state, so a receiver can
 * decode the header, peek at the name or the decoded size to choose limits, and then decode the
 * body. The three body readers repeat the same check of the name length and must stay in step.
 */
#include "libkor/net/ZOT_NetFrame.h"

#include "libkor/base/ZOT_ConfigObj.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kMagic[4] = {'T', 'R', 'V', '1'};
// One less than the 64-byte name buffers, leaving room for the terminating zero.
constexpr uint32_t kMaxName = 63;

inline void PutU32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t GetU32(const uint8_t* in) {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
    // shift into the sign bit.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

} // namespace

void ZOT_NetFrame::EncodeHeader(const tagZOT_NET_FRAME_HEADER& header, uint8_t* out) {
    memcpy(out, kMagic, 4);
    PutU32(out + 4, header.version);
    PutU32(out + 8, header.sequenceId);
    PutU32(out + 12, header.controlCode);
    PutU32(out + 16, header.controlFlags);
    PutU32(out + 20, header.bodyLength);
}

int ZOT_NetFrame::DecodeHeader(const uint8_t* data, uint32_t maxBody, tagZOT_NET_FRAME_HEADER* header,
                               uint32_t* error) {
    // Takes no length, so the caller must already have 24 bytes. Decoding into a local keeps
    // *header untouched on refusal.
    tagZOT_NET_FRAME_HEADER h;
    h.version = GetU32(data + 4);
    h.sequenceId = GetU32(data + 8);
    h.controlCode = GetU32(data + 12);
    h.controlFlags = GetU32(data + 16);
    h.bodyLength = GetU32(data + 20);
    if (memcmp(data, kMagic, 4) != 0 || h.version != ZOT_NET_PROTOCOL_VERSION) {
        if (error) *error = ZOT_NET_ERR_PROTOCOL;
        return 0;
    }
    if (h.bodyLength > maxBody) {
        if (error) *error = ZOT_NET_ERR_TOO_LARGE;
        return 0;
    }
    *header = h;
    return 1;
}

namespace {

// Appends the u32 name length and the name; false when the name is too long.
bool PutName(const char* name, std::vector<uint8_t>& out) {
    // Scanning stops at 64 bytes, so a result of 64 means too long. A null name is coded as an
    // empty one.
    const size_t nameLength = name ? strnlen(name, kMaxName + 1) : 0;
    if (nameLength > kMaxName) return false;
    const size_t start = out.size();
    out.resize(start + 4 + nameLength);
    PutU32(out.data() + start, static_cast<uint32_t>(nameLength));
    if (nameLength) memcpy(out.data() + start + 4, name, nameLength);
    return true;
}

} // namespace

int ZOT_NetFrame::EncodeBody(const char* name, const ZOT_ConfigObj& payload, std::vector<uint8_t>& out,
                             const ZOT_CodecLimits& limits) {
    const size_t start = out.size();
    if (!PutName(name, out)) return 0;
    if (!ZOT_ConfigCodec::Encode(payload, out, limits)) {
        // The name is already appended by now; this removes it along with anything the codec
        // added.
        out.resize(start);
        return 0;
    }
    return 1;
}

int ZOT_NetFrame::EncodeBody(const char* name, const std::vector<uint8_t>& encodedPayload,
                             std::vector<uint8_t>& out, const ZOT_CodecLimits& limits) {
    // Both tests come before the append, and PutName adds nothing when it fails, so out stays
    // unchanged on refusal.
    if (encodedPayload.size() > limits.maxBytes || !PutName(name, out)) return 0;
    out.insert(out.end(), encodedPayload.begin(), encodedPayload.end());
    return 1;
}

int ZOT_NetFrame::PeekName(const uint8_t* data, size_t length, char name[64]) {
    if (!data || length < 4) return 0;
    const uint32_t nameLength = GetU32(data);
    // Subtracting from length cannot wrap after the check above, whereas adding 4 to a hostile
    // length might. With length 10, a name of up to 6 bytes passes.
    if (nameLength > kMaxName || nameLength > length - 4) return 0;
    memcpy(name, data + 4, nameLength);
    name[nameLength] = '\0';
    return 1;
}

uint64_t ZOT_NetFrame::GetDecodedSize(const uint8_t* data, size_t length, const ZOT_CodecLimits& limits) {
    if (!data || length < 4) return 0;
    const uint32_t nameLength = GetU32(data);
    if (nameLength > kMaxName || nameLength > length - 4) return 0;
    return ZOT_ConfigCodec::GetDecodedSize(data + 4 + nameLength, length - 4 - nameLength, limits);
}

int ZOT_NetFrame::DecodeBody(const uint8_t* data, size_t length, char name[64], ZOT_ConfigObj* payload,
                             const ZOT_CodecLimits& limits, ZOT_CodecRefusal* refusal) {
    // Preset for the early returns below, which never reach the codec.
    if (refusal) *refusal = ZOT_CODEC_MALFORMED;
    if (!data || !payload || length < 4) return 0;
    const uint32_t nameLength = GetU32(data);
    if (nameLength > kMaxName || nameLength > length - 4) return 0;
    // Decoding goes into a separate tree, so name and payload change only after the whole body is
    // accepted.
    std::unique_ptr<ZOT_ConfigObj> tree;
    if (!ZOT_ConfigCodec::Decode(data + 4 + nameLength, length - 4 - nameLength, &tree, nullptr, limits,
                                 refusal))
        return 0;
    memcpy(name, data + 4, nameLength);
    name[nameLength] = '\0';
    payload->Clear();
    payload->TakeContent(tree.get());
    return 1;
}
