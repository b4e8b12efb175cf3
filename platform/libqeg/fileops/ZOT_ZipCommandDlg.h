// ZOT_ZipCommandDlg: completes an archive command: destination folder and file name, compression
// level and pace; shows how much goes into the archive.
#pragma once

#include "libqeg/fileops/ZOT_FileOpCommandDlg.h"

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QEL_Config;
class QEL_ConfigUser;
class QLineEdit;
class QSpinBox;
class ZOT_ConfigObj;
class ZOT_FileOpFacts;
class ZOT_ZipCommand;

// Children: "destDir", "browse", "destFile", "level", "perfMode", "summary", "changed" (the inputs that
// will be skipped, hidden when none); buttons "ok" (named by
// the title, "Compress and Copy" or "Compress and Move") and "cancel". The command is not owned.
class ZOT_ZipCommandDlg : public ZOT_FileOpCommandDlg {
    Q_OBJECT
public:
    ZOT_ZipCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                      ZOT_ZipCommand* command, const char* title, uint32_t flags = 14);

    // What the report knows of each input (not owned; null or empty: nothing known). Before FillDialog.
    void SetFacts(const std::vector<ZOT_FileOpFacts>* facts) { m_facts = facts; }
    int FillDialog();
    int UpdateCommand();

public slots:
    void accept() override;

private:
    ZOT_ZipCommand* m_command;
    const std::vector<ZOT_FileOpFacts>* m_facts = nullptr;
    QLabel* m_changed;
    QLineEdit* m_destFile;
    QSpinBox* m_level;
    QComboBox* m_perf;
};
