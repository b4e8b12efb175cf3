// ZOT_LocalPeer: who, on this machine, holds the other end of a loopback connection.
#pragma once

#include <cstdint>

struct sockaddr;

// Whether address is this machine's own: 127/8, ::1, or 127/8 mapped into IPv6. The rest of ::/64 is not
// (::2, or the retired IPv4-compatible ::10.9.9.9, reach no loopback).
bool ZOT_IsLoopbackAddress(const sockaddr* address);
// The same for an address in text without a port ("127.0.0.1", "::1", "::ffff:127.0.0.1"); false for text
// that is no address.
bool ZOT_IsLoopbackAddress(const char* text);

// 1 when the peer of the connected TCP socket fd is on this machine (ZOT_IsLoopbackAddress) and the kernel
// names the user owning the peer's socket: *uid gets it. 0 otherwise (a remote peer, or one the kernel's
// socket table does not show or lists without an owner, as a socket its program has closed already).
// Asks the kernel's socket diagnostics once; any thread.
int ZOT_GetLocalPeerUid(int fd, uint32_t* uid);
