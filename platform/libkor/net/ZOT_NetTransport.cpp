/*
 * Carries frames, messages and file transfers over one TLS link, for the client and the server
 * side. Connect checks the server's certificate against the pin file and runs ClientHello, which
 * AcceptHello answers; after that SendMessage and WaitForMessage exchange commands, while
 * DownloadFile and UploadFile run whole transfers. All reading goes through ReceiveFrame, with
 * WaitForFrame picking out the frames of one sequence id. The methods share the rule that the
 * stream stays in step: a fault that leaves a frame half read or half written drops the link
 * through Fail, and other faults keep it.
 */
#include "libkor/net/ZOT_NetTransport.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrameBudget.h"
#include "libkor/net/ZOT_NetHashPipe.h"
#include "libkor/net/ZOT_NetLandingFile.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_NetPinStore.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_ProgressObj.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Has to hold at least one whole frame header, because ReceiveFrame decodes the header in place
// from this buffer.
constexpr size_t kReceiveBuffer = 64u << 10;
constexpr size_t kKeptBuffer = 1u << 20; // larger message buffers are released after use
constexpr size_t kFrameStep = 64u << 10; // first room given to a frame body

// The client's start stamp: when this process first used the network.
uint64_t ClientStartTime() {
    // Set once by the first call, so all transports of the process report the same start.
    static const uint64_t start = ZOT_GetAbsTime();
    return start;
}

uint32_t ProgressPercent(uint64_t done, uint64_t total) {
    // Rounds down, so 199 of 200 gives 99 and 100 appears just when the work is complete. An empty
    // file counts as done, which also avoids a division by zero.
    return total == 0 ? 100u : static_cast<uint32_t>(done * 100 / total);
}

} // namespace

// Takes ownership of the link. It may be null, in which case Connect or AttachLink brings one
// later.
ZOT_NetTransport::ZOT_NetTransport(ZOT_NetLink* link) : m_link(link) {
    m_receive.resize(kReceiveBuffer);
}

ZOT_NetTransport::~ZOT_NetTransport() = default;

void ZOT_NetTransport::Disconnect() {
    m_link.reset();
    // Unread bytes and the rest still to be skipped belong to the old stream; kept, they would be
    // taken for the beginning of the next one.
    m_receivePos = m_receiveEnd = 0;
    m_skipBody = 0;
}

