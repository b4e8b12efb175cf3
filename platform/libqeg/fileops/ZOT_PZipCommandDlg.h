// ZOT_PZipCommandDlg: completes a compression preview: compression level and the most files to list.
#pragma once

#include "libqeg/fileops/ZOT_FileOpCommandDlg.h"

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QSpinBox;
class ZOT_ConfigObj;
class ZOT_PZipCommand;

// Children: "summary", "level", "maxResults"; buttons "ok" ("Preview") and "cancel".
class ZOT_PZipCommandDlg : public ZOT_FileOpCommandDlg {
    Q_OBJECT
public:
    ZOT_PZipCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                       ZOT_PZipCommand* command, const char* title, uint32_t flags = 14);

    int FillDialog();
    int UpdateCommand();

private:
    ZOT_PZipCommand* m_command;
    QSpinBox* m_level;
    QSpinBox* m_maxResults;
};
