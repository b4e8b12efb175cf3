#include "trovsrc/reports/ZOT_ClnReportsGui.h"

#include "common/GuiPromptScript.h"
#include "common/StatefulSearchServer.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsModuleInfo.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace cln_reports_gui_test {

// The connect time-out of the viewers these suites drive against the loopback server.
constexpr uint32_t kConnectPatienceMs = static_cast<uint32_t>(test_wait::kPatience.count());

TEST(ZOT_ClnReportsGui, PlaceWindowTable) {
    const std::vector<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, 30, 1281, 1001)};
    struct Case {
        const char* name;
        uint32_t index;
        QSize size;
        bool placed;
        QPoint at;
    };
    const Case cases[] = {
        {"fits the first", 0, QSize(840, 396), true, QPoint(540, 322)},
        // Integer halves on each side: 1281/2 = 640, 841/2 = 420, 1001/2 = 500, 397/2 = 198.
        {"fits the second, odd sizes", 1, QSize(841, 397), true, QPoint(1920 + 640 - 420, 30 + 500 - 198)},
        {"as wide as the area", 1, QSize(1281, 300), true, QPoint(1920, 30)},
        {"taller than the area", 0, QSize(800, 2000), true, QPoint(0, 0)},
        {"index out of range", 2, QSize(840, 396), false, QPoint(-7, -7)},
        {"the unsigned wrap of -1", 0xFFFFFFFFu, QSize(840, 396), false, QPoint(-7, -7)},
    };
    for (const Case& c : cases) {
        QPoint at(-7, -7);
        EXPECT_EQ(ZOT_ClnReportsGui::PlaceWindow(two, c.index, c.size, &at), c.placed) << c.name;
        EXPECT_EQ(at, c.at) << c.name;
    }
    QPoint untouched(-7, -7);
    EXPECT_FALSE(ZOT_ClnReportsGui::PlaceWindow({}, 0, QSize(10, 10), &untouched));
}

// A pipe that holds the text, read end as a FILE.
FILE* InputOf(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return nullptr;
    close(fds[1]);
    return fdopen(fds[0], "r");
}

TEST(ZOT_ClnReportsGui, LoginFallsBackFieldByFieldAndReadsThePasswordFromStandardInput) {
    QEL_Config product(0xFFFFFFFFu);
    ZOT_SearchConfigUser profile(&product, nullptr);
    profile.SetConnectHostName("stored.example");
    profile.SetConnectControlPort(7001);
    profile.SetConnectUserName("stored-user");
    profile.SetConnectPassword("stored-secret");
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        std::string input;
        ZOT_ClnReportsGui::Login want;
    };
    const Case cases[] = {
        {"nothing given: the profile's connection",
         {},
         "ignored\n",
         {"stored.example", 7001, "stored-user", "stored-secret"}},
        // The stored login is the stored server's: another server gets neither its user nor its password.
        {"another host and port",
         {{"host", "10.0.0.5"}, {"port", "9000"}},
         "ignored\n",
         {"10.0.0.5", 9000, "", ""}},
        {"the stored host on another port",
         {{"port", "9000"}},
         "ignored\n",
         {"stored.example", 9000, "", ""}},
        {"the stored server named",
         {{"host", "stored.example"}, {"port", "7001"}},
         "ignored\n",
         {"stored.example", 7001, "stored-user", "stored-secret"}},
        {"port 0 and empty host fall back",
         {{"host", ""}, {"port", "0"}},
         "",
         {"stored.example", 7001, "stored-user", "stored-secret"}},
        {"a user reads one line",
         {{"user", "viewer"}},
         "pa ss\nsecond line\n",
         {"stored.example", 7001, "viewer", "pa ss"}},
        {"a user with CRLF",
         {{"user", "viewer"}},
         "secret\r\n",
         {"stored.example", 7001, "viewer", "secret"}},
        {"a user and nothing on input", {{"user", "viewer"}}, "", {"stored.example", 7001, "viewer", ""}},
        // Never the stored password of another account.
        {"a user and no line end", {{"user", "viewer"}}, "tail", {"stored.example", 7001, "viewer", "tail"}},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj params("Params");
        for (const auto& [name, value] : c.options)
            params.AddField(name, value, 1);
        FILE* in = InputOf(c.input);
        ASSERT_NE(in, nullptr);
        const ZOT_ClnReportsGui::Login got = ZOT_ClnReportsGui::ResolveLogin(&params, &profile, in);
        fclose(in);
        EXPECT_EQ(got.host, c.want.host) << c.name;
        EXPECT_EQ(got.port, c.want.port) << c.name;
        EXPECT_EQ(got.user, c.want.user) << c.name;
        EXPECT_EQ(got.password, c.want.password) << c.name;
    }
}

