/*
 * Edits the settings of one archive command. FillDialog copies the command's values into the
 * fields, accept checks the folder and the name, and UpdateCommand writes the fields back. The
 * command is changed only in UpdateCommand, so a cancelled dialog leaves it alone as long as the
 * caller skips that call.
 */
#include "libqeg/fileops/ZOT_ZipCommandDlg.h"

#include "libqeg/fileops/ZOT_FileOpCounter.h"
#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_ZipCommand.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSpinBox>

ZOT_ZipCommandDlg::ZOT_ZipCommandDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*,
                                     ZOT_ZipCommand* command, const char* title, uint32_t)
    : ZOT_FileOpCommandDlg(parent, "zipCommandDialog", QString::fromUtf8(title ? title : "Compress")),
      m_command(command) {
    m_changed = ZOT_FileOpSummary::MakeChangedLabel(this);
    Layout()->insertWidget(1, m_changed); // right below the summary
    AddDestFolderRow();
    m_destFile = new QLineEdit(this);
    m_destFile->setObjectName("destFile");
    Form()->addRow("Archive name:", m_destFile);
    m_level = new QSpinBox(this);
    m_level->setObjectName("level");
    m_level->setRange(0, 9);
    Form()->addRow("Compression level:", m_level);
    m_perf = ZOT_FileOpSummary::MakePerfCombo(this, 0);
    Form()->addRow("Performance:", m_perf);
    AddButtons(windowTitle());
    setMinimumWidth(480);
}

int ZOT_ZipCommandDlg::FillDialog() {
    if (!m_command || m_command->GetInputs()->Count() == 0) return 0;
    m_destDir->setText(QString::fromUtf8(m_command->GetDestDir()));
    m_destFile->setText(QString::fromUtf8(m_command->GetDestFile()));
    // Values outside what the fields offer are replaced: a level of 12 is shown as 9, a
    // performance mode above 2 as entry 0. UpdateCommand then writes back the value shown, not the
    // original one.
    m_level->setValue(static_cast<int>(m_command->GetZipLevel() > 9 ? 9 : m_command->GetZipLevel()));
    m_perf->setCurrentIndex(m_command->GetPerfMode() <= 2 ? static_cast<int>(m_command->GetPerfMode()) : 0);
    // Counted off the window's thread, with the inputs the job will skip.
    const bool move = m_command->IsMove() != 0;
    // The flag is captured by value because the text may be built after FillDialog has returned.
    auto* counter = new ZOT_FileOpCounter(this, m_summary, m_changed, [move](const QString& totals) {
        QString text = QString("Compress %1 into one ZIP archive.").arg(totals);
        if (move) text += "\nThe originals are deleted once the archive is complete and checked.";
        return text;
    });
    counter->Start(m_command->GetInputs(), move, m_facts);
    return 1;
}

// Each early return leaves the dialog open with the entries as typed.
void ZOT_ZipCommandDlg::accept() {
    const QString dir = DestFolder();
    if (dir.isEmpty()) return;
    const QByteArray name = m_destFile->text().toUtf8();
    if (!ZOT_FileOpPath::IsPlainName(name.constData())) {
        ZOT_GuiPrompts::Get()->Warning(this, "Enter a file name for the archive (without a folder).");
        return;
    }
    // UpdateCommand reads the field, so the folder that passed the check has to be put back there.
    m_destDir->setText(dir);
    QDialog::accept();
}

// Takes the fields as they stand and checks nothing but the command pointer, so it belongs after
// an accepted dialog.
int ZOT_ZipCommandDlg::UpdateCommand() {
    if (!m_command) return 0;
    m_command->SetDestDir(m_destDir->text().toUtf8().constData());
    m_command->SetDestFile(m_destFile->text().toUtf8().constData());
    m_command->SetZipLevel(static_cast<uint32_t>(m_level->value()));
    m_command->SetPerfMode(static_cast<uint32_t>(m_perf->currentIndex()));
    return 1;
}