int ZOT_NetTransport::IsClosedByPeer() const {
    if (!m_link) return 0;
    pollfd peer{m_link->GetFd(), POLLRDHUP, 0};
    // A time-out of 0 makes this a look and not a wait, and it takes no bytes from the stream.
    // Without a link, or with nothing to report, the answer is 0.
    if (poll(&peer, 1, 0) <= 0) return 0;
    return (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

void ZOT_NetTransport::AttachLink(std::unique_ptr<ZOT_NetLink> link) {
    Disconnect();
    m_link = std::move(link);
    if (m_link) {
        // Hands on what was set while there was no link. A null link is allowed and merely
        // disconnects.
        m_link->SetStopEvent(m_stopEvent);
        m_link->SetHardDeadline(m_hardDeadline);
    }
}

void ZOT_NetTransport::SetStopEvent(ZOT_Event* event) {
    m_stopEvent = event;
    if (m_link) m_link->SetStopEvent(event);
}

void ZOT_NetTransport::SetHardDeadline(ZOT_NetLink::Clock::time_point deadline) {
    // Remembered as well as passed on, so that a link attached later gets the same deadline.
    m_hardDeadline = deadline;
    if (m_link) m_link->SetHardDeadline(deadline);
}

// Ends a call whose connection cannot go on: stores the code, drops the link and returns 0, so
// that callers can write "return Fail(...)". The code comes in by value, which lets them pass
// *status together with status.
int ZOT_NetTransport::Fail(uint32_t code, uint32_t* status) {
    if (status) *status = code;
    Disconnect();
    return 0;
}

ZOT_CodecLimits ZOT_NetTransport::FrameCodecLimits() const {
    ZOT_CodecLimits limits = m_codecLimits;
    // The name and its length take at most 67 bytes of the body.
    limits.maxBytes = std::min<uint64_t>(limits.maxBytes, m_maxFrameSize > 67 ? m_maxFrameSize - 67 : 0);
    return limits;
}

bool ZOT_NetTransport::FitsOneMessage(const ZOT_ConfigObj& payload) const {
    // Uses the limits SendFrame encodes with, so a caller can ask before sending; an encoded size
    // of 0 stands for a payload over them.
    return ZOT_ConfigCodec::GetEncodedSize(payload, FrameCodecLimits()) != 0;
}

// ---- Connect and hello ---------------------------------------------------------------------------------

std::string ZOT_NetTransport::DescribeConnectError(uint32_t error, const char* host, uint16_t port,
                                                   const std::string& pinFile) {
    // An empty name means the default file, as in Connect, so the text names the file that was
    // really consulted as long as the caller passes the same setting.
    const std::string pins = pinFile.empty() ? ZOT_NetPinStore::GetDefaultPath() : pinFile;
    switch (error) {
    case ZOT_NET_ERR_RESOLVE:
        return "unknown host";
    case ZOT_NET_ERR_CONNECT:
        return "connection refused or no route to the host";
    case ZOT_NET_ERR_TIMEOUT:
        return "no answer in time";
    case ZOT_NET_ERR_TLS:
        return "the secure connection could not be set up";
    case ZOT_NET_ERR_SOURCE_LIMIT:
        return "the server holds as many connections from this address as it allows; close some and try "
               "again";
    case ZOT_NET_ERR_PIN_CHANGED:
        return "the server's certificate has changed. If it was renewed on purpose, remove the line that "
               "begins with \"" +
               ZOT_NetPinStore::KeyOf(host, port) + "\" from " + pins + " and connect again";
    case ZOT_NET_ERR_PIN_STORE: {
        const std::string why = ZOT_NetPinStore::GetLastFailure(pins);
        return "the file of known servers " + pins + " cannot be read or written" +
               (why.empty() ? "" : ": " + why);
    }
    case ZOT_NET_ERR_PROTOCOL:
    case ZOT_NET_ERR_CLOSED:
        return "the server did not answer as expected, or closed the connection";
    default:
        return "error " + std::to_string(error);
    }
}

const char* ZOT_NetTransport::DescribeCallError(uint32_t error) {
    switch (error) {
    case ZOT_NET_ERR_TIMEOUT:
        return "the server stopped answering";
    case ZOT_NET_ERR_CLOSED:
    case ZOT_NET_ERR_NOT_CONNECTED:
    case ZOT_NET_ERR_TLS:
        return "the connection to the server was lost";
    case ZOT_NET_ERR_ABORTED:
        return "cancelled";
    case ZOT_NET_ERR_REFUSED:
        return "the server refused it";
    // The local side of a transfer. DownloadFile turns the server's own file fault into
    // ZOT_NET_ERR_REMOTE_FILE, so that the user is not sent to look at the wrong machine.
    case ZOT_NET_ERR_FILE:
        return "the local file could not be written";
    case ZOT_NET_ERR_REMOTE_FILE:
        return "the server could not read its file (missing or unreadable)";
    case ZOT_NET_ERR_CHECKSUM:
        return "the file arrived damaged";
    case ZOT_NET_ERR_PROTOCOL:
    case ZOT_NET_ERR_TOO_LARGE:
        return "the server did not answer as expected";
    default:
        return "a network error";
    }
}

// Opens the link, checks the certificate and does the hello; on success the transport is ready for
// messages. An earlier connection is dropped first, and after a failure none is left.
int ZOT_NetTransport::Connect(const char* host, uint16_t port, uint32_t connectTimeoutMs, uint32_t* error) {
    uint32_t localError = 0;
    // With a stand-by variable the code can be written and read below even if the caller passed
    // null; the other methods do the same with status.
    if (!error) error = &localError;
    *error = 0;
    // Cleared before the attempt, so that after a failure it does not still tell of a server
    // pinned by an earlier call.
    m_pinnedNow = 0;
    Disconnect();
    // A connect time-out of 0 means 5000 ms.
    std::unique_ptr<ZOT_NetLink> link =
        ZOT_NetLink::Connect(host, port, connectTimeoutMs == 0 ? 5000 : connectTimeoutMs,
                             m_handshakeTimeoutMs, error, m_stopEvent);
    if (!link) {
        ZOT_REPORT(4, "ZOT_NetTransport::Connect: cannot connect to %s:%u (ERR:%u)", host ? host : "",
                   unsigned(port), *error);
        return 0;
    }
    // The certificate is judged before a single byte of ours goes to the server.
    const std::string fingerprint = link->GetPeerFingerprint();
    const std::string pinFile = m_pinFile.empty() ? ZOT_NetPinStore::GetDefaultPath() : m_pinFile;
    // On a refusal the local link goes out of scope and closes; m_link is not set, so no frame can
    // have been sent to this server.
    if (!ZOT_NetPinStore::Check(pinFile, host, port, fingerprint, error, &m_pinnedNow)) return 0;
    m_link = std::move(link);
    m_link->SetStopEvent(m_stopEvent);
    m_link->SetHardDeadline(m_hardDeadline);
    m_peerFingerprint = fingerprint;
    m_receivePos = m_receiveEnd = 0;
    if (!ClientHello(error)) {
        ZOT_REPORT(4, "ZOT_NetTransport::Connect: handshake with %s:%u failed (ERR:%u)", host, unsigned(port),
                   *error);
        // ClientHello can also fail with the link still up, for example when the reply does not
        // come in time or the user stops the wait, so the link is dropped here in any case.
        Disconnect();
        return 0;
    }
    return 1;
}

int ZOT_NetTransport::ClientHello(uint32_t* status) {
    m_clientStartTime = ClientStartTime();
    m_clientConnectTime = ZOT_GetAbsTime();
    ZOT_ConfigObj hello("");
    hello.AddField("ProtocolVersion", ZOT_NET_PROTOCOL_VERSION);
    hello.AddField("ClientStartTime", m_clientStartTime);
    hello.AddField("ClientConnectTime", m_clientConnectTime);
    // The hello goes out under sequence id 0, which SendMessage and the transfers leave out when
    // they count, and the reply is awaited under the same id.
    if (!SendFrame(ZOT_NET_CODE_HELLO, 0, 0, "Hello", &hello, status)) return 0;
    tagZOT_NET_FRAME_HEADER header;
    std::vector<uint8_t> body;
    if (!WaitForFrame(0, m_handshakeTimeoutMs, &header, &body, status)) return 0;
    ZOT_NetMessage reply;
    if (header.controlCode != ZOT_NET_CODE_HELLO_REPLY || !DecodeMessage(header, body, &reply, status))
        return Fail(ZOT_NET_ERR_PROTOCOL, status);
    const ZOT_ConfigObj* data = reply.GetData();
    uint32_t version = 0;
    char serverVersion[64] = "";
    // There is no bargaining over versions: the server's has to equal ours, and a reply that lacks
    // one of the fields fails the hello. The login mode and the two server values are kept for the
    // caller.
    if (strcmp(reply.GetCommandName(), "OK") != 0 || !data->GetField("ProtocolVersion", &version) ||
        version != ZOT_NET_PROTOCOL_VERSION || !data->GetField("LoginMode", &m_serverLoginMode) ||
        !data->GetField("ServerStartTime", &m_serverStartTime) ||
        !data->GetField("ServerConnectTime", &m_serverConnectTime) ||
        !data->GetField("ServerVersion", serverVersion, sizeof(serverVersion)))
        return Fail(ZOT_NET_ERR_PROTOCOL, status);
    m_serverVersion = serverVersion;
    return 1;
}

int ZOT_NetTransport::AcceptHello(const char* serverVersion, uint32_t loginMode, uint64_t serverStartTime,
                                  uint32_t* status) {
    tagZOT_NET_FRAME_HEADER header;
    std::vector<uint8_t> body;
    // The hello has to be the first frame of the connection; a frame of another kind ends it with
    // a protocol error.
    if (!ReceiveFrame(m_handshakeTimeoutMs, &header, &body, status)) return 0;
    ZOT_NetMessage hello;
    if (header.controlCode != ZOT_NET_CODE_HELLO || !DecodeMessage(header, body, &hello, status))
        return Fail(ZOT_NET_ERR_PROTOCOL, status);
    uint32_t version = 0;
    if (!hello.GetData()->GetField("ProtocolVersion", &version) || version != ZOT_NET_PROTOCOL_VERSION ||
        !hello.GetData()->GetField("ClientStartTime", &m_clientStartTime) ||
        !hello.GetData()->GetField("ClientConnectTime", &m_clientConnectTime))
        return Fail(ZOT_NET_ERR_PROTOCOL, status);
    m_serverLoginMode = loginMode;
    m_serverStartTime = serverStartTime;
    // Despite its name this value is not a clock reading but 64 random bits, drawn anew for each
    // connection. If the generator fails the connection is given up, since a predictable value
    // must not take its place.
    if (!ZOT_NetSha256::RandomNonce(&m_serverConnectTime)) return Fail(ZOT_NET_ERR_TLS, status);
    m_serverVersion = serverVersion ? serverVersion : "";
    ZOT_ConfigObj reply("");
    reply.AddField("ProtocolVersion", ZOT_NET_PROTOCOL_VERSION);
    reply.AddField("ServerVersion", m_serverVersion);
    reply.AddField("LoginMode", m_serverLoginMode);
    reply.AddField("ServerStartTime", m_serverStartTime);
    reply.AddField("ServerConnectTime", m_serverConnectTime);
    // The reply repeats the client's sequence id, which is what WaitForFrame on the other side
    // looks for.
    return SendFrame(ZOT_NET_CODE_HELLO_REPLY, 0, header.sequenceId, "OK", &reply, status);
}

// ---- Frames ------------------------------------------------------------------------------------------

int ZOT_NetTransport::Fill(uint32_t timeoutMs, uint32_t* status) {
    // Adds what the link has to the receive buffer, behind bytes not yet used. If none are left,
    // reading starts again at the front, without a move.
    if (m_receivePos == m_receiveEnd) m_receivePos = m_receiveEnd = 0;
    // Once the end is reached, the unused rest is moved to the front: with position 65530 and end
    // 65536, six bytes move and 65530 become free. Callers come here with less than a header
    // unread, so there is room after the move.
    if (m_receiveEnd == m_receive.size()) {
        memmove(m_receive.data(), m_receive.data() + m_receivePos, m_receiveEnd - m_receivePos);
        m_receiveEnd -= m_receivePos;
        m_receivePos = 0;
    }
    size_t got = 0;
    if (!m_link->ReadSome(m_receive.data() + m_receiveEnd, m_receive.size() - m_receiveEnd, &got, timeoutMs,
                          status))
        return 0;
    m_receiveEnd += got;
    return 1;
}

int ZOT_NetTransport::ReceiveFrame(uint32_t idleTimeoutMs, tagZOT_NET_FRAME_HEADER* header,
                                   std::vector<uint8_t>* body, uint32_t* status) {
    // Reads one frame. On 0 the link is still up if no frame had begun when the time ran out, or
    // if the wait was stopped; the next call then goes on from there. Other failures drop it.
    uint32_t localStatus = 0;
    if (!status) status = &localStatus;
    *status = 0;
    if (!m_link) {
        *status = ZOT_NET_ERR_NOT_CONNECTED;
        return 0;
    }
    using Clock = ZOT_NetLink::Clock;
    Clock::time_point frameEnd = Clock::time_point::max();
    // Called when the first byte of a frame is there, so that the quiet time before a frame does
    // not count against its deadline.
    const auto startFrame = [&] {
        if (m_frameDeadlineMs != ZOT_NET_INFINITE)
            frameEnd = Clock::now() + std::chrono::milliseconds(m_frameDeadlineMs);
    };
    // The wait allowed next inside the frame: the silence time-out, cut at the frame's deadline. False
    // once the deadline has passed (a peer that keeps sending a byte now and then never times out a
    // single wait).
    const auto stepTimeout = [&](uint32_t* timeout) {
        *timeout = m_frameTimeoutMs;
        if (frameEnd == Clock::time_point::max()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(frameEnd - Clock::now()).count();
        // The difference is cut to whole milliseconds, so less than 1 ms counts as over. With 3000
        // ms left and a silence time-out of 10000 ms, the next wait gets 3000 ms.
        if (left <= 0) {
            *status = ZOT_NET_ERR_TIMEOUT;
            return false;
        }
        *timeout = static_cast<uint32_t>(std::min<int64_t>(left, m_frameTimeoutMs));
        return true;
    };
    // Closes the connection after a wait inside the frame failed.
    const auto failInFrame = [&] {
        uint32_t suppressed = 0;
        // Only a frame that overran its deadline gets a line here; for other failures the status
        // tells the caller enough. Without a line gate the line is written each time.
        if (*status == ZOT_NET_ERR_TIMEOUT && Clock::now() >= frameEnd &&
            (!m_lineGate || m_lineGate(&suppressed)))
            ZOT_REPORT(4,
                       "ZOT_NetTransport::ReceiveFrame: a frame from %s took longer than %u ms (%u such lines "
                       "left out)",
                       m_link->GetPeerAddress().c_str(), m_frameDeadlineMs, suppressed);
        return Fail(*status, status);
    };
    uint32_t timeout = 0;

    // What is left of a frame whose reading was given up is read first and dropped.
    if (m_skipBody) {
        startFrame();
        while (m_skipBody) {
            // With 1000 bytes to drop and 300 in the buffer, 700 remain and more is read. A stop
            // keeps the remainder in m_skipBody, so the next call goes on dropping.
            const size_t buffered = std::min<size_t>(m_receiveEnd - m_receivePos, m_skipBody);
            m_receivePos += buffered;
            m_skipBody -= buffered;
            if (!m_skipBody) break;
            if (!stepTimeout(&timeout)) return failInFrame();
            if (!Fill(timeout, status)) return *status == ZOT_NET_ERR_ABORTED ? 0 : failInFrame();
        }
        // The dropped rest had its own deadline; the next frame starts with a new one.
        frameEnd = Clock::time_point::max();
    }

    // A read for the last frame may have brought bytes of this one along. Its clock then starts at
    // once and the idle time-out is not used.
    bool started = m_receiveEnd > m_receivePos;
    if (started) startFrame();
    while (m_receiveEnd - m_receivePos < ZOT_NET_HEADER_SIZE) {
        if (started && !stepTimeout(&timeout)) return failInFrame();
        if (!Fill(started ? timeout : idleTimeoutMs, status)) {
            // Nothing of a frame consumed yet: the connection is still in step. A stop keeps the part
            // of a header read so far for the next call.
            if (*status == ZOT_NET_ERR_ABORTED || (!started && *status == ZOT_NET_ERR_TIMEOUT)) return 0;
            return failInFrame();
        }
        if (!started) {
            started = true;
            startFrame();
        }
    }
    // A refused header leaves no length to rely on, so the next frame cannot be found and the link
    // is dropped.
    if (!ZOT_NetFrame::DecodeHeader(m_receive.data() + m_receivePos, m_maxFrameSize, header, status)) {
        uint32_t suppressed = 0;
        if (!m_lineGate || m_lineGate(&suppressed))
            ZOT_REPORT(4, "ZOT_NetTransport::ReceiveFrame: refused a frame from %s (ERR:%u; %u such lines left out)",
                       m_link->GetPeerAddress().c_str(), *status, suppressed);
        return Fail(*status, status);
    }
    m_receivePos += ZOT_NET_HEADER_SIZE;

    // The body is given room a step ahead of the bytes that came, each step the size of all before it,
    // so that it never holds much more than twice what the peer really sent. The first step is free
    // (like the receive buffer, it is bounded by the number of connections), so that ordinary requests
    // pass however much larger frames hold; every later one is taken from the budget.
    struct Charge {
        ZOT_NetFrameBudget* budget;
        uint64_t taken = 0;
        ~Charge() {
            if (budget && taken) budget->Give(taken);
        }
    } charge{m_frameBudget};
    const size_t length = header->bodyLength;
    size_t room = 0;
    size_t done = 0;
    while (done < length) {
        if (done == room) {
            // A body of 300000 bytes gets room for 65536, 131072, 262144 and then 300000 bytes.
            // The first step is free; the later ones take 65536, 131072 and 37856 bytes from the
            // budget, 234464 together.
            const size_t next = std::min(length, std::max(kFrameStep, 2 * room));
            if (room && m_frameBudget && !m_frameBudget->Take(next - room)) {
                ZOT_REPORT(4,
                           "ZOT_NetTransport::ReceiveFrame: frames in progress hold %" PRIu64
                           " bytes, the budget is %" PRIu64 "; connection with %s closed",
                           m_frameBudget->GetHeld(), m_frameBudget->GetLimit(),
                           m_link->GetPeerAddress().c_str());
                // The rest of the body is still on its way, and reading it away could take as long
                // as the peer likes, so the link is dropped.
                return Fail(ZOT_NET_ERR_TOO_LARGE, status);
            }
            if (room) charge.taken += next - room;
            room = next;
            // The vector may be larger already from an earlier frame; it is cut to the exact
            // length after the loop.
            if (body->size() < room) body->resize(room);
        }
        // Buffered bytes are used up first. The bound room - done leaves those of the next frame
        // in the buffer, and the direct read below asks for no more than this body either.
        const size_t buffered = std::min(m_receiveEnd - m_receivePos, room - done);
        if (buffered) {
            memcpy(body->data() + done, m_receive.data() + m_receivePos, buffered);
            m_receivePos += buffered;
            done += buffered;
            continue;
        }
        size_t got = 0;
        if (!stepTimeout(&timeout)) return failInFrame();
        if (!m_link->ReadSome(body->data() + done, room - done, &got, timeout, status)) {
            // Stopped inside the body (a user's cancel): the rest of it is dropped by the next call, so
            // the connection stays in step without waiting for a peer that may have stalled.
            if (*status == ZOT_NET_ERR_ABORTED) {
                // Stopped after 400 of 1000 bytes, 600 are left to drop. The receive buffer is
                // empty at this point, so done covers what has arrived.
                m_skipBody = length - done;
                return 0;
            }
            return failInFrame();
        }
        done += got;
    }
    body->resize(length);
    return 1;
}

int ZOT_NetTransport::WaitForFrame(uint32_t sequenceId, uint32_t timeoutMs, tagZOT_NET_FRAME_HEADER* header,
                                   std::vector<uint8_t>* body, uint32_t* status) {
    // Worked out once for the whole call, so that discarded frames do not lengthen the wait.
    const auto deadline = timeoutMs == ZOT_NET_INFINITE
                              ? ZOT_NetLink::Clock::time_point::max()
                              : ZOT_NetLink::Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint32_t left = ZOT_NET_INFINITE;
        if (deadline != ZOT_NetLink::Clock::time_point::max()) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ZOT_NetLink::Clock::now())
                    .count();
            // Once the time is up, a frame already in the receive buffer is still read, because
            // ReceiveFrame waits just when it lacks bytes.
            left = ms > 0 ? static_cast<uint32_t>(ms) : 0;
        }
        if (!ReceiveFrame(left, header, body, status)) return 0;
        // Other ids are leftovers of calls that ended early, such as a cancelled download or a
        // reply that came after its time-out. Their bodies are overwritten by the next frame.
        if (header->sequenceId == sequenceId) return 1;
        ZOT_REPORT(2, "ZOT_NetTransport::WaitForFrame: discarded a frame for call %u while waiting for %u",
                   header->sequenceId, sequenceId);
    }
}

