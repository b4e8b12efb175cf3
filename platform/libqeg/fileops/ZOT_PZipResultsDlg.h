// ZOT_PZipResultsDlg: the result of a compression preview: every file with its size, compressed size
// and ratio, the space an archive would save, and the files sorted into categories.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QEL_MainWindow;
class QLabel;
class QTimer;
class QTreeWidget;
class ZOT_ConfigObj;
class ZOT_PZipClassifier;
class ZOT_PZipDisplay;
class ZOT_PZipReport;
class ZOT_SearchRuleList;

// Children: "summary"; tabs "tabs" with "files" (name, size, compressed, saved %) and the
// classification view: "clsMode" (the modes by caption) over "categories" (category, files, size,
// compressed, saved %); button "close". The file list is filled by a display thread, the categories by
// a classifier thread, both polled by a timer on the GUI thread. With rules, only the files matching
// them are listed. The report and the rules are not owned; the report must outlive the dialog.
class ZOT_PZipResultsDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_PZipResultsDlg(QEL_MainWindow* mainWindow, QEL_Config* config, QEL_ConfigUser* userConfig,
                       ZOT_ConfigObj* options, ZOT_PZipReport* report, ZOT_SearchRuleList* rules);
    ~ZOT_PZipResultsDlg() override;

    // Starts filling the list and classifying by extension. 0 without a report or files, or when the
    // rules cannot be used.
    int UpdateDialog();
    // 1 once the list and the categories are complete.
    [[nodiscard]] int IsComplete() const;

private:
    void Poll();
    void Classify(int comboIndex);
    void FillCategories();

    ZOT_PZipReport* m_report;
    ZOT_SearchRuleList* m_rules;
    std::unique_ptr<ZOT_PZipDisplay> m_display;
    std::unique_ptr<ZOT_PZipClassifier> m_classifier;
    uint32_t m_shownUpdate = 0;
    QTreeWidget* m_files;
    QTreeWidget* m_categories;
    QComboBox* m_clsMode;
    QLabel* m_summary;
    QTimer* m_poll;
};
