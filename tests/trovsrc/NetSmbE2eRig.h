// NetSmbE2eRig: the network dialogs end to end — a loopback smbd with three guest shares over generated
// trees, the built trovsrs holding one search command, and the client window connected to it. The
// window's network search is driven through its mode, progress and result dialogs.
#pragma once

#include "common/ModalDriver.h"
#include "common/RunTool.h"
#include "common/SmbServer.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovix/BatchServer.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRadioButton>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace net_smb_e2e {

// Every wait on the network or on a search; a loaded machine stays well inside it.
constexpr int kNetWaitMs = 90000;

class NetSmbE2eRig : public ::testing::Test {
public:
    static constexpr const char* kCommand = "Find Text Files";

protected:
    void SetUp() override {
        if (access("/usr/sbin/smbd", X_OK) != 0)
            GTEST_SKIP() << "Samba is not installed (scripts/deps installs it): the network dialogs are not "
                            "run end to end";
        ASSERT_TRUE(m_smb.Start()) << "smbd: " << m_smb.Failure();
        for (const char* share : {"alpha", "beta", "gamma"})
            MakeTree(m_smb.Folder(share), share);
        ASSERT_EQ(m_server.Start(), 1) << m_server.Output();
        m_password = m_server.FirstStartPassword();
        m_admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        ASSERT_TRUE(m_admin);
        uint32_t id = 0;
        ASSERT_EQ(m_admin->AddCommand(kCommand, &id), 1);
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(m_admin->GetCommand(id, &command), 1);
        ASSERT_EQ(batch_server::SetRules(&command, "<rules><extension op='EQ'>txt</extension></rules>"), 1);
        command.SetDirScanThreads(2);
        ASSERT_EQ(m_admin->SetCommand(id, &command), 1);
        cln_test::ClnConnection connection;
        connection.port = m_server.GetPort();
        connection.user = QEL_DEFAULT_LOGIN_USER;
        connection.password = m_password;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.Root() + "/client-pins"));
        ASSERT_TRUE(modal_driver::WaitUntil([&] {
            return m_window->GetInterface() && m_window->GetCommandView()->topLevelItemCount() == 1;
        })) << "the window did not connect";
    }

    // Runs the window's network search over the loopback host in the chosen view ("serversView" or
    // "sharesView") and hands the result dialog to onResult, which closes it.
    void SearchNetwork(const char* view, std::function<void(QWidget*)> onResult) {
        bool reached = false;
        auto result = [&reached, onResult](QWidget* dialog) {
            reached = true;
            onResult(dialog);
        };
        modal_driver::WhenModal([&](QWidget* mode) {
            mode->findChild<QPlainTextEdit*>("hosts")->setPlainText(QString::fromStdString(m_smb.Host()));
            mode->findChild<QRadioButton*>(view)->setChecked(true);
            // The progress closes by itself when the run ends; a fast run may be over before it is seen.
            modal_driver::WhenModal(
                [result](QWidget* next) {
                    if (next->objectName() == "netEnumDialog")
                        modal_driver::WhenModal(result, kNetWaitMs);
                    else
                        result(next);
                },
                kNetWaitMs);
            modal_driver::Press(mode, "ok");
        });
        m_window->SearchNetwork();
        EXPECT_TRUE(reached) << "no result dialog after the network search";
        EXPECT_EQ(m_window->GetSuspendCount(), 0);
    }

    // What find lists: the *.txt files under the share's folder, as share paths.
    std::set<std::string> FindTextFiles(const std::string& share) {
        const std::string folder = m_smb.Folder(share);
        int status = -1;
        const std::string out =
            test_tool::RunTool({"/usr/bin/find", folder, "-type", "f", "-name", "*.txt", "-print0"}, &status);
        EXPECT_EQ(status, 0) << "find over " << folder;
        std::set<std::string> files;
        for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
            files.insert(m_smb.Share(share) + out.substr(start + folder.size(), end - start - folder.size()));
        return files;
    }

    test_smb::SmbServer m_smb{{"alpha", "beta", "gamma"}};
    server_process::ServerProcess m_server{test_paths::kProgram};
    std::string m_password;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
    cln_test::ClnTestWindow m_window;

private:
    static void WriteTreeFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // Nested folders, blanks and UTF-8 in names, files the rule takes and files it leaves; the tag keeps
    // every share's names its own.
    static void MakeTree(const std::string& root, const std::string& tag) {
        for (int d = 0; d < 3; ++d) {
            const std::string dir = root + "/dir " + std::to_string(d) + "/sub" + std::to_string(d);
            for (int f = 0; f < 3; ++f) {
                WriteTreeFile(dir + "/" + tag + " note " + std::to_string(f) + ".txt", "note");
                WriteTreeFile(dir + "/" + tag + "-data" + std::to_string(f) + ".bin",
                              std::string(f * 100, 'x'));
            }
        }
        WriteTreeFile(root + "/caf\xc3\xa9 " + tag + ".txt", "utf-8");
        WriteTreeFile(root + "/.hidden/" + tag + ".txt", "leading dot");
        WriteTreeFile(root + "/top.log", "not a text file");
        WriteTreeFile(root + "/a.txt.bak", "not a text file either");
    }
};

} // namespace net_smb_e2e
