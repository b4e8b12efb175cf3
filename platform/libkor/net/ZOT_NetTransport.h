// ZOT_NetTransport: framed messages over one TLS connection — connect with certificate pinning and the
// handshake, requests matched to their replies by sequence id, and checked file transfers.
#pragma once

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/net/ZOT_NetLink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZOT_ConfigObj;
class ZOT_Event;
class ZOT_NetFrameBudget;
class ZOT_NetMessage;
class ZOT_ProgressObj;

// Defaults of the limits both ends apply.
inline constexpr uint32_t ZOT_NET_MAX_FRAME = 64u << 20;          // body bytes of one frame
inline constexpr uint32_t ZOT_NET_PRELOGIN_MAX_FRAME = 64u << 10; // before the peer has logged in
inline constexpr uint32_t ZOT_NET_FRAME_TIMEOUT_MS = 10000;       // silence inside a started frame
inline constexpr uint32_t ZOT_NET_FRAME_DEADLINE_MS = 120000;     // a whole frame, first byte to last
inline constexpr uint32_t ZOT_NET_HANDSHAKE_TIMEOUT_MS = 10000;   // TLS handshake and hello
inline constexpr uint32_t ZOT_NET_TRANSFER_TIMEOUT_MS = 60000;    // silence during a file transfer
inline constexpr uint32_t ZOT_NET_CHUNK_SIZE = 256u << 10;        // file bytes per data frame
inline constexpr uint32_t ZOT_NET_INFINITE = 0xFFFFFFFFu;

// Ownership: the transport owns its link (the one given to the constructor, or the one Connect makes)
// and closes it when destroyed or on any error that leaves the byte stream out of step (a broken frame,
// a time-out inside a frame, a protocol fault); later calls then fail with ZOT_NET_ERR_NOT_CONNECTED.
// A wait that ends before a reply started leaves the connection usable: the late reply is discarded
// by its sequence id when the next call waits.
//
// Threads: not thread-safe. One thread at a time calls a transport (the client serialises its calls;
// the server gives each connection one thread). The accessors of the stamps and flags are plain fields.
class ZOT_NetTransport : public ZOT_Object {
public:
    // Takes over link (null for a client, which gets one from Connect).
    explicit ZOT_NetTransport(ZOT_NetLink* link = nullptr);
    ~ZOT_NetTransport() override;
    // A live connection has one owner: copying would share TLS state.
    ZOT_NetTransport(const ZOT_NetTransport&) = delete;
    ZOT_NetTransport& operator=(const ZOT_NetTransport&) = delete;

    // ---- Client ----------------------------------------------------------------------------------------
    // Connects to host:port: TCP within connectTimeoutMs (callers pass 100 or 1000; 0 means 5000,
    // 0xFFFFFFFF no limit), then TLS 1.3 and the hello within the handshake time-out. The server's
    // certificate must match the pin for host:port in the pin file (pinned now when there is none).
    // Fills the login mode and the four time stamps. 1, or 0 with *error (ZOT_NET_ERR_*).
    int Connect(const char* host, uint16_t port, uint32_t connectTimeoutMs, uint32_t* error);
    // 1 when the last Connect pinned the server's certificate (it was not known before).
    [[nodiscard]] int WasPinnedNow() const { return m_pinnedNow; }
    // Why a Connect to host:port failed with error, in words for the user; for a changed certificate
    // also which line of pinFile to remove (empty pinFile: the default one).
    static std::string DescribeConnectError(uint32_t error, const char* host, uint16_t port,
                                            const std::string& pinFile);
    // Why a call or transfer ended with error, in words for the user ("the server stopped answering").
    static const char* DescribeCallError(uint32_t error);
    // The system's error of the last download whose local file failed (ZOT_NET_ERR_FILE), 0 for none.
    [[nodiscard]] uint32_t GetLastFileError() const { return m_lastFileError; }
    // Closes the connection (nothing when there is none).
    void Disconnect();
    [[nodiscard]] int IsConnected() const { return m_link != nullptr; }
    // 1 when the server has closed its end of an idle connection (it stopped or restarted): the next call
    // would only fail. Looks without waiting; 0 without a connection.
    [[nodiscard]] int IsClosedByPeer() const;

    // Sends a message. mode 0: a new request; it gets the next sequence id, which the next
    // WaitForMessage expects. mode ZOT_NET_SEND_REPLY: a reply, sent with the message's own sequence id
    // (its request's). The message's flags are or-ed with the message control flags. 1, or 0 with
    // *status (an oversized payload gives ZOT_NET_ERR_TOO_LARGE and sends nothing).
    static constexpr uint32_t ZOT_NET_SEND_REPLY = 1;
    int SendMessage(uint32_t mode, ZOT_NetMessage* message, uint32_t* status);
    // Waits up to timeoutMs for the reply to the last request: a command frame with its sequence id.
    // Frames for other ids (late replies of calls that timed out) are discarded. On success the
    // message's name, payload, code, flags and id become the reply's. 0 with *status otherwise.
    int WaitForMessage(uint32_t timeoutMs, ZOT_NetMessage* message, uint32_t* status);

