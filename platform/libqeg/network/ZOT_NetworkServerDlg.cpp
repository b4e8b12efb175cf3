/*
 * Lets the user tick which shares of one enumerated server to use. FillDialog makes one row per
 * share and keeps pointers to the rows in m_items, which the other methods walk; the tree widget
 * owns the rows. Ticks live in the rows and reach the shares through UpdateServer, which the OK
 * button does not call: the caller runs FillDialog first and UpdateServer once the dialog is
 * accepted.
 */
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/network/ZOT_NetworkServerDlg.h"

#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/labels/ZOT_ToolButton.h"
#include "libqeg/network/ZOT_NetEnumShareItem.h"
#include "libqel/network/ZOT_NetEnumServer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ZOT_NetworkServerDlg::ZOT_NetworkServerDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                                           ZOT_NetEnumServer* server)
    : QDialog(parent), m_server(server) {
    (void)config;
    (void)userConfig;
    setObjectName("networkServerDialog");
    setWindowTitle(
        QString("Network Server - %1").arg(QString::fromUtf8(server ? server->GetHostName() : "")));
    setModal(true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    layout->addWidget(m_status);
    m_view = new QTreeWidget(this);
    m_view->setObjectName("shares");
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setHeaderLabels(ZOT_NetEnumShareItem::Headers());
    // The rows all belong to the same server, so the host column is hidden rather than left out,
    // which keeps the Column numbers valid.
    m_view->setColumnHidden(ZOT_NetEnumShareItem::HOST, true);
    // One width per Column value; 0 skips the hidden host column. Index 1, the share name, gets
    // 170.
    const int widths[] = {40, 170, 0, 120, 86, 86, 84};
    for (int i = 0; i < ZOT_NetEnumShareItem::COLUMN_COUNT; ++i)
        if (widths[i]) m_view->header()->resizeSection(i, widths[i]);
    m_view->setIconSize(QSize(80, 14));
    layout->addWidget(m_view, 1);
    connect(m_view, &QTreeWidget::itemChanged, this, &ZOT_NetworkServerDlg::UpdateStatusLine);
    QFrame* line = ZOT_MakeDialogLine(this);
    layout->addWidget(line);
    auto* row = new QHBoxLayout();
    auto* selectAll = new ZOT_ToolButton(this, "Select All", ":/images/select_16px.png");
    selectAll->setObjectName("selectAll");
    selectAll->setMinimumWidth(80);
    auto* unselectAll = new ZOT_ToolButton(this, "Unselect All", nullptr);
    unselectAll->setObjectName("unselectAll");
    unselectAll->setMinimumWidth(80);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    row->addWidget(selectAll);
    row->addWidget(unselectAll);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(selectAll, &QToolButton::clicked, this, &ZOT_NetworkServerDlg::SelectAll);
    connect(unselectAll, &QToolButton::clicked, this, &ZOT_NetworkServerDlg::UnselectAll);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 320);
    setMinimumSize(480, 240);
}

int ZOT_NetworkServerDlg::FillDialog() {
    if (!m_server) return 0;
    // Building a row sets its texts and check state, which would emit itemChanged and recount a
    // half-filled m_items. The status line is brought up to date once after the loop instead.
    m_view->blockSignals(true);
    m_view->clear();
    m_items.clear();
    for (auto* item = m_server->GetShareList()->GetHead(); item; item = item->GetNext())
        if (item->GetData()) m_items.push_back(new ZOT_NetEnumShareItem(m_view, m_server, item->GetData()));
    m_view->blockSignals(false);
    UpdateStatusLine();
    return 1;
}

// Writes the unticked rows too, so a share that was selected before is cleared here.
int ZOT_NetworkServerDlg::UpdateServer() {
    for (ZOT_NetEnumShareItem* item : m_items)
        item->GetShare()->SetSelected(item->IsChecked());
    return 1;
}

// No refresh is needed here: a row whose tick changes emits itemChanged, which runs
// UpdateStatusLine.
void ZOT_NetworkServerDlg::SelectAll() {
    for (ZOT_NetEnumShareItem* item : m_items)
        item->SetChecked(true);
}

void ZOT_NetworkServerDlg::UnselectAll() {
    for (ZOT_NetEnumShareItem* item : m_items)
        item->SetChecked(false);
}

// Recounts from the rows, so there is no running total to keep in step. Five rows with two ticked
// give 5 Network Shares, 2 Selected; a single unticked row gives 1 Network Share, None Selected.
void ZOT_NetworkServerDlg::UpdateStatusLine() {
    uint32_t checked = 0;
    for (ZOT_NetEnumShareItem* item : m_items)
        if (item->IsChecked()) ++checked;
    const auto count = static_cast<uint32_t>(m_items.size());
    const QString text = QString("%1: %2 Network Share%3, %4 Selected")
                             .arg(QString::fromUtf8(m_server ? m_server->GetHostName() : ""))
                             .arg(count)
                             .arg(count == 1 ? "" : "s")
                             .arg(checked ? QString::number(checked) : QString("None"));
    m_status->SetStatusString(checked ? 3 : 7, text.toUtf8().constData());
}
