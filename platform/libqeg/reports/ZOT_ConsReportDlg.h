// ZOT_ConsReportDlg: the options of a consolidated report — its sections (one per classification
// mode), the most categories a section lists, and its title.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QSpinBox;
class QTreeWidget;

// The list "sections" holds one checkable row per mode handed to FillDialog, in its order; the spin box
// "maxCategories" (1-1000), the line edit "title" (259 bytes at most), buttons "ok" and "cancel".
// Ok needs at least one section and a title.
class ZOT_ConsReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZOT_ConsReportDlg(QWidget* parent);

    // Rows for the modes (item values), all checked.
    int FillDialog(const ZOT_List<unsigned long>* modes, uint32_t maxCategories, const char* title);
    // The checked modes in row order into modes (cleared first), the maximum and the title (cut between
    // characters to fit). 0 when no mode is checked or the title is empty.
    int GetReportData(ZOT_List<unsigned long>* modes, uint32_t* maxCategories, char* title, uint32_t size) const;

public slots:
    void accept() override;

private:
    QTreeWidget* m_sections;
    QSpinBox* m_maxCategories;
    QLineEdit* m_title;
};
