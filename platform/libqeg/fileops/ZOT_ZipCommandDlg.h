// ZOT_ZipCommandDlg: completes an archive command: destination folder and file name, compression
// level and pace; shows how much goes into the archive.
#pragma once

#include "libqeg/fileops/ZOT_FileOpCommandDlg.h"

#include <cstdint>

class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLineEdit;
class QSpinBox;
class ZOT_ConfigObj;
class ZOT_ZipCommand;

// Children: "destDir", "browse", "destFile", "level", "perfMode", "summary"; buttons "ok" (named by
// the title, "Compress and Copy" or "Compress and Move") and "cancel". The command is not owned.
class ZOT_ZipCommandDlg : public ZOT_FileOpCommandDlg {
    Q_OBJECT
public:
    ZOT_ZipCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                      ZOT_ZipCommand* command, const char* title, uint32_t flags = 14);

    int FillDialog();
    int UpdateCommand();

public slots:
    void accept() override;

private:
    ZOT_ZipCommand* m_command;
    QLineEdit* m_destFile;
    QSpinBox* m_level;
    QComboBox* m_perf;
};
