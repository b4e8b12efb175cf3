/*
 * Collects the host, port, user and password for a server connection in a modal form. The
 * constructor presets the fields from the caller's values, the Connect slot refuses an empty host
 * or user, and GetData copies the entries out. The slot and GetData share m_accepted: it is set
 * just before the dialog closes as accepted, and until then GetData hands out nothing. A caller
 * runs the dialog first and reads it afterwards.
 */
#include "libqeg/dialogs/ZOT_ClientConnectDlg.h"

#include "libkor/text/ZOT_Text.h"
#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ZOT_ClientConnectDlg::ZOT_ClientConnectDlg(QWidget* parent, const char* title, const char* iconName,
                                           const char* host, uint16_t port, const char* user,
                                           const char* password)
    : QDialog(parent) {
    setObjectName("connectDialog");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    setModal(true);
    auto* top = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    if (iconName && *iconName) icon->setPixmap(QIcon(QString::fromUtf8(iconName)).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* column = new QVBoxLayout();
    top->addLayout(column, 1);
    auto* form = new QFormLayout();
    column->addLayout(form);
    m_host = new QLineEdit(QString::fromUtf8(host ? host : ""), this);
    m_host->setObjectName("host");
    // The limit counts characters, while GetData fills byte buffers: 255 characters can take up to
    // 765 bytes in UTF-8, so a shorter buffer may get a cut text.
    m_host->setMaxLength(255);
    m_port = new QSpinBox(this);
    m_port->setObjectName("port");
    m_port->setRange(1, 65535);
    // Port 0 lies outside the range of the spin box, so it is preset as 1.
    m_port->setValue(port ? port : 1);
    m_user = new QLineEdit(QString::fromUtf8(user ? user : ""), this);
    m_user->setObjectName("user");
    m_user->setMaxLength(255);
    m_password = new QLineEdit(QString::fromUtf8(password ? password : ""), this);
    m_password->setObjectName("password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    form->addRow("Server:", m_host);
    form->addRow("Port:", m_port);
    form->addRow("User Name:", m_user);
    form->addRow("Password:", m_password);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* connectButton = new QPushButton(QIcon(":/images/connect_16px.png"), "Connect", this);
    connectButton->setObjectName("connect");
    connectButton->setDefault(true);
    auto* cancel = new QPushButton(QIcon(":/images/close_16px.png"), "Cancel", this);
    cancel->setObjectName("cancel");
    row->addWidget(connectButton);
    row->addWidget(cancel);
    column->addLayout(row);
    // Goes through the slot and not straight to accept, so that the checks run before the dialog
    // can close.
    connect(connectButton, &QPushButton::clicked, this, &ZOT_ClientConnectDlg::Connect);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(400);
    // Never smaller than what its texts and buttons need, whatever is added to it and whatever the font.
    top->setSizeConstraint(QLayout::SetMinimumSize);
}

// Blanks around the host do not count, but the user name is tested as typed, so a single space
// passes. An empty password is let through. After a warning the dialog stays open with the focus
// in the field to fill.
void ZOT_ClientConnectDlg::Connect() {
    if (m_host->text().trimmed().isEmpty()) {
        ZOT_GuiPrompts::Get()->Warning(this, "Enter the server's host name");
        m_host->setFocus();
        return;
    }
    if (m_user->text().isEmpty()) {
        ZOT_GuiPrompts::Get()->Warning(this, "Enter a user name");
        m_user->setFocus();
        return;
    }
    m_accepted = true;
    accept();
}

int ZOT_ClientConnectDlg::GetData(char* host, uint32_t hostSize, uint16_t* port, char* user,
                                  uint32_t userSize, char* password, uint32_t passwordSize) const {
    // Checked before the first write, so a call with one unusable buffer leaves the others
    // untouched.
    if (!host || !hostSize || !port || !user || !userSize || !password || !passwordSize) return 0;
    // From here on a 0 result leaves empty texts and port 0, not old buffer contents.
    host[0] = user[0] = password[0] = '\0';
    *port = 0;
    if (!m_accepted) return 0;
    // Trimmed as in the check of Connect: " db1 " comes out as "db1".
    ZOT_StrnCpy(host, m_host->text().trimmed().toUtf8().constData(), hostSize);
    *port = uint16_t(m_port->value());
    ZOT_StrnCpy(user, m_user->text().toUtf8().constData(), userSize);
    // Kept in a named array, not a temporary, so that its bytes can be overwritten once they are
    // copied.
    QByteArray secret = m_password->text().toUtf8();
    ZOT_StrnCpy(password, secret.constData(), passwordSize);
    secret.fill('\0');
    return 1;
}
