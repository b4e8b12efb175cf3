/*
 * Lets the user complete a copy or move command before it runs. SetFacts comes first, since
 * FillDialog passes the facts on to the counter; FillDialog then loads the command's settings into
 * the widgets. Accepting puts the checked folder back into the field, and UpdateCommand, called
 * after that, writes the choices into the command.
 */
#include "libqeg/fileops/ZOT_CopyDlg.h"

#include "libqeg/fileops/ZOT_FileOpCounter.h"
#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_CopyCommand.h"
#include "libqel/fileops/ZOT_CopyManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ZOT_CopyDlg::ZOT_CopyDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*,
                         ZOT_CopyCommand* command, const char* title, uint32_t)
    : ZOT_FileOpCommandDlg(parent, "copyDialog", QString::fromUtf8(title ? title : "Copy")),
      m_command(command) {
    m_changed = ZOT_FileOpSummary::MakeChangedLabel(this);
    Layout()->insertWidget(1, m_changed); // right below the summary
    AddDestFolderRow();
    m_overwrite = new QCheckBox("Replace files that already exist there", this);
    m_overwrite->setObjectName("overwrite");
    Form()->addRow("", m_overwrite);
    m_perf = ZOT_FileOpSummary::MakePerfCombo(this, 0);
    Form()->addRow("Performance:", m_perf);
    auto* note = new QLabel("Links are copied as links. Set-user-id and set-group-id bits are not copied.", this);
    note->setWordWrap(true);
    Layout()->addWidget(note);
    AddButtons(windowTitle());
    setMinimumWidth(480);
}

int ZOT_CopyDlg::FillDialog() {
    if (!m_command || m_command->GetInputs()->Count() == 0) return 0;
    m_destDir->setText(QString::fromUtf8(m_command->GetDestDir()));
    m_overwrite->setChecked(m_command->GetOverwriteMode() == ZOT_COPY_OVERWRITE);
    // Modes 0 to 2 are the combo's indexes; a higher one, such as 5, is shown as 0, and
    // UpdateCommand then stores 0.
    m_perf->setCurrentIndex(m_command->GetPerfMode() <= 2 ? static_cast<int>(m_command->GetPerfMode()) : 0);
    // Counted off the window's thread; a result replaced since the search, or reached through a new link,
    // is skipped: the count says so first. A move leaves a mount point inside a folder where it is; a
    // copy crosses it.
    const QString verb = m_command->IsMove() ? "Move" : "Copy";
    // The verb is captured by value, since the counter can call this after FillDialog has
    // returned.
    auto* counter = new ZOT_FileOpCounter(this, m_summary, m_changed, [verb](const QString& totals) {
        return QString("%1 %2 to the destination folder.").arg(verb, totals);
    });
    counter->Start(m_command->GetInputs(), m_command->IsMove() != 0, m_facts);
    return 1;
}

// An empty answer from DestFolder keeps the dialog open. Otherwise the field takes the returned
// path, because UpdateCommand reads the field and not DestFolder.
void ZOT_CopyDlg::accept() {
    const QString dir = DestFolder();
    if (dir.isEmpty()) return;
    m_destDir->setText(dir);
    QDialog::accept();
}

int ZOT_CopyDlg::UpdateCommand() {
    if (!m_command) return 0;
    m_command->SetDestDir(m_destDir->text().toUtf8().constData());
    // The check box knows two modes: a command with any mode other than ZOT_COPY_OVERWRITE comes
    // back as ZOT_COPY_KEEP.
    m_command->SetOverwriteMode(m_overwrite->isChecked() ? ZOT_COPY_OVERWRITE : ZOT_COPY_KEEP);
    m_command->SetPerfMode(static_cast<uint32_t>(m_perf->currentIndex()));
    return 1;
}
