/*
 * Shows one search result as captioned, read-only lines. The constructor stores the report and
 * record and builds an empty form; FillDialog then adds the path, the type and a row for each
 * column that yields text, and GetValue looks a row up by caption. FillDialog appends without
 * clearing, so it is meant to be called once per dialog.
 */
#include "libqeg/results/ZOT_SearchResultDlg.h"

#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Only the pointers are kept, so the report and the record must stay alive until FillDialog has
// run.
ZOT_SearchResultDlg::ZOT_SearchResultDlg(QWidget* parent, ZOT_SearchReport* report,
                                         const tagZOT_FILE_FIND_RESULT* record)
    : QDialog(parent), m_report(report), m_record(record) {
    setWindowTitle("Search Result Properties");
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout();
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

int ZOT_SearchResultDlg::FillDialog() {
    if (!m_report || !m_record || !m_record->fileName) return 0;
    auto add = [this](const QString& caption, const std::string& value) {
        auto* line =
            new QLineEdit(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())), this);
        line->setReadOnly(true);
        line->setObjectName(QString("value%1").arg(m_rows++));
        line->setCursorPosition(0);
        m_form->addRow(caption, line);
    };
    add("Full Path:", QEL_ResultFullPath(m_report, m_record));
    add("Type:", m_record->type == ZOT_RESULT_TYPE_DIRECTORY ? "Directory" : "File");
    // Tries the same 16 bits as the column chooser, so rows follow bit order.
    for (uint32_t i = 0; i < 16; ++i) {
        const QEL_ResultColumn* column = QEL_FindResultColumn(1u << i);
        std::string text;
        // The null test must come first, as column->bit is read next. A column whose text cannot
        // be built gets no row.
        if (!column || !QEL_BuildResultColumnText(m_report, m_record, column->bit, &text)) continue;
        // Adds the exact byte count to the column's own text, for instance " (1536 bytes)".
        if (column->bit == 4) text += " (" + std::to_string(m_record->size) + " bytes)";
        add(QString::fromLatin1(column->header) + ":", text);
    }
    return 1;
}

// Column captions are the header plus a colon, and the match is exact. An unknown caption gives an
// empty string.
QString ZOT_SearchResultDlg::GetValue(const QString& caption) const {
    for (int i = 0; i < m_form->rowCount(); ++i) {
        QLayoutItem* labelItem = m_form->itemAt(i, QFormLayout::LabelRole);
        QLayoutItem* fieldItem = m_form->itemAt(i, QFormLayout::FieldRole);
        auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
        auto* field = fieldItem ? qobject_cast<QLineEdit*>(fieldItem->widget()) : nullptr;
        if (label && field && label->text() == caption) return field->text();
    }
    return QString();
}
