/*
 * Collects a share, a mount name and a login for the caller, and connects nothing itself. The
 * caller may offer mount names and preset the fields, then runs the dialog and reads the answer
 * with GetData. The custom login box governs the user name and password: UpdateLoginFields enables
 * them with it, and GetData hands out empty strings while it is off. accept() keeps the dialog
 * open until the share and mount name pass the static checks and a custom login has a user name.
 */
#include "libqeg/network/ZOT_ConnectNetworkDriveDlg.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Text.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/network/QEL_SharePath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

ZOT_ConnectNetworkDriveDlg::ZOT_ConnectNetworkDriveDlg(QWidget* parent, QEL_Config* config,
                                                       QEL_ConfigUser* userConfig)
    : QDialog(parent) {
    (void)config;
    (void)userConfig;
    setObjectName("connectNetworkDriveDialog");
    setWindowTitle("Connect Network Share");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel("The server connects the share for its searches. A mount name lets search "
                            "commands name the share briefly.",
                            this);
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    layout->addWidget(hint);
    auto* form = new QFormLayout();
    m_remoteName = new QLineEdit(this);
    m_remoteName->setObjectName("remoteName");
    m_remoteName->setPlaceholderText("//server/share");
    m_remoteName->setMaxLength(4095);
    m_mountName = new QComboBox(this);
    m_mountName->setObjectName("mountName");
    m_mountName->setEditable(true);
    m_mountName->lineEdit()->setMaxLength(63);
    m_mountName->lineEdit()->setPlaceholderText("(none)");
    m_customLogin = new QCheckBox("Connect using another user name", this);
    m_customLogin->setObjectName("customLogin");
    m_userName = new QLineEdit(this);
    m_userName->setObjectName("userName");
    m_userName->setMaxLength(259);
    m_password = new QLineEdit(this);
    m_password->setObjectName("password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(259);
    m_reconnect = new QCheckBox("Reconnect when the server starts", this);
    m_reconnect->setObjectName("reconnect");
    form->addRow("Network share:", m_remoteName);
    form->addRow("Mount name:", m_mountName);
    form->addRow("", m_customLogin);
    form->addRow("User name:", m_userName);
    form->addRow("Password:", m_password);
    form->addRow("", m_reconnect);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_ConnectNetworkDriveDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_customLogin, &QCheckBox::toggled, this, &ZOT_ConnectNetworkDriveDlg::UpdateLoginFields);
    // toggled is emitted on a change, not for the initial state, so this first call disables the
    // login fields to match the unchecked box.
    UpdateLoginFields();
    setMinimumWidth(440);
    m_remoteName->setFocus();
}

int ZOT_ConnectNetworkDriveDlg::UpdateAvailableDiskLetters(const ZOT_ConfigObj* letters) {
    // clear() also empties the edit field, so the name typed or preset so far is saved here and
    // put back at the end, even if it is not among the new entries.
    const QString current = m_mountName->currentText();
    m_mountName->clear();
    m_mountName->addItem("");
    // A null letters leaves just the empty entry, which stands for no mount name. Names that OK
    // would refuse are not offered.
    for (ZOT_Field* field = letters ? letters->GetHead() : nullptr; field; field = field->GetNext())
        if (IsValidMountName(field->GetName())) m_mountName->addItem(QString::fromUtf8(field->GetName()));
    m_mountName->setCurrentText(current);
    return 1;
}

void ZOT_ConnectNetworkDriveDlg::SetData(const char* localName, const char* remoteName, const char* userName,
                                         int customLogin, int reconnect) {
    m_mountName->setCurrentText(QString::fromUtf8(localName ? localName : ""));
    m_remoteName->setText(QString::fromUtf8(remoteName ? remoteName : ""));
    m_userName->setText(QString::fromUtf8(userName ? userName : ""));
    // A change of the box runs UpdateLoginFields through the toggled signal; without a change the
    // fields already match it.
    m_customLogin->setChecked(customLogin != 0);
    m_reconnect->setChecked(reconnect != 0);
    m_password->clear();
    m_password->setPlaceholderText(customLogin ? "(unchanged)" : "");
}

