// ZOT_NetFrame: the frame of the control protocol — header layout, control codes, error codes, and the
// bounded coding of a message body (name and one configuration tree).
#pragma once

#include "libkor/base/ZOT_ConfigCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ZOT_ConfigObj;

// Header, 24 bytes, integers little-endian:
//   0 magic "TRV1" | 4 version | 8 sequence id | 12 control code | 16 control flags | 20 body length
inline constexpr size_t ZOT_NET_HEADER_SIZE = 24;
inline constexpr uint32_t ZOT_NET_PROTOCOL_VERSION = 1;

// Control codes. 1 carries an operation (request and its reply); 2 to 10 are the transport's own
// messages (ZOT_NetServerAgent::IsInternalCommand).
enum : uint32_t {
    ZOT_NET_CODE_COMMAND = 1,
    ZOT_NET_CODE_HELLO = 2,       // client -> server: versions and the client's time stamps
    ZOT_NET_CODE_HELLO_REPLY = 3, // server -> client: version, login mode, the server's time stamps
    ZOT_NET_CODE_FILE_GET = 4,    // download request
    ZOT_NET_CODE_FILE_PUT = 5,    // upload request
    ZOT_NET_CODE_FILE_ACK = 6,    // "OK" (with "Size") or "ERR" (with "Error") for a get or a put
    ZOT_NET_CODE_FILE_DATA = 7,   // raw chunk bytes, no name and no tree
    ZOT_NET_CODE_FILE_END = 8,    // end of the chunks: "OK" with "Size" and "Sha256", or "ERR"
    ZOT_NET_CODE_FILE_RESULT = 9, // the server's verdict on an upload
    ZOT_NET_CODE_BYE = 10,        // reserved: a peer closing on purpose
};

// Error and status codes of the transport (what SendMessage, WaitForMessage, Connect and the transfers
// write to their status out-value). 0 means no error.
enum : uint32_t {
    ZOT_NET_ERR_NONE = 0,
    ZOT_NET_ERR_RESOLVE = 30001,       // the host name does not resolve
    ZOT_NET_ERR_CONNECT = 30002,       // no TCP connection (refused, unreachable)
    ZOT_NET_ERR_TIMEOUT = 30003,       // the wait ended before the peer answered
    ZOT_NET_ERR_TLS = 30004,           // TLS handshake or record failure
    ZOT_NET_ERR_PIN_CHANGED = 30005,   // the server's certificate differs from the pinned one
    ZOT_NET_ERR_CLOSED = 30006,        // the peer closed the connection
    ZOT_NET_ERR_PROTOCOL = 30007,      // a frame or message the protocol does not allow
    ZOT_NET_ERR_TOO_LARGE = 30008,     // a frame or tree over the limits
    ZOT_NET_ERR_REFUSED = 30009,       // the server refused the transfer (no right, no such file)
    ZOT_NET_ERR_FILE = 30010,          // a local file could not be read or written
    ZOT_NET_ERR_CHECKSUM = 30011,      // a transfer's size or SHA-256 did not match
    ZOT_NET_ERR_NOT_CONNECTED = 30012, // the transport has no connection
    ZOT_NET_ERR_ABORTED = 30013,       // the owner's stop event ended the wait
    ZOT_NET_ERR_PIN_STORE = 30014,     // the pin file could not be read or written
    ZOT_NET_ERR_INVALID = 30015,       // an argument the call cannot use
    // The server could not read the file it was asked for (missing, unreadable, or a read that broke
    // off). A client-side status: the server's refusal itself carries ZOT_NET_ERR_FILE.
    ZOT_NET_ERR_REMOTE_FILE = 30016,
    // The server refused the connection: it holds as many from this address as it allows.
    ZOT_NET_ERR_SOURCE_LIMIT = 30017,
};

struct tagZOT_NET_FRAME_HEADER {
    uint32_t version = ZOT_NET_PROTOCOL_VERSION;
    uint32_t sequenceId = 0;
    uint32_t controlCode = 0;
    uint32_t controlFlags = 0;
    uint32_t bodyLength = 0;
};

class ZOT_NetFrame {
public:
    // Writes the 24 header bytes to out.
    static void EncodeHeader(const tagZOT_NET_FRAME_HEADER& header, uint8_t* out);
    // Reads a header: 1, or 0 for a wrong magic or version, or a body longer than maxBody.
    static int DecodeHeader(const uint8_t* data, uint32_t maxBody, tagZOT_NET_FRAME_HEADER* header,
                            uint32_t* error);

    // Appends a message body: u32 name length, the name (at most 63 bytes), the payload's tree.
    // 0 (out unchanged) when the name is too long or the tree exceeds the limits.
    static int EncodeBody(const char* name, const ZOT_ConfigObj& payload, std::vector<uint8_t>& out,
                          const ZOT_CodecLimits& limits);
    // The same with the payload already encoded (ZOT_ConfigCodec's form): 0 (out unchanged) when the name
    // is too long or the payload is larger than limits.maxBytes.
    static int EncodeBody(const char* name, const std::vector<uint8_t>& encodedPayload,
                          std::vector<uint8_t>& out, const ZOT_CodecLimits& limits);
    // Reads a message body that fills data exactly: name into name (capacity 64), the tree's children
    // into payload (its own name stays). 0 leaves payload as it was; *refusal (optional) says why.
    static int DecodeBody(const uint8_t* data, size_t length, char name[64], ZOT_ConfigObj* payload,
                          const ZOT_CodecLimits& limits, ZOT_CodecRefusal* refusal = nullptr);
    // The memory the body's tree takes once decoded (ZOT_ConfigCodec::GetDecodedSize); 0 when DecodeBody
    // would refuse the body.
    [[nodiscard]] static uint64_t GetDecodedSize(const uint8_t* data, size_t length,
                                                 const ZOT_CodecLimits& limits);
    // Reads only the name of a message body (capacity 64), so that a receiver can pick the budget of
    // its tree. 0 when the body is too short for it.
    static int PeekName(const uint8_t* data, size_t length, char name[64]);
};
