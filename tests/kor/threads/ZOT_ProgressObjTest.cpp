/*
 * Checks that the formatted status setter of the base class builds its line and hands it to the
 * virtual plain setter. A recording subclass stores what arrives, so both the text and the number
 * of calls can be compared.
 */
#include "libkor/threads/ZOT_ProgressObj.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps every line handed to SetStatusString, so the formatted setter is seen through the override.
class RecordingProgress : public ZOT_ProgressObj {
public:
    uint32_t GetProgress() override { return 0; }
    void SetProgress(uint32_t) override {}
    uint32_t GetProcessStatus() override { return ZOT_STATUS_IDLE; }
    // The pointer is good only until the next line is added, which may move the stored strings.
    const char* GetStatusString() override { return lines.empty() ? "" : lines.back().c_str(); }
    // Null is recorded as a visible word, so that it cannot pass for an empty line.
    void SetStatusString(const char* text) override { lines.push_back(text ? text : "(null)"); }

    std::vector<std::string> lines;
};

} // namespace

TEST(ZOT_ProgressObj, FormattedStatusLineGoesThroughTheOverride) {
    const std::string longName(300, 'n');
    struct Case {
        const char* what;
        // A callable per row, because each row passes different variadic arguments.
        std::function<int(ZOT_ProgressObj&)> set;
        std::string line;
    } cases[] = {
        {"arguments",
         [](ZOT_ProgressObj& p) {
             return p.SetStatusStringF("Please Wait, %s Report %u of %u ...", "Deleting", 2u, 8u);
         },
         "Please Wait, Deleting Report 2 of 8 ..."},
        {"escaped percent", [](ZOT_ProgressObj& p) { return p.SetStatusStringF("%u%% done", 100u); },
         "100% done"},
        {"empty", [](ZOT_ProgressObj& p) { return p.SetStatusStringF("%s", ""); }, ""},
        {"cut to 259 bytes",
         [&](ZOT_ProgressObj& p) { return p.SetStatusStringF("File %s", longName.c_str()); },
         "File " + std::string(254, 'n')},
    };
    for (const Case& c : cases) {
        RecordingProgress progress;
        EXPECT_EQ(c.set(progress), 1) << c.what;
        // Comparing the whole list also proves that the setter was called exactly once, even for
        // an empty line. In the cut row, "File " takes 5 of the 259 bytes and leaves 254 for the
        // name.
        EXPECT_EQ(progress.lines, std::vector<std::string>{c.line}) << c.what;
    }
}
