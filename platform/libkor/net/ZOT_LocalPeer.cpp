/*
 * Finds the uid that owns the far end of a loopback TCP connection by asking the kernel's socket
 * table over netlink. Both ends are read from the connected descriptor, brought to one address
 * form and looked up in swapped order, since the socket wanted is the peer's and not the caller's.
 * No state is kept between calls: each lookup opens and closes its own netlink socket.
 */
#include "libkor/net/ZOT_LocalPeer.h"

#include <arpa/inet.h>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// One end of a connection as the socket table names it.
struct End {
    int family = 0; // AF_INET or AF_INET6
    // Network order; IPv4 fills the first 4 bytes and the rest stay zero, since the lookup copies
    // all 16.
    uint8_t address[16] = {};
    uint16_t port = 0; // network order
};

// Reads a socket address; IPv4 mapped into IPv6 becomes IPv4, as the peer's own socket names it.
bool ReadEnd(const sockaddr_storage& in, End* out) {
    if (in.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&in);
        out->family = AF_INET;
        memcpy(out->address, &v4->sin_addr, 4);
        out->port = v4->sin_port;
        return true;
    }
    if (in.ss_family != AF_INET6) return false;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&in);
    out->port = v6->sin6_port;
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
        out->family = AF_INET;
        memcpy(out->address, v6->sin6_addr.s6_addr + 12, 4);
    } else {
        out->family = AF_INET6;
        memcpy(out->address, v6->sin6_addr.s6_addr, 16);
    }
    return true;
}

// The socket whose own end is from and whose far end is to: its owner's uid.
bool LookUp(const End& from, const End& to, uint32_t* uid) {
    const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0) return false;
    // Waits at most one second for the answer; after that recv fails and the owner counts as not
    // found.
    const timeval wait{1, 0};
    setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag the kernel answers for the one socket matching the id, so a single recv
    // is enough.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<uint8_t>(from.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = from.port;
    message.request.id.idiag_dport = to.port;
    memcpy(message.request.id.idiag_src, from.address, sizeof(from.address));
    memcpy(message.request.id.idiag_dst, to.address, sizeof(to.address));
    // No cookie is known for the peer's socket, so addresses and ports alone must identify it.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(nl, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) ==
        static_cast<ssize_t>(sizeof(message))) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t n = recv(nl, answer, sizeof(answer), 0);
        const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
        // When no socket matches, the kernel replies with an error message, which the type test
        // turns away; the length test keeps a short reply from being read as a full record.
        if (n > 0 && NLMSG_OK(reply, static_cast<uint32_t>(n)) && reply->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            reply->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            // A socket no program holds any more (closed, waiting out its end) is listed with inode 0
            // and uid 0: its owner is unknown, not the superuser.
            const auto* listed = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
            found = listed->idiag_inode != 0;
            if (found) *uid = listed->idiag_uid;
        }
    }
    close(nl);
    return found;
}

} // namespace

bool ZOT_IsLoopbackAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// Takes numeric addresses only: a host name such as "localhost" is not resolved and gives false,
// as does null.
bool ZOT_IsLoopbackAddress(const char* text) {
    sockaddr_storage address{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (text && inet_pton(AF_INET, text, &v4->sin_addr) == 1)
        address.ss_family = AF_INET;
    else if (text && inet_pton(AF_INET6, text, &v6->sin6_addr) == 1)
        address.ss_family = AF_INET6;
    else
        return false;
    return ZOT_IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&address));
}

int ZOT_GetLocalPeerUid(int fd, uint32_t* uid) {
    sockaddr_storage peer{}, own{};
    socklen_t peerLength = sizeof(peer), ownLength = sizeof(own);
    End far, near;
    // The order matters: each address is read only after the call that fills it has succeeded. A
    // peer that isn't on loopback is refused, as its socket may belong to another machine's table.
    if (fd < 0 || !uid || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
        !ZOT_IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&peer)) || !ReadEnd(peer, &far) ||
        !ReadEnd(own, &near) || far.family != near.family)
        return 0;
    // The peer's socket sees this one's end as its far end.
    return LookUp(far, near, uid) ? 1 : 0;
}
