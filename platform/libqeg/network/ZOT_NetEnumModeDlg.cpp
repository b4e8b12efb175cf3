/*
 * Asks which hosts to search, with which login, and how to show the result; the search itself is
 * left to the caller. The caller may preset the fields with FillDialog and the Set methods, then
 * runs the dialog and reads the answer with GetData, GetHostText and GetLogin. The view travels as
 * 1 for servers or 0 for shares, the two check boxes as bits of options. accept() lets the dialog
 * close only when each typed word is a usable host and there is at least one source of hosts.
 */
#include "libqeg/network/ZOT_NetEnumModeDlg.h"

#include "libkor/text/ZOT_Text.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/network/ZOT_NetEnumManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

ZOT_NetEnumModeDlg::ZOT_NetEnumModeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("netEnumModeDialog");
    setWindowTitle("Search Network Servers and Shares");
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* hostsBox = new QGroupBox("Servers and NAS Storage Devices", this);
    auto* hostsLayout = new QVBoxLayout(hostsBox);
    auto* hint =
        new QLabel("Names or addresses, separated by blanks, commas or lines (host or host:port):", hostsBox);
    hint->setTextFormat(Qt::PlainText);
    hostsLayout->addWidget(hint);
    m_hosts = new QPlainTextEdit(hostsBox);
    m_hosts->setObjectName("hosts");
    // Tab moves to the next field instead of putting a tab into the host list.
    m_hosts->setTabChangesFocus(true);
    m_hosts->setFixedHeight(72);
    hostsLayout->addWidget(m_hosts);
    m_storedShares = new QCheckBox("Hosts of the stored network shares", hostsBox);
    m_storedShares->setObjectName("storedShares");
    hostsLayout->addWidget(m_storedShares);
    m_discover = new QCheckBox("Servers that announce themselves on the local network (mDNS)", hostsBox);
    m_discover->setObjectName("discover");
    hostsLayout->addWidget(m_discover);
    layout->addWidget(hostsBox);

    auto* loginBox = new QGroupBox("Login (empty: guest)", this);
    auto* form = new QFormLayout(loginBox);
    m_userName = new QLineEdit(loginBox);
    m_userName->setObjectName("userName");
    m_userName->setMaxLength(259);
    m_password = new QLineEdit(loginBox);
    m_password->setObjectName("password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(259);
    form->addRow("User name:", m_userName);
    form->addRow("Password:", m_password);
    layout->addWidget(loginBox);

    auto* viewBox = new QGroupBox("Show", this);
    auto* viewLayout = new QVBoxLayout(viewBox);
    m_serversView = new QRadioButton("Servers and NAS storage devices with their disk space", viewBox);
    m_serversView->setObjectName("serversView");
    m_sharesView = new QRadioButton("All network shares in one list", viewBox);
    m_sharesView->setObjectName("sharesView");
    viewLayout->addWidget(m_serversView);
    viewLayout->addWidget(m_sharesView);
    layout->addWidget(viewBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Ok)->setText("Search");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_NetEnumModeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(480);
    // Selects the servers view with both options off, so one view is chosen even when the caller
    // presets nothing.
    FillDialog(1, 0);
}

// Any view other than 0 means servers. The radio buttons share a parent, so checking one clears
// the other.
int ZOT_NetEnumModeDlg::FillDialog(uint32_t view, uint32_t options) {
    (view ? m_serversView : m_sharesView)->setChecked(true);
    m_storedShares->setChecked(options & ZOT_NETENUM_STORED_SHARES);
    // The discover bit is dropped while the box is disabled, so a preset cannot turn on what
    // SetDiscoveryAvailable(0) has switched off.
    m_discover->setChecked(m_discover->isEnabled() && (options & ZOT_NETENUM_DISCOVER));
    m_hosts->setFocus();
    return 1;
}

// With 0 the box ends up cleared whether this runs before or after FillDialog: here it is
// unchecked, there it is kept so. With 1 it becomes enabled but not checked, so a discover bit
// that FillDialog dropped earlier has to be set again.
void ZOT_NetEnumModeDlg::SetDiscoveryAvailable(int available) {
    m_discover->setEnabled(available != 0);
    if (!available) {
        m_discover->setChecked(false);
        m_discover->setToolTip("This program was built without mDNS discovery");
    }
}

void ZOT_NetEnumModeDlg::SetStoredShareCount(uint32_t count) {
    m_storedShares->setText(QString("Hosts of the stored network shares (%1)").arg(count));
}

void ZOT_NetEnumModeDlg::SetHostText(const char* text) {
    m_hosts->setPlainText(QString::fromUtf8(text ? text : ""));
}

// Either pointer may be null. The servers button alone decides the view, since the two buttons
// exclude each other.
int ZOT_NetEnumModeDlg::GetData(uint32_t* view, uint32_t* options) const {
    if (view) *view = m_serversView->isChecked() ? 1 : 0;
    // Both boxes checked give the two bits joined by |, and neither checked gives 0.
    if (options)
        *options = (m_storedShares->isChecked() ? uint32_t{ZOT_NETENUM_STORED_SHARES} : 0u) |
                   (m_discover->isChecked() ? uint32_t{ZOT_NETENUM_DISCOVER} : 0u);
    return 1;
}

// Hands out the text as typed, separators included: accept() checks the words but does not rewrite
// the field.
QByteArray ZOT_NetEnumModeDlg::GetHostText() const {
    return m_hosts->toPlainText().toUtf8();
}

// A null buffer or a capacity of 0 skips that text. The password is copied whether or not there is
// a user name.
int ZOT_NetEnumModeDlg::GetLogin(char* user, uint32_t userCapacity, char* password,
                                 uint32_t passwordCapacity) const {
    if (user && userCapacity) ZOT_StrnCpy(user, m_userName->text().toUtf8().constData(), userCapacity);
    if (password && passwordCapacity)
        ZOT_StrnCpy(password, m_password->text().toUtf8().constData(), passwordCapacity);
    return 1;
}

void ZOT_NetEnumModeDlg::accept() {
    // Any run of blanks, line breaks, commas and semicolons separates two words, and the empty
    // parts at the ends are dropped: " nas1, nas2:445 " gives "nas1" and "nas2:445".
    const QStringList words =
        m_hosts->toPlainText().split(QRegularExpression("[\\s,;]+"), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // key is scratch space: just the success of GetHostKey counts here. The first word it
        // refuses is named in the warning, and the dialog stays open with the text unchanged.
        char key[300];
        if (!ZOT_NetEnumManager::GetHostKey(word.toUtf8().constData(), key, sizeof(key))) {
            ZOT_GuiPrompts::Get()->Warning(this, QString("Not a server name or address: %1").arg(word));
            m_hosts->setFocus();
            return;
        }
    }
    // An empty host field is fine as long as one of the boxes supplies hosts. This comes after the
    // word check, so a mistyped host is reported even when a box is checked.
    if (words.isEmpty() && !m_storedShares->isChecked() && !m_discover->isChecked()) {
        ZOT_GuiPrompts::Get()->Warning(this, "Type one or more server names or addresses.");
        m_hosts->setFocus();
        return;
    }
    QDialog::accept();
}
