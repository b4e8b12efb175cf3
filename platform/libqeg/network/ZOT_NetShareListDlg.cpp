/*
 * Shows a borrowed share list as a table and edits that list in place. FillDialog copies the list
 * into rows and stores each share's id in its row; the buttons go the other way, with CurrentShare
 * turning the selected row back into a list entry. Adding and editing run through EditEntry,
 * connecting and disconnecting through Control and the caller's callback. After a change
 * FillDialog rebuilds the whole table; the caller also has to call it before showing the dialog,
 * as the constructor leaves the table empty.
 */
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/network/ZOT_NetShareListDlg.h"

#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/labels/ZOT_ToolButton.h"
#include "libqeg/network/ZOT_ConnectNetworkDriveDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqel/network/ZOT_NetShareList.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QIcon>

#include <cstring>
#include <memory>

namespace {

// Share states as the share controller and the callback leave them.
const char* NetShareStateText(uint32_t status) {
    // The default also covers 10, the state that AddShare gives a new entry and Control sets after
    // a disconnect: it reads Not Connected.
    switch (status) {
    case 26:
        return "Connected";
    case 0:
        return "Failed";
    case 14:
        return "Pending";
    default:
        return "Not Connected";
    }
}

} // namespace

ZOT_NetShareListDlg::ZOT_NetShareListDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                                         ZOT_NetShareList* shares, const ZOT_ConfigObj* letters,
                                         ZOT_NetShareCtrlFunc control, void* context)
    : QDialog(parent), m_config(config), m_userConfig(userConfig), m_shares(shares), m_letters(letters),
      m_control(control), m_context(context) {
    setObjectName("netShareListDialog");
    setWindowTitle("Network Shares of the Server");
    setModal(true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    layout->addWidget(m_status);
    m_view = new QTreeWidget(this);
    m_view->setObjectName("shareList");
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setHeaderLabels({"Network Share", "Mount Name", "User", "Reconnect", "State"});
    const int widths[] = {220, 100, 100, 70, 100};
    for (int i = 0; i < 5; ++i)
        m_view->header()->resizeSection(i, widths[i]);
    layout->addWidget(m_view, 1);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { EditShare(); });
    QFrame* line = ZOT_MakeDialogLine(this);
    layout->addWidget(line);
    auto* row = new QHBoxLayout();
    // Buttons land in the row in the order of the calls. The lambda holds references to locals and
    // must not outlive the constructor.
    auto add = [&](const char* name, const char* text, const char* icon, auto slot) {
        auto* button = new ZOT_ToolButton(this, text, icon);
        button->setObjectName(name);
        button->setMinimumWidth(60);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, slot);
    };
    add("add", "Add ...", ":/images/add_blue_16px.png", &ZOT_NetShareListDlg::AddShare);
    add("edit", "Edit ...", ":/images/options_16px.png", &ZOT_NetShareListDlg::EditShare);
    add("delete", "Delete", ":/images/close_16px.png", &ZOT_NetShareListDlg::DeleteShare);
    row->addSpacing(12);
    add("connect", "Connect", ":/images/connect_16px.png", &ZOT_NetShareListDlg::ConnectShare);
    add("disconnect", "Disconnect", nullptr, &ZOT_NetShareListDlg::DisconnectShare);
    row->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 320);
    setMinimumSize(560, 260);
}

