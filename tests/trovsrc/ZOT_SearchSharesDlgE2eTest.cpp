// The shares dialog end to end: a custom batch over loopback shares started from the dialog's context
// menu runs on the built server, the batch process dialog follows it to its end, and the reports the
// server stored hold exactly what find lists in each chosen share's folder.
#include "common/GuiPromptScript.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/NetSmbE2eRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace search_shares_dlg_e2e_test {

using modal_driver::Press;
using modal_driver::Shot;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;
using net_smb_e2e::kNetWaitMs;
using net_smb_e2e::NetSmbE2eRig;

// Opens the view's context menu as a right click would and picks the entry with the text. false when no
// menu came up or it had no such entry.
bool PickFromContextMenu(QAbstractScrollArea* view, const QString& text) {
    bool picked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                picked = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
    poll.start();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return picked;
}

// The share paths a report lists.
std::set<std::string> ReportFiles(const ZOT_SearchReport& report) {
    std::set<std::string> files;
    const ZOT_SearchFilePool* pool = report.GetFilePool();
    for (uint32_t i = 0; i < pool->GetResultCount(); ++i) {
        char name[4096] = {};
        if (report.GetFullName(pool->GetRecord(i), name, sizeof(name))) files.insert(name);
    }
    return files;
}

class SearchSharesDlgE2e : public NetSmbE2eRig {};

