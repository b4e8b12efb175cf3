/*
 * Runs one accepted connection on a thread of its own, from the TLS handshake to the disconnect.
 * ThreadFunc waits for Start, takes the socket, attaches the link to m_transport and does the
 * hello, then runs Serve between the server's ConnectEvent and DisconnectEvent. Serve reads one
 * frame at a time into m_body and hands it to ServeCommand, ServeDownload or ServeUpload; a 0 from
 * one of them ends the connection. Until a handler marks the peer as logged in, the pre-login
 * limits on frame size and time apply, and Serve lifts them at the top of its next round.
 */
#include "libkor/net/ZOT_NetServerAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_OpenBeneath.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/net/ZOT_NetHashPipe.h"
#include "libkor/net/ZOT_NetLandingFile.h"
#include "libkor/net/ZOT_NetMessage.h"
#include "libkor/net/ZOT_VirtualCmdServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// If m_body has grown past this (1 MiB), Serve releases it once the frame is served.
constexpr size_t kKeptBuffer = 1u << 20;
// A request body up to this size decodes without a charge (like the first step of a frame).
constexpr size_t kFreeTreeBytes = 64u << 10;

} // namespace

// Gives the transport its settings but no link yet: ThreadFunc attaches one after the handshake,
// and AttachLink then passes on the stop event and the hard deadline set by that time.
ZOT_NetServerAgent::ZOT_NetServerAgent(ZOT_VirtualCmdServer* server, int fd) : m_server(server), m_fd(fd) {
    const tagZOT_NET_SERVER_OPTIONS& options = server->GetOptions();
    m_transport.SetStopEvent(GetStopEvent());
    m_transport.SetFrameTimeout(options.frameTimeoutMs);
    m_transport.SetFrameDeadline(options.frameDeadlineMs);
    m_transport.SetFrameBudget(server->GetFrameBudget());
    m_transport.SetHandshakeTimeout(options.handshakeTimeoutMs);
    // Holds until Serve sees the login and sets maxFrameSize instead, so the reply to the login
    // itself is still encoded under this smaller limit.
    m_transport.SetMaxFrameSize(options.preLoginMaxFrameSize);
    m_transport.SetCodecLimits(options.codecLimits);
    // The lambda keeps a plain pointer to the agent; m_transport is a member and so cannot outlive
    // it.
    m_transport.SetLineGate([this](uint32_t* suppressed) { return AllowLine(suppressed); });
}

bool ZOT_NetServerAgent::AllowLine(uint32_t* suppressed) {
    *suppressed = 0;
    // The login is tested first, so a logged-in peer's lines do not touch the server's count per
    // source and *suppressed stays 0.
    return IsAuthenticated() || m_server->AllowPreLoginLine(m_source, suppressed);
}

ZOT_NetServerAgent::~ZOT_NetServerAgent() {
    // The thread works on m_transport, m_body and the other members, so it has to end here: by the
    // time the base class's destructor ran, they would be gone.
    StopThread("ZOT_NetServerAgent");
    if (m_fd >= 0) close(m_fd); // the thread never took it over
}

int ZOT_NetServerAgent::Start() {
    // The thread reads m_source without a lock, and not before it sees this event, so SetSource
    // has to come before Start.
    m_startEvent.Set();
    return 1;
}

std::string ZOT_NetServerAgent::GetPeerAddress() const {
    // The agent's thread writes the address after the handshake while another thread may ask for
    // it, so a copy is made under the lock.
    std::lock_guard<std::mutex> guard(m_peerLock);
    return m_peerAddress;
}

void ZOT_NetServerAgent::AddIssuedName(const char* path) {
    // A name already in the list keeps its old place: adding it again does not make it younger.
    if (!path || !*path || IsIssuedName(path)) return;
    m_issuedNames.emplace_back(path);
    // With 64 names held, a new one makes 65 and the oldest, at the front, is dropped; an upload
    // to that name is then no longer found by IsIssuedName.
    if (m_issuedNames.size() > kMaxIssuedNames) m_issuedNames.pop_front();
}