int ZOT_NetTransport::DecodeMessage(const tagZOT_NET_FRAME_HEADER& header, const std::vector<uint8_t>& body,
                                    ZOT_NetMessage* message, uint32_t* status, uint64_t maxNodes) {
    char name[64];
    ZOT_CodecLimits limits = FrameCodecLimits();
    // The caller can lower the node limit but not raise it.
    limits.maxNodes = std::min(limits.maxNodes, maxNodes);
    ZOT_CodecRefusal refusal = ZOT_CODEC_OK;
    // A refusal does not drop the link here: the frame was read completely, and the caller decides
    // whether the connection may go on.
    if (!ZOT_NetFrame::DecodeBody(body.data(), body.size(), name, message->GetData(), limits, &refusal)) {
        if (refusal == ZOT_CODEC_TOO_MANY_NODES) {
            // A refused decode need not have left a name behind, so it is read again from the raw
            // body for the line.
            if (!ZOT_NetFrame::PeekName(body.data(), body.size(), name)) name[0] = '\0';
            ZOT_REPORT(4,
                       "ZOT_NetTransport::DecodeMessage: %s from %s refused: more than %" PRIu64
                       " nodes in %zu bytes",
                       name, m_link ? m_link->GetPeerAddress().c_str() : "",
                       ZOT_ConfigCodec::GetNodeBudget(body.size(), limits), body.size());
        }
        if (status)
            *status = refusal == ZOT_CODEC_TOO_MANY_NODES ? ZOT_NET_ERR_TOO_LARGE : ZOT_NET_ERR_PROTOCOL;
        return 0;
    }
    message->SetCommandName(name);
    message->SetControlCode(header.controlCode);
    message->SetControlFlags(header.controlFlags);
    message->SetSequenceId(header.sequenceId);
    return 1;
}

