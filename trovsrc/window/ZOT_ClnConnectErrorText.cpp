/*
 * Turns a connection error code into a fixed English phrase; the phrases are string literals, so
 * the caller may keep the pointer and must not free it.
 */
#include "trovsrc/window/ZOT_ClnConnectErrorText.h"

#include "libkor/net/ZOT_NetFrame.h"

const char* ZOT_ClnConnectErrorText(uint32_t error) {
    switch (error) {
    case ZOT_NET_ERR_RESOLVE:
        return "unknown host name";
    case ZOT_NET_ERR_CONNECT:
        return "connection refused or host unreachable";
    case ZOT_NET_ERR_TIMEOUT:
        return "the server did not answer in time";
    case ZOT_NET_ERR_TLS:
        return "the secure connection could not be set up";
    case ZOT_NET_ERR_SOURCE_LIMIT:
        return "the server holds as many connections from this address as it allows";
    case ZOT_NET_ERR_PIN_CHANGED:
        return "the server's certificate has changed";
    case ZOT_NET_ERR_CLOSED:
        return "the server closed the connection";
    case ZOT_NET_ERR_PROTOCOL:
        return "the server does not speak this client's protocol";
    // A code without a case above gets this general phrase, so a newly added code still yields
    // text until it has its own case.
    default:
        return "network error";
    }
}
