// ZOT_NetDrive: "connecting a network drive" without a mount — a share's login kept for the process,
// under an optional alias, and forgotten again.
#pragma once

#include <cstdint>

// Checks the share name (any form of QEL_SharePath.h naming a share), opens the share with the given
// login (none: guest) and, when it opened, keeps the login for the process (QEL_ShareCredentials) and
// the connection under localName when one is given (an alias: at most 63 bytes, no '/' or '\\'). 1;
// 0 with an errno value: EINVAL for a bad name or alias, EEXIST for an alias in use by another share,
// else what opening the share gave (EACCES, EPERM, ECONNREFUSED, ...). A failed connection leaves the
// login known before unchanged.
int ZOT_ConnectNetworkDrive(const char* localName, const char* remoteName, const char* userName,
                            const char* password, uint32_t* error);

// Forgets the connection named by its alias or its share name, and the login kept with it. force:
// accepted for the interface; nothing stays open that it could concern. 1; 0 with ENOENT when no
// such connection is known.
int ZOT_DisconnectNetworkDrive(const char* resourceName, int force, uint32_t* error);

// 1 when the alias or share name names a connection made here; remoteName (optional, 4096 bytes)
// receives its share in the one form.
int ZOT_IsNetworkDriveConnected(const char* name, char* remoteName, uint32_t capacity);