// Encodes and writes one frame. If it is too large nothing has been written and the link stays up,
// which lets ServeCommand send a shorter reply; a failed write may have left part of a frame on
// the stream, so it drops the link.
int ZOT_NetTransport::SendFrame(uint32_t code, uint32_t flags, uint32_t sequenceId, const char* name,
                                const ZOT_ConfigObj* payload, uint32_t* status,
                                const std::vector<uint8_t>* encodedPayload) {
    uint32_t localStatus = 0;
    if (!status) status = &localStatus;
    *status = 0;
    if (!m_link) {
        *status = ZOT_NET_ERR_NOT_CONNECTED;
        return 0;
    }
    static const ZOT_ConfigObj empty("");
    // Room for the header is kept in front and the body is added behind it, because the header
    // needs the body's length and can be filled in only afterwards.
    m_send.resize(ZOT_NET_HEADER_SIZE);
    // A payload encoded beforehand is used in place of payload; with neither, the body carries the
    // name and an empty object.
    const int encoded =
        encodedPayload
            ? ZOT_NetFrame::EncodeBody(name, *encodedPayload, m_send, FrameCodecLimits())
            : ZOT_NetFrame::EncodeBody(name, payload ? *payload : empty, m_send, FrameCodecLimits());
    if (!encoded) {
        *status = ZOT_NET_ERR_TOO_LARGE;
        return 0;
    }
    tagZOT_NET_FRAME_HEADER header;
    header.sequenceId = sequenceId;
    header.controlCode = code;
    header.controlFlags = flags;
    header.bodyLength = static_cast<uint32_t>(m_send.size() - ZOT_NET_HEADER_SIZE);
    ZOT_NetFrame::EncodeHeader(header, m_send.data());
    const int sent = m_link->WriteAll(m_send.data(), m_send.size(), m_frameTimeoutMs, status);
    // A large reply must not pin its buffer for the rest of a long connection.
    if (m_send.capacity() > kKeptBuffer) std::vector<uint8_t>().swap(m_send);
    return sent ? 1 : Fail(*status, status);
}

