/*
 * Offers a list of commands and hands back the ids and names of the chosen ones. Bit 0 of m_flags
 * decides throughout what chosen means: a ticked check box when it is set, the selected row when
 * it is not. FillDialog builds the rows, UpdateButtons enables OK while something is chosen, and
 * GetSelectedCommands reads the choice back from the rows. AddOption and GetOptionIndex serve the
 * separate combo box.
 */
#include "libqeg/network/ZOT_SelectCommandDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ZOT_SelectCommandDlg::ZOT_SelectCommandDlg(QWidget* parent, const char* title, const char* icon,
                                           const char* buttonText, uint32_t flags)
    : QDialog(parent), m_flags(flags) {
    setObjectName("selectCommandDialog");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    if (icon && *icon) setWindowIcon(QIcon(QString::fromUtf8(icon)));
    setModal(true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_view = new QTreeWidget(this);
    m_view->setObjectName("commands");
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setHeaderLabels({"File Search Command"});
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_view, 1);
    auto* optionsRow = new QHBoxLayout();
    m_optionsLabel = new QLabel("Options:", this);
    m_options = new QComboBox(this);
    m_options->setObjectName("options");
    optionsRow->addWidget(m_optionsLabel);
    optionsRow->addWidget(m_options, 1);
    layout->addLayout(optionsRow);
    m_optionsLabel->hide();
    m_options->hide();
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    m_ok = new QPushButton(QString::fromUtf8(buttonText && *buttonText ? buttonText : "OK"), this);
    m_ok->setObjectName("ok");
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    row->addWidget(m_ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ticks arrive through itemChanged and row selection through itemSelectionChanged; connecting
    // both covers either mode.
    connect(m_view, &QTreeWidget::itemChanged, this, &ZOT_SelectCommandDlg::UpdateButtons);
    connect(m_view, &QTreeWidget::itemSelectionChanged, this, &ZOT_SelectCommandDlg::UpdateButtons);
    // A double click selects the row it hits, which is a full answer for a single choice. With
    // check boxes it says nothing about the ticks, so it doesn't accept there.
    if (!(m_flags & 1))
        connect(m_view, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { accept(); });
    resize(420, 320);
    UpdateButtons();
}

int ZOT_SelectCommandDlg::AddOption(const char* text) {
    m_options->addItem(QString::fromUtf8(text ? text : ""));
    m_optionsLabel->show();
    m_options->show();
    return m_options->count() - 1;
}

// 0 means the first option or no options at all; a caller that must tell them apart has to know
// whether it called AddOption.
int ZOT_SelectCommandDlg::GetOptionIndex() const {
    return m_options->count() ? m_options->currentIndex() : 0;
}

int ZOT_SelectCommandDlg::FillDialog(const ZOT_List<uint32_t>* commands, const char* icon,
                                     const ZOT_List<uint32_t>* preselect) {
    m_view->clear();
    if (!commands || !commands->GetHead()) return 0;
    const QIcon itemIcon(QString::fromUtf8(icon ? icon : ""));
    // Rows are filled in without signals, so UpdateButtons runs once at the end and not for each
    // row.
    m_view->blockSignals(true);
    for (auto* command = commands->GetHead(); command; command = command->GetNext()) {
        auto* item = new QTreeWidgetItem(m_view);
        item->setText(0, QString::fromUtf8(command->GetName() ? command->GetName() : ""));
        item->setData(0, Qt::UserRole, command->GetData());
        item->setIcon(0, itemIcon);
        bool chosen = false;
        for (auto* pre = preselect ? preselect->GetHead() : nullptr; pre && !chosen; pre = pre->GetNext())
            chosen = pre->GetData() == command->GetData();
        if (m_flags & 1) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
        } else if (chosen && !m_view->currentItem()) {
            // Only the first match in command order becomes current, which also selects it.
            // Commands 4, 7, 9 with 9 and 7 preselected start with 7; with check boxes both would
            // be ticked.
            m_view->setCurrentItem(item);
        }
    }
    m_view->blockSignals(false);
    UpdateButtons();
    return 1;
}

// Appends to out without emptying it first. When an append fails the result is 0, with the
// commands added before it still in out.
int ZOT_SelectCommandDlg::GetSelectedCommands(ZOT_List<uint32_t>* out) const {
    if (!out) return 0;
    uint32_t taken = 0;
    for (int i = 0; i < m_view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_view->topLevelItem(i);
        const bool chosen = (m_flags & 1) ? item->checkState(0) == Qt::Checked : item->isSelected();
        if (!chosen) continue;
        if (!out->AddItemToTail(item->data(0, Qt::UserRole).toUInt(), item->text(0).toUtf8().constData()))
            return 0;
        ++taken;
    }
    return taken ? 1 : 0;
}

void ZOT_SelectCommandDlg::UpdateButtons() {
    bool any = false;
    for (int i = 0; i < m_view->topLevelItemCount() && !any; ++i) {
        QTreeWidgetItem* item = m_view->topLevelItem(i);
        any = (m_flags & 1) ? item->checkState(0) == Qt::Checked : item->isSelected();
    }
    m_ok->setEnabled(any);
}
