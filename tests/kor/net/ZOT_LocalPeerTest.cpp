#include "libkor/net/ZOT_LocalPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A listener on 127.0.0.1 (IPv4, or dual-stack IPv6 when dualStack) with a port the system picks.
int Listen(bool dualStack, uint16_t* port) {
    const int fd = socket(dualStack ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (dualStack) {
        const int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        length = sizeof(*v6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(*v4);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(dualStack ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                            : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

// Connects from the loopback address source to port; the socket or -1.
int ConnectFrom(const char* source, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The server's end of a loopback connection names the user holding the client's end, on an IPv4 and on a
// dual-stack listener, from any loopback address.
TEST(ZOT_LocalPeer, NamesTheUserHoldingTheOtherEnd) {
    for (const bool dualStack : {false, true}) {
        uint16_t port = 0;
        const int listener = Listen(dualStack, &port);
        ASSERT_GE(listener, 0) << dualStack;
        const int client = ConnectFrom("127.0.0.7", port);
        ASSERT_GE(client, 0);
        const int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(served, 0);
        uint32_t uid = 0xFFFFFFFF;
        EXPECT_EQ(ZOT_GetLocalPeerUid(served, &uid), 1) << dualStack;
        EXPECT_EQ(uid, getuid()) << dualStack;
        close(served);
        close(client);
        close(listener);
    }
}

// Another user's connection is told apart from this one's.
TEST(ZOT_LocalPeer, TellsAnotherLocalUserApart) {
    if (geteuid() != 0) GTEST_SKIP() << "another user takes root to become";
    uint16_t port = 0;
    const int listener = Listen(false, &port);
    ASSERT_GE(listener, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the child of a threaded program.
        char done = 0;
        const int fd = setgid(65534) == 0 && setuid(65534) == 0 ? ConnectFrom("127.0.0.8", port) : -1;
        if (write(ready[1], &done, 1) != 1 || fd < 0) _exit(1);
        (void)!read(fd, &done, 1); // until the test closes its end
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    uint32_t uid = 0;
    EXPECT_EQ(ZOT_GetLocalPeerUid(served, &uid), 1);
    EXPECT_EQ(uid, 65534u);
    close(served);
    close(listener);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

// Only this machine's own addresses are loopback: the rest of ::/64 (::2, the IPv4-compatible ::10.9.9.9)
// reaches other hosts or none.
TEST(ZOT_LocalPeer, LoopbackIsOnly127AndColonColonOne) {
    const struct {
        const char* address;
        bool loopback;
    } table[] = {
        {"::1", true},        {"::ffff:127.0.0.1", true}, {"127.5.6.7", true},        {"127.0.0.1", true},
        {"::2", false},       {"::10.9.9.9", false},      {"::ffff:10.0.0.1", false}, {"::", false},
        {"128.0.0.1", false}, {"::/64", false},           {"localhost", false},       {"", false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ZOT_IsLoopbackAddress(row.address), row.loopback) << row.address;
        // The same address as a socket's.
        sockaddr_storage address{};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (inet_pton(AF_INET, row.address, &v4->sin_addr) == 1)
            address.ss_family = AF_INET;
        else if (inet_pton(AF_INET6, row.address, &v6->sin6_addr) == 1)
            address.ss_family = AF_INET6;
        else
            continue;
        EXPECT_EQ(ZOT_IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&address)), row.loopback)
            << row.address;
    }
}

// A peer whose program has closed its socket leaves it in the kernel's table without an owner (inode 0,
// uid 0): its user is unknown, not the superuser.
TEST(ZOT_LocalPeer, AClosedPeersSocketHasNoUser) {
    uint16_t port = 0;
    const int listener = Listen(false, &port);
    ASSERT_GE(listener, 0);
    const int client = ConnectFrom("127.0.0.9", port);
    ASSERT_GE(client, 0);
    const int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    uint32_t uid = 0xFFFFFFFF;
    EXPECT_EQ(ZOT_GetLocalPeerUid(served, &uid), 1);
    close(client);
    // The peer's end of the stream: its socket now waits, owned by no one, for this end to close.
    char byte = 0;
    EXPECT_EQ(read(served, &byte, 1), 0);
    uid = 0xFFFFFFFF;
    EXPECT_EQ(ZOT_GetLocalPeerUid(served, &uid), 0);
    EXPECT_EQ(uid, 0xFFFFFFFFu);
    close(served);
    close(listener);
}
