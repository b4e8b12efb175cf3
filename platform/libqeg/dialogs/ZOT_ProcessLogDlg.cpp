/*
 * Lists the operations of a process log in a table and can write that log to a text file. The
 * constructor only builds the widgets; UpdateLogView fills the table and has to be called to show
 * anything. It copies the texts into the rows, so the view is a snapshot that changes only with
 * the next call. SaveLog works on the log itself and not on the rows, so the file can hold entries
 * added after the last refresh.
 */
#include "libqeg/dialogs/ZOT_ProcessLogDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqeg/window/ZOT_GuiLook.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/report/ZOT_ProcessLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ZOT_ProcessLogDlg::ZOT_ProcessLogDlg(QWidget* parent, ZOT_ProcessLog* log) : QDialog(parent), m_log(log) {
    setObjectName("processLogDialog");
    setWindowTitle("Error Log");
    setWindowIcon(QIcon(":/images/errors_16px.png"));
    setModal(true);
    resize(700, 400);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("log");
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({"Date", "Time", "Name", "Description"});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setStyleSheet(ZOT_GuiLook::GetTreeStyleSheet());
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 70);
    // The description column gets no width: as the last section of a tree view it takes what is
    // left.
    m_list->setColumnWidth(2, 280);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* save = new QPushButton(QIcon(":/images/save_16px.png"), "Save ...", this);
    save->setObjectName("save");
    auto* close = new QPushButton(QIcon(":/images/close_16px.png"), "Close", this);
    close->setObjectName("close");
    close->setDefault(true);
    row->addWidget(save);
    row->addWidget(close);
    layout->addLayout(row);
    connect(save, &QPushButton::clicked, this, &ZOT_ProcessLogDlg::SaveLog);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

int ZOT_ProcessLogDlg::UpdateLogView() {
    m_list->clear();
    if (!m_log) return 0;
    // Held until the function returns, so both the walk through the list and the error count in
    // the title happen under the log's lock.
    ZOT_MutexLock lock(*m_log->GetLock());
    for (auto* item = m_log->GetOperationList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ProcessOp* op = item->GetData();
        // Entries without data get no row, and the title takes its number from the log, so it need
        // not equal the number of rows.
        if (!op) continue;
        auto* row = new QTreeWidgetItem(m_list);
        row->setIcon(0, QIcon(":/images/error_16px.png"));
        row->setText(0, QString::fromUtf8(op->GetDate()));
        row->setText(1, QString::fromUtf8(op->GetTime()));
        row->setText(2, QString::fromUtf8(op->GetName()));
        row->setText(3, QString::fromUtf8(op->GetDescription()));
    }
    setWindowTitle(QString("Error Log - %1 Errors").arg(m_log->GetErrorCount()));
    return 1;
}

void ZOT_ProcessLogDlg::SaveLog() {
    if (!m_log) return;
    // An empty path means that the user cancelled, and the slot ends without a message.
    const QString path = ZOT_GuiPrompts::Get()->GetSaveFileName(this, "Save Error Log", QString(),
                                                                "Text Files (*.txt);;All Files (*)");
    if (path.isEmpty()) return;
    // Starts at 0 so that the report below has a defined number even if the save sets none.
    uint32_t error = 0;
    // A failure is reported twice: with the error number in the program's report, and with the
    // path alone in a box for the user.
    if (!m_log->SaveTextReport(path.toUtf8().constData(), &error)) {
        ZOT_REPORT(5, "ZOT_ProcessLogDlg::SaveLog: cannot save error log - %s (ERR:%u)",
                   path.toUtf8().constData(), error);
        ZOT_GuiPrompts::Get()->Critical(this, "Cannot save the error log:\n" + path);
    }
}
