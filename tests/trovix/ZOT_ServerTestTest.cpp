// The server self-test's object: its list of tests, and the temporary command on a server whose
// operations fail one at a time (the in-memory server behind the real protocol).
#include "trovix/ZOT_ServerTest.h"
#include "common/StatefulSearchServer.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "trovix/ZOT_SearchXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A client whose status answers for a started command begin with statuses of the test's choosing (the
// server itself answers after them); stuck: every answer is 11 until the command is stopped.
class ShapedStatusClient : public ZOT_SearchInterface {
public:
    std::vector<uint32_t> m_first;
    bool m_stuck = false;
    int m_polls = 0;

    int GetCommandStatus(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outTaskId) override {
        ++m_polls;
        if (m_stuck || !m_first.empty()) {
            *outStatus = m_stuck ? 11 : m_first.front();
            *outTaskId = 1;
            if (!m_stuck) m_first.erase(m_first.begin());
            return 1;
        }
        return ZOT_SearchInterface::GetCommandStatus(inCommandId, outStatus, outTaskId);
    }
    int StopCommand(uint32_t inCommandId) override {
        m_stuck = false;
        return ZOT_SearchInterface::StopCommand(inCommandId);
    }
};

class ServerTestObject : public testing::Test {
protected:
    ServerTestObject() : m_config(QEL_PRODUCT_TOOL), m_options("Options"), m_user(&m_config, &m_options) {
        m_config.InitDefaults(QEL_PRODUCT_TOOL);
    }

    // The test command as the tests write it.
    std::unique_ptr<ZOT_SearchCommand> TestCommand() {
        auto command = std::make_unique<ZOT_SearchCommand>(&m_user);
        const std::string xml = std::string("<search name='") + ZOT_SearchXml::COMMAND_NAME +
                                "'><directories><directory>" + m_server.Dir() +
                                "</directory></directories><max-result>1000</max-result>"
                                "<search-mode>2</search-mode><rules><size op='GE'>Bytes(0)</size></rules>"
                                "</search>";
        EXPECT_TRUE(command->ImportXmlText(xml.data(), xml.size()));
        return command;
    }

    // 1 when the server holds a command of that name.
    int Exists(ZOT_SearchInterface* client, const char* name) {
        uint32_t exists = 0;
        uint32_t id = 0;
        EXPECT_TRUE(client->IsCommandExists(name, &exists, &id));
        return exists ? 1 : 0;
    }

    QEL_Config m_config;
    ZOT_ConfigObj m_options;
    ZOT_SearchConfigUser m_user;
    StatefulSearchServer m_server;
};

} // namespace

TEST_F(ServerTestObject, RegistersTheTestsInOrderOnce) {
    ZOT_ServerTest test(&m_config, &m_user, &m_options);
    ASSERT_EQ(1, test.Init());
    ASSERT_EQ(ZOT_ServerTest::TEST_COUNT, test.GetTests().Count());
    EXPECT_STREQ("Test File Scanner", test.GetTests().GetHead()->GetName());
    EXPECT_STREQ("Test SQL Database", test.GetTests().GetTail()->GetName());
    // A name already registered is refused and the list stays as it was.
    EXPECT_EQ(0, test.AddTest("Test Search", &ZOT_ServerTest::TestSearch, -1));
    EXPECT_EQ(ZOT_ServerTest::TEST_COUNT, test.GetTests().Count());
}

// Once the temporary command was added it is deleted again, whichever later step fails.
TEST_F(ServerTestObject, TheTemporaryCommandIsDeletedOnEveryPath) {
    ASSERT_TRUE(m_server.Started());
    auto client = m_server.ConnectAndLogin<ZOT_SearchInterface>();
    ASSERT_TRUE(client);
    const struct {
        const char* failing; // the operation that fails once (GetCommandStatusEx: the report's); null: none
        int result;
    } cases[] = {
        {nullptr, 1},        {"GetCommandObj", 0},    {"SetCommandObj", 0},
        {"StartCommand", 0}, {"GetCommandStatus", 0}, {"GetCommandStatusEx", 0},
        {"DeleteReport", 0},
    };
    for (const auto& c : cases) {
        const std::string label = c.failing ? c.failing : "none";
        if (c.failing) {
            ASSERT_TRUE(m_server.Model().FailOperation(c.failing, 1)) << label;
        }
        ZOT_ServerTest test(&m_config, &m_user, &m_options);
        auto command = TestCommand();
        ZOT_SearchReport report(&m_config, &m_user, &m_options);
        EXPECT_EQ(c.result, test.ExecuteCommand(client.get(), command.get(), &report)) << label;
        m_server.Model().ClearFailures();
        EXPECT_EQ(0, Exists(client.get(), ZOT_SearchXml::COMMAND_NAME)) << label;
        // A run that got its report leaves no report behind on the server.
        if (c.result == 1) {
            ZOT_SearchReportIndex index(&m_config, &m_user, &m_options);
            uint32_t status = 0;
            ASSERT_TRUE(client->GetReportIndex(0, &status, &index));
            EXPECT_EQ(0u, index.Count());
        }
    }
}

// A command of that name that the run did not add is the user's: the run stops and leaves it alone.
TEST_F(ServerTestObject, AStaleCommandIsLeftAlone) {
    ASSERT_TRUE(m_server.Started());
    auto client = m_server.ConnectAndLogin<ZOT_SearchInterface>();
    ASSERT_TRUE(client);
    m_server.Model().AddNamedCommand(ZOT_SearchXml::COMMAND_NAME);
    ZOT_ServerTest test(&m_config, &m_user, &m_options);
    auto command = TestCommand();
    ZOT_SearchReport report(&m_config, &m_user, &m_options);
    EXPECT_EQ(0, test.ExecuteCommand(client.get(), command.get(), &report));
    EXPECT_EQ(1, Exists(client.get(), ZOT_SearchXml::COMMAND_NAME));
}

// The wait goes on while the command waits for its turn or is paused, and ends at -timeout when it never
// ends; the command is stopped and deleted then as well.
TEST_F(ServerTestObject, TheWaitCoversPendingAndPausedAndIsBounded) {
    ASSERT_TRUE(m_server.Started());
    auto client = m_server.ConnectAndLogin<ShapedStatusClient>();
    ASSERT_TRUE(client);
    {
        client->m_first = {14, 12, 14, 11};
        ZOT_ServerTest test(&m_config, &m_user, &m_options);
        auto command = TestCommand();
        ZOT_SearchReport report(&m_config, &m_user, &m_options);
        EXPECT_EQ(1, test.ExecuteCommand(client.get(), command.get(), &report));
        EXPECT_GT(client->m_polls, 4);
    }
    {
        client->m_stuck = true;
        m_options.AddField("timeout", "1");
        ZOT_ServerTest test(&m_config, &m_user, &m_options);
        auto command = TestCommand();
        ZOT_SearchReport report(&m_config, &m_user, &m_options);
        EXPECT_EQ(0, test.ExecuteCommand(client.get(), command.get(), &report));
        EXPECT_FALSE(client->m_stuck) << "the command was not stopped";
        EXPECT_EQ(0, Exists(client.get(), ZOT_SearchXml::COMMAND_NAME));
    }
}
