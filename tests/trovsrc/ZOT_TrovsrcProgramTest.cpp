// The built trovsrc program end to end: single instance, picture mode, start failures, desktop entry.
#include "common/ClosedPort.h"
#include "common/RunTool.h"
#include "common/StatefulSearchServer.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "common/WaitFor.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/ClnTestWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trovsrc_program_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;

// One run of trovsrc with a private configuration and runtime folder; output to a file.
class TrovsrcProcess {
public:
    // input: the file standard input reads (/dev/null when empty).
    TrovsrcProcess(const std::string& dir, const std::vector<std::string>& args, const std::string& output,
                   const std::string& input = "") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                entry.rfind("TROVIX_CONFIG_DIR=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
        env.push_back("XDG_RUNTIME_DIR=" + dir + "/run");
        env.push_back("TROVIX_CONFIG_DIR=" + dir);
        std::vector<std::string> words = {test_paths::kProgram};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Never the test's own input: a viewer run reads its password from there.
        posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TrovsrcProcess() {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when it did not end within timeout (or ended by a signal).
    int Wait(std::chrono::milliseconds timeout = test_wait::kPatience) {
        if (m_pid <= 0) return -1;
        int status = 0;
        const bool ended =
            test_wait::WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeout);
        if (!ended) return -1;
        m_done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    [[nodiscard]] bool Started() const { return m_pid > 0; }
    void Terminate() {
        if (m_pid > 0 && !m_done) kill(m_pid, SIGTERM);
    }

private:
    pid_t m_pid = -1;
    bool m_done = false;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WaitForFile(const std::string& path) {
    return test_wait::WaitFor([&] { return std::filesystem::exists(path); });
}

// A private folder holding the client's profile (stored connection to a closed port) and runtime folder.
class TrovsrcProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_paths::kProgram && *test_paths::kProgram);
        ASSERT_EQ(mkdir((m_window.Dir() + "/run").c_str(), 0700), 0);
    }
    void WriteProfile(uint32_t layoutId) {
        ClnConnection connection;
        connection.port = m_closed.Port();
        m_window.WriteProfile(connection, [layoutId](ZOT_SearchConfigUser* profile) {
            profile->SetLayoutId(layoutId);
            profile->SetAdvancedOption("Show Main Toolbar", 1);
        });
    }
    std::string Dir() { return m_window.Dir(); }

    ClosedPort m_closed;
    ClnTestWindow m_window; // only its folder and profile writer: no window is started here
};

TEST_F(TrovsrcProgram, SecondStartRestoresTheFirstAndLeavesTheProfile) {
    WriteProfile(0);
    const std::string firstLog = Dir() + "/first.log";
    TrovsrcProcess first(Dir(), {}, firstLog);
    ASSERT_TRUE(first.Started());
    const std::string socket = Dir() + "/run/trovsrc-" + std::to_string(getuid()) + ".sock";
    ASSERT_TRUE(WaitForFile(socket)) << ReadText(firstLog);
    struct stat before {};
    ASSERT_EQ(stat(m_window.ProfilePath().c_str(), &before), 0);

    // The second start hands over and ends with 1 instead of opening a window of its own; the first one
    // tells it was asked.
    TrovsrcProcess second(Dir(), {}, Dir() + "/second.log");
    EXPECT_EQ(second.Wait(), 1) << ReadText(Dir() + "/second.log");
    // It says why it ended at once, and where the client went.
    EXPECT_NE(
        ReadText(Dir() + "/second.log")
            .find("Trovix Client is already running for this user: its window was brought to the front."),
        std::string::npos)
        << ReadText(Dir() + "/second.log");
    EXPECT_TRUE(test_wait::WaitFor([&] {
        return ReadText(firstLog).find("asked to restore this window") != std::string::npos;
    })) << ReadText(firstLog);
    struct stat after {};
    ASSERT_EQ(stat(m_window.ProfilePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    first.Terminate();
    first.Wait();
}

TEST_F(TrovsrcProgram, StaleSocketDoesNotStopTheStart) {
    WriteProfile(0);
    // A socket file nobody listens on, as a crashed client leaves it.
    const std::string socket = Dir() + "/run/trovsrc-" + std::to_string(getuid()) + ".sock";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socket.size(), sizeof(address.sun_path));
        memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    }
    const std::string shot = Dir() + "/stale.png";
    TrovsrcProcess run(Dir(), {"-screenshot", shot}, Dir() + "/stale.log");
    EXPECT_EQ(run.Wait(), 0) << ReadText(Dir() + "/stale.log");
    EXPECT_TRUE(std::filesystem::exists(shot));
    // The stale file was replaced by this run's own socket, not left in the way.
    EXPECT_EQ(ReadText(Dir() + "/stale.log").find("cannot listen"), std::string::npos)
        << ReadText(Dir() + "/stale.log");
}

