/*
 * Offers result columns as check boxes and converts between them and a column mask. The
 * constructor pairs each box with its column's bit in m_boxes, and FillDialog and
 * GetSelectedColumns both walk those pairs.
 */
#include "libqeg/results/ZOT_SearchColumnsDlg.h"

#include "libqel/report/QEL_ResultColumns.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_SearchColumnsDlg::ZOT_SearchColumnsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Search Results Columns");
    auto* layout = new QVBoxLayout(this);
    for (uint32_t i = 0; i < 16; ++i) {
        // Probes the single bits 1 to 32768 and skips those without a column. Boxes are named by
        // bit, not position: i = 2 asks for bit 4.
        const QEL_ResultColumn* column = QEL_FindResultColumn(1u << i);
        if (!column) continue;
        auto* box = new QCheckBox(QString::fromLatin1(column->header), this);
        box->setObjectName(QString("column%1").arg(column->bit));
        layout->addWidget(box);
        m_boxes.emplace_back(column->bit, box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Bits without a box are ignored, so GetSelectedColumns will not return them.
int ZOT_SearchColumnsDlg::FillDialog(uint32_t mask) {
    for (auto& [bit, box] : m_boxes)
        box->setChecked((mask & bit) != 0);
    return 1;
}

// With no box checked the mask is 0 and the call still succeeds.
int ZOT_SearchColumnsDlg::GetSelectedColumns(uint32_t* mask) const {
    if (!mask) return 0;
    *mask = 0;
    for (const auto& [bit, box] : m_boxes)
        if (box->isChecked()) *mask |= bit;
    return 1;
}
