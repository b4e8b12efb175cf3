#include "trovsrc/window/ZOT_ClnTick.h"

#include <gtest/gtest.h>

#include <vector>

namespace cln_tick_test {

TEST(ClnTick, DecisionsByTheTable) {
    struct Case {
        const char* name;
        ZOT_ClnTick::Input in;
        bool poll, reconnect, advance;
    };
    // Input: tick, suspended, connected, autoConnect, connectDialogOpen.
    const Case cases[] = {
        {"tick 0 never reconnects", {0, 0, 0, 1, 0}, false, false, true},
        {"tick 6 reconnects", {6, 0, 0, 1, 0}, false, true, true},
        {"tick 12 reconnects", {12, 0, 0, 1, 0}, false, true, true},
        {"tick 4 does not reconnect", {4, 0, 0, 1, 0}, false, false, true},
        {"auto-connect off", {6, 0, 0, 0, 0}, false, false, true},
        {"connect dialog open", {6, 0, 0, 1, 1}, false, false, true},
        {"connected: even ticks poll", {6, 0, 1, 1, 0}, true, false, true},
        {"connected: odd ticks rest", {7, 0, 1, 1, 0}, false, false, true},
        {"suspended: nothing, no count", {6, 1, 1, 1, 0}, false, false, false},
        {"suspended while disconnected", {12, 2, 0, 1, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        ZOT_ClnTick::Decision d = ZOT_ClnTick::Decide(c.in);
        EXPECT_EQ(d.poll, c.poll) << c.name;
        EXPECT_EQ(d.reconnect, c.reconnect) << c.name;
        EXPECT_EQ(d.advance, c.advance) << c.name;
    }
}

// The schedule as the window runs it: suspended ticks do not count, so the reconnect that was due at
// count 6 comes only after the suspension, six counted ticks after the start.
TEST(ClnTick, SuspendedTicksDoNotCountTowardTheReconnect) {
    uint32_t tick = 0;
    std::vector<int> reconnectAt;
    for (int step = 0; step < 20; ++step) {
        ZOT_ClnTick::Input in;
        in.tick = tick;
        in.suspended = step >= 3 && step < 10; // a dialog open for seven ticks
        ZOT_ClnTick::Decision d = ZOT_ClnTick::Decide(in);
        if (d.reconnect) reconnectAt.push_back(step);
        if (d.advance) ++tick;
    }
    EXPECT_EQ(reconnectAt, (std::vector<int>{13, 19}));
}

} // namespace cln_tick_test
