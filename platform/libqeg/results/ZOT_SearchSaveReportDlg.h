// ZOT_SearchSaveReportDlg: asks how to save a report: format, report mode, file, title, compression.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLineEdit;
class ZOT_SearchReport;

// Fields: "format" and "mode" (combo boxes, item data the code), "file", "title" (lines), "compress"
// (check box); buttons "browse", "ok", "cancel". With database 1 the SQL report database is offered as
// a format too (it needs no file).
class ZOT_SearchSaveReportDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_SearchSaveReportDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, int database);
    // Presets the title from the report and "File Search Report YYYY-MM-DD HHMMSS.html" in the home
    // folder. 0 without a report.
    int InitDialog(ZOT_SearchReport* report);
    // The choice: 0 when the file name is empty (and the format needs one) or does not fit.
    int GetData(uint32_t* format, uint32_t* mode, char* fileName, uint32_t capacity, QString* title,
                int* compress) const;

    // 1 when path is the very name the file chooser returned: its own question about replacing an
    // existing file was answered there, so nobody asks it twice.
    [[nodiscard]] int IsChosenInChooser(const QString& path) const { return !m_chosen.isEmpty() && path == m_chosen; }

public slots:
    void accept() override;

private slots:
    void Browse();
    void FormatChanged();

private:
    QComboBox* m_format;
    QComboBox* m_mode;
    QLineEdit* m_file;
    QLineEdit* m_title;
    QCheckBox* m_compress;
    QString m_chosen; // the last name the chooser returned
};
