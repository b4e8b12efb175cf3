#include "libkor/log/ZOT_LogLineBudget.h"

#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Budget = ZOT_LogLineBudget;

// A budget on a clock the test moves.
struct FakeTime {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    Budget::Clock Clock() {
        return [this] { return now; };
    }
};

int Allow(Budget* budget, const std::string& source, uint32_t* suppressed = nullptr) {
    uint32_t ignored = 0;
    return budget->Allow(source, suppressed ? suppressed : &ignored);
}

} // namespace

// Lines from many sources at once: the burst goes out, the rest are counted and summed up in one line that
// names how many, from how many sources, and the busiest one.
TEST(ZOT_LogLineBudget, ManySourcesAtOnceWriteTheBurstAndOneSummary) {
    FakeTime time;
    Budget budget("Who::Where", "lines about tries", 0, time.Clock());
    int written = 0;
    for (int k = 0; k < 100; ++k)
        written += Allow(&budget, "10.0.0." + std::to_string(k));
    EXPECT_EQ(written, int(Budget::BURST));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Allow(&budget, "10.9.9.9"), 0);
    ZOT_CaptureLogSink log;
    budget.LogLeftOut(false); // too early for a summary
    EXPECT_TRUE(log.GetEntries().empty());
    budget.LogLeftOut(true);
    ASSERT_EQ(log.GetEntries().size(), 1u);
    EXPECT_EQ(log.GetEntries()[0].text,
              "Who::Where: 93 lines about tries were left out, from 91 sources or more "
              "(the most, 3, from 10.9.9.9)");
    EXPECT_EQ(log.GetEntries()[0].level, 4u);
    // Told once.
    time.now += std::chrono::seconds(Budget::SUMMARY_SECONDS);
    budget.LogLeftOut(false);
    EXPECT_EQ(log.GetEntries().size(), 1u);
}

// The budget refills steadily; a source's next line carries what was left out of it, and the summary no
// longer counts those. With an interval, a source writes one line per interval at most.
TEST(ZOT_LogLineBudget, RefillAndPerSourceInterval) {
    for (const uint32_t interval : {0u, 10u}) {
        FakeTime time;
        Budget budget("W::M", "lines", interval, time.Clock());
        EXPECT_EQ(Allow(&budget, "a"), 1) << interval;
        EXPECT_EQ(Allow(&budget, "a"), interval ? 0 : 1) << interval;
        for (int k = 0; k < 20; ++k)
            Allow(&budget, "b" + std::to_string(k));
        EXPECT_EQ(Allow(&budget, "a"), 0) << interval;
        // One line's worth of refill.
        time.now += std::chrono::milliseconds(int(1000 / Budget::LINES_PER_SECOND));
        uint32_t suppressed = 0;
        EXPECT_EQ(Allow(&budget, "a", &suppressed), interval ? 0 : 1) << interval;
        time.now += std::chrono::seconds(interval);
        if (interval) EXPECT_EQ(Allow(&budget, "a", &suppressed), 1);
        EXPECT_EQ(suppressed, interval ? 3u : 1u) << interval;
        EXPECT_EQ(Budget::LeftOutNote(suppressed),
                  " (" + std::to_string(suppressed) + " such lines left out)");
        ZOT_CaptureLogSink log;
        budget.LogLeftOut(true);
        ASSERT_EQ(log.GetEntries().size(), 1u) << interval;
        // Only the other sources' lines are still untold.
        EXPECT_NE(log.GetEntries()[0].text.find(interval ? ": 11 lines were left out, from 11 sources"
                                                         : ": 12 lines were left out, from 12 sources"),
                  std::string::npos)
            << log.GetEntries()[0].text;
    }
    EXPECT_EQ(Budget::LeftOutNote(0), "");
}
