// ZOT_SearchLogin: the per-connection texts of the login exchange that client and server build alike —
// the two key texts that encipher the login objects and the signature of a signature login.
#pragma once

#include "libkor/base/ZOT_WipeSecret.h"

#include <cstdint>

class ZOT_NetTransport;

// Login modes a server announces.
inline constexpr uint32_t ZOT_LOGIN_MODE_OS = 0;        // checked on the client, then as mode 1
inline constexpr uint32_t ZOT_LOGIN_MODE_PASSWORD = 1;  // the password travels (enciphered)
inline constexpr uint32_t ZOT_LOGIN_MODE_SIGNATURE = 2; // only a digest over the password travels

// Room for a key text: four 20-digit numbers and the terminator.
inline constexpr uint32_t ZOT_LOGIN_KEY_CAPACITY = 81;

// The key texts are the four time stamps of the connection written as decimal numbers without
// separators; they exist only while a login runs and are never stored. The request key (login data)
// is client start, client connect, server start, server connect; the reply key (login results) is
// server start, server connect, client start, client connect. Both ends read the stamps from their own
// transport of the connection. 1, or 0 when out is too small.
int ZOT_BuildLoginRequestKey(const ZOT_NetTransport* transport, char* out, uint32_t capacity);
int ZOT_BuildLoginReplyKey(const ZOT_NetTransport* transport, char* out, uint32_t capacity);

// The signature of a signature login: the SHA-256 hex digest of "<user>_<server start><server
// connect>_<password>". out needs 65 bytes. 1, or 0 on a null argument or a too small buffer.
int ZOT_BuildLoginSignature(const char* user, const char* password, uint64_t serverStartTime,
                            uint64_t serverConnectTime, char* out, uint32_t capacity);
