/*
 * Asks for the export format, the result limit per file and the target folder of a batch export.
 * The constructor stores the codes as item data of the combo boxes, so GetData reads them without
 * depending on the order of the items. Browse only fills the directory line, which can also be
 * typed into. accept keeps the dialog open until that line names an existing folder, and the
 * caller then fetches the choice with GetData.
 */
#include "libqeg/results/ZOT_SaveReportBatchDlg.h"

#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/export/QEL_ExportFormat.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

// The configurations and the flags are accepted but not used, hence no parameter names.
ZOT_SaveReportBatchDlg::ZOT_SaveReportBatchDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*,
                                               const char* title, uint32_t)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(title && *title ? title : "Export Reports"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_format = new QComboBox(this);
    m_format->setObjectName("format");
// Turns entries of the shared format table into combo items. Only the code and the caption are
// used; the extension and zip arguments are ignored here.
#define ZOT_BATCH_FORMAT_ITEM(code, caption, ext, zip)                                                       \
    m_format->addItem(caption, QVariant::fromValue<uint>(code));
    QEL_EXPORT_FORMATS(ZOT_BATCH_FORMAT_ITEM)
#undef ZOT_BATCH_FORMAT_ITEM
    m_limit = new QComboBox(this);
    m_limit->setObjectName("limit");
    // The item data is a mode, not a number of results: 1 stands for the limit of 1,000.
    m_limit->addItem("At most 100 results a file", QVariant::fromValue<uint>(0));
    m_limit->addItem("At most 1,000 results a file", QVariant::fromValue<uint>(1));
    m_limit->addItem("All results", QVariant::fromValue<uint>(2));
    m_directory = new QLineEdit(this);
    m_directory->setObjectName("directory");
    // This limit counts UTF-16 units, while GetData measures UTF-8 bytes: 259 letters "é" take 518
    // bytes.
    m_directory->setMaxLength(259);
    m_directory->setText(ZOT_GuiPrompts::DefaultDirectory());
    auto* browse = new QPushButton("Browse ...", this);
    browse->setObjectName("browse");
    auto* row = new QHBoxLayout();
    row->addWidget(m_directory, 1);
    row->addWidget(browse);
    form->addRow("Format:", m_format);
    form->addRow("Results:", m_limit);
    form->addRow("Directory:", row);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_SaveReportBatchDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ZOT_SaveReportBatchDlg::Browse);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

void ZOT_SaveReportBatchDlg::Browse() {
    const QString dir =
        ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Export Reports", m_directory->text());
    // An empty answer means no folder was picked, and the line keeps its text.
    if (!dir.isEmpty()) m_directory->setText(dir);
}

void ZOT_SaveReportBatchDlg::accept() {
    // Trimmed just as in GetData, so the folder tested here is the one handed out. An empty line
    // is no directory and is refused too.
    if (!QFileInfo(m_directory->text().trimmed()).isDir()) {
        ZOT_GuiPrompts::Get()->Information(this, "Please select an existing directory for the report files.");
        return;
    }
    QDialog::accept();
}

int ZOT_SaveReportBatchDlg::GetData(uint32_t* format, uint32_t* limit, char* directory,
                                    uint32_t capacity) const {
    if (!format || !limit || !directory || capacity == 0) return 0;
    const QByteArray dir = m_directory->text().trimmed().toUtf8();
    // The >= leaves room for the closing zero: a name of 10 bytes needs a capacity of 11. All
    // checks come before the first write, so a return of 0 leaves the outputs untouched.
    if (dir.isEmpty() || static_cast<uint32_t>(dir.size()) >= capacity) return 0;
    *format = m_format->currentData().toUInt();
    *limit = m_limit->currentData().toUInt();
    memcpy(directory, dir.constData(), static_cast<size_t>(dir.size()));
    directory[dir.size()] = 0;
    return 1;
}
