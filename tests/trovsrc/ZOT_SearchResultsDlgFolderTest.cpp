// "Open Containing Folder" asks the session's file manager to show the file selected, over a private
// session bus with a stand-in file manager; without one the folder opens through the desktop.
#include "common/GuiPromptScript.h"
#include "common/RunTool.h"
#include "common/ScopedEnv.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <signal.h>

namespace search_results_folder_test {

using results_test::GeneratedTree;
using results_test::ResultsWindow;

// A private bus daemon for the life of the object.
class PrivateBus {
public:
    PrivateBus() {
        int status = -1;
        const std::string out = test_tool::RunTool(
            {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, &status, true);
        const size_t line = out.find('\n');
        if (status != 0 || line == std::string::npos) return;
        address = out.substr(0, line);
        pid = std::atoi(out.c_str() + line + 1);
    }
    ~PrivateBus() {
        if (pid > 0) kill(pid, SIGTERM);
    }
    std::string address;
    int pid = 0;
};

// The file manager's ShowItems, answering on its own thread and keeping the URIs it was given.
class FakeFileManager : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems") return false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_shown.push_back(message.arguments().value(0).toStringList());
        }
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }
    std::vector<QStringList> Shown() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown;
    }

private:
    std::mutex m_lock;
    std::vector<QStringList> m_shown;
};

TEST(ZOT_SearchResultsDlgFolder, FileManagerShowsTheFileSelected) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon (dbus package) did not start";
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address);

    QThread thread;
    thread.start();
    auto* manager = new FakeFileManager();
    manager->moveToThread(&thread);
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address), "fake-file-manager");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", manager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    GeneratedTree tree(1);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    std::vector<QUrl> opened;
    ZOT_SearchResultsDlg::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    w.Select({0});
    w.dialog->OpenFileLocation();
    const std::vector<QStringList> shown = manager->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0],
        QStringList{QUrl::fromLocalFile(QString::fromStdString(tree.tree.Path() + "/d0/f0.txt")).toString()});
    EXPECT_TRUE(opened.empty()) << "the folder was opened as well";

    // No file manager on the bus: the folder itself opens.
    service.unregisterService("org.freedesktop.FileManager1");
    w.dialog->OpenFileLocation();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(tree.tree.Path() + "/d0")));
    ZOT_SearchResultsDlg::SetUrlOpener(nullptr);

    service.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
    thread.quit();
    thread.wait();
    delete manager;
}

} // namespace search_results_folder_test
