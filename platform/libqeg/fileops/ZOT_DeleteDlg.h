// ZOT_DeleteDlg: the confirmation of a delete: how much goes, that folders go with everything in them,
// whether to wipe file contents first, and the pace.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLabel;
class ZOT_ConfigObj;
class ZOT_DelCommand;

// Children: "summary", "warning", "wipe", "perfMode"; buttons "ok" ("Delete") and "cancel" (the
// default, so that Enter does not delete). The command is not owned.
class ZOT_DeleteDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_DeleteDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                  ZOT_DelCommand* command, uint32_t flags = 14);

    // Counts the command's inputs into the summary. 0 without inputs.
    int FillDialog();
    // The wipe flag and the pace into the command. 1.
    int UpdateCommand();

private:
    ZOT_DelCommand* m_command;
    QLabel* m_summary;
    QCheckBox* m_wipe;
    QComboBox* m_perf;
};
