/*
 * Checks a bounded in-memory message log through its public calls. Messages go in with a level and
 * come out by position, oldest first, while ids keep counting even after old messages have been
 * dropped or the log cleared. The error count follows the messages still held, not those ever
 * added. Further tests send one log's messages through a config tree into a second log, write them
 * to a text file, and run writers and a reader at the same time.
 */
#include "libqel/admin/ZOT_DebugLog.h"
#include "common/FileBytes.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Walks positions from 0 upwards and relies on GetMessageByPos returning false at the position
// equal to the count; without that the loop would not end.
std::vector<std::string> Texts(ZOT_DebugLog& log) {
    std::vector<std::string> texts;
    for (uint32_t i = 0;; ++i) {
        tagZOT_ERROR_DESCR* message = nullptr;
        if (!log.GetMessageByPos(i, &message)) break;
        texts.emplace_back(message->message);
    }
    return texts;
}

} // namespace

TEST(ZOT_DebugLog, PositionsAndCapacity) {
    ZOT_DebugLog log(nullptr, 3);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(log.AddMessage(i == 2 || i == 4 ? 5u : 3u, ("m" + std::to_string(i)).c_str()));
    // With room for three, m1 and m2 have been pushed out by m4 and m5. Level 5 counts as an
    // error, so of m2 and m4 just m4 remains in the error count, while the last id is still 5.
    EXPECT_EQ(log.GetMessageCount(), 3u);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"m3", "m4", "m5"}));
    EXPECT_EQ(log.GetLastMessageId(), 5u);
    EXPECT_EQ(log.GetErrorCount(), 1u); // m2 left with the oldest messages
    tagZOT_ERROR_DESCR* message = nullptr;
    EXPECT_FALSE(log.GetMessageByPos(3, &message)); // position equal to the count
    EXPECT_EQ(message, nullptr);
    // Lowering the limit drops the oldest messages at once, without waiting for the next
    // AddMessage; m4 goes and takes the error count to 0.
    log.SetMaxDebugMessage(1);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"m5"}));
    EXPECT_EQ(log.GetErrorCount(), 0u);
    ASSERT_TRUE(log.Clear());
    EXPECT_EQ(log.GetMessageCount(), 0u);
    ASSERT_TRUE(log.AddMessage(3, "after clear"));
    EXPECT_EQ(log.GetLastMessageId(), 6u); // ids go on
}

TEST(ZOT_DebugLog, ControlCharactersAreReplacedAndTheDebugLevelFilters) {
    QEL_Config config(129);
    QEL_MgmConfigUser options(&config, nullptr);
    options.SetDebugLevel(3);
    ZOT_DebugLog log(&options, 10);
    log.AddMessage(2, "debug detail");
    // The message console shows a line break as one.
    log.AddMessage(4, "line1\nline2\x1b[31m");
    // Level 2 lies below the configured 3 and is not stored. In the stored text the escape byte
    // 0x1b has become the four visible characters \x1b, while the line break stays a real one.
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"line1\nline2\\x1b[31m"}));
}

TEST(ZOT_DebugLog, SerializeSendsTheNewestMessagesAfterAnId) {
    ZOT_DebugLog server(nullptr, 100);
    for (int i = 1; i <= 6; ++i)
        server.AddMessage(i == 6 ? 5u : 3u, ("m" + std::to_string(i)).c_str());
    // The first number caps how many of the newest messages are sent, the second asks for ids
    // above it; 0xFFFFFFFF in either sets no limit. For example {2, 0} has six candidates and
    // sends the last two, and {10, 6} finds no id above 6.
    struct Case {
        uint32_t count;
        uint32_t after;
        std::vector<std::string> expected;
    } const cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, {"m1", "m2", "m3", "m4", "m5", "m6"}},
        {0xFFFFFFFF, 0, {"m1", "m2", "m3", "m4", "m5", "m6"}},
        {0xFFFFFFFF, 4, {"m5", "m6"}},
        {2, 0, {"m5", "m6"}},
        {10, 6, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj tree("DebugLog");
        ASSERT_TRUE(server.Serialize(&tree, c.count, c.after));
        ZOT_DebugLog client(nullptr, 500);
        ASSERT_TRUE(client.Deserialize(&tree));
        EXPECT_EQ(Texts(client), c.expected) << c.count << " after " << c.after;
        // The last id, error count and session id describe the whole server log, not the part
        // sent: for {0, 0} the client holds no message and still reports 6 and 1.
        EXPECT_EQ(client.GetLastMessageId(), 6u);
        EXPECT_EQ(client.GetErrorCount(), 1u);
        EXPECT_EQ(client.GetSessionId(), server.GetSessionId());
    }
    tagZOT_ERROR_DESCR* message = nullptr;
    ASSERT_TRUE(server.GetMessageByPos(5, &message));
    EXPECT_EQ(message->level, 5u);
    EXPECT_EQ(strlen(message->date), 10u);
    EXPECT_EQ(strlen(message->time), 8u);
}

