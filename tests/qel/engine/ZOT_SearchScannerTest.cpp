// What a search says of a share host it lost: the way the connection ended in the user's words, never a
// socket error's jargon ("Software caused connection abort", a drop said as a time-out).
#include "libqel/engine/ZOT_SearchScanner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(ZOT_SearchScanner, AHostLossIsSaidByHowTheConnectionEnded) {
    const struct {
        int error;
        const char* said;
    } cases[] = {
        {ECONNRESET, "the host dropped the connection"}, {ENETRESET, "the host dropped the connection"},
        {ECONNABORTED, "the host dropped the connection"}, {EPIPE, "the host dropped the connection"},
        {ENOTCONN, "the host dropped the connection"},     {ETIMEDOUT, "the host stopped answering"},
        {ECONNREFUSED, "the host refused the connection"}, {EHOSTUNREACH, strerror(EHOSTUNREACH)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_SearchScanner::HostLossReason(c.error), c.said) << strerror(c.error);
}
