#include "libqeg/fileops/ZOT_ZipCommandDlg.h"

#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_ZipCommand.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ZOT_ZipCommandDlg::ZOT_ZipCommandDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*,
                                     ZOT_ZipCommand* command, const char* title, uint32_t)
    : QDialog(parent), m_command(command) {
    setObjectName("zipCommandDialog");
    setWindowTitle(QString::fromUtf8(title ? title : "Compress"));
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
    m_destFile = new QLineEdit(this);
    m_destFile->setObjectName("destFile");
    form->addRow("Archive name:", m_destFile);
    m_level = new QSpinBox(this);
    m_level->setObjectName("level");
    m_level->setRange(0, 9);
    form->addRow("Compression level:", m_level);
    m_perf = ZOT_FileOpSummary::MakePerfCombo(this, 0);
    form->addRow("Performance:", m_perf);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(windowTitle(), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_ZipCommandDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ZOT_ZipCommandDlg::Browse);
    setMinimumWidth(480);
}

int ZOT_ZipCommandDlg::FillDialog() {
    if (!m_command || m_command->GetInputs()->Count() == 0) return 0;
    m_destDir->setText(QString::fromUtf8(m_command->GetDestDir()));
    m_destFile->setText(QString::fromUtf8(m_command->GetDestFile()));
    m_level->setValue(static_cast<int>(m_command->GetZipLevel() > 9 ? 9 : m_command->GetZipLevel()));
    m_perf->setCurrentIndex(m_command->GetPerfMode() <= 2 ? static_cast<int>(m_command->GetPerfMode()) : 0);
    ZOT_FileOpSummary summary;
    summary.Count(m_command->GetInputs());
    QString text = QString("Compress %1 into one ZIP archive.").arg(summary.GetText());
    if (m_command->IsMove()) text += "\nThe originals are deleted once the archive is complete and checked.";
    m_summary->setText(text);
    return 1;
}

void ZOT_ZipCommandDlg::Browse() {
    QString dir = ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Destination folder", m_destDir->text());
    if (!dir.isEmpty()) m_destDir->setText(dir);
}

void ZOT_ZipCommandDlg::accept() {
    QString dir = ZOT_GuiPrompts::NormalizeChosen(m_destDir->text().trimmed());
    QByteArray name = m_destFile->text().toUtf8();
    if (!dir.startsWith('/')) {
        ZOT_GuiPrompts::Get()->Warning(this, "Choose a destination folder (a full path).");
        return;
    }
    if (!ZOT_FileOpPath::IsPlainName(name.constData())) {
        ZOT_GuiPrompts::Get()->Warning(this, "Enter a file name for the archive (without a folder).");
        return;
    }
    m_destDir->setText(dir);
    QDialog::accept();
}

int ZOT_ZipCommandDlg::UpdateCommand() {
    if (!m_command) return 0;
    m_command->SetDestDir(m_destDir->text().toUtf8().constData());
    m_command->SetDestFile(m_destFile->text().toUtf8().constData());
    m_command->SetZipLevel(static_cast<uint32_t>(m_level->value()));
    m_command->SetPerfMode(static_cast<uint32_t>(m_perf->currentIndex()));
    return 1;
}
