/*
 * Works from its input alone and keeps no state; poll needs a connection and reconnect needs none,
 * so both are never set together.
 */
#include "trovsrc/window/ZOT_ClnTick.h"

ZOT_ClnTick::Decision ZOT_ClnTick::Decide(const Input& in) {
    Decision out;
    if (in.suspended) return out;
    out.poll = in.connected && (in.tick % 2) == 0;
    out.reconnect =
        in.autoConnect && !in.connected && !in.connectDialogOpen && in.tick != 0 && (in.tick % 6) == 0;
    out.advance = true;
    return out;
}