// Sends a body that already lies in memory, without encoding or copying it. The caller must have
// left ZOT_NET_HEADER_SIZE bytes free at the start of frame, as they are overwritten here.
int ZOT_NetTransport::SendRawFrame(uint32_t code, uint32_t sequenceId, uint8_t* frame, uint32_t bodyLength,
                                   uint32_t* status) {
    uint32_t localStatus = 0;
    if (!status) status = &localStatus;
    *status = 0;
    if (!m_link) {
        *status = ZOT_NET_ERR_NOT_CONNECTED;
        return 0;
    }
    tagZOT_NET_FRAME_HEADER header;
    header.sequenceId = sequenceId;
    header.controlCode = code;
    header.bodyLength = bodyLength;
    ZOT_NetFrame::EncodeHeader(header, frame);
    if (!m_link->WriteAll(frame, ZOT_NET_HEADER_SIZE + size_t(bodyLength), m_frameTimeoutMs, status))
        return Fail(*status, status);
    return 1;
}

// ---- Messages ----------------------------------------------------------------------------------------

int ZOT_NetTransport::SendMessage(uint32_t mode, ZOT_NetMessage* message, uint32_t* status) {
    if (!message) {
        if (status) *status = ZOT_NET_ERR_INVALID;
        return 0;
    }
    uint32_t sequenceId = message->GetSequenceId();
    // A reply keeps the id its sender copied from the request. A request gets a new one, and just
    // the latest is remembered: sending a second request before waiting gives up the answer to the
    // first.
    if (mode != ZOT_NET_SEND_REPLY) {
        sequenceId = m_nextSequenceId++;
        if (m_nextSequenceId == 0) m_nextSequenceId = 1; // 0 belongs to the hello
        message->SetSequenceId(sequenceId);
        m_awaitedSequenceId = sequenceId;
    }
    return SendFrame(message->GetControlCode(), message->GetControlFlags() | m_msgControlFlags, sequenceId,
                     message->GetCommandName(), message->GetData(), status, message->GetEncodedData().get());
}

