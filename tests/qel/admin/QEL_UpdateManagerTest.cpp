// The update check says where updates come from and reaches nothing, not even the configured server.
#include "libqel/admin/QEL_UpdateManager.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/admin/QEL_Update.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(QEL_UpdateManager, CheckLogsAndConnectsNowhere) {
    // A listener where the product configuration says the update server is.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    // The port stays 0 from the initializer, so bind picks a free one; getsockname below reads
    // back which one it was.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, listen(fd, 4));
    socklen_t len = sizeof(addr);
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len));

    QEL_Config config;
    config.SetUpdateServerName("127.0.0.1");
    // sin_port is in network byte order, while the configuration takes the port as an ordinary
    // number.
    config.SetUpdatePortNumber(ntohs(addr.sin_port));
    QEL_MgmConfigUser user(&config, nullptr);
    QEL_UpdateManager manager(&config, &user, nullptr);
    EXPECT_EQ(10u, manager.GetProcessStatus());
    ZOT_CaptureLogSink log;
    // Starts at 99 so that the 0 expected below can come only from the call.
    uint32_t error = 99;
    EXPECT_EQ(1, manager.CheckUpdates(&error));
    EXPECT_EQ(0u, error);
    // The status goes from 10 before the check to 1 after it, and StopAll brings it back to 10.
    EXPECT_EQ(1u, manager.GetProcessStatus());
    EXPECT_TRUE(
        log.Contains("QEL_UpdateManager::CheckUpdates: product updates come with the system's packages.", 2));
    pollfd p{fd, POLLIN, 0};
    // The kernel completes connections into the listen backlog without an accept, and a waiting
    // one makes the listener readable. With a timeout of 0, poll returns at once, and 0 means that
    // nobody connected. The listener must stay open until this point.
    EXPECT_EQ(0, poll(&p, 1, 0)) << "a connection reached the update server";
    EXPECT_EQ(1, manager.StopAll());
    EXPECT_EQ(10u, manager.GetProcessStatus());
    close(fd);
}

TEST(QEL_UpdateManager, GetUpdateExAnswersNoUpdateAtOnce) {
    QEL_Config config;
    QEL_MgmConfigUser user(&config, nullptr);
    QEL_UpdateManager manager(&config, &user, nullptr);
    QEL_Update update;
    // Filled with an available update first, so that the answer has to overwrite the code and
    // clear the version.
    update.SetOpCode(QEL_UPDATE_AVAILABLE);
    update.SetVersion("9.9");
    // Without a record to fill, the call returns 0; it still returns 1 when there is simply no
    // update.
    EXPECT_EQ(0, manager.GetUpdateEx(nullptr));
    EXPECT_EQ(1, manager.GetUpdateEx(&update));
    EXPECT_EQ(1u, manager.GetProcessStatus()) << "the check is over when the call returns";
    EXPECT_EQ(QEL_UPDATE_NONE, update.GetOpCode());
    EXPECT_STREQ("", update.GetVersion());
    EXPECT_EQ(1, manager.StopAll());
}
