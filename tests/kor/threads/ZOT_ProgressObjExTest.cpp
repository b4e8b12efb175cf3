/*
 * Checks the progress object that a job writes and a view reads: status mapping, default figures
 * and the bounded status text. The text can be read through a pointer, as a string or as a copy
 * into the caller's buffer. The last test runs a writer thread against a reader to show that such
 * copies stay consistent while the text is being replaced.
 */
#include "libkor/threads/ZOT_ProgressObjEx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

// Only status 1 counts as done and succeeded. 10 maps to 3, the group 11, 17 and 22 maps to 4, and
// the other values tried, even 0xFFFFFFFF, fall to 5.
TEST(ZOT_ProgressObjEx, RepStatusMapsProcessStatus) {
    struct Case {
        uint32_t status, rep;
    } cases[] = {{1, 1}, {10, 3}, {11, 4}, {17, 4}, {22, 4},
                 {0, 5}, {2, 5},  {12, 5}, {15, 5}, {0xFFFFFFFF, 5}};
    ZOT_ProgressObjEx progress;
    for (const Case& c : cases) {
        progress.SetProcessStatus(c.status);
        EXPECT_EQ(progress.GetRepStatus(), c.rep) << c.status;
        EXPECT_EQ(progress.IsProcessDone(), c.status == 1 ? 1 : 0) << c.status;
        EXPECT_EQ(progress.IsProcessSucceeded(), c.status == 1 ? 1 : 0) << c.status;
    }
}

TEST(ZOT_ProgressObjEx, DefaultsOfTheOptionalFigures) {
    ZOT_ProgressObjEx progress;
    // Reading through the base reference checks what a caller that knows only the base type gets.
    ZOT_ProgressObj& base = progress;
    EXPECT_EQ(base.GetProgressTotal(), 0u);
    EXPECT_EQ(base.GetElapsedSeconds(), 0u);
    EXPECT_EQ(base.GetRemainingSeconds(), 0u);
    EXPECT_STREQ(base.GetProgressDetail(), "");
    EXPECT_EQ(base.GetTotalFiles(), 0u);
    EXPECT_EQ(base.GetTotalSpace(), 0u);
    EXPECT_STREQ(base.GetStatusString(), "");
    base.SetProgress(42);
    EXPECT_EQ(base.GetProgress(), 42u);
}

// At most 259 bytes are kept; longer text is cut, not refused.
TEST(ZOT_ProgressObjEx, StatusTextIsBounded) {
    struct Case {
        size_t length, kept;
    } cases[] = {{0, 0}, {1, 1}, {258, 258}, {259, 259}, {260, 259}, {300, 259}};
    ZOT_ProgressObjEx progress;
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        progress.SetStatusString(text.c_str());
        EXPECT_EQ(strlen(progress.GetStatusString()), c.kept) << c.length;
        EXPECT_EQ(progress.GetStatusText(), text.substr(0, c.kept)) << c.length;
    }
    progress.SetStatusString("Scanning");
    char small[5] = "????";
    progress.GetStatusString(small, sizeof small);
    EXPECT_STREQ(small, "Scan");
    // Null clears the text, so the pointer getter still returns a readable empty string.
    progress.SetStatusString(nullptr);
    EXPECT_STREQ(progress.GetStatusString(), "");
}

// A view copying the text while the job rewrites it never sees a mixture of two texts.
TEST(ZOT_ProgressObjExThreads, CopiesNeverSeeATornText) {
    ZOT_ProgressObjEx progress;
    // Gives the reader a valid text even before the writer has run.
    progress.SetStatusString("a");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 0; !done; ++i) {
            // Each text repeats a single letter, so two different letters in one copy prove a
            // mixture. For example, i = 27 gives 28 times 'b'.
            std::string text(1 + i % 259, static_cast<char>('a' + i % 26));
            progress.SetStatusString(text.c_str());
            progress.SetProgress(i);
        }
    });
    int torn = 0;
    char buffer[ZOT_ProgressObjEx::kTextSize];
    for (int reads = 0; reads < 20000; ++reads) {
        // Uses the copying getter, since text behind a plain pointer could change during the
        // check.
        progress.GetStatusString(buffer, sizeof buffer);
        size_t len = strlen(buffer);
        for (size_t i = 1; i < len; ++i)
            if (buffer[i] != buffer[0]) {
                ++torn;
                break;
            }
        (void)progress.GetProgress();
    }
    // Must come before the join, because the writer loops until it sees the flag.
    done = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}