int ZOT_NetTransport::WaitForMessage(uint32_t timeoutMs, ZOT_NetMessage* message, uint32_t* status) {
    uint32_t localStatus = 0;
    if (!status) status = &localStatus;
    *status = 0;
    if (!message) {
        *status = ZOT_NET_ERR_INVALID;
        return 0;
    }
    if (m_awaitedSequenceId == 0) {
        *status = ZOT_NET_ERR_PROTOCOL; // no request is outstanding
        return 0;
    }
    tagZOT_NET_FRAME_HEADER header;
    for (;;) {
        // If the wait runs out, m_awaitedSequenceId stays set, so the caller may call again for
        // the same answer while the link is up.
        if (!WaitForFrame(m_awaitedSequenceId, timeoutMs, &header, &m_scratch, status)) return 0;
        if (header.controlCode == ZOT_NET_CODE_COMMAND) break;
        // A transfer frame of the same id cannot answer a command: the peer is out of step.
        return Fail(ZOT_NET_ERR_PROTOCOL, status);
    }
    const int decoded = DecodeMessage(header, m_scratch, message, status);
    if (m_scratch.capacity() > kKeptBuffer) std::vector<uint8_t>().swap(m_scratch);
    if (!decoded) return Fail(*status, status);
    // Cleared after success, so a further call without a new request fails at once and does not
    // wait for an answer that will not come.
    m_awaitedSequenceId = 0;
    return 1;
}

// ---- File transfers ------------------------------------------------------------------------------------

