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