// The plug-in names of a list, in order.
std::vector<std::string> PluginNames(ZOT_ClsModuleList* list) {
    std::vector<std::string> names;
    for (auto* item = list->GetHead(); item; item = item->GetNext())
        names.emplace_back(item->GetData()->GetModuleName());
    return names;
}

void AddPlugin(ZOT_ClsModuleList* list, const char* name, uint32_t id) {
    ZOT_ClsModuleInfo info;
    info.SetModuleName(name);
    info.SetModuleId(id);
    ASSERT_TRUE(list->AddModule(info));
}

// The viewer classifies with this client's plug-ins: the server's list in its copy is replaced by the
// profile's.
TEST(ZOT_ClnReportsGui, TheServerCopyTakesTheClientsPluginList) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    {
        ZOT_SearchConfigUser user(nullptr, nullptr);
        AddPlugin(user.GetPluginList(), "Server Only", 0);
        ZOT_ConfigObj options("Config");
        ASSERT_TRUE(user.Serialize(&options, QEL_SECRETS_PLAIN));
        std::lock_guard<std::mutex> guard(server.Model().Lock());
        ASSERT_TRUE(server.Model().SetUserConfig(&options, 0xFFFFFFFFu));
    }
    cln_test::ClnTestWindow home;
    cln_test::ClnConnection connection;
    connection.port = server.Port();
    home.WriteProfile(connection, [](ZOT_SearchConfigUser* profile) {
        profile->GetPluginList()->ClearAll();
        AddPlugin(profile->GetPluginList(), "Pictures", 3);
        AddPlugin(profile->GetPluginList(), "Sound", 7);
    });
    GuiPromptScript prompts; // a failure shows up as a box
    ZOT_ConfigObj params("Params");
    ZOT_ClnReportsGui viewer(qApp, &params);
    ASSERT_EQ(viewer.LoadConfig(), 1);
    ASSERT_EQ(viewer.ConnectServer("127.0.0.1", server.Port(), StatefulSearchServer::kUser,
                                   StatefulSearchServer::kPassword, kConnectPatienceMs),
              1);
    EXPECT_EQ(PluginNames(viewer.GetServerUserConfig()->GetPluginList()),
              (std::vector<std::string>{"Pictures", "Sound"}));
    ZOT_ClsModuleInfo* sound = nullptr;
    ASSERT_TRUE(viewer.GetServerUserConfig()->GetPluginList()->GetModule("Sound", &sound));
    EXPECT_EQ(sound->GetModuleId(), 7u);
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// The viewer and the main window share the profile: the main window's connection saved while the
// viewer runs stays, and the viewer's column choice from its results window is kept beside it.
TEST(ZOT_ClnReportsGui, TheViewerWritesBackOnlyWhatItChanged) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    cln_test::ClnTestWindow home;
    cln_test::ClnConnection connection;
    connection.port = server.Port();
    home.WriteProfile(connection);
    GuiPromptScript prompts;
    ZOT_ConfigObj params("Params");
    const uint32_t chosen = home.ReadProfile()->profile.GetSearchColumns() ^ 0x40;
    {
        ZOT_ClnReportsGui viewer(qApp, &params);
        ASSERT_EQ(viewer.LoadConfig(), 1);
        ASSERT_EQ(viewer.ConnectServer("127.0.0.1", server.Port(), StatefulSearchServer::kUser,
                                       StatefulSearchServer::kPassword, kConnectPatienceMs),
                  1);
        auto main = home.ReadProfile();
        main->profile.SetConnectHostName("other.example");
        uint32_t error = 0;
        ASSERT_TRUE(main->profile.SaveConfig(&error)) << error;
        viewer.GetServerUserConfig()->SetSearchColumns(chosen);
    }
    auto after = home.ReadProfile();
    EXPECT_STREQ(after->profile.GetConnectHostName(), "other.example");
    EXPECT_EQ(after->profile.GetSearchColumns(), chosen);
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// The boxes of the viewer: what was logged before its window showed never pops up over it, a record
// logged while it shows says its reason without the log's "Class::Method: " beginning, and a failure box
// of a refused login says why.
TEST(ZOT_ClnReportsGui, BoxesSayOnlyTheReasonsOfTheirOwnFailure) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    TempDir pictures;
    struct Case {
        const char* what;
        const char* password;
        std::vector<std::pair<ZOT_PromptKind, std::string>> boxes;
    };
    const Case cases[] = {
        {"the reports browser shows",
         StatefulSearchServer::kPassword,
         {{ZOT_PROMPT_CRITICAL, "Cannot get report index"}}},
        {"the login is refused",
         "wrong-password",
         {{ZOT_PROMPT_CRITICAL,
           "The reports of Trovix Server cannot be shown.\n\nCannot login to Trovix Server @ 127.0.0.1 as " +
               std::string(StatefulSearchServer::kUser) +
               ": the server did not accept the user name and password."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cln_test::ClnTestWindow home;
        cln_test::ClnConnection connection;
        connection.port = server.Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = c.password;
        home.WriteProfile(connection);
        GuiPromptScript prompts;
        ZOT_ConfigObj params("Params");
        params.AddField("reports_mode", "");
        // The picture closes the window once it is drawn.
        params.AddField("screenshot", pictures.File("reports.png"));
        ZOT_ClnReportsGui viewer(qApp, &params);
        // Start-up records, as a configuration folder the user may not write gave them.
        ZOT_REPORT(
            4,
            "QEL_Config::LoadConfig: cannot write default configuration /etc/trovix/trovsr.cfg (Permission denied)");
        // Once the browser shows, a failure of its own.
        QTimer poll;
        bool logged = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!logged && qobject_cast<ZOT_SearchReportsDlg*>(w) && w->isVisible()) {
                    logged = true;
                    ZOT_REPORT(5, "ZOT_SearchReportsDlg::RefreshView: cannot get report index");
                }
        });
        poll.start(10);
        viewer.Run();
        std::vector<std::pair<ZOT_PromptKind, std::string>> boxes;
        for (const auto& asked : prompts.GetAsked())
            boxes.emplace_back(asked.kind, asked.text.toStdString());
        EXPECT_EQ(boxes, c.boxes);
    }
}

