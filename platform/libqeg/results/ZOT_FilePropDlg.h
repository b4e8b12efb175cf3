// ZOT_FilePropDlg: what the file system says now about a file or directory (type, size, times, owner,
// permissions).
#pragma once

#include <QDialog>

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QFormLayout;
class ZOT_ConfigObj;

// Values are read-only lines named "value<N>" in row order; button "close".
class ZOT_FilePropDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_FilePropDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    // Reads path (a directory when isDirectory is 1); 0 when it cannot be read.
    int Init(const char* path, int isDirectory);
    [[nodiscard]] QString GetValue(const QString& caption) const;

private:
    void AddRow(const QString& caption, const QString& value);
    QFormLayout* m_form;
    int m_rows = 0;
};