int ZOT_NetServerAgent::IsIssuedName(const char* path) const {
    // Names are compared character by character, so "/a/b" and "/a//b" count as two.
    return path && std::find(m_issuedNames.begin(), m_issuedNames.end(), path) != m_issuedNames.end() ? 1 : 0;
}

void ZOT_NetServerAgent::RemoveIssuedName(const char* path) {
    if (!path) return;
    const auto it = std::find(m_issuedNames.begin(), m_issuedNames.end(), path);
    // AddIssuedName lets no duplicate in, so erasing one entry is enough; an unknown name changes
    // nothing.
    if (it != m_issuedNames.end()) m_issuedNames.erase(it);
}

uint32_t ZOT_NetServerAgent::ThreadFunc() {
    // The wait is cut into short steps so that a stop asked for before Start also ends the thread.
    // The socket is still in m_fd then, and the destructor closes it.
    while (m_startEvent.Wait(100) != 1)
        if (IsStopRequested()) return 0;
    const tagZOT_NET_SERVER_OPTIONS& options = m_server->GetOptions();
    // Everything up to the login must fit in the pre-login time, and the TLS handshake and the hello in
    // the shorter handshake time: a peer that only opens sockets holds each slot briefly.
    const auto acceptedAt = ZOT_NetLink::Clock::now();
    const auto preLoginDeadline = acceptedAt + std::chrono::milliseconds(options.preLoginTimeoutMs);
    // The earlier of the two counts: with a pre-login time of 5000 ms and a handshake time of
    // 20000 ms, the handshake has 5000 ms.
    const auto handshakeDeadline =
        std::min(preLoginDeadline, acceptedAt + std::chrono::milliseconds(options.handshakeTimeoutMs));
    m_transport.SetHardDeadline(handshakeDeadline);
    uint32_t error = 0;
    const int fd = m_fd;
    // Cleared before Accept is given the descriptor, so that the destructor does not close a
    // number that now belongs to the link or has been reused.
    m_fd = -1;
    std::unique_ptr<ZOT_NetLink> link =
        ZOT_NetLink::Accept(m_server->GetTlsContext(), fd, handshakeDeadline, GetStopEvent(), &error,
                            [this](uint32_t* suppressed) { return AllowLine(suppressed); });
    // The server's DisconnectEvent is not called on this way out, nor after a failed hello,
    // because ConnectEvent has not run yet.
    if (!link) return 0;
    {
        std::lock_guard<std::mutex> guard(m_peerLock);
        // Read before the link is moved into the transport, since link is empty after the move.
        m_peerAddress = link->GetPeerAddress();
    }
    m_transport.AttachLink(std::move(link));
    if (!m_transport.AcceptHello(m_server->GetServerVersion(), m_server->GetServerLoginMode(),
                                 m_server->GetServerStartTime(), &error)) {
        uint32_t suppressed = 0;
        // The failed hello is written down only if the source has lines left, so that a peer that
        // connects again and again cannot fill the log.
        if (AllowLine(&suppressed))
            ZOT_REPORT(2, "ZOT_NetServerAgent::ThreadFunc: no hello from %s (ERR:%u; %u such lines left out)",
                       GetPeerAddress().c_str(), error, suppressed);
        return 0;
    }
    // Until its peer's next frame comes the connection only waits: while the slots before the login are
    // full, a newcomer may take its slot.
    m_waitingSince.store(std::chrono::steady_clock::now());
    m_hadHello.store(1);
    // The login must begin soon after the hello: an idle peer holds its slot only briefly.
    m_transport.SetHardDeadline(std::min(
        preLoginDeadline, ZOT_NetLink::Clock::now() + std::chrono::milliseconds(options.loginWaitTimeoutMs)));
    // A connection the server cannot serve (no agent for it) is closed at once.
    if (!m_server->ConnectEvent(this)) {
        m_transport.Disconnect();
        return 0;
    }
    const int result = Serve();
    // The link is dropped first, so nothing can be sent to the peer any more while the server
    // handles DisconnectEvent.
    m_transport.Disconnect();
    m_server->DisconnectEvent(this);
    return static_cast<uint32_t>(result);
}

