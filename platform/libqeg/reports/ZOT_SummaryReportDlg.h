// ZOT_SummaryReportDlg: the options of a summary report over several stored reports — which sections
// it holds and how many days its history sections look back.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QSpinBox;

// One check box per section (object names "section<k>" in the given order), the spin box "days"
// (1-3650), buttons "ok" and "cancel". Ok needs at least one section.
class ZOT_SummaryReportDlg : public QDialog {
    Q_OBJECT
public:
    struct Section {
        uint32_t bit;
        QString caption;
    };

    ZOT_SummaryReportDlg(QWidget* parent, const std::vector<Section>& sections);

    // Checks the sections whose bits are in mask; days for the history sections.
    int UpdateDialog(uint32_t sectionMask, uint32_t days = 30);
    // The chosen mask and days; 0 when no section is chosen.
    int GetReportData(uint32_t* sectionMask, uint32_t* days) const;

public slots:
    void accept() override;

private:
    std::vector<Section> m_sections;
    std::vector<QCheckBox*> m_boxes;
    QSpinBox* m_days;
};
