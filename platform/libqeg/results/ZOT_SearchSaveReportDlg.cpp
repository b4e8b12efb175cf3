/*
 * Collects the settings for saving a report and keeps its fields consistent with the chosen
 * format. InitDialog fills in the title and a proposed name, then runs FormatChanged, which also
 * runs at each later change of format to enable fields and swap the extension. accept() holds the
 * dialog open while a needed file name is empty, and GetData checks again when it copies the
 * choice out. The format and mode codes travel as combo box item data, so the order of the entries
 * carries no meaning.
 */
#include "libqeg/results/ZOT_SearchSaveReportDlg.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

ZOT_SearchSaveReportDlg::ZOT_SearchSaveReportDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, int database)
    : QDialog(parent) {
    setWindowTitle("Save File Search Report");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_format = new QComboBox(this);
    m_format->setObjectName("format");
// Expands to one addItem for each entry of QEL_EXPORT_FORMATS; the ext and zip arguments are not
// needed here.
#define ZOT_SAVE_FORMAT_ITEM(code, caption, ext, zip)                                                        \
    m_format->addItem(caption, QVariant::fromValue<uint>(code));
    QEL_EXPORT_FORMATS(ZOT_SAVE_FORMAT_ITEM)
#undef ZOT_SAVE_FORMAT_ITEM
    if (database) m_format->addItem("SQL Database", QVariant::fromValue<uint>(QEL_FORMAT_SQL));
    m_mode = new QComboBox(this);
    m_mode->setObjectName("mode");
    m_mode->addItem("Full Report", QVariant::fromValue<uint>(QEL_REPORT_FULL));
    m_mode->addItem("Compact Report", QVariant::fromValue<uint>(QEL_REPORT_COMPACT));
    m_mode->addItem("Summary Report", QVariant::fromValue<uint>(QEL_REPORT_SUMMARY));
    m_file = new QLineEdit(this);
    m_file->setObjectName("file");
    // This limit counts characters, while GetData measures UTF-8 bytes, so a name that fits here
    // can still be too long there.
    m_file->setMaxLength(4095);
    auto* browse = new QPushButton("Browse ...", this);
    browse->setObjectName("browse");
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    m_title = new QLineEdit(this);
    m_title->setObjectName("title");
    m_title->setMaxLength(259);
    m_compress = new QCheckBox("Compress the report file (ZIP)", this);
    m_compress->setObjectName("compress");
    form->addRow("Format:", m_format);
    form->addRow("Report:", m_mode);
    form->addRow("File Name:", fileRow);
    form->addRow("Title:", m_title);
    form->addRow("", m_compress);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_SearchSaveReportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ZOT_SearchSaveReportDlg::Browse);
    // Connected only after the boxes are filled: the first addItem already changes the current
    // index, at a time when m_file, m_mode and m_compress do not exist yet.
    connect(m_format, &QComboBox::currentIndexChanged, this, &ZOT_SearchSaveReportDlg::FormatChanged);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

int ZOT_SearchSaveReportDlg::InitDialog(ZOT_SearchReport* report) {
    if (!report) return 0;
    m_title->setText(QString::fromUtf8(report->GetReportTitle()));
    // Stamped like the product's other default output names, so a save never proposes an earlier one.
    char stamp[64] = "";
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    m_file->setText(QDir(ZOT_GuiPrompts::DefaultDirectory())
                        .filePath(QString("File Search Report %1.html").arg(QString::fromLatin1(stamp))));
    // The name above ends in ".html" whatever format is preselected; this call corrects the
    // extension and sets which fields are enabled.
    FormatChanged();
    return 1;
}

// The SQL database takes no file, so name, mode and compression are all disabled for it; the
// native format keeps the name but has no choice of mode.
void ZOT_SearchSaveReportDlg::FormatChanged() {
    const uint32_t format = m_format->currentData().toUInt();
    const bool file = format != QEL_FORMAT_SQL;
    m_file->setEnabled(file);
    m_compress->setEnabled(file && QEL_IsReportCompressible(format));
    m_mode->setEnabled(file && format != QEL_FORMAT_NATIVE);
    // The name follows the format while it keeps another format's extension.
    const QString name = m_file->text();
    const QFileInfo info(name);
    // A ".zip" name is left alone, as it names the archive and not the report format inside it.
    if (!file || name.isEmpty() || info.suffix().compare("zip", Qt::CaseInsensitive) == 0) return;
    const char* ext = QEL_GetReportFormatExtension(format);
    // Only the part after the last dot is replaced: "report.v2.html" keeps "report.v2" and gets
    // the new extension. A format with an empty extension leaves the name as it is.
    if (*ext) m_file->setText(info.dir().filePath(info.completeBaseName() + "." + ext));
}

// The chooser opens in the folder of the present name, and cancelling changes nothing. m_chosen
// keeps the answer apart from the line, so a later edit or change of extension makes the two
// differ and IsChosenInChooser answers 0.
void ZOT_SearchSaveReportDlg::Browse() {
    const QString path = ZOT_GuiPrompts::Get()->GetSaveFileName(
        this, "Save File Search Report", QFileInfo(m_file->text()).path(), "All Files (*)");
    if (path.isEmpty()) return;
    m_file->setText(path);
    m_chosen = path;
}

// Returning without calling the base class keeps the dialog open with the user's entries.
void ZOT_SearchSaveReportDlg::accept() {
    if (m_format->currentData().toUInt() != QEL_FORMAT_SQL && m_file->text().trimmed().isEmpty()) {
        ZOT_GuiPrompts::Get()->Information(this, "Please specify a report file name.");
        return;
    }
    QDialog::accept();
}

// The capacity includes the closing zero, so 4096 takes a name of up to 4095 bytes. Format and
// mode are already written when a bad name makes the answer 0; fileName, title and compress are
// then untouched.
int ZOT_SearchSaveReportDlg::GetData(uint32_t* format, uint32_t* mode, char* fileName, uint32_t capacity,
                                     QString* title, int* compress) const {
    if (!format || !mode || !fileName || capacity == 0) return 0;
    *format = m_format->currentData().toUInt();
    *mode = m_mode->currentData().toUInt();
    const QByteArray name = m_file->text().trimmed().toUtf8();
    if (*format != QEL_FORMAT_SQL && (name.isEmpty() || static_cast<uint32_t>(name.size()) >= capacity))
        return 0;
    // Reached with a bad length only for SQL, where the name may be empty but must still fit the
    // buffer.
    if (static_cast<uint32_t>(name.size()) >= capacity) return 0;
    memcpy(fileName, name.constData(), static_cast<size_t>(name.size()));
    fileName[name.size()] = 0;
    if (title) *title = m_title->text();
    // A tick survives a switch to a format that cannot be compressed, since the box is only
    // disabled; testing isEnabled keeps that old tick from counting.
    if (compress) *compress = m_compress->isEnabled() && m_compress->isChecked() ? 1 : 0;
    return 1;
}
