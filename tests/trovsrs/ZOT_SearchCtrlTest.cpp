#include "trovsrs/program/ZOT_SearchCtrl.h"

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "trovsrs/agent/ZOT_SearchFact.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The start parameters of a command line: name=value pairs in order, or "refused".
std::string Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "trovsrs");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    ZOT_SearchCtrl controller;
    if (!controller.ParseArgs(static_cast<int>(argv.size()), argv.data())) return "refused";
    std::string text;
    for (uint32_t i = 0; i < controller.GetParams()->GetFieldCount(); ++i) {
        ZOT_Field* field = nullptr;
        controller.GetParams()->GetFieldByIndex(i, &field);
        text += std::string(text.empty() ? "" : ";") + field->GetName() + "=" +
                (field->GetValue() ? field->GetValue() : "");
    }
    return text;
}

} // namespace

TEST(ZOT_SearchCtrl, ParseArgsJoinsValuesAndRefusesWhatDoesNotFit) {
    const std::string longest(1023, 'x');
    const struct {
        std::vector<std::string> words;
        std::string params;
    } cases[] = {
        {{}, ""},
        {{"-console"}, "console="},
        {{"-conf_name", "my", "conf"}, "conf_name=my conf"},
        {{"-conf_name"}, "conf_name="},
        {{"-a", "1", "-b", "-a", "2"}, "a=1 2;b="}, // a repeated option adds to its field
        {{"stray", "-a"}, "refused"},
        {{"-note", longest}, "note=" + longest},
        {{"-note", longest + "x"}, "refused"},
        {{"-note", std::string(600, 'x'), std::string(422, 'y')},
         "note=" + std::string(600, 'x') + " " + std::string(422, 'y')},
        {{"-note", std::string(600, 'x'), std::string(423, 'y')}, "refused"},
        {{"-" + longest + "x"}, "refused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.words), c.params) << (c.words.empty() ? "" : c.words[0].substr(0, 20));
}

TEST(ZOT_SearchCtrl, InitRefusesPortsThatAreNoPortNumbers) {
    TempDir dir;
    const struct {
        const char* port;
        uint32_t code; // 0: accepted
    } cases[] = {{"0", 0}, {"65535", 0}, {"65536", 104}, {"-1", 104}, {"", 104}, {"80 81", 104}, {"x1", 104}};
    for (const auto& c : cases) {
        std::vector<std::string> words = {"trovsrs",    "-conf_name",  dir / "etc/trovsr.cfg",
                                          "-state_dir", dir / "state", "-web_access_port",
                                          c.port};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        std::filesystem::create_directories(dir / "etc");
        ZOT_SearchCtrl controller;
        uint32_t code = 0;
        EXPECT_EQ(controller.Init(static_cast<int>(argv.size()), argv.data(), &code), c.code == 0 ? 1 : 0)
            << c.port;
        EXPECT_EQ(code, c.code) << c.port;
    }
}

// A client's stop signals the factory's stop event: the controller's thread stops the server, saves the
// user configuration and ends with 1.
TEST(ZOT_SearchCtrlThreads, AClientsStopEndsTheRunLoop) {
    TempDir dir;
    std::filesystem::create_directories(dir / "etc");
    std::vector<std::string> words = {"trovsrs",
                                      "-conf_name",
                                      dir / "etc/trovsr.cfg",
                                      "-state_dir",
                                      dir / "state",
                                      "-control_port",
                                      "0",
                                      "-bind_address",
                                      "127.0.0.1",
                                      "-web_access_port",
                                      "0"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    ZOT_SearchCtrl controller;
    uint32_t code = 0;
    ASSERT_TRUE(controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
    std::atomic<int> notices{0};
    controller.SetStartedNotice([&] { notices.fetch_add(1); });
    ASSERT_TRUE(controller.StartProcess());
    EXPECT_FALSE(controller.StartProcess()); // once only
    // The notice follows the started flag on the controller's thread.
    ASSERT_TRUE(
        test_wait::WaitFor([&] { return controller.IsServerStarted() == 1 && notices.load() > 0; }, 10000));
    EXPECT_EQ(notices.load(), 1);
    EXPECT_NE(controller.GetListeningPort(), 0);
    std::filesystem::remove(dir / "state/trovsrs.cfg");
    controller.GetFactory()->GetStopEvent()->Set();
    ASSERT_EQ(controller.Wait(5000), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(controller.GetProcessState(), 1u);
    EXPECT_EQ(controller.IsServerStarted(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "state/trovsrs.cfg"));
}
