// ZOT_BatchCommandDlg: edits one batch search command: which search commands it runs, on which servers
// and shares, and whether it makes one task per server or per share. It makes no remote call.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QTreeWidget;
class ZOT_BatchCommand;

// View "commands" (checkable rows: name, the command id under Qt::UserRole), view "hosts" (servers as
// top-level rows, their shares as children), buttons "addHost", "addShare", "remove", combo box
// "processMode", buttons "save" and "cancel".
class ZOT_BatchCommandDlg : public QDialog {
    Q_OBJECT
public:
    // commandInfo: the server's search commands (value the id, name the name); it and command are
    // borrowed. The configurations are kept for the caller's symmetry and not read.
    ZOT_BatchCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                        ZOT_List<uint32_t>* commandInfo, ZOT_BatchCommand* command, const char* title,
                        const char* icon);

    // Shows the command's choices; a command of the batch command that the server no longer has is
    // dropped. 1 on success.
    int FillDialog();
    // Writes the choices into the batch command (its name and run state are kept). 1 on success.
    int UpdateCommand();
    // Save stores the command while the editor is open (after UpdateCommand): 1 closes it; 0 with why
    // keeps it open with what was chosen and says why in a box (a refusal the user can act on); 0 without
    // why closes it as cancelled (the caller said what went wrong). Without a step Save just closes it.
    using SaveStep = std::function<int(ZOT_BatchCommand* command, std::string* why)>;
    void SetSaveStep(SaveStep step) { m_saveStep = std::move(step); }

public slots:
    void AddHost();
    void AddShare();
    void RemoveItem();
    void Accept();

private:
    // The name typed in a one-entry dialog, empty when cancelled.
    QByteArray AskName(const char* title, const char* label);

    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_List<uint32_t>* m_commandInfo;
    ZOT_BatchCommand* m_command;
    QTreeWidget* m_commands;
    QTreeWidget* m_hosts;
    QComboBox* m_processMode;
    SaveStep m_saveStep;
};