// Pictures of the three layouts; under an X server (QT_QPA_PLATFORM=xcb) the window as the screen shows it,
// not the whole screen.
TEST_F(TrovsrcProgram, ScreenshotsOfTheLayouts) {
    const char* shots = getenv("TROV_GUI_SHOTS");
    const std::string folder = std::string(shots && *shots ? shots : TROV_GUI_SHOTS_DIR) + "/trovsrc";
    std::filesystem::create_directories(folder);
    for (uint32_t layout : {0u, 1u, 2u}) {
        WriteProfile(layout);
        const std::string shot = folder + "/layout" + std::to_string(layout) + ".png";
        std::filesystem::remove(shot);
        const std::string log = Dir() + "/shot" + std::to_string(layout) + ".log";
        TrovsrcProcess run(Dir(), {"-screenshot", shot}, log);
        ASSERT_EQ(run.Wait(), 0) << ReadText(log);
        QImage image(QString::fromStdString(shot));
        ASSERT_FALSE(image.isNull()) << shot;
        // Layout 2 lets the window down to 640 x 400; the others keep 880 x 620.
        EXPECT_GE(image.width(), layout == 2 ? 640 : 880) << shot;
        if (QGuiApplication::platformName() == "xcb" && QGuiApplication::primaryScreen())
            EXPECT_NE(image.size(), QGuiApplication::primaryScreen()->size()) << "the whole screen: " << shot;
        EXPECT_EQ(ReadText(log).find("Connect"), std::string::npos)
            << "no connection attempt: " << ReadText(log);
    }
}

// A login on the command line (the password on standard input) connects at once, also in the picture
// mode, whose picture waits for it: the first connection pins the server in the private profile folder.
TEST_F(TrovsrcProgram, ScreenshotWithACommandLineLoginConnectsFirst) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    struct Case {
        const char* password;
        bool loggedIn;
    };
    for (const Case c : {Case{"wrong password", false}, Case{StatefulSearchServer::kPassword, true}}) {
        SCOPED_TRACE(c.password);
        WriteProfile(0);
        const std::string input = Dir() + "/password";
        std::ofstream(input) << c.password << "\n";
        const std::string shot = Dir() + "/login.png";
        const std::string log = Dir() + "/login.log";
        std::filesystem::remove(log);
        TrovsrcProcess run(Dir(),
                           {"-host", "127.0.0.1", "-port", std::to_string(server.Port()), "-user",
                            StatefulSearchServer::kUser, "-screenshot", shot},
                           log, input);
        ASSERT_EQ(run.Wait(), 0) << ReadText(log);
        EXPECT_TRUE(std::filesystem::exists(shot));
        EXPECT_NE(ReadText(Dir() + "/config/trovix/known-servers").find(std::to_string(server.Port())),
                  std::string::npos);
        EXPECT_EQ(ReadText(log).find("Cannot login to Trovix Server @ 127.0.0.1 as admin") == std::string::npos,
                  c.loggedIn)
            << ReadText(log);
    }
}

// The picture of a login on the command line shows what the server holds: it waits for the first
// status the connection reads (the commands, the side bar), not only for the login.
TEST_F(TrovsrcProgram, ScreenshotWithACommandLineLoginShowsTheServersCommands) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    const std::string input = Dir() + "/password";
    std::ofstream(input) << StatefulSearchServer::kPassword << "\n";
    const auto picture = [&](const char* name) {
        WriteProfile(0);
        const std::string shot = Dir() + "/" + name + ".png";
        const std::string log = Dir() + "/" + name + ".log";
        TrovsrcProcess run(Dir(),
                           {"-host", "127.0.0.1", "-port", std::to_string(server.Port()), "-user",
                            StatefulSearchServer::kUser, "-screenshot", shot},
                           log, input);
        EXPECT_EQ(run.Wait(), 0) << ReadText(log);
        return QImage(QString::fromStdString(shot));
    };
    const QImage none = picture("no-commands");
    server.Model().AddNamedCommand("Nightly logs");
    const QImage one = picture("one-command");
    ASSERT_FALSE(none.isNull());
    ASSERT_FALSE(one.isNull());
    ASSERT_EQ(none.size(), one.size());
    EXPECT_TRUE(none != one) << "the picture was taken before the window showed the server's commands";
}

TEST_F(TrovsrcProgram, PictureThatCannotBeWrittenExitsWithOne) {
    WriteProfile(0);
    TrovsrcProcess run(Dir(), {"-screenshot", Dir() + "/missing/folder/x.png"}, Dir() + "/bad.log");
    EXPECT_EQ(run.Wait(), 1) << ReadText(Dir() + "/bad.log");
}

