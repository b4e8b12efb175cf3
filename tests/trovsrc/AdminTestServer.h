// AdminTestServer: the stateful test server with the GUI's connection and a second client (another
// administrator), and the guard that closes a dialog nobody expected. Qt test code of the trovsrc suites.
#pragma once

#include "common/StatefulSearchServer.h"
#include "common/WaitFor.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

struct AdminTestServer {
    std::unique_ptr<StatefulSearchServer> running = std::make_unique<StatefulSearchServer>();
    StatefulSearchServer& server = *running;
    std::unique_ptr<ZOT_SearchInterface> gui = server.ConnectAndLogin<ZOT_SearchInterface>();
    std::unique_ptr<ZOT_SearchInterface> other = server.ConnectAndLogin<ZOT_SearchInterface>();
    // The GUI's copy of the server's configurations; its commands mirror the server's.
    QEL_Config config{129};
    ZOT_SearchConfigUser user{&config, nullptr};

    StatefulSearchModel& Model() { return server.Model(); }
    // The server goes away under its clients (their links stay open until a call fails); nothing of
    // the server may be used after this.
    void StopServer() { running.reset(); }
    // How a connection is lost: the client's link closed, or the server gone.
    enum class Loss { kLinkClosed, kServerGone };
    void Lose(Loss loss) {
        if (loss == Loss::kLinkClosed)
            gui->GetNetTransport()->Disconnect();
        else
            StopServer();
    }
    // A search command on the server and in the GUI's copy, under the same id.
    uint32_t AddCommand(const char* name) {
        const uint32_t id = Model().AddNamedCommand(name);
        uint32_t localId = 0;
        user.GetCommandList()->SetNextItemId(id);
        EXPECT_EQ(user.GetCommandList()->AddCommand(name, &localId), 1);
        EXPECT_EQ(localId, id);
        return id;
    }
    // A batch command stored by the other administrator: one search command on one share of one host.
    void StoreBatchCommand(const char* name, uint32_t commandId, const char* commandName) {
        ZOT_BatchCommand command;
        command.SetCommandName(name);
        command.GetCommandList()->AddItemToTail(commandId, commandName, commandId);
        auto* host = new ZOT_BatchHost();
        host->SetHostName("fileserver");
        host->GetShareList()->AddItemToTail(0, "docs");
        ASSERT_EQ(command.AddHost(host), 1);
        ASSERT_EQ(other->AddBatchCommand(name, &command), 1);
    }
};

// Closes any modal widget still up after the shared patience and records it, so that a dialog that should
// not have opened fails the test instead of hanging it.
class StrayModalGuard {
public:
    StrayModalGuard() {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                m_stray = true;
                modal->close();
            }
        });
        m_timer.start(test_wait::kPatience);
    }
    [[nodiscard]] bool Stray() const { return m_stray; }

private:
    QTimer m_timer;
    bool m_stray = false;
};
