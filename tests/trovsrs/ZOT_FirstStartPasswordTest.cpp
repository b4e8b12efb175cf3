/*
 * Starts servers on a temporary folder and checks how the server account gets its first password
 * and how the file state/first-start-password tells it. The servers of one test share nothing but
 * that folder, so a later start sees only what an earlier one left on disk. The checks compare the
 * password in the configuration in use with the text of the file, and two tests also log in with a
 * password. The cases go from a fresh folder to a damaged configuration, a link in the file's
 * place and a folder in its place.
 */
#include "trovsrs/core/ZOT_FirstStartPassword.h"

#include "common/FileBytes.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "trovsrs/AgentTestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

using agent_test::AgentTestServer;
using agent_test::LoginOutcome;

namespace {

std::string ServerPassword(AgentTestServer& server) {
    ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
    // The returned string is built before owner is destroyed, so the text is copied while the
    // mutex is still held.
    ZOT_MutexLock owner(*config->GetMutex());
    return config->GetServerPassword();
}

// The file's text without its line end.
std::string StoredPassword(const std::string& path) {
    std::string text = test_files::ReadAll(path);
    // Takes off one line end at most, so a second one would still make a comparison fail. The
    // empty check comes first because back() needs a character.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

} // namespace

TEST(ZOT_FirstStartPassword, AFreshInstallationGetsARandomPasswordInA0600File) {
    TempDir root;
    const std::string path = root.File("state/first-start-password");
    std::string password, account;
    {
        // Made before the server, so it is in place when Start() logs and is destroyed after the
        // server.
        ZOT_CaptureLogSink log;
        AgentTestServer server(root.Path());
        ASSERT_TRUE(server.Start());
        struct stat info {};
        // lstat looks at the path itself, so a link to a regular file would fail the S_ISREG
        // check.
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The mask leaves the permission bits: 0600 is read and write for the owner and nothing
        // for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        password = StoredPassword(path);
        EXPECT_EQ(password.size(), ZOT_FirstStartPassword::kLength);
        for (char c : password)
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << password;
        EXPECT_EQ(ServerPassword(server), password);
        account = server.GetServerUserName();
        EXPECT_TRUE(
            log.Contains("The server account " + account + " has a new password; it is in " + path, 3));
        // The log may name the file but must not hold the password in any entry, at whatever level
        // it was written.
        for (const auto& entry : log.GetEntries())
            EXPECT_EQ(entry.text.find(password), std::string::npos) << entry.text;
        EXPECT_EQ(server.ConnectAndLogin(account.c_str(), password.c_str()),
                  (LoginOutcome{1, 1, 0xFFFFFFFF, 0xFFFFFFFF}));
    }
    {
        // A second start keeps the setting and the file.
        ZOT_CaptureLogSink log;
        AgentTestServer server(root.Path());
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(ServerPassword(server), password);
        EXPECT_EQ(StoredPassword(path), password);
        EXPECT_FALSE(log.Contains("has a new password"));
        // Once the password is changed the file goes at the next start.
        server.SetServerPassword("changed by the operator");
        uint32_t error = 0;
        ASSERT_TRUE(server.m_controller.GetUserConfig()->SaveConfig(&error)) << error;
    }
    {
        AgentTestServer server(root.Path());
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(ServerPassword(server), "changed by the operator");
        EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " is still there";
    }
}

TEST(ZOT_FirstStartPassword, ADamagedConfigurationNeverBringsAKnownPasswordBack) {
    TempDir root;
    const std::string path = root.File("state/first-start-password");
    std::string first, config;
    {
        AgentTestServer server(root.Path());
        ASSERT_TRUE(server.Start());
        first = StoredPassword(path);
        // The path is taken while this server exists; the damage below is done after the block has
        // destroyed it.
        config = server.m_controller.GetUserConfig()->GetConfigFileName();
    }
    // Both the file and its backup damaged: the server starts on defaults.
    for (const std::string& file : {config, config + ".bak"}) {
        if (access(file.c_str(), F_OK) != 0) continue;
        // Opening for both reading and writing keeps the content, so only the bytes at offsets 30
        // to 33 change. Opening for output alone would empty the file.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(30);
        // The length is given because the text holds zero bytes, at the first of which a C string
        // would end.
        f.write("\xff\x00\xff\x00", 4);
    }
    AgentTestServer server(root.Path());
    ASSERT_TRUE(server.Start());
    const std::string now = ServerPassword(server);
    EXPECT_NE(now, QEL_DEFAULT_LOGIN_PASSWORD);
    EXPECT_FALSE(now.empty());
    // The file still held the first password when this start began, so the start must make another
    // one and also replace the file's text.
    EXPECT_NE(now, first);
    EXPECT_EQ(StoredPassword(path), now);
    const std::string account = server.GetServerUserName();
    EXPECT_EQ(server.ConnectAndLogin(account.c_str(), QEL_DEFAULT_LOGIN_PASSWORD).status, 0u);
}

TEST(ZOT_FirstStartPassword, TheFileIsNeverWrittenThroughALink) {
    TempDir root;
    ASSERT_EQ(mkdir(root.File("state").c_str(), 0700), 0);
    const std::string victim = root.File("victim");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // server starts.
    std::ofstream(victim) << "keep me";
    const std::string path = root.File("state/first-start-password");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    AgentTestServer server(root.Path());
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(test_files::ReadAll(victim), "keep me");
    struct stat info {};
    // With stat the link would be followed and the victim, a regular file, would pass the check
    // below; lstat shows that the link itself was replaced.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(StoredPassword(path), ServerPassword(server));
}

// A file that cannot be written stores no password (nobody could ever read it): the start says why, and
// the next start, with the file writable, makes one and writes it.
TEST(ZOT_FirstStartPassword, APasswordIsStoredOnlyOnceItsFileIsWritten) {
    TempDir root;
    const std::string path = root.File("state/first-start-password");
    ASSERT_EQ(mkdir(root.File("state").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0); // in the way: neither removed nor written
    {
        ZOT_CaptureLogSink log;
        AgentTestServer server(root.Path());
        ASSERT_TRUE(server.Start());
        const std::string now = ServerPassword(server);
        EXPECT_TRUE(now.empty() || now == QEL_DEFAULT_LOGIN_PASSWORD) << "a password no file holds";
        // "Is a directory" is the system's text for EISDIR, the error for opening a folder to
        // write.
        EXPECT_TRUE(log.Contains("Cannot write " + path + ": Is a directory. The server account " +
                                     server.GetServerUserName() + " has no password yet",
                                 5));
    }
    // rmdir removes only an empty folder, so this also shows that the failed start left nothing
    // inside it.
    ASSERT_EQ(rmdir(path.c_str()), 0);
    AgentTestServer server(root.Path());
    ASSERT_TRUE(server.Start());
    const std::string now = ServerPassword(server);
    EXPECT_TRUE(ZOT_FirstStartPassword::IsUsable(now.c_str()));
    EXPECT_EQ(StoredPassword(path), now);
}