    // Copies the server file remote to the local file local. The bytes land in a file beside local that
    // is renamed over it only once size and SHA-256 match what the server announced; nothing is left
    // behind on failure. progress (optional) gets 0-100 as bytes arrive. mode: 1 (the only mode; it is
    // passed to the server, which may refuse others). 1, or 0 with *error: ZOT_NET_ERR_REMOTE_FILE when the
    // server could not read its file, ZOT_NET_ERR_FILE when the local one could not be written.
    int DownloadFile(const char* remote, const char* local, uint32_t mode, uint32_t* error,
                     ZOT_ProgressObj* progress);
    // Copies the local file to the server file remote, which the server lands the same way. The server
    // decides whether this connection may write remote (see ZOT_VirtualCmdServer::CheckFileAccess).
    int UploadFile(const char* local, const char* remote, uint32_t mode, uint32_t* error,
                   ZOT_ProgressObj* progress);

    // ---- Server side (ZOT_NetServerAgent) --------------------------------------------------------------
    // Takes over a connected link (the server's, after its TLS handshake); any previous one is closed.
    void AttachLink(std::unique_ptr<ZOT_NetLink> link);
    // Reads the client's hello and answers with the server's version, login mode, start time and a
    // random connect stamp; fills this transport's stamps the same way as the client's.
    int AcceptHello(const char* serverVersion, uint32_t loginMode, uint64_t serverStartTime,
                    uint32_t* status);
    // Reads one frame: waits up to idleTimeoutMs for its first byte (ZOT_NET_ERR_TIMEOUT, nothing
    // consumed), then allows at most the frame time-out of silence and the frame deadline in all until
    // it is complete. body grows in steps as the bytes come, never ahead of them by much, so that a
    // length announced and not sent costs little; the steps after the first are taken from the frame
    // budget, if any (ZOT_NET_ERR_TOO_LARGE and the connection closed when it has none left).
    int ReceiveFrame(uint32_t idleTimeoutMs, tagZOT_NET_FRAME_HEADER* header, std::vector<uint8_t>* body,
                     uint32_t* status);
    // Decodes a received message body into message (name, payload) with the codec limits, its nodes
    // also bounded by maxNodes (what the receiver needs of this message). A tree over a budget is
    // ZOT_NET_ERR_TOO_LARGE, logged with the budget; anything else malformed ZOT_NET_ERR_PROTOCOL.
    int DecodeMessage(const tagZOT_NET_FRAME_HEADER& header, const std::vector<uint8_t>& body,
                      ZOT_NetMessage* message, uint32_t* status, uint64_t maxNodes = UINT64_MAX);
    // Sends a frame whose body is name and payload (null: an empty tree), or encodedPayload when given
    // (the payload in the codec's form).
    int SendFrame(uint32_t code, uint32_t flags, uint32_t sequenceId, const char* name,
                  const ZOT_ConfigObj* payload, uint32_t* status,
                  const std::vector<uint8_t>* encodedPayload = nullptr);
    // Sends a frame whose header goes in frame[0..23] and whose bodyLength raw bytes follow it.
    int SendRawFrame(uint32_t code, uint32_t sequenceId, uint8_t* frame, uint32_t bodyLength,
                     uint32_t* status);

    // ---- Settings ----------------------------------------------------------------------------------------
    // The pin file (ZOT_NetPinStore); empty: ZOT_NetPinStore::GetDefaultPath().
    void SetPinFile(const std::string& path) { m_pinFile = path; }
    [[nodiscard]] const std::string& GetPinFile() const { return m_pinFile; }
    void SetHandshakeTimeout(uint32_t ms) { m_handshakeTimeoutMs = ms; }
    void SetFrameTimeout(uint32_t ms) { m_frameTimeoutMs = ms; }
    // The time one frame may take from its first byte to its last (0xFFFFFFFF: no limit).
    void SetFrameDeadline(uint32_t ms) { m_frameDeadlineMs = ms; }
    // Bytes of frames still arriving are taken from budget (not owned; shared by a server's
    // connections); null for none.
    void SetFrameBudget(ZOT_NetFrameBudget* budget) { m_frameBudget = budget; }
    // Lines about the peer's faulty frames go out only when the gate lets them (a server's limit per
    // source before the login); empty: always.
    void SetLineGate(ZOT_NetLink::LineGate gate) { m_lineGate = std::move(gate); }
    void SetTransferTimeout(uint32_t ms) { m_transferTimeoutMs = ms; }
    // Largest body accepted from the peer; also bounds what the codec encodes and decodes.
    void SetMaxFrameSize(uint32_t bytes) { m_maxFrameSize = bytes; }
    [[nodiscard]] uint32_t GetMaxFrameSize() const { return m_maxFrameSize; }
    // True when a message with this payload can be sent (SendMessage refuses the others as too large).
    [[nodiscard]] bool FitsOneMessage(const ZOT_ConfigObj& payload) const;
    void SetCodecLimits(const ZOT_CodecLimits& limits) { m_codecLimits = limits; }
    // Waits end within 100 ms once this event is set (ZOT_NET_ERR_ABORTED; not owned: the server's stop
    // event, or a client job's while it uses the connection). A wait stopped inside a frame leaves the
    // connection in step: the next wait drops the rest of that frame first.
    void SetStopEvent(ZOT_Event* event);
    [[nodiscard]] ZOT_Event* GetStopEvent() const { return m_stopEvent; }
    // Every wait ends at this point (the server's pre-login deadline); max() for none.
    void SetHardDeadline(ZOT_NetLink::Clock::time_point deadline);
    [[nodiscard]] ZOT_NetLink* GetLink() { return m_link.get(); }
    // SHA-256 of the server certificate that Connect accepted.
    [[nodiscard]] const std::string& GetPeerFingerprint() const { return m_peerFingerprint; }
    [[nodiscard]] const std::string& GetServerVersion() const { return m_serverVersion; }

