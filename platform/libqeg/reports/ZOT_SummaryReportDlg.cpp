/*
 * Lets the user pick report sections and a day count, and turns the choice into a bit mask plus
 * days. The constructor makes one check box for each entry of m_sections in the same order, so an
 * index k ties a box in m_boxes to its section's bit. UpdateDialog goes from mask to boxes and
 * GetReportData from boxes to mask. accept relies on GetReportData to keep the dialog open while
 * nothing is chosen.
 */
#include "libqeg/reports/ZOT_SummaryReportDlg.h"

#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ZOT_SummaryReportDlg::ZOT_SummaryReportDlg(QWidget* parent, const std::vector<Section>& sections)
    : QDialog(parent), m_sections(sections) {
    setObjectName("summaryReportDialog");
    setWindowTitle("Summary Report");
    setWindowIcon(QIcon(":/images/reports_16px.png"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Report Sections", this);
    auto* grid = new QGridLayout(group);
    int k = 0;
    for (const Section& section : m_sections) {
        // The history captions carry the number of days.
        auto* box = new QCheckBox(QString(section.caption).replace("%u", "N"), group);
        box->setObjectName(QString("section%1").arg(k));
        // Two columns, filled row by row: k = 5 lands in row 2, column 1.
        grid->addWidget(box, k / 2, k % 2);
        m_boxes.push_back(box);
        ++k;
    }
    layout->addWidget(group);
    auto* daysRow = new QHBoxLayout();
    daysRow->addWidget(new QLabel("History Days (N):", this));
    m_days = new QSpinBox(this);
    m_days->setObjectName("days");
    m_days->setRange(1, 3650);
    daysRow->addWidget(m_days);
    daysRow->addStretch(1);
    layout->addLayout(daysRow);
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
    connect(ok, &QPushButton::clicked, this, &ZOT_SummaryReportDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last, since it uses the finished m_boxes and m_days. The dialog starts with no
    // section checked and 30 days.
    UpdateDialog(0, 30);
}

int ZOT_SummaryReportDlg::UpdateDialog(uint32_t sectionMask, uint32_t days) {
    for (size_t k = 0; k < m_sections.size(); ++k)
        m_boxes[k]->setChecked((sectionMask & m_sections[k].bit) != 0);
    // The spin box clamps to its range, so 0 days shows as 1.
    m_days->setValue(static_cast<int>(days));
    return 1;
}

int ZOT_SummaryReportDlg::GetReportData(uint32_t* sectionMask, uint32_t* days) const {
    uint32_t mask = 0;
    for (size_t k = 0; k < m_sections.size(); ++k)
        if (m_boxes[k]->isChecked()) mask |= m_sections[k].bit;
    // Returns before either output is written, so the caller's values stay as they were.
    if (!mask) return 0;
    if (sectionMask) *sectionMask = mask;
    if (days) *days = static_cast<uint32_t>(m_days->value());
    return 1;
}

void ZOT_SummaryReportDlg::accept() {
    // Null outputs are allowed; here only the return value matters.
    if (!GetReportData(nullptr, nullptr)) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more report sections.");
        return;
    }
    QDialog::accept();
}
