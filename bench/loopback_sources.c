/* A preload for load generators on loopback: every IPv4 TCP socket that connects to 127.0.0.0/8
 * without a bound address is bound first to one of TROV_SOURCES (default 64) source addresses
 * 127.0.0.2, 127.0.0.3, ... in turn, so that a server that caps connections per address sees many
 * clients, as it would on a network. TROV_SOURCE_FIRST (an IPv4 address) starts the addresses there instead
 * of 127.0.0.2. Built by the web benchmarks into their temporary folder:
 *   cc -shared -fPIC -O2 -o loopback_sources.so bench/loopback_sources.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/socket.h>

int connect(int fd, const struct sockaddr* address, socklen_t length) {
    static int (*real)(int, const struct sockaddr*, socklen_t);
    static atomic_uint next;
    if (!real) real = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
    const struct sockaddr_in* to = (const struct sockaddr_in*)address;
    struct sockaddr_in bound;
    socklen_t boundLength = sizeof(bound);
    if (address && address->sa_family == AF_INET && length >= sizeof(*to) &&
        (ntohl(to->sin_addr.s_addr) >> 24) == 127 &&
        getsockname(fd, (struct sockaddr*)&bound, &boundLength) == 0 && bound.sin_port == 0) {
        const char* text = getenv("TROV_SOURCES");
        unsigned count = text ? (unsigned)atoi(text) : 64;
        if (count == 0 || count > 250) count = 64;
        const char* firstText = getenv("TROV_SOURCE_FIRST");
        struct in_addr first;
        first.s_addr = htonl((127u << 24) | 2);
        if (firstText) inet_pton(AF_INET, firstText, &first);
        struct sockaddr_in from = {0};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(ntohl(first.s_addr) + atomic_fetch_add(&next, 1) % count);
        bind(fd, (struct sockaddr*)&from, sizeof(from));
    }
    return real(fd, address, length);
}
