/*
 * Lets the user set the level and the list limit of a compression preview. FillDialog copies the
 * command's values into the spin boxes before the dialog is shown, and UpdateCommand copies them
 * back once it was accepted. The command is not owned and must outlive the dialog.
 */
#include "libqeg/fileops/ZOT_PZipCommandDlg.h"

#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqel/fileops/ZOT_PZipCommand.h"

#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

ZOT_PZipCommandDlg::ZOT_PZipCommandDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*,
                                       ZOT_PZipCommand* command, const char* title, uint32_t)
    : ZOT_FileOpCommandDlg(parent, "pzipCommandDialog",
                           QString::fromUtf8(title ? title : "Compression Preview")),
      m_command(command) {
    m_level = new QSpinBox(this);
    m_level->setObjectName("level");
    m_level->setRange(0, 9);
    Form()->addRow("Compression level:", m_level);
    m_maxResults = new QSpinBox(this);
    m_maxResults->setObjectName("maxResults");
    m_maxResults->setRange(1, 10000000);
    Form()->addRow("Files to list at most:", m_maxResults);
    AddButtons("Preview");
    setMinimumWidth(400);
}

// Answers 0 without a command or inputs, and the caller then does not show the dialog.
int ZOT_PZipCommandDlg::FillDialog() {
    if (!m_command || m_command->GetInputs()->Count() == 0) return 0;
    ZOT_FileOpSummary summary;
    // Counted on the GUI thread, so the dialog appears only after the whole scan.
    summary.Count(m_command->GetInputs());
    m_summary->setText(QString("Compress %1 in memory to see how much space an archive would save. "
                               "Nothing is written.")
                           .arg(summary.GetText()));
    m_summary->setWordWrap(true);
    // The limit is applied before the cast to int, so a huge unsigned value cannot turn negative:
    // level 12 shows as 9.
    m_level->setValue(static_cast<int>(m_command->GetZipLevel() > 9 ? 9 : m_command->GetZipLevel()));
    m_maxResults->setValue(static_cast<int>(m_command->GetMaxResults() > 10000000 ? 10000000 : m_command->GetMaxResults()));
    return 1;
}

int ZOT_PZipCommandDlg::UpdateCommand() {
    if (!m_command) return 0;
    m_command->SetZipLevel(static_cast<uint32_t>(m_level->value()));
    m_command->SetMaxResults(static_cast<uint32_t>(m_maxResults->value()));
    return 1;
}
