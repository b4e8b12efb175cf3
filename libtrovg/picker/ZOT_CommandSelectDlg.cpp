/*
 * Shows a modal list of the search commands in a user configuration and keeps the id and name of
 * the one picked for the caller. The constructor builds an empty tree, so UpdateDialog has to fill
 * it before SelectCommand can find a row. A double click and the Select button both go through
 * TakeCurrent, which copies the selected row into members just before the dialog is accepted.
 * GetData reads only those members, so it answers the same even if the tree is refilled
 * afterwards.
 */
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libtrovg/picker/ZOT_CommandSelectDlg.h"

#include "libkor/text/ZOT_Text.h"
#include "libqeg/window/ZOT_FontScale.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

ZOT_CommandSelectDlg::ZOT_CommandSelectDlg(QWidget* parent, ZOT_SearchConfigUser* userConfig)
    : QDialog(parent), m_userConfig(userConfig), m_mainLayout(new QBoxLayout(QBoxLayout::TopToBottom)),
      m_buttonLayout(new QBoxLayout(QBoxLayout::LeftToRight)) {
    setLayout(m_mainLayout);
    setModal(true);
    setWindowTitle("File Search Commands");
    // Adds the tree to m_mainLayout, so the call stands before the separator and the buttons,
    // which go below it.
    CreateCommandList();

    QFrame* line = ZOT_MakeDialogLine(this);
    m_mainLayout->addWidget(line, 1);

    m_buttonLayout->addStretch();
    m_select = new QToolButton(this);
    m_select->setObjectName("select");
    m_select->setText("Select");
    m_select->setMinimumWidth(60);
    m_select->ensurePolished();
    // The height hint is right only once the style has set the font, hence ensurePolished first. A
    // hint of 20 gives 24, a hint of 31 gives 31.
    m_select->setMinimumHeight(std::max(24, m_select->minimumSizeHint().height()));
    m_select->setFocusPolicy(Qt::NoFocus);
    connect(m_select, &QToolButton::clicked, this, &ZOT_CommandSelectDlg::Accept);
    m_buttonLayout->addWidget(m_select);
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName("cancel");
    m_cancel->setText("Cancel");
    m_cancel->setMinimumWidth(60);
    m_cancel->ensurePolished();
    m_cancel->setMinimumHeight(std::max(24, m_cancel->minimumSizeHint().height()));
    connect(m_cancel, &QToolButton::clicked, this, &QDialog::reject);
    m_buttonLayout->addWidget(m_cancel);
    m_mainLayout->addLayout(m_buttonLayout);
    m_cancel->setFocus();
    // Drawn for the 9 pt font; a larger one grows the window with it (read once the style polished it).
    ensurePolished();
    // Drops cached sizes, so that totalMinimumSize counts the widgets as they are now.
    m_mainLayout->invalidate();
    // expandedTo takes the larger value for width and height separately: 360x180 against a minimum
    // of 300x210 gives 360x210.
    setFixedSize(ZOT_FontScaled(this, QSize(360, 180)).expandedTo(m_mainLayout->totalMinimumSize()));
}

// The layouts belong to the dialog (setLayout, addLayout): Qt deletes them with it.
ZOT_CommandSelectDlg::~ZOT_CommandSelectDlg() = default;

int ZOT_CommandSelectDlg::CreateCommandList() {
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("commands");
    m_tree->setStyleSheet(
        "QTreeWidget { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, "
        "x2: 0, y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }");
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setSortingEnabled(false);
    m_tree->setItemsExpandable(false);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->header()->setSectionsMovable(false);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QString(), "Command Name"});
    m_tree->setColumnWidth(0, 22);
    m_tree->setColumnWidth(1, 200);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &ZOT_CommandSelectDlg::ItemClicked);
    m_mainLayout->addWidget(m_tree);
    return 1;
}

int ZOT_CommandSelectDlg::UpdateDialog() {
    return UpdateCommandList();
}

// Rows follow the order of the command list. Without a configuration the tree is just left empty,
// which still counts as success.
int ZOT_CommandSelectDlg::UpdateCommandList() {
    m_tree->clear();
    if (!m_userConfig) return 1;
    const QIcon icon(":/images/trovsr_16px.png");
    for (auto* item = m_userConfig->GetCommandList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchCommand* command = item->GetData();
        // Passing the tree as parent appends the row and gives the tree ownership; clear() deletes
        // it on the next refill.
        auto* row = new QTreeWidgetItem(m_tree);
        row->setIcon(0, icon);
        row->setText(1, QString::fromUtf8(command->GetName()));
        row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(command->GetId()));
    }
    return 1;
}

int ZOT_CommandSelectDlg::SelectCommand(uint32_t commandId) {
    if (!m_userConfig) return 1;
    ZOT_SearchCommandList* list = m_userConfig->GetCommandList();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_tree->topLevelItem(i);
        const QByteArray name = row->text(1).toUtf8();
        // The row is found by its name, as the list knows its commands: the first of a name wins.
        ZOT_SearchCommand* command = nullptr;
        // The lookup comes first, so command is read only after it was found. When no row matches,
        // the selection stays as it was.
        if (!list->GetCommand(name.constData(), &command) || command->GetId() != commandId) continue;
        m_tree->scrollToItem(row);
        m_tree->setCurrentItem(row);
        // TakeCurrent wants a row that is both current and selected.
        row->setSelected(true);
        m_tree->setFocus();
        break;
    }
    return 1;
}

bool ZOT_CommandSelectDlg::TakeCurrent() {
    QTreeWidgetItem* row = m_tree->currentItem();
    // A row can be current, holding the keyboard position, without being selected; that is no
    // choice.
    if (!row || !row->isSelected()) return false;
    ZOT_StrnCpy(m_commandName, row->text(1).toUtf8().constData(), sizeof(m_commandName));
    m_commandId = static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
    return true;
}

void ZOT_CommandSelectDlg::ItemClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
    // The first press of the double click has already made the row current, so the arguments are
    // not needed.
    if (TakeCurrent()) accept();
}

void ZOT_CommandSelectDlg::Accept() {
    if (TakeCurrent()) {
        accept();
        return;
    }
    ZOT_GuiPrompts::Get()->Information(this, "Select a command");
}

int ZOT_CommandSelectDlg::GetData(uint32_t* commandId, char* name, uint32_t capacity) const {
    // These are the members' initial values, still there when the dialog was cancelled.
    if (!m_commandName[0] || m_commandId == 0xFFFFFFFF) return 0;
    if (!commandId || !name || capacity == 0) return 0;
    *commandId = m_commandId;
    ZOT_StrnCpy(name, m_commandName, capacity);
    return 1;
}
