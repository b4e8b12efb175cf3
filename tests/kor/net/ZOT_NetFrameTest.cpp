/*
 * Checks the wire format in both directions: a fixed-size header that announces the body's length,
 * then a body holding a length-prefixed command name and an encoded ZOT_ConfigObj tree. Valid
 * frames have to come back with the same values, while malformed ones have to be refused with the
 * right error and without touching the caller's payload. The last test damages a whole frame at
 * random and decodes it as a receiver would, header first and then the body within the bytes that
 * are there.
 */
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds header bytes with a chosen magic. The magic is copied in after EncodeHeader because that
// call writes its own, and the copy has to win for the wrong-magic case. No body follows, so
// length is only a claim.
std::vector<uint8_t> Header(const char* magic, uint32_t version, uint32_t length) {
    std::vector<uint8_t> bytes(ZOT_NET_HEADER_SIZE);
    tagZOT_NET_FRAME_HEADER header;
    header.version = version;
    header.sequenceId = 7;
    header.controlCode = 1;
    header.controlFlags = 0x55;
    header.bodyLength = length;
    ZOT_NetFrame::EncodeHeader(header, bytes.data());
    memcpy(bytes.data(), magic, 4);
    return bytes;
}

} // namespace

// The limit passed to DecodeHeader is inclusive: with 100, a body of 100 is taken and one of 101
// refused. The length 0xFFFFFFFF is there for arithmetic that wraps, since adding a header size to
// it in 32 bits would give a small number that passes the limit.
TEST(ZOT_NetFrameTest, HeaderRoundTripAndRefusals) {
    tagZOT_NET_FRAME_HEADER header;
    uint32_t error = 0;
    std::vector<uint8_t> good = Header("TRV1", 1, 100);
    ASSERT_EQ(ZOT_NetFrame::DecodeHeader(good.data(), 100, &header, &error), 1);
    EXPECT_EQ(header.sequenceId, 7u);
    EXPECT_EQ(header.controlCode, 1u);
    EXPECT_EQ(header.controlFlags, 0x55u);
    EXPECT_EQ(header.bodyLength, 100u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t error;
    } cases[] = {
        {"wrong magic", Header("TRV2", 1, 10), ZOT_NET_ERR_PROTOCOL},
        {"other version", Header("TRV1", 2, 10), ZOT_NET_ERR_PROTOCOL},
        {"body over the limit", Header("TRV1", 1, 101), ZOT_NET_ERR_TOO_LARGE},
        {"length near 4 GiB", Header("TRV1", 1, 0xFFFFFFFFu), ZOT_NET_ERR_TOO_LARGE},
    };
    for (const Case& c : cases) {
        // Cleared so that a code left by the previous case cannot satisfy this one.
        error = 0;
        EXPECT_EQ(ZOT_NetFrame::DecodeHeader(c.bytes.data(), 100, &header, &error), 0) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ZOT_NetFrameTest, BodyRoundTripKeepsNameFieldsAndBytes) {
    ZOT_ConfigObj payload("");
    // The explicit length keeps the bytes after the embedded zero; built from the literal alone,
    // the string would end at "a".
    const std::string binary("a\0b\x01\xff", 5);
    payload.AddField("Text", binary);
    payload.AddConfigObj("Child")->AddField("Id", uint32_t(42));
    std::vector<uint8_t> body;
    ASSERT_EQ(ZOT_NetFrame::EncodeBody("GetCommandObj", payload, body, {}), 1);

    // The root's own name is not taken from the body: the receiving object keeps the one it was
    // made with.
    ZOT_ConfigObj decoded("kept");
    char name[64];
    ASSERT_EQ(ZOT_NetFrame::DecodeBody(body.data(), body.size(), name, &decoded, {}), 1);
    EXPECT_STREQ(name, "GetCommandObj");
    EXPECT_STREQ(decoded.GetName(), "kept");
    std::string text;
    ASSERT_EQ(decoded.GetField("Text", &text), 1);
    EXPECT_EQ(text, binary);
    ZOT_ConfigObj* child = nullptr;
    uint32_t id = 0;
    ASSERT_EQ(decoded.GetField("Child", &child), 1);
    ASSERT_EQ(child->GetField("Id", &id), 1);
    EXPECT_EQ(id, 42u);
}

TEST(ZOT_NetFrameTest, BodyRefusals) {
    ZOT_ConfigObj payload("");
    payload.AddField("A", "1");
    std::vector<uint8_t> good;
    ASSERT_EQ(ZOT_NetFrame::EncodeBody("Name", payload, good, {}), 1);

    std::vector<uint8_t> longName;
    // A name has at most 63 characters, so that it fits a 64-byte buffer with its terminator. 64
    // is the first length refused, and nothing is written to the output.
    EXPECT_EQ(ZOT_NetFrame::EncodeBody(std::string(64, 'n').c_str(), payload, longName, {}), 0);
    EXPECT_TRUE(longName.empty());

    ZOT_ConfigObj deep("");
    ZOT_ConfigObj* node = &deep;
    for (int k = 0; k < 10; ++k)
        node = node->AddConfigObj("d");
    ZOT_CodecLimits shallow;
    shallow.maxDepth = 5;
    std::vector<uint8_t> deepBody;
    EXPECT_EQ(ZOT_NetFrame::EncodeBody("Deep", deep, deepBody, shallow), 0);

    std::vector<uint8_t> nameTooLong = good;
    // The first byte is the low byte of the name's length, 4 for "Name". 64 is one over the
    // longest name allowed.
    nameTooLong[0] = 64;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> nameBeyondEnd = good;
    // 60 is within the 63 allowed, so only the check against the end of the body can refuse it.
    nameBeyondEnd[0] = 60;
    std::vector<uint8_t> encodedDeep;
    // The same ten-level tree encodes under the default limits, which shows that the decoder
    // applies its own depth limit of 5 and does not rely on the sender's.
    ASSERT_EQ(ZOT_NetFrame::EncodeBody("Deep", deep, encodedDeep, {}), 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ZOT_CodecLimits limits;
    } cases[] = {
        {"name length over 63", nameTooLong, {}},
        {"name runs past the end", nameBeyondEnd, {}},
        {"truncated tree", truncated, {}},
        {"bytes after the tree", trailing, {}},
        {"deeper than the limit", encodedDeep, shallow},
        {"shorter than a length", std::vector<uint8_t>{1, 0}, {}},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj out("");
        // A marker field: it would be gone if the decoder cleared or filled the payload before it
        // had accepted the whole body.
        out.AddField("Before", "x");
        char name[64];
        EXPECT_EQ(ZOT_NetFrame::DecodeBody(c.bytes.data(), c.bytes.size(), name, &out, c.limits), 0)
            << c.what;
        EXPECT_EQ(out.IsFieldExists("Before"), 1) << c.what << ": a refused body must leave the payload";
    }
}

// Random damage to a valid frame must be refused or decoded within bounds, never read out of range
// (the sanitizer builds catch that).
TEST(ZOT_NetFrameTest, RandomMutationsNeverCrash) {
    ZOT_ConfigObj payload("");
    for (int k = 0; k < 8; ++k) {
        ZOT_ConfigObj* child = payload.AddConfigObj("Item");
        child->AddField("Id", uint32_t(k));
        child->AddField("Name", std::string(k * 3, 'x'));
    }
    // EncodeBody appends, so the header's space is set aside first and filled in once the body's
    // size is known.
    std::vector<uint8_t> frame(ZOT_NET_HEADER_SIZE);
    ASSERT_EQ(ZOT_NetFrame::EncodeBody("Echo", payload, frame, {}), 1);
    tagZOT_NET_FRAME_HEADER header;
    header.bodyLength = static_cast<uint32_t>(frame.size() - ZOT_NET_HEADER_SIZE);
    ZOT_NetFrame::EncodeHeader(header, frame.data());

    // The fixed seed gives the same sequence of edits on every run, so a failing round can be
    // repeated.
    std::mt19937 random(1234);
    ZOT_CodecLimits limits;
    limits.maxNodes = 1000;
    limits.maxBytes = 1 << 16;
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes = frame;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes.erase(bytes.begin() + static_cast<long>(at), bytes.end());
                break;
            default:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            // A cut can leave fewer bytes than a header, even none. Padding with zeros gives
            // DecodeHeader a full header to read and keeps the modulo by bytes.size() above from
            // dividing by zero on the next edit.
            if (bytes.size() < ZOT_NET_HEADER_SIZE) bytes.resize(ZOT_NET_HEADER_SIZE, 0);
        }
        tagZOT_NET_FRAME_HEADER h;
        uint32_t error = 0;
        if (!ZOT_NetFrame::DecodeHeader(bytes.data(), 1 << 16, &h, &error)) continue;
        const size_t available = bytes.size() - ZOT_NET_HEADER_SIZE;
        // After a cut the header may announce more than is left: if it says 200 and 150 remain,
        // the body is decoded from 150. Without this the test itself would pass a length beyond
        // the buffer.
        const size_t length = std::min<size_t>(h.bodyLength, available);
        ZOT_ConfigObj out("");
        char name[64];
        if (ZOT_NetFrame::DecodeBody(bytes.data() + ZOT_NET_HEADER_SIZE, length, name, &out, limits)) {
            ++decoded;
            ASSERT_LT(strlen(name), 64u);
        }
    }
    EXPECT_GT(decoded, 0) << "some single-byte changes (inside values) must still decode";
}
