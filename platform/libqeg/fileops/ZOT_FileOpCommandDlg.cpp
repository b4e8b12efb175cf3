/*
 * Builds the common frame of the command dialogs and handles the choice of a destination folder. A
 * derived constructor adds its rows to the form and calls AddButtons last, because the layout
 * stacks widgets in the order they are added. Accepting only closes the dialog with a result; the
 * values are read afterwards by the derived class.
 */
#include "libqeg/fileops/ZOT_FileOpCommandDlg.h"

#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_FileOpCommandDlg::ZOT_FileOpCommandDlg(QWidget* parent, const char* name, const QString& title)
    : QDialog(parent) {
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    m_layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName("summary");
    m_summary->setTextFormat(Qt::PlainText);
    m_layout->addWidget(m_summary);
    m_form = new QFormLayout();
    m_layout->addLayout(m_form);
}

// m_destDir is null until this has run, so DestFolder and Browse depend on it.
void ZOT_FileOpCommandDlg::AddDestFolderRow() {
    auto* row = new QHBoxLayout();
    m_destDir = new QLineEdit(this);
    m_destDir->setObjectName("destDir");
    auto* browse = new QPushButton("Browse ...", this);
    browse->setObjectName("browse");
    row->addWidget(m_destDir, 1);
    row->addWidget(browse);
    m_form->addRow("Destination folder:", row);
    connect(browse, &QPushButton::clicked, this, &ZOT_FileOpCommandDlg::Browse);
}

void ZOT_FileOpCommandDlg::AddButtons(const QString& okText) {
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("cancel");
    m_layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Trims and normalises the text, then requires a leading slash: "backup/today" brings the warning
// and a null string, so callers must test for empty before using the result.
QString ZOT_FileOpCommandDlg::DestFolder() {
    const QString dir = ZOT_GuiPrompts::NormalizeChosen(m_destDir->text().trimmed());
    if (dir.startsWith('/')) return dir;
    ZOT_GuiPrompts::Get()->Warning(this, "Choose a destination folder (a full path).");
    return QString();
}

void ZOT_FileOpCommandDlg::Browse() {
    const QString dir =
        ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Destination folder", m_destDir->text());
    // An empty answer means that no folder was chosen, and the text typed so far is kept.
    if (!dir.isEmpty()) m_destDir->setText(dir);
}