TEST_F(TrovsrcProgram, UnusableProductConfigurationExitsWithItsBox) {
    WriteProfile(0);
    TrovsrcProcess run(Dir(), {"-screenshot", Dir() + "/x.png", "-conf_name"}, Dir() + "/conf.log");
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(ReadText(Dir() + "/conf.log").find("Error: Unable to load product configuration."),
              std::string::npos)
        << ReadText(Dir() + "/conf.log");
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/x.png"));
}

TEST_F(TrovsrcProgram, ReportFileViewerModeNeverListens) {
    WriteProfile(0);
    const std::string log = Dir() + "/vdr.log";
    TrovsrcProcess run(Dir(), {"-vdr", Dir() + "/some report.qvr"}, log);
    // Whether the viewer ends at once (a file it cannot open) or stays, it never takes the socket. How long
    // the test looks, not a guess at the machine's speed: a slow machine only looks at an earlier part.
    run.Wait(std::chrono::seconds(3));
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/run/trovsrc-" + std::to_string(getuid()) + ".sock"));
}

TEST(TrovsrcDesktopEntry, PassesDesktopFileValidate) {
    if (access("/usr/bin/desktop-file-validate", X_OK) != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    int status = -1;
    std::string out = test_tool::RunTool(
        {"desktop-file-validate", std::string(test_paths::kSourceDir) + "/dist/trovsrc.desktop"}, &status,
        true);
    EXPECT_EQ(status, 0) << out;
    const std::string entry = ReadText(std::string(test_paths::kSourceDir) + "/dist/trovsrc.desktop");
    EXPECT_NE(entry.find("\nIcon=trovsrc\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=trovsrc"), std::string::npos);
}

// Every road of the viewer that shows no window says why in a box: in the picture mode the box is the
// picture, and the program ends (with the viewer's status 0; a report file that does not load: 1).
TEST_F(TrovsrcProgram, ViewerFailuresShowTheirReasonInABoxAndEnd) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    ClnConnection connection;
    connection.port = server.Port();
    connection.user = StatefulSearchServer::kUser;
    connection.password = StatefulSearchServer::kPassword;
    m_window.WriteProfile(connection);
    const std::string port = std::to_string(m_closed.Port());
    // A report file cut short, as a copy that broke off leaves it.
    const std::string broken = Dir() + "/broken.qvr";
    {
        ZOT_SearchReport report;
        report.SetLabel("Broken");
        uint32_t error = 0;
        ASSERT_EQ(report.Save(broken.c_str(), nullptr, nullptr, &error), 1) << error;
        std::filesystem::resize_file(broken, std::filesystem::file_size(broken) / 2);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"browser, closed port",
         {"-reports_mode", "-host", "127.0.0.1", "-port", port, "-user", "u"},
         0,
         {"Error: The reports of Trovix Server cannot be shown.", "Cannot connect to Trovix Server @ 127.0.0.1:",
          "connection refused"}},
        {"unknown report id", {"-vdr", "999"}, 0, {"Error: Report 999 of Trovix Server cannot be shown.", "has no report 999"}},
        {"truncated report file", {"-vdr", broken}, 1, {"Error: Cannot open the report file", "damaged"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Dir() + "/viewer-" + std::to_string(k) + ".log";
        const std::string shot = Dir() + "/viewer-" + std::to_string(k++) + ".png";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-screenshot", shot});
        TrovsrcProcess viewer(Dir(), args, log);
        ASSERT_TRUE(viewer.Started());
        EXPECT_EQ(viewer.Wait(), c.status) << ReadText(log);
        for (const char* text : c.says)
            EXPECT_NE(ReadText(log).find(text), std::string::npos) << text << "\n" << ReadText(log);
        QImage image(QString::fromStdString(shot));
        ASSERT_FALSE(image.isNull()) << "no picture of the box";
        EXPECT_GT(image.width(), 200);
    }
}

TEST_F(TrovsrcProgram, APasswordOnTheCommandLineIsRefused) {
    WriteProfile(0);
    const std::string log = Dir() + "/password.log";
    TrovsrcProcess viewer(Dir(),
                          {"-reports_mode", "-host", "127.0.0.1", "-port", std::to_string(m_closed.Port()), "-user",
                           "u", "-password", "p"},
                          log);
    ASSERT_TRUE(viewer.Started());
    EXPECT_EQ(viewer.Wait(), 1) << ReadText(log);
    EXPECT_NE(ReadText(log).find("pass the password as one line on standard input"), std::string::npos)
        << ReadText(log);
}

} // namespace trovsrc_program_test
