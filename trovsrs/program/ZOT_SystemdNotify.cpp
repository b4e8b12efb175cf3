/*
 * Reports a state to the service manager as one datagram on the Unix socket named in the
 * environment, and returns 0 without sending when no usable name is there.
 */
#include "trovsrs/program/ZOT_SystemdNotify.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int ZOT_SystemdNotify::Send(const char* state) {
    const char* name = getenv("NOTIFY_SOCKET");
    if (!state || !name || (name[0] != '/' && name[0] != '@')) return 0;
    const size_t length = strlen(name);
    sockaddr_un address{};
    // A lone "/" or "@" names nothing. On Linux, where sun_path has 108 bytes, 107 is the longest
    // length taken, which leaves room for a path's terminator.
    if (length < 2 || length >= sizeof(address.sun_path)) return 0;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, name, length);
    // An abstract name starts with a NUL byte and is exactly as long as given (no terminator).
    if (name[0] == '@') address.sun_path[0] = '\0';
    // "/ab" counts 4 bytes after the offset, "@ab" only 3.
    const socklen_t size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (name[0] == '@' ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    ssize_t sent = -1;
    do {
        sent =
            sendto(fd, state, strlen(state), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), size);
    } while (sent < 0 && errno == EINTR);
    close(fd);
    return sent == static_cast<ssize_t>(strlen(state)) ? 1 : 0;
}
