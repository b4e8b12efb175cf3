/*
 * Asks for a yes before a delete command runs and lets the user set wiping and pace. FillDialog
 * starts the count that fills the summary and loads the command's settings; SetFacts has to come
 * before it, because the facts go to the counter at its start. UpdateCommand writes the two
 * choices back and is meant for after the yes. Nothing in this class deletes files.
 */
#include "libqeg/fileops/ZOT_DeleteDlg.h"

#include "libqeg/fileops/ZOT_FileOpCounter.h"
#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqel/command/ZOT_DelCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_DeleteDlg::ZOT_DeleteDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*, ZOT_DelCommand* command,
                             uint32_t)
    : QDialog(parent), m_command(command) {
    setObjectName("deleteDialog");
    setWindowTitle("Delete");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName("summary");
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);
    m_changed = ZOT_FileOpSummary::MakeChangedLabel(this);
    layout->addWidget(m_changed);
    auto* warning = new QLabel("A selected folder is deleted with all its contents. Links are deleted "
                               "themselves, never what they point to. Deleted files cannot be restored.",
                               this);
    warning->setObjectName("warning");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* form = new QFormLayout();
    m_wipe = new QCheckBox("Overwrite file contents before deleting (wipe)", this);
    m_wipe->setObjectName("wipe");
    form->addRow("", m_wipe);
    m_perf = ZOT_FileOpSummary::MakePerfCombo(this, 0);
    form->addRow("Performance:", m_perf);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("Delete", QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    // An auto-default button becomes the default while it has the focus; without this, Enter on a
    // focused Delete button would press it.
    ok->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("cancel");
    // Set explicitly, because a button box without a default button makes its first accepting
    // button the default when shown, and that would be Delete.
    cancel->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(420);
}

int ZOT_DeleteDlg::FillDialog() {
    // Without a command or inputs the widgets keep their initial state and no count is started.
    if (!m_command || m_command->GetInputs()->Count() == 0) return 0;
    // Counted off the window's thread. A delete leaves a mount point inside a folder and what lies behind
    // it; an entry replaced since the search is not what the user saw in the list: said before the yes.
    auto* counter = new ZOT_FileOpCounter(this, m_summary, m_changed,
                                          [](const QString& totals) { return QString("Delete %1?").arg(totals); });
    // The flag is fixed to true here, while ZOT_CopyDlg sets it only for a move: a delete, too,
    // leaves mount points alone.
    counter->Start(m_command->GetInputs(), true, m_facts);
    m_wipe->setChecked(m_command->GetWipe() != 0);
    // The combo's index is the mode itself, for 0 to 2; a higher mode falls back to 0, which
    // UpdateCommand then stores.
    m_perf->setCurrentIndex(m_command->GetPerfMode() <= 2 ? static_cast<int>(m_command->GetPerfMode()) : 0);
    return 1;
}

// Overwrites both settings in the command with what the widgets show, so calling it before
// FillDialog would replace them with the widgets' initial values.
int ZOT_DeleteDlg::UpdateCommand() {
    if (!m_command) return 0;
    m_command->SetWipe(m_wipe->isChecked() ? 1 : 0);
    m_command->SetPerfMode(static_cast<uint32_t>(m_perf->currentIndex()));
    return 1;
}