// Returns 1 when the connection ended in an orderly way (a stop, a BYE, the peer closing, the idle
// time-out after the login) and 0 when it was cut because of a fault. ThreadFunc passes the number
// on as the thread's result.
int ZOT_NetServerAgent::Serve() {
    const tagZOT_NET_SERVER_OPTIONS& options = m_server->GetOptions();
    const auto preLoginDeadline = m_acceptedAt + std::chrono::milliseconds(options.preLoginTimeoutMs);
    int loggedIn = 0;
    int firstFrame = 1;
    for (;;) {
        if (IsStopRequested()) return 1;
        // A handler sets the login from within ServeCommand, so it is noticed here, after the
        // reply went out and before the next frame is read. That next frame may already be full
        // size.
        if (!loggedIn && IsAuthenticated()) {
            // Logged in: full-size frames, no more pre-login clock.
            loggedIn = 1;
            m_server->NoteLoggedInSource(m_source);
            // time_point::max() means no deadline: from here the idle time and the transport's own
            // frame times bound the waits.
            m_transport.SetHardDeadline(ZOT_NetLink::Clock::time_point::max());
            m_transport.SetMaxFrameSize(options.maxFrameSize);
        }
        tagZOT_NET_FRAME_HEADER header;
        uint32_t status = 0;
        // Before the login the pre-login deadline ends the wait.
        const int received = m_transport.ReceiveFrame(loggedIn ? options.idleTimeoutMs : ZOT_NET_INFINITE,
                                                      &header, &m_body, &status);
        m_waitingSince.store(std::chrono::steady_clock::time_point::max());
        if (!received) {
            // ReceiveFrame keeps the link if the time ran out before a frame began, but drops it
            // if a frame stalled midway. IsConnected tells the two apart: the first is a quiet
            // client and ends with 1, the second falls through to the report below and ends with
            // 0.
            if (status == ZOT_NET_ERR_TIMEOUT && loggedIn && m_transport.IsConnected()) {
                ZOT_REPORT(3, "ZOT_NetServerAgent::Serve: %s sent nothing for %u ms; connection closed",
                           GetPeerAddress().c_str(), options.idleTimeoutMs);
                return 1;
            }
            uint32_t suppressed = 0;
            if (status == ZOT_NET_ERR_TIMEOUT && !IsAuthenticated()) {
                if (m_server->AllowPreLoginLine(m_source, &suppressed))
                    ZOT_REPORT(
                        4,
                        "ZOT_NetServerAgent::Serve: %s did not log in in time; connection closed (%u such "
                        "lines left out)",
                        GetPeerAddress().c_str(), suppressed);
            } else if (status != ZOT_NET_ERR_CLOSED && status != ZOT_NET_ERR_ABORTED &&
                       (IsAuthenticated() || m_server->AllowPreLoginLine(m_source, &suppressed)))
                ZOT_REPORT(4, "ZOT_NetServerAgent::Serve: connection with %s closed (ERR:%u)",
                           GetPeerAddress().c_str(), status);
            return status == ZOT_NET_ERR_CLOSED || status == ZOT_NET_ERR_ABORTED ? 1 : 0;
        }
        if (firstFrame && !loggedIn) {
            // The login has begun: the rest of the pre-login time is its own.
            firstFrame = 0;
            m_transport.SetHardDeadline(preLoginDeadline);
        }
        // Before the login just a command or a BYE gets past this point, and ServeCommand then
        // also checks that the command is a login request.
        if (!IsAuthenticated() && header.controlCode != ZOT_NET_CODE_COMMAND &&
            header.controlCode != ZOT_NET_CODE_BYE)
            return RefuseBeforeLogin(header.controlCode == ZOT_NET_CODE_FILE_GET ||
                                             header.controlCode == ZOT_NET_CODE_FILE_PUT
                                         ? "a file transfer"
                                         : "a frame");
        int ok = 0;
        switch (header.controlCode) {
        case ZOT_NET_CODE_COMMAND:
            ok = ServeCommand(header);
            break;
        case ZOT_NET_CODE_FILE_GET:
            ok = ServeDownload(header);
            break;
        case ZOT_NET_CODE_FILE_PUT:
            ok = ServeUpload(header);
            break;
        case ZOT_NET_CODE_BYE:
            return 1;
        // The frames inside an upload are read by ServeUpload's own loop, so a data or end frame
        // that turns up here means that the peer is out of step.
        default:
            ZOT_REPORT(4, "ZOT_NetServerAgent::Serve: unexpected frame code %u from %s; connection closed",
                       header.controlCode, GetPeerAddress().c_str());
            ok = 0;
        }
        // The handlers return 0 when the link is gone or the stream can no longer be followed; a
        // request that was merely refused returns 1 and the loop goes on.
        if (!ok) return 0;
        // One large request must not pin its buffer for the rest of a long connection.
        if (m_body.capacity() > kKeptBuffer) std::vector<uint8_t>().swap(m_body);
        // A refused login comes here too: the peer may try again until the pre-login deadline, and
        // counts as waiting meanwhile.
        if (!IsAuthenticated()) m_waitingSince.store(std::chrono::steady_clock::now());
    }
}