// Rebuilds the rows from scratch and finds the former current row again by its share id, so a
// refresh after an edit or a connect keeps the user's place.
int ZOT_NetShareListDlg::FillDialog() {
    if (!m_shares) return 0;
    // Read before clear() deletes the items; 0xFFFFFFFF stands for no current row.
    const uint32_t currentId =
        m_view->currentItem() ? m_view->currentItem()->data(0, Qt::UserRole).toUInt() : 0xFFFFFFFF;
    m_view->clear();
    uint32_t connected = 0;
    for (auto* entry = m_shares->GetHead(); entry; entry = entry->GetNext()) {
        const ZOT_NetShareInfo* share = entry->GetData();
        if (!share) continue;
        char shown[4096];
        // The row shows the output of QEL_RedactSharePath instead of the stored name, so its text
        // can't serve to look the share up; the id under Qt::UserRole does that.
        QEL_RedactSharePath(share->GetShareName(), shown, sizeof(shown));
        auto* item = new QTreeWidgetItem(m_view);
        item->setText(0, QString::fromUtf8(shown));
        item->setData(0, Qt::UserRole, share->GetShareId());
        item->setIcon(
            0, QIcon(share->GetStatus() == 26 ? ":/images/connect_16px.png" : ":/images/folder_16px.png"));
        item->setText(1, QString::fromUtf8(share->GetAssignDriveLetter() ? share->GetDriveLetter() : ""));
        item->setText(2, share->GetUseCustomLogin() ? QString::fromUtf8(share->GetUserName())
                                                    : QString("Guest"));
        item->setText(3, share->GetAutoConnect() ? "Yes" : "No");
        item->setText(4, NetShareStateText(share->GetStatus()));
        if (share->GetStatus() == 26) ++connected;
        if (share->GetShareId() == currentId) {
            m_view->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    const uint32_t count = m_shares->Count();
    const QString text =
        count
            ? QString("%1 Network Share%2, %3 Connected").arg(count).arg(count == 1 ? "" : "s").arg(connected)
            : QString("No Network Shares Configured");
    m_status->SetStatusString(count ? 3 : 0, text.toUtf8().constData());
    return 1;
}

// Returns the list's own entry, not a copy, or null after telling the user to select one; callers
// just return on null. action is the verb that completes the prompt.
ZOT_NetShareInfo* ZOT_NetShareListDlg::CurrentShare(const char* action) {
    QTreeWidgetItem* item = m_view->currentItem();
    ZOT_NetShareInfo* share = nullptr;
    // Qt can keep a current item that isn't selected, so both are checked. With no row the test
    // stops before it uses m_shares, which may be null.
    if (!item || !item->isSelected() || !m_shares->GetShare(item->data(0, Qt::UserRole).toUInt(), &share) ||
        !share) {
        ZOT_GuiPrompts::Get()->Information(this, QString("Select a network share to %1.").arg(action));
        return nullptr;
    }
    return share;
}

// Writes to share only after the dialog is accepted, so a result of 0 leaves it untouched.
// Duplicate names are left to the callers to check.
int ZOT_NetShareListDlg::EditEntry(ZOT_NetShareInfo* share, const char* title) {
    ZOT_ConnectNetworkDriveDlg dialog(this, m_config, m_userConfig);
    dialog.setWindowTitle(QString::fromUtf8(title));
    dialog.UpdateAvailableDiskLetters(m_letters);
    dialog.SetData(share->GetAssignDriveLetter() ? share->GetDriveLetter() : "", share->GetShareName(),
                   share->GetUserName(), share->GetUseCustomLogin(), share->GetAutoConnect());
    if (dialog.exec() != QDialog::Accepted) return 0;
    char localName[260], remoteName[4096], userName[260], password[260];
    int customLogin = 0, reconnect = 0;
    dialog.GetData(localName, remoteName, userName, password, &customLogin, &reconnect);
    share->SetShareName(remoteName);
    share->SetDriveLetter(localName);
    share->SetAssignDriveLetter(localName[0] ? 1 : 0);
    share->SetUseCustomLogin(customLogin);
    // The user name is kept for guest entries too, but the password is dropped with the custom
    // login: switching the login back on later needs it typed again.
    share->SetUserName(userName);
    // An empty password keeps the stored one (the server never sends it here).
    if (!customLogin)
        share->SetPassword("");
    else if (password[0])
        share->SetPassword(password);
    share->SetAutoConnect(reconnect);
    memset(password, 0, sizeof(password));
    return 1;
}

void ZOT_NetShareListDlg::AddShare() {
    if (!m_shares) return;
    // The pointer owns the new entry until the list accepts it; cancelling, a duplicate name or a
    // failed AddShare frees it on return.
    auto share = std::make_unique<ZOT_NetShareInfo>();
    share->SetAutoConnect(1);
    if (!EditEntry(share.get(), "Add Network Share")) return;
    if (m_shares->IsShareExists(share->GetShareName())) {
        ZOT_GuiPrompts::Get()->Information(this, "The specified network share is already in the list.");
        return;
    }
    share->SetStatus(10);
    if (m_shares->AddShare(share.get())) share.release();
    FillDialog();
}

// Edits a copy, so cancelling or picking a name that is already taken leaves the listed share as
// it was.
void ZOT_NetShareListDlg::EditShare() {
    ZOT_NetShareInfo* share = CurrentShare("edit");
    if (!share) return;
    // The list keys its items by share name: an edit that renames goes in as a new entry in its place.
    auto edited = std::make_unique<ZOT_NetShareInfo>(*share);
    if (!EditEntry(edited.get(), "Edit Network Share")) return;
    // An unchanged name would be found as the entry's own, so the duplicate check runs only after
    // a rename.
    if (strcmp(edited->GetShareName(), share->GetShareName()) != 0 &&
        m_shares->IsShareExists(edited->GetShareName())) {
        ZOT_GuiPrompts::Get()->Information(this, "The specified network share is already in the list.");
        return;
    }
    auto* item = m_shares->GetListItem(share->GetShareId());
    if (!item) return;
    *share = *edited;
    // Without this the item would stay filed under the old name after a rename.
    item->SetName(share->GetShareName());
    FillDialog();
}

void ZOT_NetShareListDlg::DeleteShare() {
    ZOT_NetShareInfo* share = CurrentShare("delete");
    if (!share) return;
    // The share may be gone after this call and must not be used again. FillDialog then finds no
    // row with the old id and selects none.
    m_shares->DeleteRecord(share->GetShareId());
    FillDialog();
}

void ZOT_NetShareListDlg::ConnectShare() {
    Control(ZOT_NETSHARE_CTRL_CONNECT);
}

void ZOT_NetShareListDlg::DisconnectShare() {
    Control(ZOT_NETSHARE_CTRL_DISCONNECT);
}

// Runs the callback on the selected share and records the outcome as its status. The share is used
// again after the call, so the callback must not delete it.
void ZOT_NetShareListDlg::Control(uint32_t code) {
    ZOT_NetShareInfo* share = CurrentShare(code == ZOT_NETSHARE_CTRL_CONNECT ? "connect" : "disconnect");
    if (!share || !m_control) return;
    char shown[4096];
    QEL_RedactSharePath(share->GetShareName(), shown, sizeof(shown));
    if (m_control(share, code, m_context)) {
        // Success is recorded here whatever status the callback left: 26 shows as Connected, 10 as
        // Not Connected.
        share->SetStatus(code == ZOT_NETSHARE_CTRL_CONNECT ? 26 : 10);
    } else {
        // A failed connect becomes 0, shown as Failed. A failed disconnect keeps the status the
        // share has after the callback, so a share still at 26 goes on showing Connected.
        share->SetStatus(code == ZOT_NETSHARE_CTRL_CONNECT ? 0 : share->GetStatus());
        ZOT_GuiPrompts::Get()->Warning(this, QString(code == ZOT_NETSHARE_CTRL_CONNECT
                                                         ? "Cannot connect the network share %1."
                                                         : "Cannot disconnect the network share %1.")
                                                 .arg(QString::fromUtf8(shown)));
    }
    FillDialog();
}
