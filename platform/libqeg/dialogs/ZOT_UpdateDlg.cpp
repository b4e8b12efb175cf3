/*
 * Shows the state of a product update in one status line. One constructor takes what a check
 * needs, and GetUpdate then runs it; the other takes the record of a finished check and shows it
 * at once. Both paths meet in m_update, which ShowRecord turns into text, so the record has to be
 * complete before that call. Build creates the status label and must run before ShowRecord.
 */
#include "libqeg/dialogs/ZOT_UpdateDlg.h"

#include "libqel/admin/QEL_UpdateManager.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The three pointers are only stored here and are used when GetUpdate runs, so they have to be
// valid until then. A null host name becomes an empty one.
ZOT_UpdateDlg::ZOT_UpdateDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, ZOT_ConfigObj* params,
                             const char* hostName)
    : QDialog(parent), m_config(config), m_user(user), m_params(params),
      m_hostName(QString::fromUtf8(hostName ? hostName : "")) {
    Build();
}

ZOT_UpdateDlg::ZOT_UpdateDlg(QWidget* parent, const QEL_Update& update) : QDialog(parent) {
    // Only these four values are taken over; GetUpdateRecord answers this partial copy, not the
    // caller's record.
    m_update.SetOpCode(update.GetOpCode());
    m_update.SetAbsVersion(update.GetAbsVersion());
    m_update.SetVersion(update.GetVersion());
    m_update.SetPackageType(update.GetPackageType());
    Build();
    ShowRecord();
}

void ZOT_UpdateDlg::Build() {
    setObjectName("updateDialog");
    setWindowTitle("Product Update");
    setModal(true);
    auto* top = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(":/images/sync_16px.png").pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* column = new QVBoxLayout();
    top->addLayout(column, 1);
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    // Plain text, because the host name and version put in later must appear literally and not be
    // read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setText("The update check has not run.");
    column->addWidget(m_status);
    auto* updates = new QLabel(this);
    updates->setObjectName("updates");
    updates->setTextFormat(Qt::PlainText);
    updates->setWordWrap(true);
    updates->setText(
        "Updates of the server and of this program come from the system's packages: install them "
        "with the system's package manager.");
    column->addWidget(updates);
    column->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    column->addWidget(buttons);
    // The only button ends the dialog as rejected, so the result of the dialog says nothing about
    // an update; the answer is the return value of GetUpdate.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::reject);
    setMinimumWidth(420);
}

void ZOT_UpdateDlg::ShowRecord() {
    const uint32_t code = m_update.GetOpCode();
    // Carries its own leading blank, so the sentences read well without a host. Version "2.1" on
    // host "srv" gives "Version 2.1 is available on srv.", without a host "Version 2.1 is
    // available."
    QString where = m_hostName.isEmpty() ? QString() : QString(" on %1").arg(m_hostName);
    if (code >= QEL_UPDATE_AVAILABLE && code <= QEL_UPDATE_REQUIRED)
        m_status->setText(
            QString("Version %1 is available%2.").arg(QString::fromUtf8(m_update.GetVersion()), where));
    else if (code == QEL_UPDATE_NONE)
        m_status->setText(QString("No update is offered here%1.").arg(where));
    else
        m_status->setText(QString("The update check did not run%1.").arg(where));
}

int ZOT_UpdateDlg::GetUpdate() {
    QEL_UpdateManager manager(m_config, m_user, m_params);
    // A failed check overwrites the code, so that a value left in the record is not shown as a
    // result.
    if (!manager.GetUpdateEx(&m_update)) m_update.SetOpCode(QEL_UPDATE_CHECK_FAILED);
    manager.StopAll();
    ShowRecord();
    const uint32_t code = m_update.GetOpCode();
    // The same range as in ShowRecord; change both together, or the text and the answer will
    // disagree.
    return (code >= QEL_UPDATE_AVAILABLE && code <= QEL_UPDATE_REQUIRED) ? 1 : 0;
}