// Two of the three shares stay chosen: one task per share, each report equal to find over its folder,
// nothing of the unchosen share anywhere.
TEST_F(SearchSharesDlgE2e, CustomBatchOverTwoChosenSharesStoresWhatFindLists) {
    GuiPromptScript prompts;
    QString batchName;
    bool processSeen = false, pickerSeen = false;
    SearchNetwork("sharesView", [&](QWidget* dialog) {
        auto* view = dialog->findChild<QTreeWidget*>("shares");
        ASSERT_NE(view, nullptr);
        // Every share the guest can list, all chosen after the search; the user leaves gamma out.
        std::map<std::string, QTreeWidgetItem*> rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            rows[view->topLevelItem(i)->text(1).toStdString()] = view->topLevelItem(i);
        ASSERT_EQ(rows.size(), 3u);
        for (const char* share : {"alpha", "beta", "gamma"}) {
            ASSERT_EQ(rows.count(m_smb.Share(share)), 1u) << share;
            EXPECT_EQ(rows[m_smb.Share(share)]->checkState(0), Qt::Checked) << share;
            EXPECT_EQ(rows[m_smb.Share(share)]->text(2).toStdString(), m_smb.Host());
        }
        rows[m_smb.Share("gamma")]->setCheckState(0, Qt::Unchecked);

        WhenModal([&](QWidget* picker) {
            pickerSeen = true;
            auto* commands = picker->findChild<QTreeWidget*>("commands");
            ASSERT_EQ(commands->topLevelItemCount(), 1);
            EXPECT_EQ(commands->topLevelItem(0)->text(0).toStdString(), NetSmbE2eRig::kCommand);
            commands->topLevelItem(0)->setCheckState(0, Qt::Checked);
            WhenModal(
                [&](QWidget* process) {
                    processSeen = true;
                    batchName = process->windowTitle();
                    auto* status = process->findChild<ZOT_StatusLabel*>("status");
                    const bool ended =
                        WaitUntil([&] { return status->GetText() == "Batch Command Successfully Completed"; },
                                  kNetWaitMs);
                    EXPECT_TRUE(ended) << "the batch did not complete: " << status->GetText().toStdString();
                    EXPECT_EQ(status->GetKind(), 1u);
                    auto* tasks = process->findChild<QTreeWidget*>("tasks");
                    // The rows follow the tasks' statuses on the next tick after the counters.
                    EXPECT_TRUE(WaitUntil([&] {
                        return tasks->topLevelItemCount() == 2 &&
                               tasks->topLevelItem(0)->text(4) == "Completed" &&
                               tasks->topLevelItem(1)->text(4) == "Completed";
                    })) << "the rows did not show the tasks completed";
                    for (int i = 0; i < tasks->topLevelItemCount(); ++i) {
                        EXPECT_EQ(tasks->topLevelItem(i)->text(1).toStdString(), m_smb.Host());
                        EXPECT_EQ(tasks->topLevelItem(i)->text(2).toStdString(), NetSmbE2eRig::kCommand);
                        EXPECT_EQ(tasks->topLevelItem(i)->text(3).toStdString(), "1");
                    }
                    EXPECT_EQ(modal_driver::TextOf(process, "tasksCount").toStdString(), "Tasks: 2");
                    EXPECT_EQ(modal_driver::TextOf(process, "readyCount").toStdString(), "Ready: 2");
                    EXPECT_EQ(modal_driver::TextOf(process, "errorsCount").toStdString(), "Errors: 0");
                    EXPECT_TRUE(process->findChild<QAbstractButton*>("start")->isEnabled());
                    EXPECT_FALSE(process->findChild<QAbstractButton*>("stop")->isEnabled());
                    EXPECT_FALSE(Shot(process, "trovsrc", "e2e-batch-process").empty());
                    Press(process, "close");
                },
                kNetWaitMs);
            Press(picker, "ok");
        });
        EXPECT_TRUE(PickFromContextMenu(view, "Custom Batch ...")) << "no \"Custom Batch ...\" entry";
        // The dialog stays open after the batch.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(Shot(dialog, "trovsrc", "e2e-network-shares").empty());
        Press(dialog, "close");
    });
    ASSERT_TRUE(pickerSeen && processSeen);
    ASSERT_TRUE(batchName.startsWith("Batch File Search (")) << batchName.toStdString();
    for (const auto& asked : prompts.GetAsked())
        ADD_FAILURE() << "unexpected message: " << asked.text.toStdString();

    // The stored batch: one task per share, one host, the two chosen shares.
    const std::string name = batchName.toStdString();
    ZOT_BatchCommand stored;
    ASSERT_EQ(m_admin->GetBatchCommand(name.c_str(), &stored), 1);
    EXPECT_EQ(stored.GetProcessMode(), 1u);
    ASSERT_EQ(stored.GetHostList()->Count(), 1u);
    EXPECT_EQ(stored.GetHostList()->GetHead()->GetName(), m_smb.Host());
    std::set<std::string> batchShares;
    for (auto* share = stored.GetHostList()->GetHead()->GetData()->GetShareList()->GetHead(); share;
         share = share->GetNext())
        batchShares.insert(share->GetName());
    EXPECT_EQ(batchShares, (std::set<std::string>{m_smb.Share("alpha"), m_smb.Share("beta")}));

    // Each task's stored report lists exactly what find lists in its share's folder.
    ZOT_BatchTaskList tasks;
    ASSERT_EQ(m_admin->GetBatchCommandTasks(name.c_str(), &tasks), 1);
    ASSERT_EQ(tasks.Count(), 2u);
    std::map<std::string, std::set<std::string>> reported;
    for (auto* item = tasks.GetHead(); item; item = item->GetNext()) {
        ZOT_BatchTask* task = item->GetData();
        EXPECT_EQ(task->GetProcessStatus(), 1u);
        ASSERT_EQ(task->GetShareList()->Count(), 1u);
        const std::string share = task->GetShareList()->GetHead()->GetName();
        ZOT_SearchReport report;
        ASSERT_EQ(m_admin->GetLocalReport(task->GetReportId(), &report), 1) << share;
        EXPECT_EQ(report.GetResultCount(), ReportFiles(report).size()) << share;
        reported[share] = ReportFiles(report);
    }
    const std::map<std::string, std::set<std::string>> found = {
        {m_smb.Share("alpha"), FindTextFiles("alpha")}, {m_smb.Share("beta"), FindTextFiles("beta")}};
    ASSERT_EQ(found.begin()->second.size(), 11u) << "the tree changed under the test";
    EXPECT_EQ(reported, found);
}

} // namespace search_shares_dlg_e2e_test