int ZOT_NetServerAgent::RefuseBeforeLogin(const char* what) {
    uint32_t suppressed = 0;
    // Nothing is sent to the peer. The 0 returned goes up through Serve to ThreadFunc, which
    // closes the link.
    if (m_server->AllowPreLoginLine(m_source, &suppressed))
        ZOT_REPORT(
            4,
            "ZOT_NetServerAgent::Serve: %s sent %s before its login; connection closed (%u such lines left "
            "out)",
            GetPeerAddress().c_str(), what, suppressed);
    return 0;
}

// Decodes a request, lets the server's DoCommand fill the reply and sends it under the request's
// sequence id. A command that failed is still answered, with "ERR", and returns 1; 0 means the
// body could not be decoded or the answer could not be sent.
int ZOT_NetServerAgent::ServeCommand(const tagZOT_NET_FRAME_HEADER& header) {
    // The request's name picks the budget of its tree.
    char name[64];
    const int named = ZOT_NetFrame::PeekName(m_body.data(), m_body.size(), name);
    // The name is read from the raw body, so before the login a request of another kind is turned
    // away without building its tree.
    if (!IsAuthenticated() && (!named || !m_server->IsLoginRequest(name)))
        return RefuseBeforeLogin(named ? "a request other than the login" : "an unreadable request");
    // UINT64_MAX adds no bound of its own: the smaller of this and the codec's node limit is used
    // below and in DecodeMessage.
    const uint64_t maxNodes = named ? m_server->GetRequestNodeBudget(name) : UINT64_MAX;
    // The tree a large request decodes to is held while the request runs: it is charged to the frame
    // budget at what its nodes will take (counted before any is built), so that large uploads side by side
    // stay bounded. A tree larger than the whole budget runs when nothing else is held, alone: every tree
    // the codec's limits let this server write can be read back.
    struct TreeCharge {
        ZOT_NetFrameBudget* budget;
        uint64_t taken = 0;
        ~TreeCharge() {
            if (taken) budget->Give(taken);
        }
    } charge{m_server->GetFrameBudget()};
    if (m_body.size() > kFreeTreeBytes) {
        ZOT_CodecLimits limits = m_server->GetOptions().codecLimits;
        // The cost is counted under the same node bound as the decode, so a tree the decode would
        // refuse for its nodes is not charged.
        limits.maxNodes = std::min(limits.maxNodes, maxNodes);
        // 0: the decode below refuses the body without building anything.
        const uint64_t cost = ZOT_NetFrame::GetDecodedSize(m_body.data(), m_body.size(), limits);
        if (cost && !charge.budget->Take(cost) && !charge.budget->TakeAlone(cost)) {
            // Read after the refusal: other connections share the budget and may have given bytes
            // back since, so the line can show less than what stood in the way.
            const uint64_t held = charge.budget->GetHeld();
            ZOT_REPORT(
                4,
                "ZOT_NetServerAgent::ServeCommand: %s from %s refused: its tree would take %llu bytes, "
                "while requests in progress hold %llu bytes of the %llu bytes that large requests may "
                "hold at once",
                name, GetPeerAddress().c_str(), static_cast<unsigned long long>(cost),
                static_cast<unsigned long long>(held),
                static_cast<unsigned long long>(charge.budget->GetLimit()));
            // The body has been read completely, so the stream is in step and the connection can
            // stay: the client gets an "ERR" with a reason and may ask again later.
            ZOT_NetMessage refused("ERR");
            refused.SetControlCode(ZOT_NET_CODE_COMMAND);
            refused.SetSequenceId(header.sequenceId);
            char reason[256];
            // The need is rounded up and the limit down: 1048577 bytes show as 2 MB, since
            // (1048577 + 1048575) >> 20 is 2.
            snprintf(reason, sizeof(reason),
                     "The server is reading other large requests now; this one needs %llu MB of the %llu MB "
                     "they may take together. Try again when they are done.",
                     static_cast<unsigned long long>((cost + (1u << 20) - 1) >> 20),
                     static_cast<unsigned long long>(charge.budget->GetLimit() >> 20));
            refused.GetData()->AddField("Reason", reason, 0);
            return m_transport.SendMessage(ZOT_NetTransport::ZOT_NET_SEND_REPLY, &refused, nullptr);
        }
        charge.taken = cost;
    }
    ZOT_NetMessage request;
    ZOT_NetMessage reply("ERR");
    uint32_t status = 0;
    if (!m_transport.DecodeMessage(header, m_body, &request, &status, maxNodes)) {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeCommand: undecodable request from %s; connection closed",
                   GetPeerAddress().c_str());
        return 0;
    }
    reply.SetSequenceId(header.sequenceId);
    // Named "ERR" before dispatch and after a failure, so a handler that fails late never answers "OK".
    if (!m_server->DoCommand(this, &request, &reply)) reply.SetCommandName("ERR");
    // Code and sequence id are set after the handler ran, because it had the reply in its hands
    // and the client matches the answer by this id.
    reply.SetControlCode(ZOT_NET_CODE_COMMAND);
    reply.SetSequenceId(header.sequenceId);
    if (m_transport.SendMessage(ZOT_NetTransport::ZOT_NET_SEND_REPLY, &reply, &status)) return 1;
    // SendFrame finds a reply too large before it writes a byte, so the link still stands and a
    // short reply can go out under the same id. After other failures there is no connection left
    // to answer on.
    if (status != ZOT_NET_ERR_TOO_LARGE) return 0;
    ZOT_REPORT(5, "ZOT_NetServerAgent::ServeCommand: the reply to %s is over the frame limit",
               request.GetCommandName());
    reply.Init("ERR");
    reply.SetSequenceId(header.sequenceId);
    // The client is told why, so that it can name the reason and go on with what else it does.
    char reason[256];
    snprintf(reason, sizeof(reason), "The answer to %s is larger than one message may be (%u MB).",
             request.GetCommandName(), static_cast<unsigned>(m_server->GetOptions().maxFrameSize >> 20));
    reply.GetData()->AddField("Reason", reason, 0);
    return m_transport.SendMessage(ZOT_NetTransport::ZOT_NET_SEND_REPLY, &reply, &status);
}

