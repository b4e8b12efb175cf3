/*
 * Shows the fields of an object as rows of two columns and keeps the name of the row the user
 * picks. UpdateDialog fills the list, Select stores the pick in m_chosen and closes the dialog,
 * and GetData copies it out. The constructor leaves the list empty, so UpdateDialog has to come
 * before the dialog is shown.
 */
#include "libqeg/dialogs/ZOT_ListDlg.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Field.h"
#include "libkor/text/ZOT_Text.h"
#include "libqeg/window/ZOT_GuiLook.h"
#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ZOT_ListDlg::ZOT_ListDlg(QWidget* parent, const char* title, const char* iconName) : QDialog(parent) {
    setObjectName("listDialog");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    if (iconName && *iconName) setWindowIcon(QIcon(QString::fromUtf8(iconName)));
    setModal(true);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("list");
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({"Value", "Count"});
    m_list->setRootIsDecorated(false);
    m_list->setStyleSheet(ZOT_GuiLook::GetTreeStyleSheet());
    // The first column takes the spare width, so the counts stay at the right edge when the window
    // is resized.
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* select = new QPushButton(QIcon(":/images/select_16px.png"), "Select", this);
    select->setObjectName("select");
    select->setDefault(true);
    auto* cancel = new QPushButton(QIcon(":/images/close_16px.png"), "Cancel", this);
    cancel->setObjectName("cancel");
    row->addWidget(select);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(select, &QPushButton::clicked, this, &ZOT_ListDlg::Select);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal carries an item and a column, which the slot drops; it reads the current item
    // instead.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ZOT_ListDlg::Select);
}

// The old rows go first, so a null object leaves an empty list. A field named "txt" with the value
// "12" gives the row "txt", "12", and picking it yields "txt".
int ZOT_ListDlg::UpdateDialog(const ZOT_ConfigObj* obj) {
    m_list->clear();
    if (!obj) return 0;
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromUtf8(field->GetName()));
        item->setText(1, QString::fromUtf8(field->GetValue() ? field->GetValue() : ""));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The first row is made current, so Select works at once without a click.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
    return 1;
}

void ZOT_ListDlg::Select() {
    QTreeWidgetItem* item = m_list->currentItem();
    // An item can stay current after it was deselected, so being current is not enough to count as
    // a choice.
    if (!item || !item->isSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a value");
        return;
    }
    // Copied out of the row, so the choice does not depend on the list afterwards.
    m_chosen = item->text(0).toUtf8();
    m_hasChoice = true;
    accept();
}

int ZOT_ListDlg::GetData(char* buffer, uint32_t size) const {
    if (!buffer || size == 0) return 0;
    // The buffer is emptied before the choice is tested, so a 0 for no choice still leaves a valid
    // empty text.
    buffer[0] = '\0';
    if (!m_hasChoice) return 0;
    ZOT_StrnCpy(buffer, m_chosen.constData(), size);
    return 1;
}
