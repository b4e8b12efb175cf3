// ZOT_LocalPeer: who, on this machine, holds the other end of a loopback connection.
#pragma once

#include <cstdint>

// 1 when the peer of the connected TCP socket fd is on this machine (127/8, ::1, or 127/8 mapped into IPv6)
// and the kernel names the user owning the peer's socket: *uid gets it. 0 otherwise (a remote peer, or
// one the kernel's socket table does not show). Asks the kernel's socket diagnostics once; any thread.
int ZOT_GetLocalPeerUid(int fd, uint32_t* uid);
