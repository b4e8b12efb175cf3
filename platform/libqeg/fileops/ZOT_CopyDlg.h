// ZOT_CopyDlg: completes a copy or move command: destination folder, what to do with existing files,
// pace; shows how much the operation touches.
#pragma once

#include "libqeg/fileops/ZOT_FileOpCommandDlg.h"

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_CopyCommand;
class ZOT_FileOpFacts;

// Children: "destDir", "browse", "overwrite", "perfMode", "summary", "changed" (the inputs changed since
// the search, hidden when none); buttons "ok" (named by the title:
// "Copy" or "Move") and "cancel". The command is not owned; UpdateCommand writes the choices into it.
class ZOT_CopyDlg : public ZOT_FileOpCommandDlg {
    Q_OBJECT
public:
    ZOT_CopyDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                ZOT_CopyCommand* command, const char* title, uint32_t flags = 14);

    // What the report knows of each input (not owned; null or empty: nothing known). Before FillDialog.
    void SetFacts(const std::vector<ZOT_FileOpFacts>* facts) { m_facts = facts; }
    // Fills the fields from the command and counts its inputs. 0 without inputs.
    int FillDialog();
    // The destination (normalised), the overwrite mode and the pace into the command. 1.
    int UpdateCommand();

public slots:
    void accept() override;

private:
    ZOT_CopyCommand* m_command;
    const std::vector<ZOT_FileOpFacts>* m_facts = nullptr;
    QLabel* m_changed;
    QCheckBox* m_overwrite;
    QComboBox* m_perf;
};
