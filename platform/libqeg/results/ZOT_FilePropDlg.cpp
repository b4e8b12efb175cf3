/*
 * Shows the file system's current facts about one path as captioned, read-only lines. The
 * constructor builds an empty form, Init checks the path and appends the rows through AddRow, and
 * GetValue finds a row again by its caption. Init does not clear earlier rows, so it is meant to
 * be called once per dialog.
 */
#include "libqeg/results/ZOT_FilePropDlg.h"

#include "libkor/text/ZOT_Format.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_FilePropDlg::ZOT_FilePropDlg(QWidget* parent, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*)
    : QDialog(parent) {
    setWindowTitle("File Properties");
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout();
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

void ZOT_FilePropDlg::AddRow(const QString& caption, const QString& value) {
    auto* line = new QLineEdit(value, this);
    line->setReadOnly(true);
    line->setObjectName(QString("value%1").arg(m_rows++));
    // Puts the cursor at the start, so that a long value shows its beginning rather than its end.
    line->setCursorPosition(0);
    m_form->addRow(caption, line);
}

int ZOT_FilePropDlg::Init(const char* path, int isDirectory) {
    if (!path || !*path) return 0;
    const QFileInfo info(QString::fromUtf8(path));
    // Any non-zero isDirectory counts as a directory, and a path of the other kind is refused.
    // Both tests follow symbolic links: a link to a folder passes as a directory, and a link with
    // no target fails.
    if (!info.exists() || (isDirectory != 0) != info.isDir()) return 0;
    const auto when = [](const QDateTime& time) {
        return time.isValid() ? time.toString("yyyy-MM-dd HH:mm:ss") : QString("NA");
    };
    // fileName() is empty for a path that ends in a slash, such as "/"; the whole path is shown
    // then.
    AddRow("Name:", info.fileName().isEmpty() ? info.filePath() : info.fileName());
    AddRow("Location:", info.absolutePath());
    // The link test comes first because a link also passes as the file or directory it points to.
    AddRow("Type:", info.isSymLink() ? "Symbolic Link" : isDirectory ? "Directory" : "File");
    if (!isDirectory) {
        char size[64] = {};
        ZOT_FormatSize(static_cast<uint64_t>(info.size()), size, sizeof(size));
        AddRow("Size:", QString("%1 (%2 bytes)").arg(QString::fromUtf8(size)).arg(info.size()));
    }
    // Not every file system records a birth time; the time of the last metadata change stands in
    // for it.
    AddRow("Created:", when(info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime()));
    AddRow("Modified:", when(info.lastModified()));
    AddRow("Accessed:", when(info.lastRead()));
    // An id without a known name gives an empty owner, so the number is shown. The group row works
    // alike.
    AddRow("Owner:", info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner());
    AddRow("Group:", info.group().isEmpty() ? QString::number(info.groupId()) : info.group());
    const QFile::Permissions p = info.permissions();
    QString mode;
    // The order of the pairs is the order of the text: owner, group, other, each as r, w, x. Mode
    // 0640 gives "rw-r-----".
    for (auto [bit, ch] : {std::pair{QFile::ReadOwner, 'r'},
                           {QFile::WriteOwner, 'w'},
                           {QFile::ExeOwner, 'x'},
                           {QFile::ReadGroup, 'r'},
                           {QFile::WriteGroup, 'w'},
                           {QFile::ExeGroup, 'x'},
                           {QFile::ReadOther, 'r'},
                           {QFile::WriteOther, 'w'},
                           {QFile::ExeOther, 'x'}})
        mode += (p & bit) ? QChar(ch) : QChar('-');
    AddRow("Permissions:", mode);
    return 1;
}

// The caption must match exactly, colon included, as in "Size:". A row that was not added, such as
// the size of a directory, gives an empty string.
QString ZOT_FilePropDlg::GetValue(const QString& caption) const {
    for (int i = 0; i < m_form->rowCount(); ++i) {
        QLayoutItem* labelItem = m_form->itemAt(i, QFormLayout::LabelRole);
        QLayoutItem* fieldItem = m_form->itemAt(i, QFormLayout::FieldRole);
        auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
        auto* field = fieldItem ? qobject_cast<QLineEdit*>(fieldItem->widget()) : nullptr;
        if (label && field && label->text() == caption) return field->text();
    }
    return QString();
}
