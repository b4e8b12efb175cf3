/*
 * Lets the user pick the sections, the category limit and the title of a report. FillDialog makes
 * one checked row per mode and stores the mode's number in the row, so GetReportData can return
 * the checked modes without the original list. OK runs GetReportData with null outputs as a test,
 * so the dialog closes only with input that a later GetReportData call accepts.
 */
#include "libqeg/reports/ZOT_ConsReportDlg.h"

#include "libkor/text/ZOT_Text.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/classify/QEL_ClsModes.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

ZOT_ConsReportDlg::ZOT_ConsReportDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("consReportDialog");
    setWindowTitle("Consolidated Report");
    setWindowIcon(QIcon(":/images/select_16px.png"));
    setModal(true);
    resize(420, 420);
    auto* layout = new QVBoxLayout(this);
    m_sections = new QTreeWidget(this);
    m_sections->setObjectName("sections");
    m_sections->setColumnCount(1);
    m_sections->setHeaderLabels({"Report Sections"});
    m_sections->setRootIsDecorated(false);
    layout->addWidget(m_sections, 1);
    auto* form = new QFormLayout();
    m_maxCategories = new QSpinBox(this);
    m_maxCategories->setObjectName("maxCategories");
    m_maxCategories->setRange(1, 1000);
    m_title = new QLineEdit(this);
    m_title->setObjectName("title");
    m_title->setMaxLength(259);
    form->addRow("Categories Per Section:", m_maxCategories);
    form->addRow("Report Title:", m_title);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QIcon(":/images/select_16px.png"), "OK", this);
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QIcon(":/images/close_16px.png"), "Cancel", this);
    cancel->setObjectName("cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Connected to the checking override, so a rejected input leaves the dialog open.
    connect(ok, &QPushButton::clicked, this, &ZOT_ConsReportDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int ZOT_ConsReportDlg::FillDialog(const ZOT_List<unsigned long>* modes, uint32_t maxCategories, const char* title) {
    m_sections->clear();
    for (auto* item = modes ? modes->GetHead() : nullptr; item; item = item->GetNext()) {
        const auto mode = static_cast<uint32_t>(item->GetData());
        auto* row = new QTreeWidgetItem(m_sections);
        row->setText(0, QString::fromUtf8(QEL_GetClsModeDescription(mode)));
        // The number travels with the row because the shown description cannot be turned back into
        // a mode.
        row->setData(0, Qt::UserRole, mode);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Checked);
    }
    // The spin box clamps to its range: 0 becomes 1 and 5000 becomes 1000.
    m_maxCategories->setValue(static_cast<int>(maxCategories));
    m_title->setText(QString::fromUtf8(title ? title : ""));
    return 1;
}

int ZOT_ConsReportDlg::GetReportData(ZOT_List<unsigned long>* modes, uint32_t* maxCategories, char* title,
                                     uint32_t size) const {
    // Trimmed first, so a title of spaces counts as empty and the caller gets the title without
    // outer blanks.
    const QByteArray text = m_title->text().trimmed().toUtf8();
    int checked = 0;
    for (int k = 0; k < m_sections->topLevelItemCount(); ++k)
        checked += m_sections->topLevelItem(k)->checkState(0) == Qt::Checked;
    // Decided before an output is written: on 0 the caller's list, maximum and title are
    // unchanged.
    if (!checked || text.isEmpty()) return 0;
    // Each output is optional; a null one is skipped, which is what lets accept call this as a
    // pure test.
    if (modes) {
        modes->Clear();
        for (int k = 0; k < m_sections->topLevelItemCount(); ++k) {
            const QTreeWidgetItem* row = m_sections->topLevelItem(k);
            if (row->checkState(0) == Qt::Checked)
                modes->AddItemToTail(static_cast<unsigned long>(row->data(0, Qt::UserRole).toUInt()));
        }
    }
    if (maxCategories) *maxCategories = static_cast<uint32_t>(m_maxCategories->value());
    if (title && size) ZOT_StrnCpy(title, text.constData(), size);
    return 1;
}

void ZOT_ConsReportDlg::accept() {
    // Keeps the dialog and its entries as they are after the message, so the user can correct
    // them.
    if (!GetReportData(nullptr, nullptr, nullptr, 0)) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more report sections and enter a report title.");
        return;
    }
    QDialog::accept();
}