int ZOT_NetServerAgent::Refuse(uint32_t sequenceId, uint32_t code) {
    // DownloadFile and UploadFile on the client's side read the code from the "Error" field of
    // this acknowledgement.
    ZOT_ConfigObj answer("");
    answer.AddField("Error", code);
    return m_transport.SendFrame(ZOT_NET_CODE_FILE_ACK, 0, sequenceId, "ERR", &answer, nullptr);
}

// Answers with an acknowledgement that carries the size, then data frames, then an end frame with
// the size and the SHA-256 of what was sent. Refusals and read faults are told to the client and
// leave the connection up; 0 comes from an undecodable request or a failed send.
int ZOT_NetServerAgent::ServeDownload(const tagZOT_NET_FRAME_HEADER& header) {
    ZOT_NetMessage request;
    if (!m_transport.DecodeMessage(header, m_body, &request, nullptr)) return 0;
    char path[4096] = "";
    char root[4096] = "";
    char realPath[4096] = "";
    request.GetData()->GetField("Path", path, sizeof(path));
    // One size is passed for both buffers, so root and realPath have to stay equally long. The 0
    // asks for reading; ServeUpload passes 1.
    if (!IsAuthenticated() || !*path ||
        !m_server->CheckFileAccess(this, path, 0, root, realPath, sizeof(realPath)) || !*root || !*realPath) {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeDownload: refused %s to %s", path, GetPeerAddress().c_str());
        return Refuse(header.sequenceId, ZOT_NET_ERR_REFUSED);
    }
    uint32_t openError = 0;
    const int fd = ZOT_OpenBeneath(root, realPath, O_RDONLY | O_NOFOLLOW, 0, &openError);
    struct stat info {};
    // The checks are made on the opened descriptor and not on the name, so they hold for the very
    // file that is read below. A directory or a device is turned down here.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeDownload: cannot read %s (%s)", realPath,
                   strerror(fd < 0 ? static_cast<int>(openError) : EINVAL));
        if (fd >= 0) close(fd);
        return Refuse(header.sequenceId, ZOT_NET_ERR_FILE);
    }
    // Declared after the checks, which close the descriptor themselves; from here each return
    // closes it once.
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    ZOT_ConfigObj answer("");
    answer.AddField("Size", size);
    // From this frame on the client expects data up to an end frame, so a later fault is reported
    // in the end frame and no longer through Refuse.
    if (!m_transport.SendFrame(ZOT_NET_CODE_FILE_ACK, 0, header.sequenceId, "OK", &answer, nullptr)) return 0;

    ZOT_NetHashPipe digest;
    uint64_t sent = 0;
    bool readFault = false;
    // Exactly the announced size goes out; a file that changes meanwhile fails the client's check.
    while (sent < size) {
        std::vector<uint8_t>* frame = digest.NextBuffer();
        // The data is read in behind room for the header, so that header and data go out as one
        // block without a copy. Submit gets just the part behind the header, which SendRawFrame
        // does not touch when it fills in the front.
        frame->resize(ZOT_NET_HEADER_SIZE + ZOT_NET_CHUNK_SIZE);
        const size_t want = static_cast<size_t>(std::min<uint64_t>(ZOT_NET_CHUNK_SIZE, size - sent));
        ssize_t n = 0;
        do
            n = read(fd, frame->data() + ZOT_NET_HEADER_SIZE, want);
        while (n < 0 && errno == EINTR);
        // 0 bytes before the announced size means the file became shorter. A short read is no
        // fault: the frame just carries n bytes.
        if (n <= 0) {
            readFault = true;
            break;
        }
        digest.Submit(frame->data() + ZOT_NET_HEADER_SIZE, static_cast<size_t>(n));
        if (!m_transport.SendRawFrame(ZOT_NET_CODE_FILE_DATA, header.sequenceId, frame->data(),
                                      static_cast<uint32_t>(n), nullptr))
            return 0;
        sent += static_cast<uint64_t>(n);
    }
    ZOT_ConfigObj end("");
    // For an empty file the loop did not run, and the end frame carries size 0 and the digest of
    // no bytes.
    if (!readFault) {
        end.AddField("Size", sent);
        end.AddField("Sha256", digest.FinalHex());
    } else {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeDownload: %s could not be read to its end", realPath);
    }
    return m_transport.SendFrame(ZOT_NET_CODE_FILE_END, 0, header.sequenceId, readFault ? "ERR" : "OK", &end,
                                 nullptr);
}

