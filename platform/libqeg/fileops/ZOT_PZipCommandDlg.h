// ZOT_PZipCommandDlg: completes a compression preview: compression level and the most files to list.
#pragma once

#include <QDialog>

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QLabel;
class QSpinBox;
class ZOT_ConfigObj;
class ZOT_PZipCommand;

// Children: "summary", "level", "maxResults"; buttons "ok" ("Preview") and "cancel".
class ZOT_PZipCommandDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_PZipCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                       ZOT_PZipCommand* command, const char* title, uint32_t flags = 14);

    int FillDialog();
    int UpdateCommand();

private:
    ZOT_PZipCommand* m_command;
    QLabel* m_summary;
    QSpinBox* m_level;
    QSpinBox* m_maxResults;
};