// Each output pointer may be null and is then skipped.
int ZOT_ConnectNetworkDriveDlg::GetData(char* localName, char* remoteName, char* userName, char* password,
                                        int* customLogin, int* reconnect) const {
    const bool custom = m_customLogin->isChecked();
    if (localName) ZOT_StrnCpy(localName, m_mountName->currentText().trimmed().toUtf8().constData(), 260);
    if (remoteName) {
        const QByteArray given = m_remoteName->text().trimmed().toUtf8();
        // After OK this succeeds, because accept() has put the same trimmed text through the same
        // call. The text as typed is the fallback for a caller that reads the fields without OK.
        if (!QEL_NormalizeSharePath(given.constData(), remoteName, 4096))
            ZOT_StrnCpy(remoteName, given.constData(), 4096);
    }
    // A login typed before the box was cleared is still in the disabled fields, so it is blanked
    // here instead of being handed out.
    if (userName) ZOT_StrnCpy(userName, custom ? m_userName->text().toUtf8().constData() : "", 260);
    if (password) ZOT_StrnCpy(password, custom ? m_password->text().toUtf8().constData() : "", 260);
    if (customLogin) *customLogin = custom ? 1 : 0;
    if (reconnect) *reconnect = m_reconnect->isChecked() ? 1 : 0;
    return 1;
}

// Normalizes first, so that every accepted spelling is judged in its one form. The forbidden
// characters are looked for in the whole normalized path, so a ',' in the host is refused as well.
int ZOT_ConnectNetworkDriveDlg::IsValidShareName(const char* text) {
    char path[4096];
    tagQEL_SHARE_PARTS parts{};
    if (!text || !QEL_NormalizeSharePath(text, path, sizeof(path)) || !QEL_SplitSharePath(path, &parts))
        return 0;
    if (!parts.host[0] || !parts.share[0]) return 0;
    return strpbrk(path, ",=\r\n") ? 0 : 1;
}

int ZOT_ConnectNetworkDriveDlg::IsValidMountName(const char* text) {
    if (!text) return 0;
    // The length counts UTF-8 bytes: 40 characters of two bytes each make 80 and are refused,
    // though the edit field takes up to 63 characters.
    const size_t length = strlen(text);
    if (length == 0 || length > 63) return 0;
    // The cast matters where char is signed, as bytes from 0x80 up would be negative there and
    // pass for control characters. The loop stops before the terminator, which strchr would
    // otherwise find in its set.
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F || strchr("/\\,=", *c)) return 0;
    return 1;
}

void ZOT_ConnectNetworkDriveDlg::accept() {
    const QByteArray remote = m_remoteName->text().trimmed().toUtf8();
    if (!IsValidShareName(remote.constData())) {
        ZOT_GuiPrompts::Get()->Warning(this, "Type the network share as //server/share.");
        m_remoteName->setFocus();
        return;
    }
    const QByteArray mount = m_mountName->currentText().trimmed().toUtf8();
    // IsValidMountName refuses an empty text, but the mount name is optional, so an empty one
    // skips the check.
    if (!mount.isEmpty() && !IsValidMountName(mount.constData())) {
        ZOT_GuiPrompts::Get()->Warning(
            this, "A mount name has at most 63 characters and none of '/', '\\', ',' and '='.");
        m_mountName->setFocus();
        return;
    }
    // An empty password is let through, as an edited entry may be keeping its stored one.
    if (m_customLogin->isChecked() && m_userName->text().trimmed().isEmpty()) {
        ZOT_GuiPrompts::Get()->Warning(this, "Type the user name to connect with.");
        m_userName->setFocus();
        return;
    }
    QDialog::accept();
}

void ZOT_ConnectNetworkDriveDlg::UpdateLoginFields() {
    m_userName->setEnabled(m_customLogin->isChecked());
    m_password->setEnabled(m_customLogin->isChecked());
}
