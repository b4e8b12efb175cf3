// ZOT_ClnTick: what one 500 ms tick of the main window does about the status poll and the reconnect,
// kept apart from the window so that the schedule can be checked without one.
#pragma once

#include <cstdint>

class ZOT_ClnTick {
public:
    struct Input {
        uint32_t tick = 0;         // the window's tick counter before this tick
        int suspended = 0;         // a dialog holds the update lock
        int connected = 0;         // an interface is held
        int autoConnect = 1;       // silent reconnects are allowed
        int connectDialogOpen = 0; // the connect dialog is open
    };
    struct Decision {
        bool poll = false;      // run one status poll now
        bool reconnect = false; // schedule a silent connect 100 ms later
        bool advance = false;   // the tick counter goes up by one
    };

    // A suspended tick does nothing and does not count; otherwise the poll runs on even counts while
    // connected and a reconnect on counts 6, 12, 18, ... while disconnected (never on count 0).
    [[nodiscard]] static Decision Decide(const Input& in);
};
