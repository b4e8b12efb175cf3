// ZOT_SystemdNotify: the service manager's readiness protocol — one datagram of "NAME=value" lines to
// the socket that NOTIFY_SOCKET names.
#pragma once

class ZOT_SystemdNotify {
public:
    // Sends state ("READY=1", "STOPPING=1", ...) to the socket of NOTIFY_SOCKET: a path, or an abstract
    // name written with a leading '@'. 1 sent, 0 when the variable is unset (not run by the service
    // manager), names no usable socket, or the send fails.
    static int Send(const char* state);
};
