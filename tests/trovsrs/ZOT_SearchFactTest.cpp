#include "trovsrs/agent/ZOT_SearchFact.h"

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libtrov/protocol/ZOT_SearchClient.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A controller initialised on private folders, the factory on it and a server on a loopback port.
class ZOT_SearchFactOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "etc");
        std::vector<std::string> words = {"trovsrs", "-conf_name", m_dir / "etc/trovsr.cfg", "-state_dir",
                                          m_dir / "state"};
        // Init takes writable char pointers, so argv points into the strings of words; words must
        // not change or go away before Init returns.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t code = 0;
        ASSERT_TRUE(m_controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
        m_factory =
            std::make_unique<ZOT_SearchFact>(m_controller.GetProductConfig(), m_controller.GetUserConfig(),
                                             m_controller.GetMessageLog(), &m_controller);
        ASSERT_TRUE(m_factory->IsValid());
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = m_dir / "etc";
        options.bindAddress = "127.0.0.1";
        uint32_t error = 0;
        // Port 0 lets the system pick a free port, which Connect reads back with GetPort. The
        // server needs the factory first, so the factory learns of the server only afterwards.
        m_server = std::make_unique<ZOT_SearchServer>(m_factory.get(), 0, &error, options);
        ASSERT_TRUE(m_server->IsValid()) << error;
        m_factory->SetServer(m_server.get());
    }
    void TearDown() override {
        // The server was given a raw pointer to the factory, so it goes first.
        m_server.reset();
        m_factory.reset();
    }

    // The caller owns the client, and resetting it ends the connection. A failed connect marks the
    // test failed but still returns the client.
    std::unique_ptr<ZOT_SearchClient> Connect() {
        auto client = std::make_unique<ZOT_SearchClient>();
        client->GetNetTransport()->SetPinFile(m_dir / "known-servers");
        uint32_t error = 0;
        EXPECT_EQ(client->Connect("127.0.0.1", m_server->GetPort(), test_wait::kPatienceMs, &error), 1)
            << error;
        return client;
    }

    TempDir m_dir;
    ZOT_SearchCtrl m_controller;
    std::unique_ptr<ZOT_SearchFact> m_factory;
    std::unique_ptr<ZOT_SearchServer> m_server;
};

} // namespace

TEST_F(ZOT_SearchFactOnServer, EachConnectionHasAnAgentUntilItCloses) {
    auto first = Connect();
    auto second = Connect();
    // Polled, so the test does not rely on the agent being counted the moment Connect returns.
    ASSERT_TRUE(test_wait::WaitFor([&] { return m_factory->GetAgentCount() == 2; }));
    first.reset();
    ASSERT_TRUE(test_wait::WaitFor([&] { return m_factory->GetAgentCount() == 1; }));
    // A request before the login closes the connection, and its agent goes with it.
    uint32_t count = 7;
    EXPECT_EQ(second->GetCommandCount(&count), 0);
    EXPECT_TRUE(test_wait::WaitFor([&] { return m_factory->GetAgentCount() == 0; }));
}

TEST_F(ZOT_SearchFactOnServer, AnIdWithoutAgentIsRefusedAndLogged) {
    ZOT_CaptureLogSink log;
    // No client connects in this test, so no agent can hold this id.
    EXPECT_EQ(m_factory->GetAgent(4242), nullptr);
    EXPECT_EQ(m_factory->DeleteAgent(4242), 0);
    EXPECT_TRUE(log.Contains("Invalid agent Id - 4242", 5));
}

TEST_F(ZOT_SearchFactOnServer, LoginModeFollowsTheOperatingSystemLogonSetting) {
    // With enableOsLogon 0 the mode is 2 whatever serverLogonMode says; with 1, only
    // serverLogonMode 2 still gives 2, while 0 and 1 give 1.
    const struct {
        int enableOsLogon;
        uint32_t serverLogonMode;
        uint32_t mode;
    } cases[] = {{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {1, 0, 1}, {1, 1, 1}, {1, 2, 2}};
    for (const auto& c : cases) {
        m_controller.GetUserConfig()->SetEnableOsLogon(c.enableOsLogon);
        m_controller.GetUserConfig()->SetServerLogonMode(c.serverLogonMode);
        // The mode announced is the one logins check by: as saved.
        uint32_t error = 0;
        ASSERT_EQ(m_controller.GetUserConfig()->SaveConfig(&error), 1);
        EXPECT_EQ(m_factory->GetLoginMode(), c.mode) << c.enableOsLogon << " " << c.serverLogonMode;
    }
}