// Checks size and path, acknowledges, takes data frames until the end frame, and commits the file
// if size and SHA-256 agree with what the client announced. The outcome goes back in a result
// frame, and a file that was not stored does not end the connection.
int ZOT_NetServerAgent::ServeUpload(const tagZOT_NET_FRAME_HEADER& header) {
    ZOT_NetMessage request;
    if (!m_transport.DecodeMessage(header, m_body, &request, nullptr)) return 0;
    char path[4096] = "";
    char root[4096] = "";
    char granted[4096] = "";
    char realPath[4096] = "";
    uint64_t size = 0;
    uint32_t resolveError = 0;
    request.GetData()->GetField("Path", path, sizeof(path));
    if (!request.GetData()->GetField("Size", &size)) return Refuse(header.sequenceId, ZOT_NET_ERR_PROTOCOL);
    const uint64_t limit = m_server->GetOptions().maxUploadSize;
    // A limit of 0 means no limit.
    if (limit && size > limit) {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeUpload: refused %s from %s (%llu bytes, limit %llu)", path,
                   GetPeerAddress().c_str(), static_cast<unsigned long long>(size),
                   static_cast<unsigned long long>(limit));
        return Refuse(header.sequenceId, ZOT_NET_ERR_REFUSED);
    }
    // The upload lands where its name really leads, which must lie beneath the root.
    if (!IsAuthenticated() || !*path ||
        !m_server->CheckFileAccess(this, path, 1, root, granted, sizeof(granted)) || !*root || !*granted ||
        !ZOT_ResolveBeneath(root, granted, 1, realPath, sizeof(realPath), &resolveError)) {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeUpload: refused %s from %s", path, GetPeerAddress().c_str());
        return Refuse(header.sequenceId, ZOT_NET_ERR_REFUSED);
    }
    ZOT_NetLandingFile file;
    // The client's announced size is checked, not reserved: disk is taken only as its bytes come.
    if (!file.Open(realPath) || !file.ReserveAlong(size)) {
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeUpload: cannot store %s (%s)", realPath, strerror(errno));
        return Refuse(header.sequenceId, ZOT_NET_ERR_FILE);
    }
    if (!m_transport.SendFrame(ZOT_NET_CODE_FILE_ACK, 0, header.sequenceId, "OK", nullptr, nullptr)) return 0;

    ZOT_NetHashPipe digest;
    uint64_t received = 0;
    uint32_t fault = 0; // the first fault; the chunks are still read to the end to stay in step
    tagZOT_NET_FRAME_HEADER frame;
    std::vector<uint8_t>* body = nullptr;
    for (;;) {
        // After a fault the data is neither hashed nor kept, so it goes into m_body, whose request
        // has been decoded already.
        body = fault ? &m_body : digest.NextBuffer();
        uint32_t status = 0;
        if (!m_transport.ReceiveFrame(m_server->GetOptions().frameTimeoutMs, &frame, body, &status)) return 0;
        // The client sends nothing else while its upload runs.
        if (frame.sequenceId != header.sequenceId) return 0;
        if (frame.controlCode == ZOT_NET_CODE_FILE_END) break;
        if (frame.controlCode != ZOT_NET_CODE_FILE_DATA) return 0;
        if (fault) continue;
        // With 100 bytes announced and 90 received, a frame of 20 would make 110: the upload is at
        // fault and nothing of that frame is written.
        if (received + frame.bodyLength > size) {
            fault = ZOT_NET_ERR_CHECKSUM;
            continue;
        }
        digest.Submit(body->data(), body->size());
        if (!file.Write(body->data(), body->size())) {
            ZOT_REPORT(4, "ZOT_NetServerAgent::ServeUpload: cannot write %s (%s)", realPath, strerror(errno));
            fault = ZOT_NET_ERR_FILE;
            continue;
        }
        received += frame.bodyLength;
    }
    ZOT_NetMessage end;
    // body still points to the buffer the end frame came in, which is m_body after a fault and one
    // of the digest's buffers otherwise.
    if (!m_transport.DecodeMessage(frame, *body, &end, nullptr)) return 0;
    char expected[65] = "";
    // The client ends with "ERR" when it could not read its own file to the end.
    if (!fault && strcmp(end.GetCommandName(), "OK") != 0) fault = ZOT_NET_ERR_FILE;
    if (!fault && (received != size || !end.GetData()->GetField("Sha256", expected, sizeof(expected)) ||
                   digest.FinalHex() != expected))
        fault = ZOT_NET_ERR_CHECKSUM;
    // Commit comes last, after name, size and digest have passed, so a damaged or partial upload
    // does not reach it.
    if (!fault && file.Commit() != 0) fault = ZOT_NET_ERR_FILE;
    ZOT_ConfigObj result("");
    if (fault) {
        file.Discard();
        result.AddField("Error", fault);
        ZOT_REPORT(4, "ZOT_NetServerAgent::ServeUpload: %s not stored (ERR:%u)", realPath, fault);
    }
    return m_transport.SendFrame(ZOT_NET_CODE_FILE_RESULT, 0, header.sequenceId, fault ? "ERR" : "OK",
                                 &result, nullptr);
}