int ZOT_NetTransport::DownloadFile(const char* remote, const char* local, uint32_t mode, uint32_t* error,
                                   ZOT_ProgressObj* progress) {
    // Asks for the file, takes its size from the acknowledgement, writes the data frames to a
    // landing file and commits it once size and SHA-256 agree with the end frame. A refusal or a
    // local fault leaves the connection usable for the next call.
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    if (!remote || !*remote || !local || !*local) {
        *error = ZOT_NET_ERR_INVALID;
        return 0;
    }
    if (!m_link) {
        *error = ZOT_NET_ERR_NOT_CONNECTED;
        return 0;
    }
    // What an earlier download to this target left when its process ended goes first (the folder is
    // read once a process: a download per file of a large folder must not read it whole each time).
    char folder[4096];
    if (ZOT_GetDirName(local, folder, sizeof(folder)))
        ZOT_ReplaceFile::RemoveLeftoversOnce(folder, ZOT_GetFileName(local));
    // The target is prepared first, so that a local fault never leaves a started stream to drain.
    ZOT_NetLandingFile file;
    if (!file.Open(local)) {
        // Keeps the system's error number beside the general ZOT_NET_ERR_FILE, so that the cause
        // can still be told.
        m_lastFileError = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_NetTransport::DownloadFile: cannot create %s (%s)", local, strerror(errno));
        *error = ZOT_NET_ERR_FILE;
        return 0;
    }
    // One id serves the whole transfer; the server repeats it in each of its frames.
    const uint32_t sequenceId = m_nextSequenceId++;
    if (m_nextSequenceId == 0) m_nextSequenceId = 1;
    ZOT_ConfigObj request("");
    request.AddField("Path", remote);
    request.AddField("Mode", mode);
    if (!SendFrame(ZOT_NET_CODE_FILE_GET, 0, sequenceId, "DownloadFile", &request, error)) return 0;

    tagZOT_NET_FRAME_HEADER header;
    ZOT_NetMessage message;
    if (!WaitForFrame(sequenceId, m_transferTimeoutMs, &header, &m_scratch, error)) return 0;
    if (header.controlCode != ZOT_NET_CODE_FILE_ACK || !DecodeMessage(header, m_scratch, &message, error))
        return Fail(ZOT_NET_ERR_PROTOCOL, error);
    uint64_t size = 0;
    // The general refusal is set first, then the server's own code is read over it.
    if (strcmp(message.GetCommandName(), "OK") != 0 || !message.GetData()->GetField("Size", &size)) {
        *error = ZOT_NET_ERR_REFUSED;
        message.GetData()->GetField("Error", error);
        ZOT_REPORT(5, "ZOT_NetTransport::DownloadFile: the server refused %s (ERR:%u)", remote, *error);
        // The server's file fault is not a local one: the caller tells the user whose file failed.
        if (*error == ZOT_NET_ERR_FILE) *error = ZOT_NET_ERR_REMOTE_FILE;
        return 0;
    }

    ZOT_NetHashPipe digest;
    uint64_t received = 0;
    uint32_t fault = 0; // the first fault; the stream is still read to its end to stay in step
    uint32_t shown = 0;
    // The server has acknowledged and its data is already coming, so a full disk is noted as a
    // fault and the stream is read to its end.
    if (!file.Reserve(size)) {
        m_lastFileError = static_cast<uint32_t>(errno);
        ZOT_REPORT(5, "ZOT_NetTransport::DownloadFile: no room for %s (%s)", local, strerror(errno));
        fault = ZOT_NET_ERR_FILE;
    }
    std::vector<uint8_t>* body = nullptr;
    if (progress) progress->SetProgress(0);
    for (;;) {
        // Once there is a fault the frames are just read away, so they go into m_scratch and not
        // into the digest's buffers.
        body = fault ? &m_scratch : digest.NextBuffer();
        if (!WaitForFrame(sequenceId, m_transferTimeoutMs, &header, body, error)) return 0;
        if (header.controlCode == ZOT_NET_CODE_FILE_DATA) {
            if (fault) continue;
            // More data than announced makes the file damaged: with 100 announced and 90 written,
            // a frame of 20 is not written any more.
            if (received + header.bodyLength > size) {
                fault = ZOT_NET_ERR_CHECKSUM;
                continue;
            }
            digest.Submit(body->data(), body->size());
            if (!file.Write(body->data(), body->size())) {
                m_lastFileError = static_cast<uint32_t>(errno);
                ZOT_REPORT(5, "ZOT_NetTransport::DownloadFile: cannot write %s (%s)", local, strerror(errno));
                fault = ZOT_NET_ERR_FILE;
                continue;
            }
            received += header.bodyLength;
            const uint32_t percent = ProgressPercent(received, size);
            // Reported when the whole percentage changes, not for each frame.
            if (progress && percent != shown) progress->SetProgress(shown = percent);
            // The rest of the stream carries this call's id: the next call's wait passes it over.
            if (progress && progress->IsCancelRequested()) {
                *error = ZOT_NET_ERR_ABORTED;
                return 0;
            }
            continue;
        }
        if (header.controlCode != ZOT_NET_CODE_FILE_END || !DecodeMessage(header, *body, &message, error))
            return Fail(ZOT_NET_ERR_PROTOCOL, error);
        break;
    }
    char expected[65] = "";
    if (!fault && strcmp(message.GetCommandName(), "OK") != 0) fault = ZOT_NET_ERR_REMOTE_FILE;
    // The digest is finished only when the sizes agree and the server sent one to compare with.
    if (!fault && (received != size || !message.GetData()->GetField("Sha256", expected, sizeof(expected)) ||
                   digest.FinalHex() != expected))
        fault = ZOT_NET_ERR_CHECKSUM;
    if (!fault) {
        // Commit returns its error code, unlike Open and Write above, whose cause is taken from
        // errno.
        const uint32_t code = file.Commit();
        if (code != 0) {
            m_lastFileError = code;
            ZOT_REPORT(5, "ZOT_NetTransport::DownloadFile: cannot save %s (%s)", local,
                       ZOT_GetErrorText(code).c_str());
            fault = ZOT_NET_ERR_FILE;
        }
    }
    if (fault) {
        // A damaged file gets its line here; local file faults had theirs where they happened.
        if (fault == ZOT_NET_ERR_CHECKSUM)
            ZOT_REPORT(5, "ZOT_NetTransport::DownloadFile: %s arrived damaged (size or SHA-256 differ)",
                       remote);
        *error = fault;
        return 0;
    }
    // Also covers an empty file, for which no data frame moved the progress.
    if (progress) progress->SetProgress(100);
    return 1;
}