    // ---- Login values of the connection ----------------------------------------------------------------
    [[nodiscard]] uint32_t GetServerLoginMode() const { return m_serverLoginMode; }
    void SetServerLoginMode(uint32_t mode) { m_serverLoginMode = mode; }
    [[nodiscard]] uint64_t GetServerStartTime() const { return m_serverStartTime; }
    void SetServerStartTime(uint64_t time) { m_serverStartTime = time; }
    // On the wire a random nonce, so that login keys and signatures differ per connection.
    [[nodiscard]] uint64_t GetServerConnectTime() const { return m_serverConnectTime; }
    void SetServerConnectTime(uint64_t time) { m_serverConnectTime = time; }
    [[nodiscard]] uint64_t GetClientStartTime() const { return m_clientStartTime; }
    void SetClientStartTime(uint64_t time) { m_clientStartTime = time; }
    [[nodiscard]] uint64_t GetClientConnectTime() const { return m_clientConnectTime; }
    void SetClientConnectTime(uint64_t time) { m_clientConnectTime = time; }
    [[nodiscard]] uint32_t GetMsgControlFlags() const { return m_msgControlFlags; }
    void SetMsgControlFlags(uint32_t flags) { m_msgControlFlags = flags; }
    // Kept for callers that set it; the transport does not retry blocks (TLS and TCP already do).
    [[nodiscard]] uint32_t GetBlockRetryCount() const { return m_blockRetryCount; }
    void SetBlockRetryCount(uint32_t count) { m_blockRetryCount = count; }

private:
    // Reads into the receive buffer; timeoutMs bounds the wait for the first byte.
    int Fill(uint32_t timeoutMs, uint32_t* status);
    // Waits for the next frame of the given sequence id (others are discarded), up to timeoutMs.
    int WaitForFrame(uint32_t sequenceId, uint32_t timeoutMs, tagZOT_NET_FRAME_HEADER* header,
                     std::vector<uint8_t>* body, uint32_t* status);
    int ClientHello(uint32_t* status);
    // Closes the link and reports code (for errors after which the stream cannot be trusted).
    int Fail(uint32_t code, uint32_t* status);
    [[nodiscard]] ZOT_CodecLimits FrameCodecLimits() const;

    std::unique_ptr<ZOT_NetLink> m_link;
    ZOT_Event* m_stopEvent = nullptr;
    ZOT_NetLink::Clock::time_point m_hardDeadline = ZOT_NetLink::Clock::time_point::max();
    uint32_t m_nextSequenceId = 1;
    uint32_t m_awaitedSequenceId = 0;
    std::string m_pinFile;
    std::string m_peerFingerprint;
    int m_pinnedNow = 0;
    std::string m_serverVersion;
    uint32_t m_handshakeTimeoutMs = ZOT_NET_HANDSHAKE_TIMEOUT_MS;
    uint32_t m_frameTimeoutMs = ZOT_NET_FRAME_TIMEOUT_MS;
    uint32_t m_frameDeadlineMs = ZOT_NET_FRAME_DEADLINE_MS;
    ZOT_NetFrameBudget* m_frameBudget = nullptr;
    ZOT_NetLink::LineGate m_lineGate;
    uint32_t m_transferTimeoutMs = ZOT_NET_TRANSFER_TIMEOUT_MS;
    uint32_t m_lastFileError = 0;
    uint32_t m_maxFrameSize = ZOT_NET_MAX_FRAME;
    ZOT_CodecLimits m_codecLimits;

    uint32_t m_serverLoginMode = 0;
    uint64_t m_serverStartTime = 0;
    uint64_t m_serverConnectTime = 0;
    uint64_t m_clientStartTime = 0;
    uint64_t m_clientConnectTime = 0;
    uint32_t m_msgControlFlags = 0;
    uint32_t m_blockRetryCount = 0;

    size_t m_skipBody = 0;          // body bytes of a frame given up on a stop, still to be dropped
    std::vector<uint8_t> m_receive; // bytes read ahead of the frame being parsed
    size_t m_receivePos = 0;
    size_t m_receiveEnd = 0;
    std::vector<uint8_t> m_send;    // reused for every framed message
    std::vector<uint8_t> m_scratch; // bodies of discarded frames
};