// A damaged profile gives way to its backup in the reports browser too, and the user is told so once, in a
// box over the browser once it shows, naming where the damaged copy was kept.
TEST(ZOT_ClnReportsGui, DamagedProfileIsSaidOnceTheBrowserShows) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    TempDir pictures;
    cln_test::ClnTestWindow home;
    cln_test::ClnConnection connection;
    connection.port = server.Port();
    connection.user = StatefulSearchServer::kUser;
    connection.password = StatefulSearchServer::kPassword;
    home.WriteProfile(connection);
    home.WriteProfile(connection); // the first one becomes "_client.cfg.bak"
    const std::string file = home.ProfilePath();
    std::filesystem::resize_file(file, 100);
    GuiPromptScript prompts;
    ZOT_ConfigObj params("Params");
    params.AddField("reports_mode", "");
    params.AddField("screenshot", pictures.File("reports.png")); // closes the browser once drawn
    ZOT_ClnReportsGui viewer(qApp, &params);
    bool browserShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            browserShown = browserShown || (qobject_cast<ZOT_SearchReportsDlg*>(w) && w->isVisible());
    });
    poll.start(1);
    viewer.Run();
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        if (entry.path().filename().string().rfind("_client.cfg.bad-", 0) == 0) kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(browserShown);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_WARNING);
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              "User configuration file does not load. It was kept as " + kept + ".\nThe previous version " +
                  file + ".bak was loaded.");
}

} // namespace cln_reports_gui_test
