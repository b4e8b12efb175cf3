// ZOT_SearchColumnsDlg: chooses the columns of the results view (a column mask).
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QCheckBox;

// One check box per column of QEL_ResultColumns, named "column<bit>"; buttons "ok" and "cancel".
class ZOT_SearchColumnsDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZOT_SearchColumnsDlg(QWidget* parent);
    // Checks the boxes of the bits of mask. 1.
    int FillDialog(uint32_t mask);
    // The mask of the checked boxes into *mask. 0 without an output.
    int GetSelectedColumns(uint32_t* mask) const;

private:
    std::vector<std::pair<uint32_t, QCheckBox*>> m_boxes;
};
