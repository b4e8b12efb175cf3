/*
 * Builds a form whose rows the caller adds one at a time and reads back by index. AddEntry appends
 * each line edit to m_entries, and its position there is the index that GetData takes. The widgets
 * belong to the dialog, so the texts can be read as long as it exists, whichever button closed it.
 */
#include "libqeg/dialogs/ZOT_EntryDlg.h"

#include "libkor/text/ZOT_Text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_EntryDlg::ZOT_EntryDlg(QWidget* parent, const char* title, uint32_t flags) : QDialog(parent) {
    (void)flags;
    setObjectName("entryDialog");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout();
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
}

int ZOT_EntryDlg::AddEntry(const char* label, const char* defaultText, uint32_t maxLength) {
    // Indexes run from 0 to 63; a 65th call adds nothing and answers -1.
    if (m_entries.size() >= 64) return -1;
    auto* edit = new QLineEdit(this);
    // The size before the push is the new index, so the object name and the returned index agree.
    edit->setObjectName(QString("entry%1").arg(m_entries.size()));
    // A larger limit is capped before the cast to int: 100000 becomes 32767.
    if (maxLength > 0) edit->setMaxLength(int(std::min<uint32_t>(maxLength, 32767)));
    edit->setText(QString::fromUtf8(defaultText ? defaultText : ""));
    m_form->addRow(QString::fromUtf8(label ? label : ""), edit);
    if (m_entries.empty()) edit->setFocus();
    m_entries.push_back(edit);
    return int(m_entries.size() - 1);
}

// The size is in bytes, the entry's limit in characters: 10 characters can need 31 bytes with the
// terminating zero.
int ZOT_EntryDlg::GetData(uint32_t index, char* buffer, uint32_t size) const {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (index >= m_entries.size()) return 0;
    const QByteArray text = m_entries[index]->text().toUtf8();
    ZOT_StrnCpy(buffer, text.constData(), size);
    return 1;
}
