// ZOT_ClnConnectErrorText: why a connection to a server failed, in a user's words.
#pragma once

#include <cstdint>

// For an error code of ZOT_SearchClient::Connect (ZOT_NET_ERR_*); never null.
const char* ZOT_ClnConnectErrorText(uint32_t error);