// Announces path and size, waits for the server's consent, sends the data and the digest, and then
// waits for word that the file was stored. Success is reported only after that last answer.
int ZOT_NetTransport::UploadFile(const char* local, const char* remote, uint32_t mode, uint32_t* error,
                                 ZOT_ProgressObj* progress) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    if (!remote || !*remote || !local || !*local) {
        *error = ZOT_NET_ERR_INVALID;
        return 0;
    }
    if (!m_link) {
        *error = ZOT_NET_ERR_NOT_CONNECTED;
        return 0;
    }
    const int fd = open(local, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Folders, pipes and devices are turned down, because the size has to be known and fixed
    // before the first byte goes out.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ZOT_REPORT(5, "ZOT_NetTransport::UploadFile: cannot read %s", local);
        if (fd >= 0) close(fd);
        *error = ZOT_NET_ERR_FILE;
        return 0;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    // The server accepts exactly this many bytes. What is added to the file during the upload is
    // not sent.
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const uint32_t sequenceId = m_nextSequenceId++;
    if (m_nextSequenceId == 0) m_nextSequenceId = 1;
    ZOT_ConfigObj request("");
    request.AddField("Path", remote);
    request.AddField("Size", size);
    request.AddField("Mode", mode);
    if (!SendFrame(ZOT_NET_CODE_FILE_PUT, 0, sequenceId, "UploadFile", &request, error)) return 0;

    tagZOT_NET_FRAME_HEADER header;
    ZOT_NetMessage message;
    if (!WaitForFrame(sequenceId, m_transferTimeoutMs, &header, &m_scratch, error)) return 0;
    if (header.controlCode != ZOT_NET_CODE_FILE_ACK || !DecodeMessage(header, m_scratch, &message, error))
        return Fail(ZOT_NET_ERR_PROTOCOL, error);
    // Nothing but the request has gone out yet, so after a refusal the connection is in step and
    // can be used on.
    if (strcmp(message.GetCommandName(), "OK") != 0) {
        *error = ZOT_NET_ERR_REFUSED;
        message.GetData()->GetField("Error", error);
        ZOT_REPORT(5, "ZOT_NetTransport::UploadFile: the server refused %s (ERR:%u)", remote, *error);
        return 0;
    }

    ZOT_NetHashPipe digest;
    uint64_t sent = 0;
    uint32_t shown = 0;
    bool readFault = false;
    if (progress) progress->SetProgress(0);
    while (sent < size) {
        std::vector<uint8_t>* frame = digest.NextBuffer();
        // As in ServeDownload, the data is read in behind the header's place, so that one block
        // goes out without a copy.
        frame->resize(ZOT_NET_HEADER_SIZE + ZOT_NET_CHUNK_SIZE);
        const size_t want = static_cast<size_t>(std::min<uint64_t>(ZOT_NET_CHUNK_SIZE, size - sent));
        ssize_t n = 0;
        do
            n = read(fd, frame->data() + ZOT_NET_HEADER_SIZE, want);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            readFault = true; // the file shrank or cannot be read: the server must discard it
            break;
        }
        digest.Submit(frame->data() + ZOT_NET_HEADER_SIZE, static_cast<size_t>(n));
        // Answers are not read while sending: if the server hits a fault midway, it reads on to
        // the end and tells it in the result frame.
        if (!SendRawFrame(ZOT_NET_CODE_FILE_DATA, sequenceId, frame->data(), static_cast<uint32_t>(n), error))
            return 0;
        sent += static_cast<uint64_t>(n);
        const uint32_t percent = ProgressPercent(sent, size);
        if (progress && percent != shown) progress->SetProgress(shown = percent);
    }
    ZOT_ConfigObj end("");
    if (!readFault) {
        end.AddField("Size", sent);
        end.AddField("Sha256", digest.FinalHex());
    }
    // On a read fault the end frame says "ERR" and carries neither size nor digest, and the server
    // discards what it has.
    if (!SendFrame(ZOT_NET_CODE_FILE_END, 0, sequenceId, readFault ? "ERR" : "OK", &end, error)) return 0;
    // The result is awaited even after a read fault; left unread, it would stand in the stream
    // when the next call waits.
    if (!WaitForFrame(sequenceId, m_transferTimeoutMs, &header, &m_scratch, error)) return 0;
    if (header.controlCode != ZOT_NET_CODE_FILE_RESULT || !DecodeMessage(header, m_scratch, &message, error))
        return Fail(ZOT_NET_ERR_PROTOCOL, error);
    // Tested before the server's answer, which is an "ERR" as well in this case: the caller should
    // hear of the local cause.
    if (readFault) {
        ZOT_REPORT(5, "ZOT_NetTransport::UploadFile: cannot read %s", local);
        *error = ZOT_NET_ERR_FILE;
        return 0;
    }
    if (strcmp(message.GetCommandName(), "OK") != 0) {
        *error = ZOT_NET_ERR_REFUSED;
        message.GetData()->GetField("Error", error);
        ZOT_REPORT(5, "ZOT_NetTransport::UploadFile: the server did not store %s (ERR:%u)", remote, *error);
        return 0;
    }
    if (progress) progress->SetProgress(100);
    return 1;
}