TEST(ZOT_DebugLog, CallerIdsAndTakenRecords) {
    ZOT_DebugLog log(nullptr, 10);
    auto* record = new tagZOT_ERROR_DESCR{4, "2024-01-01", "10:00:00", "taken"};
    // A last argument of 0 hands the heap record to the log, so it is not deleted here; 1 makes
    // the log copy, which the stack record below needs.
    ASSERT_TRUE(log.AddMessage(record, 40, 0));
    tagZOT_ERROR_DESCR copy{3, "2024-01-01", "10:00:01", "copied"};
    // The id 0xFFFFFFFF asks the log to number the message itself, continuing from the caller's 40
    // to 41.
    ASSERT_TRUE(log.AddMessage(&copy, 0xFFFFFFFF, 1));
    EXPECT_EQ(log.GetLastMessageId(), 41u);
    EXPECT_FALSE(log.AddMessage(nullptr, 1, 1));
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"taken", "copied"}));
}

TEST(ZOT_DebugLog, TextReportListsEveryMessage) {
    admin_test::TempDir dir;
    ZOT_DebugLog log(nullptr, 10);
    log.AddMessage(3, "started");
    log.AddMessage(5, "failed: disk \"x\"");
    std::string path = dir.File("trovsrs_message_log.txt");
    ASSERT_TRUE(log.SaveTextReport(path.c_str()));
    const std::string text = test_files::ReadAll(path);
    EXPECT_NE(text.find(" I  started\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" ERR failed: disk \"x\"\n"), std::string::npos) << text;
    EXPECT_FALSE(log.SaveTextReport((dir.Path() + "/missing/x.txt").c_str()));
}

// What a peer sent (a server's messages read by a client) is written as safely as what was made here: each
// message one line, nothing in it that drives a terminal or turns a line around.
TEST(ZOT_DebugLog, MessagesFromAPeerAreWrittenEscaped) {
    admin_test::TempDir dir;
    ZOT_DebugLog log(nullptr, 10);
    tagZOT_ERROR_DESCR raw{4, "2024-01-01", "10:00:01", "Mail\xE2\x80\xAERTL \x1B[2J\x1B]0;t\x07 \xC2\x9B caf\xE9\nforged"};
    ASSERT_TRUE(log.AddMessage(&raw, 0xFFFFFFFF, 1));
    const std::string path = dir.File("log.txt");
    ASSERT_TRUE(log.SaveTextReport(path.c_str()));
    EXPECT_NE(test_files::ReadAll(path).find(
                  "Mail\\u202eRTL \\x1b[2J\\x1b]0;t\\x07 \\u009b caf\\xe9\\nforged\n"),
              std::string::npos)
        << test_files::ReadAll(path);
}

TEST(ZOT_DebugLogThreads, ConcurrentWritersAndReaders) {
    ZOT_DebugLog log(nullptr, 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.AddMessage(i % 10 == 0 ? 5u : 3u, ("t" + std::to_string(t)).c_str());
        });
    threads.emplace_back([&log] {
        for (int i = 0; i < 200; ++i) {
            ZOT_ConfigObj tree("DebugLog");
            EXPECT_TRUE(log.Serialize(&tree, 20, 0));
        }
    });
    for (auto& thread : threads)
        thread.join();
    // Four writers with 500 messages make 2000 ids, a total reached only if no increment was lost
    // between threads.
    EXPECT_EQ(log.GetLastMessageId(), 2000u);
    EXPECT_EQ(log.GetMessageCount(), 50u);
    // Which 50 messages survive depends on scheduling, so the error count is compared with a
    // recount of what is held instead of a fixed number.
    uint32_t errors = 0;
    for (uint32_t i = 0; i < 50; ++i) {
        tagZOT_ERROR_DESCR* message = nullptr;
        ASSERT_TRUE(log.GetMessageByPos(i, &message));
        errors += message->level == 5;
    }
    EXPECT_EQ(log.GetErrorCount(), errors);
}
