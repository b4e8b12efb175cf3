#include "libqeg/fileops/ZOT_CopyDlg.h"

#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_CopyCommand.h"
#include "libqel/fileops/ZOT_CopyManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_CopyDlg::ZOT_CopyDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*, ZOT_CopyCommand* command,
                         const char* title, uint32_t)
    : QDialog(parent), m_command(command) {
    setObjectName("copyDialog");
    setWindowTitle(QString::fromUtf8(title ? title : "Copy"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName("summary");
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);
    auto* form = new QFormLayout();
    auto* row = new QHBoxLayout();
    m_destDir = new QLineEdit(this);
    m_destDir->setObjectName("destDir");
    auto* browse = new QPushButton("Browse ...", this);
    browse->setObjectName("browse");
    row->addWidget(m_destDir, 1);
    row->addWidget(browse);
    form->addRow("Destination folder:", row);
    m_overwrite = new QCheckBox("Replace files that already exist there", this);
    m_overwrite->setObjectName("overwrite");
    form->addRow("", m_overwrite);
    m_perf = ZOT_FileOpSummary::MakePerfCombo(this, 0);
    form->addRow("Performance:", m_perf);
    layout->addLayout(form);
    auto* note = new QLabel("Links are copied as links. Set-user-id and set-group-id bits are not copied.", this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(windowTitle(), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_CopyDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ZOT_CopyDlg::Browse);
    setMinimumWidth(480);
}

int ZOT_CopyDlg::FillDialog() {
    if (!m_command || m_command->GetInputs()->Count() == 0) return 0;
    m_destDir->setText(QString::fromUtf8(m_command->GetDestDir()));
    m_overwrite->setChecked(m_command->GetOverwriteMode() == ZOT_COPY_OVERWRITE);
    m_perf->setCurrentIndex(m_command->GetPerfMode() <= 2 ? static_cast<int>(m_command->GetPerfMode()) : 0);
    ZOT_FileOpSummary summary;
    summary.Count(m_command->GetInputs());
    m_summary->setText(QString("%1 %2 to the destination folder.")
                           .arg(m_command->IsMove() ? "Move" : "Copy", summary.GetText()));
    return 1;
}

void ZOT_CopyDlg::Browse() {
    QString dir = ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Destination folder", m_destDir->text());
    if (!dir.isEmpty()) m_destDir->setText(dir);
}

void ZOT_CopyDlg::accept() {
    QString dir = ZOT_GuiPrompts::NormalizeChosen(m_destDir->text().trimmed());
    if (!dir.startsWith('/')) {
        ZOT_GuiPrompts::Get()->Warning(this, "Choose a destination folder (a full path).");
        return;
    }
    m_destDir->setText(dir);
    QDialog::accept();
}

int ZOT_CopyDlg::UpdateCommand() {
    if (!m_command) return 0;
    m_command->SetDestDir(m_destDir->text().toUtf8().constData());
    m_command->SetOverwriteMode(m_overwrite->isChecked() ? ZOT_COPY_OVERWRITE : ZOT_COPY_KEEP);
    m_command->SetPerfMode(static_cast<uint32_t>(m_perf->currentIndex()));
    return 1;
}
