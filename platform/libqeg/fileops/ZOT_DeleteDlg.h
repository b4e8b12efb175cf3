// ZOT_DeleteDlg: the confirmation of a delete: how much goes, that folders go with everything in them,
// whether to wipe file contents first, and the pace.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLabel;
class ZOT_ConfigObj;
class ZOT_DelCommand;
class ZOT_FileOpFacts;

// Children: "summary", "changed" (the inputs changed since the search, hidden when none), "warning", "wipe",
// "perfMode"; buttons "ok" ("Delete") and "cancel" (the default, so that Enter does not delete). The command
// is not owned.
class ZOT_DeleteDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_DeleteDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                  ZOT_DelCommand* command, uint32_t flags = 14);

    // What the report knows of each input (not owned; null or empty: nothing known). Before FillDialog.
    void SetFacts(const std::vector<ZOT_FileOpFacts>* facts) { m_facts = facts; }
    // Counts the command's inputs into the summary and names those changed since the search (they
    // will be skipped). 0 without inputs.
    int FillDialog();
    // The wipe flag and the pace into the command. 1.
    int UpdateCommand();

private:
    ZOT_DelCommand* m_command;
    const std::vector<ZOT_FileOpFacts>* m_facts = nullptr;
    QLabel* m_summary;
    QLabel* m_changed;
    QCheckBox* m_wipe;
    QComboBox* m_perf;
};
