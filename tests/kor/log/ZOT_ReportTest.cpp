#include "libkor/log/ZOT_Report.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/log/ZOT_ConsoleLogSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(ZOT_Report, CaptureSeesFormattedMessageWithLevel) {
    ZOT_CaptureLogSink capture;
    ZOT_REPORT(5, "ZOT_X::Do: failed (ERR:%u) on %s", 15u, "a.txt");
    ASSERT_EQ(capture.GetEntries().size(), 1u);
    EXPECT_EQ(capture.GetEntries()[0].level, 5u);
    EXPECT_EQ(capture.GetEntries()[0].text, "ZOT_X::Do: failed (ERR:15) on a.txt");
}

// A line break stays one (a message of two lines reads as two lines); every other control character,
// C1 and bidirectional characters and bytes of invalid UTF-8 are spelled as the plain-text escape does,
// so that nothing a name carries drives a terminal or turns a line around; '\' stays as it is.
TEST(ZOT_Report, ControlCharactersAreEscapedButLineBreaksKept) {
    ZOT_CaptureLogSink capture;
    ZOT_REPORT(3, "line1\nline2\r\x1b[31m\x7f");
    ZOT_REPORT(3, "Mail\xE2\x80\xAERTL \xC2\x9B" "2J \x9B caf\xE9 back\\slash \x1B]0;t\x07");
    ASSERT_EQ(capture.GetEntries().size(), 2u);
    EXPECT_EQ(capture.GetEntries().at(0).text, "line1\nline2\\r\\x1b[31m\\x7f");
    EXPECT_EQ(capture.GetEntries().at(1).text,
              "Mail\\u202eRTL \\u009b2J \\x9b caf\\xe9 back\\slash \\x1b]0;t\\x07");
}

// The console indents the lines after a break under the message: no text a message carries can pass
// for a dated line of its own.
TEST(ZOT_Report, ConsoleIndentsTheLinesAfterABreak) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&buf, &len);
    ZOT_ConsoleLogSink sink(mem);
    sink.Write(4, __FILE__, __LINE__, "first\n2026/01/01 00:00:00 ERR forged\nlast");
    fclose(mem);
    const std::string text(buf, len);
    free(buf);
    const std::string indent(24, ' ');
    EXPECT_EQ(text.substr(24), "first\n" + indent + "2026/01/01 00:00:00 ERR forged\n" + indent + "last\n");
}

TEST(ZOT_Report, SinkMinimumLevelFilters) {
    ZOT_CaptureLogSink capture;
    capture.SetMinLevel(4);
    ZOT_REPORT(2, "debug");
    ZOT_REPORT(3, "info");
    ZOT_REPORT(4, "warn");
    ZOT_REPORT(5, "err");
    auto entries = capture.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "warn");
    EXPECT_EQ(entries[1].text, "err");
}

TEST(ZOT_Report, ConsoleLineHasDateTimeLevelAndText) {
    struct Case {
        uint32_t level;
        const char* text;
    } cases[] = {{2, " D "}, {3, " I "}, {4, " W "}, {5, "ERR"}};
    for (const Case& c : cases) {
        char* buf = nullptr;
        size_t len = 0;
        FILE* mem = open_memstream(&buf, &len);
        ZOT_ConsoleLogSink sink(mem);
        sink.Write(c.level, __FILE__, __LINE__, "hello");
        fclose(mem);
        std::string line(buf, len);
        free(buf);
        // "YYYY/MM/DD HH:MM:SS <lvl> hello\n"
        ASSERT_EQ(line.size(), 10u + 1 + 8 + 1 + 3 + 1 + 5 + 1) << line;
        EXPECT_EQ(line.substr(20, 3), c.text);
        EXPECT_EQ(line.substr(24), "hello\n");
        EXPECT_EQ(line[4], '/');
        EXPECT_EQ(line[13], ':');
    }
}
