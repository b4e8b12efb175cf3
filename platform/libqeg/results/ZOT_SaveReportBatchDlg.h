// ZOT_SaveReportBatchDlg: asks where and how to write one report file per category: format, how many
// results a file holds at most, target folder.
#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLineEdit;

// Fields: "format" (combo, item data the format code), "limit" (combo, item data the limit mode of the
// batch reporter: 0 at most 100 results a file, 1 1,000, 2 all), "directory" (line); buttons "browse",
// "ok", "cancel". OK is refused (with a message) until the folder exists.
class ZOT_SaveReportBatchDlg : public QDialog {
    Q_OBJECT
public:
    // flags: none defined (0).
    ZOT_SaveReportBatchDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, const char* title,
                           uint32_t flags);
    // The choice; 0 when the folder name does not fit directory (capacity bytes with its zero).
    int GetData(uint32_t* format, uint32_t* limit, char* directory, uint32_t capacity) const;

public slots:
    void accept() override;

private slots:
    void Browse();

private:
    QComboBox* m_format;
    QComboBox* m_limit;
    QLineEdit* m_directory;
};
